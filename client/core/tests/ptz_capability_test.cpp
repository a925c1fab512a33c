// The PTZ capability of a camera asked of the fake ONVIF camera: which models
// turn and count as the maker's own, what a camera without PTZ service or
// device information gives, that a camera without ONVIF address is never
// asked, and that a silent camera clears the flags within the time-outs.
#include <gtest/gtest.h>

#include <string.h>

#include <chrono>

#include "DBRecords.h"
#include "FakeOnvifCamera.h"
#include "PtzCapability.h"

using namespace clientcore;

namespace {

// A camera row as the database would give it. The memset leaves every field not set here at zero
// or an empty string, so a case depends only on the type, address and port it passes. The account
// is the one Camera() gives the fake, which is what lets the test expect "ok" for each device
// information request.
IpcDevInfo Row(int type, const char *address, int port)
{
    IpcDevInfo row;
    memset(&row, 0, sizeof row);
    row.MIPCID = 3;
    row.MIPCType = type;
    snprintf(row.MOnvifIP, sizeof row.MOnvifIP, "%s", address);
    row.MOnvifPort = port;
    snprintf(row.MUserName, sizeof row.MUserName, "admin");
    snprintf(row.MPassword, sizeof row.MPassword, "pw");
    return row;
}

onvifcam::Options Camera(std::vector<std::string> extra)
{
    onvifcam::Options o;
    o.user = "admin";
    o.password = "pw";
    o.extra = std::move(extra);
    return o;
}

TEST(PtzCapabilityOfCameras, ModelsServicesAndWhatIsAsked)
{
    // The last column counts device information requests, because the flags alone can't show
    // whether the camera was asked needlessly: the case without PTZ service expects 0, although
    // its model would turn if it were read.
    struct Case {
        const char *what;
        std::vector<std::string> camera;   // the fake's options
        bool ptz, own;
        size_t infoAsked;
    } cases[] = {
        {"own model of kind 61 turns", {"--model", "RE-ZAB61X"}, true, true, 1},
        {"own model of kind 42 turns", {"--model", "RE-ZCD42"}, true, true, 1},
        {"another own model does not", {"--model", "RE-Z61A-ONVIF"}, false, true, 1},
        {"an own model too short to say", {"--model", "RE-Z"}, false, true, 1},
        {"a third-party camera with PTZ", {"--model", "ACME-2"}, true, false, 1},
        {"no PTZ service: no device information asked", {"--no-ptz", "--model", "RE-ZAB61X"}, false, false, 0},
        {"device information refused keeps PTZ", {"--no-device-info"}, true, false, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A new fake for each case starts the request counts from nothing, so the expected 1 or 0
        // belongs to this case alone. Its port is known only after Start().
        onvifcam::FakeOnvifCamera cam;
        ASSERT_TRUE(cam.Start(Camera(c.camera))) << cam.error();
        const PtzCapability got = CheckPtzCapability(Row(1, "127.0.0.1", cam.port()));
        EXPECT_EQ(c.ptz, got.ptz);
        EXPECT_EQ(c.own, got.ownModel);
        EXPECT_EQ(1u, cam.Requests("GetCapabilities").size());
        EXPECT_EQ(c.infoAsked, cam.Requests("GetDeviceInformation").size());
        for (const onvifcam::Request &r : cam.Requests("GetDeviceInformation"))
            EXPECT_EQ("ok", r.auth) << "the camera's account";
    }

    // Nothing to ask: an RTSP camera, no address, no port.
    onvifcam::FakeOnvifCamera cam;
    ASSERT_TRUE(cam.Start(Camera({}))) << cam.error();
    // Each row lacks one thing a query needs: an ONVIF type, an address, a port. The fake is
    // listening all the while, and its request list is checked once after the three rows.
    const IpcDevInfo none[] = {Row(0, "127.0.0.1", cam.port()), Row(1, "", cam.port()), Row(2, "127.0.0.1", 0)};
    for (const IpcDevInfo &row : none) {
        EXPECT_FALSE(PtzQueryNeeded(row));
        const PtzCapability got = CheckPtzCapability(row);
        EXPECT_FALSE(got.ptz || got.ownModel);
    }
    EXPECT_TRUE(cam.Requests().empty());
    EXPECT_TRUE(PtzQueryNeeded(Row(2, "127.0.0.1", cam.port()))) << "the maker's own cameras are asked";
}

TEST(PtzCapabilityOfCameras, ASilentCameraClearsTheFlagsWithinTheTimeouts)
{
    onvifcam::FakeOnvifCamera cam;
    ASSERT_TRUE(cam.Start(Camera({"--model", "RE-ZAB61X"}))) << cam.error();
    // Frozen after a successful start, the camera has a valid port but gives no answer. The 300
    // and 600 replace the default time-outs the other test uses, and the time is taken before
    // Thaw() so that waking the fake doesn't count.
    ASSERT_TRUE(cam.Freeze());
    const auto start = std::chrono::steady_clock::now();
    const PtzCapability got = CheckPtzCapability(Row(1, "127.0.0.1", cam.port()), 300, 600);
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(cam.Thaw());
    EXPECT_FALSE(got.ptz || got.ownModel);
    EXPECT_LT(took, std::chrono::seconds(3)) << "one request's time-out, not one per call";
}

} // namespace
