// An ONVIF camera (type 1) through a real deskhub: its stream addresses are
// asked of the fake ONVIF camera, which names mounts of the RTSP test camera,
// and relayed; its information rows hold what the camera reports; requests 52
// and 53 change its encoder and network by ONVIF and answer 107 and 106.
#include <gtest/gtest.h>

#include <string.h>

#include "DeskhubProcess.h"
#include "FakeOnvifCamera.h"
#include "TestCamera.h"

using namespace e2e;

namespace {

const char *kHost = "127.0.0.1";

// One deskhub and one camera serve three parts in turn: the relay with its information rows, one
// encoder change, then the network changes. The later parts address the camera by the id 1 that
// the INSERT gives it.
TEST(OnvifCameraE2E, StreamsFromTheCameraAreRelayedAndItsSettingsChangedByOnvif)
{
    testcam::TestCamera rtsp;
    ASSERT_TRUE(rtsp.Start()) << rtsp.error();
    onvifcam::FakeOnvifCamera cam;
    onvifcam::Options o;
    o.user = "admin";
    o.password = "pw";
    // The addresses the ONVIF camera names start with this base, so the RTSP camera has to be
    // running, with its port known, before the options are filled in.
    o.rtspBase = "rtsp://127.0.0.1:" + std::to_string(rtsp.port());
    o.httpPort = testsupport::FreePort();   // no CGI there: a third-party camera
    ASSERT_TRUE(cam.Start(o)) << cam.error();

    Db().Sql("TRUNCATE orvserver.qmipc; TRUNCATE orvserver.qmipcinfo; TRUNCATE orvserver.qmschedule; "
             "TRUNCATE orvserver.qmipcschedule;");
    // MIndex starts at -1 and MHttpPort is left out; the waits and checks below rely on deskhub
    // filling both in.
    Db().Sql("INSERT INTO orvserver.qmipc (MIPCID, MIPCName, MIPCType, MIPCIP, MOnvifIP, MOnvifPort, MUserName, "
             "MPassword, MEnable, MProtocol, MIndex, MModel) VALUES (1, 'Lobby', 1, '127.0.0.1', '127.0.0.1', " +
             std::to_string(cam.port()) + ", 'admin', 'pw', 1, 1, -1, 'ACME-2')");
    Db().Sql("REPLACE INTO orvserver.qmparam (MName, MValue) VALUES ('MSaveDir', 'C:'), ('MDirFreeSpace', '20')");
    FreshServerPort();
    AddUser("onvif_admin", "s3cret", 0);
    // Declared before the server, so it is destroyed after it and the folder standing in for drive
    // C: outlasts the process that records to it.
    testsupport::TempDir storage("onvifstore");
    DeskhubProcess server;
    ASSERT_TRUE(server.Start({{"DESKHUB_DRIVE_C", storage.path()}})) << server.Log();

    // atoi gives 0 for text without a number, so neither that nor the inserted -1 passes the > 0
    // test of the wait.
    auto index = [] { return atoi(Db().Scalar("SELECT MIndex FROM orvserver.qmipc WHERE MIPCID=1").c_str()); };
    ASSERT_TRUE(testsupport::WaitFor([&] { return index() > 0; }, std::chrono::seconds(30))) << server.Log();
    // The mount is named after the row's index: MIndex 3 gives "main3". Built before the wait
    // above had ended, the name could be "main-1".
    std::string main = "main" + std::to_string(index());
    // An index in the row does not yet prove that the mount answers, so DESCRIBE is repeated until
    // it returns 200.
    EXPECT_TRUE(testsupport::WaitFor(
        [&] { return RtspStatus("DESCRIBE", server.rtspPort(), main, "onvif_admin", "s3cret") == 200; },
        std::chrono::seconds(30)))
        << server.Log();
    EXPECT_FALSE(cam.Requests("GetStreamUri").empty());
    // The information rows: the camera's encoders, the HTTP port it named.
    ASSERT_TRUE(testsupport::WaitFor(
        [&] { return Db().Scalar("SELECT count(*) FROM orvserver.qmipcinfo WHERE MIPCID=1") == "2"; },
        std::chrono::seconds(20)));
    // The row with MStreamType 0, joined by '|': token, codec, resolution, frame rate and bitrate.
    // The encoder change further down has to come back to this same token, enc_main.
    EXPECT_EQ("enc_main|2|1920*1080|25|4096",
              Db().Scalar("SELECT CONCAT_WS('|', MToken, MCodec, MResolution, MFrameRate, MBitrate) FROM "
                          "orvserver.qmipcinfo WHERE MIPCID=1 AND MStreamType=0"));
    EXPECT_EQ(std::to_string(o.httpPort), Db().Scalar("SELECT MHttpPort FROM orvserver.qmipc WHERE MIPCID=1"));

    TestClient client;
    ASSERT_EQ(client.Login(kHost, server.port(), "onvif_admin", "s3cret"), SRV_LOGIN_SUCCESS);
    client.KeepAlive(kHost, server.port());
    VideoEncoderRecord rec;
    // Fields not set below go out as zeros instead of whatever was on the stack.
    memset(&rec, 0, sizeof rec);
    // The codec keeps the 2 found in the information row; the resolution, frame rate and bitrate
    // all differ from the reported 1920*1080, 25 and 4096.
    rec.nCodec = 2;
    strcpy(rec.szResolution, "1280*720");
    rec.nFrameRate = 20;
    rec.nBitRate = 2048;
    // Drops the requests made while the stream was set up, so the count of exactly one below
    // covers this change alone.
    cam.ClearLog();
    // The pair holds the code of the answer and then its result, where 0 means the change was
    // made.
    std::pair<int, int> r = client.AskResult(kHost, server.port(), EncodeVideoEncoder(1, rec),
                                             {SRV_SET_VIDEO_ENCODER_DONE}, 15000);
    EXPECT_EQ(SRV_SET_VIDEO_ENCODER_DONE, r.first);
    EXPECT_EQ(0, r.second);
    std::vector<onvifcam::Request> set = cam.Requests("SetVideoEncoderConfiguration");
    ASSERT_EQ(1u, set.size());
    EXPECT_EQ("enc_main", set[0].Arg("Configuration@token"));
    // The client sends one string, "1280*720"; the camera must get its first half as a separate
    // Width element.
    EXPECT_EQ("1280", set[0].Arg("Configuration/Resolution/Width"));

    struct Case {
        const char *address, *mask, *gateway;
        int result;
        const char *prefix;   // "" when nothing may be sent
    } cases[] = {
        {"127.0.0.1", "255.255.0.0", "127.0.0.254", 0, "16"},
        {"127.0.0.1", "255.255.255.128", "127.0.0.254", 0, "25"},
        {"127.0.0.1; reboot", "255.255.0.0", "127.0.0.254", -1, ""},
        {"127.0.0.1", "255.0.255.0", "127.0.0.254", -1, ""},
        {"127.0.0.1", "255.255.0.0", "gateway", -1, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.address) + " " + c.mask + " " + c.gateway);
        // Without this the second case would find two SetNetworkInterfaces requests where one is
        // expected, and the refused cases would find those of earlier rounds.
        cam.ClearLog();
        r = client.AskResult(kHost, server.port(), EncodeIpcNetwork(1, c.address, c.mask, c.gateway),
                             {SRV_SET_IPC_NETWORK_DONE}, 15000);
        EXPECT_EQ(SRV_SET_IPC_NETWORK_DONE, r.first);
        EXPECT_EQ(c.result, r.second);
        std::vector<onvifcam::Request> net = cam.Requests("SetNetworkInterfaces");
        if (*c.prefix) {
            ASSERT_EQ(1u, net.size());
            EXPECT_EQ(c.prefix, net[0].Arg("NetworkInterface/IPv4/Manual/PrefixLength"));
        } else {
            // The -1 alone would not show that the camera was left untouched; the empty log does.
            EXPECT_TRUE(net.empty());
        }
    }
    client.StopKeepAlive();
    server.Stop();
    Db().Sql("TRUNCATE orvserver.qmipc; TRUNCATE orvserver.qmipcinfo;");
}

// A camera whose stream does not open is asked for its stream addresses again
// by the reconnect pass: once it names a working one, the stream is relayed.
TEST(OnvifCameraE2E, TheReconnectPassAsksTheCameraForItsStreamsAgain)
{
    testcam::TestCamera rtsp;
    ASSERT_TRUE(rtsp.Start()) << rtsp.error();
    // Fixed for the whole test, because the database row keeps this port while the camera is
    // stopped and started again.
    int onvifPort = testsupport::FreePort();
    auto Options = [&](const std::string &base) {
        onvifcam::Options o;
        o.user = "admin";
        o.password = "pw";
        o.rtspBase = base;
        o.httpPort = testsupport::FreePort();
        o.extra = {"--port", std::to_string(onvifPort)};
        return o;
    };
    // First it names a port nothing listens on.
    onvifcam::FakeOnvifCamera cam;
    // FreePort yields a port that no one has opened, so the address is well formed but the
    // connection to it fails.
    ASSERT_TRUE(cam.Start(Options("rtsp://127.0.0.1:" + std::to_string(testsupport::FreePort())))) << cam.error();
    Db().Sql("TRUNCATE orvserver.qmipc; TRUNCATE orvserver.qmipcinfo; TRUNCATE orvserver.qmschedule; "
             "TRUNCATE orvserver.qmipcschedule;");
    Db().Sql("INSERT INTO orvserver.qmipc (MIPCID, MIPCName, MIPCType, MIPCIP, MOnvifIP, MOnvifPort, MUserName, "
             "MPassword, MEnable, MProtocol, MIndex, MModel) VALUES (1, 'Porch', 1, '127.0.0.1', '127.0.0.1', " +
             std::to_string(onvifPort) + ", 'admin', 'pw', 1, 1, -1, 'ACME-2')");
    Db().Sql("REPLACE INTO orvserver.qmparam (MName, MValue) VALUES ('MSaveDir', 'C:'), ('MDirFreeSpace', '20')");
    FreshServerPort();
    AddUser("onvif_admin", "s3cret", 0);
    testsupport::TempDir storage("onvifstore");
    DeskhubProcess server;
    ASSERT_TRUE(server.Start({{"DESKHUB_DRIVE_C", storage.path()}})) << server.Log();
    // The camera may be switched only after a failed open; otherwise the first attempt could
    // already get the working address and the reconnect pass would go untested.
    ASSERT_TRUE(testsupport::WaitFor([&] { return server.Log().find("not opened") != std::string::npos; },
                                     std::chrono::seconds(30)))
        << server.Log();
    EXPECT_EQ("0", Db().Scalar("SELECT MIsConnected FROM orvserver.qmipc WHERE MIPCID=1"));

    // The camera now names the test camera's mounts.
    cam.Stop();
    // Same ONVIF port, new base. Neither deskhub nor the row is touched, so the working address
    // can reach deskhub only by asking the camera again.
    ASSERT_TRUE(cam.Start(Options("rtsp://127.0.0.1:" + std::to_string(rtsp.port())))) << cam.error();
    ASSERT_TRUE(testsupport::WaitFor(
        [&] { return Db().Scalar("SELECT MIsConnected FROM orvserver.qmipc WHERE MIPCID=1") == "1"; },
        std::chrono::seconds(60)))
        << server.Log();
    EXPECT_FALSE(cam.Requests("GetStreamUri").empty());
    std::string main = "main" + Db().Scalar("SELECT MIndex FROM orvserver.qmipc WHERE MIPCID=1");
    // One DESCRIBE without a retry is enough here, as MIsConnected was already seen to be 1.
    EXPECT_EQ(200, RtspStatus("DESCRIBE", server.rtspPort(), main, "onvif_admin", "s3cret")) << server.Log();
    server.Stop();
    Db().Sql("TRUNCATE orvserver.qmipc; TRUNCATE orvserver.qmipcinfo;");
}

} // namespace
