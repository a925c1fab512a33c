// File sessions: a file plays to its end without a dropped packet, seeks and
// steps, and pictures come out in the layout the open asked for.
#include <gtest/gtest.h>

#include <condition_variable>
#include <thread>

#include "CodecNumbers.h"
#include "FileVideoSession.h"
#include "engine_support.h"

namespace camlink {

using namespace enginetest;
using namespace std::chrono_literals;

namespace {

bool PlayToEnd(CFileVideoSession &session, std::chrono::milliseconds limit = 20s)
{
    return testsupport::WaitFor([&] { return session.IsPlayFinish(); }, limit);
}

TEST(FileSession, PlaysEveryFrameAndItsAudioToTheEnd)
{
    std::string clip = Clip("h264");
    ASSERT_FALSE(clip.empty());
    CountingOwner owner;
    CFileVideoSession session;
    ASSERT_EQ(session.VideoInit(&owner, clip.c_str(), 1), 0);
    EXPECT_EQ(session.GetTotalDuration(), 3);
    EXPECT_EQ(session.GetVideoCodec(), mediacore::kCodecH264);
    EXPECT_EQ(session.GetAudioCodec(), mediacore::kCodecAac);
    ASSERT_TRUE(PlayToEnd(session));
    EXPECT_EQ(owner.Frames(), 75) << "a file session never drops a packet";
    // 3 s of 8 kHz mono AAC, less the encoder's priming.
    EXPECT_GE(owner.Samples(), 22000);
    EXPECT_LE(owner.Samples(), 25000);
    EXPECT_EQ(owner.sampleRate, 8000);
    EXPECT_GE(session.GetCurrTime(), 2);
    session.VideoFree();
    EXPECT_FALSE(session.IsPlayFinish());
    EXPECT_EQ(session.GetCurrTime(), -1);
}

TEST(FileSession, ShortFileIgnoresSeeks)
{
    std::string clip = Clip("h264-4s");
    ASSERT_FALSE(clip.empty());
    CountingOwner owner;
    CFileVideoSession session;
    ASSERT_EQ(session.VideoInit(&owner, clip.c_str(), 1), 0);
    EXPECT_EQ(session.SeekTime(3), 0);
    ASSERT_TRUE(PlayToEnd(session));
    EXPECT_EQ(owner.Frames(), 100);
    session.VideoFree();
}

TEST(FileSession, SeekSkipsAheadAndSeekBeyondTheEndEndsTheReader)
{
    std::string clip = Clip("h264-10s");
    ASSERT_FALSE(clip.empty());
    {
        CountingOwner owner;
        CFileVideoSession session;
        ASSERT_EQ(session.VideoInit(&owner, clip.c_str(), 0), 0);
        EXPECT_EQ(session.GetTotalDuration(), 10);
        EXPECT_EQ(session.GetFrequency(), 25);
        EXPECT_EQ(session.SeekTime(8), 0);
        ASSERT_TRUE(PlayToEnd(session));
        EXPECT_GE(owner.Frames(), 45);
        EXPECT_LE(owner.Frames(), 90);
        session.VideoFree();
    }
    {
        CountingOwner owner;
        CFileVideoSession session;
        ASSERT_EQ(session.VideoInit(&owner, clip.c_str(), 0), 0);
        session.SeekTime(30);
        auto t0 = std::chrono::steady_clock::now();
        ASSERT_TRUE(PlayToEnd(session, 5s));
        EXPECT_LT(std::chrono::steady_clock::now() - t0, 2s);
        EXPECT_LT(owner.Frames(), 250);
        session.VideoFree();
    }
}

// The owner holds each picture until the test lets it go, as the player's pacing does.
class HoldingOwner : public CountingOwner {
public:
    int DoVideoBuffer(CVideoSession *s, unsigned char *p, int w, int h) override
    {
        CountingOwner::DoVideoBuffer(s, p, w, h);
        auto *file = static_cast<CFileVideoSession *>(s);
        int t = file->GetCurrTime();
        std::unique_lock<std::mutex> g(holdLock);
        times.push_back(t);
        if (int(times.size()) >= holdAt)
            cv.wait(g, [&] { return !hold; });
        return 0;
    }
    void Release()
    {
        std::lock_guard<std::mutex> g(holdLock);
        hold = false;
        cv.notify_all();
    }
    std::mutex holdLock;
    std::condition_variable cv;
    bool hold = true;
    int holdAt = 1; // the picture (1-based) at which the owner holds
    std::vector<int> times;
};

TEST(FileSession, StepForwardContinuesFromTheTarget)
{
    std::string clip = Clip("h264-10s");
    ASSERT_FALSE(clip.empty());
    HoldingOwner owner;
    CFileVideoSession session;
    ASSERT_EQ(session.VideoInit(&owner, clip.c_str(), 1), 0);
    ASSERT_TRUE(testsupport::WaitFor([&] { return owner.Frames() == 1; }, 5s));
    EXPECT_EQ(session.NextStep(5, 1), 1);
    EXPECT_EQ(session.NextStep(5, 1), 1) << "the result of the engine is not passed on";
    std::this_thread::sleep_for(200ms);
    owner.Release();
    ASSERT_TRUE(PlayToEnd(session));
    // Playback went on from 5 s after the decoder's position (a few packets past the
    // picture shown): about 110 to 125 pictures after the first.
    EXPECT_GE(owner.Frames(), 1 + 95);
    EXPECT_LE(owner.Frames(), 1 + 135);
    std::lock_guard<std::mutex> g(owner.holdLock);
    ASSERT_GE(owner.times.size(), 3u);
    EXPECT_GE(owner.times[2], 5);
    session.VideoFree();
}

// A step back on a file with a fine time base (MP4, 1/12800) finds the key frame
// before the target quickly and plays on from about the target.
TEST(FileSession, StepBackwardOnAFineTimeBase)
{
    std::string clip = Clip("h264");
    ASSERT_FALSE(clip.empty());
    HoldingOwner owner;
    owner.holdAt = 50; // about 2 s into the 3 s clip
    CFileVideoSession session;
    ASSERT_EQ(session.VideoInit(&owner, clip.c_str(), 1), 0);
    ASSERT_TRUE(testsupport::WaitFor([&] { return owner.Frames() == 50; }, 5s));
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(session.LastStep(1, 1), 1);
    owner.Release();
    ASSERT_TRUE(PlayToEnd(session));
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 3s);
    // From about 1 s after the decoder's position (a little past 2 s) to the end: 30 to 55 more.
    EXPECT_GE(owner.Frames(), 50 + 30);
    EXPECT_LE(owner.Frames(), 50 + 55);
    session.VideoFree();
}

// Output layouts: a picture red above blue, as BGR24 bottom row first and as I420.
TEST(FileSession, PicturesComeInTheLayoutOfTheOpen)
{
    std::string clip = Clip("halves");
    ASSERT_FALSE(clip.empty());
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        CountingOwner owner;
        owner.keepLast = true;
        owner.outputMode = mode;
        CFileVideoSession session;
        ASSERT_EQ(session.VideoInit(&owner, clip.c_str(), mode), 0);
        ASSERT_TRUE(PlayToEnd(session));
        std::lock_guard<std::mutex> g(owner.lock);
        ASSERT_EQ(owner.lastWidth, 64);
        ASSERT_EQ(owner.lastHeight, 64);
        const auto &p = owner.last;
        if (mode == 0) {
            ASSERT_EQ(p.size(), 64u * 64 * 3);
            // First row stored is the bottom one: blue (B, G, R).
            EXPECT_GT(p[0], 200);
            EXPECT_LT(p[2], 60);
            // Last row stored is the top one: red.
            size_t top = 63 * 64 * 3;
            EXPECT_LT(p[top], 60);
            EXPECT_GT(p[top + 2], 200);
        } else {
            ASSERT_EQ(p.size(), 64u * 64 * 3 / 2);
            const unsigned char *u = p.data() + 64 * 64, *v = u + 32 * 32;
            EXPECT_GT(p[0], p[63 * 64]) << "red is brighter than blue";
            EXPECT_LT(u[0], u[31 * 32]) << "U: red top, blue bottom";
            EXPECT_GT(v[0], v[31 * 32]) << "V: red top, blue bottom";
        }
        session.VideoFree();
    }
}

// Pictures in other formats (4:2:2 MJPEG, 10-bit H.265) go through the scaler in both modes.
TEST(FileSession, OtherPixelFormatsAreConverted)
{
    for (const char *kind : {"mjpeg", "hevc10"}) {
        std::string clip = Clip(kind);
        ASSERT_FALSE(clip.empty()) << kind;
        for (int mode : {0, 1}) {
            SCOPED_TRACE(std::string(kind) + " mode " + std::to_string(mode));
            CountingOwner owner;
            owner.keepLast = true;
            owner.outputMode = mode;
            CFileVideoSession session;
            ASSERT_EQ(session.VideoInit(&owner, clip.c_str(), mode), 0);
            ASSERT_TRUE(PlayToEnd(session));
            EXPECT_EQ(owner.Frames(), std::string(kind) == "mjpeg" ? 50 : 25);
            std::lock_guard<std::mutex> g(owner.lock);
            EXPECT_EQ(owner.lastWidth, 320);
            EXPECT_EQ(owner.lastHeight, 240);
            ASSERT_EQ(owner.last.size(), owner.lastBytes(320, 240));
            // testsrc2 is colourful: the picture is not one flat value.
            long sum = 0;
            for (size_t i = 0; i < 320 * 240; i++)
                sum += owner.last[i];
            EXPECT_GT(sum / (320 * 240), 20);
            EXPECT_LT(sum / (320 * 240), 235);
            session.VideoFree();
        }
    }
}

TEST(FileSession, ClosedSessionAnswersMinusOne)
{
    CFileVideoSession session;
    EXPECT_EQ(session.GetVideoWidth(), -1);
    EXPECT_EQ(session.GetTotalDuration(), -1);
    EXPECT_EQ(session.GetCurrTime(), -1);
    EXPECT_EQ(session.SeekTime(1), -1);
    EXPECT_EQ(session.NextStep(1, 1), -1);
    EXPECT_EQ(session.Pause(), -1);
    EXPECT_EQ(session.SetSmoothStream(1), -1);
    EXPECT_EQ(session.SendVideoCond(), -1);
    EXPECT_FALSE(session.IsPlayFinish());
    EXPECT_EQ(session.VideoFree(), 0);
}

} // namespace

} // namespace camlink
