// The extra windows on the other monitors, laid out from the monitor roles on
// fake screens with a manual clock: a change of primary, monitors plugged in
// bursts, a live screen's monitor unplugged and plugged in again, the budget
// of four extra windows, the edge rule after a move; then the roles dialog on
// two and three monitors with its exclusive roles and its cancel.
#include <QComboBox>
#include <QPointer>

#include "CMultiMonitorCfg.h"
#include "CMySQLConfig.h"
#include "FakeScreenSource.h"
#include "MonitorRelayout.h"
#include "UiTestSupport.h"
#include "screens.h"

using namespace clientui;
using namespace std::chrono_literals;
using screens::FakeScreenSource;
using uitest::Pump;
using uitest::PumpUntil;

namespace {

// The windows of the roles as small stand-ins: a live screen loads the
// channels stored for its monitor when it is made, as the real one does.
class StandIn : public CExtraScreenWindow {
public:
    StandIn(char kind, clientcore::CMySQLConfig &db) : kind(kind), db_(db) {}
    // Counts each placing, but reads the channels just once, when created is true and the kind is
    // 'L'. A window that is only moved keeps the list it was made with, so the tests can tell a
    // kept live screen from one made again.
    void Placed(bool created) override
    {
        placed++;
        if (!created || kind != 'L')
            return;
        // Positions 0 to 15 are read in order and those without a positive channel are skipped, so
        // the list holds no gaps: panes at positions 0 and 7 with channels 21 and 27 give {21,
        // 27}.
        for (int position = 0; position < 16; position++) {
            const int channel = db_.DBGetMonitorViewChannelID(MonitorIndex(), position);
            if (channel > 0)
                channels.push_back(channel);
        }
    }
    const char kind;
    int placed = 0;
    std::vector<int> channels;

private:
    clientcore::CMySQLConfig &db_;
};

// Three monitors side by side without overlap: B starts at x 1920 where A ends, and C at 1920 +
// 1280 = 3200. A geometry or a centre point therefore names one monitor.
const QRect kA(0, 0, 1920, 1080), kB(1920, 0, 1280, 1024), kC(3200, 0, 1280, 1024);

// Monitors are numbered from 1 in the order a test plugs them in, and the rows of qmmonitor use
// the same numbers. The types the tests write are 1 for a live screen, 2 for the full screen and 3
// for the alarm screen.
class MonitorRelayoutTest : public uitest::ClientContextTest {
protected:
    void SetUp() override
    {
        uitest::ClientContextTest::SetUp();
        ASSERT_EQ(0, db_->Truncate({"orvclient.qmmonitor", "orvclient.qmmonitorviewinfo"}));
        ASSERT_TRUE(SetScreenSource(&fake_));
        main_.setGeometry(100, 100, 800, 600);
        main_.show();
    }
    void TearDown() override
    {
        // The relayout goes first because it works on main_ and the context's database, and so
        // must not outlive either the fake screens or the base fixture's set-up.
        relayout_.reset();
        SetScreenSource(nullptr);
        uitest::ClientContextTest::TearDown();
    }
    // Made at the first call, so a test can plug in monitors and write rows before any layout
    // exists. After relayout_.reset() the next call starts again with new windows and a new count.
    CMonitorRelayout &Relayout()
    {
        if (!relayout_) {
            ExtraScreenMakers makers;
            auto &db = context_->DB();
            makers.alarmScreen = [&db] { return new StandIn('A', db); };
            makers.fullScreen = [&db] { return new StandIn('F', db); };
            makers.liveScreen = [&db](int) { return new StandIn('L', db); };
            relayout_ = std::make_unique<CMonitorRelayout>(db, &main_, makers);
            // The watch reads now_ instead of the real clock, so its settle time passes only when
            // a test adds to now_.
            relayout_->SetClock([this] { return now_; });
        }
        return *relayout_;
    }
    // Stores a role for one monitor; views is the pane count and the name is quoted for the SQL
    // text.
    void Row(int index, const char *name, int type, int views = 0)
    {
        db_->Sql("INSERT INTO orvclient.qmmonitor (MMonitorIndex, MMonitorName, MMonitorType, MMonitorViewNum, "
                 "MAlarmViewNum) VALUES (" + std::to_string(index) + ", " + testsupport::Quote(name) + ", " +
                 std::to_string(type) + ", " + std::to_string(views) + ", 0)");
    }
    // position counts from 0, unlike the monitor index, and must stay below 16 for a StandIn to
    // read it.
    void Pane(int index, int position, int channel)
    {
        db_->Sql("INSERT INTO orvclient.qmmonitorviewinfo (MMonitorIndex, MMonitorViewIndex, MNvrChannelID) VALUES (" +
                 std::to_string(index) + ", " + std::to_string(position) + ", " + std::to_string(channel) + ")");
    }
    // Should several rows share the index, the one with the lowest MMonitorID is read.
    int Type(int index)
    {
        return atoi(Scalar("SELECT MMonitorType FROM orvclient.qmmonitor WHERE MMonitorIndex = " +
                           std::to_string(index) + " ORDER BY MMonitorID LIMIT 1").c_str());
    }
    // A screen signal, then the watch after ms of the clock: true when it relaid out.
    bool Signal(int ms = MONITOR_WATCH_SETTLE_MS)
    {
        // The signal is given at the old time and the poll comes at the new one, so ms is the age
        // of the signal when the watch looks at it.
        Relayout().ScreensChanged();
        now_ += std::chrono::milliseconds(ms);
        return Relayout().PollWatch();
    }
    // The cast holds because the makers above create nothing but StandIns; an empty slot stays
    // null.
    StandIn *Live(int slot) { return static_cast<StandIn *>(Relayout().LiveScreen(slot)); }
    int LiveShown()
    {
        int n = 0;
        // The null check comes first because a slot may be empty; the bool then adds 0 or 1.
        for (int k = 0; k < MONITOR_LIVE_SLOTS; k++)
            n += Live(k) && Live(k)->isVisible();
        return n;
    }

    FakeScreenSource fake_;
    QWidget main_;
    std::chrono::steady_clock::time_point now_{};
    // Declared last so that it is destroyed first, before the main window it points to.
    std::unique_ptr<CMonitorRelayout> relayout_;
};

// The old primary becomes an ordinary monitor and takes over what the new primary showed: type,
// panes and the live window all go from monitor 2 to monitor 1, while the main window goes the
// other way.
TEST_F(MonitorRelayoutTest, APrimaryChangeHandsTheConsolesMonitorTheNewPrimarysRole)
{
    fake_.Plug("A", kA, true);
    const auto b = fake_.Plug("B", kB);
    Row(2, "", 1, 4);
    Pane(2, 3, 44);
    ASSERT_EQ(0, Relayout().OnMonitorRelayout());
    ASSERT_NE(nullptr, Live(0));
    EXPECT_EQ(2, Relayout().LiveMonitor(0));
    EXPECT_EQ(std::vector<int>{44}, Live(0)->channels);
    EXPECT_EQ(kB, Live(0)->geometry()) << "full screen on its monitor";
    EXPECT_TRUE(kA.contains(main_.geometry().center()));
    // A QPointer turns null when its window is deleted, so the comparison further down cannot be
    // met by a new window that happens to get the same address.
    QPointer<StandIn> live = Live(0);

    fake_.MakePrimary(b);
    // This poll comes one millisecond early and must leave the change pending: the next poll finds
    // it with no second signal.
    EXPECT_FALSE(Signal(MONITOR_WATCH_SETTLE_MS - 1)) << "not before 1.4 s";
    now_ += 1ms;
    EXPECT_TRUE(Relayout().PollWatch());
    // The role has moved, not been copied: monitor 1 now has the live type and monitor 2 is left
    // with -1.
    EXPECT_EQ(1, Type(1));
    EXPECT_EQ(-1, Type(2));
    EXPECT_EQ("44", Scalar("SELECT MNvrChannelID FROM orvclient.qmmonitorviewinfo WHERE MMonitorIndex = 1"));
    ASSERT_EQ(live.data(), Live(0)) << "the live screen keeps its window";
    EXPECT_EQ(1, Relayout().LiveMonitor(0));
    EXPECT_EQ(kA, live->geometry());
    EXPECT_TRUE(kB.contains(main_.geometry().center())) << "the main window went to the new primary";
}

TEST_F(MonitorRelayoutTest, ABurstOfChangesGivesOneRelayoutAndLaterOnesAreSeen)
{
    fake_.Plug("A", kA, true);
    ASSERT_EQ(0, Relayout().OnMonitorRelayout());
    // Taken after the first layout, so the checks below count only what the watch adds.
    const int first = Relayout().Relayouts();
    // The steps build on each other. B is still unsettled after 500 ms when C arrives; the second
    // signal starts the wait again, and one relayout then covers both.
    struct Step {
        const char *name;
        std::function<void()> change;
        int afterMs;
        bool relayout;
    } steps[] = {
        {"B plugged", [&] { fake_.Plug("B", kB); }, 500, false},
        {"C plugged 0.5 s later", [&] { fake_.Plug("C", kC); }, MONITOR_WATCH_SETTLE_MS, true},
        {"a signal with nothing changed", [] {}, MONITOR_WATCH_SETTLE_MS, false},
        {"C's resolution", [&] { fake_.monitors[2].geometry = QRect(3200, 0, 1024, 768); }, MONITOR_WATCH_SETTLE_MS,
         true},
        {"C pulled", [&] { fake_.Unplug(fake_.monitors[2].id); }, MONITOR_WATCH_SETTLE_MS, true},
    };
    int expected = first;
    for (const Step &s : steps) {
        SCOPED_TRACE(s.name);
        s.change();
        EXPECT_EQ(s.relayout, Signal(s.afterMs));
        // A bool adds 0 or 1, so the count above first runs 0, 1, 1, 2, 3 over the five steps.
        expected += s.relayout;
        EXPECT_EQ(expected, Relayout().Relayouts());
    }
    now_ += 10s;
    EXPECT_FALSE(Relayout().PollWatch()) << "once per settled change";
    EXPECT_EQ(first + 3, Relayout().Relayouts());
}

// Each case pulls one of two live monitors and plugs it in again. The other window must stay the
// same object throughout, while the pulled one is closed and later made anew.
TEST_F(MonitorRelayoutTest, AnUnpluggedLiveScreenClosesAndComesBackWithItsPanes)
{
    struct Case {
        const char *name;
        int pulled;   // 1-based among B, C (monitors 2 and 3)
    } cases[] = {{"the middle monitor", 2}, {"the last monitor", 3}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The old windows go before their monitors and rows do, so the second case starts from
        // nothing, like the first.
        relayout_.reset();
        fake_.monitors.clear();
        ASSERT_EQ(0, db_->Truncate({"orvclient.qmmonitor", "orvclient.qmmonitorviewinfo"}));
        fake_.Plug("A", kA, true);
        fake_.Plug("B", kB);
        fake_.Plug("C", kC);
        Row(2, "B", 1, 4);
        Row(3, "C", 1, 9);
        Pane(2, 0, 11);
        Pane(3, 0, 21);
        Pane(3, 7, 27);
        ASSERT_EQ(0, Relayout().OnMonitorRelayout());
        ASSERT_EQ(2, LiveShown());
        // Monitor 2 has slot 0 and monitor 3 has slot 1. Slots do not close up: with monitor 2
        // pulled, the window in slot 1 stays there and slot 0 becomes empty.
        const int staying = c.pulled == 2 ? 1 : 0;   // the slot of the window that stays
        QPointer<StandIn> kept = Live(staying);
        const std::vector<int> keptChannels = kept->channels;
        // Copied before the unplug, because the same monitor is plugged in again with this
        // rectangle below.
        const QRect pulledRect = fake_.monitors[c.pulled - 1].geometry;
        const std::string pulledName = c.pulled == 2 ? "B" : "C";
        const std::vector<int> pulledChannels = c.pulled == 2 ? std::vector<int>{11} : std::vector<int>{21, 27};

        fake_.Unplug(fake_.monitors[c.pulled - 1].id);
        ASSERT_TRUE(Signal());
        EXPECT_EQ(1, LiveShown());
        ASSERT_TRUE(kept) << "the other live screen keeps its window";
        EXPECT_TRUE(kept->isVisible());
        EXPECT_EQ(keptChannels, kept->channels);
        EXPECT_EQ(c.pulled == 2 ? kC : kB, kept->geometry());
        EXPECT_EQ(nullptr, Live(1 - staying)) << "the pulled monitor's window is closed";

        // When B was the one pulled, it is now plugged in after C, and still has to get index 2
        // and its old slot back.
        fake_.Plug(QString::fromStdString(pulledName), pulledRect);
        ASSERT_TRUE(Signal());
        EXPECT_EQ(2, LiveShown());
        EXPECT_TRUE(kept && kept->isVisible());
        StandIn *back = Live(1 - staying) ? Live(1 - staying) : nullptr;
        ASSERT_NE(nullptr, back);
        EXPECT_EQ(pulledRect, back->geometry());
        // A StandIn reads its channels only when created, so this also shows that the pane rows
        // outlived the unplugging.
        EXPECT_EQ(pulledChannels, back->channels) << "made again with its panes";
        EXPECT_EQ(c.pulled, back->MonitorIndex());
    }
}

// Five monitors ask for an extra window: one alarm, one full and three live. Alarm and full screen
// get theirs, which leaves two of the four places for live screens.
TEST_F(MonitorRelayoutTest, AtMostFourExtraWindowsAndOddTypesAreNothing)
{
    fake_.Plug("A", kA, true);
    for (int i = 0; i < 5; i++)
        fake_.Plug(QString("M%1").arg(i), QRect(1920 + 1280 * i, 0, 1280, 1024));
    Row(2, "", 3);
    Row(3, "", 2);
    Row(4, "", 1);
    Row(5, "", 1);
    Row(6, "", 1);
    ASSERT_EQ(0, Relayout().OnMonitorRelayout());
    ASSERT_NE(nullptr, Relayout().AlarmScreen());
    EXPECT_EQ(2, Relayout().AlarmMonitor());
    ASSERT_NE(nullptr, Relayout().FullScreen());
    EXPECT_EQ(3, Relayout().FullMonitor());
    EXPECT_EQ(2, LiveShown()) << "alarm 1 + full 1 + live 2 = 4";
    // A new window is placed once per layout, not once when made and again when moved.
    EXPECT_EQ(1, static_cast<StandIn *>(Relayout().FullScreen())->placed);

    // The alarm screen's type becomes one no role has: its window closes.
    db_->Sql("UPDATE orvclient.qmmonitor SET MMonitorType = 1000 WHERE MMonitorIndex = 2");
    // Held before the relayout, so that it turns null if the window is really deleted and not just
    // hidden.
    QPointer<CExtraScreenWindow> alarm = Relayout().AlarmScreen();
    ASSERT_EQ(0, Relayout().OnMonitorRelayout());
    EXPECT_FALSE(alarm);
    EXPECT_EQ(-1, Relayout().AlarmMonitor());
    // The place the alarm screen gave up goes to the third live monitor: full 1 + live 3 = 4.
    EXPECT_EQ(3, LiveShown());
    Relayout().CloseAll();
    EXPECT_EQ(nullptr, Relayout().FullScreen());
    EXPECT_EQ(0, LiveShown());
}

TEST_F(MonitorRelayoutTest, TheMainWindowDraggedOffComesBackAfterItsMoves)
{
    fake_.Plug("A", kA, true);
    fake_.Plug("B", kB);
    ASSERT_EQ(0, Relayout().OnMonitorRelayout());
    // At x 2000 and 800 wide it shares no pixel with A. It is brought back until its right edge
    // meets A's, which ends at 1919 because QRect::right() is left + width - 1. This wait runs in
    // real time, not on now_.
    main_.move(2000, 100);   // wholly on monitor B
    EXPECT_TRUE(PumpUntil([&] { return main_.frameGeometry().right() + 1 == kA.right() + 1; }, 3000))
        << main_.frameGeometry().x();
    // From 1500 the window still has 420 pixels on A, enough to be left alone.
    main_.move(1500, 100);   // half off: stays
    // Waits past the settle time, so a wrong pull back would have happened before the check.
    Pump(MONITOR_MOVE_SETTLE_MS + 200);
    EXPECT_EQ(1500, main_.frameGeometry().x());
}

// ---- the roles dialog -------------------------------------------------------------------

class MonitorRolesDialogTest : public MonitorRelayoutTest {
protected:
    // Lays out once before the dialog is made, without counting it; relayouts_ counts only those
    // the dialog asks for. The callback uses this fixture, so the dialog must go before it does.
    std::unique_ptr<CMultiMonitorCfg> Open()
    {
        Relayout().OnMonitorRelayout();
        return std::make_unique<CMultiMonitorCfg>(context_->DB(), [this] {
            relayouts_++;
            Relayout().OnMonitorRelayout();
        });
    }
    static QStringList Items(QComboBox *list)
    {
        QStringList out;
        for (int i = 0; i < list->count(); i++)
            out << list->itemText(i);
        return out;
    }
    static void Choose(QComboBox *list, const QString &text)
    {
        const int at = list->findText(text);
        ASSERT_GE(at, 0) << text.toStdString();
        // setCurrentIndex() does not emit activated(), which Qt keeps for a choice by the user, so
        // the signal is emitted by hand.
        list->setCurrentIndex(at);
        emit list->activated(at);
    }
    int relayouts_ = 0;
};

// List k belongs to monitor k + 1. The primary's list is fixed, and lists beyond the number of
// monitors are disabled.
TEST_F(MonitorRolesDialogTest, EnabledListsConsoleAloneAndExclusiveRoles)
{
    const QStringList all{"Unable", "Live Screen", "Full Screen", "Alarm Screen"};
    struct Case {
        int monitors;
        std::array<bool, 4> enabled;
    } cases[] = {{2, {{false, true, false, false}}}, {3, {{false, true, true, false}}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.monitors);
        relayout_.reset();
        fake_.monitors.clear();
        ASSERT_EQ(0, db_->Truncate({"orvclient.qmmonitor"}));
        for (int i = 0; i < c.monitors; i++)
            fake_.Plug(QString("M%1").arg(i), QRect(1920 * i, 0, 1920, 1080), i == 0);
        auto dialog = Open();
        for (int k = 0; k < 4; k++)
            EXPECT_EQ(c.enabled[k], dialog->List(k)->isEnabled()) << "list " << k + 1;
        EXPECT_EQ(QStringList{"Main Console"}, Items(dialog->List(0)));
        EXPECT_EQ("Main Console", dialog->List(0)->currentText());
        EXPECT_EQ(all, Items(dialog->List(1)));

        Choose(dialog->List(1), "Full Screen");
        EXPECT_EQ(1, relayouts_);
        EXPECT_NE(nullptr, Relayout().FullScreen());
        EXPECT_EQ(2, Relayout().FullMonitor());
        // A role taken on monitor 2 leaves the list of monitor 3, even in the case with two
        // monitors where that list is disabled.
        EXPECT_EQ((QStringList{"Unable", "Live Screen", "Alarm Screen"}), Items(dialog->List(2)));
        EXPECT_EQ("Full Screen", dialog->List(1)->currentText());
        Choose(dialog->List(1), "Unable");
        EXPECT_EQ(all, Items(dialog->List(2))) << "offered everywhere again";
        EXPECT_EQ(nullptr, Relayout().FullScreen());
        dialog->accept();
        // Set back after accept(), so the next case again expects its first choice to give a count
        // of 1.
        relayouts_ = 0;
    }
}

TEST_F(MonitorRolesDialogTest, CancelAfterTwoChangesRestoresTheRowsAndRelaysOutOnce)
{
    fake_.Plug("A", kA, true);
    fake_.Plug("B", kB);
    fake_.Plug("C", kC);
    Row(2, "B", 1, 9);
    auto dialog = Open();
    // Read after the dialog has opened, so rows written by opening belong to the state to restore.
    // The IDs are part of the text: a row deleted and inserted again under a new ID would not
    // match.
    const std::string before = Scalar("SELECT GROUP_CONCAT(CONCAT(MMonitorID, ':', MMonitorIndex, ':', MMonitorType, "
                                      "':', MMonitorViewNum) ORDER BY MMonitorID) FROM orvclient.qmmonitor");
    ASSERT_NE(nullptr, Live(0));
    Choose(dialog->List(1), "Alarm Screen");
    Choose(dialog->List(2), "Full Screen");
    EXPECT_EQ(2, relayouts_);
    EXPECT_EQ("4", Scalar("SELECT COUNT(*) FROM orvclient.qmmonitor WHERE MMonitorIndex BETWEEN 1 AND 4"));
    EXPECT_NE(nullptr, Relayout().AlarmScreen());
    // Monitor 2 was the one live screen and is now the alarm screen.
    EXPECT_EQ(0, LiveShown());
    dialog->reject();
    // Two for the choices and one for the cancel, however many rows it puts back.
    EXPECT_EQ(3, relayouts_);
    EXPECT_EQ(before, Scalar("SELECT GROUP_CONCAT(CONCAT(MMonitorID, ':', MMonitorIndex, ':', MMonitorType, ':', "
                             "MMonitorViewNum) ORDER BY MMonitorID) FROM orvclient.qmmonitor"))
        << "the rows of monitors 3 and 4 that the changes inserted are gone";
    EXPECT_EQ(nullptr, Relayout().AlarmScreen());
    EXPECT_EQ(nullptr, Relayout().FullScreen());
    EXPECT_EQ(1, LiveShown());

    // Cancel with no change writes nothing and lays nothing out.
    auto again = Open();
    // The count still holds the 3 from the first dialog.
    relayouts_ = 0;
    again->reject();
    EXPECT_EQ(0, relayouts_);
}

} // namespace
