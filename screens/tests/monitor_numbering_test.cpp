// How monitors are numbered and named: the order over desktops and positions,
// names kept through hot-plug and repeats told apart, and what the exports
// report from a list that is renewed only by GetMonitorCount.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MonitorNames.h"
#include "MonitorOrder.h"
#include "ScreensTestSupport.h"

namespace screens {
namespace {

// One monitor of an order case, holding just the fields that InMonitorOrder reads plus a name to
// recognise it by in the result.
struct Placed {
    const char *name;
    QRect geometry;
    int desktop;
};

// platformOrder is the input list as the platform would give it; expected holds the same monitors'
// names in numbering order.
struct OrderCase {
    const char *what;
    std::vector<Placed> platformOrder;
    std::vector<std::string> expected;
};

TEST(MonitorOrder, DesktopsInListOrderThenLeftEdgeThenTopEdge)
{
    // Desktop numbers are labels and are not compared by size: in the case of separate X screens 7
    // is seen before 3, so both monitors of 7 come first, r at -1920 before p at 0, and q is last.
    // In the wall of four the left edge decides first, so tl and bl at x 0 precede tr and br at x
    // 10.
    const OrderCase cases[] = {
        {"left to right, whatever the list says",
         {{"A", {0, 0, 1920, 1080}, 0}, {"B", {-1280, 56, 1280, 1024}, 0}, {"C", {1920, 0, 1600, 900}, 0}},
         {"B", "A", "C"}},
        {"one left edge: top to bottom", {{"low", {0, 1080, 1920, 1080}, 0}, {"high", {0, 0, 1920, 1080}, 0}},
         {"high", "low"}},
        {"the left edge counts before the top", {{"right", {1920, 0, 800, 600}, 0}, {"left", {0, 500, 800, 600}, 0}},
         {"left", "right"}},
        {"a wall of four goes by columns",
         {{"tl", {0, 0, 10, 10}, 0}, {"tr", {10, 0, 10, 10}, 0}, {"bl", {0, 10, 10, 10}, 0},
          {"br", {10, 10, 10, 10}, 0}},
         {"tl", "bl", "tr", "br"}},
        {"separate X screens in list order first, each ordered inside",
         {{"p", {0, 0, 1920, 1080}, 7}, {"q", {0, 0, 1280, 1024}, 3}, {"r", {-1920, 0, 1920, 1080}, 7}},
         {"r", "p", "q"}},
        {"monitors at one place keep the list order", {{"x", {0, 0, 800, 600}, 0}, {"y", {0, 0, 800, 600}, 0}},
         {"x", "y"}},
        {"no monitors", {}, {}},
    };
    for (const OrderCase &c : cases) {
        std::vector<ScreenState> states;
        for (const Placed &p : c.platformOrder) {
            ScreenState s;
            s.name = p.name;
            s.geometry = p.geometry;
            s.desktop = p.desktop;
            states.push_back(s);
        }
        std::vector<std::string> got;
        // The sorted vector is a temporary that the range-for keeps alive until the loop ends. Ids
        // stay unset because the order does not depend on them.
        for (const ScreenState &s : InMonitorOrder(states))
            got.push_back(s.name.toStdString());
        EXPECT_EQ(got, c.expected) << c.what;
    }
}

// Each snapshot is the monitors present at one enumeration: (id, platform name).
struct NamesCase {
    const char *what;
    // Ids stand for the plugged-in screen, not the device: a monitor that returns appears under a
    // new id with its old platform name.
    std::vector<std::vector<std::pair<unsigned long long, QString>>> snapshots;
    std::vector<std::string> last;   // the names given at the last snapshot
};

TEST(MonitorNames, RepeatsToldApartAndNamesKeptThroughHotPlug)
{
    // Names may take 31 bytes. Forty m's are cut to 31, and the repeat to 29 so that "#2" still
    // fits: 29 + 2 = 31.
    const QString longName = QString(40, QChar('m'));
    // "é" is two bytes: sixteen of them are one byte over the buffer.
    const QString wide = QString(16, QChar(0xE9));
    // In the suffix case id 1 holds "a#2" as its own name, id 2 takes the free "a", and id 3 finds
    // both taken and gets "a#3". For the wide name, 31 bytes would split the sixteenth two-byte
    // character, so fifteen of them, 30 bytes, remain.
    const NamesCase cases[] = {
        {"one name twice: the first keeps it", {{{1, "screen"}, {2, "screen"}, {3, "screen"}}},
         {"screen", "screen#2", "screen#3"}},
        {"a monitor plugged in again gets its name back",
         {{{1, "DP-1"}, {2, "HDMI-1"}}, {{2, "HDMI-1"}}, {{2, "HDMI-1"}, {3, "DP-1"}}}, {"HDMI-1", "DP-1"}},
        {"a repeat plugged in again gets its number back",
         {{{1, "screen"}, {2, "screen"}}, {{1, "screen"}}, {{1, "screen"}, {3, "screen"}}}, {"screen", "screen#2"}},
        {"the one seen first keeps the plain name when it is listed later",
         {{{1, "screen"}}, {{2, "screen"}, {1, "screen"}}}, {"screen#2", "screen"}},
        {"a monitor that stays keeps its number while the first goes",
         {{{1, "screen"}, {2, "screen"}}, {{2, "screen"}}, {{3, "screen"}, {2, "screen"}}}, {"screen", "screen#2"}},
        {"unplugged and plugged in between two enumerations", {{{1, "DP-1"}}, {{2, "DP-1"}}}, {"DP-1"}},
        {"a suffix that is somebody's name", {{{1, "a#2"}, {2, "a"}, {3, "a"}}}, {"a#2", "a", "a#3"}},
        {"long names cut to the buffer, repeats still apart", {{{1, longName}, {2, longName}}},
         {std::string(31, 'm'), std::string(29, 'm') + "#2"}},
        {"no character cut in half", {{{1, wide}}}, {QString(15, QChar(0xE9)).toStdString()}},
    };
    for (const NamesCase &c : cases) {
        // Names carry over from one Assign to the next, so each case needs its own object, while
        // all snapshots inside a case must go through the same one.
        MonitorNames names;
        std::vector<std::string> got;
        for (const auto &snapshot : c.snapshots) {
            std::vector<ScreenState> states;
            for (const auto &m : snapshot) {
                ScreenState s;
                s.id = m.first;
                s.name = m.second;
                states.push_back(s);
            }
            // Earlier results are overwritten on purpose of the comparison: only the names after
            // the last snapshot count, the earlier calls just build up the history.
            got = names.Assign(states);
        }
        EXPECT_EQ(got, c.last) << c.what;
    }
}

// Reads the names of monitors 1 to n. It calls GetMonitorCount first and so renews the library's
// list: a test that wants to see the old list must query it before calling this. The empty buffer
// makes a name that was not written come out as "".
std::vector<std::string> ListedNames()
{
    std::vector<std::string> names;
    const int n = GetMonitorCount();
    for (int i = 1; i <= n; i++) {
        char name[SCREENS_NAME_SIZE] = "";
        GetMonitorName(name, i);
        names.push_back(name);
    }
    return names;
}

using HotPlug = FakeScreensTest;

TEST_F(HotPlug, AMonitorComingOrGoingIsSeenAtTheNextCount)
{
    fake.Plug("DP-1", {0, 0, 1920, 1080}, true);
    const auto right = fake.Plug("DP-2", {1920, 0, 1280, 1024});
    ASSERT_EQ(GetMonitorCount(), 2);

    // Lands at the left end, so at the next count it becomes number 1 and moves DP-1 from 1 to 2
    // and DP-2 from 2 to 3.
    const auto left = fake.Plug("HDMI-1", {-1600, 0, 1600, 900});
    EXPECT_EQ(GetPrimaryMonitorIndex(), 1) << "the old list until the next count";
    char name[SCREENS_NAME_SIZE] = "";
    GetMonitorName(name, 1);
    EXPECT_STREQ(name, "DP-1");
    EXPECT_EQ(GetMonitorCount(), 3);
    EXPECT_EQ(GetPrimaryMonitorIndex(), 2);
    EXPECT_EQ(ListedNames(), (std::vector<std::string>{"HDMI-1", "DP-1", "DP-2"}));

    // Pulled, the listed monitor reads as gone until the list is renewed.
    fake.Unplug(right);
    // The odd values serve as a marker: the failed call has to leave them in place rather than
    // store an empty rectangle.
    QRect r(1, 2, 3, 4);
    EXPECT_EQ(GetWindowRectByIndex(nullptr, &r, 3), 0);
    EXPECT_EQ(r, QRect(1, 2, 3, 4));
    EXPECT_EQ(GetMonitorCount(), 2);
    EXPECT_EQ(ListedNames(), (std::vector<std::string>{"HDMI-1", "DP-1"}));

    // Plugged in again (Qt makes a new screen): the same name and place.
    fake.Plug("DP-2", {1920, 0, 1280, 1024});
    EXPECT_EQ(ListedNames(), (std::vector<std::string>{"HDMI-1", "DP-1", "DP-2"}));
    // No separate count is needed here, because ListedNames has just renewed the list and index 3
    // is the newly plugged DP-2.
    ASSERT_EQ(GetWindowRectByIndex(nullptr, &r, 3), 1);
    EXPECT_EQ(r, QRect(1920, 0, 1280, 1024));

    // A change of resolution moves the monitors; their numbers follow.
    fake.Find(left)->geometry = QRect(3200, 0, 1600, 900);
    EXPECT_EQ(ListedNames(), (std::vector<std::string>{"DP-1", "DP-2", "HDMI-1"}));
}

TEST_F(HotPlug, APrimaryChangeIsReadAtOnceAndRenumbersOnlySeparateXScreens)
{
    // One desktop: the numbers follow the positions, not the primary.
    const auto a = fake.Plug("DP-1", {0, 0, 1920, 1080}, true);
    const auto b = fake.Plug("DP-2", {1920, 0, 1920, 1080});
    ASSERT_EQ(GetMonitorCount(), 2);
    // Only the flag moves; the list is not read again before the next line, so the answer 2 shows
    // that the primary is looked up afresh among the numbered monitors.
    fake.MakePrimary(b);
    EXPECT_EQ(GetPrimaryMonitorIndex(), 2);
    EXPECT_EQ(GetMonitorCount(), 2);
    EXPECT_EQ(GetPrimaryMonitorIndex(), 2);
    EXPECT_EQ(ListedNames(), (std::vector<std::string>{"DP-1", "DP-2"}));

    // No monitor has id 0, so this takes the flag from every one. The virtual screen needs a
    // primary, hence index -1 fails below.
    fake.MakePrimary(0);
    EXPECT_EQ(GetPrimaryMonitorIndex(), -1) << "no monitor marked primary";
    QRect r(1, 2, 3, 4);
    EXPECT_EQ(GetWindowRectByIndex(nullptr, &r, -1), 0);
    fake.MakePrimary(a);

    // Two X screens, each at 0,0: Qt lists the primary's first, so a change of
    // primary renumbers them.
    fake.monitors.clear();
    const auto x0 = fake.Plug("screen", {0, 0, 1920, 1080}, true, 0);
    const auto x1 = fake.Plug("screen", {0, 0, 1280, 1024}, false, 1);
    // Both start at 0,0, so position cannot separate them; the desktop does, and desktop 0 is
    // listed first. Hence x0 is number 1 and x1 number 2.
    ASSERT_EQ(GetMonitorCount(), 2);
    EXPECT_EQ(ListedNames(), (std::vector<std::string>{"screen", "screen#2"}));
    ASSERT_EQ(GetWindowRectByIndex(nullptr, &r, 2), 1);
    EXPECT_EQ(r, QRect(0, 0, 1280, 1024));
    ASSERT_EQ(GetWindowRectByIndex(nullptr, &r, -1), 1);
    EXPECT_EQ(r, QRect(0, 0, 1920, 1080)) << "the virtual screen is the primary's desktop only";

    // The braces copy both states before the vector is overwritten, so the pointers from Find are
    // still valid when read. The ids are copied too, which makes this a reordering rather than a
    // replug.
    fake.monitors = {*fake.Find(x1), *fake.Find(x0)};
    fake.MakePrimary(x1);
    EXPECT_EQ(GetMonitorCount(), 2);
    EXPECT_EQ(GetPrimaryMonitorIndex(), 1);
    ASSERT_EQ(GetWindowRectByIndex(nullptr, &r, 1), 1);
    EXPECT_EQ(r, QRect(0, 0, 1280, 1024));
    // The numbers have swapped but the names have not: x1 is now number 1 and is still "screen#2",
    // because its id was present at the previous count.
    EXPECT_EQ(ListedNames(), (std::vector<std::string>{"screen#2", "screen"})) << "names stay with the monitors";
}

} // namespace
} // namespace screens
