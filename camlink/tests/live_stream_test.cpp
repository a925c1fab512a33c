// Live sessions against the test camera: every mount over TCP and UDP opens,
// decodes at its frame rate with audio PCM, reports the end of the stream when
// the camera stops, and a camera gone silent (SIGSTOP) is noticed and closed in
// bounded time.
#include <gtest/gtest.h>

#include <thread>

#include "CodecNumbers.h"
#include "TestCamera.h"
#include "camera_fixture.h"
#include "UrlVideoSession.h"
#include "engine_support.h"

namespace camlink {

using namespace enginetest;
using namespace std::chrono_literals;

namespace {

class LiveCamera : public SharedCameraTest {
protected:
    static std::string Url(const std::string &mount, const std::string &transport)
    {
        return camera_->Url(mount) + "?" + transport;
    }
};

struct MountCase {
    const char *mount;
    int videoCodec;
    int audioCodec;
    int sampleRate;
    int width, height;
    int fps;
};

const MountCase kMounts[] = {
    {"h264main", mediacore::kCodecH264, mediacore::kCodecPcmMulaw, 8000, 640, 360, 25},
    {"h264sub", mediacore::kCodecH264, mediacore::kCodecPcmAlaw, 8000, 320, 180, 25},
    {"h264slices", mediacore::kCodecH264, 0, 0, 640, 360, 25},
    {"h265", mediacore::kCodecH265, mediacore::kCodecAac, 16000, 640, 360, 25},
    {"mpeg4", mediacore::kCodecMpeg4, mediacore::kCodecAac, 8000, 640, 360, 25},
    {"mjpeg", mediacore::kCodecMjpeg, mediacore::kCodecPcmAlaw, 8000, 640, 360, 15},
    {"aacfirst", mediacore::kCodecH264, mediacore::kCodecAac, 16000, 320, 180, 25},
    {"noaudio", mediacore::kCodecH264, 0, 0, 320, 180, 25},
    {"motion", mediacore::kCodecH264, 0, 0, 320, 240, 10},
};

void PrintTo(const MountCase &m, std::ostream *os)
{
    *os << m.mount;
}

class LiveMount : public LiveCamera, public ::testing::WithParamInterface<std::tuple<MountCase, const char *>> {};

TEST_P(LiveMount, DecodesAtItsFrameRateWithAudio)
{
    const MountCase &m = std::get<0>(GetParam());
    const std::string transport = std::get<1>(GetParam());
    CountingOwner owner;
    CUrlVideoSession session;
    ASSERT_EQ(session.VideoInit(&owner, Url(m.mount, transport).c_str(), 1), 0) << camera_->Log();
    EXPECT_EQ(session.GetVideoCodec(), m.videoCodec);
    EXPECT_EQ(session.GetAudioCodec(), m.audioCodec);
    EXPECT_EQ(session.GetVideoWidth(), m.width);
    EXPECT_EQ(session.GetVideoHeight(), m.height);
    session.SetDecodeEnbale(1);
    // Let the first picture through, then count over a fixed window.
    ASSERT_TRUE(testsupport::WaitFor([&] { return owner.Frames() > 0; }, 5s));
    std::this_thread::sleep_for(500ms);
    int f0 = owner.Frames();
    long s0 = owner.Samples();
    std::this_thread::sleep_for(2s);
    int frames = owner.Frames() - f0;
    long samples = owner.Samples() - s0;
    EXPECT_GE(frames, m.fps * 2 * 7 / 10) << "frames in 2 s";
    EXPECT_LE(frames, m.fps * 2 * 13 / 10) << "frames in 2 s";
    {
        std::lock_guard<std::mutex> g(owner.lock);
        EXPECT_EQ(owner.lastWidth, m.width);
        EXPECT_EQ(owner.lastHeight, m.height);
        if (m.audioCodec) {
            EXPECT_EQ(owner.sampleRate, m.sampleRate);
        }
    }
    if (m.audioCodec) {
        // 2 s of mono samples, give or take the network's bursts.
        EXPECT_GE(samples, m.sampleRate * 2 * 6 / 10);
        EXPECT_LE(samples, m.sampleRate * 2 * 14 / 10);
    } else {
        EXPECT_EQ(samples, 0);
    }
    EXPECT_FALSE(session.IsPlayFinish());
    EXPECT_EQ(session.VideoFree(), 0);
}

std::string MountName(const ::testing::TestParamInfo<LiveMount::ParamType> &info)
{
    return std::string(std::get<0>(info.param).mount) + "_" + std::get<1>(info.param);
}

INSTANTIATE_TEST_SUITE_P(Mounts, LiveMount,
                         ::testing::Combine(::testing::ValuesIn(kMounts), ::testing::Values("tcp", "udp")),
                         MountName);

class LiveTransport : public LiveCamera, public ::testing::WithParamInterface<const char *> {
protected:
    // Opens the sub stream over this transport and waits until pictures arrive.
    void OpenRunning(CUrlVideoSession &session, CountingOwner &owner)
    {
        ASSERT_EQ(session.VideoInit(&owner, Url("h264sub", GetParam()).c_str(), 0), 0);
        session.SetDecodeEnbale(1);
        ASSERT_TRUE(testsupport::WaitFor([&] { return owner.Frames() > 5; }, 5s));
    }
};

// The camera is stopped for good: the reader ends and the session says so.
TEST_P(LiveTransport, EndOfStreamWhenTheCameraStops)
{
    CountingOwner owner;
    CUrlVideoSession session;
    ASSERT_NO_FATAL_FAILURE(OpenRunning(session, owner));
    camera_->Stop();
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_TRUE(testsupport::WaitFor([&] { return session.IsPlayFinish(); }, 8s));
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 7s);
    session.VideoFree();
    EXPECT_FALSE(session.IsPlayFinish()) << "a closed session reports no end";
    ASSERT_TRUE(camera_->Start()) << camera_->error();
}

// A camera that goes silent without closing (SIGSTOP) is noticed by the read
// limit, and closing it returns within the bound.
TEST_P(LiveTransport, SilentCameraIsNoticedAndClosedInTime)
{
    CountingOwner owner;
    CUrlVideoSession session;
    ASSERT_NO_FATAL_FAILURE(OpenRunning(session, owner));
    ASSERT_TRUE(camera_->Freeze());
    auto t0 = std::chrono::steady_clock::now();
    bool noticed = testsupport::WaitFor([&] { return session.IsPlayFinish(); }, 9s);
    auto took = std::chrono::steady_clock::now() - t0;
    EXPECT_TRUE(noticed);
    EXPECT_LT(took, 8s);
    t0 = std::chrono::steady_clock::now();
    session.VideoFree();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 3s);
    camera_->Thaw();
}

// Closing while the reader is blocked on the silent camera does not wait for
// the read limit.
TEST_P(LiveTransport, CloseOfASilentCameraReturnsWithinTheBound)
{
    CountingOwner owner;
    CUrlVideoSession session;
    ASSERT_NO_FATAL_FAILURE(OpenRunning(session, owner));
    ASSERT_TRUE(camera_->Freeze());
    std::this_thread::sleep_for(1500ms);
    auto t0 = std::chrono::steady_clock::now();
    session.VideoFree();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 3s);
    camera_->Thaw();
}

// Opening a camera that accepts the connection but answers nothing gives up at the
// open limit instead of hanging its caller.
TEST_P(LiveTransport, OpenOfASilentCameraGivesUp)
{
    ASSERT_TRUE(camera_->Freeze());
    CountingOwner owner;
    CUrlVideoSession session;
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(session.VideoInit(&owner, Url("h264sub", GetParam()).c_str(), 1), -1);
    auto took = std::chrono::steady_clock::now() - t0;
    // The socket limit (8 s) or the open limit (10 s), whichever comes first.
    EXPECT_GE(took, 5s);
    EXPECT_LT(took, 12s);
    camera_->Thaw();
    EXPECT_EQ(session.VideoInit(&owner, Url("h264sub", GetParam()).c_str(), 1), 0) << "the camera is back";
    session.VideoFree();
}

INSTANTIATE_TEST_SUITE_P(Transports, LiveTransport, ::testing::Values("tcp", "udp"));

// Disabled decoding queues and delivers nothing; enabling it resumes at a key frame.
TEST_F(LiveCamera, DecodeEnableGatesDelivery)
{
    CountingOwner owner;
    CUrlVideoSession session;
    ASSERT_EQ(session.VideoInit(&owner, Url("h264sub", "tcp").c_str(), 1), 0);
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(owner.Frames(), 0);
    EXPECT_EQ(owner.Samples(), 0);
    session.SetDecodeEnbale(1);
    EXPECT_TRUE(testsupport::WaitFor([&] { return owner.Frames() >= 10; }, 4s));
    session.SetDecodeEnbale(0);
    std::this_thread::sleep_for(300ms);
    int frozen = owner.Frames();
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(owner.Frames(), frozen);
    session.SetDecodeEnbale(1);
    EXPECT_TRUE(testsupport::WaitFor([&] { return owner.Frames() >= frozen + 10; }, 4s));
    session.VideoFree();
}

// Smoothing: with the 2 ms tick running the frames still leave at the camera's rate;
// without the tick the decoder's wait is bounded (about one frame a second).
TEST_F(LiveCamera, PacedDeliveryFollowsTheTick)
{
    CountingOwner owner;
    CUrlVideoSession session;
    session.SetSmoothStream(1);
    ASSERT_EQ(session.VideoInit(&owner, Url("h264sub", "tcp").c_str(), 1), 0);
    session.SetDecodeEnbale(1);
    std::atomic<bool> ticking{true};
    std::thread tick([&] {
        while (ticking) {
            session.SendVideoCond();
            std::this_thread::sleep_for(2ms);
        }
    });
    ASSERT_TRUE(testsupport::WaitFor([&] { return owner.Frames() > 0; }, 5s));
    std::this_thread::sleep_for(1500ms); // the reader measures the interval over 20 frames
    int f0 = owner.Frames();
    std::this_thread::sleep_for(2s);
    int frames = owner.Frames() - f0;
    EXPECT_GE(frames, 35);
    EXPECT_LE(frames, 65);
    ticking = false;
    tick.join();
    // No ticks: the decoder waits up to 1 s per frame.
    f0 = owner.Frames();
    std::this_thread::sleep_for(2500ms);
    EXPECT_LE(owner.Frames() - f0, 4);
    auto t0 = std::chrono::steady_clock::now();
    session.VideoFree();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 3s);
}

// A live session records through the AVI recorder: the file has both streams.
TEST_F(LiveCamera, RecordsTheStreamIntoAnAviFile)
{
    testsupport::TempDir dir("live-rec");
    CountingOwner owner;
    CUrlVideoSession session;
    ASSERT_EQ(session.StartSaveAvi((dir / "x.avi").c_str()), -1) << "closed session";
    ASSERT_EQ(session.VideoInit(&owner, Url("h264main", "tcp").c_str(), 1), 0);
    session.SetDecodeEnbale(1);
    ASSERT_EQ(session.StartSaveAvi((dir / "main.avi").c_str()), 0);
    // The file starts at the next key frame, up to 2 s after the open on this mount.
    EXPECT_TRUE(testsupport::WaitFor([&] { return session.GetSaveAviDurationSec() >= 2; }, 5s))
        << session.GetSaveAviDurationSec() << " s recorded";
    EXPECT_EQ(session.StopSaveAvi(), 0);
    EXPECT_EQ(session.StopSaveAvi(), -1);
    session.VideoFree();
    std::string out;
    ASSERT_EQ(testsupport::RunCommand({"ffprobe", "-v", "error", "-count_packets", "-show_entries",
                                       "stream=codec_name,nb_read_packets", "-of", "csv=p=0", dir / "main.avi"},
                                      &out),
              0);
    EXPECT_NE(out.find("h264"), std::string::npos) << out;
    EXPECT_NE(out.find("pcm_mulaw"), std::string::npos) << out;
}

// Pre-recording through the session: a file started after 3 s with 2 pre-record
// seconds holds about 2 s more than was recorded after the start.
TEST_F(LiveCamera, PreRecordedSecondsLeadTheFile)
{
    testsupport::TempDir dir("live-pre");
    CountingOwner owner;
    CUrlVideoSession session;
    ASSERT_EQ(session.SetPreSave(2), -1) << "closed session";
    ASSERT_EQ(session.VideoInit(&owner, Url("h264sub", "tcp").c_str(), 1), 0);
    session.SetDecodeEnbale(1);
    EXPECT_EQ(session.SetPreSave(2), 0);
    std::this_thread::sleep_for(3s);
    ASSERT_EQ(session.StartSaveAvi((dir / "pre.avi").c_str()), 0);
    std::this_thread::sleep_for(1s);
    EXPECT_GE(session.GetSaveAviDurationSec(), 3);
    EXPECT_EQ(session.StopSaveAvi(), 0);
    session.VideoFree();
    std::string out;
    ASSERT_EQ(testsupport::RunCommand({"ffprobe", "-v", "error", "-select_streams", "v", "-count_packets",
                                       "-show_entries", "stream=nb_read_packets", "-of", "csv=p=0", dir / "pre.avi"},
                                      &out),
              0);
    int packets = atoi(out.c_str());
    EXPECT_GE(packets, 25 * 2) << "at least the pre-recorded part and some live frames";
    EXPECT_LE(packets, 25 * 4);
}

// A decoder far slower than the camera: the live queue is emptied when it passes
// 100 packets instead of growing, and pictures keep coming after each clear.
class SlowOwner : public CountingOwner {
public:
    int DoVideoBuffer(CVideoSession *s, unsigned char *p, int w, int h) override
    {
        CountingOwner::DoVideoBuffer(s, p, w, h);
        std::this_thread::sleep_for(std::chrono::milliseconds(slowMs.load()));
        return 0;
    }
    std::atomic<int> slowMs{100};
};

TEST_F(LiveCamera, OverfullLiveQueueIsDroppedNotGrown)
{
    SlowOwner owner;
    CUrlVideoSession session;
    ASSERT_EQ(session.VideoInit(&owner, Url("h264main", "tcp").c_str(), 1), 0);
    session.SetDecodeEnbale(1);
    // 25 fps video plus audio packets, 10 pictures a second taken: the queue
    // passes 100 packets within a few seconds and is cleared.
    std::this_thread::sleep_for(6s);
    int frames = owner.Frames();
    EXPECT_GE(frames, 30);
    EXPECT_LE(frames, 65);
    owner.slowMs = 0;
    std::this_thread::sleep_for(1500ms);
    EXPECT_GT(owner.Frames(), frames + 20) << "delivery goes on at the camera's rate";
    auto t0 = std::chrono::steady_clock::now();
    session.VideoFree();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 3s);
}

// Credentials: the camera asks for them, the URL carries them, and no log line
// of the engine (nor FFmpeg's own, which the debug switch lets through) shows them.
TEST(LiveCameraAuth, CredentialsOpenTheStreamAndStayOutOfTheLog)
{
    for (const char *scheme : {"digest", "basic"}) {
        SCOPED_TRACE(scheme);
        testcam::TestCamera camera;
        testcam::Options options;
        options.user = "viewer";
        options.password = "Pw0rdXyz";
        options.auth = scheme;
        ASSERT_TRUE(camera.Start(options)) << camera.error();
        const std::string tool = testsupport::BinaryDir() + "/camlink/camplay";
        std::string out;
        int rc = testsupport::RunCommand({tool, "-s", "2", camera.Url("h264sub", "viewer", "Pw0rdXyz") + "?tcp"},
                                         &out, 20s, {{"ORV_DEBUG", "1"}});
        EXPECT_EQ(rc, 0) << out;
        EXPECT_NE(out.find("open: 320x180"), std::string::npos) << out;
        EXPECT_NE(out.find("rtsp://127.0.0.1:"), std::string::npos) << "the URL is logged" << out;
        EXPECT_EQ(out.find("Pw0rdXyz"), std::string::npos) << out;
        // A wrong password is refused, and the refusal is logged without it too.
        rc = testsupport::RunCommand({tool, "-s", "1", camera.Url("h264sub", "viewer", "wrongPw9") + "?tcp"}, &out,
                                     20s, {{"ORV_DEBUG", "1"}});
        EXPECT_EQ(rc, 1) << out;
        EXPECT_EQ(out.find("wrongPw9"), std::string::npos) << out;
    }
}

TEST_F(LiveCamera, UnreachableSourcesDoNotOpen)
{
    CountingOwner owner;
    CUrlVideoSession session;
    std::string none = "rtsp://127.0.0.1:" + std::to_string(testsupport::FreePort()) + "/x";
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(session.VideoInit(&owner, none.c_str(), 1), -1);
    EXPECT_EQ(session.VideoInit(&owner, camera_->Url("nosuchmount").c_str(), 1), -1);
    EXPECT_EQ(session.VideoInit(&owner, "/nonexistent/file.avi", 1), -1);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 5s);
    EXPECT_EQ(session.GetVideoWidth(), -1);
    EXPECT_FALSE(session.IsPlayFinish());
}

TEST_F(LiveCamera, SecondInitKeepsTheOpenSource)
{
    CountingOwner owner;
    CUrlVideoSession session;
    ASSERT_EQ(session.VideoInit(&owner, Url("h264sub", "tcp").c_str(), 1), 0);
    EXPECT_EQ(session.VideoInit(&owner, Url("h264main", "tcp").c_str(), 1), -1);
    EXPECT_EQ(session.GetVideoWidth(), 320);
    session.VideoFree();
}

} // namespace

namespace {

// A file served by the camera (twice over): every picture of both passes arrives
// at the file's rate, and the end of the file is the end of the stream.
TEST(LiveFileMount, FileServedTwiceArrivesWholeAndEnds)
{
    std::string clip = Clip("h264");
    ASSERT_FALSE(clip.empty());
    testcam::TestCamera camera;
    testcam::Options options;
    options.files = {"clip=" + clip};
    options.loops = 2;
    ASSERT_TRUE(camera.Start(options)) << camera.error();
    CountingOwner owner;
    CUrlVideoSession session;
    ASSERT_EQ(session.VideoInit(&owner, (camera.Url("clip") + "?tcp").c_str(), 1), 0) << camera.Log();
    session.SetDecodeEnbale(1);
    ASSERT_TRUE(testsupport::WaitFor([&] { return session.IsPlayFinish(); }, 15s));
    // The reader has ended; a loaded decoder may still work through its queue.
    for (int last = -1, i = 0; i < 20 && owner.Frames() != last; i++) {
        last = owner.Frames();
        std::this_thread::sleep_for(300ms);
    }
    // 2 x 75 pictures, less the first group of pictures: it passes while decoding
    // is still off (the session enables it after the open), as with any camera.
    EXPECT_GE(owner.Frames(), 150 - 25 - 5);
    EXPECT_LE(owner.Frames(), 150);
    std::lock_guard<std::mutex> g(owner.lock);
    long span = owner.lastFrameMs - owner.firstFrameMs;
    EXPECT_GE(span, 4000) << "paced by the camera, not read through";
    EXPECT_GT(owner.samples, 8000 * 4);
    session.VideoFree();
}

} // namespace

} // namespace camlink
