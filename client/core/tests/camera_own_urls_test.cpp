// The camera's own stream URLs of ONVIF cameras (MDirectConnectIPC 1) from
// the fake ONVIF camera: which profile serves the main and which the sub
// stream, the credentials put in front, and a media service that is silent.
#include <string.h>

#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "FakeOnvifCamera.h"
#include "SilentListener.h"
#include "StreamUrls.h"

using namespace clientcore;

namespace {

IpcDevInfo OnvifCamera(int port)
{
    IpcDevInfo c;
    memset(&c, 0, sizeof c);
    c.MIPCID = 9;
    c.MIPCType = 1;
    snprintf(c.MOnvifIP, sizeof c.MOnvifIP, "127.0.0.1");
    c.MOnvifPort = port;
    snprintf(c.MUserName, sizeof c.MUserName, "admin");
    snprintf(c.MPassword, sizeof c.MPassword, "s3cret");
    return c;
}

} // namespace

TEST(CameraOwnUrls, TheWiderOfTheFirstTwoProfilesIsTheMainStream)
{
    struct Case {
        const char *what;
        const char *profiles;   // token:encoder:ENCODING:WxH:fps:kbps:mount,...
        const char *main, *sub; // mounts
    } cases[] = {
        {"one profile serves both", "p0:e0:H264:1280x720:25:2048:one", "one", "one"},
        {"the first wider", "p0:e0:H264:1920x1080:25:4096:big,p1:e1:H264:640x360:25:512:small", "big", "small"},
        {"the second wider", "p0:e0:H264:640x360:25:512:small,p1:e1:H264:1920x1080:25:4096:big", "big", "small"},
        {"as wide, the first H.264", "p0:e0:H264:1280x720:25:2048:a,p1:e1:JPEG:1280x720:10:1024:b", "a", "b"},
        {"as wide, the first JPEG", "p0:e0:JPEG:1280x720:10:1024:a,p1:e1:H264:1280x720:25:2048:b", "b", "a"},
        {"a third is not compared", "p0:e0:H264:1280x720:25:2048:a,p1:e1:H264:640x360:25:512:b,"
                                    "p2:e2:H264:2560x1440:25:8192:c",
         "a", "b"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        onvifcam::FakeOnvifCamera cam;
        onvifcam::Options o;
        o.user = "admin";
        o.password = "s3cret";
        o.rtspBase = "rtsp://127.0.0.1:8554";
        o.extra = {"--profiles", c.profiles};
        ASSERT_TRUE(cam.Start(o)) << cam.error();
        IpcDevInfo camera = OnvifCamera(cam.port());
        StreamUrl main, sub;
        EXPECT_EQ(0, BuildDirectRtspUrl(camera, 1, &main));
        EXPECT_EQ(0, BuildDirectRtspUrl(camera, 0, &sub));
        EXPECT_EQ(std::string("rtsp://admin:s3cret@127.0.0.1:8554/") + c.main, main.url);
        EXPECT_EQ(std::string("rtsp://admin:s3cret@127.0.0.1:8554/") + c.sub, sub.url);
        EXPECT_EQ(std::string("rtsp://127.0.0.1:8554/") + c.main, main.logUrl);
    }
}

TEST(CameraOwnUrls, ASilentMediaServiceGivesNoUrl)
{
    testsupport::SilentListener silent;
    onvifcam::FakeOnvifCamera cam;
    onvifcam::Options o;
    o.user = "admin";
    o.password = "s3cret";
    o.extra = {"--media-xaddr", "http://127.0.0.1:" + std::to_string(silent.port()) + "/onvif/media_service"};
    ASSERT_TRUE(cam.Start(o)) << cam.error();
    StreamUrl url;
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(-1, BuildDirectRtspUrl(OnvifCamera(cam.port()), 1, &url));
    EXPECT_TRUE(url.Empty());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(7)) << "asked once, not again";
    EXPECT_TRUE(cam.Requests("GetProfiles").empty()) << "the device service is not asked for the media";
    // A camera that does not answer at all.
    cam.Stop();
    EXPECT_EQ(-1, BuildDirectRtspUrl(OnvifCamera(cam.port()), 0, &url));
}
