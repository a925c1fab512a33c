// What the server user pages show, offer and refuse: visibility and
// deletion by rank, the 20-user limit, the editor's types, the old password,
// the viewer's cameras, and the order of the editor's checks.
#include <gtest/gtest.h>

#include "ServerUsers.h"

using namespace clientcore;

namespace {

UserInfo User(int id, int authority)
{
    UserInfo u = {};
    u.MUserID = id;
    u.MAuthority = authority;
    return u;
}

TEST(ServerUserRules, VisibilityAndDeletionByRank)
{
    struct Case {
        ServerAccount account;
        UserInfo user;
        bool shown;
        bool deletable;
    } cases[] = {
        {{1, 0}, User(1, 0), true, false},   // the account itself
        {{1, 0}, User(2, 0), false, false},  // another administrator
        {{1, 0}, User(3, 1), true, true},
        {{1, 0}, User(4, 2), true, true},
        {{5, 1}, User(5, 1), true, false},
        {{5, 1}, User(6, 1), false, false},  // an operator of equal rank
        {{5, 1}, User(7, 2), true, true},
        {{5, 1}, User(1, 0), false, false},
        {{8, 2}, User(8, 2), true, false},
        {{8, 2}, User(9, 2), false, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.shown, IsServerUserShown(c.account, c.user)) << c.account.authority << " sees " << c.user.MUserID;
        EXPECT_EQ(c.deletable, IsServerUserDeletable(c.account, c.user))
            << c.account.authority << " deletes " << c.user.MUserID;
    }
}

TEST(ServerUserRules, TheTwentiethMayBeAddedNotTheTwentyFirst)
{
    EXPECT_TRUE(MayAddServerUser(19));
    EXPECT_FALSE(MayAddServerUser(20));
    EXPECT_FALSE(MayAddServerUser(-1)) << "a failed count adds nothing";
}

TEST(ServerUserRules, EditorTypes)
{
    struct Case {
        int account;
        bool adding;
        int edited;
        std::vector<int> offered;
        bool enabled;
        bool nameLocked;
        bool oldAsked;
    } cases[] = {
        {0, true, 0, {1, 2}, true, false, false},
        {1, true, 0, {2}, false, false, false},
        {0, false, 0, {0}, false, true, true},
        {0, false, 1, {1, 2}, true, false, false},
        {0, false, 2, {1, 2}, true, false, false},
        {1, false, 1, {1}, false, false, true},
        {1, false, 2, {2}, false, false, false},
    };
    for (const Case &c : cases) {
        EditorTypes t = ServerEditorTypes(c.account, c.adding, c.edited);
        EXPECT_EQ(c.offered, t.authorities) << c.account << (c.adding ? " adds" : " edits ") << c.edited;
        EXPECT_EQ(c.enabled, t.enabled);
        EXPECT_EQ(c.nameLocked, t.nameLocked);
        if (!c.adding)
            EXPECT_EQ(c.oldAsked, ServerEditorAsksOldPassword(c.account, c.edited));
    }
    EXPECT_FALSE(ServerEditorCamerasEnabled(0, 0));
    EXPECT_TRUE(ServerEditorCamerasEnabled(0, 1));
    EXPECT_FALSE(ServerEditorCamerasEnabled(1, 1));
}

TEST(ServerUserRules, AViewerSeesTheCamerasOfItsList)
{
    std::set<int> list = ParseCameraIdList("11;12");
    EXPECT_EQ((std::set<int>{11, 12}), list);
    EXPECT_FALSE(IsCameraTicked(2, list, 1)) << "1 is not 11";
    EXPECT_TRUE(IsCameraTicked(2, list, 12));
    EXPECT_TRUE(IsCameraTicked(1, list, 1)) << "an operator has every camera";
    EXPECT_EQ((std::set<int>{1, 3}), ParseCameraIdList("1;;x;3;"));
    EXPECT_TRUE(ParseCameraIdList("").empty());
    EXPECT_EQ("3;7;12", JoinCameraIdList({3, 7, 12}));
    EXPECT_EQ("", JoinCameraIdList({}));
}

TEST(ServerUserRules, TheEditorChecksInOrder)
{
    auto taken = [](const QString &name) { return name == "taken"; };
    auto form = [](bool adding, const char *name, const char *fresh, const char *confirm) {
        ServerUserForm f;
        f.adding = adding;
        f.name = name;
        f.originalName = "taken";
        f.newPassword = fresh;
        f.confirm = confirm;
        f.storedPassword = "stored";
        return f;
    };
    struct Case {
        ServerUserForm f;
        ServerUserError expected;
    } cases[] = {
        {form(true, " ", "123456", "123456"), ServerUserError::MissingInput},
        {form(true, "new", "", "123456"), ServerUserError::MissingInput},
        {form(true, "taken", "12", "34"), ServerUserError::NameExists},
        {form(false, "taken", "12345", "12345"), ServerUserError::PasswordTooShort},
        {form(true, "new", "123456", "654321"), ServerUserError::Mismatch},
        {form(true, "new", "123456", "123456"), ServerUserError::None},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.expected, CheckServerUserForm(c.f, taken)) << c.f.name.toStdString();
    ServerUserForm edit = form(false, "taken", "123456", "123456");
    edit.oldAsked = true;
    edit.oldPassword = "wrong";
    EXPECT_EQ(ServerUserError::OldInvalid, CheckServerUserForm(edit, taken));
    edit.oldPassword = "stored";
    EXPECT_EQ(ServerUserError::None, CheckServerUserForm(edit, taken)) << "keeping the name is no clash";
}

} // namespace
