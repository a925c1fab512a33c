// The Configuration page over a frame logged in to a real deskhub: the tree
// as the registry holds it, what the server's page shows for an
// administrator, a viewer, an account deleted on deskhub and a failing read,
// a stopped server's icon and page and its return, the menus' entries by
// item and state, and a client user who is no administrator seeing only
// "Permission denied.".
#include <signal.h>

#include <QAction>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QTreeWidget>

#include "CConfigPage.h"
#include "CMainFrame.h"
#include "CNvrDevManagement.h"
#include "CSrvCfgPage.h"
#include "CmsUsers.h"
#include "ConfigPageHubTest.h"
#include "UiTestSupport.h"

using namespace clientui;
using clientcore::SrvPageState;

namespace {

const char kOffline[] = "Server is offline!";
const char kDenied[] = "Permission denied.";

class ConfigPage : public ConfigPageHubTest {
protected:
    void SetUp() override
    {
        SuiteHubTest::SetUp();
        if (HasFatalFailure())
            return;
        db_->Sql("DELETE FROM orvserver.qmuser WHERE MUsername LIKE 'cfg%'");
        for (const auto &u : {std::make_pair("cfgadmin", 0), {"cfgviewer", 2}, {"cfggone", 0}})
            testsupport::AddUser(*db_, u.first, "pw", u.second);
        context_->nCmsUserAuthority = CMS_AUTHORITY_ADMIN;
        // The link's own timer: a stopped server is dead after three silent checks.
        options_.link.timerThread = true;
        options_.link.settings.deathChecksLocal = 3;
    }
    void TearDown() override
    {
        if (hub_)
            kill(hub_->pid(), SIGCONT);
        if (Scalar("SHOW TABLES FROM orvserver LIKE 'qmuser_away'") == "qmuser_away")
            db_->Sql("RENAME TABLE orvserver.qmuser_away TO orvserver.qmuser");
        ConfigPageHubTest::TearDown();
    }
    QString Shown() { return page_->ServerPage()->Text(); }

    uitest::Boxes boxes_;
};

TEST_F(ConfigPage, TheServerPageShowsOnlyWhatTheAccountMaySee)
{
    int admin = Server("admin-site", hub_->port(), "cfgadmin");
    int viewer = Server("viewer-site", hub_->port(), "cfgviewer");
    int gone = Server("gone-site", hub_->port(), "cfggone");
    Open({admin, viewer, gone});
    db_->Sql("DELETE FROM orvserver.qmuser WHERE MUsername = 'cfggone'");
    struct Case {
        const char *what;
        int server;
        bool readFails;
        SrvPageState state;
        const char *text;
        std::vector<std::string> cameraOnline;   // the boxes its "Camera Online" shows
        bool searched;                           // and whether it opened the camera search
    } cases[] = {
        {"administrator account on line", admin, false, SrvPageState::Shown, "", {}, true},
        {"viewer account", viewer, false, SrvPageState::Refused, kDenied, {"900143"}, false},
        {"account deleted on deskhub", gone, false, SrvPageState::Refused, kDenied, {"900143"}, false},
        {"the account cannot be read", admin, true, SrvPageState::Refused, kDenied, {"900143"}, false},
    };
    // The search itself would have deskhub probe this machine's network.
    std::vector<int> searches;
    page_->runCameraSearch = [&](int serverId) { searches.push_back(serverId); };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        page_->Tree()->setCurrentItem(page_->GroupItem(group_));
        ASSERT_EQ(page_->ShownPage(), 0) << "a group shows its server list";
        if (c.readFails)
            db_->Sql("RENAME TABLE orvserver.qmuser TO orvserver.qmuser_away");
        Select(c.server);
        boxes_.Clear();
        searches.clear();
        page_->RunMenuCommand(page_->ServerItem(c.server), clientcore::ID_CFG_CAMERA_ONLINE);
        EXPECT_EQ(boxes_.shown, c.cameraOnline);
        EXPECT_EQ(searches, c.searched ? std::vector<int>{c.server} : std::vector<int>{});
        if (c.readFails)
            db_->Sql("RENAME TABLE orvserver.qmuser_away TO orvserver.qmuser");
        EXPECT_EQ(page_->ShownPage(), 1);
        EXPECT_EQ(page_->ServerPage()->State(), c.state);
        EXPECT_TRUE(Shown().contains(c.text)) << Shown().toStdString();
        EXPECT_EQ(page_->ServerPage()->isEnabled(), c.state == SrvPageState::Shown);
        // A tab's page is shown, and only then.
        EXPECT_EQ(page_->ServerPage()->Child() != nullptr, c.state == SrvPageState::Shown);
        EXPECT_TRUE(page_->ServerPage()->Title().contains(QString("--%1(127.0.0.1)").arg(
            page_->ServerItem(c.server)->text(0))));
    }
}

TEST_F(ConfigPage, AStoppedServerGoesOfflineOnItsItemAndPageAndComesBack)
{
    int id = Server("far", hub_->port(), "cfgadmin");
    Open({id});
    // The page was made before any server was chosen: its watch outlasts a
    // tick with no server.
    uitest::Pump(SRVCFG_TIMER_MS + 100);
    Select(id);
    ASSERT_EQ(page_->ServerPage()->State(), SrvPageState::Shown);
    EXPECT_EQ(CConfigPage::ItemImage(page_->ServerItem(id)), 0);
    // The page's half-second watch of the server's row runs on a stepped clock.
    auto now = std::chrono::steady_clock::now();
    page_->ServerPage()->SetClock([&now] { return now; });
    ASSERT_EQ(0, kill(hub_->pid(), SIGSTOP));
    bool offline = uitest::PumpUntil([&] { return CConfigPage::ItemImage(page_->ServerItem(id)) == 5; }, 20000);
    kill(hub_->pid(), SIGCONT);
    ASSERT_TRUE(offline) << "icon 5 after the link's threshold";
    EXPECT_EQ(Shown(), kOffline) << "the shown page decides again";
    EXPECT_EQ(page_->ServerPage()->Child(), nullptr);
    EXPECT_TRUE(page_->ServerPage()->isVisible());
    now += std::chrono::milliseconds(SRVCFG_TIMER_MS - 1);
    uitest::Pump(150);
    EXPECT_TRUE(page_->ServerPage()->isVisible()) << "not before its tick";
    now += std::chrono::milliseconds(1);
    // (The real wait only covers the page's 50 ms poll under a loaded machine.)
    EXPECT_TRUE(uitest::PumpUntil([&] { return !page_->ServerPage()->isVisible(); }, 2000))
        << "the page closes itself within 500 ms";
    page_->Tree()->setCurrentItem(page_->GroupItem(group_));
    Select(id);
    EXPECT_TRUE(page_->ServerPage()->isVisible());
    EXPECT_EQ(Shown(), kOffline) << "selected again";
    // Back: icon 0 and the label read again.
    db_->Sql("UPDATE orvclient.qmnvr SET MNvrName = 'far again' WHERE MNvrID = " + std::to_string(id));
    frame_->Devices().ModifyDevice(id);
    ASSERT_TRUE(uitest::PumpUntil([&] { return CConfigPage::ItemImage(page_->ServerItem(id)) == 0; }, 20000));
    EXPECT_TRUE(uitest::PumpUntil([&] { return page_->ServerItem(id)->text(0) == "far again"; }));
    page_->Tree()->setCurrentItem(page_->GroupItem(group_));
    Select(id);
    EXPECT_EQ(page_->ServerPage()->State(), SrvPageState::Shown);
}

namespace {

// "id:e" enabled, "id:-" disabled, "+" checked; separators left out.
std::string Entries(QMenu *menu)
{
    std::string out;
    for (QAction *a : menu->actions()) {
        if (a->isSeparator())
            continue;
        out += (out.empty() ? "" : " ") + std::to_string(a->data().toInt()) + (a->isEnabled() ? ":e" : ":-") +
               (a->isChecked() ? "+" : "");
    }
    return out;
}

} // namespace

TEST_F(ConfigPage, MenusFollowTheItemAndTheServerState)
{
    int on = Server("on", hub_->port(), "cfgadmin");
    int off = Server("off", hub_->port(), "cfgadmin");
    int dead = Server("dead", hub_->port(), "cfgadmin");
    Open({on, off, dead});
    // As the link and the device service would leave them.
    db_->Sql("UPDATE orvclient.qmnvr SET MStatus = 0 WHERE MNvrID = " + std::to_string(off));
    db_->Sql("UPDATE orvclient.qmnvr SET MStatus = -1 WHERE MNvrID = " + std::to_string(dead));
    struct Case {
        const char *what;
        QTreeWidgetItem *item;
        const char *entries;
    } cases[] = {
        {"empty space", nullptr, "32847:e 32848:- 32849:-"},
        {"a group", page_->GroupItem(group_), "32847:- 32848:e 32849:e"},
        {"MStatus -1", page_->ServerItem(dead), "32868:- 32883:- 32873:e 32870:-+ 32874:- 32875:- 32871:- 32872:-"},
        {"MStatus 0", page_->ServerItem(off), "32868:- 32883:- 32873:e 32870:- 32874:- 32875:- 32871:- 32872:-"},
        {"MStatus 1", page_->ServerItem(on), "32868:e 32883:e 32873:e 32870:-+ 32874:- 32875:- 32871:- 32872:-"},
    };
    for (const Case &c : cases) {
        std::unique_ptr<QMenu> menu(page_->MakeMenu(c.item));
        EXPECT_EQ(Entries(menu.get()), c.entries) << c.what;
    }
    // "Server Config" of the server on line shows its page.
    page_->RunMenuCommand(page_->ServerItem(on), clientcore::ID_CFG_SERVER_CONFIG);
    EXPECT_EQ(page_->ShownPage(), 1);
    EXPECT_EQ(page_->ServerPage()->Server(), on);
}

TEST_F(ConfigPage, OnlyAClientAdministratorSeesTheTree)
{
    int id = Server("site", hub_->port(), "cfgadmin");
    struct Case {
        int authority;
        bool tree;
    } cases[] = {{CMS_AUTHORITY_ADMIN, true}, {CMS_AUTHORITY_RESTRICTED, false}, {2, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.authority);
        context_->nCmsUserAuthority = CMS_AUTHORITY_ADMIN;
        page_.reset();
        if (!frame_)
            Open({id});
        context_->nCmsUserAuthority = c.authority;
        page_ = std::make_unique<CConfigPage>(*frame_, frame_->Devices());
        page_->resize(900, 600);
        page_->show();
        uitest::Pump(20);
        EXPECT_EQ(page_->Tree()->isVisible(), c.tree);
        EXPECT_EQ(page_->ServerList()->isVisible(), c.tree);
        EXPECT_FALSE(page_->ServerPage()->isVisible());
        EXPECT_EQ(page_->DeniedText()->isVisible(), !c.tree);
        EXPECT_EQ(page_->DeniedText()->text(), kDenied);
        // Read back: the tree's column on its colour, the refusal in red.
        QImage picture = page_->grab().toImage();
        EXPECT_EQ(picture.pixelColor(CFG_TREE_WIDTH / 2, 590) == QColor(229, 237, 240), c.tree);
        EXPECT_NE(picture.pixelColor(CFG_TREE_WIDTH + 5, 590), QColor(229, 237, 240));
        int red = 0;
        for (int y = 0; y < picture.height(); y++)
            for (int x = 0; x < picture.width(); x++)
                red += picture.pixelColor(x, y) == QColor(200, 0, 0);
        EXPECT_EQ(red > 0, !c.tree) << red;
        if (!c.tree) {
            EXPECT_EQ(page_->DeniedText()->geometry(), page_->rect()) << "across the whole page";
            // Its commands refuse as well.
            boxes_.Clear();
            page_->RunMenuCommand(page_->GroupItem(group_), clientcore::ID_CFG_GROUP_DELETE);
            EXPECT_EQ(boxes_.shown, std::vector<std::string>{"900143"});
            EXPECT_EQ(Scalar("SELECT COUNT(*) FROM orvclient.qmgroup"), "1");
        }
    }
}

TEST_F(ConfigPage, TheServerListsConfigCommandSelectsOnlyAServerOfTheSelectedGroup)
{
    int id = Server("mine", hub_->port(), "cfgadmin");
    Open({id});
    int other = Group("Other", "");
    page_->AddGroupToTree(other, "Other");
    page_->Tree()->setCurrentItem(page_->GroupItem(other));
    emit page_->ServerList()->configServer(other, id);
    EXPECT_EQ(page_->ShownPage(), 0) << "not a server of that group";
    page_->Tree()->setCurrentItem(page_->GroupItem(group_));
    emit page_->ServerList()->configServer(group_, id);
    EXPECT_EQ(page_->ShownPage(), 1);
    EXPECT_EQ(page_->Tree()->currentItem(), page_->ServerItem(id));
}

// The group operations go through the frame's device service; the tree,
// built from the registry, hears them as the view passes them on.
TEST_F(ConfigPage, TheTreeFollowsAGroupsRenameAndDeletion)
{
    int kept = Server("kept", hub_->port(), "cfgadmin");
    int a = Server("a", hub_->port(), "cfgadmin");
    int b = Server("b", hub_->port(), "cfgadmin");
    int doomed = Group("Doomed", std::to_string(a) + ";" + std::to_string(b));
    Open({kept});
    clientcore::CDeviceEvents *events = &frame_->DeviceEvents();
    CConfigPage *page = page_.get();
    QObject::connect(events, &clientcore::CDeviceEvents::groupRenamed, page, &CConfigPage::RenameGroupInTree);
    QObject::connect(events, &clientcore::CDeviceEvents::groupRemoved, page, &CConfigPage::DeleteGroupFromTree);
    QObject::connect(events, &clientcore::CDeviceEvents::serverRemoved, page, &CConfigPage::DeleteServerFromTree);
    ASSERT_TRUE(page->GroupItem(doomed));
    ASSERT_EQ(page->GroupItem(doomed)->childCount(), 2);
    EXPECT_EQ(page->GroupItem(doomed)->child(1)->text(0), "b") << "in list order";
    page->ShowNvrDevManagement(doomed);
    // 63 CJK characters and a quote, as the name dialog gives them: whole and
    // unescaped in the tree and the row.
    QString name;
    for (int i = 0; i < 63; i++)
        name += QChar(0x4e00 + i);
    name += "'";
    page->ServerList()->RenameGroup(doomed, name);
    EXPECT_TRUE(uitest::PumpUntil([&] { return page->GroupItem(doomed)->text(0) == name; }, 5000));
    EXPECT_EQ(Scalar("SELECT MNvrGroupName FROM orvclient.qmgroup WHERE MNvrGroupID = " + std::to_string(doomed)),
              name.toStdString());
    boxes_.answers["900127"] = BOX_ANSWER_YES;
    page->RunMenuCommand(page->GroupItem(doomed), clientcore::ID_CFG_GROUP_DELETE);
    EXPECT_TRUE(uitest::PumpUntil([&] { return !page->GroupItem(doomed); }, 5000));
    EXPECT_FALSE(page->ServerItem(a));
    EXPECT_FALSE(page->ServerItem(b));
    EXPECT_TRUE(page->ServerItem(kept)) << "the other group keeps its server";
}

} // namespace
