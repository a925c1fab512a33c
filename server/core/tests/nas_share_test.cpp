// NAS units without I/O: units and shares of a request, the credential files,
// the argument arrays, the one table of result codes and the drive list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NasShare.h"

using namespace nas;

namespace {

// A unit is exactly one capital letter and a colon; a lower-case letter is refused, not converted.
TEST(NasShare, UnitsAreDriveLettersOnly)
{
    struct Case {
        const char *unit;
        bool ok;
    } cases[] = {{"A:", true}, {"Z:", true}, {"N:", true}, {"n:", false}, {"../x", false},
                 {"N", false}, {"N:\\", false}, {"", false}, {"1:", false}, {"NN", false}};
    for (const Case &c : cases)
        EXPECT_EQ(IsUnit(c.unit), c.ok) << c.unit;
}

TEST(NasShare, SharesInBothForms)
{
    // Either separator may start a path, and the folder comes out with slashes and without a
    // trailing one. Blanks are accepted in the share and folder but not in the host. Empty parts,
    // "." and ".." and line breaks are refused.
    struct Case {
        const char *path;
        bool ok;
        const char *host, *share, *folder;
    } cases[] = {
        {"\\\\nas\\video", true, "nas", "video", ""},
        {"\\\\192.168.1.5\\video\\cams\\gate", true, "192.168.1.5", "video", "cams/gate"},
        {"//nas.local/video/", true, "nas.local", "video", ""},
        {"//nas/my share/sub dir", true, "nas", "my share", "sub dir"},
        {"\\\\nas", false},
        {"\\\\nas\\", false},
        {"\\\\nas\\video\\..\\etc", false},
        {"\\\\nas\\.\\x", false},
        {"//nas//video", false},
        {"\\\\nas\\video/../x", false},           // the other separator inside a part
        {"\\\\na s\\video", false},
        {"\\\\nas;rm\\video", false},
        {"\\\\nas\\vid\neo", false},
        {"nas\\video", false},
        {"/mnt/video", false},
        {"", false},
    };
    for (const Case &c : cases) {
        Share s;
        ASSERT_EQ(ParseShare(c.path, &s), c.ok) << c.path;
        // Refused rows give no host, share or folder, so those pointers are null and must not be
        // compared.
        if (!c.ok)
            continue;
        EXPECT_EQ(s.host, c.host) << c.path;
        EXPECT_EQ(s.share, c.share) << c.path;
        EXPECT_EQ(s.folder, c.folder) << c.path;
    }
    Share s;
    ASSERT_TRUE(ParseShare("\\\\nas\\video\\a\\b", &s));
    EXPECT_EQ(CifsSource(s), "//nas/video/a/b");
}

TEST(NasShare, CredentialFilesAndArgumentArrays)
{
    Credentials c;
    // The part before the backslash becomes the domain. The password keeps its "=" and blank
    // unchanged in both files.
    ASSERT_TRUE(MakeCredentials("OFFICE\\rec", "p=w d", &c));
    EXPECT_EQ(SmbclientAuthText(c), "username = rec\npassword = p=w d\ndomain = OFFICE\n");
    EXPECT_EQ(CifsCredentialsText(c), "username=rec\npassword=p=w d\ndomain=OFFICE\n");
    // The same object is filled again: the domain of the first call must be gone, or a domain line
    // would follow here.
    ASSERT_TRUE(MakeCredentials("rec", "", &c));
    EXPECT_EQ(CifsCredentialsText(c), "username=rec\npassword=\n");
    // The files hold one setting per line, so a line break in a value would add a setting, here a
    // second username.
    EXPECT_FALSE(MakeCredentials("rec", "pw\nusername=root", &c));
    EXPECT_FALSE(MakeCredentials("rec\r", "pw", &c));

    Share s;
    ASSERT_TRUE(ParseShare("\\\\nas\\video\\cams\\gate", &s));
    // smbclient gets the share and the folder apart, the folder with backslashes; mount.cifs below
    // gets both in one source with slashes. Both are given the path of a credential file, so the
    // password is not among the arguments.
    EXPECT_EQ(SmbclientArgs("/usr/bin/smbclient", s, 4455, "/d/cred.1"),
              (std::vector<std::string>{"/usr/bin/smbclient", "//nas/video", "-p", "4455", "-A", "/d/cred.1", "-D",
                                        "cams\\gate", "-c", "ls"}));
    EXPECT_EQ(MountArgs("/usr/sbin/mount.cifs", s, "/d/nas/N", "/d/cred.2", 445),
              (std::vector<std::string>{"/usr/sbin/mount.cifs", "//nas/video/cams/gate", "/d/nas/N", "-o",
                                        "credentials=/d/cred.2,port=445,nosuid,nodev,noexec"}));
    // "-l" detaches the mount point at once, even while files on it are still open.
    EXPECT_EQ(UmountArgs("/usr/bin/umount", "/d/nas/N"),
              (std::vector<std::string>{"/usr/bin/umount", "-l", "/d/nas/N"}));
}

TEST(NasShare, OneTableOfResultCodes)
{
    // The text decides, since exit codes 1 and 32 each stand for several causes. "not mounted"
    // counts as success because the unmount has nothing left to do.
    struct Case {
        int exitCode;
        const char *output;
        int result;
    } cases[] = {
        {0, "", RESULT_OK},
        {1, "session setup failed: NT_STATUS_LOGON_FAILURE\n", RESULT_LOGON_FAILURE},
        {1, "tree connect failed: NT_STATUS_BAD_NETWORK_NAME\n", RESULT_BAD_NETPATH},
        {1, "do_connect: Connection to nas failed (Error NT_STATUS_CONNECTION_REFUSED)\n", RESULT_BAD_NETPATH},
        {1, "cd \\x\\: NT_STATUS_OBJECT_NAME_NOT_FOUND\n", RESULT_BAD_NETPATH},
        {1, "tree connect failed: NT_STATUS_ACCESS_DENIED\n", RESULT_ACCESS_DENIED},
        {32, "mount error(13): Permission denied\nRefer to the mount.cifs(8) manual page\n", RESULT_ACCESS_DENIED},
        {32, "mount error(2): No such file or directory\n", RESULT_BAD_NETPATH},
        {32, "mount error(112): Host is down\n", RESULT_BAD_NETPATH},
        {32, "mount error(16): Device or resource busy\n", RESULT_ALREADY_ASSIGNED},
        {32, "mount error(19): No such device\n", RESULT_NO_NETWORK},
        {32, "mount error: cifs filesystem not supported by the system\n", RESULT_NO_NETWORK},
        {32, "mount error(126): Required key not available\n", RESULT_LOGON_FAILURE},
        {32, "mount error(22): Invalid argument\n", RESULT_GEN_FAILURE},
        {32, "umount: /d/nas/N: not mounted.\n", RESULT_OK},
        {32, "umount: /d/nas/N: target is busy.\n", RESULT_ALREADY_ASSIGNED},
        // System error numbers are never results: EIO would read as 5.
        {5, "", RESULT_GEN_FAILURE},
        {1, "something else\n", RESULT_GEN_FAILURE},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ResultFromOutput(c.exitCode, c.output), c.result) << c.output;
}

TEST(NasShare, DriveListIsNeverCut)
{
    const double gib = 1024.0 * 1024 * 1024;
    std::vector<std::string> left;
    // 120.25 prints as 120.2 because an exact half is rounded to the even digit. Drives of size 0
    // are listed as well.
    EXPECT_EQ(TotalDirText({{"C:", 931.5 * gib, 120.25 * gib}, {"E:", 0, 0}, {"N:", 1.0 * gib, 0.5 * gib}}, 255, &left),
              "C:*931.5*120.2;E:*0.0*0.0;N:*1.0*0.5");
    EXPECT_TRUE(left.empty());
    EXPECT_EQ(TotalDirText({}, 255, &left), "");

    // 26 entries of 17 characters and their separators do not fit in 255: the
    // ones that do not fit are left out whole.
    std::vector<DriveSize> many;
    for (char l = 'A'; l <= 'Z'; l++)
        many.push_back({std::string(1, l) + ":", 12345.6 * gib, 1234.5 * gib});
    // n entries take 18n - 1 characters, so 14 of them fill 251 and a fifteenth would need 269.
    // Twelve units are left over, starting with 'A' + 14, "O:".
    std::string text = TotalDirText(many, 255, &left);
    EXPECT_LE(text.size(), 255u);
    // The last digit of a complete entry: a cut entry or a trailing separator would end
    // differently.
    EXPECT_EQ(text.back(), '5');
    // Adding 1 stands for the separator that the last entry lacks: 251 + 1 = 14 * 18.
    EXPECT_EQ(text.size() + 1, (26 - left.size()) * 18);
    EXPECT_FALSE(left.empty());
    EXPECT_EQ(left.front(), std::string(1, (char)('A' + 26 - left.size())) + ":");
}

} // namespace
