// The FTP service hubftp started by a real deskhub, with curl as the client
// in active mode, asking as the clients' download does: the folder
// ".\Test<letter>", then the stored path with its drive replaced by ".\".
#include <gtest/gtest.h>

#include "PeripheryE2E.h"

using namespace e2e;

namespace {

const char kStored[] = "C:\\ORV Server\\Gate+7\\QM_Record\\2019-10-18\\Gate+7_20191018-140509_4_60.avi";

// Every byte that is not a letter or digit percent-encoded, so curl sends the
// name as it is (it splits the URL path at "/" only).
std::string UrlPart(const std::string &text)
{
    std::string out;
    for (unsigned char c : text) {
        if (isalnum(c) || c == '.' || c == '_' || c == '-' || c == '+') {
            out += (char)c;
        } else {
            char hex[4];
            snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        }
    }
    return out;
}

class FtpE2E : public ::testing::Test {
protected:
    void SetUp() override
    {
        FreshServerPort();
        ASSERT_TRUE(server.Start()) << server.Log();
        ASSERT_TRUE(server.WaitForFtp())
            << testsupport::ReadFile(server.dir() / "data/hubftp/hubftp.log") << server.Log();
    }
    // curl in active mode; its exit code.
    int Curl(const std::vector<std::string> &args, const std::string &user = "root:wuNaxpeq")
    {
        std::vector<std::string> argv = {"curl", "-sS", "--max-time", "20", "--ftp-port", "127.0.0.1", "-u", user};
        argv.insert(argv.end(), args.begin(), args.end());
        return testsupport::RunCommand(argv, &output);
    }
    std::string Url(const std::string &folder, const std::string &file)
    {
        return "ftp://127.0.0.1:" + std::to_string(server.ftpPort()) + "/" + UrlPart(folder) + "/" + UrlPart(file);
    }

    DeskhubProcess server;
    std::string output;
};

TEST_F(FtpE2E, ARecordingDownloadsByTheClientsRemotePathAndNothingElseIsAllowed)
{
    std::string local = server.dir() / "data/C/ORV Server/Gate+7/QM_Record/2019-10-18/Gate+7_20191018-140509_4_60.avi";
    std::string bytes = WriteBytes(local, 256 * 1024 + 5, 7);
    std::string folder = std::string(".\\Test") + kStored[0];
    std::string remote = std::string(".\\") + (kStored + 2);   // ".\\ORV Server\\..."
    testsupport::TempDir got("ftpget");

    ASSERT_EQ(Curl({"-o", got / "a.avi", Url(folder, remote)}), 0) << output;
    EXPECT_TRUE(testsupport::ReadFile(got / "a.avi") == bytes);

    // A wrong password, an upload and a way out of the unit are refused.
    EXPECT_EQ(Curl({"-o", got / "b.avi", Url(folder, remote)}, "root:wrong"), 67) << output;
    testsupport::WriteFile(got / "up.bin", "upload");
    EXPECT_NE(Curl({"-T", got / "up.bin", Url(folder, ".\\up.bin")}), 0) << output;
    EXPECT_FALSE(Exists(server.dir() / "data/C/up.bin"));
    testsupport::WriteFile(server.dir() / "data/secret.txt", "secret");
    EXPECT_NE(Curl({"-o", got / "s.txt", Url(folder, ".\\..\\secret.txt")}), 0) << output;
    EXPECT_NE(Curl({"-o", got / "s.txt", Url(".\\TestQ", ".\\x.avi")}), 0) << output;
    EXPECT_FALSE(Exists(got / "s.txt") && testsupport::ReadFile(got / "s.txt") == "secret");
    // The service's account is not in a log of the server.
    EXPECT_EQ(server.Log().find("wuNaxpeq"), std::string::npos);
}

} // namespace
