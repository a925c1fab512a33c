// The automatic login's password comes in a private file of the user's own,
// read once and deleted; anything else is refused and leaves the dialog.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "LoginHandOver.h"
#include "TestSupport.h"

using namespace clientcore;

namespace {

// lstat looks at the path itself and doesn't follow it, so for the symbolic link case this asks
// whether the link is still there, not its target.
bool Exists(const std::string &path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

TEST(LoginHandOver, TheFileIsPrivateReadOnceAndDeleted)
{
    testsupport::TempDir dir("handover");
    // The quotes and the closing backslash would show up changed if either the writer or the
    // reader escaped anything.
    std::string path = WriteLoginHandOver(dir.path(), "it's a \"secret\"\\");
    ASSERT_FALSE(path.empty());
    struct stat st;
    ASSERT_EQ(0, stat(path.c_str(), &st));
    EXPECT_EQ(0600u, st.st_mode & 0777);
    std::string password;
    ASSERT_TRUE(ReadLoginHandOver(path, &password));
    EXPECT_EQ("it's a \"secret\"\\", password) << "raw, not escaped";
    EXPECT_FALSE(Exists(path));
    // The successful read deleted the file, so the same path now fails like a missing one.
    EXPECT_FALSE(ReadLoginHandOver(path, &password)) << "read once";
}

TEST(LoginHandOver, FilesThatAreNotPrivateAreRefused)
{
    testsupport::TempDir dir("handover");
    struct Case {
        const char *what;
        std::function<std::string()> make;
        // Whether the path is still there after the refusal. Refused files are left in place, so
        // this is false only for the path that never existed.
        bool kept;
    } cases[] = {
        {"readable by others",
         [&] {
             std::string p = dir / "open";
             testsupport::WriteFile(p, "pw");
             chmod(p.c_str(), 0644);
             return p;
         },
         true},
        {"a symbolic link",
         [&] {
             // The target is a proper hand-over file, so being a link is the only ground for
             // refusing the path.
             std::string target = WriteLoginHandOver(dir.path(), "pw");
             std::string p = dir / "link";
             symlink(target.c_str(), p.c_str());
             return p;
         },
         true},
        {"a folder",
         [&] {
             std::string p = dir / "folder";
             // Mode 0700 is already private, so the refusal has to come from the path not being a
             // regular file.
             mkdir(p.c_str(), 0700);
             return p;
         },
         true},
        {"too large",
         [&] {
             std::string p = dir / "large";
             // The mode is set to 0600 below, which leaves the size of 5000 bytes as the only
             // ground.
             testsupport::WriteFile(p, std::string(5000, 'x'));
             chmod(p.c_str(), 0600);
             return p;
         },
         true},
        {"missing", [&] { return dir / "missing"; }, false},
    };
    for (const Case &c : cases) {
        std::string path = c.make();
        // A sentinel: a refused read must leave the caller's string as it was.
        std::string password = "untouched";
        EXPECT_FALSE(ReadLoginHandOver(path, &password)) << c.what;
        EXPECT_EQ("untouched", password) << c.what;
        EXPECT_EQ(c.kept, Exists(path)) << c.what;
    }
}

TEST(LoginHandOver, AnotherUsersFileIsRefused)
{
    if (!testsupport::IsRoot())
        GTEST_SKIP() << "giving a file to another user needs root";
    testsupport::TempDir dir("handover");
    std::string path = WriteLoginHandOver(dir.path(), "pw");
    // Only the owner changes here. Root can open the file anyway, so the refusal can't come from a
    // failed open.
    ASSERT_EQ(0, chown(path.c_str(), 65534, 65534));
    std::string password;
    EXPECT_FALSE(ReadLoginHandOver(path, &password));
    EXPECT_TRUE(Exists(path));
}

TEST(LoginHandOver, TheCommandLine)
{
    testsupport::TempDir dir("handover");
    std::string file = WriteLoginHandOver(dir.path(), "pw-1");
    // Both arguments carry one leading character that is taken off: "/" before the file's path and
    // "-" before the name, so "-admin" gives "admin".
    std::string flagged = "/" + file;
    std::string user = "-admin";
    char program[] = "deskview";
    std::string name, password;
    {
        char *argv[] = {program, &user[0], nullptr};
        EXPECT_FALSE(TakeAutoLoginArguments(2, argv, &name, &password)) << "one argument: the dialog asks";
    }
    {
        std::string clear = "/pw-1";
        char *argv[] = {program, &user[0], &clear[0], nullptr};
        EXPECT_FALSE(TakeAutoLoginArguments(3, argv, &name, &password)) << "a password is no file";
    }
    char *argv[] = {program, &user[0], &flagged[0], nullptr};
    ASSERT_TRUE(TakeAutoLoginArguments(3, argv, &name, &password));
    EXPECT_EQ("admin", name);
    EXPECT_EQ("pw-1", password);
    EXPECT_FALSE(Exists(file));
}

} // namespace
