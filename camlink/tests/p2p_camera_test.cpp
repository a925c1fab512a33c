// P2P cameras through the camera object, against the P2P test device: a
// camera known by its MAC gets its UID from the UID service and its frames
// decode (and record), a reopen reuses the session and channel, a dropped
// session is connected again, a refused IO control fails the open and leaves
// no session, a killed or silent device ends the reader, a close during a
// channel start that the device leaves unanswered returns at once, and the
// password never crosses the wire.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "IpCameraManager.h"
#include "LoopbackCapture.h"
#include "P2PTestDevice.h"
#include "camera_support.h"

namespace camlink {

using namespace cameratest;
using peerclips::AudioKind;
using peerclips::VideoKind;
using Clock = std::chrono::steady_clock;

namespace {

const char kUser[] = "admin";
const char kPassword[] = "Pw-camlink-9d2e-not-on-wire";

enum Cam { H264Mulaw, H265Aac, Mpeg4Alaw, MjpegAlaw, Refusing, Stalling, CamCount };

p2ptest::CameraSetup DeviceCamera(const std::string &tag, int n, VideoKind video, AudioKind audio)
{
    return p2ptest::DeviceCamera("CL", tag, "00:2b:3c:4d:5e:", n, kUser, kPassword, video, audio);
}

class P2PCamera : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
        std::string error;
        ASSERT_TRUE(peerclips::MakeClips(testsupport::BinaryDir() + "/test-clips", 3.0, &clips, &error)) << error;
        cams = {DeviceCamera("H264MULAW", 1, VideoKind::H264, AudioKind::Mulaw),
                DeviceCamera("H265AAC", 2, VideoKind::H265, AudioKind::Aac),
                DeviceCamera("MPEG4ALAW", 3, VideoKind::Mpeg4, AudioKind::Alaw),
                DeviceCamera("MJPEGALAW", 4, VideoKind::Mjpeg, AudioKind::Alaw),
                DeviceCamera("REFUSING", 5, VideoKind::H264, AudioKind::None),
                DeviceCamera("STALLING", 6, VideoKind::H264, AudioKind::None)};
        for (auto &c : cams) {
            c.videoPath = clips.Path(c.video);
            c.audioPath = clips.Path(c.audio);
        }
        cams[Refusing].refuse = 511;
        cams[Stalling].stall = true;
        ASSERT_TRUE(device.Start(cams)) << device.error();
        device.UseAsServer();
    }
    // A P2P camera of the manager for one of the device's cameras.
    CIpCamera *Camera(Cam which, Received *got = nullptr)
    {
        CIpCamera *c = manager.AddIpCamera(-1, cams[which].uid.c_str(), "", 1);
        EXPECT_NE(c, nullptr);
        if (!c)
            return nullptr;
        c->InitP2pCam(cams[which].mac.c_str(), kUser, kPassword);
        if (got) {
            c->SetVideoBufCallBack(Received::Video, got);
            c->SetAudioBufCallBack(Received::Audio, got);
        }
        return c;
    }
    ::testing::AssertionResult OpenRunning(CIpCamera *c, Received &got)
    {
        if (c->OpenMainStreamVideo(nullptr, 1) != 0)
            return ::testing::AssertionFailure() << "open failed\n" << device.Log();
        c->SetVideoBufCallBack(Received::Video, &got);
        c->SetDecodeEnable(true, true);
        if (!got.WaitFrames(10, 8s))
            return ::testing::AssertionFailure() << "no frames";
        return ::testing::AssertionSuccess();
    }

    testsupport::TempDir config{"p2pcam"};
    peerclips::ClipSet clips;
    std::vector<p2ptest::CameraSetup> cams;
    p2ptest::P2PTestDevice device;
    ReceivedPool received;   // before the manager: outlives the cameras
    CIpCameraManager manager;
};

struct CodecCase {
    Cam cam;
    int width, height;
    int sampleRate;
};

std::string CodecName(const ::testing::TestParamInfo<CodecCase> &i)
{
    static const char *const names[] = {"H264", "H265", "Mpeg4", "Mjpeg"};
    return names[i.param.cam];
}

class P2PCodec : public P2PCamera, public ::testing::WithParamInterface<CodecCase> {};

TEST_P(P2PCodec, FoundByMacAndDecoded)
{
    const CodecCase &c = GetParam();
    Received &got = received.New();
    LogCapture log;
    CIpCamera *camera = Camera(c.cam, &got);
    ASSERT_TRUE(OpenRunning(camera, got));
    EXPECT_EQ(got.Size(), std::make_pair(c.width, c.height));
    ASSERT_TRUE(testsupport::WaitFor([&] { return got.samples.load() >= c.sampleRate; }, 8s)) << "a second of sound";
    EXPECT_EQ(got.sampleRate.load(), c.sampleRate);
    const int f0 = got.frames.load();
    std::this_thread::sleep_for(2s);
    EXPECT_GE(got.frames.load() - f0, 35) << "25 fps";
    EXPECT_NE(log.Text().find("Now to get uid from network"), std::string::npos);
    // The UID service was asked with CR LF and one blank line.
    EXPECT_EQ(device.LastLookup().rfind("GET /p2p/getuid.asp?MACID=" + cams[c.cam].mac + " HTTP/1.1\r\nHost: ", 0), 0u);
    EXPECT_NE(device.LastLookup().find("\r\n\r\n"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Codecs, P2PCodec,
                         ::testing::Values(CodecCase{H264Mulaw, 640, 360, 8000}, CodecCase{H265Aac, 480, 270, 16000},
                                           CodecCase{Mpeg4Alaw, 640, 360, 8000},
                                           CodecCase{MjpegAlaw, 320, 240, 8000}),
                         CodecName);

// Recordings made from the frames alone (the parameter sets of the first key
// frame, AAC's configuration from its first ADTS header) decode without a word.
TEST_F(P2PCamera, RecordingsPassFfmpeg)
{
    testsupport::TempDir dir("p2prec");
    for (Cam which : {MjpegAlaw, H265Aac, H264Mulaw}) {
        SCOPED_TRACE(cams[which].uid);
        Received &got = received.New();
        CIpCamera *camera = Camera(which, &got);
        ASSERT_TRUE(OpenRunning(camera, got));
        ASSERT_EQ(camera->SetSaveDir(dir.path().c_str()), 0);
        ASSERT_EQ(camera->StartSaveAvi(SAVE_TYPE_MANUAL, nullptr), 0);
        std::this_thread::sleep_for(3s);
        ASSERT_EQ(camera->StopSaveAvi(SAVE_TYPE_MANUAL), 0);
        manager.DelIpCamera(camera->m_nId);
    }
    std::vector<std::string> files = FilesBelow(dir.path(), ".avi");
    ASSERT_EQ(files.size(), 3u);
    for (const std::string &f : files)
        EXPECT_TRUE(DecodesClean(f));
}

TEST_F(P2PCamera, ReopenReusesTheSessionAndTheChannel)
{
    Received &got = received.New();
    CIpCamera *camera = Camera(H264Mulaw, &got);
    ASSERT_TRUE(OpenRunning(camera, got));
    p2ptest::DeviceStats first = device.Stats(cams[H264Mulaw].uid);
    EXPECT_EQ(first.connects, 1);
    ASSERT_EQ(camera->CloseMainStreamVideo(), 0);
    LogCapture log;
    Received &again = received.New();
    ASSERT_TRUE(OpenRunning(camera, again));
    p2ptest::DeviceStats second = device.Stats(cams[H264Mulaw].uid);
    EXPECT_EQ(second.connects, 1) << "no new connect at the device";
    EXPECT_EQ(second.sessions, 1);
    EXPECT_EQ(second.channels, 1);
    const std::string text = log.Text();
    EXPECT_NE(text.find("is Alive"), std::string::npos);
    EXPECT_NE(text.find("old channel ID="), std::string::npos);
    EXPECT_EQ(text.find("Now to get uid from network"), std::string::npos) << "the UID is known now";
}

// A session the device dropped: while open, the reader ends; between opens,
// the next open finds it dead and connects again.
TEST_F(P2PCamera, ADroppedSessionIsConnectedAgain)
{
    Received &got = received.New();
    CIpCamera *camera = Camera(H264Mulaw, &got);
    ASSERT_TRUE(OpenRunning(camera, got));
    ASSERT_TRUE(device.Control(cams[H264Mulaw].uid, "drop"));
    EXPECT_TRUE(testsupport::WaitFor([&] { return camera->IsMainVideoFinish(); }, 3s));
    Received &second = received.New();
    ASSERT_TRUE(OpenRunning(camera, second));
    EXPECT_EQ(device.Stats(cams[H264Mulaw].uid).connects, 2);
    ASSERT_EQ(camera->CloseMainStreamVideo(), 0);
    ASSERT_TRUE(device.Control(cams[H264Mulaw].uid, "drop"));
    std::this_thread::sleep_for(500ms);   // the device's close reaches the layer
    LogCapture log;
    Received &third = received.New();
    ASSERT_TRUE(OpenRunning(camera, third));
    EXPECT_NE(log.Text().find("isn't alive, now to get sessionID again"), std::string::npos);
    EXPECT_EQ(device.Stats(cams[H264Mulaw].uid).connects, 3);
}

TEST_F(P2PCamera, ARefusedIoControlFailsTheOpenAndLeavesNoSession)
{
    CIpCamera *camera = Camera(Refusing);
    LogCapture log;
    EXPECT_EQ(camera->OpenMainStreamVideo(nullptr, 1), -1);
    EXPECT_NE(log.Text().find("startDeviceStream2 failed"), std::string::npos);
    ASSERT_TRUE(testsupport::WaitFor(
        [&] {
            p2ptest::DeviceStats s = device.Stats(cams[Refusing].uid);
            return s.sessions == 0 && s.channels == 0;
        },
        2s))
        << "the session and channel are closed at the device";
    EXPECT_FALSE(camera->IsMainVideoOpenSuc());
    // Accepted again: the next open connects anew and runs.
    ASSERT_TRUE(device.Control(cams[Refusing].uid, "accept"));
    Received &got = received.New();
    EXPECT_TRUE(OpenRunning(camera, got));
    EXPECT_EQ(device.Stats(cams[Refusing].uid).connects, 2);
}

TEST_F(P2PCamera, AKilledOrSilentDeviceEndsTheReader)
{
    for (const char *how : {"silent", "killed"}) {
        SCOPED_TRACE(how);
        Received &got = received.New();
        CIpCamera *camera = Camera(H264Mulaw, &got);
        ASSERT_TRUE(OpenRunning(camera, got));
        auto t0 = Clock::now();
        if (std::string(how) == "silent")
            ASSERT_TRUE(device.Control(cams[H264Mulaw].uid, "silent"));
        else
            ASSERT_TRUE(device.Kill());
        EXPECT_TRUE(testsupport::WaitFor([&] { return camera->IsMainVideoFinish(); }, 8s));
        EXPECT_LT(Clock::now() - t0, 6500ms) << "the layer's silence limit is 4 s";
        auto t1 = Clock::now();
        EXPECT_EQ(camera->CloseMainStreamVideo(), 0);
        EXPECT_LT(Clock::now() - t1, 3s);
        manager.DelIpCamera(camera->m_nId);
        if (std::string(how) == "silent")
            ASSERT_TRUE(device.Control(cams[H264Mulaw].uid, "talk"));
    }
}

// The device leaves the channel start unanswered (the layer would wait 20 s):
// a close from another thread makes the open give up at once.
TEST_F(P2PCamera, CloseDuringAStalledChannelStartReturns)
{
    CIpCamera *camera = Camera(Stalling);
    auto t0 = Clock::now();
    std::future<int> open = std::async(std::launch::async, [&] { return camera->OpenMainStreamVideo(nullptr, 1); });
    std::this_thread::sleep_for(1500ms);
    ASSERT_EQ(open.wait_for(0s), std::future_status::timeout) << "the open waits on the stalled start";
    auto t1 = Clock::now();
    EXPECT_EQ(camera->CloseMainStreamVideo(), 0);
    EXPECT_LT(Clock::now() - t1, 3s) << "the close returns within the close bound";
    ASSERT_EQ(open.wait_for(3s), std::future_status::ready);
    EXPECT_EQ(open.get(), -1);
    EXPECT_LT(Clock::now() - t0, 8s);
    // Nothing is left to stall a later close: deleting the camera is quick too.
    auto t2 = Clock::now();
    manager.DelIpCamera(camera->m_nId);
    EXPECT_LT(Clock::now() - t2, 3s);
}

TEST_F(P2PCamera, ThePasswordNeverCrossesTheWire)
{
    if (!testsupport::IsRoot())
        GTEST_SKIP() << "capturing on the loopback interface needs root";
    testsupport::LoopbackCapture capture;
    ASSERT_TRUE(capture.ok());
    Received &got = received.New();
    CIpCamera *camera = Camera(H264Mulaw, &got);
    ASSERT_TRUE(OpenRunning(camera, got));
    camera->CloseMainStreamVideo();
    std::this_thread::sleep_for(200ms);
    capture.Stop();
    ASSERT_TRUE(capture.Holds(cams[H264Mulaw].uid)) << capture.Count() << " packets";
    EXPECT_TRUE(capture.Holds(kUser));
    EXPECT_FALSE(capture.Holds(kPassword));
}

} // namespace

} // namespace camlink
