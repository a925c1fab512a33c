// The server user page against a real deskhub: a user deleted on the page is
// told to the server and refused at its next login, while the account that
// deleted it logs in as before.
#include "CReportCtrl.h"
#include "CUserConfigDlg.h"
#include "CmsUsers.h"
#include "DeskhubProcess.h"
#include "UiTestSupport.h"

using namespace clientui;

namespace {

const char kHost[] = "127.0.0.1";

class ServerUsersOnDeskhub : public uitest::ClientContextTest {
protected:
    void SetUp() override
    {
        ClientContextTest::SetUp();
        ASSERT_EQ(0, db_->Truncate({"orvclient.qmnvr", "orvserver.qmuser"}));
        LogIn(AddUser("boss", "boss-pass", CMS_AUTHORITY_ADMIN), CMS_AUTHORITY_ADMIN);
        testsupport::AddUser("hubadmin", "hubPass1", 0);
        testsupport::AddUser("guard", "guardPass1", 2);
        e2e::FreshServerPort();
        ASSERT_TRUE(server_.Start()) << server_.Log();
    }
    e2e::DeskhubProcess server_;
};

TEST_F(ServerUsersOnDeskhub, ADeletedUserIsRefusedAtItsNextLogin)
{
    {
        e2e::TestClient guard;
        ASSERT_EQ(SRV_LOGIN_SUCCESS, guard.Login(kHost, server_.port(), "guard", "guardPass1"));
    }
    // The client's link to the server: its account logged in, and the notice
    // of changed users sent on it.
    e2e::TestClient link;
    ASSERT_EQ(SRV_LOGIN_SUCCESS, link.Login(kHost, server_.port(), "hubadmin", "hubPass1"));
    uitest::TestServerAccess access;
    access.onUserChanged = [&](int) {
        link.Send(kHost, server_.port(), EncodeCodeOnly(CLT_USER_CHANGED));
        return 0;
    };
    CUserConfigDlg page(uitest::AddServerRow("hub", "hubadmin", server_.port()));
    int guardRow = -1;
    for (int r = 0; r < page.List()->GetItemCount(); r++)
        if (page.List()->GetItemText(r, 1) == "guard")
            guardRow = r;
    ASSERT_GE(guardRow, 0);
    page.List()->SetItemSelected(guardRow, true);
    boxes_.answers["300008"] = BOX_ANSWER_YES;
    page.OnDelete();
    EXPECT_EQ(1, access.userChanged);

    int answer = 0;
    EXPECT_TRUE(testsupport::WaitFor(
        [&] {
            e2e::TestClient again;
            answer = again.Login(kHost, server_.port(), "guard", "guardPass1");
            return answer == SRV_LOGIN_FAIL;
        },
        std::chrono::seconds(10)))
        << "last answer " << answer;
    e2e::TestClient admin;
    EXPECT_EQ(SRV_LOGIN_SUCCESS, admin.Login(kHost, server_.port(), "hubadmin", "hubPass1"));
}

} // namespace
