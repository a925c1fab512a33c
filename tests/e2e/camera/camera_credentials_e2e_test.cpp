// Camera passwords never reach the program's log. The password holds '@', '/'
// and ':': one camera gets it from its row (its URL then carries it
// percent-encoded) and is relayed; another has it written into its stored URL as
// it stands, which no RTSP client can open, and is refused and retried. Neither
// form of the password shows in ORV_new.log or in the debug output.
#include <gtest/gtest.h>

#include <thread>

#include "CamHost.h"
#include "TestCamera.h"

using namespace e2ecam;

TEST(CameraCredentials, PasswordsWithSeparatorsNeverReachTheLog)
{
    const std::string password = "p@ss/w:rd";
    testsupport::TempDir unit("unit");
    testcam::TestCamera cam;
    testcam::Options options;
    options.user = "admin";
    options.password = password;
    ASSERT_TRUE(cam.Start(options)) << cam.error();
    const std::string host = "127.0.0.1:" + std::to_string(cam.port());
    ResetTables("E:");
    AddCamera(1, "Gate", cam.Url("noaudio"));
    Db().Sql("UPDATE orvserver.qmipc SET MUserName = 'admin', MPassword = '" + password + "' WHERE MIPCID = 1");
    AddCamera(2, "Yard", "rtsp://admin:" + password + "@" + host + "/h264sub");
    CamHost server;
    // The debug output too: the relay's and FFmpeg's own lines go to standard error.
    ASSERT_TRUE(server.Start({{'E', unit.path()}}, {{"ORV_DEBUG", "1"}}));
    ASSERT_TRUE(testsupport::WaitFor(
        [&] { return Db().Scalar("SELECT MIsConnected FROM orvserver.qmipc WHERE MIPCID = 1") == "1"; }, 30s))
        << server.Err();
    ASSERT_TRUE(testsupport::WaitFor([&] { return server.Log().find("not opened") != std::string::npos; }, 30s))
        << server.Log();
    // A reconnect pass (every 5 s) tries the refused camera again.
    std::this_thread::sleep_for(6s);
    server.Stop();
    EXPECT_EQ(Db().Scalar("SELECT MIsConnected FROM orvserver.qmipc WHERE MIPCID = 2"), "0");

    std::string log = server.Log();
    std::string err = server.Err();
    // Both URLs are logged, without their user information.
    EXPECT_NE(log.find("rtsp://" + host + "/noaudio"), std::string::npos) << log;
    EXPECT_NE(log.find("rtsp://" + host + "/h264sub"), std::string::npos) << log;
    for (const std::string &secret : {password, std::string("p%40ss%2Fw%3Ard"), std::string("ss/w"),
                                      std::string("p%40ss"), std::string("w:rd@")}) {
        EXPECT_EQ(log.find(secret), std::string::npos) << secret << " in ORV_new.log";
        EXPECT_EQ(err.find(secret), std::string::npos) << secret << " in the debug output";
    }
}
