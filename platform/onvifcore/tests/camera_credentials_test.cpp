// The camera checks the UsernameToken (digest, created against its own clock,
// each nonce once) or demands HTTP Digest; a wrong password fails; a silent
// camera costs no more than the time-outs.
#include <gtest/gtest.h>

#include <chrono>
#include <string.h>

#include "CameraHosts.h"
#include "FakeOnvifCamera.h"
#include "TestSupport.h"
#include "onvifcore.h"

namespace {

using Clock = std::chrono::steady_clock;

// A camera that checks the UsernameToken of "admin" / "right", with nothing
// known of its clock yet.
onvifcam::Options CheckingCamera(double clockOffset = 0)
{
    onvifcore::ForgetClockOffsets();
    onvifcam::Options o;
    o.user = "admin";
    o.password = "right";
    o.clockOffset = clockOffset;
    return o;
}

struct CredentialCase {
    const char *name;
    bool httpDigest;
    double clockOffset;            // the camera's clock ahead of ours
    const char *password;          // what we send; the camera knows "right"
    int initMedia;                 // Init_Media's result
    const char *auth;              // the camera's verdict on GetProfiles
};

TEST(CameraCredentials, UsernameTokenAndHttpDigest)
{
    const CredentialCase cases[] = {
        {"right password", false, 0, "right", 0, "ok"},
        {"wrong password", false, 0, "wrong", -1, "bad-digest"},
        {"camera an hour ahead", false, 3600, "right", 0, "ok"},
        {"camera a day behind", false, -86400, "right", 0, "ok"},
        {"HTTP Digest, right password", true, 0, "right", 0, "ok"},
        {"HTTP Digest, wrong password", true, 0, "wrong", -1, "http-digest-bad"},
    };
    for (const CredentialCase &c : cases) {
        SCOPED_TRACE(c.name);
        onvifcam::FakeOnvifCamera cam;
        onvifcam::Options o = CheckingCamera(c.clockOffset);
        o.httpDigest = c.httpDigest;
        ASSERT_TRUE(cam.Start(o)) << cam.error();

        // Capabilities answer anyone, as on real cameras (but those that demand
        // HTTP Digest): only the profiles tell a wrong password.
        CDeviceMgr dev(cam.DeviceUrl().c_str(), "admin", c.password);
        Qm_Namespace ns;
        EXPECT_EQ(c.httpDigest ? c.initMedia : 0, dev.GetAllCapability(&ns));
        CMedia media(cam.ServiceUrl("media").c_str(), "admin", c.password);
        EXPECT_EQ(c.initMedia, media.Init_Media());
        auto profiles = cam.Requests(c.httpDigest ? "" : "GetProfiles");
        ASSERT_FALSE(profiles.empty());
        EXPECT_EQ(c.auth, profiles.back().auth);
        // The camera's clock was read before the first checked request.
        auto all = cam.Requests();
        if (!c.httpDigest)
            EXPECT_EQ("GetSystemDateAndTime", all.at(0).op);
    }
}

TEST(CameraCredentials, EveryRequestHasANonceOfItsOwn)
{
    onvifcam::FakeOnvifCamera cam;
    ASSERT_TRUE(cam.Start(CheckingCamera())) << cam.error();
    CMedia media(cam.ServiceUrl("media").c_str(), "admin", "right");
    for (int i = 0; i < 5; i++)
        ASSERT_EQ(0, media.Init_Media()) << i;   // the camera refuses a nonce it saw
    EXPECT_EQ(5u, cam.Requests("GetProfiles").size());
    EXPECT_EQ(1u, cam.Requests("GetSystemDateAndTime").size());   // once per camera
}

TEST(CameraCredentials, ACameraWhoseClockJumpedIsReadAgain)
{
    onvifcam::FakeOnvifCamera cam;
    ASSERT_TRUE(cam.Start(CheckingCamera(7200))) << cam.error();
    // An old reading that no longer holds (the camera set its clock since).
    std::string authority = "127.0.0.1:" + std::to_string(cam.port());
    onvifcore::SetClockOffset(authority, 0, time(nullptr) - 3600);
    CMedia media(cam.ServiceUrl("media").c_str(), "admin", "right");
    EXPECT_EQ(0, media.Init_Media());
    auto profiles = cam.Requests("GetProfiles");
    ASSERT_EQ(2u, profiles.size());
    EXPECT_EQ("bad-created", profiles[0].auth);
    EXPECT_EQ("ok", profiles[1].auth);
}

TEST(CameraCredentials, ASilentCameraCostsNoMoreThanTheTimeOuts)
{
    onvifcam::FakeOnvifCamera cam;
    ASSERT_TRUE(cam.Start()) << cam.error();
    ASSERT_TRUE(cam.Freeze());
    Media m;
    memset(&m, 0, sizeof m);
    strcpy(m.szProfileToken, "prof_main");
    char uri[256];
    struct Call {
        const char *name;
        std::function<int()> run;
    };
    CDeviceMgr dev(cam.DeviceUrl().c_str(), "", "");
    dev.SetTimeouts(300, 600);
    CMedia media(cam.ServiceUrl("media").c_str(), "", "");
    media.SetTimeouts(300, 600);
    CPtzMgr ptz;
    ptz.Init_Ptz(cam.ServiceUrl("ptz").c_str(), "", "", &m);
    ptz.SetTimeouts(300, 600);
    Qm_Namespace ns;
    Network net;
    const Call calls[] = {
        {"GetAllCapability", [&] { return dev.GetAllCapability(&ns); }},
        {"GetNetwork", [&] { return dev.GetNetwork(&net); }},
        {"Init_Media", [&] { return media.Init_Media(); }},
        {"GetStreamUri", [&] { return media.GetStreamUri(&m, uri, sizeof uri); }},
        {"MoveQmPtz", [&] { return ptz.MoveQmPtz(0, 5); }},
    };
    for (const Call &c : calls) {
        auto start = Clock::now();
        EXPECT_EQ(-1, c.run()) << c.name;
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
        EXPECT_LT(ms, 2000) << c.name;
        EXPECT_FALSE(onvifcore::LastRequestAnswered()) << c.name;
    }
    cam.Thaw();
    // A fault is an answer: the camera is there.
    EXPECT_EQ(0, dev.GetAllCapability(&ns));
    EXPECT_TRUE(onvifcore::LastRequestAnswered());
    strcpy(m.szProfileToken, "no_such_profile");
    EXPECT_EQ(-1, media.GetStreamUri(&m, uri, sizeof uri));
    EXPECT_TRUE(onvifcore::LastRequestAnswered());

    // Nothing listening: refused at once.
    CDeviceMgr none(("http://127.0.0.1:" + std::to_string(testsupport::FreePort()) + "/onvif/device_service").c_str(),
                    "", "");
    EXPECT_EQ(-1, none.GetAllCapability(&ns));
}

TEST(CameraCredentials, OnlyHttpAddressesAreAsked)
{
    // A camera names its services; a file or other scheme is not followed.
    const char *urls[] = {"file:///etc/passwd", "ftp://127.0.0.1/x", "gopher://127.0.0.1/", ""};
    for (const char *url : urls) {
        CMedia media(url, "admin", "x");
        EXPECT_EQ(-1, media.Init_Media()) << url;
    }
}

} // namespace
