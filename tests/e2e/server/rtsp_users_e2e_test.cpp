// The RTSP server of a real deskhub: it runs on its port setting, its users
// are the server's users (an empty password becomes the default one), and a
// user change reaches it.
#include <gtest/gtest.h>

#include <thread>

#include "DeskhubProcess.h"

using namespace e2e;

namespace {

const char *kHost = "127.0.0.1";

TEST(RtspUsersE2E, ServerUsersOpenTheRtspServerAndChangesReachIt)
{
    FreshServerPort();
    AddUser("rtsp_admin", "r7spPass", 0);
    AddUser("rtsp_nopw", "", 0);
    AddUser("rtsp_moved", "before", 0);
    AddUser("rtsp_gone", "g0ne", 0);
    DeskhubProcess server;
    ASSERT_TRUE(server.Start({{"DESKHUB_DEFAULT_USER_PASSWORD", "dEfault8"}})) << server.Log();
    int rtsp = server.rtspPort();

    EXPECT_EQ(RtspStatus("OPTIONS", rtsp, "main1"), 200);
    // Nothing is published under main1: the right credentials find no stream,
    // wrong ones are refused before the name is looked at.
    struct Case { const char *user, *password; int status; };
    const Case before[] = {
        {"rtsp_admin", "r7spPass", 404},
        {"rtsp_admin", "wrong", 401},
        {"rtsp_nopw", "dEfault8", 404},
        {"rtsp_nopw", "", 401},
        {"no_such_user", "r7spPass", 401},
        {"rtsp_moved", "before", 404},
        {"rtsp_gone", "g0ne", 404},
    };
    for (const Case &c : before)
        EXPECT_EQ(RtspStatus("DESCRIBE", rtsp, "main1", c.user, c.password), c.status) << c.user << ":" << c.password;

    Db().Sql("UPDATE orvserver.qmuser SET MPassword='after' WHERE MUsername='rtsp_moved'");
    Db().Sql("DELETE FROM orvserver.qmuser WHERE MUsername='rtsp_gone'");
    AddUser("rtsp_new", "n3w", 0);
    TestClient admin;
    ASSERT_EQ(admin.Login(kHost, server.port(), "rtsp_admin", "r7spPass"), SRV_LOGIN_SUCCESS);
    admin.Send(kHost, server.port(), EncodeCodeOnly(CLT_USER_CHANGED));
    ASSERT_TRUE(testsupport::WaitFor([&] { return RtspStatus("DESCRIBE", rtsp, "main1", "rtsp_new", "n3w") == 404; },
                                     std::chrono::seconds(10)));
    const Case after[] = {
        {"rtsp_moved", "before", 401},
        {"rtsp_moved", "after", 404},
        {"rtsp_gone", "g0ne", 401},
        {"rtsp_admin", "r7spPass", 404},
    };
    for (const Case &c : after)
        EXPECT_EQ(RtspStatus("DESCRIBE", rtsp, "main1", c.user, c.password), c.status) << c.user << ":" << c.password;

    EXPECT_EQ(server.Stop(), 0);
    // The port is given up at shut-down.
    EXPECT_EQ(RtspStatus("OPTIONS", rtsp, "main1"), 0);
}

} // namespace
