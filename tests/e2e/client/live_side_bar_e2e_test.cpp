// The Live page's side bar against two deskhub processes, each on a MariaDB
// of its own, in two groups of the client: the tree's items, texts and icons
// after the start-up, the device notifications on the real servers, and a
// motion schedule on the test camera's moving box: ALARM START marks the
// shown pane red with its sound, writes one log row and gives icon 3; a
// camera not shown pops up with its picture and goes after 30 s of a stepped
// clock; the main window comes forward; a recording schedule's state
// reaches the camera its tiles draw. The camera pop-up alone: its picture,
// sound and red frame, countdown, pin and sizes, and the camera given back.
#include <set>

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QToolButton>
#include <QTest>
#include <QTreeWidget>

#include "CMapIconCamera.h"
#include "CLiveDlg.h"
#include "CLiveSideBar.h"
#include "CLiveViewDlg.h"
#include "CVideoTile.h"
#include "CameraManagers.h"
#include "DeskhubProcess.h"
#include "IpCamera.h"
#include "IpCameraManager.h"
#include "LiveHubTest.h"
#include "LocalParams.h"
#include "RecordingAlarmSound.h"
#include "TestCamera.h"
#include "TwoHubTest.h"
#include "UiTestSupport.h"

using namespace clientcore;
using clientui::CMapIconCamera;
using clientui::CLiveDlg;
using clientui::CLiveSideBar;
using clientui::CLiveViewDlg;
using e2e::DeskhubProcess;

namespace {

const char kUser[] = "baradmin";
const char kPassword[] = "barPass1";

class LiveSideBarE2E : public TwoHubTest<LiveSideBarE2E> {
protected:
    // Two servers for the suite: "north" with a motion schedule on camera 1
    // (the moving box), camera 2 and a recording schedule on camera 3;
    // "south" with one camera.
    static void SetUpTestSuite()
    {
        StartHubs(kUser, kPassword, [] {
            testsupport::TestDatabase &north = *dbs_[0];
            AddCamera(0, 1, "door", "motion");
            AddCamera(0, 2, "yard", "motion");
            AddCamera(0, 3, "hall", "h264sub");
            AddCamera(1, 1, "gate", "h264sub");
            north.Sql("INSERT INTO orvserver.qmevent (MEventID, MTriggerValue, MActionValue) VALUES (1, 2, 3)");
            north.Sql("INSERT INTO orvserver.qmaction (MEventID, MImageNum, MFileDuration, MFilePreSave) VALUES "
                      "(1, 0, 5, 0)");
            for (int cam : {1, 2})
                north.Sql("INSERT INTO orvserver.qmmotion (MIPCID, MBlock, MMotionGap, MLevel) VALUES (" +
                          std::to_string(cam) + ", REPEAT('1', 768), 1, 5)");
            testsupport::AddWeekSchedule(north, 1, 0, 1, {1, 2});
            testsupport::AddWeekSchedule(north, 2, 1, 0, {3});
        });
    }
    static void TearDownTestSuite() { StopHubs(); }
    void SetUp() override
    {
        StartFrame(kUser, kPassword, {"orvclient.qmfavorites", "orvclient.qmparam"});
        if (HasFatalFailure())
            return;
        favorite_ = std::stoi(Scalar("INSERT INTO orvclient.qmfavorites (MFavoritesName, MViewNum, MUserID) VALUES "
                                     "('rounds', 4, 1); SELECT LAST_INSERT_ID()"));
        CMainFrame &frame = *frame_;
        page_ = std::make_unique<CLiveDlg>(frame, [] { return 4; });
        page_->resize(210 + 800, 600);
        page_->show();
        page_->PositionControls();
        bar_ = page_->SideBar();
        bar_->SetClock([this] { return now_; });
        // As the program's view passes them on.
        QObject::connect(&frame.DeviceEvents(), &CDeviceEvents::cameraAlarm, page_.get(),
                         [this](int channelId, int on) { page_->OnCameraAlarm(channelId, on); });
        QObject::connect(&frame.DeviceEvents(), &CDeviceEvents::recordState, page_.get(),
                         [this](int channelId, int state) { bar_->SetCameraIndicatorState(channelId, state); });
    }
    void TearDown() override
    {
        page_.reset();
        FrameTest::TearDown();
    }
    QTreeWidgetItem *Item(LiveNodeKind kind, int id) { return bar_->FindItem(kind, id); }
    static int Icon(QTreeWidgetItem *item) { return item ? item->data(0, LIVE_ICON_ROLE).toInt() : -100; }
    // The colours of every 8th pixel: a picture has more than a few.
    static size_t Colours(const QImage &picture)
    {
        std::set<QRgb> colours;
        for (int y = 0; y < picture.height(); y += 8)
            for (int x = 0; x < picture.width(); x += 8)
                colours.insert(picture.pixel(x, y));
        return colours.size();
    }

    int favorite_ = 0;
    std::unique_ptr<CLiveDlg> page_;
    CLiveSideBar *bar_ = nullptr;
    qint64 now_ = 5000000;
};

} // namespace

TEST_F(LiveSideBarE2E, TreeOfTwoServersAndTheNotifications)
{
    const int door = Channel(0, 1), yard = Channel(0, 2), hall = Channel(0, 3), gate = Channel(1, 1);
    struct Row {
        LiveNodeKind kind;
        int id;
        const char *text;
        int icon;
        int children;
    };
    const std::vector<Row> tree = {
        {LiveNodeKind::FavoritesRoot, -1, "Favorites", 8, 1}, {LiveNodeKind::Favorite, favorite_, "rounds", 9, 0},
        {LiveNodeKind::Group, groups_[0], "G1", 7, 1},        {LiveNodeKind::Server, servers_[0], "north", 0, 3},
        {LiveNodeKind::Camera, door, "door", 1, 0},           {LiveNodeKind::Camera, yard, "yard", 1, 0},
        {LiveNodeKind::Camera, hall, "hall", 1, 0},           {LiveNodeKind::Group, groups_[1], "G2", 7, 1},
        {LiveNodeKind::Server, servers_[1], "south", 0, 1},   {LiveNodeKind::Camera, gate, "gate", 1, 0},
    };
    for (const Row &r : tree) {
        QTreeWidgetItem *item = Item(r.kind, r.id);
        ASSERT_NE(nullptr, item) << r.text;
        EXPECT_EQ(QString(r.text), item->text(0));
        EXPECT_EQ(r.icon, Icon(item)) << r.text;
        EXPECT_EQ(r.children, item->childCount()) << r.text;
    }

    // Notifications on the real servers, in order.
    const int south = servers_[1];
    page_->OnTreeDblClk(Item(LiveNodeKind::Camera, gate));
    ASSERT_EQ(gate, page_->PaneAt(0)->channelId);
    struct Step {
        const char *what;
        std::function<void()> act;
        std::function<bool()> done;
    };
    const std::vector<Step> steps = {
        {"5: off line",
         [&] { bar_->NotifyDeviceChange(5, south); },
         [&] {
             return Icon(Item(LiveNodeKind::Server, south)) == 5 && Icon(Item(LiveNodeKind::Camera, gate)) == 2;
         }},
        {"7 after 5: the frame reads the server's cameras again",
         [&] { bar_->NotifyDeviceChange(7, south); },
         [&] {
             frame_->Devices().WaitIdle(5000);
             bar_->Refresh();
             return Icon(Item(LiveNodeKind::Server, south)) == 0 && bar_->State().OfflineServers().empty() &&
                    Item(LiveNodeKind::Camera, gate) != nullptr;
         }},
        {"6: disabled: items and pane gone, channel off",
         [&] { bar_->NotifyDeviceChange(6, south); },
         [&] {
             return Icon(Item(LiveNodeKind::Server, south)) == 6 &&
                    Item(LiveNodeKind::Server, south)->childCount() == 0 && page_->PaneAt(0)->channelId == 0 &&
                    Scalar("SELECT MStatus FROM orvclient.qmnvrchannel WHERE MNvrChannelID = " +
                           std::to_string(gate)) == "0";
         }},
        {"7 alone: the camera item comes back, off",
         [&] { bar_->NotifyDeviceChange(7, south); },
         [&] {
             return Icon(Item(LiveNodeKind::Server, south)) == 0 && Icon(Item(LiveNodeKind::Camera, gate)) == 4;
         }},
        {"2: switched on again",
         [&] {
             db_->Sql("UPDATE orvclient.qmnvrchannel SET MStatus = 1 WHERE MNvrChannelID = " + std::to_string(gate));
             bar_->NotifyDeviceChange(2, gate);
         },
         [&] { return Icon(Item(LiveNodeKind::Camera, gate)) == 1; }},
        {"4: the camera renamed on its server",
         [&] {
             dbs_[1]->Sql("UPDATE orvserver.qmipc SET MIPCName = 'gate2' WHERE MIPCID = 1");
             bar_->NotifyDeviceChange(4, gate);
         },
         [&] { return Item(LiveNodeKind::Camera, gate)->text(0) == "gate2"; }},
        {"8: the server renamed",
         [&] {
             db_->Sql("UPDATE orvclient.qmnvr SET MNvrName = 'south2' WHERE MNvrID = " + std::to_string(south));
             bar_->NotifyDeviceChange(8, -1);
         },
         [&] { return Item(LiveNodeKind::Server, south)->text(0) == "south2"; }},
    };
    for (const Step &s : steps) {
        s.act();
        EXPECT_TRUE(uitest::PumpUntil(s.done, 10000)) << s.what;
    }
    dbs_[1]->Sql("UPDATE orvserver.qmipc SET MIPCName = 'gate' WHERE MIPCID = 1");
}

TEST_F(LiveSideBarE2E, MotionAlarmsOnPanesAndPopUps)
{
    RecordingAlarmSound sound;
    ASSERT_EQ(0, WriteParamInt(frame_->LocalDB(), "MAlarmAudio", 3));
    ASSERT_EQ(0, WriteParamText(frame_->LocalDB(), "MAlarmAudioPath", "/sounds/bell.wav"));
    ASSERT_EQ(0, WriteParamInt(frame_->LocalDB(), "MAlarmPopOut", 0));
    ASSERT_EQ(0, WriteParamInt(frame_->LocalDB(), "MAlarmTop", 1));
    std::vector<std::string> yardAlarms;
    QElapsedTimer since;
    since.start();
    QObject::connect(&frame_->DeviceEvents(), &CDeviceEvents::cameraAlarm, page_.get(), [&](int channelId, int on) {
        if (channelId == Channel(0, 2))
            yardAlarms.push_back(std::to_string(on) + "@" + std::to_string(since.elapsed()));
    });
    QWidget other;
    other.show();
    QApplication::setActiveWindow(&other);
    const int door = Channel(0, 1), yard = Channel(0, 2), hall = Channel(0, 3);
    page_->OnTreeDblClk(Item(LiveNodeKind::Camera, door));
    CLiveViewDlg *pane = page_->PaneOfChannel(door);
    ASSERT_NE(nullptr, pane);
    // yard is not shown: the workers made its camera, which pops up.
    ASSERT_TRUE(uitest::PumpUntil([&] { return page_->CameraOf(yard) != nullptr; }, 20000));

    ASSERT_TRUE(uitest::PumpUntil([&] { return pane->Alarm(); }, 60000))
        << "ALARM START of the moving box; events: " << testing::PrintToString(Events()) << hubs_[0]->Log();
    EXPECT_EQ(QStringList{"/sounds/bell.wav"}, sound.played.mid(0, 1));
    EXPECT_EQ(3, Icon(Item(LiveNodeKind::Camera, door)));
    EXPECT_GE(std::stoi(Scalar("SELECT COUNT(*) FROM orvclient.qmlog WHERE MLogType = 1 AND MFun = 5 AND "
                               "MObject = 1 AND MDetail = 'door'")),
              1);
    EXPECT_TRUE(page_->window()->isMaximized()) << "MAlarmTop";

    // With MAlarmPopOut 0 an alarm of yard (its icon) opens nothing; with 1
    // its next one pops up (the server repeats ALARM START while the box moves).
    ASSERT_TRUE(uitest::PumpUntil([&] { return Icon(Item(LiveNodeKind::Camera, yard)) == 3; }, 60000));
    EXPECT_TRUE(bar_->Popups().empty());
    ASSERT_EQ(0, WriteParamInt(frame_->LocalDB(), "MAlarmPopOut", 1));
    ASSERT_TRUE(uitest::PumpUntil([&] { return !bar_->Popups().empty(); }, 60000))
        << "yard pops up; its alarms: " << testing::PrintToString(yardAlarms);
    CMapIconCamera *popup = bar_->Popups()[0];
    EXPECT_EQ(yard, popup->ChannelId());
    EXPECT_EQ(QSize(320, 180), popup->size());
    // Its picture: the test camera's frames reach the pop-up's tile.
    EXPECT_TRUE(uitest::PumpUntil([&] { return popup->Tile()->Ctrl().FramesShown() > 2; }, 20000));
    EXPECT_GT(Colours(popup->Tile()->GrabPicture()), 3u) << "a picture, not a plain fill";
    EXPECT_EQ(20, bar_->CascadeOffset());
    // The alarm start: its sound again and the red frame; the caption counts down.
    EXPECT_TRUE(popup->Alarm());
    EXPECT_EQ(QStringList({"/sounds/bell.wav", "/sounds/bell.wav"}), sound.played.mid(0, 2));
    EXPECT_EQ(QString("yard"), popup->CaptionText());
    now_ += 1000;
    bar_->Tick();
    EXPECT_EQ(QString("yard : 29"), popup->CaptionText());

    // 30 s on the clock: the pop-up goes, the cascade is back to 0, and
    // the camera no pane shows has no viewer left.
    now_ += 29000;
    bar_->Tick();
    EXPECT_TRUE(bar_->Popups().empty());
    EXPECT_EQ(0, bar_->CascadeOffset());
    ITileCamera *yardCamera = page_->CameraOf(yard);
    ASSERT_NE(nullptr, yardCamera);
    EXPECT_FALSE(yardCamera->IsExistCallback());
    EXPECT_FALSE(yardCamera->HasVideoBufCallBack());

    // STOP clears the mark and the icon.
    page_->OnCameraAlarm(door, 0);
    EXPECT_FALSE(pane->Alarm());
    EXPECT_EQ(1, Icon(Item(LiveNodeKind::Camera, door)));

    // The recording schedule's state (112) reaches the camera the tiles draw.
    camlink::CIpCamera *camera = LiveCameraManager()->GetIpCamera(hall);
    if (!camera)
        camera = LiveCameraManager()->AddIpCamera(hall, "hall", "127.0.0.1", 0);
    ASSERT_NE(nullptr, camera);
    EXPECT_TRUE(uitest::PumpUntil([&] { return camera->GetRecordState() == 4; }, 30000));
}

// A pop-up of its own on a camera of the server (as a map icon or the live
// page opens it): the camera's pictures, the alarm's sound from the
// program's folder and the red frame, a double click on the video or the
// caption switching the size with the top-left kept, the countdown of at
// least 5 s on the stepped clock and the pin that holds it. Closed, it lets
// the camera go; with a pane on the camera, the pane keeps its pictures.
TEST_F(LiveSideBarE2E, CameraPopUpPlaysCountsDownAndGivesTheCameraBack)
{
    RecordingAlarmSound sound;
    ASSERT_EQ(0, WriteParamInt(frame_->LocalDB(), "MAlarmAudio", 1));
    const int hall = Channel(0, 3);
    ASSERT_TRUE(uitest::PumpUntil([&] { return page_->CameraOf(hall) != nullptr; }, 20000));
    ITileCamera *camera = page_->CameraOf(hall);
    auto open = [&] {
        auto *popup = new CMapIconCamera(frame_->LocalDB(), clientui::TILE_RASTER);
        popup->SetClock([this] { return now_; });
        popup->SetTitle("hall");
        popup->SetCameraInfo(camera, hall);
        popup->ResizeWindow(320, 180);
        popup->move(60, 40);
        popup->show();
        return popup;
    };
    QPointer<CMapIconCamera> popup = open();
    ASSERT_TRUE(uitest::PumpUntil([&] { return popup->Tile()->Ctrl().FramesShown() > 2; }, 20000));
    EXPECT_GT(Colours(popup->Tile()->GrabPicture()), 3u) << "the camera's picture";
    EXPECT_TRUE(camera->IsExistCallback()) << "one more viewer";

    auto corner = [&] { return QColor(popup->grab().toImage().pixel(0, 0)); };
    EXPECT_EQ(QColor(80, 80, 80), corner());
    popup->OnAlarmStart();
    EXPECT_EQ(QColor(255, 0, 0), corner());
    popup->OnAlarmStart();
    EXPECT_EQ(QStringList(2, QCoreApplication::applicationDirPath() + "/AlarmAudio1.wav"), sound.played)
        << "each alarm start sounds, from the program's folder";

    struct Click {
        const char *where;
        QWidget *widget;
        QPoint at;
        QSize size;
    };
    const Click clicks[] = {
        {"video", popup->Tile(), QPoint(100, 80), QSize(640, 360)},
        {"caption", popup, QPoint(150, 8), QSize(320, 180)},
        {"caption", popup, QPoint(150, 8), QSize(640, 360)},
        {"video", popup->Tile(), QPoint(300, 200), QSize(320, 180)},
    };
    for (const Click &c : clicks) {
        QTest::mouseDClick(c.widget, Qt::LeftButton, Qt::NoModifier, c.at);
        EXPECT_EQ(c.size, popup->size()) << c.where;
        EXPECT_EQ(QPoint(60, 40), popup->pos()) << c.where;
    }

    // 3 s asked: 5 s. Pinned with 3 left, a minute passes; unpinned, 3 more.
    popup->SetAutoCloseTime(3);
    for (int left = 4; left >= 3; left--) {
        now_ += 1000;
        popup->PollTimers();
        EXPECT_EQ(QString("hall : %1").arg(left), popup->CaptionText());
    }
    QTest::mouseClick(popup->PinButton(), Qt::LeftButton);
    ASSERT_TRUE(popup->PinButton()->isChecked());
    now_ += 60000;
    popup->PollTimers();
    ASSERT_FALSE(popup.isNull());
    EXPECT_EQ(QString("hall : 3"), popup->CaptionText());
    QTest::mouseClick(popup->PinButton(), Qt::LeftButton);
    for (int i = 0; i < 2; i++) {
        now_ += 1000;
        popup->PollTimers();
    }
    ASSERT_TRUE(popup->isVisible());
    now_ += 1000;
    popup->PollTimers();
    EXPECT_TRUE(uitest::PumpUntil([&] { return popup.isNull(); }, 3000)) << "closed and gone";
    EXPECT_FALSE(camera->IsExistCallback());
    EXPECT_FALSE(camera->HasVideoBufCallBack());

    // A pane on the camera: the pop-up's close leaves it its pictures.
    page_->OnTreeDblClk(Item(LiveNodeKind::Camera, hall));
    CLiveViewDlg *pane = page_->PaneOfChannel(hall);
    ASSERT_NE(nullptr, pane);
    popup = open();
    ASSERT_TRUE(uitest::PumpUntil([&] { return popup->Tile()->Ctrl().FramesShown() > 2; }, 20000));
    QTest::mouseClick(popup->CloseButton(), Qt::LeftButton);
    EXPECT_TRUE(uitest::PumpUntil([&] { return popup.isNull(); }, 3000));
    EXPECT_FALSE(camera->IsExistCallback());
    EXPECT_TRUE(camera->HasVideoBufCallBack());
    const uint64_t shown = pane->Tile()->Ctrl().FramesShown();
    EXPECT_TRUE(uitest::PumpUntil([&] { return pane->Tile()->Ctrl().FramesShown() > shown + 3; }, 10000))
        << "the pane keeps its pictures";
}
