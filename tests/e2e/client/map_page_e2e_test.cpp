// The Map page against two deskhub processes, each on a MariaDB of its own:
// "north" listed in both groups, so it has two items. The tree as the
// registry holds it; one table of drops and tree menus over the client
// user's authority, the server account's (or an unreadable one), the
// server's connection and the map lock; the stream and alarm icons on every
// item of a camera; north stopped and continued, switched off and on, and a
// camera deleted on it: the tree's icons and the shown map's icons follow;
// a camera icon's pop-up playing the server's re-stream (the account's
// password holds URL delimiters), reached by alarms, closed with its icon.
#include <signal.h>

#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>
#include <QTreeWidget>

#include "CCameraIcon.h"
#include "CCameraCtrl.h"
#include "CDragTreeCtrl.h"
#include "CMapIconCamera.h"
#include "CMapPage.h"
#include "CMapStatic.h"
#include "CMapViewDlg.h"
#include "CVideoTile.h"
#include "CmsUsers.h"
#include "TwoHubTest.h"
#include "UiTestSupport.h"

using namespace clientcore;
using clientui::CMapPage;

namespace {

const char kUser[] = "mapadmin";
// Delimiters of a URL's user information: the stream's login must carry them escaped.
const char kPassword[] = "map@:/#1";

class MapPageE2E : public TwoHubTest<MapPageE2E> {
protected:
    // north: door and yard, and attic that the server does not run; south: gate.
    static void SetUpTestSuite()
    {
        StartHubs(kUser, kPassword, [] {
            AddCamera(0, 1, "door");
            AddCamera(0, 2, "yard");
            AddCamera(0, 3, "attic");
            AddCamera(1, 1, "gate");
        });
    }
    static void TearDownTestSuite() { StopHubs(); }
    void SetUp() override
    {
        // A stopped server is dead after three silent checks of the link.
        options_.link.settings.deathChecksLocal = 3;
        StartFrame(kUser, kPassword, {"orvclient.qmmaplocation"});
        if (HasFatalFailure())
            return;
        for (int hub : {0, 1})
            dbs_[hub]->Sql("DELETE FROM orvserver.qmmaplocation");
        // attic keeps its channel, but its server no longer runs it.
        dbs_[0]->Sql("UPDATE orvserver.qmipc SET MEnable = 0 WHERE MIPCID = 3");
        // north in G2 as well, after south.
        db_->Sql("UPDATE orvclient.qmgroup SET MNvrIdList = '" + std::to_string(servers_[1]) + ";" +
                 std::to_string(servers_[0]) + "' WHERE MNvrGroupID = " + std::to_string(groups_[1]));
        frame_->Registry().Load(frame_->LocalDB());
        context_->nCmsUserAuthority = CMS_AUTHORITY_ADMIN;
        context_->bMapLocked = 0;
        page_ = std::make_unique<CMapPage>(*frame_);
        page_->resize(1000, 600);
        page_->show();
        CMapPage *page = page_.get();
        // As the program's view passes them on.
        QObject::connect(&frame_->ServerEvents(), &CServerEvents::serverState, page,
                         [page](int id, int state) { page->UpdateTreeCtrl(6 + state, id); });
        QObject::connect(&frame_->DeviceEvents(), &CDeviceEvents::channelRemoved, page,
                         [page](int, int channelId) { page->DeleteCameraFromTree(channelId); });
        QObject::connect(&frame_->DeviceEvents(), &CDeviceEvents::cameraAlarm, page,
                         [page](int channelId, int on) { page->SetCameraAlarmState(channelId, on); });
        QObject::connect(&frame_->DeviceEvents(), &CDeviceEvents::channelAdded, page,
                         [page](NvrChannelRow row, int image) {
                             page->AddCameraToTree(row.MNvrID, row.MNvrChannelID, image);
                         });
    }
    void TearDown() override
    {
        if (hubs_[0])
            kill(hubs_[0]->pid(), SIGCONT);
        if (dbs_[0])
            dbs_[0]->Sql("UPDATE orvserver.qmipc SET MEnable = 1 WHERE MIPCID = 3");
        page_.reset();
        FrameTest::TearDown();
    }
    clientui::CMapStatic &Canvas() { return page_->View()->Canvas(); }
    QTreeWidgetItem *ServerItem(int hub, int which = 0)
    {
        std::vector<QTreeWidgetItem *> items = page_->ServerItems(servers_[hub]);
        return which < (int)items.size() ? items[which] : nullptr;
    }
    // "icon/children" of each of north's items, then its cameras' icons: "0/2 1 1|0/2 1 1".
    std::string North()
    {
        std::string out;
        for (QTreeWidgetItem *server : page_->ServerItems(servers_[0])) {
            out += (out.empty() ? "" : "|") + std::to_string(CMapPage::ItemIcon(server)) + "/" +
                   std::to_string(server->childCount());
            for (int k = 0; k < server->childCount(); k++)
                out += " " + std::to_string(CMapPage::ItemIcon(server->child(k)));
        }
        return out;
    }
    // The ids of the shown map's icons, in order: "1 2".
    std::string MapIcons()
    {
        std::string out;
        for (clientui::CCameraIcon *icon : Canvas().Icons())
            out += (out.empty() ? "" : " ") + std::to_string(icon->m_nID);
        return out;
    }

    std::unique_ptr<CMapPage> page_;
    uitest::Boxes boxes_;
};

} // namespace

TEST_F(MapPageE2E, TheTreeFollowsTheRegistryAndTheIconsReachEveryItem)
{
    const int door = Channel(0, 1), yard = Channel(0, 2), gate = Channel(1, 1);
    struct Row {
        QTreeWidgetItem *item;
        const char *text;
        int icon;
        int children;
    } rows[] = {
        {page_->GroupItem(groups_[0]), "G1", 7, 1},
        {ServerItem(0), "north", 0, 2},
        {page_->GroupItem(groups_[1]), "G2", 7, 2},
        {ServerItem(1), "south", 0, 1},
        {ServerItem(0, 1), "north", 0, 2},
    };
    for (const Row &r : rows) {
        ASSERT_NE(nullptr, r.item) << r.text;
        EXPECT_EQ(QString(r.text), r.item->text(0));
        EXPECT_EQ(r.icon, CMapPage::ItemIcon(r.item)) << r.text;
        EXPECT_EQ(r.children, r.item->childCount()) << r.text << ": attic is not run by its server";
    }
    EXPECT_EQ(QString("door"), ServerItem(0)->child(0)->text(0));
    EXPECT_EQ(QString("gate"), ServerItem(1)->child(0)->text(0));
    EXPECT_EQ(2u, page_->CameraItems(door).size());

    // Stream icons and alarms, on both of door's items.
    const struct {
        const char *what;
        std::function<int()> call;
        int result;
        const char *north;
    } steps[] = {
        {"stream lost", [&] { return page_->SetCameraStatusIcon(door, 2); }, 1, "0/2 2 1|0/2 2 1"},
        {"alarm", [&] { return page_->SetCameraAlarmState(door, 1); }, 1, "0/2 3 1|0/2 3 1"},
        {"an alarm keeps its icon", [&] { return page_->SetCameraStatusIcon(door, 1); }, 1, "0/2 3 1|0/2 3 1"},
        {"alarm over", [&] { return page_->SetCameraAlarmState(door, 0); }, 1, "0/2 1 1|0/2 1 1"},
        {"another server's channel", [&] { return page_->SetCameraAlarmState(gate, 1); }, 1, "0/2 1 1|0/2 1 1"},
    };
    for (const auto &s : steps) {
        EXPECT_EQ(s.result, s.call()) << s.what;
        EXPECT_EQ(s.north, North()) << s.what;
    }
    EXPECT_EQ(3, CMapPage::ItemIcon(ServerItem(1)->child(0)));
    page_->SetCameraAlarmState(gate, 0);

    // A camera switched off keeps icon 4 against stream icons; code 2 reads it.
    db_->Sql("UPDATE orvclient.qmnvrchannel SET MStatus = 0 WHERE MNvrChannelID = " + std::to_string(yard));
    page_->UpdateTreeCtrl(2, yard);
    EXPECT_EQ("0/2 1 4|0/2 1 4", North());
    EXPECT_EQ(0, page_->SetCameraAlarmState(yard, 1)) << "a switched-off camera shows no alarm";
    db_->Sql("UPDATE orvclient.qmnvrchannel SET MStatus = 1 WHERE MNvrChannelID = " + std::to_string(yard));
    page_->UpdateTreeCtrl(1, servers_[0]);
    EXPECT_EQ("0/2 1 1|0/2 1 1", North());

    // A camera renamed on its server, a server renamed in the client.
    dbs_[0]->Sql("UPDATE orvserver.qmipc SET MIPCName = 'door2' WHERE MIPCID = 1");
    page_->UpdateTreeCtrl(4, door);
    dbs_[0]->Sql("UPDATE orvserver.qmipc SET MIPCName = 'door' WHERE MIPCID = 1");
    db_->Sql("UPDATE orvclient.qmnvr SET MNvrName = 'north2' WHERE MNvrID = " + std::to_string(servers_[0]));
    page_->UpdateTreeCtrl(8, -1);
    for (QTreeWidgetItem *item : page_->CameraItems(door))
        EXPECT_EQ(QString("door2"), item->text(0));
    EXPECT_EQ(QString("north2"), ServerItem(0, 1)->text(0));

    // Selections: a server's camera shows that server's map, a group its map.
    page_->Tree()->setCurrentItem(ServerItem(0)->child(1));
    EXPECT_EQ(0, Canvas().m_bGroupMap);
    EXPECT_EQ(servers_[0], Canvas().m_nMapID);
    page_->Tree()->setCurrentItem(page_->GroupItem(groups_[1]));
    EXPECT_EQ(1, Canvas().m_bGroupMap);
    EXPECT_EQ(groups_[1], Canvas().m_nMapID);
    EXPECT_EQ(1, page_->SelectServerItem(groups_[1], servers_[1]));
    EXPECT_EQ(servers_[1], Canvas().m_nMapID);
    EXPECT_EQ(0, page_->SelectServerItem(groups_[1], servers_[0])) << "south has no server children";

    // door dragged out of the tree onto north's map by the tree's own drag.
    page_->Tree()->setCurrentItem(ServerItem(0));
    ASSERT_EQ(nullptr, Canvas().FindIcon(1));
    qint64 now = 1000;
    page_->Tree()->SetClock([&now] { return now; });
    QWidget *viewport = page_->Tree()->viewport();
    const QPoint from = page_->Tree()->visualItemRect(ServerItem(0)->child(0)).center();
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, from);
    now += 100;
    QMouseEvent move(QEvent::MouseMove, QPointF(from + QPoint(30, 0)),
                     QPointF(viewport->mapToGlobal(from + QPoint(30, 0))), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    ASSERT_TRUE(page_->Tree()->IsDragging());
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier,
                        viewport->mapFromGlobal(page_->View()->GetMapRect().center()));
    EXPECT_NE(nullptr, Canvas().FindIcon(1));
    EXPECT_EQ("1", dbs_[0]->Scalar("SELECT COUNT(*) FROM orvserver.qmmaplocation WHERE MIPCID = 1"));

    // Another client moves it; the page shown again reads the places again.
    dbs_[0]->Sql("UPDATE orvserver.qmmaplocation SET MLStartX = 33, MLStartY = 44 WHERE MIPCID = 1");
    page_->OnKillActive();
    page_->OnSetActive();
    ASSERT_NE(nullptr, Canvas().FindIcon(1));
    EXPECT_EQ(QPoint(33, 44), Canvas().FindIcon(1)->Place());
}

// What a drop or a tree command comes to: the message's text id, the action
// taken, or "" for nothing.
TEST_F(MapPageE2E, DropsAndMenusByRightsConnectionAndLock)
{
    const int north = servers_[0];
    std::vector<std::string> actions;
    CMapPage::Hooks hooks;
    hooks.gotoServerConfig = [&](int id) { actions.push_back("config " + std::to_string(id)); };
    hooks.gotoServerManagement = [&](int id) { actions.push_back("management " + std::to_string(id)); };
    hooks.shellOpen = [&] { actions.push_back("web " + context_->webAddressToOpen.Take().toStdString()); };
    hooks.serverDialog = [&](int group, int id) {
        actions.push_back("server dialog " + std::to_string(group) + " " + std::to_string(id));
    };
    hooks.serverSearch = [&] { actions.push_back("search"); };
    hooks.cameraSheet = [&](int server, int ipc, int type) {
        actions.push_back("sheet " + std::to_string(server) + " " + std::to_string(ipc) + " " + std::to_string(type));
        return clientui::CameraSheetOutcome{0, 0};
    };
    page_->SetHooks(hooks);
    QTreeWidgetItem *group = page_->GroupItem(groups_[0]);
    QTreeWidgetItem *server = ServerItem(0);
    QTreeWidgetItem *door = server->child(0);
    const QPoint inside = page_->View()->GetMapRect().center();
    const QPoint outside = page_->Tree()->mapToGlobal(QPoint(5, 5));

    const std::string n = std::to_string(north), g = std::to_string(groups_[0]);
    enum { kDropCamera, kDropCameraOutside, kDropCameraOnGroupMap, kDropServer, kServerConfig, kServerInfo,
           kCameraInfo, kBrowseWeb, kManagement, kServerOnline, kActions };
    const char *names[kActions] = {"camera dropped", "camera dropped outside", "camera on a group map",
                                   "server dropped", "Server Config", "Server Infomation", "Camera Information",
                                   "Browsing Web", "Server Management", "Server Online"};
    auto act = [&](int what) {
        const bool groupMap = what == kDropCameraOnGroupMap || what == kDropServer;
        page_->Tree()->setCurrentItem(groupMap ? group : server);
        Canvas().RemoveAllIcons();
        switch (what) {
        case kDropCamera:
        case kDropCameraOnGroupMap:
            page_->OnDropTreeItem(door, inside);
            if (Canvas().FindIcon(1))
                actions.push_back("icon");
            break;
        case kDropCameraOutside:
            page_->OnDropTreeItem(door, outside);
            if (Canvas().FindIcon(1))
                actions.push_back("icon");
            break;
        case kDropServer:
            page_->OnDropTreeItem(server, inside);
            if (Canvas().FindIcon(north))
                actions.push_back("icon");
            break;
        case kServerConfig:
            page_->RunMenuCommand(server, LIVE_CMD_SERVER_CONFIG);
            break;
        case kServerInfo:
            page_->RunMenuCommand(server, LIVE_CMD_SERVER_INFO);
            break;
        case kCameraInfo:
            if (std::unique_ptr<QMenu>(page_->MakeMenu(door)))
                page_->RunMenuCommand(door, LIVE_CMD_CAMERA_INFO);
            else
                actions.push_back("no menu");
            break;
        case kBrowseWeb:
            if (std::unique_ptr<QMenu>(page_->MakeMenu(door)))
                page_->RunMenuCommand(door, LIVE_CMD_BROWSE_WEB);
            else
                actions.push_back("no menu");
            break;
        case kManagement:
            page_->RunMenuCommand(group, LIVE_CMD_SERVER_CONFIG);
            break;
        default:
            page_->RunMenuCommand(group, LIVE_CMD_SERVER_ONLINE);
            break;
        }
    };
    // The expected outcomes, in the order the checks are made.
    auto expected = [&](int what, int cms, int account, bool connected, bool locked) -> std::string {
        const bool admin = cms == 0;
        const bool accountOk = account == 0 || account == 1;   // -1: unreadable
        switch (what) {
        case kDropCamera:
            return !admin ? "900143" : locked ? "900096" : !connected ? "900109" : !accountOk ? "900143" : "icon";
        case kDropCameraOutside:
        case kDropCameraOnGroupMap:
            return !admin ? "900143" : locked ? "900096" : "";
        case kDropServer:
            return !admin ? "900143" : locked ? "900096" : "icon";
        case kServerConfig:
            return !connected ? "" : !admin || !accountOk ? "900143" : "config " + n;
        case kServerInfo:
            return !admin ? "900143" : "server dialog " + g + " " + n;
        case kCameraInfo:
            return !connected ? "no menu" : !admin || !accountOk ? "900143" : "sheet " + n + " 1 0";
        case kBrowseWeb:
            return !connected ? "no menu" : "web http://127.0.0.1";
        case kManagement:
            return !admin ? "900143" : "management " + g;
        default:
            return !admin ? "900143" : "search";
        }
    };
    // Off line for real first (north stopped until the link gives it up),
    // then connected again; the account is an administrator's at each turn.
    for (bool connected : {false, true}) {
        dbs_[0]->Sql("UPDATE orvserver.qmuser SET MAuthority = 0 WHERE MUsername = '" + std::string(kUser) + "'");
        ASSERT_EQ(0, kill(hubs_[0]->pid(), connected ? SIGCONT : SIGSTOP));
        ASSERT_TRUE(uitest::PumpUntil(
            [&] { return Scalar("SELECT MStatus FROM orvclient.qmnvr WHERE MNvrID = " + n) == (connected ? "1" : "-1"); },
            20000))
            << (connected ? "north back" : "north off line");
        frame_->Devices().WaitIdle(5000);
        for (int cms : {0, 1, 2})
            for (int account : {0, 1, 2, -1})
                for (bool locked : {false, true}) {
                    context_->nCmsUserAuthority = cms;
                    context_->bMapLocked = locked ? 1 : 0;
                    if (account >= 0)
                        dbs_[0]->Sql("UPDATE orvserver.qmuser SET MAuthority = " + std::to_string(account) +
                                     " WHERE MUsername = '" + kUser + "'");
                    else
                        dbs_[0]->Sql("RENAME TABLE orvserver.qmuser TO orvserver.qmuser_away");
                    for (int what = 0; what < kActions; what++) {
                        SCOPED_TRACE(std::string(names[what]) + ": client " + std::to_string(cms) + ", account " +
                                     std::to_string(account) + (connected ? ", connected" : ", off line") +
                                     (locked ? ", locked" : ""));
                        boxes_.Clear();
                        actions.clear();
                        act(what);
                        // A sheet's reload of the server's cameras ends before the account changes.
                        frame_->Devices().WaitIdle(5000);
                        std::string got;
                        for (const std::string &s : boxes_.shown)
                            got += (got.empty() ? "" : ",") + s;
                        for (const std::string &s : actions)
                            got += (got.empty() ? "" : ",") + s;
                        EXPECT_EQ(expected(what, cms, account, connected, locked), got);
                    }
                    if (account < 0)
                        dbs_[0]->Sql("RENAME TABLE orvserver.qmuser_away TO orvserver.qmuser");
                }
    }
    // The drops that landed wrote their places.
    EXPECT_NE("0", dbs_[0]->Scalar("SELECT COUNT(*) FROM orvserver.qmmaplocation WHERE MIPCID = 1"));
    EXPECT_NE("0", Scalar("SELECT COUNT(*) FROM orvclient.qmmaplocation WHERE MNVRID = " + n));
    dbs_[0]->Sql("UPDATE orvserver.qmuser SET MAuthority = 0 WHERE MUsername = '" + std::string(kUser) + "'");
}

// Last: it switches north off and deletes one of its cameras.
// The camera pop-up windows shown now.
static std::vector<clientui::CMapIconCamera *> ShownPopups()
{
    std::vector<clientui::CMapIconCamera *> out;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *popup = qobject_cast<clientui::CMapIconCamera *>(w); popup && popup->isVisible())
            out.push_back(popup);
    return out;
}

TEST_F(MapPageE2E, CameraIconPopUpPlaysTakesAlarmsAndGoesWithItsIcon)
{
    const int gate = Channel(1, 1);
    const std::string place = "INSERT INTO orvserver.qmmaplocation (MIPCID, MLStartX, MLStartY) VALUES (1, 30, 40)";
    dbs_[1]->Sql(place);
    page_->Tree()->setCurrentItem(ServerItem(1));
    ASSERT_EQ("1", MapIcons());
    clientui::CCameraIcon *icon = Canvas().FindIcon(1);
    QTest::mouseDClick(icon, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    ASSERT_EQ(1u, ShownPopups().size());
    QPointer<clientui::CMapIconCamera> popup = ShownPopups()[0];
    EXPECT_EQ(popup.data(), icon->Popup());
    EXPECT_EQ(icon, popup->Owner());
    EXPECT_EQ(QSize(320, 180), popup->size());
    EXPECT_TRUE(popup->CaptionText().contains("gate")) << popup->CaptionText().toStdString();
    // The server's re-stream with the escaped login: deskhub lets it play.
    EXPECT_TRUE(uitest::PumpUntil([&] { return popup->Tile()->Ctrl().FramesShown() > 2; }, 20000))
        << hubs_[1]->Log();
    QTest::mouseDClick(icon, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_EQ(1u, ShownPopups().size()) << "a second double click opens none";

    // An alarm start of the camera, as the server's alarm comes in.
    EXPECT_FALSE(popup->Alarm());
    frame_->Devices().OnCameraAlarm(gate, 1);
    EXPECT_TRUE(popup->Alarm());
    frame_->Devices().OnCameraAlarm(gate, 0);

    // The icon deleted from its menu: its pop-up goes first.
    boxes_.answers["500012"] = BOX_ANSWER_YES;
    clientui::CCameraIcon::SetMenuChooser([](QMenu &) { return MAP_ICON_DELETE; });
    QTest::mousePress(icon, Qt::RightButton, Qt::NoModifier, QPoint(5, 5));
    clientui::CCameraIcon::SetMenuChooser(nullptr);
    EXPECT_TRUE(uitest::PumpUntil([&] { return popup.isNull(); }, 5000)) << "the pop-up outlives its icon";
    EXPECT_EQ("", MapIcons());
    EXPECT_TRUE(ShownPopups().empty());

    // The icons read again (the page shown again, a device event): the
    // icons destroyed take their pop-ups; another map selected: the pop-up
    // of the map left closes.
    dbs_[1]->Sql(place);
    page_->Tree()->setCurrentItem(ServerItem(0));
    page_->Tree()->setCurrentItem(ServerItem(1));
    const std::function<void()> leaves[] = {[&] { page_->OnSetActive(); },
                                            [&] { page_->Tree()->setCurrentItem(ServerItem(0)); }};
    for (const auto &leave : leaves) {
        page_->Tree()->setCurrentItem(ServerItem(1));
        ASSERT_EQ("1", MapIcons());
        icon = Canvas().FindIcon(1);
        QTest::mouseDClick(icon, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        ASSERT_EQ(1u, ShownPopups().size());
        popup = ShownPopups()[0];
        leave();
        EXPECT_TRUE(uitest::PumpUntil([&] { return popup.isNull(); }, 5000));
        EXPECT_TRUE(ShownPopups().empty());
    }

    // The password in no log line, plain or escaped.
    std::string logs;
    for (const std::string &f : testsupport::FilesBelow(logs_.path(), ""))
        logs += testsupport::ReadFile(f);
    for (const std::string &secret : {std::string(kPassword), std::string("map%40%3A%2F%231")}) {
        EXPECT_EQ(std::string::npos, logs.find(secret)) << secret;
        EXPECT_EQ(std::string::npos, hubs_[1]->Log().find(secret)) << secret;
    }
}

TEST_F(MapPageE2E, StoppedSwitchedOffAndDeletedOnTheTreeAndTheShownMap)
{
    const int north = servers_[0], yard = Channel(0, 2);
    dbs_[0]->Sql("INSERT INTO orvserver.qmmaplocation (MIPCID, MLStartX, MLStartY) VALUES (1, 10, 20), (2, 200, 90)");
    // An account that cannot be read shows no camera icon.
    dbs_[0]->Sql("RENAME TABLE orvserver.qmuser TO orvserver.qmuser_away");
    page_->Tree()->setCurrentItem(ServerItem(0));
    dbs_[0]->Sql("RENAME TABLE orvserver.qmuser_away TO orvserver.qmuser");
    EXPECT_EQ("", MapIcons());
    page_->Tree()->setCurrentItem(page_->GroupItem(groups_[0]));
    page_->Tree()->setCurrentItem(ServerItem(0));
    ASSERT_EQ("1 2", MapIcons());
    ASSERT_EQ("0/2 1 1|0/2 1 1", North());

    // Stopped: every item of north goes off line, its running cameras too.
    ASSERT_EQ(0, kill(hubs_[0]->pid(), SIGSTOP));
    const bool offline = uitest::PumpUntil([&] { return North() == "5/2 2 2|5/2 2 2"; }, 20000);
    kill(hubs_[0]->pid(), SIGCONT);
    ASSERT_TRUE(offline) << North();
    EXPECT_EQ(std::vector<int>{north}, page_->OfflineServers());
    EXPECT_EQ(1, CMapPage::ItemIcon(ServerItem(1)->child(0))) << "south is not touched";
    // Back: the server icons, the cameras keep theirs until their streams
    // say otherwise; the shown map's icons are read again.
    ASSERT_TRUE(uitest::PumpUntil([&] { return North() == "0/2 2 2|0/2 2 2"; }, 20000)) << North();
    EXPECT_TRUE(page_->OfflineServers().empty());
    EXPECT_EQ("1 2", MapIcons());

    // Switched off: no cameras, the map keeps its picture but no icon; on
    // again, the cameras come back from the channels.
    db_->Sql("UPDATE orvclient.qmnvr SET MStatus = 0 WHERE MNvrID = " + std::to_string(north));
    page_->UpdateTreeCtrl(6, north);
    EXPECT_EQ("6/0|6/0", North());
    EXPECT_EQ("", MapIcons());
    db_->Sql("UPDATE orvclient.qmnvr SET MStatus = 1 WHERE MNvrID = " + std::to_string(north));
    page_->UpdateTreeCtrl(7, north);
    EXPECT_EQ("0/2 1 1|0/2 1 1", North());
    EXPECT_EQ("1 2", MapIcons());

    // door deleted on north while south's map is shown: south's camera of
    // the same id keeps its icon and its place.
    const int door = Channel(0, 1);
    dbs_[1]->Sql("INSERT INTO orvserver.qmmaplocation (MIPCID, MLStartX, MLStartY) VALUES (1, 5, 5)");
    page_->Tree()->setCurrentItem(ServerItem(1));
    ASSERT_EQ("1", MapIcons());
    dbs_[0]->Sql("DELETE FROM orvserver.qmipc WHERE MIPCID = 1");
    frame_->Devices().ReloadDevInfo(north);
    ASSERT_TRUE(uitest::PumpUntil([&] { return page_->CameraItems(door).empty(); }, 10000)) << North();
    EXPECT_EQ("1", MapIcons());
    EXPECT_EQ("1", dbs_[1]->Scalar("SELECT COUNT(*) FROM orvserver.qmmaplocation WHERE MIPCID = 1"));

    // yard deleted with north's map shown: its items, its icon and its place go.
    page_->Tree()->setCurrentItem(ServerItem(0));
    ASSERT_EQ("2", MapIcons());
    dbs_[0]->Sql("DELETE FROM orvserver.qmipc WHERE MIPCID = 2");
    frame_->Devices().ReloadDevInfo(north);
    ASSERT_TRUE(uitest::PumpUntil([&] { return page_->CameraItems(yard).empty(); }, 10000)) << North();
    EXPECT_EQ("0/0|0/0", North());
    EXPECT_EQ("", MapIcons());
    EXPECT_EQ("0", dbs_[0]->Scalar("SELECT COUNT(*) FROM orvserver.qmmaplocation WHERE MIPCID = 2"));
}
