// The server user page on a server's real orvserver.qmuser, reached as the
// frame reaches it: which users each kind of account sees, Add under the
// same rights as Edit and Delete, the twentieth user the last, the editor
// writing the row and telling the server, and Delete never taking the
// account itself or a user of its own rank.
#include <QComboBox>
#include <QLineEdit>

#include "CReportCtrl.h"
#include "CmsUsers.h"
#include "CUserConfigDlg.h"
#include "CUserManage.h"
#include "UiTestSupport.h"

using namespace clientui;
using uitest::Ctrl;

namespace {

// Checks the user list of one server by opening CUserConfigDlg on a row from AddServerRow, whose
// account name decides what is listed and what may be done. SetUp leaves both user tables empty
// but for one client administrator, then a test inserts server users by SQL, calls the page's
// handlers directly and compares the list with the table. The editor is modal, so its handler goes
// to OnNextModal before OnAdd is called. Message boxes are looked up by number in boxes_, and
// access_ counts how often the server was told of a change.
class ServerUsersPage : public uitest::ClientContextTest {
protected:
    void SetUp() override
    {
        ClientContextTest::SetUp();
        // Emptying the tables lets the tests compare absolute row counts. ASSERT in SetUp also
        // keeps gtest from running the test body when this fails.
        ASSERT_EQ(0, db_->Truncate({"orvclient.qmnvr", "orvserver.qmuser"}));
        LogIn(AddUser("boss", "boss-pass", CMS_AUTHORITY_ADMIN), CMS_AUTHORITY_ADMIN);
    }
    int AddServerUser(const std::string &name, int authority)
    {
        db_->Sql("INSERT INTO orvserver.qmuser (MUsername, MPassword, MAuthority, MIPCIDList) VALUES (" +
                 testsupport::Quote(name) + ", 'secret1', " + std::to_string(authority) + ", '')");
        // The highest id is taken as that of the row just inserted, which holds as long as ids
        // only grow.
        return atoi(Scalar("SELECT MAX(MUserID) FROM orvserver.qmuser").c_str());
    }
    std::vector<std::string> Listed(CUserConfigDlg &page)
    {
        std::vector<std::string> names;
        // Column 1 holds the user name. Names are collected in row order, so comparing with Listed
        // checks the order as well as the members.
        for (int r = 0; r < page.List()->GetItemCount(); r++)
            names.push_back(page.List()->GetItemText(r, 1).toStdString());
        return names;
    }
    // Counts the table and not the list, so users the page hides are included: admin sees three
    // names while this returns 4.
    int ServerUsers() { return atoi(Scalar("SELECT COUNT(*) FROM orvserver.qmuser").c_str()); }
    // Four users, one of each rank and a second administrator.
    void FourUsers()
    {
        AddServerUser("admin", SERVER_AUTHORITY_ADMIN);
        // Equal in rank to admin, so it must stay out of admin's list; without this row, a page
        // that showed equal ranks would still pass.
        AddServerUser("admin2", SERVER_AUTHORITY_ADMIN);
        AddServerUser("oper", SERVER_AUTHORITY_OPERATOR);
        AddServerUser("viewer", SERVER_AUTHORITY_VIEWER);
    }
    // gtest builds a new fixture object for each test, and this member with it, so userChanged is
    // compared with 1 and not with a difference.
    uitest::TestServerAccess access_;
};

TEST_F(ServerUsersPage, EachAccountSeesItselfAndTheRanksBelow)
{
    FourUsers();
    struct Case {
        const char *account;
        std::vector<std::string> listed;
    } cases[] = {
        {"admin", {"admin", "oper", "viewer"}},
        {"oper", {"oper", "viewer"}},
        {"viewer", {"viewer"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.account);
        CUserConfigDlg page(uitest::AddServerRow(std::string("hub-") + c.account, c.account));
        EXPECT_EQ(c.listed, Listed(page));
    }
}

TEST_F(ServerUsersPage, AddNeedsTheRightsEditAndDeleteNeed)
{
    FourUsers();
    // Two rights are needed at once. The viewer row fails on the server rank although the client
    // user is an administrator; the last row fails on the client authority although the server
    // account is admin.
    struct Case {
        const char *account;
        int cmsAuthority;
        bool editorOpens;
    } cases[] = {
        {"admin", CMS_AUTHORITY_ADMIN, true},
        {"oper", CMS_AUTHORITY_ADMIN, true},
        {"viewer", CMS_AUTHORITY_ADMIN, false},
        {"admin", CMS_AUTHORITY_RESTRICTED, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.account) + " / client authority " + std::to_string(c.cmsAuthority));
        context_->nCmsUserAuthority = c.cmsAuthority;
        CUserConfigDlg page(uitest::AddServerRow(std::string("hub-") + c.account, c.account));
        bool opened = false;
        uitest::OnNextModal(
            [&](QDialog *dialog) {
                opened = qobject_cast<CUserManage *>(dialog) != nullptr;
                dialog->reject();
            },
            500);
        // Drops what earlier passes recorded, or an old 900143 would satisfy Saw in this one.
        boxes_.Clear();
        page.OnAdd();
        // Pumps for 600, longer than the 500 given to OnNextModal, because the handler holds
        // opened by reference and that variable ends with this pass of the loop.
        uitest::Pump(600);
        EXPECT_EQ(c.editorOpens, opened);
        EXPECT_EQ(!c.editorOpens, boxes_.Saw("900143"));
        if (!c.editorOpens) {
            boxes_.Clear();
            // Edit needs a selected row. The last one exists for every account here: the viewer
            // sees just itself, so the index is 1 - 1 = 0.
            page.List()->SetItemSelected(page.List()->GetItemCount() - 1, true);
            page.OnEdit();
            EXPECT_TRUE(boxes_.Saw("900143")) << "Edit refuses alike";
        }
    }
    EXPECT_EQ(4, ServerUsers());
}

TEST_F(ServerUsersPage, TheEditorAddsTheUserAndTellsTheServer)
{
    FourUsers();
    CUserConfigDlg page(uitest::AddServerRow("hub", "admin"));
    uitest::OnNextModal([](QDialog *dialog) {
        Ctrl<QLineEdit>(dialog, IDC_USER_NAME)->setText("guard");
        Ctrl<QLineEdit>(dialog, IDC_USER_NEW)->setText("guard-pass");
        Ctrl<QLineEdit>(dialog, IDC_USER_CONFIRM)->setText("guard-pass");
        Ctrl<QComboBox>(dialog, IDC_USER_TYPE)->setCurrentIndex(1);   // viewer
        static_cast<CUserManage *>(dialog)->OnOK();
    });
    page.OnAdd();
    EXPECT_EQ((std::vector<std::string>{"admin", "oper", "viewer", "guard"}), Listed(page));
    // The stored authority is not the combo index: entry 1 of the type box is written as 2.
    EXPECT_EQ("2", Scalar("SELECT MAuthority FROM orvserver.qmuser WHERE MUsername = 'guard'"));
    EXPECT_EQ(1, access_.userChanged);
}

TEST_F(ServerUsersPage, TheTwentyFirstUserIsRefused)
{
    AddServerUser("admin", SERVER_AUTHORITY_ADMIN);
    // Starts at 2 because admin is already the first row. With a limit of 20 the loop ends at
    // user20, the row deleted further down.
    for (int i = 2; i <= SERVER_USER_LIMIT; i++)
        AddServerUser("user" + std::to_string(i), SERVER_AUTHORITY_VIEWER);
    CUserConfigDlg page(uitest::AddServerRow("hub", "admin"));
    bool opened = false;
    uitest::OnNextModal(
        [&](QDialog *dialog) {
            opened = true;
            dialog->reject();
        },
        500);
    page.OnAdd();
    uitest::Pump(600);
    EXPECT_FALSE(opened);
    EXPECT_TRUE(boxes_.Saw("400006"));
    EXPECT_EQ(SERVER_USER_LIMIT, ServerUsers());

    // One fewer, and the editor opens.
    db_->Sql("DELETE FROM orvserver.qmuser WHERE MUsername = 'user20'");
    uitest::OnNextModal(
        [&](QDialog *dialog) {
            opened = true;
            dialog->reject();
        },
        2000);
    // The row was deleted behind the page's back and Fill is not called, so OnAdd has to count the
    // table again at this moment.
    page.OnAdd();
    EXPECT_TRUE(opened);
}

TEST_F(ServerUsersPage, DeleteTakesOnlyLowerRanksAndNeverTheAccount)
{
    FourUsers();
    CUserConfigDlg page(uitest::AddServerRow("hub", "oper"));
    ASSERT_EQ((std::vector<std::string>{"oper", "viewer"}), Listed(page));
    // Row 0 is the account itself. It is selected on purpose: Delete must pass over it and still
    // take the viewer in row 1.
    page.List()->SetItemSelected(0, true);
    page.List()->SetItemSelected(1, true);
    boxes_.answers["300008"] = BOX_ANSWER_YES;
    page.OnDelete();
    EXPECT_EQ((std::vector<std::string>{"oper"}), Listed(page));
    EXPECT_EQ("0", Scalar("SELECT COUNT(*) FROM orvserver.qmuser WHERE MUsername = 'viewer'"));
    EXPECT_EQ(3, ServerUsers()) << "the account and both administrators stay";
    // One Delete over two selected rows sends one notice.
    EXPECT_EQ(1, access_.userChanged);

    CUserConfigDlg viewerPage(uitest::AddServerRow("hub-v", "viewer"));
    // The viewer row was deleted above and this page opened without it. The row is inserted again,
    // and Fill brings it into the list so that row 0 can be selected; the table goes from 3 rows
    // to 4.
    AddServerUser("viewer", SERVER_AUTHORITY_VIEWER);
    viewerPage.Fill();
    viewerPage.List()->SetItemSelected(0, true);
    boxes_.Clear();
    viewerPage.OnDelete();
    EXPECT_TRUE(boxes_.Saw("680009")) << "a viewer deletes nobody";
    EXPECT_EQ(4, ServerUsers());
}

} // namespace
