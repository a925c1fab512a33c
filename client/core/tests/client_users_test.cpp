// Client users' passwords are PBKDF2 hashes; a clear row logs in once and is
// rewritten; users without a password get the default one; the rights refuse
// anyone but an administrator (client) or an administrator or operator
// (server); the checks of a new password come in their order.
#include <gtest/gtest.h>

#include "CPasswordHash.h"
#include "ClientDBTest.h"
#include "CmsUsers.h"

using namespace clientcore;

namespace {

TEST(PasswordHash, TheRoundsComeFromTheSetting)
{
    unsetenv("DESKVIEW_PASSWORD_HASH_ROUNDS");
    EXPECT_EQ(600000, CPasswordHash::DefaultRounds());
    setenv("DESKVIEW_PASSWORD_HASH_ROUNDS", "10", 1);
    EXPECT_EQ(1000, CPasswordHash::DefaultRounds()) << "never fewer than 1000";
    EXPECT_EQ(0u, CPasswordHash::Hash("x").find("pbkdf2-sha256$1000$"));
    setenv("DESKVIEW_PASSWORD_HASH_ROUNDS", "1000", 1);
}

TEST(PasswordHash, ChecksAgainstTheStoredForm)
{
    std::string hash = CPasswordHash::Hash("secret-1", 1000);
    ASSERT_EQ(0u, hash.find("pbkdf2-sha256$1000$"));
    EXPECT_NE(hash, CPasswordHash::Hash("secret-1", 1000)) << "a fresh salt each time";
    EXPECT_EQ(PasswordCheck::Right, CPasswordHash::Check(CPasswordHash::Hash("s", 1).c_str(), "s"));

    struct Case {
        const char *stored;
        const char *typed;
        PasswordCheck expected;
    } cases[] = {
        {hash.c_str(), "secret-1", PasswordCheck::Right},
        {hash.c_str(), "secret-2", PasswordCheck::Wrong},
        {hash.c_str(), "", PasswordCheck::Wrong},
        {"plain", "plain", PasswordCheck::RightClear},
        {"plain", "plain ", PasswordCheck::Wrong},
        {"", "", PasswordCheck::Wrong},
        {"", "x", PasswordCheck::Wrong},
        {PASSWORD_UNUSABLE, "!", PasswordCheck::Wrong},
        {"pbkdf2-sha256$", "", PasswordCheck::Wrong},
        {"pbkdf2-sha256$0$AAAA$AAAA", "a", PasswordCheck::Wrong},
        {"pbkdf2-sha256$99999999$AAAAAAAAAAAAAAAAAAAAAA==$AAAA", "a", PasswordCheck::Wrong},
        {"pbkdf2-sha256$1000$not*base64$AAAA", "a", PasswordCheck::Wrong},
        {"pbkdf2-sha256$1000$AAAAAAAAAAAAAAAAAAAAAA==$AAAA", "a", PasswordCheck::Wrong},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.expected, CPasswordHash::Check(c.stored, c.typed)) << c.stored << " / " << c.typed;
}

class ClientUsers : public ClientDBTest {
protected:
    void SetUp() override
    {
        setenv("DESKVIEW_PASSWORD_HASH_ROUNDS", "1000", 1);
        ClientDBTest::SetUp();
        Empty({"orvclient.qmuser"});
    }
    int AddUser(const char *name, const char *password, int authority)
    {
        db_->Sql("INSERT INTO orvclient.qmuser (MCmsName, MCmsPassword, MAuthority) VALUES (" +
                 testsupport::Quote(name) + ", " + testsupport::Quote(password) + ", " + std::to_string(authority) +
                 ")");
        return atoi(Scalar("SELECT MUserID FROM orvclient.qmuser WHERE MCmsName = " + testsupport::Quote(name)).c_str());
    }
    std::string Stored(int id)
    {
        return Scalar("SELECT MCmsPassword FROM orvclient.qmuser WHERE MUserID = " + std::to_string(id));
    }
};

TEST_F(ClientUsers, LoginTable)
{
    int admin = AddUser("admin", CPasswordHash::Hash("right-pass", 1000).c_str(), 0);
    AddUser("o'brien", CPasswordHash::Hash("it's \\ mine", 1000).c_str(), 1);
    struct Case {
        const char *name;
        const char *password;
        LoginResult expected;
    } cases[] = {
        {"admin", "right-pass", LoginResult::Accepted},
        {"admin", "wrong-pass", LoginResult::Refused},
        {"admin", "", LoginResult::Refused},
        {"nobody", "right-pass", LoginResult::Refused},
        {"ADMIN", "right-pass", LoginResult::Refused},
        {"o'brien", "it's \\ mine", LoginResult::Accepted},
    };
    for (const Case &c : cases) {
        ClientUserRow row = {};
        EXPECT_EQ(c.expected, CheckCmsLogin(local_, c.name, c.password, &row)) << c.name << " / " << c.password;
        if (c.expected == LoginResult::Accepted)
            EXPECT_STREQ(c.name, row.MCmsName);
    }
    ClientUserRow row = {};
    ASSERT_EQ(LoginResult::Accepted, CheckCmsLogin(local_, "admin", "right-pass", &row));
    EXPECT_EQ(admin, row.MUserID);
    EXPECT_EQ(0, row.MAuthority);
}

TEST_F(ClientUsers, AClearRowLogsInOnceAndIsRewrittenAsAHash)
{
    int id = AddUser("old", "clear-text", 0);
    ClientUserRow row = {};
    EXPECT_EQ(LoginResult::Refused, CheckCmsLogin(local_, "old", "clear-tex", &row));
    EXPECT_EQ("clear-text", Stored(id)) << "a refused login changes nothing";
    ASSERT_EQ(LoginResult::Accepted, CheckCmsLogin(local_, "old", "clear-text", &row));
    std::string stored = Stored(id);
    EXPECT_TRUE(CPasswordHash::IsHash(stored.c_str())) << stored;
    EXPECT_EQ(std::string::npos, stored.find("clear-text"));
    EXPECT_EQ(LoginResult::Accepted, CheckCmsLogin(local_, "old", "clear-text", &row));
    EXPECT_TRUE(VerifyCmsUserPassword(local_, id, "clear-text"));
    EXPECT_FALSE(VerifyCmsUserPassword(local_, id, "other"));
}

TEST_F(ClientUsers, UsersWithoutAPasswordGetTheDefaultOne)
{
    int a = AddUser("admin", "", 0);
    int b = AddUser("second", "", 1);
    int c = AddUser("kept", CPasswordHash::Hash("own-pass", 1000).c_str(), 1);
    std::string kept = Stored(c);
    EXPECT_EQ(2, GiveDefaultPasswords(local_, "12345678"));
    ClientUserRow row = {};
    EXPECT_EQ(LoginResult::Accepted, CheckCmsLogin(local_, "admin", "12345678", &row));
    EXPECT_EQ(LoginResult::Accepted, CheckCmsLogin(local_, "second", "12345678", &row));
    EXPECT_TRUE(CPasswordHash::IsHash(Stored(a).c_str()));
    EXPECT_TRUE(CPasswordHash::IsHash(Stored(b).c_str()));
    EXPECT_EQ(kept, Stored(c));
    EXPECT_EQ(0, GiveDefaultPasswords(local_, "12345678"));
    EXPECT_TRUE(IsDefaultPassword("12345678", "12345678"));
    EXPECT_FALSE(IsDefaultPassword("12345679", "12345678"));
    EXPECT_FALSE(IsDefaultPassword("", ""));
}

TEST_F(ClientUsers, ARestrictedAccountIsMadeOnceWithoutAUsablePassword)
{
    AddUser("admin", "", 0);
    ASSERT_EQ(0, EnsureRestrictedAccount(local_));
    ASSERT_EQ(0, EnsureRestrictedAccount(local_));
    EXPECT_EQ("1", Scalar("SELECT COUNT(*) FROM orvclient.qmuser WHERE MAuthority = 1"));
    int view = atoi(Scalar("SELECT MUserID FROM orvclient.qmuser WHERE MCmsName = 'view'").c_str());
    ASSERT_GT(view, 0);
    EXPECT_EQ(1, GiveDefaultPasswords(local_, "12345678")) << "only admin had an empty password";
    EXPECT_FALSE(VerifyCmsUserPassword(local_, view, "12345678"));
    ASSERT_EQ(0, SetCmsUserPassword(local_, view, "viewer-1"));
    EXPECT_TRUE(VerifyCmsUserPassword(local_, view, "viewer-1"));
}

TEST(Rights, OnlyTheRanksThatMayChange)
{
    struct Case {
        int authority;
        bool client;
        bool server;
    } cases[] = {{0, true, true}, {1, false, true}, {2, false, false}, {3, false, false}, {-1, false, false}};
    for (const Case &c : cases) {
        EXPECT_EQ(c.client, CmsUserMayChange(c.authority)) << c.authority;
        EXPECT_EQ(c.server, ServerAccountMayChange(c.authority)) << c.authority;
    }
}

TEST(Rights, ANewPasswordIsCheckedInOrder)
{
    struct Case {
        bool asked;
        bool verifies;
        const char *fresh;
        const char *check;
        PasswordChangeError expected;
    } cases[] = {
        {true, false, "short", "other", PasswordChangeError::OldInvalid},
        {true, true, "short", "other", PasswordChangeError::TooShort},
        {false, false, "12345", "12345", PasswordChangeError::TooShort},
        {false, false, "123456", "123457", PasswordChangeError::Mismatch},
        {false, false, "123456", "123456", PasswordChangeError::None},
        {true, true, "a-32-character-password-is-fine!", "a-32-character-password-is-fine!",
         PasswordChangeError::None},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.expected, CheckPasswordChange(c.asked, c.verifies, c.fresh, c.check)) << c.fresh;
}

} // namespace
