// The motion page (shown by the Config page's stand-in) against a real
// deskhub on a MariaDB of its own, fed by the test camera's moving boxes:
// Apply waits for the stream; cells drawn on the tile land column by column
// in qmmotion (added, then rewritten) and the server reloads them at code 12;
// under a motion schedule only cells the box enters raise ALARM START; the
// page leaves the live camera manager's streams as it found them.
#include <set>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTreeWidget>

#include "CCfgDlg.h"
#include "CConfigPage.h"
#include "CSrvCfgPage.h"
#include "CVideoTile.h"
#include "CameraManagers.h"
#include "CamlinkTileCamera.h"
#include "CmsUsers.h"
#include "DeskhubProcess.h"
#include "FrameTest.h"
#include "IpCamera.h"
#include "IpCameraManager.h"
#include "LiveHubTest.h"
#include "LocalParams.h"
#include "MotionGridOrder.h"
#include "MotionGridPage.h"
#include "StreamUrls.h"
#include "TestCamera.h"
#include "UiTestSupport.h"

using namespace clientcore;
using clientui::CMotionDecDlg;
using clientui::CVideoTile;
using e2e::DeskhubProcess;

namespace {

const char kUser[] = "gridadmin";
const char kPassword[] = "gridPass1";

// The hub's cameras: the moving box, the corner box twice, and one the live
// page shows (with a stored row of interval 0 and a stranger's characters).
enum { BOX = 1, CORNER_PATH = 2, CORNER_NEVER = 3, SHOWN = 4 };

struct Cells {
    int c0, r0, c1, r1;   // inclusive
};

// MBlock of the cells, column by column.
std::string Block(std::initializer_list<Cells> all)
{
    std::string block(GRID_CELLS, '0');
    for (const Cells &k : all)
        for (int c = k.c0; c <= k.c1; c++)
            for (int r = k.r0; r <= k.r1; r++)
                block[c * GRID_ROWS + r] = '1';
    return block;
}

class MotionGridPageE2E : public FrameTest {
protected:
    static void SetUpTestSuite()
    {
        camera_ = testcam::SuiteCamera(&error_);
        if (!error_.empty())
            return;
        if (StartCameraManagers() != 0) {
            error_ = "the camera managers do not start";
            return;
        }
        hubDb_ = new testsupport::TestDatabase;
        if (!hubDb_->Start()) {
            error_ = "the server database does not start";
            return;
        }
        testsupport::TestDatabase &db = *hubDb_;
        testsupport::AddUser(db, kUser, kPassword, 0);
        e2e::FreshServerPort(db);
        AddHubCamera(db, *camera_, BOX, "box", "motion", 0);
        AddHubCamera(db, *camera_, CORNER_PATH, "path", "corner", 0);
        AddHubCamera(db, *camera_, CORNER_NEVER, "never", "corner", 0);
        AddHubCamera(db, *camera_, SHOWN, "shown", "h264sub", 0);
        db.Sql("INSERT INTO orvserver.qmmotion (MIPCID, MBlock, MMotionGap, MLevel) VALUES (" + std::to_string(SHOWN) +
               ", CONCAT(REPEAT('1', 24), 'x1'), 0, 7)");
        db.Sql("INSERT INTO orvserver.qmevent (MEventID, MTriggerValue, MActionValue) VALUES (1, 2, 0)");
        db.Sql("INSERT INTO orvserver.qmaction (MEventID, MImageNum, MFileDuration, MFilePreSave) VALUES "
               "(1, 0, 0, 0)");
        testsupport::AddWeekSchedule(db, 1, 0, 1, {BOX, CORNER_PATH, CORNER_NEVER});
        storage_ = new testsupport::TempDir("motionhub");
        hub_ = new DeskhubProcess(db);
        if (!hub_->Start({{"DESKHUB_DRIVE_C", storage_->path()}, {"DESKHUB_DRIVE_E", storage_->path()}})) {
            error_ = "deskhub does not start: " + hub_->Log();
            return;
        }
        // The re-stream URLs exist once the server has its cameras and has numbered them.
        if (!testsupport::WaitFor(
                [&db] { return db.Scalar("SELECT COUNT(*) FROM orvserver.qmipc WHERE MIsConnected = 1 AND MIndex >= 0") == "4"; },
                std::chrono::seconds(30)))
            error_ = "deskhub does not reach its cameras: " + hub_->Log();
    }
    static void TearDownTestSuite()
    {
        delete hub_;
        delete storage_;
        delete hubDb_;
        hub_ = nullptr;
        storage_ = nullptr;
        hubDb_ = nullptr;
        StopCameraManagers();
    }
    void SetUp() override
    {
        if (!error_.empty())
            GTEST_FAIL() << error_;
        FrameTest::SetUp();
        if (HasFatalFailure())
            return;
        Empty({"orvclient.qmparam"});
        server_ = AddHubServer(local_, "hub", *hub_, *hubDb_, kUser, kPassword);
        ASSERT_GT(server_, 0);
        Group("G", std::to_string(server_));
        context_->bLoginSuccess = 1;
        context_->bDirect3D = 0;
        context_->nCmsUserAuthority = CMS_AUTHORITY_ADMIN;
        // The link's liveness keeps the server sending its alarms to it.
        options_.link.timerThread = true;
        CMainFrame &frame = MakeFrame();
        frame.Start(true);
        ASSERT_TRUE(testsupport::WaitFor(
            [&] { return Scalar("SELECT COUNT(*) FROM orvclient.qmnvrchannel") == "4"; }, std::chrono::seconds(20)))
            << "the start-up brings the server's cameras in as channels";
        frame.Registry().Load(frame.LocalDB());
        QObject::connect(&frame.DeviceEvents(), &CDeviceEvents::cameraAlarm, &frame.DeviceEvents(),
                         [this](int channelId, int on) {
                             if (on)
                                 alarms_.insert(channelId);
                         });
    }
    void TearDown() override
    {
        cfg_.reset();
        FrameTest::TearDown();
    }
    int Channel(int ipcId)
    {
        return std::stoi(Scalar("SELECT MNvrChannelID FROM orvclient.qmnvrchannel WHERE MNvrIpcID = " +
                                std::to_string(ipcId) + " AND MNvrID = " + std::to_string(server_)));
    }
    std::string Hub(const std::string &sql) { return hubDb_->Scalar(sql); }
    std::string StoredBlock(int ipcId)
    {
        return Hub("SELECT MBlock FROM orvserver.qmmotion WHERE MIPCID = " + std::to_string(ipcId));
    }
    // The channels whose live camera has its main stream open.
    std::set<int> OpenStreams()
    {
        std::set<int> open;
        for (int ipc : {BOX, CORNER_PATH, CORNER_NEVER, SHOWN}) {
            camlink::CIpCamera *camera = LiveCameraManager()->GetIpCamera(Channel(ipc));
            if (camera && camera->IsMainVideoOpenSuc())
                open.insert(ipc);
        }
        return open;
    }
    CMotionDecDlg *ShowPage(int serverId = 0)
    {
        if (!cfg_) {
            cfg_ = std::make_unique<deskview::CCfgDlg>();
            cfg_->Host(*frame_);
            cfg_->resize(900, 560);
            cfg_->show();
        }
        cfg_->ShowSrvCfgPage(serverId ? serverId : server_);
        // The "Motion" tab, clicked as the operator does (a refused page's
        // buttons take no click).
        cfg_->Page()->ServerPage()->TabButton(3)->click();
        return cfg_->MotionPage();
    }
    QTreeWidgetItem *Item(CMotionDecDlg *page, int channelId)
    {
        QTreeWidgetItem *root = page->Tree()->topLevelItem(0);
        for (int i = 0; root && i < root->childCount(); i++)
            if (root->child(i)->data(0, Qt::UserRole + 1).toInt() == channelId)
                return root->child(i);
        return nullptr;
    }
    // Selects the camera and waits until its picture is shown and editing makes sense.
    bool SelectAndWait(CMotionDecDlg *page, int ipcId)
    {
        QTreeWidgetItem *item = Item(page, Channel(ipcId));
        if (!item)
            return false;
        CVideoTile *tile = page->Tile();
        const uint64_t shown = tile->Ctrl().FramesShown();
        page->Tree()->setCurrentItem(item);
        return uitest::PumpUntil([&] { return Editable(page) && tile->Ctrl().FramesShown() > shown + 2; }, 20000);
    }
    // Ready, and the controls follow (their half-second check).
    static bool Editable(CMotionDecDlg *page)
    {
        return page->Ready() && clientui::FindCtrl<QPushButton>(page, 1131)->isEnabled();
    }
    // A drag over the cells with the mouse, as the operator draws them.
    static void Draw(CVideoTile *tile, const Cells &k)
    {
        TileRect picture;
        tile->Ctrl().GetDisplayRect(&picture);
        TileRect a = GridCellRect(picture, k.c0, k.r0), b = GridCellRect(picture, k.c1, k.r1);
        QPoint from(a.left + 1, a.top + 1), to(b.right - 2, b.bottom - 2);
        QTest::mousePress(tile, Qt::LeftButton, Qt::NoModifier, from);
        QTest::mouseMove(tile, (from + to) / 2);
        QTest::mouseMove(tile, to);
        QTest::mouseRelease(tile, Qt::LeftButton, Qt::NoModifier, to);
    }
    QPushButton *Apply() { return cfg_->ApplyButton(); }

    static testcam::TestCamera *camera_;
    static std::string error_;
    static testsupport::TestDatabase *hubDb_;
    static DeskhubProcess *hub_;
    static testsupport::TempDir *storage_;
    int server_ = 0;
    std::set<int> alarms_;
    std::unique_ptr<deskview::CCfgDlg> cfg_;
};

testcam::TestCamera *MotionGridPageE2E::camera_ = nullptr;
std::string MotionGridPageE2E::error_;
testsupport::TestDatabase *MotionGridPageE2E::hubDb_ = nullptr;
DeskhubProcess *MotionGridPageE2E::hub_ = nullptr;
testsupport::TempDir *MotionGridPageE2E::storage_ = nullptr;

// A live pane's binding of a camera, as the live page makes it.
struct Pane {
    explicit Pane(camlink::CIpCamera *camera) : adapter(camera), tile(clientui::TILE_RASTER)
    {
        tile.Ctrl().AttachCamera(EMPTY_STREAM_URL, &adapter, 0);
        tile.Ctrl().StartVideo(0, 0);
    }
    ~Pane()
    {
        tile.Ctrl().StopVideo(0, 0);
        tile.Ctrl().DetachCamera();
    }
    CamlinkTileCamera adapter;
    CVideoTile tile;
};

} // namespace

TEST_F(MotionGridPageE2E, CellsDrawnOnTheMovingBoxReachTheServer)
{
    // The live page shows one camera before the page opens.
    const int shown = Channel(SHOWN);
    camlink::CIpCamera *live = AddTileCamera(LiveCameraManager(), shown, L"shown", "127.0.0.1");
    ASSERT_NE(nullptr, live);
    NvrChannelRow channel = {};
    ASSERT_EQ(0, frame_->LocalDB().DBGetNvrChannelByID(shown, &channel));
    StreamUrl url = BuildStreamUrl(frame_->Databases(), frame_->LocalDB(), channel, 0, nullptr);
    ASSERT_EQ(0, live->OpenMainStreamVideo(url.url.c_str(), 0)) << url.logUrl;
    const std::string liveUrl = live->GetMainUrl();
    std::unique_ptr<Pane> livePane(new Pane(live));
    const std::set<int> before = OpenStreams();
    ASSERT_EQ(std::set<int>{SHOWN}, before);
    hubDb_->Sql("REPLACE INTO orvserver.qmparam (MName, MValue) VALUES ('MAlarmReload', '0')");

    CMotionDecDlg *page = ShowPage();
    ASSERT_NE(nullptr, page);
    EXPECT_FALSE(Apply()->isEnabled());
    ASSERT_NE(nullptr, Item(page, Channel(BOX)));
    EXPECT_EQ(nullptr, Item(page, 0));
    page->Tree()->setCurrentItem(Item(page, Channel(BOX)));
    EXPECT_EQ(0, page->Ready());
    clientui::FindCtrl<QCheckBox>(page, 1130)->setChecked(true);
    // Before the stream opens nothing counts as a change (the cells are the
    // ones drawn below, in case a picture came already).
    Draw(page->Tile(), {2, 1, 4, 2});
    uitest::Pump(50);
    EXPECT_FALSE(Apply()->isEnabled()) << "Apply stays off until the stream opens";
    EXPECT_FALSE(clientui::FindCtrl<QPushButton>(page, 1131)->isEnabled()) << "Select All waits too";
    ASSERT_TRUE(uitest::PumpUntil([&] { return Editable(page) && page->Tile()->Ctrl().FramesShown() > 2; }, 20000))
        << "the moving box's stream opens";
    EXPECT_FALSE(Apply()->isEnabled()) << "nothing changed yet";
    EXPECT_EQ("5", clientui::FindCtrl<QLineEdit>(page, 1127)->text().toStdString()) << "no row: 5";
    EXPECT_EQ(5, clientui::FindCtrl<QSlider>(page, 1202)->value());

    Draw(page->Tile(), {2, 1, 4, 2});
    ASSERT_TRUE(Apply()->isEnabled()) << "a drawn cell enables Apply";
    QTest::mouseClick(Apply(), Qt::LeftButton);
    EXPECT_EQ("1", Hub("SELECT COUNT(*) FROM orvserver.qmmotion WHERE MIPCID = 1"));
    EXPECT_EQ(Block({{2, 1, 4, 2}}), StoredBlock(BOX));
    EXPECT_EQ("5 5 0 0", Hub("SELECT CONCAT_WS(' ', MMotionGap, MLevel, MImageNum, MFileDuration) FROM "
                             "orvserver.qmmotion WHERE MIPCID = 1"));
    EXPECT_TRUE(testsupport::WaitFor([&] { return Hub("SELECT MValue FROM orvserver.qmparam WHERE MName = "
                                                      "'MAlarmReload'") == "1"; },
                                     std::chrono::seconds(5)))
        << "code 12 makes the server reload its motion settings" << hub_->Log();
    EXPECT_EQ(1, ReadParamInt(frame_->LocalDB(), "MGridMotion", 0)) << "Display Grid is stored at Apply";

    Draw(page->Tile(), {10, 20, 11, 23});
    QLineEdit *interval = clientui::FindCtrl<QLineEdit>(page, 1127);
    interval->clear();
    QTest::keyClicks(interval, "1234");
    EXPECT_EQ("123", interval->text().toStdString()) << "a fourth digit cannot be typed";
    QTest::mouseClick(Apply(), Qt::LeftButton);
    EXPECT_EQ("1", Hub("SELECT COUNT(*) FROM orvserver.qmmotion WHERE MIPCID = 1")) << "rewritten, not added";
    EXPECT_EQ(Block({{2, 1, 4, 2}, {10, 20, 11, 23}}), StoredBlock(BOX));
    EXPECT_EQ("123", Hub("SELECT MMotionGap FROM orvserver.qmmotion WHERE MIPCID = 1"));

    // A live pane takes the page's camera meanwhile: it stays open when the page leaves it.
    camlink::CIpCamera *box = LiveCameraManager()->GetIpCamera(Channel(BOX));
    ASSERT_NE(nullptr, box);
    std::unique_ptr<Pane> takenPane(new Pane(box));

    // The live page's camera: taken as it is, its stored interval 0 shown as 0.
    ASSERT_TRUE(SelectAndWait(page, SHOWN));
    EXPECT_EQ(liveUrl, live->GetMainUrl()) << "not opened again";
    EXPECT_EQ("0", clientui::FindCtrl<QLineEdit>(page, 1127)->text().toStdString());
    EXPECT_EQ(7, clientui::FindCtrl<QSlider>(page, 1202)->value());
    std::string grid = page->Tile()->Ctrl().MotionGrid();
    EXPECT_EQ(25, std::count(grid.begin(), grid.end(), '1')) << "column 0 and one cell of column 1; 'x' clears";
    EXPECT_EQ('0', grid[0 * GRID_COLUMNS + 1]) << "the stranger's character is a clear cell";
    EXPECT_EQ('1', grid[1 * GRID_COLUMNS + 1]);
    clientui::FindCtrl<QPushButton>(page, 1131)->click();
    QTest::mouseClick(Apply(), Qt::LeftButton);
    EXPECT_EQ("0 7", Hub("SELECT CONCAT_WS(' ', MMotionGap, MLevel) FROM orvserver.qmmotion WHERE MIPCID = 4"))
        << "an interval of 0 is stored as 0";
    EXPECT_EQ(std::string(GRID_CELLS, '1'), StoredBlock(SHOWN));
    EXPECT_TRUE(box->IsMainVideoOpenSuc()) << "the live pane took it";
    takenPane.reset();
    box->CloseMainStreamVideo();

    // The page opens the moving box again and closes it when it goes.
    ASSERT_TRUE(SelectAndWait(page, BOX));
    EXPECT_EQ((std::set<int>{BOX, SHOWN}), OpenStreams());
    EXPECT_EQ(Block({{2, 1, 4, 2}, {10, 20, 11, 23}}), MotionGridToBlock(page->Tile()->Ctrl().MotionGrid().data()))
        << "the stored grid is read back column by column";
    cfg_.reset();
    EXPECT_EQ(before, OpenStreams()) << "the camera manager holds the streams it held before";
    EXPECT_TRUE(live->HasVideoBufCallBack()) << "the live pane keeps its picture";
    livePane.reset();
    live->CloseMainStreamVideo();
}

TEST_F(MotionGridPageE2E, OnlyCellsTheBoxEntersRaiseTheAlarm)
{
    // A server without an open database: the Configuration page shows no
    // motion page for it, and the page itself stays empty and refuses to save.
    EXPECT_EQ(nullptr, ShowPage(server_ + 100));
    {
        CMotionDecDlg orphan(*frame_, server_ + 100);
        EXPECT_EQ(0, orphan.Tree()->topLevelItemCount());
        EXPECT_EQ(-1, orphan.SaveMotionSettings());
        EXPECT_FALSE(orphan.MayClose());
    }
    // A client user who may not change settings: refused with the message, nothing written.
    CMotionDecDlg *page = ShowPage();
    ASSERT_NE(nullptr, page);
    {
        uitest::Boxes boxes;
        context_->nCmsUserAuthority = CMS_AUTHORITY_ADMIN + 1;
        EXPECT_EQ(-1, page->SaveMotionSettings());
        EXPECT_TRUE(boxes.Saw("900143"));
        EXPECT_FALSE(page->MayClose());
        context_->nCmsUserAuthority = CMS_AUTHORITY_ADMIN;
    }
    EXPECT_EQ("0", Hub("SELECT COUNT(*) FROM orvserver.qmmotion WHERE MIPCID IN (2, 3)"));
    clientui::FindCtrl<QCheckBox>(page, 1130)->setChecked(true);
    // The corner box covers columns 0-15 and rows 0-11 of the picture. The
    // cells it never enters go first: the other camera's alarm then comes
    // from a server that has both rows.
    ASSERT_TRUE(SelectAndWait(page, CORNER_NEVER));
    Draw(page->Tile(), {20, 15, 30, 22});
    QTest::mouseClick(Apply(), Qt::LeftButton);
    ASSERT_EQ(Block({{20, 15, 30, 22}}), StoredBlock(CORNER_NEVER));
    ASSERT_TRUE(SelectAndWait(page, CORNER_PATH));
    Draw(page->Tile(), {2, 2, 12, 9});
    QTest::mouseClick(Apply(), Qt::LeftButton);
    ASSERT_EQ(Block({{2, 2, 12, 9}}), StoredBlock(CORNER_PATH));
    EXPECT_EQ(std::set<int>{CORNER_PATH}, OpenStreams()) << "the camera left is closed at once";
    // The server removed from the client takes its page (and the page's camera) with it.
    cfg_->DeleteServerFromTree(1, server_);
    EXPECT_EQ(nullptr, cfg_->MotionPage());
    EXPECT_EQ(std::set<int>{}, OpenStreams());
    cfg_.reset();

    const int path = Channel(CORNER_PATH), never = Channel(CORNER_NEVER);
    ASSERT_TRUE(uitest::PumpUntil([&] { return alarms_.count(path) != 0; }, 60000))
        << "ALARM START for cells on the box's path" << hub_->Log();
    // A few more key frames compared (one a second).
    uitest::Pump(3000);
    EXPECT_EQ(0u, alarms_.count(never)) << "no alarm for cells the box never enters";
    EXPECT_EQ(std::set<int>{}, OpenStreams()) << "the page closed what it opened";
}
