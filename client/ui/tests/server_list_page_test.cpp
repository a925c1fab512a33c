// The Configuration page's server list and group operations on the client's
// real orvclient: a group's servers in list order, deletions told to the
// frame one server at a time, the ten-group limit counting every user's, the
// last group kept, renames and duplicates, whole names, failed writes said
// and never told, and the menu's entries by row and server state.
#include <map>

#include <QAction>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QToolBar>

#include "CEditName.h"
#include "CGroupName.h"
#include "CNvrDevManagement.h"
#include "CReportCtrl.h"
#include "CmsUsers.h"
#include "QmLogRow.h"
#include "UiTestSupport.h"

using namespace clientui;

namespace {

// What the frame heard, in order.
struct Notices : clientcore::IDeviceNotices {
    void AddDevice(int serverId, int groupId) override { heard.push_back("added " + Ids(serverId, groupId)); }
    void ModifyDevice(int serverId) override { heard.push_back("modified " + std::to_string(serverId)); }
    void MoveDevice(int serverId, int from, int to) override
    {
        heard.push_back("moved " + std::to_string(serverId) + " " + Ids(from, to));
    }
    void DeleteDevice(int serverId, int groupId) override { heard.push_back("device " + Ids(serverId, groupId)); }
    void AddGroup(int groupId, const std::string &name) override
    {
        heard.push_back("add " + std::to_string(groupId) + " " + name);
    }
    void RenameGroup(int groupId, const std::string &name) override
    {
        heard.push_back("rename " + std::to_string(groupId) + " " + name);
    }
    void DeleteGroup(int groupId) override { heard.push_back("group " + std::to_string(groupId)); }
    static std::string Ids(int a, int b) { return std::to_string(a) + "/" + std::to_string(b); }
    std::vector<std::string> heard;
};

class ServerListPage : public uitest::ClientContextTest {
protected:
    void SetUp() override
    {
        ClientContextTest::SetUp();
        ASSERT_EQ(0, db_->Truncate({"qmnvr", "qmgroup"}, "orvclient"));
        LogIn(AddUser("boss", "boss-pass", CMS_AUTHORITY_ADMIN), CMS_AUTHORITY_ADMIN);
        page_ = std::make_unique<CNvrDevManagement>(notices_);
    }
    void TearDown() override
    {
        page_.reset();
        // A test that moved the table away puts it back.
        if (Scalar("SHOW TABLES FROM orvclient LIKE 'qmgroup_away'") == "qmgroup_away")
            db_->Sql("RENAME TABLE orvclient.qmgroup_away TO orvclient.qmgroup");
        ClientContextTest::TearDown();
    }
    int AddGroupRow(const std::string &name, const std::string &list, int user = 1)
    {
        db_->Sql("INSERT INTO orvclient.qmgroup (MNvrGroupName, MNvrIdList, MUserID) VALUES (" +
                 testsupport::Quote(name) + ", " + testsupport::Quote(list) + ", " + std::to_string(user) + ")");
        return atoi(Scalar("SELECT MAX(MNvrGroupID) FROM orvclient.qmgroup").c_str());
    }
    int AddServer(const std::string &name, int devType, int status)
    {
        int id = uitest::AddServerRow(name, "admin", 23606);
        db_->Sql("UPDATE orvclient.qmnvr SET MDevType = " + std::to_string(devType) +
                 ", MStatus = " + std::to_string(status) + " WHERE MNvrID = " + std::to_string(id));
        return id;
    }
    int Groups() { return atoi(Scalar("SELECT COUNT(*) FROM orvclient.qmgroup").c_str()); }
    std::vector<std::string> Column(int column)
    {
        std::vector<std::string> cells;
        for (int r = 0; r < page_->List()->GetItemCount(); r++)
            cells.push_back(page_->List()->GetItemText(r, column).toStdString());
        return cells;
    }
    // The name dialog that opens next gets this name, then OK.
    void NameNextGroup(const QString &name)
    {
        uitest::OnNextModal([name](QDialog *d) {
            CGroupName *dialog = qobject_cast<CGroupName *>(d);
            ASSERT_NE(nullptr, dialog);
            dialog->Field()->setText(name);
            dialog->OnOK();
        });
    }
    Notices notices_;
    std::unique_ptr<CNvrDevManagement> page_;
};

TEST_F(ServerListPage, AGroupShowsItsServersInListOrderAndDeletesThemOneByOne)
{
    int a = AddServer("alpha", 0, 1), b = AddServer("beta", 1, 0), c = AddServer("gamma", 5, 1);
    // Ids that are no number, or name no server, are passed over.
    std::string list = std::to_string(c) + ";x;" + std::to_string(a) + ";999;" + std::to_string(b);
    int group = AddGroupRow("Site 1", list);
    int empty = AddGroupRow("Site 2", "998");

    page_->SetGroup(group);
    EXPECT_EQ(page_->Title(), "Server Management--Site 1");
    EXPECT_EQ(Column(0), (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(Column(1), (std::vector<std::string>{"gamma", "alpha", "beta"}));
    EXPECT_EQ(Column(3), (std::vector<std::string>{"23606", "23606", "23606"}));
    EXPECT_EQ(Column(4), (std::vector<std::string>{"", "deskhub", "Others"}));

    // The menu: on empty space only Search and Add; on a row no Add, and
    // Config only for a server on line (read again, not as listed).
    struct MenuCase {
        int row;
        const char *status;   // set on gamma before the menu opens
        std::map<unsigned, bool> enabled;
    } menus[] = {
        {-1, nullptr,
         {{ID_NVR_MENU_SEARCH, true}, {ID_NVR_MENU_ADD, true}, {ID_NVR_MENU_EDIT, false},
          {ID_NVR_MENU_DELETE, false}, {ID_NVR_MENU_CONFIG, false}}},
        {0, "1", {{ID_NVR_MENU_ADD, false}, {ID_NVR_MENU_EDIT, true}, {ID_NVR_MENU_DELETE, true}, {ID_NVR_MENU_CONFIG, true}}},
        {0, "0", {{ID_NVR_MENU_CONFIG, false}}},
        {0, "-1", {{ID_NVR_MENU_CONFIG, false}}},
    };
    for (const MenuCase &m : menus) {
        if (m.status)
            db_->Sql(std::string("UPDATE orvclient.qmnvr SET MStatus = ") + m.status +
                     " WHERE MNvrID = " + std::to_string(c));
        std::unique_ptr<QMenu> menu(page_->MakeMenu(m.row));
        for (auto [id, enabled] : m.enabled) {
            QAction *action = uitest::Ctrl<QAction>(menu.get(), id);
            ASSERT_NE(nullptr, action);
            EXPECT_EQ(action->isEnabled(), enabled) << "row " << m.row << " entry " << id;
        }
    }

    // Config and Edit need a row; Config tells the page which server.
    QSignalSpy config(page_.get(), &CNvrDevManagement::configServer);
    page_->OnConfig();
    page_->OnEdit();
    EXPECT_EQ(boxes_.shown, (std::vector<std::string>{"300013", "300013"}));
    page_->List()->SetItemSelected(2, true);
    page_->List()->SetItemSelected(0, true);
    page_->OnConfig();
    ASSERT_EQ(config.size(), 1);
    EXPECT_EQ(config[0][0].toInt(), group);
    EXPECT_EQ(config[0][1].toInt(), c); // the first selected in list order

    // Delete: No keeps all; Yes tells each selected server in list order.
    boxes_.Clear();
    page_->OnDelete();
    EXPECT_TRUE(notices_.heard.empty());
    boxes_.answers["300007"] = BOX_ANSWER_YES;
    page_->OnDelete();
    EXPECT_EQ(notices_.heard,
              (std::vector<std::string>{"device " + Notices::Ids(c, group), "device " + Notices::Ids(b, group)}));
    EXPECT_EQ(Column(1), (std::vector<std::string>{"alpha"}));

    // A restricted user is refused before anything else.
    notices_.heard.clear();
    LogIn(AddUser("op", "op-pass", CMS_AUTHORITY_RESTRICTED), CMS_AUTHORITY_RESTRICTED);
    page_->List()->SetItemSelected(0, true);
    boxes_.Clear();
    page_->OnDelete();
    EXPECT_EQ(boxes_.shown, (std::vector<std::string>{"900143"}));
    EXPECT_TRUE(notices_.heard.empty());

    page_->SetGroup(empty);
    EXPECT_EQ(page_->List()->GetItemCount(), 0);
}

TEST_F(ServerListPage, GroupsAreCheckedWholeAndStoredOrRefusedWithTheirMessage)
{
    // Ten groups of several users: no eleventh, and no name asked.
    for (int i = 0; i < 10; i++)
        AddGroupRow("g" + std::to_string(i), "", i % 3 + 1);
    boxes_.Clear();
    page_->AddGroup();
    EXPECT_EQ(boxes_.shown, (std::vector<std::string>{"900211"}));
    EXPECT_EQ(Groups(), 10);
    db_->Sql("DELETE FROM orvclient.qmgroup WHERE MNvrGroupName <> 'g0'");

    // Names as a table: stored whole (quotes and 64 CJK characters too), a
    // taken one refused.
    QString cjk = QString(64, QChar(0x76D1));
    struct NameCase {
        QString name;
        const char *box;      // "" none
        bool stored;
    } names[] = {
        {"North", "", true},
        {"north\"s \\ yard", "", true},
        {cjk, "", true},
        {"North", "900145", false},
        {"g0", "900145", false},
    };
    auto named = [&](const QString &name) {
        return atoi(Scalar("SELECT COUNT(*) FROM orvclient.qmgroup WHERE MNvrGroupName = " +
                           testsupport::Quote(name.toStdString()))
                        .c_str());
    };
    for (const NameCase &n : names) {
        boxes_.Clear();
        notices_.heard.clear();
        int before = named(n.name);
        NameNextGroup(n.name);
        page_->AddGroup();
        std::string expected = n.box;
        EXPECT_EQ(boxes_.shown, expected.empty() ? std::vector<std::string>{} : std::vector<std::string>{expected})
            << n.name.toStdString();
        EXPECT_EQ(named(n.name), before + (n.stored ? 1 : 0)) << n.name.toStdString();
        if (n.stored) {
            int id = atoi(Scalar("SELECT MNvrGroupID FROM orvclient.qmgroup WHERE MNvrGroupName = " +
                                 testsupport::Quote(n.name.toStdString()) + " AND MUserID = " +
                                 std::to_string(context_->nCmsUserID.load()))
                              .c_str());
            EXPECT_EQ(notices_.heard, (std::vector<std::string>{"add " + std::to_string(id) + " " + n.name.toStdString()}));
        } else {
            EXPECT_TRUE(notices_.heard.empty());
        }
    }
    EXPECT_EQ(Scalar("SELECT CHAR_LENGTH(MNvrGroupName) FROM orvclient.qmgroup WHERE MNvrGroupName LIKE '" +
                     cjk.left(3).toStdString() + "%'"),
              "64");

    // Renames: its own name writes and tells nothing; a taken one is refused; a new one follows in the title.
    int north = atoi(Scalar("SELECT MNvrGroupID FROM orvclient.qmgroup WHERE MNvrGroupName = 'North'").c_str());
    page_->SetGroup(north);
    struct RenameCase {
        QString name;
        const char *box;
        const char *heard;
        const char *title;
    } renames[] = {
        {"North", "", "", "Server Management--North"},
        {"g0", "900145", "", "Server Management--North"},
        {"South", "", "rename", "Server Management--South"},
    };
    for (const RenameCase &r : renames) {
        boxes_.Clear();
        notices_.heard.clear();
        page_->RenameGroup(north, r.name);
        std::string box = r.box;
        EXPECT_EQ(boxes_.shown, box.empty() ? std::vector<std::string>{} : std::vector<std::string>{box});
        EXPECT_EQ(notices_.heard.size(), std::string(r.heard).empty() ? 0u : 1u) << r.name.toStdString();
        EXPECT_EQ(page_->Title().toStdString(), r.title);
    }

    // A write that does not go through says so and tells nothing.
    db_->Sql("RENAME TABLE orvclient.qmgroup TO orvclient.qmgroup_away");
    boxes_.Clear();
    notices_.heard.clear();
    page_->RenameGroup(north, "West");
    page_->AddGroup(); // refused at the count, before the name is asked
    EXPECT_EQ(boxes_.shown, (std::vector<std::string>{"680009", "680009"}));
    EXPECT_TRUE(notices_.heard.empty());
    db_->Sql("RENAME TABLE orvclient.qmgroup_away TO orvclient.qmgroup");
}

TEST_F(ServerListPage, DeletingAGroupTellsItsServersThenTheGroupAndTheLastStays)
{
    int a = AddServer("alpha", 0, 1), b = AddServer("beta", 0, 1);
    int keep = AddGroupRow("Keep", "");
    int gone = AddGroupRow("Gone", std::to_string(b) + ";" + std::to_string(a));

    boxes_.Clear();
    page_->DeleteGroup(gone); // the question's safe answer is No
    EXPECT_EQ(boxes_.shown, (std::vector<std::string>{"900127"}));
    EXPECT_EQ(Groups(), 2);
    EXPECT_TRUE(notices_.heard.empty());

    boxes_.answers["900127"] = BOX_ANSWER_YES;
    page_->DeleteGroup(gone);
    EXPECT_EQ(notices_.heard, (std::vector<std::string>{"device " + Notices::Ids(b, gone),
                                                        "device " + Notices::Ids(a, gone),
                                                        "group " + std::to_string(gone)}));
    EXPECT_EQ(Groups(), 1);
    EXPECT_EQ(LogRows(LOG_FUN_DELETE), 1);

    boxes_.Clear();
    notices_.heard.clear();
    page_->DeleteGroup(keep);
    EXPECT_EQ(boxes_.shown, (std::vector<std::string>{"900128"}));
    EXPECT_EQ(Groups(), 1);
    EXPECT_TRUE(notices_.heard.empty());
}

} // namespace
