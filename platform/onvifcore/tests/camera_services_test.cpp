// Device, media and imaging calls against the fake ONVIF camera, for each way
// real cameras write their answers.
#include <gtest/gtest.h>

#include <string.h>

#include "CameraHosts.h"
#include "FakeOnvifCamera.h"
#include "onvifcore.h"

namespace {

// Starts a fake camera and lets the device, media and imaging clients talk to it, checking both
// what the clients return and which requests the camera logged. The fixture's tests run once per
// prefix style, each against its own camera that expects a user and password. Clients are built
// from the addresses the running camera reports, so the camera starts first, and media and imaging
// clients are initialised before their other calls. The last two tests start a camera of their own
// and pass empty credentials.
const char kUser[] = "admin";
// The characters &, < and > are markup in XML. Client and camera must both work on the raw bytes,
// since a password escaped on one side only would no longer match.
const char kPassword[] = "s3cret&<x>";

class CameraServices : public ::testing::TestWithParam<const char *> {
protected:
    // gtest builds a new fixture for each test, so settings changed and requests logged by one
    // test cannot reach the next. A fatal failure here keeps the test body from running.
    void SetUp() override
    {
        onvifcam::Options o;
        o.user = kUser;
        o.password = kPassword;
        o.prefixes = GetParam();
        o.rtspBase = "rtsp://127.0.0.1:8554";
        // GetNetwork has to report this port as nHttpPort, so change the two values together.
        o.httpPort = 8081;
        ASSERT_TRUE(cam.Start(o)) << cam.error();
    }
    onvifcam::FakeOnvifCamera cam;
};

TEST_P(CameraServices, CapabilitiesDeviceInformationAndNetwork)
{
    CDeviceMgr dev(cam.DeviceUrl().c_str(), kUser, kPassword);
    Qm_Namespace ns;
    ASSERT_EQ(0, dev.GetAllCapability(&ns));
    EXPECT_EQ(cam.ServiceUrl("media"), ns.szMediaUrl);
    EXPECT_EQ(cam.ServiceUrl("imaging"), ns.szImagingUrl);
    EXPECT_EQ(cam.ServiceUrl("ptz"), ns.szPtzUrl);
    EXPECT_EQ(cam.DeviceUrl(), ns.szDeviceUrl);

    Qm_DeviceInfo info;
    ASSERT_EQ(0, dev.GetDeviceInfo(&info));
    EXPECT_STREQ("RE-Z61A-ONVIF", info.szModel);
    EXPECT_STREQ("Testmaker", info.szManufacturer);

    Network net;
    ASSERT_EQ(0, dev.GetNetwork(&net));
    EXPECT_STREQ("127.0.0.1", net.szAddress);
    EXPECT_STREQ("255.255.255.0", net.szMask);    // the camera says prefix 24
    EXPECT_STREQ("127.0.0.1", net.szGateway);
    EXPECT_STREQ("127.0.0.1", net.szDns);
    EXPECT_EQ(8081, net.nHttpPort);               // HTTP of the protocols, not HTTPS or RTSP
}

TEST_P(CameraServices, ProfilesStreamAddressesAndEncoderChange)
{
    CMedia media(cam.ServiceUrl("media").c_str(), kUser, kPassword);
    ASSERT_EQ(0, media.Init_Media());
    EXPECT_EQ(1, media.GetStreamType());
    Media profiles[3];
    // Without the zeroing, an entry that LoadMediaInfo leaves alone would hold stack garbage, and
    // the check on the third one would mean nothing.
    memset(profiles, 0, sizeof profiles);
    // The 3 is the room in the array, not the number of profiles wanted: fewer profiles still give
    // 0.
    ASSERT_EQ(0, media.LoadMediaInfo(profiles, 3));
    EXPECT_EQ(onvifcore::ONVIF_ENCODING_H264, profiles[0].nEncoding);
    EXPECT_EQ(1920, profiles[0].nWidth);
    EXPECT_EQ(1080, profiles[0].nHeight);
    EXPECT_EQ(4096, profiles[0].nBitrate);
    EXPECT_EQ(25, profiles[0].nFrameRate);
    EXPECT_STREQ("enc_main", profiles[0].szToken);
    EXPECT_STREQ("prof_main", profiles[0].szProfileToken);
    EXPECT_STREQ("VideoSource_1", profiles[0].szSourceToken);
    EXPECT_EQ(640, profiles[1].nWidth);
    EXPECT_STREQ("", profiles[2].szProfileToken);   // only two: the third stays as it was

    char uri[256];
    ASSERT_EQ(0, media.GetStreamUri(&profiles[1], uri, sizeof uri));
    EXPECT_STREQ("rtsp://127.0.0.1:8554/h264sub", uri);
    // The address has 29 characters and needs 30 bytes with its terminator, so 8 bytes cannot hold
    // it.
    char tiny[8];
    EXPECT_EQ(-1, media.GetStreamUri(&profiles[1], tiny, sizeof tiny));   // never cut

    Media change = profiles[1];
    change.nWidth = 1280;
    change.nHeight = 720;
    change.nFrameRate = 20;
    change.nBitrate = 2048;
    ASSERT_EQ(0, media.SetVideoEncoder(&change));
    // In an argument path a slash steps into a child element and @ picks an attribute.
    auto sets = cam.Requests("SetVideoEncoderConfiguration");
    ASSERT_EQ(1u, sets.size());
    EXPECT_EQ("enc_sub", sets[0].Arg("Configuration@token"));
    EXPECT_EQ("1280", sets[0].Arg("Configuration/Resolution/Width"));
    EXPECT_EQ("20", sets[0].Arg("Configuration/RateControl/FrameRateLimit"));
    EXPECT_EQ("2048", sets[0].Arg("Configuration/RateControl/BitrateLimit"));
    EXPECT_EQ("true", sets[0].Arg("ForcePersistence"));
    // The camera's other settings went back as they were.
    EXPECT_EQ("Main", sets[0].Arg("Configuration/H264/H264Profile"));
    EXPECT_EQ("PT60S", sets[0].Arg("Configuration/SessionTimeout"));
    // Reading the profiles again shows that the camera took the change, not only that the request
    // looked right.
    ASSERT_EQ(0, media.LoadMediaInfo(profiles, 2));
    EXPECT_EQ(1280, profiles[1].nWidth);

    // H.265 has no form in this service: nothing is sent.
    change.nEncoding = onvifcore::ONVIF_ENCODING_H265;
    // Counts requests of every operation, so a read sent before the refusal would be noticed too.
    size_t before = cam.Requests().size();
    EXPECT_EQ(-1, media.SetVideoEncoder(&change));
    EXPECT_EQ(before, cam.Requests().size());
}

TEST_P(CameraServices, PictureValuesRangesAndFocus)
{
    CImage image(cam.ServiceUrl("imaging").c_str(), kUser, kPassword);
    ASSERT_EQ(0, image.Init_Image());
    ImagingOption option;
    memset(&option, 0, sizeof option);
    // The token is input and names the video source to ask about. It is written after the memset,
    // which would wipe it.
    strcpy(option.szToken, "VideoSource_1");
    ASSERT_EQ(0, image.GetImageOption(&option));
    EXPECT_FLOAT_EQ(0, option.fBrightnessMin);
    EXPECT_FLOAT_EQ(100, option.fSharpnessMax);

    ImagingInfo info;
    memset(&info, 0, sizeof info);
    strcpy(info.szToken, "VideoSource_1");
    ASSERT_EQ(0, image.GetImageInfo(&info));
    EXPECT_FLOAT_EQ(50, info.fContrast);
    // 49.5 is exact in binary, so it must be sent as "49.5", while the whole number 10 goes
    // without a decimal point.
    info.fBrightness = 49.5f;
    info.fSaturation = 10;
    ASSERT_EQ(0, image.SetImageInfo(&info));
    auto sets = cam.Requests("SetImagingSettings");
    ASSERT_EQ(1u, sets.size());
    EXPECT_EQ("VideoSource_1", sets[0].Arg("VideoSourceToken"));
    EXPECT_EQ("49.5", sets[0].Arg("ImagingSettings/Brightness"));
    EXPECT_EQ("10", sets[0].Arg("ImagingSettings/ColorSaturation"));
    ASSERT_EQ(0, image.GetImageInfo(&info));
    EXPECT_FLOAT_EQ(49.5f, info.fBrightness);

    FocusOption focus;
    memset(&focus, 0, sizeof focus);
    strcpy(focus.szToken, "VideoSource_1");
    ASSERT_EQ(0, image.GetFocusOption(&focus));
    EXPECT_FLOAT_EQ(-1, focus.fSpeedMin);
    EXPECT_FLOAT_EQ(1, focus.fSpeedMax);
    FocusMoveInfo move;
    memset(&move, 0, sizeof move);
    strcpy(move.szToken, "VideoSource_1");
    move.fSpeed = -0.5f;
    ASSERT_EQ(0, image.FocusMove(&move));
    EXPECT_EQ("-0.5", cam.Requests("Move").at(0).Arg("Focus/Continuous/Speed"));
    ASSERT_EQ(0, image.Stop("VideoSource_1"));
    // The PTZ service has a Stop as well, so the namespace is what proves that this one went to
    // imaging.
    EXPECT_EQ("http://www.onvif.org/ver20/imaging/wsdl", cam.Requests("Stop").at(0).ns);
    ASSERT_EQ(0, image.SetFocusMode("VideoSource_1", 1));
    // SetImageInfo already logged a SetImagingSettings above, so the newest entry is the one to
    // look at.
    EXPECT_EQ("AUTO", cam.Requests("SetImagingSettings").back().Arg("ImagingSettings/Focus/AutoFocusMode"));

    // A source the camera does not have is its fault, not ours to hide.
    strcpy(info.szToken, "NoSuchSource");
    EXPECT_EQ(-1, image.GetImageInfo(&info));
}

INSTANTIATE_TEST_SUITE_P(Prefixes, CameraServices, ::testing::Values("standard", "odd", "default"));

TEST(CameraServicesOther, ImagingWithoutAddressAndMediaFallback)
{
    // A camera whose capabilities name no imaging service, and a media
    // address that does not answer (the caller then tries the device address).
    onvifcam::FakeOnvifCamera cam;
    onvifcam::Options o;
    o.extra = {"--no-imaging", "--media-xaddr", "http://127.0.0.1:1/onvif/media_service"};
    ASSERT_TRUE(cam.Start(o)) << cam.error();
    CDeviceMgr dev(cam.DeviceUrl().c_str(), "", "");
    Qm_Namespace ns;
    ASSERT_EQ(0, dev.GetAllCapability(&ns));
    CImage image(ns.szImagingUrl, "", "");
    EXPECT_EQ(-1, image.Init_Image());
    CMedia media(ns.szMediaUrl, "", "");
    EXPECT_EQ(-1, media.Init_Media());
    // A failed Init_Media leaves the object usable: the same one gets another address and is
    // initialised again.
    media.SetIP(cam.ServiceUrl("media").c_str());
    EXPECT_EQ(0, media.Init_Media());
}

TEST(CameraServicesOther, SetNetworkSendsThePrefixOfTheMaskAndRefusesBadTexts)
{
    onvifcam::FakeOnvifCamera cam;
    ASSERT_TRUE(cam.Start()) << cam.error();
    CDeviceMgr dev(cam.DeviceUrl().c_str(), "", "");
    // Each row spoils one field: an octet above 255, a mask with a gap in its ones, a gateway that
    // is a name, an empty address, and markup behind a good address.
    struct {
        const char *address, *mask, *gateway;
    } bad[] = {{"10.1.2.300", "255.255.255.0", "10.1.2.1"}, {"10.1.2.3", "255.0.255.0", "10.1.2.1"},
               {"10.1.2.3", "255.255.255.0", "gateway"},   {"", "255.255.255.0", "10.1.2.1"},
               {"10.1.2.3</tt:Address>", "255.255.255.0", "10.1.2.1"}};
    for (const auto &b : bad) {
        Network net;
        memset(&net, 0, sizeof net);
        strcpy(net.szAddress, b.address);
        strcpy(net.szMask, b.mask);
        strcpy(net.szGateway, b.gateway);
        EXPECT_EQ(-1, dev.SetNetwork(&net)) << b.address << " " << b.mask << " " << b.gateway;
    }
    // Gateway and interface are changed by separate requests, so all texts must be checked before
    // the first one leaves, or a bad text could leave the camera half changed.
    EXPECT_TRUE(cam.Requests().empty());

    Network net;
    memset(&net, 0, sizeof net);
    strcpy(net.szAddress, "10.1.2.3");
    // The ones count 8 + 8 + 7 = 23, the prefix length expected below.
    strcpy(net.szMask, "255.255.254.0");
    strcpy(net.szGateway, "10.1.2.1");
    strcpy(net.szDns, "10.1.2.1");
    ASSERT_EQ(0, dev.SetNetwork(&net));
    auto gw = cam.Requests("SetNetworkDefaultGateway");
    ASSERT_EQ(1u, gw.size());
    EXPECT_EQ("10.1.2.1", gw[0].Arg("IPv4Address"));
    auto iface = cam.Requests("SetNetworkInterfaces");
    ASSERT_EQ(1u, iface.size());
    EXPECT_EQ("eth0", iface[0].Arg("InterfaceToken"));
    EXPECT_EQ("10.1.2.3", iface[0].Arg("NetworkInterface/IPv4/Manual/Address"));
    EXPECT_EQ("23", iface[0].Arg("NetworkInterface/IPv4/Manual/PrefixLength"));
    EXPECT_EQ("false", iface[0].Arg("NetworkInterface/IPv4/DHCP"));
    EXPECT_TRUE(cam.Requests("SetDNS").empty());
}

} // namespace
