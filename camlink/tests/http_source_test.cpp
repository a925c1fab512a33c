// The cameras' HTTP frame stream through the engine, against the HTTP test
// camera: H.264 and H.265 decode at their sizes with each audio type, a
// recording made from the stream alone passes ffmpeg, bad headers and payloads
// holding the magic do not stop the stream, and a camera that stops in
// mid-frame, is killed or falls silent ends the reader within the read limit.
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "CodecNumbers.h"
#include "HttpTestCamera.h"
#include "UrlVideoSession.h"
#include "camera_support.h"
#include "engine_support.h"

namespace camlink {

using namespace cameratest;
using Clock = std::chrono::steady_clock;

namespace {

class HttpSource : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        clips_ = new peerclips::ClipSet;
        std::string error;
        if (!peerclips::MakeClips(testsupport::BinaryDir() + "/test-clips", 3.0, clips_, &error))
            fprintf(stderr, "clips: %s\n", error.c_str());
    }
    static void TearDownTestSuite()
    {
        delete clips_;
        clips_ = nullptr;
    }
    void SetUp() override
    {
        if (!cam.Start(*clips_))
            GTEST_SKIP() << "HTTP test camera not running: " << cam.error();
    }
    // Opens url and waits for frames.
    void OpenRunning(const std::string &url)
    {
        ASSERT_EQ(session.VideoInit(&owner, url.c_str(), 1), 0) << cam.Log();
        session.SetDecodeEnbale(1);
        ASSERT_TRUE(testsupport::WaitFor([&] { return owner.Frames() >= 10; }, 8s));
    }
    void TearDown() override { session.VideoFree(); }

    inline static peerclips::ClipSet *clips_ = nullptr;
    httptest::HttpTestCamera cam;
    enginetest::CountingOwner owner;
    CUrlVideoSession session;
};

struct StreamCase {
    const char *video;
    int audioType;
    int videoCodec, width, height;
    int audioCodec, sampleRate;
};

const StreamCase kStreams[] = {
    {"h264", -1, mediacore::kCodecH264, 640, 360, 0, 0},
    {"h264", 1, mediacore::kCodecH264, 640, 360, mediacore::kCodecAac, 16000},
    {"h264", 2, mediacore::kCodecH264, 640, 360, mediacore::kCodecPcmMulaw, 8000},
    {"h264", 3, mediacore::kCodecH264, 640, 360, mediacore::kCodecPcmAlaw, 8000},
    {"h265", -1, mediacore::kCodecH265, 480, 270, 0, 0},
    {"h265", 1, mediacore::kCodecH265, 480, 270, mediacore::kCodecAac, 16000},
    {"h265", 2, mediacore::kCodecH265, 480, 270, mediacore::kCodecPcmMulaw, 8000},
    {"h265", 3, mediacore::kCodecH265, 480, 270, mediacore::kCodecPcmAlaw, 8000},
};

class HttpStream : public HttpSource, public ::testing::WithParamInterface<StreamCase> {};

TEST_P(HttpStream, DecodesAtItsSizeWithItsAudio)
{
    const StreamCase &c = GetParam();
    ASSERT_NO_FATAL_FAILURE(OpenRunning(cam.Url(c.video, c.audioType)));
    EXPECT_EQ(session.GetVideoCodec(), c.videoCodec);
    EXPECT_EQ(session.GetAudioCodec(), c.audioCodec);
    EXPECT_EQ(session.GetVideoWidth(), c.width);
    EXPECT_EQ(session.GetVideoHeight(), c.height);
    const int f0 = owner.Frames();
    const long s0 = owner.Samples();
    std::this_thread::sleep_for(2s);
    EXPECT_GE(owner.Frames() - f0, 35) << "25 fps";
    EXPECT_LE(owner.Frames() - f0, 65);
    {
        std::lock_guard<std::mutex> g(owner.lock);
        EXPECT_EQ(owner.lastWidth, c.width);
        EXPECT_EQ(owner.lastHeight, c.height);
        if (c.sampleRate)
            EXPECT_EQ(owner.sampleRate, c.sampleRate);
    }
    const long samples = owner.Samples() - s0;
    if (c.sampleRate) {
        EXPECT_GE(samples, c.sampleRate * 2 * 6 / 10);
        EXPECT_LE(samples, c.sampleRate * 2 * 14 / 10);
    } else {
        EXPECT_EQ(samples, 0);
    }
    EXPECT_FALSE(session.IsPlayFinish());
}

std::string StreamName(const ::testing::TestParamInfo<StreamCase> &info)
{
    return std::string(info.param.video) + "_audio" + (info.param.audioType < 0 ? "none" : std::to_string(info.param.audioType));
}

INSTANTIATE_TEST_SUITE_P(Streams, HttpStream, ::testing::ValuesIn(kStreams), StreamName);

// Codec parameters built from the stream make a file that ffmpeg decodes without a word.
TEST_F(HttpSource, RecordingsPassFfmpeg)
{
    for (auto [video, audio] : {std::pair<const char *, int>{"h264", 1}, {"h265", 2}}) {
        SCOPED_TRACE(std::string(video) + " audio " + std::to_string(audio));
        session.VideoFree();
        ASSERT_NO_FATAL_FAILURE(OpenRunning(cam.Url(video, audio)));
        testsupport::TempDir dir("http-rec");
        std::string file = dir / "rec.avi";
        ASSERT_EQ(session.StartSaveAvi(file.c_str()), 0);
        std::this_thread::sleep_for(3s);
        ASSERT_EQ(session.StopSaveAvi(), 0);
        EXPECT_TRUE(DecodesClean(file));
    }
}

// A header of 3,000,000 or -1 bytes is skipped with the HTTP_DATA_ERROR line,
// and magic bytes inside payloads do not cut frames: pictures keep coming.
TEST_F(HttpSource, BadHeadersAndMagicInPayloadsDoNotStopTheStream)
{
    for (const char *fault : {"oversize", "negative", "magic"}) {
        SCOPED_TRACE(fault);
        session.VideoFree();
        LogCapture log;
        ASSERT_NO_FATAL_FAILURE(OpenRunning(cam.Url("h264", 2, fault, 15)));
        // Frame 15 comes at 0.6 s; a second later the stream must still run.
        std::this_thread::sleep_for(1500ms);
        const int f0 = owner.Frames();
        ASSERT_TRUE(testsupport::WaitFor([&] { return owner.Frames() >= f0 + 20; }, 5s));
        EXPECT_FALSE(session.IsPlayFinish());
        if (std::string(fault) != "magic")
            EXPECT_GE(log.Count("HTTP_DATA_ERROR"), 1);
    }
}

// The camera stops in mid-frame (closing), is killed, or falls silent: the
// end of the stream is reported within the read limit.
TEST_F(HttpSource, ALostCameraEndsTheStream)
{
    struct Case {
        const char *what;
        std::function<void(httptest::HttpTestCamera &)> lose;
        const char *fault;
    } cases[] = {
        {"stop in mid-frame", [](httptest::HttpTestCamera &) {}, "stop"},
        {"killed", [](httptest::HttpTestCamera &c) { c.Kill(); }, ""},
        {"silent", [](httptest::HttpTestCamera &c) { c.Freeze(); }, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        session.VideoFree();
        if (!cam.port())
            ASSERT_TRUE(cam.Start(*clips_)) << cam.error();
        ASSERT_NO_FATAL_FAILURE(OpenRunning(cam.Url("h264", 3, c.fault, 40)));
        auto t0 = Clock::now();
        c.lose(cam);
        EXPECT_TRUE(testsupport::WaitFor([&] { return session.IsPlayFinish(); }, 9s));
        EXPECT_LT(Clock::now() - t0, 8s);
        auto t1 = Clock::now();
        session.VideoFree();
        EXPECT_LT(Clock::now() - t1, 3s) << "closing";
        cam.Stop();
    }
}

TEST_F(HttpSource, AStreamWithoutHeadersDoesNotOpen)
{
    // The camera answers 404 for an unknown clip: no frame header comes.
    auto t0 = Clock::now();
    EXPECT_EQ(session.VideoInit(&owner, cam.Url("mpeg4").c_str(), 1), -1);
    EXPECT_LT(Clock::now() - t0, 11s);
    std::string none = "http://127.0.0.1:" + std::to_string(testsupport::FreePort()) + "/stream";
    EXPECT_EQ(session.VideoInit(&owner, none.c_str(), 1), -1);
}

} // namespace

} // namespace camlink
