// The alarm screen's window on the offscreen monitor, put full screen there as
// the relayout does, over fake cameras and the test's stepped clock: alarms
// posted from another thread reach titled tiles in their cells, the tiles let
// their cameras go after 5 s or when the channel is removed, the bar's
// buttons store the tile count, the tile menu locks and unlocks.
#include <thread>

#include <QMenu>
#include <QPushButton>
#include <QTest>

#include "AlarmScreen.h"
#include "CAlarmView.h"
#include "CAlarmViewBar.h"
#include "CLiveDlg.h"
#include "CMotionMonitor.h"
#include "CVideoTile.h"
#include "FakeTileCamera.h"
#include "FrameTest.h"
#include "IdleLiveWorkers.h"
#include "TileTestSupport.h"
#include "UiTestSupport.h"
#include "screens.h"

using namespace clientcore;
using clientui::CAlarmView;
using clientui::CMotionMonitor;

namespace {

// Runs the real alarm window over a client database, one server row with three channels and three
// fake cameras, and reads back its tiles, bar buttons and stored count. SetUp makes the rows and
// the frame; a test then calls StoredCount before Open, so that the window starts from that count.
// Alarms go in through the frame's signals or OnMotionAlarm, and the window asks for a camera by
// channel id. Time stands still until a test adds to now_, and Tick then lets the window act on
// it.
class AlarmScreenWindow : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        // A fatal assertion in the base SetUp only leaves that function; without this check the
        // rows below would be written on a half-made fixture.
        if (HasFatalFailure())
            return;
        // Stored() selects by type alone, so a row left from an earlier test could answer in place
        // of this test's.
        Empty({"orvclient.qmmonitor"});
        hub_ = Server("hub", testsupport::FreePort());
        testsupport::AddUser(*db_, "admin", "pw", 0);
        // The three arrays run in step: channels_[0] is titled cam1 and is served by cameras_[0].
        for (int i = 0; i < 3; i++) {
            Camera(i + 1);
            channels_[i] = Channel(hub_, i + 1, 1);
        }
        CMainFrame &frame = MakeFrame();
        ASSERT_EQ(1, frame.InitDBInfo(hub_));
    }
    void TearDown() override
    {
        // The window refers to *frame_, so it goes before the base takes the frame down. After a
        // close it has already deleted itself, and the QPointer then gives null, which delete
        // accepts.
        delete window_.data();
        // The chooser is static and would outlive this test.
        CAlarmView::SetMenuChooser(nullptr);
        FrameTest::TearDown();
    }
    // The stored tile count, -1 for no row of type 3.
    void StoredCount(int count)
    {
        if (count >= 0)
            ASSERT_EQ(0, db_->Sql("INSERT INTO orvclient.qmmonitor (MMonitorIndex, MMonitorName, MMonitorType, "
                                  "MMonitorViewNum, MAlarmViewNum) VALUES (2, '', 3, 0, " +
                                  std::to_string(count) + ")"));
    }
    // Needs StoredCount first. The reference is good only until the window closes and deletes
    // itself; after that only window_ may be asked.
    CMotionMonitor &Open()
    {
        window_ = new CMotionMonitor(*frame_, clientui::TILE_RASTER, [this] { return now_; });
        window_->SetCameraSource([this](int channelId) -> ITileCamera * {
            // The cameras are members of the fixture, lent to the window by address; an id outside
            // the three gets null.
            for (int i = 0; i < 3; i++)
                if (channels_[i] == channelId)
                    return &cameras_[i];
            return nullptr;
        });
        // EXPECT rather than ASSERT, because an ASSERT cannot be used in a function that returns a
        // value.
        EXPECT_TRUE(ShowWindowByFullScreen(window_, true, 1));
        window_->Placed(true);
        window_->show();
        return *window_;
    }
    std::string Stored() { return Scalar("SELECT MAlarmViewNum FROM orvclient.qmmonitor WHERE MMonitorType = 3"); }
    // The enabled state of the tile menu's three items.
    std::vector<bool> MenuOf(CAlarmView *view)
    {
        QMenu menu;
        view->BuildMenu(menu);
        // The actions keep the order they were built in, Lock first and Unlock second, so a locked
        // tile reads false, true, false.
        std::vector<bool> enabled;
        for (QAction *a : menu.actions())
            enabled.push_back(a->isEnabled());
        return enabled;
    }
    // The chooser answers in place of the opened menu, so the click returns at once with command
    // taken as the user's choice.
    void RightClick(CAlarmView *view, int command)
    {
        CAlarmView::SetMenuChooser([command](QMenu &) { return command; });
        QTest::mouseClick(view, Qt::RightButton, Qt::NoModifier, QPoint(5, 5));
    }

    int hub_ = 0;
    int channels_[3] = {};
    tiletest::FakeTileCamera cameras_[3];
    QPointer<CMotionMonitor> window_;
    qint64 now_ = 1000000;
};

TEST_F(AlarmScreenWindow, AlarmsFromTheConsumerReachTitledTilesFreedAfterFiveSeconds)
{
    // A stored 0 means the automatic mode, where the layout follows the alarms: one tile for the
    // first, four once a second comes.
    StoredCount(0);
    CMotionMonitor &m = Open();
    EXPECT_TRUE(m.Screen().Automatic());
    EXPECT_TRUE(frame_->Context().dialogs.Has(DialogSlot::AlarmScreen)) << "the consumer hears it is open";
    const QRect area = m.geometry();
    ASSERT_GT(area.width(), 100);
    EXPECT_EQ(QRect(0, 0, area.width(), ALARM_BAR_HEIGHT), m.Bar()->geometry());
    EXPECT_FALSE(m.Bar()->Button(1104)->isVisibleTo(&m)) << "the count buttons hide in the automatic mode";
    // The button lies 270 pixels into the last 320 of the bar: at x = 750 when the window is 800
    // wide.
    EXPECT_EQ(QPoint(area.width() - 320 + 6 * 45, 10), m.Bar()->Button(IDC_ALARM_AUTO)->pos());

    // Posted from the consumer thread, as the frame does.
    std::thread([&] { emit frame_->LiveEvents().motionAlarm(channels_[0]); }).join();
    // The join only proves that the signal was sent. It is queued to this thread, so the tile gets
    // its camera once events are pumped.
    ASSERT_TRUE(uitest::PumpUntil([&] { return m.View(0)->HasCamera(); }));
    EXPECT_EQ("Motion:cam1", m.View(0)->Title().toStdString());
    EXPECT_EQ(QRect(0, 50, area.width(), area.height() - 50), m.View(0)->geometry());
    // One pixel of border stays free on all sides: in a window 600 high the view has 550 and the
    // tile 548.
    EXPECT_EQ(QRect(1, 1, area.width() - 2, area.height() - 52), m.View(0)->Tile()->geometry());
    EXPECT_TRUE(cameras_[0].IsExistCallback()) << "one more viewer of the camera";

    std::thread([&] { emit frame_->LiveEvents().motionAlarm(channels_[1]); }).join();
    ASSERT_TRUE(uitest::PumpUntil([&] { return m.View(1)->HasCamera(); }));
    EXPECT_EQ(4, m.Screen().LayoutCount());
    EXPECT_EQ(QPoint(area.width() / 2, 50), m.View(1)->pos());
    EXPECT_TRUE(m.View(2)->isVisible() && m.View(3)->isVisible());
    const std::vector<unsigned char> grey = tiletest::MakeFrame(0, 64, 48, [](int, int) { return QColor(90, 160, 40); });
    EXPECT_TRUE(tiletest::ShowFrame(*m.View(1)->Tile(), cameras_[1], grey, 64, 48)) << "the camera's picture";
    EXPECT_EQ((std::vector<bool>{true, false, false}), MenuOf(m.View(0))) << "Lock only; no full-screen window";
    EXPECT_EQ((std::vector<bool>{false, false, false}), MenuOf(m.View(2))) << "a free tile";

    // The clock has not moved since either alarm, so both run out on the same tick: one
    // millisecond short keeps them, the next frees them.
    now_ += ALARM_SHOW_MS - 1;
    m.Tick();
    EXPECT_TRUE(m.View(0)->HasCamera());
    now_ += 1;
    m.Tick();
    EXPECT_FALSE(m.View(0)->HasCamera());
    EXPECT_FALSE(m.View(1)->HasCamera());
    EXPECT_FALSE(cameras_[0].IsExistCallback() || cameras_[1].IsExistCallback()) << "the cameras let go";

    m.close();
    EXPECT_FALSE(frame_->Context().dialogs.Has(DialogSlot::AlarmScreen));
    // The deletion waits for the event loop, so from here m may be dangling and only the QPointer
    // is read.
    EXPECT_TRUE(uitest::PumpUntil([&] { return window_.isNull(); })) << "it deletes itself";
}

TEST_F(AlarmScreenWindow, BarButtonsStoreTheCountMenuLocksRemovalLetsGo)
{
    // There is no layout of 7; the window takes nine tiles.
    StoredCount(7);
    CMotionMonitor &m = Open();
    EXPECT_FALSE(m.Screen().Automatic());
    EXPECT_EQ(9, m.Screen().LayoutCount()) << "a stored 7";
    EXPECT_TRUE(m.Bar()->Button(1104)->isVisibleTo(&m));
    // The order matters, as the automatic button is a toggle. Its second press leaves the mode but
    // the stored count stays 0, and only the last press, on 1104, stores 1 and leaves the single
    // fixed tile that the next steps need.
    const struct {
        int button, layout;
        bool automatic;
        const char *stored;
    } presses[] = {{1105, 4, false, "4"}, {1109, 16, false, "16"},
                   {IDC_ALARM_AUTO, 1, true, "0"}, {IDC_ALARM_AUTO, 1, false, "0"}, {1104, 1, false, "1"}};
    for (const auto &p : presses) {
        m.Bar()->Button(p.button)->click();
        EXPECT_EQ(p.layout, m.Screen().LayoutCount()) << p.button;
        EXPECT_EQ(p.automatic, m.Screen().Automatic()) << p.button;
        EXPECT_EQ(p.automatic, !m.Bar()->Button(1104)->isVisibleTo(&m)) << p.button;
        EXPECT_EQ(p.stored, Stored()) << p.button;
    }

    // One tile: the second alarm waits and then shows under its plain name.
    m.OnMotionAlarm(channels_[0]);
    m.OnMotionAlarm(channels_[1]);
    RightClick(m.View(0), ALARM_MENU_LOCK);
    EXPECT_TRUE(m.Screen().Tile(0).paused);
    EXPECT_EQ((std::vector<bool>{false, true, false}), MenuOf(m.View(0)));
    now_ += 60000;
    m.Tick();
    EXPECT_EQ("Motion:cam1", m.View(0)->Title().toStdString()) << "locked";
    RightClick(m.View(0), ALARM_MENU_UNLOCK);
    // A full show time is added after the unlock, so the tile runs out whether or not unlocking
    // starts its time afresh.
    now_ += ALARM_SHOW_MS;
    m.Tick();
    EXPECT_EQ("cam2", m.View(0)->Title().toStdString());
    EXPECT_TRUE(cameras_[1].IsExistCallback());

    // The live page's removal of a channel reaches the window before the
    // camera object goes.
    clientui::CLiveDlg page(*frame_, [] { return 4; }, nullptr, uitest::IdleWorkers());
    // cam2 holds the only tile, so this alarm has to wait until the removal below frees it.
    m.OnMotionAlarm(channels_[2]);
    page.RemoveChannelFromPanes(channels_[1]);
    EXPECT_FALSE(cameras_[1].IsExistCallback());
    EXPECT_EQ("cam3", m.View(0)->Title().toStdString()) << "the waiting one takes the tile";
    // No events are pumped before the checks, so the window must let go while the signal is being
    // emitted.
    emit frame_->LiveEvents().channelRemoving(channels_[2]);
    EXPECT_FALSE(m.View(0)->HasCamera());
    EXPECT_TRUE(m.Screen().Queue().empty());
}

} // namespace
