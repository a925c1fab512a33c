// The monitor roles without a window: the edge rule, the watch's one timer,
// the role of odd stored types, which window goes to which monitor, the
// primary monitor's bookkeeping, rows that follow their monitor's name, and
// the roles dialog's lists, saves and cancel on the private MariaDB.
#include <gtest/gtest.h>

#include "ClientDBTest.h"
#include "MonitorRoles.h"

using namespace clientcore;
using namespace std::chrono_literals;

namespace {

TEST(MonitorEdgeRule, KeepsTheMainWindowOnThePrimaryMonitor)
{
    const QRect m(0, 0, 1920, 1080);
    struct Case {
        const char *name;
        QRect window;
        // The rule's return value. It is true once a side is over the monitor's edge by more than
        // 10, even if the position then stays the same, as for the window half off to the right.
        bool move;
        QRect after;
    } cases[] = {
        {"inside", {100, 100, 800, 600}, false, {}},
        {"maximised, borders over by 8", {-8, -8, 1936, 1096}, false, {}},
        {"half off to the right stays", {1500, 100, 800, 600}, true, {1500, 100, 800, 600}},
        {"wholly on a monitor at the right comes back", {2000, 100, 800, 600}, true, {1120, 100, 800, 600}},
        {"nearly off to the right (left at the edge - 10)", {1910, 100, 800, 600}, true, {1120, 100, 800, 600}},
        {"wholly off to the left", {-1000, 200, 800, 600}, true, {0, 200, 800, 600}},
        {"right edge at the left edge + 10", {-790, 200, 800, 600}, true, {0, 200, 800, 600}},
        {"above", {100, -700, 800, 600}, true, {100, 0, 800, 600}},
        {"below", {100, 1075, 800, 600}, true, {100, 480, 800, 600}},
        {"off to the lower left", {-900, 1200, 800, 600}, true, {0, 480, 800, 600}},
        {"over by 11 on the left only", {-11, 100, 800, 600}, true, {-11, 100, 800, 600}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QRect w = c.window;
        // The position changes only when 10 pixels or fewer are left on the monitor. At x = 1910,
        // 10 of 1920 remain, so the window goes to 1920 - 800 = 1120. At y = 1075, 5 remain and it
        // goes to 1080 - 600 = 480. Each direction is handled on its own, so a window off to the
        // lower left gets both corrections.
        EXPECT_EQ(c.move, EdgeRuleMove(m, &w));
        EXPECT_EQ(c.move ? c.after : c.window, w);
    }
    // A primary monitor that is not at the origin.
    QRect w(-2100, 0, 800, 600);
    // The window's right side is at -2100 + 800 = -1300, left of the monitor's edge at -1280, so
    // it is brought to -1280 and not to 0.
    EXPECT_TRUE(EdgeRuleMove(QRect(-1280, 0, 1280, 1024), &w));
    EXPECT_EQ(QRect(-1280, 0, 800, 600), w);
}

TEST(MonitorWatch, OneTimerRestartedByEverySignal)
{
    std::chrono::steady_clock::time_point now{};
    CMonitorWatch watch([&] { return now; });
    EXPECT_FALSE(watch.Fired()) << "nothing armed";
    watch.Restart();
    now += 500ms;
    watch.Restart();   // a second monitor 0.5 s later
    // The time runs from the last restart: 1399 ms after it nothing fires, though 1899 ms have
    // passed since the first. One more millisecond makes the 1400.
    now += 1399ms;
    EXPECT_FALSE(watch.Fired());
    now += 1ms;
    EXPECT_TRUE(watch.Fired());
    EXPECT_FALSE(watch.Fired()) << "once";
    // Later changes are seen again, however many came before.
    for (int i = 0; i < 40; i++) {
        watch.Restart();
        now += 100ms;
    }
    // The restarts came every 100 ms for four seconds and held the timer off throughout. The last
    // was 100 ms ago, so 1300 more complete the 1400.
    EXPECT_FALSE(watch.Fired());
    now += 1300ms;
    EXPECT_TRUE(watch.Fired());

    // The number of monitors, the primary one counted from 1, and the rectangles. The variants
    // below differ from it in a resolution, in the primary monitor and in the number of monitors.
    MonitorSnapshot a{2, 1, {QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)}};
    // Sets the layout that Changed compares with; the same layout again is no change.
    watch.SetLaidOut(a);
    EXPECT_FALSE(watch.Changed(a));
    MonitorSnapshot resolution = a;
    resolution.rects[1] = QRect(1920, 0, 1024, 768);
    MonitorSnapshot primary = a;
    primary.primary = 2;
    MonitorSnapshot fewer{1, 1, {QRect(0, 0, 1920, 1080)}};
    for (const MonitorSnapshot &s : {resolution, primary, fewer})
        EXPECT_TRUE(watch.Changed(s));
}

TEST(MonitorRoleOf, TypesOutsideTheRolesAreNone)
{
    // Stored type and resulting role. -1 to 3 are kept; everything outside becomes 0, no role.
    const int cases[][2] = {{-2, 0}, {-1, -1}, {0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 0}, {1000, 0}};
    for (const auto &c : cases)
        EXPECT_EQ(c[1], MonitorRoleOf(c[0])) << c[0];
}

TEST(MonitorAssignment, SlotsBudgetAndTheLastExclusiveRole)
{
    using W = std::array<bool, MONITOR_LIVE_SLOTS>;
    using P = std::array<int, MONITOR_LIVE_SLOTS>;
    const W none{{false, false, false, false}};
    const P nowhere{{-1, -1, -1, -1}};
    struct Case {
        const char *name;
        // One stored type per monitor, starting with monitor 1: -1 is the console, 1 live, 2 full
        // screen and 3 alarm.
        std::vector<int> roles;
        // The slots that already have a window.
        W windows;
        // The monitor each slot's window was on before, -1 for none.
        P previous;
        int alarm, full;
        // The monitor number for each live slot, -1 where the slot stays unused.
        P live;
    } cases[] = {
        {"console and a live screen", {-1, 1}, none, nowhere, -1, -1, {{2, -1, -1, -1}}},
        {"the last full and alarm win", {2, -1, 2, 3, 3}, none, nowhere, 5, 3, {{-1, -1, -1, -1}}},
        {"five live monitors, four slots", {-1, 1, 1, 1, 1, 1}, none, nowhere, -1, -1, {{2, 3, 4, 5}}},
        {"an odd type is nothing", {-1, 7, 1}, none, nowhere, -1, -1, {{3, -1, -1, -1}}},
        {"a window back on its monitor keeps it",
         {-1, 1, 1},
         {{true, true, false, false}},
         {{3, 2, -1, -1}},
         -1,
         -1,
         {{3, 2, -1, -1}}},
        {"a window whose monitor went takes the next live one first",
         {-1, 1, 0},
         {{false, true, false, false}},
         {{-1, 5, -1, -1}},
         -1,
         -1,
         {{-1, 2, -1, -1}}},
        {"a new monitor gets an empty slot when the windows are taken",
         {-1, 1, 1},
         {{false, true, false, false}},
         {{-1, 3, -1, -1}},
         -1,
         -1,
         {{2, 3, -1, -1}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Windows keep their monitor first, then windows that lost theirs are served, then empty
        // slots. With a window in the second slot whose monitor 5 is gone, live monitor 2 goes
        // there and not to the empty first slot. If that window still has its monitor 3, monitor 2
        // takes the first slot. With five live monitors, 2 to 5 fill the slots and 6 gets none.
        MonitorAssignment a = AssignMonitorRoles(c.roles, c.windows, c.previous);
        EXPECT_EQ(c.alarm, a.alarm);
        EXPECT_EQ(c.full, a.full);
        EXPECT_EQ(c.live, a.live);
    }
}

class MonitorRowsTest : public ClientDBTest {
protected:
    void SetUp() override
    {
        ClientDBTest::SetUp();
        Empty({"orvclient.qmmonitor", "orvclient.qmmonitorviewinfo"});
    }
    // A failed ASSERT in a helper only leaves the helper, so the test goes on and fails again at
    // its comparison.
    void Row(int index, const char *name, int type, int views = 0, int alarmViews = 0)
    {
        MonitorRow row = {};
        row.MMonitorIndex = index;
        snprintf(row.MMonitorName, sizeof row.MMonitorName, "%s", name);
        row.MMonitorType = type;
        row.MMonitorViewNum = views;
        row.MAlarmViewNum = alarmViews;
        ASSERT_EQ(0, local_.DBAddMonitor(&row));
    }
    void Pane(int index, int position, int channel)
    {
        MonitorViewRow row = {0, index, position, channel};
        ASSERT_EQ(0, local_.DBAddMonitorViewInfo(&row));
    }
    // "index:name:type:views" of each row in index order, then the panes "index/position=channel".
    std::string Rows()
    {
        std::string out = Scalar("SELECT GROUP_CONCAT(CONCAT(MMonitorIndex, ':', MMonitorName, ':', MMonitorType, ':', "
                                 "MMonitorViewNum) ORDER BY MMonitorIndex, MMonitorID SEPARATOR ' ') FROM "
                                 "orvclient.qmmonitor");
        std::string panes = Scalar("SELECT GROUP_CONCAT(CONCAT(MMonitorIndex, '/', MMonitorViewIndex, '=', "
                                   "MNvrChannelID) ORDER BY MMonitorIndex, MMonitorViewIndex SEPARATOR ' ') FROM "
                                   "orvclient.qmmonitorviewinfo");
        // GROUP_CONCAT over no rows is NULL, which may arrive as that word, so both forms mean no
        // panes and the second part is left out.
        return panes.empty() || panes == "NULL" ? out : out + " | " + panes;
    }
};

TEST_F(MonitorRowsTest, RowsFollowTheirMonitorsName)
{
    struct Case {
        const char *name;
        std::function<void()> rows;
        // The names of the monitors present now, in order; the first belongs to monitor 1.
        std::vector<std::string> monitors;
        const char *after;
    } cases[] = {
        {"the middle monitor unplugged: its neighbour's row and panes move down",
         [&] {
             // C is now the second monitor, so its row goes from 3 to 2 and panes 3/0 and 3/7
             // become 2/0 and 2/7. B's row isn't deleted but takes the free number 3 with its
             // pane, ready for when the monitor returns.
             Row(1, "A", -1);
             Row(2, "B", 1, 4);
             Row(3, "C", 1, 9);
             Pane(2, 0, 11);
             Pane(3, 0, 21);
             Pane(3, 7, 27);
         },
         {"A", "C"},
         "1:A:-1:0 2:C:1:9 3:B:1:4 | 2/0=21 2/7=27 3/0=11"},
        {"plugged back: each row at its monitor again",
         [&] {
             Row(1, "A", -1);
             Row(2, "C", 1, 9);
             Row(3, "B", 1, 4);
             Pane(2, 0, 21);
             Pane(3, 0, 11);
         },
         {"A", "B", "C"},
         "1:A:-1:0 2:B:1:4 3:C:1:9 | 2/0=11 3/0=21"},
        {"rows without a name match by number and take it",
         [&] {
             Row(1, "", -1);
             Row(2, "", 3);
         },
         {"A", "B"},
         "1:A:-1:0 2:B:3:0"},
        {"an unknown name keeps its number",
         [&] {
             // No monitor is called "gone", so the row keeps its number, name and role, and
             // monitor B doesn't write its own name over it.
             Row(1, "A", -1);
             Row(2, "gone", 2);
         },
         {"A", "B"},
         "1:A:-1:0 2:gone:2:0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp runs once for the whole test, so each case has to clear the rows of the one
        // before.
        Empty({"orvclient.qmmonitor", "orvclient.qmmonitorviewinfo"});
        c.rows();
        MatchMonitorNames(local_, c.monitors);
        EXPECT_EQ(c.after, Rows());
    }
}

TEST_F(MonitorRowsTest, PrimaryBookkeeping)
{
    struct Case {
        const char *name;
        std::function<void()> rows;
        // -1 means no primary monitor: as the old one it is the first start, as the new one
        // nothing is changed.
        int oldPrimary, newPrimary;
        const char *after;
    } cases[] = {
        {"first start: a console row", [] {}, -1, 1, "1::-1:0"},
        {"first start over a stored role", [&] { Row(2, "B", 1, 4); }, -1, 2, "2:B:-1:0"},
        {"the live monitor became primary: the old console takes its role and panes",
         [&] {
             // The two rows exchange parts: A gets role 1, the 9 views and the pane, so 2/4=33
             // becomes 1/4=33, while B becomes the console with no views. The names stay with
             // their monitors.
             Row(1, "A", -1);
             Row(2, "B", 1, 9, 1);
             Pane(2, 4, 33);
         },
         1, 2, "1:A:1:9 2:B:-1:0 | 1/4=33"},
        {"a monitor without a row became primary",
         [&] { Row(1, "A", -1, 0); },
         1, 2, "1:A:0:0 2::-1:0"},
        {"no row for either", [] {}, 1, 2, "1::0:0 2::-1:0"},
        {"no primary changes nothing", [&] { Row(1, "A", -1); }, 1, -1, "1:A:-1:0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Empty({"orvclient.qmmonitor", "orvclient.qmmonitorviewinfo"});
        c.rows();
        // Missing rows are added as needed: the new primary gets one with role -1, and the old one
        // gets role 0 if there is no role to take over.
        PrimaryMonitorBookkeeping(local_, c.oldPrimary, c.newPrimary);
        EXPECT_EQ(c.after, Rows());
    }
}

TEST_F(MonitorRowsTest, RoleListsSaveAndCancel)
{
    Row(1, "A", -1);
    Row(2, "B", 2);
    Row(3, "C", 9);   // no role
    // Monitor 4 isn't present and has no row, so its list is disabled and has no selection.
    // Monitor 3's type 9 is no role and shows as 0.
    auto lists = MonitorRoleLists(3, ReadRoleRows(local_));
    EXPECT_EQ(std::vector<int>{-1}, lists[0].roles);
    EXPECT_FALSE(lists[0].enabled);
    EXPECT_EQ(-1, lists[0].selected);
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3}), lists[1].roles);
    EXPECT_EQ(2, lists[1].selected);
    // Full screen and alarm can each be held by one monitor only. Nobody has alarm yet, so lists 2
    // and 3 both still offer 3.
    EXPECT_EQ((std::vector<int>{0, 1, 3}), lists[2].roles) << "full screen is monitor 2's";
    EXPECT_EQ(0, lists[2].selected);
    EXPECT_TRUE(lists[2].enabled);
    EXPECT_FALSE(lists[3].enabled);
    EXPECT_EQ(MonitorRoleList::kNoSelection, lists[3].selected);
    // Enabled lists by monitor count.
    for (int count : {1, 2, 3, 4}) {
        // Zeroed rows have type 0, so monitor 1 isn't the console here and its list is enabled,
        // unlike the one above with role -1.
        auto l = MonitorRoleLists(count, std::array<MonitorRow, 4>{});
        for (int k = 0; k < 4; k++)
            EXPECT_EQ(k == 0 || k < count, l[k].enabled) << count << " monitors, list " << k + 1;
    }

    const std::string before = Rows();
    CMonitorRolesEdit edit(local_);
    EXPECT_FALSE(edit.Cancel()) << "nothing to undo before a change";
    // One role per monitor, from monitor 1 on.
    ASSERT_EQ(0, edit.Save({{-1, 0, 2, 0}}));
    ASSERT_EQ(0, edit.Save({{-1, 0, 2, 3}}));
    EXPECT_EQ("1:A:-1:0 2:B:0:0 3:C:2:0 4::3:0", Rows());
    EXPECT_TRUE(edit.Changed());
    // One cancel takes back both saves, to the state before the first. That includes C's type 9,
    // which the dialog itself doesn't offer.
    EXPECT_TRUE(edit.Cancel());
    EXPECT_EQ(before, Rows()) << "monitor 4's inserted row goes too";
}

} // namespace
