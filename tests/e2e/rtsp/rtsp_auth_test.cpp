// Digest authentication on every request but OPTIONS, sessions bound to their
// connection, and users added and removed while the server runs.
#include <gtest/gtest.h>

#include <thread>

#include "RtspE2E.h"
#include "TestSupport.h"

using namespace rtspe2e;

namespace {

// Publishes one camera stream as "main2" on a fresh server for each test and checks who gets in.
// SetUp opens the source first, then hands its transmit session to the server, so a client that
// connects finds a stream ready. One test sends single requests over raw connections to read exact
// status codes; the others run ffprobe and ffmpeg and judge exit code, output and time. A failed
// assertion in SetUp keeps the test body from running.
class RtspAuth : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Camera().Running()) << Camera().error();
        ASSERT_TRUE(source.Open(Camera().Url("h264sub"))) << source.error;
        server = StartServer();
        ASSERT_TRUE(server->IsInit());
        ASSERT_EQ(0, server->AddServerMediaSession(&source.Transmit(), "main2"));
        uri = "rtsp://127.0.0.1:" + std::to_string(server->GetPort()) + "/main2";
    }
    // Declared before the server so that it is destroyed after it: the server holds a pointer to
    // this object's transmit session.
    RtspTestSource source;
    std::unique_ptr<CLiveTransmit> server;
    std::string uri;
};

bool IsDigestChallenge(const RawRtsp::Reply &r)
{
    return r.status == 401 && r.Header("WWW-Authenticate").compare(0, 7, "Digest ") == 0;
}

TEST_F(RtspAuth, EveryRequestButOptionsNeedsTheRightPassword)
{
    RawRtsp c(server->GetPort());
    ASSERT_TRUE(c.ok());
    EXPECT_EQ(200, c.Request("OPTIONS", uri).status);

    EXPECT_TRUE(IsDigestChallenge(c.Request("DESCRIBE", uri, "Accept: application/sdp\r\n")));
    EXPECT_TRUE(IsDigestChallenge(c.Request("DESCRIBE", uri, "Accept: application/sdp\r\n", kUser, "wrong")));
    RawRtsp::Reply describe = c.Request("DESCRIBE", uri, "Accept: application/sdp\r\n", kUser, kPassword);
    ASSERT_EQ(200, describe.status) << describe.headers;
    EXPECT_NE(std::string::npos, describe.body.find("m=video")) << describe.body;
    EXPECT_NE(std::string::npos, describe.body.find("sprop-parameter-sets=")) << describe.body;
    EXPECT_NE(std::string::npos, describe.body.find("profile-level-id=")) << describe.body;

    // Interleaved transport puts the media on this same TCP connection, so no UDP ports are
    // needed.
    RawRtsp::Reply setup = c.Request("SETUP", uri + "/stream=0",
                                     "Transport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n", kUser, kPassword);
    ASSERT_EQ(200, setup.status) << setup.headers;
    std::string session = setup.Header("Session");
    // Drops parameters after the id: "1234;timeout=60" becomes "1234". Without a semicolon, find
    // gives npos and the whole value stays.
    session = session.substr(0, session.find(';'));
    ASSERT_FALSE(session.empty());
    std::string sessionLine = "Session: " + session + "\r\n";

    // A valid session id does not replace the password: each of these requests is challenged
    // although the session exists.
    EXPECT_TRUE(IsDigestChallenge(c.Request("PLAY", uri, sessionLine)));
    EXPECT_TRUE(IsDigestChallenge(c.Request("PLAY", uri, sessionLine, kUser, "wrong")));
    EXPECT_TRUE(IsDigestChallenge(c.Request("GET_PARAMETER", uri, sessionLine)));

    // The session belongs to the connection that set it up.
    RawRtsp other(server->GetPort());
    ASSERT_TRUE(IsDigestChallenge(other.Request("DESCRIBE", uri)));
    // The credentials are right here, so 454 (Session Not Found) comes from the foreign connection
    // and not from a failed login.
    EXPECT_EQ(454, other.Request("PLAY", uri, sessionLine, kUser, kPassword).status);
    EXPECT_EQ(454, other.Request("TEARDOWN", uri, sessionLine, kUser, kPassword).status);

    // Succeeds only if the refused PLAY and TEARDOWN from the other connection left the session
    // intact.
    EXPECT_EQ(200, c.Request("PLAY", uri, sessionLine, kUser, kPassword).status);
}

TEST_F(RtspAuth, ClientsWithoutOrWithWrongCredentialsAreRefused)
{
    rtspe2e::Run none = FfprobeCodecs(Url(server->GetPort(), "main2", "", ""), "tcp");
    EXPECT_NE(0, none.rc);
    EXPECT_NE(std::string::npos, none.output.find("401")) << none.output;
    rtspe2e::Run wrong = FfprobeCodecs(Url(server->GetPort(), "main2", kUser, "nope"), "tcp");
    EXPECT_NE(0, wrong.rc);
    EXPECT_NE(std::string::npos, wrong.output.find("401")) << wrong.output;
}

TEST_F(RtspAuth, UserAddedAtRunTimeGetsInAndIsCutOffWhenRemoved)
{
    // The baseline: the same URL fails before the user exists, so the later success is due to
    // AddRTSPUser.
    EXPECT_NE(0, FfprobeCodecs(Url(server->GetPort(), "main2", "viewer", "pw2"), "tcp").rc);
    ASSERT_EQ(0, server->AddRTSPUser("viewer", "pw2"));
    rtspe2e::Run probe = FfprobeCodecs(Url(server->GetPort(), "main2", "viewer", "pw2"), "tcp");
    EXPECT_EQ(0, probe.rc) << probe.output;

    // Each pass needs "viewer" to exist at its start, which is why the loop body ends by adding
    // the user again.
    for (const char *transport : {"tcp", "udp"}) {
        SCOPED_TRACE(transport);
        // A long read by the user, cut off by the removal.
        rtspe2e::Run longRead;
        auto started = std::chrono::steady_clock::now();
        std::thread reader([&] { longRead = FfmpegDecode(Url(server->GetPort(), "main2", "viewer", "pw2"), transport, 30); });
        std::this_thread::sleep_for(std::chrono::seconds(3));
        ASSERT_EQ(0, server->DelRTSPUser("viewer"));
        reader.join();
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        // The removal comes about 3 s into a read of 30 s, so ending within 20 s means the read
        // was cut off and did not run out.
        EXPECT_LT(seconds, 20.0) << longRead.output;
        rtspe2e::Run after = FfprobeCodecs(Url(server->GetPort(), "main2", "viewer", "pw2"), "tcp");
        EXPECT_NE(0, after.rc);
        EXPECT_NE(std::string::npos, after.output.find("401")) << after.output;
        ASSERT_EQ(0, server->AddRTSPUser("viewer", "pw2"));
    }
    // The other user kept working all along.
    EXPECT_EQ(0, FfprobeCodecs(Url(server->GetPort(), "main2"), "tcp").rc);
}

} // namespace
