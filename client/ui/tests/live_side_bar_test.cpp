// The Live page's side bar over a main frame on the private MariaDB: the
// folders, the tree's items, texts and icons as the registry and the
// favourites give them, the device notifications on the tree and the panes,
// every tree menu item with its state, rights and effect, the alarms (red
// frame, sound, log row, icon, pop-ups of cameras not shown on a stepped
// clock, the main window brought forward), the recording state, and the
// screen saver held off on a private session bus.
#include <unistd.h>

#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QToolBox>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QUrl>

#include "CMapIconCamera.h"
#include "CDragTreeCtrl.h"
#include "CLiveDlg.h"
#include "CLiveFavorites.h"
#include "CLiveSideBar.h"
#include "CLiveViewDlg.h"
#include "CameraManagers.h"
#include "CmsUsers.h"
#include "FakeTileCamera.h"
#include "FrameTest.h"
#include "IdleLiveWorkers.h"
#include "IpCamera.h"
#include "IpCameraManager.h"
#include "LocalParams.h"
#include "RecordingAlarmSound.h"
#include "ShellHooks.h"
#include "UiTestSupport.h"

using namespace clientcore;
using clientui::CMapIconCamera;
using clientui::CLiveDlg;
using clientui::CLiveSideBar;
using clientui::CLiveViewDlg;

namespace {

// Fixture with three servers in two groups, five cameras and two favourites, and a Live page of
// four panes fed by fake cameras. The tests act through bar_ or page_ and read the result back
// from tree icons, pane fields and the database. Camera i has its channel id at channels_[i - 1],
// so Cam(0) is cam1 and Cam(3) is the disabled cam4.
class LiveSideBar : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        // A fatal failure in the base set-up only returns from that function, so it has to be
        // asked for here before the rest uses what the base prepares.
        if (HasFatalFailure())
            return;
        // Parameters left behind would change the alarm test, which expects no pop-up until it
        // writes MAlarmPopOut itself.
        Empty({"orvclient.qmfavorites", "orvclient.qmparam"});
        context_->bLoginSuccess = 1;
        context_->bMuteAll = 1;
        context_->bDirect3D = 0;
        context_->nCmsUserAuthority = CMS_AUTHORITY_ADMIN;
        // Group A: hubA (on line, cameras 1-4, camera 4 disabled) and hubC
        // (disabled); group B: hubB (off line, camera 5).
        hubA_ = Server("hubA", testsupport::FreePort());
        hubB_ = Server("hubB", testsupport::FreePort());
        hubC_ = Server("hubC", testsupport::FreePort());
        // All servers share one server database: camera 5 is off there, so a
        // reload of hubA does not take it in.
        for (int i = 1; i <= 5; i++) {
            Camera(i, i == 5 ? 0 : 1);
            const int ch = Channel(i == 5 ? hubB_ : hubA_, i, i == 4 ? 0 : 1);
            db_->Sql("UPDATE orvclient.qmnvrchannel SET MNvrIpcName = 'cam" + std::to_string(i) +
                     "', MNvrIpcIp = '10.1.1." + std::to_string(i) + "' WHERE MNvrChannelID = " + std::to_string(ch));
            channels_.push_back(ch);
        }
        // Status -1 shows as server icon 5 and status 0 as icon 6; hubA keeps the status it was
        // made with and shows icon 0.
        db_->Sql("UPDATE orvclient.qmnvr SET MStatus = -1 WHERE MNvrID = " + std::to_string(hubB_));
        db_->Sql("UPDATE orvclient.qmnvr SET MStatus = 0 WHERE MNvrID = " + std::to_string(hubC_));
        // A group's servers are given as their ids joined by semicolons.
        groupA_ = Group("A", std::to_string(hubA_) + ";" + std::to_string(hubC_));
        groupB_ = Group("B", std::to_string(hubB_));
        fav1_ = Favorite("day");
        fav2_ = Favorite("night");
        CMainFrame &frame = MakeFrame();
        frame.Start(false);
        ASSERT_EQ(1, frame.InitDBInfo(hubA_));
        // The pane count is passed as a function, which lets the racing test change it under a
        // living page. Idle workers stand in for the page's own, which run in the racing test.
        page_ = std::make_unique<CLiveDlg>(frame, [this] { return 4; }, nullptr, uitest::IdleWorkers());
        // Set before the first show, so a pane that asks for a channel's camera gets a fake one.
        page_->SetCameraSource([this](int channelId) { return Fake(channelId); });
        page_->resize(210 + 800, 600);
        page_->show();
        page_->PositionControls();
        bar_ = page_->SideBar();
        // The bar reads now_ at each call, so a test moves time on by adding milliseconds to it
        // instead of waiting.
        bar_->SetClock([this] { return now_; });
    }
    // The order matters: the page goes before fakes_, since it was handed raw pointers to those
    // cameras, and before the frame it was built over. The menu chooser and the URL opener are not
    // tied to the page, so they are reset here lest one test's lambda reach the next.
    void TearDown() override
    {
        CLiveSideBar::SetMenuChooser(nullptr);
        clientui::SetUrlOpener(nullptr);
        page_.reset();
        fakes_.clear();
        FrameTest::TearDown();
    }
    // Insert and select go in one call because LAST_INSERT_ID is kept per connection. Returns the
    // id of the new favourite, which has four panes and belongs to user 1.
    int Favorite(const std::string &name)
    {
        return std::stoi(Scalar("INSERT INTO orvclient.qmfavorites (MFavoritesName, MViewNum, MUserID) VALUES ('" +
                                name + "', 4, 1); SELECT LAST_INSERT_ID()"));
    }
    // Makes the camera at the first request for a channel and returns the same one afterwards. The
    // map keeps ownership, so the pointer holds until fakes_ is cleared, and a test can look at
    // fakes_[id] to see what the page did with it.
    ITileCamera *Fake(int channelId)
    {
        auto &f = fakes_[channelId];
        if (!f)
            f = std::make_unique<tiletest::FakeTileCamera>();
        return f.get();
    }
    QTreeWidget *Tree() { return static_cast<QTreeWidget *>(page_->Tree()); }
    // Looks the item up anew at each call. Notifications such as 6 take items out of the tree, so
    // a pointer kept across one could go stale.
    QTreeWidgetItem *Item(LiveNodeKind kind, int id) { return bar_->FindItem(kind, id); }
    QTreeWidgetItem *Cam(int index) { return Item(LiveNodeKind::Camera, channels_[size_t(index)]); }
    // A missing item gives -100, which matches no expected icon, so the check fails instead of
    // crashing. An item without icon data would read as 0, the same as a server on line.
    static int Icon(QTreeWidgetItem *item) { return item ? item->data(0, LIVE_ICON_ROLE).toInt() : -100; }
    // Reads one numeric column of the channel's row straight from the database, past the registry.
    // std::stoi throws on text that is not a number, which fails the test.
    int Column(const std::string &column, int channelId)
    {
        return std::stoi(Scalar("SELECT " + column + " FROM orvclient.qmnvrchannel WHERE MNvrChannelID = " +
                                std::to_string(channelId)));
    }
    // The assertion needs a void function and leaves only this helper when it fails; the calling
    // test goes on.
    void Show(int pane, int index)
    {
        ASSERT_TRUE(page_->ShowChannelInPane(channels_[size_t(index)], page_->PaneAt(pane)));
    }
    // The item's menu as {command: {enabled, checked}}.
    std::map<int, std::pair<bool, bool>> Menu(QTreeWidgetItem *item)
    {
        // The map is keyed by command, so the order of the items is not compared. An action
        // without data would land under key 0, which no expected row has, and so show up as a
        // difference.
        QMenu menu;
        bar_->BuildMenu(item, menu);
        std::map<int, std::pair<bool, bool>> out;
        for (QAction *a : menu.actions())
            out[a->data().toInt()] = {a->isEnabled(), a->isChecked()};
        return out;
    }

    int hubA_ = 0, hubB_ = 0, hubC_ = 0, groupA_ = 0, groupB_ = 0, fav1_ = 0, fav2_ = 0;
    std::vector<int> channels_;
    // Declared ahead of page_, so plain member destruction, which runs in reverse, would also drop
    // the page before its cameras.
    std::map<int, std::unique_ptr<tiletest::FakeTileCamera>> fakes_;
    std::unique_ptr<CLiveDlg> page_;
    // Borrowed from page_ and of no use once that is reset; a test that builds a new page has to
    // fetch it again.
    CLiveSideBar *bar_ = nullptr;
    qint64 now_ = 1000000;
};

} // namespace

// Checks the tree as first built, then how the favourite icon moves and that a double click still
// plays.
TEST_F(LiveSideBar, FoldersItemsTextsAndIcons)
{
    QToolBox *folders = bar_->OutBar();
    ASSERT_EQ(3, folders->count());
    EXPECT_EQ(QString("Camera List"), folders->itemText(0));
    EXPECT_EQ(QString("PTZ"), folders->itemText(1));
    EXPECT_EQ(QString("Image Configuration"), folders->itemText(2));
    EXPECT_EQ(0, bar_->CurrentFolder());
    EXPECT_EQ(QColor(229, 237, 240), Tree()->palette().color(QPalette::Base));
    EXPECT_EQ(page_->height(), bar_->height()) << "the tree takes the side bar's height";
    bar_->OnFolderChange(2);
    EXPECT_EQ(2, folders->currentIndex());
    bar_->OnFolderChange(0);

    // Makes "night" the favourite shown, so the table below expects 13 for it and 9 for "day".
    bar_->SetCurrentFavorite(fav2_);
    struct Row {
        LiveNodeKind kind;
        int id;
        const char *text;
        int icon;
        int children;
    };
    // Server icons follow the status: 0 on line, 5 off line, 6 disabled. For cameras, 1 is
    // enabled, 4 disabled, and 2 an enabled one whose server is off line, as cam5 under hubB. hubA
    // counts four children because the disabled cam4 keeps its item; hubC has no channels and so
    // none.
    const std::vector<Row> rows = {
        {LiveNodeKind::FavoritesRoot, -1, "Favorites", 8, 2},
        {LiveNodeKind::Favorite, fav1_, "day", 9, 0},
        {LiveNodeKind::Favorite, fav2_, "night", 13, 0},
        {LiveNodeKind::Group, groupA_, "A", 7, 2},
        {LiveNodeKind::Server, hubA_, "hubA", 0, 4},
        {LiveNodeKind::Camera, channels_[0], "cam1", 1, 0},
        {LiveNodeKind::Camera, channels_[3], "cam4", 4, 0},
        {LiveNodeKind::Server, hubC_, "hubC", 6, 0},
        {LiveNodeKind::Group, groupB_, "B", 7, 1},
        {LiveNodeKind::Server, hubB_, "hubB", 5, 1},
        {LiveNodeKind::Camera, channels_[4], "cam5", 2, 0},
    };
    for (const Row &r : rows) {
        QTreeWidgetItem *item = Item(r.kind, r.id);
        // Stops before the item is dereferenced; the text names the row that is missing.
        ASSERT_NE(nullptr, item) << r.text;
        EXPECT_EQ(QString(r.text), item->text(0));
        EXPECT_EQ(r.icon, Icon(item)) << r.text;
        EXPECT_EQ(r.children, item->childCount()) << r.text;
        EXPECT_FALSE(item->icon(0).isNull()) << r.text;
    }
    EXPECT_EQ(Item(LiveNodeKind::FavoritesRoot, -1), Tree()->topLevelItem(0)) << "the favourites come first";
    EXPECT_TRUE(Item(LiveNodeKind::FavoritesRoot, -1)->isExpanded());
    EXPECT_TRUE(Item(LiveNodeKind::Server, hubA_)->isExpanded());

    // Icon 13 follows the favourites shown, and goes with none.
    bar_->SetCurrentFavorite(fav1_);
    EXPECT_EQ(13, Icon(Item(LiveNodeKind::Favorite, fav1_)));
    EXPECT_EQ(9, Icon(Item(LiveNodeKind::Favorite, fav2_)));
    bar_->SetCurrentFavorite(-1);
    EXPECT_EQ(9, Icon(Item(LiveNodeKind::Favorite, fav1_)));

    // The existing double click still fills the first free pane.
    page_->OnTreeDblClk(Cam(1));
    EXPECT_EQ(channels_[1], page_->PaneAt(0)->channelId);
}

// The steps run in order and each builds on the state the last one left. A notification carries
// just a code and an id, so the change is stored first and the notification sent after it.
TEST_F(LiveSideBar, NotificationsOnTheTreeAndThePanes)
{
    Show(0, 0);
    Show(1, 1);
    // The pane objects stay when their camera goes: clearing one sets channelId to 0, so both
    // pointers serve for the whole test.
    CLiveViewDlg *p0 = page_->PaneAt(0), *p1 = page_->PaneAt(1);
    const std::string ch0 = std::to_string(channels_[0]);

    // 2: one channel switched off and on again.
    db_->Sql("UPDATE orvclient.qmnvrchannel SET MStatus = 0 WHERE MNvrChannelID = " + ch0);
    bar_->NotifyDeviceChange(2, channels_[0]);
    EXPECT_EQ(4, Icon(Cam(0)));
    EXPECT_EQ(0, p0->channelId) << "a pane of a channel just disabled is cleared";
    db_->Sql("UPDATE orvclient.qmnvrchannel SET MStatus = 1 WHERE MNvrChannelID = " + ch0);
    bar_->NotifyDeviceChange(2, channels_[0]);
    // Enabling gives the icon back, but nothing here expects the pane to be filled again; step 4
    // places the camera itself.
    EXPECT_EQ(1, Icon(Cam(0)));

    // 1: the server's cameras off, then on.
    EXPECT_EQ(4, bar_->State().SetServerChannelsStatus(hubA_, 0));
    // The 4 returned by the call above takes in camera 4, although SetUp had already switched it
    // off.
    bar_->NotifyDeviceChange(1, hubA_);
    for (int i : {0, 1, 2, 3})
        EXPECT_EQ(4, Icon(Cam(i))) << i;
    EXPECT_EQ(0, p1->channelId);
    // This enables the whole server, camera 4 included, which is why the loop below expects icon 1
    // for index 3 as well.
    bar_->State().SetServerChannelsStatus(hubA_, 1);
    bar_->NotifyDeviceChange(1, hubA_);
    for (int i : {0, 1, 2, 3})
        EXPECT_EQ(1, Icon(Cam(i))) << i;

    // 4: a new stream type restarts the pane on it; a new name reaches title, camera and item.
    Show(0, 0);
    // The change is made in the server's own table, where camera 1 is found by its camera number,
    // while the notification takes the client's channel id. The check on MStreamMode shows the new
    // stream type is copied to the client's row.
    db_->Sql("UPDATE orvserver.qmipc SET MStreamType = 1, MIPCName = 'gate' WHERE MIPCID = 1");
    bar_->NotifyDeviceChange(4, channels_[0]);
    EXPECT_EQ(1, p0->StreamType());
    EXPECT_FALSE(p0->stopped);
    EXPECT_EQ(QString("gate"), p0->Title());
    EXPECT_EQ(QString("gate"), Cam(0)->text(0));
    EXPECT_EQ(1, Column("MStreamMode", channels_[0]));

    // 5: off line: server 5, enabled cameras 2, alarm marks gone; a stream
    // state never replaces an alarm or a disabled camera's icon.
    p0->SetAlarm(true);
    // Camera 4 goes off again, so that the off-line step meets a disabled camera beside enabled
    // ones: camera 1 turns to 2 while camera 4 stays at 4.
    db_->Sql("UPDATE orvclient.qmnvrchannel SET MStatus = 0 WHERE MNvrChannelID = " + std::to_string(channels_[3]));
    bar_->NotifyDeviceChange(2, channels_[3]);
    bar_->NotifyDeviceChange(5, hubA_);
    EXPECT_EQ(5, Icon(Item(LiveNodeKind::Server, hubA_)));
    EXPECT_EQ(2, Icon(Cam(0)));
    EXPECT_EQ(4, Icon(Cam(3)));
    EXPECT_FALSE(p0->Alarm());
    EXPECT_EQ((std::vector<int>{hubA_}), bar_->State().OfflineServers());
    // State 1 shows on camera 1 even while its server is listed as off line; the same call on the
    // disabled camera 4 below leaves its 4.
    bar_->SetCameraTreeState(channels_[0], 1);
    EXPECT_EQ(1, Icon(Cam(0)));
    bar_->SetCameraTreeState(channels_[3], 1);
    EXPECT_EQ(4, Icon(Cam(3)));
    // Icon 3, the alarm, is put straight into the registry. State 2 must then not replace it, and
    // Refresh brings the tree in line with the registry before the icon is read.
    frame_->Registry().SetChannelImage(channels_[1], 3);
    bar_->SetCameraTreeState(channels_[1], 2);
    bar_->Refresh();
    EXPECT_EQ(3, Icon(Cam(1)));

    // 7 after 5: the frame rebuilds the server's cameras.
    bar_->NotifyDeviceChange(7, hubA_);
    EXPECT_TRUE(bar_->State().OfflineServers().empty());
    EXPECT_EQ(0, Icon(Item(LiveNodeKind::Server, hubA_)));

    // 6: items and panes gone, channels off with no place, favourites items kept.
    ASSERT_TRUE(frame_->Devices().WaitIdle(5000));
    // The wait above lets the device service's thread finish, so that late results do not mix with
    // the disable. The item stored here gives the count after notification 6 something to find.
    db_->Sql("INSERT INTO orvclient.qmfavoritesitem (MFavoritesID, MChannelID, MViewIndex) VALUES (" +
             std::to_string(fav1_) + ", " + std::to_string(channels_[2]) + ", 3)");
    bar_->NotifyDeviceChange(6, hubA_);
    EXPECT_EQ(6, Icon(Item(LiveNodeKind::Server, hubA_)));
    EXPECT_EQ(0, Item(LiveNodeKind::Server, hubA_)->childCount());
    EXPECT_EQ(0, p0->channelId);
    for (int i : {0, 1, 2, 3}) {
        // Status and place are cleared in the database too, not just in the tree. This is why the
        // cameras come back with icon 4 when notification 7 follows.
        EXPECT_EQ(0, Column("MStatus", channels_[size_t(i)])) << i;
        EXPECT_EQ(0, Column("MViewIndex", channels_[size_t(i)])) << i;
    }
    EXPECT_EQ("1", Scalar("SELECT COUNT(*) FROM orvclient.qmfavoritesitem WHERE MChannelID = " +
                          std::to_string(channels_[2])));

    // 7 alone: the server's enabled cameras come back as items.
    db_->Sql("UPDATE orvclient.qmnvr SET MNvrName = 'hubA2' WHERE MNvrID = " + std::to_string(hubA_));
    bar_->NotifyDeviceChange(7, hubA_);
    // Fetched after the notification, and carrying the name written just before it: enabling a
    // server reads its name again.
    QTreeWidgetItem *server = Item(LiveNodeKind::Server, hubA_);
    EXPECT_EQ(0, Icon(server));
    EXPECT_EQ(QString("hubA2"), server->text(0));
    EXPECT_EQ(4, server->childCount());
    EXPECT_EQ(4, Icon(Cam(0))) << "its channels were switched off by the disable";
    EXPECT_TRUE(server->isExpanded());

    // 8: new names, one server or all.
    db_->Sql("UPDATE orvclient.qmnvr SET MNvrName = CONCAT(MNvrName, '-x')");
    // Every server was renamed in the database, but this call names hubB alone, so hubA still
    // reads "hubA2" until the call with -1.
    bar_->NotifyDeviceChange(8, hubB_);
    EXPECT_EQ(QString("hubB-x"), Item(LiveNodeKind::Server, hubB_)->text(0));
    EXPECT_EQ(QString("hubA2"), Item(LiveNodeKind::Server, hubA_)->text(0));
    bar_->NotifyDeviceChange(8, -1);
    EXPECT_EQ(QString("hubA2-x"), Item(LiveNodeKind::Server, hubA_)->text(0));
}

// Compares each kind of item's whole menu, so a command too many fails as well as one missing. The
// pairs are {enabled, checked}.
TEST_F(LiveSideBar, MenuItemsStatesAndGreying)
{
    struct Row {
        QTreeWidgetItem *item;
        std::map<int, std::pair<bool, bool>> expected;
    };
    // Greys 32893 for fav1_ and leaves it enabled for fav2_.
    page_->Favorites().MakeCurrent(fav1_);
    // On a server, the check on 32870 follows whether it is enabled, not whether it is on line:
    // hubB is off line yet checked, hubC is not checked. Both keep just 32873 and 32870 usable.
    // Camera 5, on the off-line hubB, keeps only 32841. The null item is the empty space of the
    // tree and has the same menu as a group.
    const std::vector<Row> rows = {
        {Item(LiveNodeKind::FavoritesRoot, -1), {{32895, {true, false}}, {32897, {true, false}}}},
        {Item(LiveNodeKind::Favorite, fav1_),
         {{32889, {true, false}}, {32891, {true, false}}, {32892, {true, false}}, {32893, {false, false}},
          {32894, {true, false}}}},
        {Item(LiveNodeKind::Favorite, fav2_),
         {{32889, {true, false}}, {32891, {true, false}}, {32892, {true, false}}, {32893, {true, false}},
          {32894, {true, false}}}},
        {Item(LiveNodeKind::Server, hubA_),
         {{32868, {true, false}}, {32883, {true, false}}, {32873, {true, false}}, {32870, {true, true}},
          {32874, {true, false}}, {32875, {true, false}}, {32871, {true, false}}, {32872, {true, false}}}},
        {Item(LiveNodeKind::Server, hubB_),
         {{32868, {false, false}}, {32883, {false, false}}, {32873, {true, false}}, {32870, {true, true}},
          {32874, {false, false}}, {32875, {false, false}}, {32871, {false, false}}, {32872, {false, false}}}},
        {Item(LiveNodeKind::Server, hubC_),
         {{32868, {false, false}}, {32883, {false, false}}, {32873, {true, false}}, {32870, {true, false}},
          {32874, {false, false}}, {32875, {false, false}}, {32871, {false, false}}, {32872, {false, false}}}},
        {Cam(0),
         {{32837, {true, true}}, {32840, {true, false}}, {32839, {true, false}}, {32841, {true, false}},
          {32842, {true, false}}}},
        {Cam(3),
         {{32837, {true, false}}, {32840, {true, false}}, {32839, {true, false}}, {32841, {true, false}},
          {32842, {true, false}}}},
        {Cam(4),
         {{32837, {false, true}}, {32840, {false, false}}, {32839, {false, false}}, {32841, {true, false}},
          {32842, {false, false}}}},
        {Item(LiveNodeKind::Group, groupA_),
         {{32868, {true, false}}, {32869, {true, false}}, {32879, {true, false}}, {32880, {true, false}}}},
        {nullptr, {{32868, {true, false}}, {32869, {true, false}}, {32879, {true, false}}, {32880, {true, false}}}},
    };
    for (size_t i = 0; i < rows.size(); i++)
        EXPECT_EQ(rows[i].expected, Menu(rows[i].item)) << "row " << i;
}

// Runs the commands by number in one sequence, where each block relies on the panes and statuses
// left by the one before.
TEST_F(LiveSideBar, MenuCommandsTheirEffectsAndRights)
{
    uitest::Boxes boxes;
    std::vector<QUrl> opened;
    // Records the address instead of starting a browser. The lambda refers to a local of this
    // test, and TearDown takes it out again.
    clientui::SetUrlOpener([&](const QUrl &url) {
        opened.push_back(url);
        return true;
    });
    auto run = [&](QTreeWidgetItem *item, int command) { bar_->RunMenuCommand(item, command); };

    // A restricted user changes nothing: 900143 on each change.
    context_->nCmsUserAuthority = CMS_AUTHORITY_RESTRICTED;
    struct Refused {
        QTreeWidgetItem *item;
        int command;
    };
    // The items are looked up once for the whole table, which works because a refused command
    // leaves the tree as it is.
    const std::vector<Refused> refused = {
        {Item(LiveNodeKind::FavoritesRoot, -1), 32895}, {Item(LiveNodeKind::Favorite, fav1_), 32891},
        {Item(LiveNodeKind::Favorite, fav1_), 32892},   {Item(LiveNodeKind::Favorite, fav1_), 32893},
        {Item(LiveNodeKind::Server, hubA_), 32868},     {Item(LiveNodeKind::Server, hubA_), 32870},
        {Item(LiveNodeKind::Server, hubA_), 32875},     {Item(LiveNodeKind::Server, hubA_), 32873},
        {Cam(0), 32837},                                {Cam(0), 32842},
    };
    for (const Refused &r : refused) {
        // Cleared each time, so the number found must come from this command and not from an
        // earlier one.
        boxes.Clear();
        run(r.item, r.command);
        EXPECT_TRUE(boxes.Saw("900143")) << r.command;
    }
    EXPECT_TRUE(bar_->StandInCalls().empty());
    EXPECT_EQ(1, Column("MStatus", channels_[0]));
    EXPECT_EQ("1", Scalar("SELECT MStatus FROM orvclient.qmnvr WHERE MNvrID = " + std::to_string(hubA_)));
    // ... but may play and stop.
    run(Cam(0), 32840);
    EXPECT_EQ(channels_[0], page_->PaneAt(0)->channelId);
    run(Cam(0), 32839);
    // Stopping keeps the channel in its pane and only sets the flag; the disable below is what
    // empties it.
    EXPECT_TRUE(page_->PaneAt(0)->stopped);
    // The remaining commands make changes, so they need the administrator's rights back.
    context_->nCmsUserAuthority = CMS_AUTHORITY_ADMIN;

    // Camera: Enable flips the channel; Play into a free pane, a disabled one refused.
    run(Cam(0), 32837);
    EXPECT_EQ(0, Column("MStatus", channels_[0]));
    EXPECT_EQ(4, Icon(Cam(0)));
    EXPECT_EQ(0, page_->PaneAt(0)->channelId);
    boxes.Clear();
    run(Cam(0), 32840);
    // The camera was disabled just above, so Play answers with a message instead of taking a pane.
    EXPECT_TRUE(boxes.Saw("500008"));
    run(Cam(0), 32837);
    EXPECT_EQ(1, Icon(Cam(0)));
    run(Cam(0), 32840);
    EXPECT_FALSE(page_->PaneOfChannel(channels_[0])->stopped);

    // Browsing Web: a host or IPv4 address with a port, else a message.
    run(Cam(1), 32841);
    // The address is opened from the event loop and not inside the command, so events have to be
    // pumped until it arrives.
    ASSERT_TRUE(uitest::PumpUntil([&] { return !opened.empty(); }, 3000));
    EXPECT_EQ(QUrl("http://10.1.1.2"), opened[0]);
    // Slashes and a question mark cannot be part of a host, so this address must give one message
    // and open nothing.
    db_->Sql("UPDATE orvclient.qmnvrchannel SET MNvrIpcIp = 'evil/../x?y' WHERE MNvrChannelID = " +
             std::to_string(channels_[1]));
    boxes.Clear();
    run(Cam(1), 32841);
    EXPECT_EQ(1u, boxes.shown.size());
    // Gives an opening that was wrongly queued the time to arrive before the count is checked.
    QTest::qWait(50);
    EXPECT_EQ(1u, opened.size());

    // Server: Stop All and Play All, Unable and Enable Cameras.
    run(Item(LiveNodeKind::Server, hubA_), 32871);
    // Camera 1 is playing already; cameras 2 and 3 join it, so three of the four panes are taken.
    EXPECT_NE(nullptr, page_->PaneOfChannel(channels_[1]));
    EXPECT_NE(nullptr, page_->PaneOfChannel(channels_[2]));
    EXPECT_EQ(nullptr, page_->PaneOfChannel(channels_[3])) << "a disabled camera stays out";
    run(Item(LiveNodeKind::Server, hubA_), 32872);
    for (int i : {0, 1, 2})
        EXPECT_TRUE(page_->PaneOfChannel(channels_[size_t(i)])->stopped) << i;
    // Disabling the server's cameras also empties their panes, stopped or not.
    run(Item(LiveNodeKind::Server, hubA_), 32875);
    for (int i : {0, 1, 2, 3})
        EXPECT_EQ(4, Icon(Cam(i))) << i;
    EXPECT_EQ(nullptr, page_->PaneOfChannel(channels_[0]));
    // Camera 4 is enabled along with the others, so Play All on the group can now fill all four
    // panes.
    run(Item(LiveNodeKind::Server, hubA_), 32874);
    for (int i : {0, 1, 2, 3})
        EXPECT_EQ(1, Icon(Cam(i))) << i;

    // Group and empty space: Play All and Stop All.
    run(Item(LiveNodeKind::Group, groupA_), 32879);
    EXPECT_EQ(4, int(page_->Snapshot().shownChannels.size()));
    EXPECT_NE(nullptr, page_->PaneOfChannel(channels_[3]));
    // A null item stands for the empty space of the tree; Stop All there reaches all four panes.
    run(nullptr, 32880);
    for (int i : {0, 1, 2, 3})
        EXPECT_TRUE(page_->PaneAt(i)->stopped) << i;
    run(Item(LiveNodeKind::Group, groupA_), 32880);
    run(nullptr, 32879);
    EXPECT_FALSE(page_->PaneAt(0)->stopped) << "every pane restarted";

    // Enable Server off and on: notification 6 then 7.
    run(Item(LiveNodeKind::Server, hubA_), 32870);
    // The same command switches the server off and then on, and the stored status is checked
    // beside the icon and the children each time.
    EXPECT_EQ("0", Scalar("SELECT MStatus FROM orvclient.qmnvr WHERE MNvrID = " + std::to_string(hubA_)));
    EXPECT_EQ(6, Icon(Item(LiveNodeKind::Server, hubA_)));
    EXPECT_EQ(0, Item(LiveNodeKind::Server, hubA_)->childCount());
    run(Item(LiveNodeKind::Server, hubA_), 32870);
    EXPECT_EQ("1", Scalar("SELECT MStatus FROM orvclient.qmnvr WHERE MNvrID = " + std::to_string(hubA_)));
    EXPECT_EQ(0, Icon(Item(LiveNodeKind::Server, hubA_)));
    EXPECT_EQ(4, Item(LiveNodeKind::Server, hubA_)->childCount());

    // The dialogs not built yet are stand-ins that record the call.
    run(Item(LiveNodeKind::Server, hubA_), 32868);
    std::string search;
    // Set up before the command, because a modal dialog holds run() until it is closed. The
    // callback notes the class name and rejects the dialog, which lets the command return.
    uitest::OnNextModal([&](QDialog *d) {
        search = d->metaObject()->className();
        d->reject();
    });
    run(Item(LiveNodeKind::Server, hubA_), 32883);
    EXPECT_EQ("clientui::CDeviceSearchDlg", search) << "the camera search, no stand-in";
    std::string edit;
    uitest::OnNextModal([&](QDialog *d) {
        edit = d->metaObject()->className();
        d->reject();
    });
    run(Item(LiveNodeKind::Server, hubA_), 32873);
    EXPECT_EQ("clientui::CSrvDevAdd", edit) << "the server's edit dialog, no stand-in";
    // The same command number means something else on a group: it records "server management",
    // where on a server it recorded the configuration of that server.
    run(Item(LiveNodeKind::Group, groupA_), 32868);
    std::string servers;
    uitest::OnNextModal([&](QDialog *d) {
        servers = d->metaObject()->className();
        d->reject();
    });
    run(Item(LiveNodeKind::Group, groupA_), 32869);
    EXPECT_EQ("clientui::CNvrDevSearchDlg", servers) << "the server search, no stand-in";
    std::string sheet;
    uitest::OnNextModal([&](QDialog *d) {
        sheet = d->metaObject()->className();
        d->reject();
    });
    run(Cam(0), 32842);
    EXPECT_EQ("clientui::CCameraSheet", sheet) << "the camera sheet, no stand-in";
    std::string management;
    uitest::OnNextModal([&](QDialog *d) {
        management = d->metaObject()->className();
        d->reject();
    });
    run(Item(LiveNodeKind::FavoritesRoot, -1), 32897);
    EXPECT_EQ("clientui::CFavoritesManagement", management) << "the management dialog, no stand-in";
    // Exactly two calls, both from 32868; the commands that opened real dialogs in between must
    // have left none.
    const std::vector<std::string> calls = bar_->StandInCalls();
    ASSERT_EQ(2u, calls.size());
    EXPECT_EQ("server configuration of " + std::to_string(hubA_), calls[0]);
    EXPECT_EQ("server management", calls[1]);
}

TEST_F(LiveSideBar, The65thEnabledChannelIsRefused)
{
    uitest::Boxes boxes;
    // 64 enabled channels of another server.
    std::string values;
    // SetUp leaves cameras 1, 2, 3 and 5 enabled; these 60 rows bring the count to 64, so camera 4
    // would be the 65th. Camera numbers 100 to 159 stay clear of the fixture's 1 to 5.
    for (int i = 0; i < 60; i++)
        values += std::string(values.empty() ? "" : ", ") + "(" + std::to_string(100 + i) + ", " +
                  std::to_string(hubB_) + ", 1)";
    db_->Sql("INSERT INTO orvclient.qmnvrchannel (MNvrIpcID, MNvrID, MStatus) VALUES " + values);
    ASSERT_EQ("64", Scalar("SELECT COUNT(*) FROM orvclient.qmnvrchannel WHERE MStatus = 1"));
    bar_->RunMenuCommand(Cam(3), 32837);
    EXPECT_TRUE(boxes.Saw("500014"));
    ASSERT_FALSE(boxes.texts.empty());
    // The limit itself is part of the message text.
    EXPECT_TRUE(boxes.texts.back().endsWith(" 64.")) << boxes.texts.back().toStdString();
    EXPECT_EQ(0, Column("MStatus", channels_[3]));
    // Enabling a server's cameras stops at 64 too.
    db_->Sql("UPDATE orvclient.qmnvrchannel SET MStatus = 0 WHERE MNvrChannelID = " + std::to_string(channels_[0]));
    // With camera 1 switched off there are 63 enabled, and hubA has two channels to enable, 1 and
    // 4. There is room for one of them, so the count ends at 64 and not 65.
    bar_->State().SetServerChannelsStatus(hubA_, 1);
    EXPECT_EQ("64", Scalar("SELECT COUNT(*) FROM orvclient.qmnvrchannel WHERE MStatus = 1"));
}

// Follows alarms from a camera in a pane to cameras without one, then to the main window. The
// parameters are written between the steps, and each takes effect at the next alarm without a new
// page.
TEST_F(LiveSideBar, AlarmsMarkPanesPopUpCamerasNotShownAndRaiseTheWindow)
{
    // Collects the paths to be played in sound.played, so the test can compare them with the
    // stored path.
    RecordingAlarmSound sound;
    ASSERT_EQ(0, WriteParamInt(frame_->LocalDB(), "MAlarmAudio", 3));
    ASSERT_EQ(0, WriteParamText(frame_->LocalDB(), "MAlarmAudioPath", "/sounds/bell.wav"));
    Show(0, 0);
    CLiveViewDlg *pane = page_->PaneAt(0);

    // A shown camera: red frame, sound, one log row, icon 3.
    EXPECT_EQ(1, page_->OnCameraAlarm(channels_[0], 1));
    EXPECT_TRUE(pane->Alarm());
    EXPECT_EQ(QStringList{"/sounds/bell.wav"}, sound.played);
    EXPECT_EQ(3, Icon(Cam(0)));
    EXPECT_EQ("1", Scalar("SELECT COUNT(*) FROM orvclient.qmlog WHERE MLogType = 1 AND MFun = 5 AND "
                          "MObject = 1 AND MDetail = 'cam1'"));
    EXPECT_TRUE(bar_->Popups().empty());
    EXPECT_EQ(1, page_->OnCameraAlarm(channels_[0], 0));
    EXPECT_FALSE(pane->Alarm());
    EXPECT_EQ(1, Icon(Cam(0)));

    // Cameras not shown pop up only with MAlarmPopOut 1.
    page_->OnCameraAlarm(channels_[1], 1);
    EXPECT_TRUE(bar_->Popups().empty());
    // Ends this alarm, so that the next one on the same camera starts afresh with pop-ups switched
    // on.
    page_->OnCameraAlarm(channels_[1], 0);
    ASSERT_EQ(0, WriteParamInt(frame_->LocalDB(), "MAlarmPopOut", 1));
    page_->OnCameraAlarm(channels_[1], 1);
    // Opens the second pop-up five seconds after the first, so that the two run out at different
    // ticks.
    now_ += 5000;
    page_->OnCameraAlarm(channels_[2], 1);
    std::vector<CMapIconCamera *> popups = bar_->Popups();
    ASSERT_EQ(2u, popups.size());
    EXPECT_EQ(QSize(320, 180), popups[0]->size());
    EXPECT_TRUE(popups[0]->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(popups[0]->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE(popups[0]->isVisible());
    EXPECT_EQ(QString("cam2"), popups[0]->Name());
    EXPECT_EQ(QPoint(10, 20), popups[1]->pos() - popups[0]->pos()) << "the cascade";
    // Each open pop-up adds 20 to the offset: 40 with two, 20 with one, 0 with none.
    EXPECT_EQ(40, bar_->CascadeOffset());
    EXPECT_TRUE(fakes_[channels_[1]]->IsExistCallback()) << "the pop-up's tile is an extra viewer";
    // A camera with an extra viewer gets no second pop-up.
    page_->OnCameraAlarm(channels_[1], 1);
    EXPECT_EQ(2u, bar_->Popups().size());

    // 30 s on the clock: the first goes, then the second; the cascade shrinks.
    now_ += 25000;
    // The first pop-up opened at 1000000 and the clock now stands at 1030000, so it is 30 s old
    // and goes; the second is 25 s old and stays until 5000 more. The repeated alarm on the first
    // camera did not lengthen its time.
    bar_->Tick();
    ASSERT_EQ(1u, bar_->Popups().size());
    EXPECT_EQ(channels_[2], bar_->Popups()[0]->ChannelId());
    EXPECT_EQ(20, bar_->CascadeOffset());
    // Closing the pop-up also detaches its tile from the camera, so a later alarm would not take
    // it for shown.
    EXPECT_FALSE(fakes_[channels_[1]]->IsExistCallback());
    now_ += 5000;
    bar_->Tick();
    EXPECT_TRUE(bar_->Popups().empty());
    EXPECT_EQ(0, bar_->CascadeOffset());

    // MAlarmTop brings the main window forward, maximised.
    ASSERT_EQ(0, WriteParamInt(frame_->LocalDB(), "MAlarmTop", 1));
    // Another window is made the active one, so the main window has something to come in front of.
    QWidget other;
    other.show();
    QApplication::setActiveWindow(&other);
    EXPECT_FALSE(page_->isMaximized());
    page_->OnCameraAlarm(channels_[0], 1);
    EXPECT_TRUE(page_->window()->isMaximized());
    // One row from the first alarm on cam1 and one from this; the end of an alarm writes none.
    EXPECT_EQ(2, std::stoi(Scalar("SELECT COUNT(*) FROM orvclient.qmlog WHERE MDetail = 'cam1'")));
}

// Uses a camera made by the real camera manager, not a fake, because the state has to reach the
// object found there by channel id. The value -1 must pass through unchanged as well.
TEST_F(LiveSideBar, RecordingStateReachesTheCameraObject)
{
    ASSERT_EQ(0, StartCameraManagers());
    camlink::CIpCamera *camera = LiveCameraManager()->AddIpCamera(channels_[0], "cam1", "127.0.0.1", 0);
    ASSERT_NE(nullptr, camera);
    bar_->SetCameraIndicatorState(channels_[0], 2);
    EXPECT_EQ(2, camera->GetRecordState());
    bar_->SetCameraIndicatorState(channels_[0], -1);
    EXPECT_EQ(-1, camera->GetRecordState());
    // The page goes while the managers are still running, since it works with their cameras; the
    // reset in TearDown then has nothing left to do.
    page_.reset();
    StopCameraManagers();
}

// Runs a bus of its own in a temporary directory with a stub as the screen saver service, and
// reads from the stub's output which calls arrived.
TEST_F(LiveSideBar, ScreenSaverHeldOffWhileVideoShows)
{
    testsupport::TempDir dir("saverbus");
    const std::string address = "unix:path=" + dir.path() + "/bus";
    testsupport::ChildProcess bus;
    // With --nofork the daemon stays this test's child process, so Stop at the end can reach it.
    ASSERT_TRUE(bus.Start({"dbus-daemon", "--session", "--nofork", "--address=" + address}));
    // Start returns before the daemon listens; its socket file appearing is the sign that clients
    // can connect.
    ASSERT_TRUE(testsupport::WaitFor([&] { return access((dir.path() + "/bus").c_str(), F_OK) == 0; },
                                     std::chrono::seconds(5)));
    testsupport::PeerProcess stub("saverstub");
    ASSERT_TRUE(stub.Start({"/usr/bin/python3", testsupport::SourceDir() + "/tests/peers/screensaver/screensaver_stub.py"},
                           {{"DBUS_SESSION_BUS_ADDRESS", address}}));
    // Without this wait the first Inhibit could be sent before the stub is there to take it.
    ASSERT_TRUE(stub.WaitForWord("READY", std::chrono::seconds(10))) << stub.Output();
    // Searches all the output so far, so the number in each line is what tells a new call from an
    // old one. The line end is part of the search, so 1 does not match the start of 10.
    auto said = [&](const std::string &line) {
        return testsupport::WaitFor([&] { return stub.Output().find(line + "\n") != std::string::npos; },
                                    std::chrono::seconds(5));
    };
    // Qt reads the address at its first use of the session bus, here.
    setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);

    // Video in a pane takes the first hold, leaving the page releases it, and coming back takes a
    // second one with a new number. Qt keeps its session bus connection for the whole process, so
    // an earlier use would have fixed another address.
    Show(0, 0);
    ASSERT_TRUE(said("Inhibit deskview 1")) << stub.Output();
    page_->OnKillActive();
    ASSERT_TRUE(said("UnInhibit 1")) << stub.Output();
    page_->OnSetActive();
    ASSERT_TRUE(said("Inhibit deskview 2")) << stub.Output();
    // Destroying the page must release the hold as well. The stub and the bus are still up at this
    // point, or the last UnInhibit would reach nobody.
    page_.reset();
    ASSERT_TRUE(said("UnInhibit 2")) << stub.Output();
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    stub.Stop();
    bus.Stop();
}

// The registry changed by the device service's thread (stream states,
// alarms, a server's cameras read again, channels removed) while the window thread carries
// out notifications and lays the grid out, with the page's own workers
// running: the sanitizers see every access.
TEST_F(LiveSideBar, NotificationsRacingTheDeviceServiceAndLayouts)
{
    // Switches between 4 and 9 during the test; the page's count function reads it by reference.
    int count = 4;
    // The fixture's page goes first, so that two pages never share the frame. The new one is built
    // without the idle workers, and its bar is fetched again because the old pointer died with the
    // page.
    page_.reset();
    page_ = std::make_unique<CLiveDlg>(*frame_, [&] { return count; });
    page_->SetCameraSource([this](int channelId) { return Fake(channelId); });
    page_->resize(210 + 800, 600);
    page_->show();
    bar_ = page_->SideBar();
    for (int round = 0; round < 200; round++) {
        // Goes round cameras 1 to 3; camera 4 starts out disabled.
        const int ch = channels_[size_t(round % 3)];
        frame_->Devices().LiveChannelState(round % 2 ? 1 : 2, ch);
        frame_->Devices().CameraAlarm(ch, round % 2);
        if (round % 20 == 0)
            frame_->Devices().ReloadDevInfo(hubA_);
        // Odd rounds take the server off line and even ones bring it back, while the calls above
        // keep the device service's thread busy with the same cameras.
        bar_->NotifyDeviceChange(round % 2 ? 5 : 7, hubA_);
        bar_->SetCameraTreeState(ch, 2);
        if (round % 10 == 0) {
            // This happens every tenth round, so round % 4 is 0 or 2 and the camera lands in pane
            // 0 or 2; the layout is then redone with the other pane count.
            page_->ShowChannelInPane(ch, page_->PaneAt(round % 4));
            count = count == 4 ? 9 : 4;
            page_->PositionControls();
        }
        if (round % 40 == 5) {
            // A channel that comes and goes through the removal queue the workers serve.
            Camera(50 + round);
            // Rounds 5, 45, 85, 125 and 165 each add one channel, with camera numbers from 55 to
            // 215 that meet no other camera of the fixture.
            const int extra = Channel(hubA_, 50 + round, 1);
            NvrChannelRow row = {};
            ASSERT_EQ(0, frame_->LocalDB().DBGetNvrChannelByID(extra, &row));
            frame_->Registry().AddChannel(row, 1);
            bar_->Refresh();
            // Put into a pane first, so that the removal has to deal with a camera on show.
            page_->ShowChannelInPane(extra, page_->PaneAt(3));
            // Gone from its server too, so no reload brings it back.
            db_->Sql("DELETE FROM orvserver.qmipc WHERE MIPCID = " + std::to_string(50 + round));
            // Runs later on the device service's thread, so the id is captured by value. The
            // channel leaves the registry before its removal is queued.
            frame_->Devices().Post([this, extra] {
                frame_->Registry().RemoveChannel(extra);
                frame_->Removals().Queue(extra, 1);
            });
        }
        if (round % 50 == 25) {
            // Notification 6 stores the channels as disabled, so the update and notification 1
            // below enable them again; otherwise the remaining rounds would run on disabled
            // cameras.
            bar_->NotifyDeviceChange(6, hubA_);
            bar_->NotifyDeviceChange(7, hubA_);
            db_->Sql("UPDATE orvclient.qmnvrchannel SET MStatus = 1 WHERE MNvrID = " + std::to_string(hubA_));
            bar_->NotifyDeviceChange(1, hubA_);
        }
        // Lets work queued for the window thread run in each round instead of piling up until the
        // end.
        QCoreApplication::processEvents();
    }
    // Round 199 is odd and ended with 5, so this 7 brings the server back on line and makes the
    // final icon predictable.
    bar_->NotifyDeviceChange(7, hubA_);
    // The device service is waited for first because its jobs are what fill the removal queue; an
    // empty queue before that would prove nothing. The second wait pumps events, so the window
    // thread can do its part meanwhile.
    ASSERT_TRUE(frame_->Devices().WaitIdle(10000));
    ASSERT_TRUE(uitest::PumpUntil([&] { return frame_->Removals().Empty(); }, 10000));
    QCoreApplication::processEvents();
    bar_->Refresh();
    QTreeWidgetItem *server = Item(LiveNodeKind::Server, hubA_);
    ASSERT_NE(nullptr, server);
    EXPECT_EQ(0, Icon(server)) << "the last notification was 7";
    // Just the fixture's four cameras: the five added ones are gone, and the reloads did not bring
    // them back.
    EXPECT_EQ(4, server->childCount());
}
