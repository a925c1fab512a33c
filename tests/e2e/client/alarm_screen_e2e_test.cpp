// The alarm screen against a real deskhub on its own MariaDB, under an Xvfb of
// the suite's own with three X screens (console, live, alarm): two cameras on
// the test camera's "still" mount (a box that moves, then stands) with motion
// schedules. Their ALARM STARTs reach the alarm screen full screen on the
// third X screen: the automatic layout goes from 1 to 4 tiles, each tile is
// titled "Motion:<name>" and shows the moving box, and each is free 5 s after
// its alarm. What the display itself shows (xwd of that X screen): the bar
// with its blue title, the screen's own ground and an alarm tile's frame
// around the box; and a live screen full screen on the second X screen, its
// bar's blue title and the box in its OpenGL cell.
#include <stdlib.h>

#include <chrono>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <QApplication>
#include <QImage>

#include <gtest/gtest.h>

#include "AlarmScreen.h"
#include "CAlarmView.h"
#include "CAlarmViewBar.h"
#include "CLanguage.h"
#include "CLiveDlg.h"
#include "CLiveForMultiScreen.h"
#include "CLiveViewDlg.h"
#include "LiveScreens.h"
#include "CMotionMonitor.h"
#include "CVideoTile.h"
#include "CameraManagers.h"
#include "DeskhubProcess.h"
#include "FrameTest.h"
#include "IpCamera.h"
#include "IpCameraManager.h"
#include "TestCamera.h"
#include "TileTestSupport.h"
#include "UiTestSupport.h"
#include "XvfbDisplay.h"
#include "XvfbSuiteMain.h"
#include "screens.h"

using namespace clientcore;
using clientui::CLiveDlg;
using clientui::CMotionMonitor;

namespace {

std::string g_NoDisplay;
testsupport::XvfbDisplay *g_Xvfb = nullptr;
// The alarm screen's X screen: an odd width leaves the last column of the
// 4-tile layout to the screen's own ground.
const int kAlarmWidth = 1023, kAlarmHeight = 650;
const int kLiveWidth = 640, kLiveHeight = 480;

const char kUser[] = "alarmadmin";
const char kPassword[] = "alarmPw1";

using Clock = std::chrono::steady_clock;

class AlarmScreenE2E : public FrameTest {
protected:
    static void SetUpTestSuite()
    {
        camera_ = new testcam::TestCamera;
        testcam::Options options;
        // The box moves through the client's start and the streams' opening.
        options.stillAfter = 40;
        if (!camera_->Start(options))
            error_ = "the test camera does not start: " + camera_->error();
        else if (StartCameraManagers() != 0)
            error_ = "the camera managers do not start";
    }
    static void TearDownTestSuite()
    {
        StopCameraManagers();
        delete camera_;
        camera_ = nullptr;
    }
    void TearDown() override
    {
        delete monitor_.data();
        page_.reset();
        FrameTest::TearDown();
        hub_.Stop();
    }

    static testcam::TestCamera *camera_;
    static std::string error_;
    testsupport::TempDir storage_{"alarmhub"};
    e2e::DeskhubProcess hub_;
    std::unique_ptr<CLiveDlg> page_;
    QPointer<CMotionMonitor> monitor_;
};

testcam::TestCamera *AlarmScreenE2E::camera_ = nullptr;
std::string AlarmScreenE2E::error_;

// The test camera's box (not the tile's title text) inside r.
bool BoxIn(const QImage &image, const QRect &r)
{
    const QRect box = tiletest::WhiteBox(image, r);
    return box.width() >= 30 && box.height() >= 30;
}

// The xwd dump of an X screen as a picture.
QImage Picture(const testsupport::XwdDump &dump, int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            image.setPixelColor(x, y, dump.At(QPoint(x, y)));
    return image;
}

TEST_F(AlarmScreenE2E, MotionAlarmsOfTwoCamerasOnTheAlarmScreen)
{
    if (!g_NoDisplay.empty())
        GTEST_SKIP() << g_NoDisplay;
    ASSERT_TRUE(error_.empty()) << error_;
    Empty({"orvclient.qmmonitor", "orvclient.qmparam"});
    ASSERT_EQ(0, testsupport::ClearCamerasAndRecordings(*db_));
    ASSERT_EQ(0, db_->Truncate({"orvserver.qmevent", "orvserver.qmaction", "orvserver.qmmotion"}));
    const std::map<int, std::string> names = {{1, "door"}, {2, "yard"}};
    for (const auto &cam : names)
        ASSERT_EQ(0, db_->Sql("INSERT INTO orvserver.qmipc (MIPCID, MIPCName, MIPCType, MRTSPURL1, MRTSPURL2, MIPCIP, "
                              "MEnable, MProtocol, MIndex, MStreamType) VALUES (" +
                              std::to_string(cam.first) + ", '" + cam.second + "', 0, " +
                              testsupport::Quote(camera_->Url("still")) + ", " +
                              testsupport::Quote(camera_->Url("still")) + ", '127.0.0.1', 1, 1, -1, 2); "
                              "INSERT INTO orvserver.qmmotion (MIPCID, MBlock, MMotionGap, MLevel) VALUES (" +
                              std::to_string(cam.first) + ", REPEAT('1', 768), 1, 5)"));
    // Motion (trigger 2) records (action 3) on both cameras.
    ASSERT_EQ(0, db_->Sql("INSERT INTO orvserver.qmevent (MEventID, MTriggerValue, MActionValue) VALUES (1, 2, 3); "
                          "INSERT INTO orvserver.qmaction (MEventID, MImageNum, MFileDuration, MFilePreSave) "
                          "VALUES (1, 0, 5, 0)"));
    testsupport::AddWeekSchedule(*db_, 1, 0, 1, {1, 2});
    testsupport::AddUser(*db_, kUser, kPassword, 0);
    e2e::FreshServerPort(*db_);
    ASSERT_TRUE(hub_.Start({{"DESKHUB_DRIVE_C", storage_.path()}, {"DESKHUB_DRIVE_E", storage_.path()}}))
        << hub_.Log();

    NvrRow row = {};
    snprintf(row.MNvrIP, sizeof row.MNvrIP, "127.0.0.1");
    snprintf(row.MNvrName, sizeof row.MNvrName, "hub");
    snprintf(row.MNvrUser, sizeof row.MNvrUser, "%s", kUser);
    snprintf(row.MNvrPassword, sizeof row.MNvrPassword, "%s", kPassword);
    row.MNvrPort = hub_.port();
    row.MSqlPort = db_->port();
    row.MRtspPort = hub_.rtspPort();
    row.MStatus = 1;
    const int server = local_.DBAddNvrInfo(&row);
    ASSERT_GT(server, 0);
    Group("G", std::to_string(server));
    context_->bLoginSuccess = 1;
    context_->bDirect3D = 0;
    options_.link.timerThread = true;   // the link's liveness keeps the server sending
    CMainFrame &frame = MakeFrame();
    frame.Start(true);
    ASSERT_TRUE(testsupport::WaitFor([&] { return Scalar("SELECT COUNT(*) FROM orvclient.qmnvrchannel") == "2"; },
                                     std::chrono::seconds(20)))
        << "the start-up brings the cameras in as channels";
    frame.Registry().Load(frame.LocalDB());
    std::map<int, std::string> channelNames;
    for (const auto &cam : names)
        channelNames[std::stoi(Scalar("SELECT MNvrChannelID FROM orvclient.qmnvrchannel WHERE MNvrIpcID = " +
                                      std::to_string(cam.first)))] = cam.second;

    // The live page on the console opens every enabled channel's streams; its
    // panes (and those of a live screen) draw with OpenGL.
    context_->bDirect3D = 1;
    page_ = std::make_unique<CLiveDlg>(frame, [] { return 1; });
    ASSERT_TRUE(uitest::PumpUntil(
        [&] {
            for (const auto &ch : channelNames)
                if (!LiveCameraManager()->GetIpCamera(ch.first) ||
                    !LiveCameraManager()->GetIpCamera(ch.first)->IsMainVideoOpenSuc())
                    return false;
            return true;
        },
        30000))
        << "the live page opens both cameras";

    // The alarm screen as the relayout makes and places it: full screen on
    // the third monitor (the third X screen), drawing as the live page does
    // (every viewer of a camera takes its frames in one form).
    ASSERT_EQ(3, GetMonitorCount());
    monitor_ = new CMotionMonitor(frame, page_->RenderMode());
    ASSERT_TRUE(ShowWindowByFullScreen(monitor_, true, 3));
    monitor_->Placed(true);
    monitor_->show();
    CMotionMonitor &m = *monitor_;
    ASSERT_TRUE(uitest::PumpUntil([&] { return m.width() == kAlarmWidth && m.height() == kAlarmHeight; }))
        << m.width() << "x" << m.height();
    ASSERT_TRUE(m.Screen().Automatic()) << "no stored count";
    std::vector<int> layouts = {m.Screen().LayoutCount()};
    QObject::connect(&m, &CMotionMonitor::arranged, [&](int layout) { layouts.push_back(layout); });
    // What each alarm start found: the layout with that many busy tiles.
    std::map<int, int> layoutAtBusy;
    QObject::connect(&frame.LiveEvents(), &CLiveEvents::motionAlarm, &m, [&] {
        int busy = 0;
        for (int t = 0; t < ALARM_TILE_COUNT; t++)
            busy += m.Screen().Tile(t).busy ? 1 : 0;
        layoutAtBusy.emplace(busy, m.Screen().LayoutCount());
    });

    // Each tile's shows: when it took a camera and when it let it go.
    struct Show {
        Clock::time_point from, to;
        bool ended = false;
    };
    std::vector<Show> shows[2];
    bool boxSeen[2] = {false, false};
    std::map<int, std::string> titles;
    std::unique_ptr<testsupport::XwdDump> root;
    // xwd runs beside this loop, which keeps the tiles' timers on time.
    std::future<testsupport::XwdDump> dumping;
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(50);
    while (Clock::now() < deadline) {
        QApplication::processEvents();
        for (int t = 0; t < 2; t++) {
            clientui::CAlarmView *view = m.View(t);
            const bool on = view->HasCamera();
            if (on && (shows[t].empty() || shows[t].back().ended)) {
                shows[t].push_back({Clock::now(), {}, false});
                titles[t] = view->Title().toStdString();
            } else if (!on && !shows[t].empty() && !shows[t].back().ended) {
                shows[t].back().to = Clock::now();
                shows[t].back().ended = true;
            }
            if (on && view->Tile()->Ctrl().FramesShown() > 3 && !boxSeen[t]) {
                const QImage shown = view->Tile()->GrabPicture();
                boxSeen[t] = BoxIn(shown, shown.rect());
            }
        }
        // The display itself while both tiles show their cameras.
        if (!root && !dumping.valid() && boxSeen[0] && boxSeen[1] && m.View(0)->HasCamera() &&
            m.View(1)->HasCamera() && m.Screen().LayoutCount() == 4)
            dumping = std::async(std::launch::async, [] { return g_Xvfb->Root(2); });
        if (dumping.valid() && dumping.wait_for(std::chrono::seconds(0)) == std::future_status::ready)
            root.reset(new testsupport::XwdDump(dumping.get()));
        const bool done = root && shows[0].size() >= 1 && shows[0][0].ended && shows[1].size() >= 1 &&
                          shows[1][0].ended;
        if (done)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

    ASSERT_GE(layouts.size(), 2u);
    EXPECT_EQ(1, layouts[0]) << "automatic, nothing shown";
    EXPECT_EQ(4, layouts[1]) << "the second alarm's tile lay beyond the single cell";
    EXPECT_EQ(1, layoutAtBusy[1]) << "the first alarm is shown in the single cell";
    EXPECT_EQ(4, layoutAtBusy[2]);
    for (int t = 0; t < 2; t++) {
        ASSERT_FALSE(shows[t].empty()) << "tile " << t << " showed no alarm; " << hub_.Log();
        const std::string title = titles[t];
        EXPECT_TRUE(title == "Motion:door" || title == "Motion:yard") << title;
        EXPECT_TRUE(boxSeen[t]) << "tile " << t << " shows the box";
        for (const Show &s : shows[t])
            if (s.ended) {
                const double seconds = std::chrono::duration<double>(s.to - s.from).count();
                EXPECT_GE(seconds, 4.9) << "tile " << t;
                EXPECT_LE(seconds, 6.5) << "tile " << t << " is free 5 s after its alarm";
            }
    }
    EXPECT_NE(titles[0], titles[1]) << "one tile per camera";

    ASSERT_TRUE(root && root->valid()) << "no xwd of the alarm screen";
    const QImage screen = Picture(*root, kAlarmWidth, kAlarmHeight);
    // The bar: its background (our picture's row 45) right of the title, its
    // title in blue.
    const QColor band = clientui::AlarmBarBackground().pixelColor(0, 45);
    EXPECT_TRUE(tiletest::Near(band, screen.pixelColor(kAlarmWidth / 2, 45), 2))
        << tiletest::Text(screen.pixelColor(kAlarmWidth / 2, 45));
    int blue = 0;
    for (int y = 3; y < 48; y++)
        for (int x = 10; x < 400; x++) {
            const QColor c = screen.pixelColor(x, y);
            blue += c.blue() > 180 && c.red() < 80 && c.green() < 80 ? 1 : 0;
        }
    EXPECT_GT(blue, 50) << "the blue title \"Alarm Screen\"";
    // The ground: the last column, which no cell of 4 covers.
    for (int y : {60, kAlarmHeight / 2, kAlarmHeight - 1})
        EXPECT_TRUE(tiletest::Near(QColor(27, 28, 32), screen.pixelColor(kAlarmWidth - 1, y), 1))
            << y << " " << tiletest::Text(screen.pixelColor(kAlarmWidth - 1, y));
    // An alarm tile: its grey frame and the box inside it.
    const QRect cell(0, 50, kAlarmWidth / 2, (kAlarmHeight - 50) / 2);
    EXPECT_TRUE(tiletest::Near(QColor(80, 80, 80), screen.pixelColor(cell.topLeft()), 1))
        << tiletest::Text(screen.pixelColor(cell.topLeft()));
    EXPECT_TRUE(tiletest::Near(QColor(80, 80, 80), screen.pixelColor(cell.bottomRight()), 1));
    EXPECT_TRUE(BoxIn(screen, cell.adjusted(1, 1, -1, -1))) << "the box in tile 0";

    // A live screen as the relayout places it: full screen on the second
    // monitor (the second X screen), a camera in one of its GL cells.
    clientui::CLiveScreens screens(*page_);
    QPointer<clientui::CLiveForMultiScreen> live = static_cast<clientui::CLiveForMultiScreen *>(screens.Make(2));
    ASSERT_TRUE(live);
    ASSERT_TRUE(ShowWindowByFullScreen(live, true, 2));
    live->Placed(true);
    live->show();
    live->SetViewCount(4);
    const int door = channelNames.begin()->first;
    live->AddCameraFromList(door);
    clientui::CLiveViewDlg *pane = live->GetViewByChannel(door);
    ASSERT_NE(nullptr, pane);
    EXPECT_EQ(clientui::TILE_GL, page_->RenderMode());
    ASSERT_TRUE(uitest::PumpUntil([&] { return pane->Tile()->Ctrl().FramesShown() > 5; }, 20000))
        << "the live screen's pane shows its camera";
    std::future<testsupport::XwdDump> second = std::async(std::launch::async, [] { return g_Xvfb->Root(1); });
    while (second.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready)
        QApplication::processEvents();
    const testsupport::XwdDump liveDump = second.get();
    ASSERT_TRUE(liveDump.valid()) << "no xwd of the live screen";
    const QImage liveShot = Picture(liveDump, kLiveWidth, kLiveHeight);
    int liveBlue = 0;
    for (int y = 3; y < LIVE_SCREEN_BAR_HEIGHT - 2; y++)
        for (int x = 10; x < kLiveWidth / 2; x++) {
            const QColor c = liveShot.pixelColor(x, y);
            liveBlue += c.blue() > 150 && c.red() < 100 && c.green() < 120 ? 1 : 0;
        }
    EXPECT_GT(liveBlue, 30) << "the live screen's bar and its blue title";
    const QRect cellOnScreen(pane->mapTo(live.data(), QPoint(0, 0)), pane->size());
    EXPECT_TRUE(BoxIn(liveShot, cellOnScreen.adjusted(2, 2, -2, -2))) << "the box in the live screen's GL cell";
    delete live.data();

    monitor_->close();
    page_.reset();
}

} // namespace

int main(int argc, char **argv)
{
    return RunSuiteOnXvfb(argc, argv, g_Xvfb, g_NoDisplay,
                          {"1024x600x24", std::to_string(kLiveWidth) + "x" + std::to_string(kLiveHeight) + "x24",
                           std::to_string(kAlarmWidth) + "x" + std::to_string(kAlarmHeight) + "x24"});
}
