// The camera module's ONVIF work against the fake ONVIF camera and, for the
// maker's cameras, the fake camera CGI: stream addresses and information rows,
// the encoder, network and overlay written back, the credential checks on
// their worker, and every PTZ and picture action as the camera receives it.
#include <string.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "CIPCControlModule.h"
#include "FakeCgiCamera.h"
#include "FakeOnvifCamera.h"
#include "camera_test_support.h"
#include "onvifcore.h"

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

const char kUser[] = "admin";
const char kPassword[] = "s3cret&=";

long MsSince(Clock::time_point start)
{
    return (long)std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

class OnvifCamera : public CameraDbTest {
protected:
    void SetUp() override
    {
        CameraDbTest::SetUp();
        Empty({"qmipcinfo", "qmonvifcheck", "qmonvifsearch"});
        // A silent camera costs these, not the 8 s of the defaults.
        onvifcore::SetDefaultTimeouts(1000, 3000);
    }
    void TearDown() override
    {
        module_.reset();
        onvifcore::SetDefaultTimeouts(3000, 8000);
        CameraDbTest::TearDown();
    }
    onvifcam::Options CameraOptions(const std::vector<std::string> &extra = {})
    {
        onvifcam::Options o;
        o.user = kUser;
        o.password = kPassword;
        o.rtspBase = "rtsp://127.0.0.1:8554";
        o.extra = extra;
        return o;
    }
    // An ONVIF camera row (type 1) of cam; httpPort is its CGI port.
    void AddCamera(int id, const onvifcam::FakeOnvifCamera &cam, const std::string &model, int httpPort,
                   int enable = 0)
    {
        ASSERT_EQ(0, db_->Sql("INSERT INTO orvserver.qmipc (MIPCID, MIPCName, MIPCType, MIPCIP, MHttpPort, MOnvifIP, "
                              "MOnvifPort, MUserName, MPassword, MEnable, MProtocol, MIndex, MModel) VALUES (" +
                              std::to_string(id) + ", 'Cam" + std::to_string(id) + "', 1, '127.0.0.1', " +
                              std::to_string(httpPort) + ", '127.0.0.1', " + std::to_string(cam.port()) + ", '" +
                              kUser + "', '" + kPassword + "', " + std::to_string(enable) + ", 0, -1, '" + model +
                              "')"));
    }
    std::string Info(int id, int stream, const std::string &columns)
    {
        return Scalar("SELECT CONCAT_WS('|', " + columns + ") FROM orvserver.qmipcinfo WHERE MIPCID = " +
                      std::to_string(id) + " AND MStreamType = " + std::to_string(stream));
    }
    std::string Ipc(int id, const std::string &column)
    {
        return Scalar("SELECT " + column + " FROM orvserver.qmipc WHERE MIPCID = " + std::to_string(id));
    }
    CIPCControlModule &Module()
    {
        if (!module_)
            module_.reset(new CIPCControlModule(nullptr));
        return *module_;
    }
    // The maker's camera's CGI with its stream and overlay store.
    ::testing::AssertionResult StartCgi(fakecgi::FakeCgiCamera &cgi, const std::vector<std::string> &set)
    {
        fakecgi::Options o;
        o.user = kUser;
        o.password = kPassword;
        o.set = set;
        return cgi.Start(o) ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << cgi.error();
    }

    std::unique_ptr<CIPCControlModule> module_;
};

const char kMainColumns[] = "MToken, MCodec, MResolution, MFrameRate, MBitrate, MBrightness, MContrast, "
                            "MColorSaturation, MSharpness";

TEST_F(OnvifCamera, InformationRowsOfTheMakersCameraAndOfAThirdPartyOne)
{
    fakecgi::FakeCgiCamera cgi;
    ASSERT_TRUE(StartCgi(cgi, {"maincodec=3", "textenable1=1", "textposition1=2", "datestampenable1=1",
                               "dateformat=0", "dateposition=3", "overlaytext1=Door"}));
    struct Case {
        const char *what;
        const char *model;
        bool cgi;
        std::string main, sub, overlay;
    } cases[] = {
        // The camera SDK's H.265 overrides the main stream, ONVIF gives the rest.
        {"maker's", "RE-Z61C", true, "enc_main|3|1920*1080|", "enc_sub|2|640*360|15|512|0|0|0|0", "1|2|1|0|3|Door"},
        // No CGI: the camera SDK's login fails, which only drops the override.
        {"third-party", "ACME-2", false, "enc_main|2|1920*1080|25|4096|50|50|50|50",
         "enc_sub|2|640*360|15|512|0|0|0|0", "0|0|0|0|0|"},
    };
    int id = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        onvifcam::FakeOnvifCamera cam;
        onvifcam::Options o = CameraOptions({"--imaging-range", "0:255"});
        o.httpPort = c.cgi ? cgi.port() : testsupport::FreePort();
        ASSERT_TRUE(cam.Start(o)) << cam.error();
        ++id;
        AddCamera(id, cam, c.model, o.httpPort);
        ASSERT_EQ(0, Module().LoadIpcInfoByOnvif(id));
        EXPECT_EQ(0u, Info(id, 0, kMainColumns).find(c.main)) << Info(id, 0, kMainColumns);
        EXPECT_EQ(c.sub, Info(id, 1, kMainColumns));
        EXPECT_EQ(c.overlay, Info(id, 0, "MOSDTitleEnable, MOSDTitlePos, MOSDTimeEnable, MOSDTimeType, MOSDTimePos, "
                                         "MOSDTitleText"));
        // 127.5 on 0..255 is 50 %; the camera's ranges are kept.
        EXPECT_EQ("50|0|255", Info(id, 0, "MBrightness, MBrightnessMin, MBrightnessMax"));
        EXPECT_EQ("2", Scalar("SELECT COUNT(*) FROM orvserver.qmipcinfo WHERE MIPCID = " + std::to_string(id)));
        // All requests were made with valid credentials.
        for (const onvifcam::Request &r : cam.Requests())
            EXPECT_TRUE(r.auth == "ok" || r.auth == "anonymous") << r.op << " " << r.auth;
    }
}

TEST_F(OnvifCamera, AFailedLoadKeepsTheFormerRows)
{
    onvifcam::FakeOnvifCamera cam;
    ASSERT_TRUE(cam.Start(CameraOptions())) << cam.error();
    AddCamera(1, cam, "ACME-2", testsupport::FreePort());
    ASSERT_EQ(0, Module().LoadIpcInfoByOnvif(1));
    std::string before = Info(1, 0, kMainColumns) + "/" + Info(1, 1, kMainColumns);

    // Refused credentials, then a camera that has fallen silent.
    ASSERT_EQ(0, db_->Sql("UPDATE orvserver.qmipc SET MPassword = 'wrong' WHERE MIPCID = 1"));
    EXPECT_EQ(-1, Module().LoadIpcInfoByOnvif(1));
    EXPECT_EQ(before, Info(1, 0, kMainColumns) + "/" + Info(1, 1, kMainColumns));
    ASSERT_EQ(0, db_->Sql(std::string("UPDATE orvserver.qmipc SET MPassword = '") + kPassword + "' WHERE MIPCID = 1"));
    ASSERT_TRUE(cam.Freeze());
    auto start = Clock::now();
    EXPECT_EQ(-1, Module().LoadIpcInfoByOnvif(1));
    EXPECT_LT(MsSince(start), 6000);
    cam.Thaw();
    EXPECT_EQ(before, Info(1, 0, kMainColumns) + "/" + Info(1, 1, kMainColumns));
    // Not an ONVIF camera: nothing asked.
    ASSERT_EQ(0, db_->Sql("UPDATE orvserver.qmipc SET MIPCType = 0 WHERE MIPCID = 1"));
    cam.ClearLog();
    EXPECT_EQ(-1, Module().LoadIpcInfoByOnvif(1));
    EXPECT_TRUE(cam.Requests().empty());
}

TEST_F(OnvifCamera, StreamAddressesAndHttpPortFromTheCamera)
{
    struct Case {
        const char *what;
        std::string profiles, url1, url2;
    } cases[] = {
        {"main first", "", "rtsp://127.0.0.1:8554/h264main", "rtsp://127.0.0.1:8554/h264sub"},
        {"sub first", "p_sub:e_sub:H264:640x360:15:512:small,p_main:e_main:H264:1920x1080:25:4096:big",
         "rtsp://127.0.0.1:8554/big", "rtsp://127.0.0.1:8554/small"},
        {"as wide, JPEG first", "p_j:e_j:JPEG:1280x720:5:512:jpeg,p_h:e_h:H264:1280x720:25:2048:h264",
         "rtsp://127.0.0.1:8554/h264", "rtsp://127.0.0.1:8554/jpeg"},
        {"one profile", "p_one:e_one:H264:1280x720:25:2048:only", "rtsp://127.0.0.1:8554/only", "left"},
    };
    int id = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        onvifcam::FakeOnvifCamera cam;
        onvifcam::Options o = c.profiles.empty() ? CameraOptions() : CameraOptions({"--profiles", c.profiles});
        o.httpPort = testsupport::FreePort();
        ASSERT_TRUE(cam.Start(o)) << cam.error();
        AddCamera(++id, cam, "ACME-2", 0);
        IpcDevInfo row;
        memset(&row, 0, sizeof row);
        ASSERT_EQ(0, g_DBConfig.DBGetIpcByID(id, &row));
        strcpy(row.MRTSPURL2, "left");
        ASSERT_EQ(0, Module().GetIPCURLByOnvif(&row));
        EXPECT_STREQ(c.url1.c_str(), row.MRTSPURL1);
        EXPECT_STREQ(c.url2.c_str(), row.MRTSPURL2);
        EXPECT_EQ(o.httpPort, row.MHttpPort);
        EXPECT_EQ(std::to_string(o.httpPort), Ipc(id, "MHttpPort"));
        EXPECT_EQ("255.255.255.0", Ipc(id, "MNetMask"));
    }
    // A silent camera: -1 within its time-outs, the stored values kept.
    onvifcam::FakeOnvifCamera cam;
    ASSERT_TRUE(cam.Start(CameraOptions())) << cam.error();
    AddCamera(++id, cam, "ACME-2", 0);
    ASSERT_EQ(0, db_->Sql("UPDATE orvserver.qmipc SET MNetMask = '255.0.0.0' WHERE MIPCID = " + std::to_string(id)));
    ASSERT_TRUE(cam.Freeze());
    IpcDevInfo row;
    memset(&row, 0, sizeof row);
    ASSERT_EQ(0, g_DBConfig.DBGetIpcByID(id, &row));
    auto start = Clock::now();
    EXPECT_EQ(-1, Module().GetIPCURLByOnvif(&row));
    EXPECT_LT(MsSince(start), 6000);
    cam.Thaw();
    EXPECT_EQ("255.0.0.0", Ipc(id, "MNetMask"));
}

TEST_F(OnvifCamera, EncoderOverlayAndNetworkWrittenBack)
{
    fakecgi::FakeCgiCamera cgi;
    ASSERT_TRUE(StartCgi(cgi, {}));
    onvifcam::FakeOnvifCamera cam;
    onvifcam::Options o = CameraOptions();
    o.httpPort = cgi.port();
    ASSERT_TRUE(cam.Start(o)) << cam.error();
    AddCamera(1, cam, "RE-Z61C", cgi.port());
    ASSERT_EQ(0, Module().LoadIpcInfoByOnvif(1));

    VideoEncoderRecord rec;
    memset(&rec, 0, sizeof rec);
    rec.nStream = 0;
    rec.nCodec = 2;
    strcpy(rec.szResolution, "1280*720");
    rec.nFrameRate = 20;
    rec.nBitRate = 2048;
    rec.nOverlayOn = 1;
    strcpy(rec.szOverlayText, "Gate 1&x=?");
    rec.nOverlayPos = 2;
    rec.nDateOn = 1;
    rec.nDateFormat = 1;
    rec.nDatePos = 3;
    cgi.ClearLog();
    ASSERT_EQ(0, Module().SetVideoEncoder(1, &rec));
    std::vector<onvifcam::Request> set = cam.Requests("SetVideoEncoderConfiguration");
    ASSERT_EQ(1u, set.size());
    EXPECT_EQ("enc_main", set[0].Arg("Configuration@token"));
    EXPECT_EQ("H264", set[0].Arg("Configuration/Encoding"));
    EXPECT_EQ("1280", set[0].Arg("Configuration/Resolution/Width"));
    EXPECT_EQ("720", set[0].Arg("Configuration/Resolution/Height"));
    EXPECT_EQ("20", set[0].Arg("Configuration/RateControl/FrameRateLimit"));
    EXPECT_EQ("2048", set[0].Arg("Configuration/RateControl/BitrateLimit"));
    // The overlay went to the camera's CGI with its text encoded byte by byte.
    bool overlay = false;
    for (const std::string &line : cgi.RequestLines())
        overlay = overlay || line.find("overlaytext1=%47%61%74%65%20%31%26%78%3D%3F&textposition1=2") !=
                                 std::string::npos;
    EXPECT_TRUE(overlay);
    EXPECT_EQ("Gate 1&x=?", cgi.Value("overlaytext1"));
    EXPECT_EQ("enc_main|2|1280*720|20|2048", Info(1, 0, "MToken, MCodec, MResolution, MFrameRate, MBitrate"));
    EXPECT_EQ("1|Gate 1&x=?|2|1|1|3", Info(1, 0, "MOSDTitleEnable, MOSDTitleText, MOSDTitlePos, MOSDTimeEnable, "
                                                 "MOSDTimeType, MOSDTimePos"));

    // H.265 goes through the camera SDK, never through ONVIF.
    rec.nCodec = 3;
    rec.nStream = 1;
    strcpy(rec.szResolution, "640*360");
    cam.ClearLog();
    cgi.ClearLog();
    ASSERT_EQ(0, Module().SetVideoEncoder(1, &rec));
    EXPECT_TRUE(cam.Requests("SetVideoEncoderConfiguration").empty());
    bool general = false;
    for (const std::string &line : cgi.RequestLines())
        general = general || line.find("action=set.video.general") != std::string::npos;
    EXPECT_TRUE(general);
    EXPECT_EQ("3", cgi.Value("subcodec"));
    EXPECT_EQ("3|640*360", Info(1, 1, "MCodec, MResolution"));
    // A resolution that is not WIDTH*HEIGHT: nothing sent.
    strcpy(rec.szResolution, "640x360");
    rec.nCodec = 2;
    cam.ClearLog();
    EXPECT_EQ(-1, Module().SetVideoEncoder(1, &rec));
    EXPECT_TRUE(cam.Requests().empty());

    // Texts that are no dotted addresses or no mask: -1, nothing sent.
    struct Bad {
        const char *address, *mask, *gateway;
    } bad[] = {{"10.1.2", "255.255.0.0", "10.1.0.1"},
               {"10.1.2.3", "255.0.255.0", "10.1.0.1"},
               {"10.1.2.3", "255.255.0.0", "gateway"},
               {"10.1.2.3; reboot", "255.255.0.0", "10.1.0.1"},
               {"", "", ""}};
    for (const Bad &b : bad) {
        cam.ClearLog();
        EXPECT_EQ(-1, Module().SetIpcNetwork(1, b.address, b.mask, b.gateway)) << b.address << " " << b.mask;
        EXPECT_TRUE(cam.Requests().empty()) << b.address;
    }
    EXPECT_EQ("127.0.0.1", Ipc(1, "MIPCIP"));
    // The mask becomes a prefix length.
    ASSERT_EQ(0, Module().SetIpcNetwork(1, "10.1.2.3", "255.255.0.0", "10.1.0.1"));
    std::vector<onvifcam::Request> net = cam.Requests("SetNetworkInterfaces");
    ASSERT_EQ(1u, net.size());
    EXPECT_EQ("10.1.2.3", net[0].Arg("NetworkInterface/IPv4/Manual/Address"));
    EXPECT_EQ("16", net[0].Arg("NetworkInterface/IPv4/Manual/PrefixLength"));
    EXPECT_EQ("10.1.0.1", cam.Requests("SetNetworkDefaultGateway").at(0).Arg("IPv4Address"));
    EXPECT_EQ("10.1.2.3|255.255.0.0", Scalar("SELECT CONCAT_WS('|', MIPCIP, MNetMask) FROM orvserver.qmipc"));
}

TEST_F(OnvifCamera, CredentialChecksOnTheirOwnWorker)
{
    onvifcam::FakeOnvifCamera cam, silent;
    ASSERT_TRUE(cam.Start(CameraOptions())) << cam.error();
    ASSERT_TRUE(silent.Start(CameraOptions())) << silent.error();
    std::atomic<int> measured{0};
    Module().SetFreeSpaceFunction([&](const std::string &) {
        ++measured;
        return 1e6;
    });
    auto Check = [&](int port, const char *password) {
        ASSERT_EQ(0, db_->Sql("INSERT INTO orvserver.qmonvifcheck (MClientIP, MOnvifIP, MOnvifPort, MUsername, "
                              "MPassword) VALUES ('10.0.0.9', '127.0.0.1', " + std::to_string(port) + ", 'admin', '" +
                              password + "')"));
    };
    auto Result = [&](int id) {
        return Scalar("SELECT CONCAT_WS('|', MCheckStatus, MCheckResult, MModel) FROM orvserver.qmonvifcheck WHERE "
                      "MCheckID = " + std::to_string(id));
    };
    ASSERT_TRUE(silent.Freeze());
    // A client takes a row as soon as its result is set: an accepted row
    // must have its model by then (marked 7 when it has not).
    db_->Sql("DROP TRIGGER IF EXISTS orvserver.check_model_first");
    ASSERT_EQ(0, db_->Sql("CREATE TRIGGER orvserver.check_model_first BEFORE UPDATE ON orvserver.qmonvifcheck "
                          "FOR EACH ROW SET NEW.MCheckResult = IF(NEW.MCheckResult = 1 AND OLD.MCheckResult = 0 AND "
                          "NEW.MModel = '' AND NEW.MOnvifPort = " + std::to_string(cam.port()) +
                          ", 7, NEW.MCheckResult)"));
    Check(cam.port(), kPassword);
    Check(cam.port(), "wrong");
    Check(silent.port(), kPassword);
    Check(cam.port(), kPassword);
    ASSERT_EQ(0, Module().Init());
    ASSERT_TRUE(testsupport::WaitFor([&] { return Result(2)[0] == '1'; }, 15s)) << Result(2);
    EXPECT_EQ("1|1|RE-Z61A-ONVIF", Result(1));
    EXPECT_EQ("1|-1|", Result(2));
    // The silent camera: refused after one time-out (3 s here), while the
    // disk check goes on at its 50 ms pace.
    int before = measured.load();
    auto start = Clock::now();
    ASSERT_TRUE(testsupport::WaitFor([&] { return Result(3)[0] == '1'; }, 10s)) << Result(3);
    long waited = MsSince(start);
    EXPECT_EQ("1|-1|", Result(3));
    EXPECT_LT(waited, 6000);
    EXPECT_GE(measured.load() - before, (int)(waited / 50 / 3)) << waited << " ms";
    ASSERT_TRUE(testsupport::WaitFor([&] { return Result(4)[0] == '1'; }, 10s));
    EXPECT_EQ("1|1|RE-Z61A-ONVIF", Result(4));
    db_->Sql("DROP TRIGGER orvserver.check_model_first");
    silent.Thaw();
    // The model when the camera tells none: accepted, empty.
    onvifcam::FakeOnvifCamera anonymous;
    ASSERT_TRUE(anonymous.Start(CameraOptions({"--no-device-info"}))) << anonymous.error();
    Check(anonymous.port(), kPassword);
    ASSERT_TRUE(testsupport::WaitFor([&] { return Result(5)[0] == '1'; }, 10s));
    EXPECT_EQ("1|1|", Result(5));
    Module().Uninit();
}

} // namespace
