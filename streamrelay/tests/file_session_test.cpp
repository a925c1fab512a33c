// The file session: a recorded file read at the pace of its player, with
// back-pressure, key frames only at the fast levels, seeks to 5-second steps
// and the pacing wait after every video packet, driven by a fake pacer.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "RelayTestUtil.h"
#include "StreamEngine.h"
#include "VideoSession.h"

namespace streamrelay {

using namespace relaytest;

namespace {

// Stands in for the server-side player: counts the reader's waits and lets
// it go on only when the test gives it a turn (or always, when free).
class FakePacer : public CFilePlayOwner {
public:
    // Runs on the reader's side and counts the wait before blocking, so a test that sees waits_
    // reach n knows the reader has arrived at its nth wait. Blocked here, the reader cannot go on
    // to another packet.
    int WaitSignalForFilePlay() override
    {
        std::unique_lock<std::mutex> lock(mutex_);
        waits_++;
        // One condition variable serves both directions, the test waiting for a count and the
        // reader waiting for a turn, so notify_all is needed to be sure of reaching the right one.
        changed_.notify_all();
        changed_.wait(lock, [&] { return free_ || turns_ > 0 || closing_; });
        if (turns_ > 0)
            turns_--;
        return 0;
    }
    void Give(int turns)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Turns add up, so one given before the reader arrives is kept for its next wait.
        turns_ += turns;
        changed_.notify_all();
    }
    void SetFree(bool on)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        free_ = on;
        changed_.notify_all();
    }
    // closing_ is never cleared: after this, waits return at once.
    void Close()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closing_ = true;
        changed_.notify_all();
    }
    int Waits()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return waits_;
    }
    // The count runs from construction and is never reset, so n is a total, not a number of
    // further waits. False after 5 seconds without reaching it.
    bool WaitForWaits(int n)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, 5s, [&] { return waits_ >= n; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int waits_ = 0;
    int turns_ = 0;
    bool free_ = false;
    bool closing_ = false;
};

class FileSessionTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir_ = new testsupport::TempDir("file");
        path_ = *dir_ / "clip.avi";
        // 12 seconds at 25 frames a second gives 300 frames. With -g 25 key frames are at most 25
        // frames, one second, apart, and -bf 0 leaves out B-frames, so packets are stored in
        // display order.
        int rc = testsupport::RunCommand({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                          "testsrc2=size=320x240:rate=25", "-f", "lavfi", "-i",
                                          "sine=frequency=440:sample_rate=8000", "-t", "12", "-c:v", "libx264",
                                          "-g", "25", "-bf", "0", "-c:a", "pcm_mulaw", "-ac", "1", path_});
        ASSERT_EQ(0, rc);
    }
    static void TearDownTestSuite()
    {
        delete dir_;
        dir_ = nullptr;
    }
    void TearDown() override
    {
        // The reader may be parked in the pacer with no turn coming; it has to be released before
        // the session is torn down.
        pacer_.Close();
        session_.VideoFree();
    }
    size_t Queued(int queue)
    {
        StreamContext* ctx = session_.GetContext();
        std::lock_guard<std::mutex> lock(ctx->fileQueueMutex[queue]);
        return ctx->fileQueue[queue].size();
    }
    // Empties one queue, 0 for video or 1 for audio, until the session has nothing to hand out.
    // keys is added to, not reset, so a caller can sum over several calls.
    int PopAll(int kind, int* keys = nullptr)
    {
        int n = 0;
        _av_data data{};
        while (session_.GetAVDataFromListEx(kind, &data) == 0) {
            if (keys && data.bKeyFrame == 1)
                (*keys)++;
            // A popped packet's buffer belongs to the caller and comes from malloc.
            free(data.pData);
            n++;
        }
        return n;
    }
    static testsupport::TempDir* dir_;
    static std::string path_;
    FakePacer pacer_;
    CFileVideoSession session_;
};
testsupport::TempDir* FileSessionTest::dir_ = nullptr;
std::string FileSessionTest::path_;

TEST_F(FileSessionTest, ReaderHoldsBackWhenNobodyPops)
{
    pacer_.SetFree(true);
    ASSERT_EQ(0, session_.VideoInit(&pacer_, path_.c_str()));
    EXPECT_EQ(12, session_.GetTotalDuration());
    EXPECT_EQ(RELAY_CODEC_H264, session_.GetVideoCodec());
    EXPECT_EQ(RELAY_CODEC_PCM_MULAW, session_.GetAudioCodec());
    std::this_thread::sleep_for(800ms);
    EXPECT_LE(Queued(0), 6u);
    EXPECT_LE(Queued(1), 11u);
    EXPECT_GE(Queued(0), 5u);
    // The pacer is free, so the only thing that can freeze this count is the full queue.
    int waits = pacer_.Waits();
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(waits, pacer_.Waits()) << "a full queue stops the reader";
    int keys = 0;
    EXPECT_GE(PopAll(0, &keys), 5);
    EXPECT_GE(keys, 1);
    EXPECT_GE(PopAll(1), 1);
    EXPECT_FALSE(session_.IsPlayFinish());
}

TEST_F(FileSessionTest, OneVideoPacketPerPacingTurn)
{
    ASSERT_EQ(0, session_.VideoInit(&pacer_, path_.c_str()));
    ASSERT_TRUE(pacer_.WaitForWaits(1));
    int popped = PopAll(0);
    EXPECT_EQ(1, popped);
    for (int i = 0; i < 4; i++) {
        pacer_.Give(1);
        // The first frame is queued before any turn is given. Turn i then leads to wait 2 + i, so
        // four turns end at wait 5 with 1 + 4 = 5 frames popped.
        ASSERT_TRUE(pacer_.WaitForWaits(2 + i));
        popped += PopAll(0);
        // Audio is drained too, so that a full audio queue cannot stop the reader.
        PopAll(1);
    }
    EXPECT_EQ(5, popped);
    EXPECT_EQ(5, pacer_.Waits());
}

TEST_F(FileSessionTest, FastLevelsQueueKeyFramesOnlyButStillWaitPerFrame)
{
    ASSERT_EQ(0, session_.VideoInit(&pacer_, path_.c_str()));
    // Set while the pacer still holds the reader at its first wait, so at most the opening frame,
    // itself a key frame, was read at the old level.
    ASSERT_EQ(0, session_.SetSpeedLevel(101));
    pacer_.SetFree(true);
    int frames = 0, keys = 0;
    ASSERT_TRUE(testsupport::WaitFor(
        [&] {
            frames += PopAll(0, &keys);
            PopAll(1);
            return frames >= 4;
        },
        5s));
    EXPECT_EQ(frames, keys) << "only key frames are queued";
    // Key frames 25 apart have 25 frames read from one to the next: four key frames span three
    // gaps, so at least 75 waits.
    EXPECT_GE(pacer_.Waits(), (frames - 1) * 25) << "the reader still waits once per frame read";
}

TEST_F(FileSessionTest, SeekLandsOnAFiveSecondStepAndPastTheEndFinishes)
{
    ASSERT_EQ(0, session_.VideoInit(&pacer_, path_.c_str()));
    ASSERT_TRUE(pacer_.WaitForWaits(1));
    ASSERT_EQ(0, session_.SeekTime(12));
    pacer_.Give(1);
    ASSERT_TRUE(pacer_.WaitForWaits(2));
    // Drops what was queued up to the second wait, so the next pop shows only what the reader
    // delivers after the seek has taken hold.
    PopAll(0);
    pacer_.Give(1);
    ASSERT_TRUE(pacer_.WaitForWaits(3));
    int keys = 0;
    int popped = PopAll(0, &keys);
    EXPECT_GE(popped, 1);
    EXPECT_EQ(10, session_.GetCurrTime()) << "12 s rounds down to 10 s, at the key frame";

    ASSERT_EQ(0, session_.SeekTime(40));   // 40 s of a 12 s file
    pacer_.SetFree(true);
    ASSERT_TRUE(testsupport::WaitFor(
        [&] {
            // Both queues must keep draining, or back-pressure could hold the reader short of the
            // end.
            PopAll(0);
            PopAll(1);
            return session_.IsPlayFinish() != 0;
        },
        5s));
}

TEST_F(FileSessionTest, PauseStopsTheReaderAndAStepQueuesOneFrame)
{
    ASSERT_EQ(0, session_.VideoInit(&pacer_, path_.c_str()));
    pacer_.SetFree(true);
    ASSERT_TRUE(pacer_.WaitForWaits(3));
    session_.Pause();
    std::this_thread::sleep_for(200ms);
    // With the queues emptied, back-pressure cannot be what keeps the reader still; only the pause
    // can.
    PopAll(0);
    PopAll(1);
    int waits = pacer_.Waits();
    std::this_thread::sleep_for(300ms);
    // A frame already under way when Pause was called may still finish, hence the allowance of one
    // wait and one packet.
    EXPECT_LE(pacer_.Waits(), waits + 1);
    EXPECT_LE(PopAll(0), 1);
    session_.NextStep();
    ASSERT_TRUE(testsupport::WaitFor([&] { return Queued(0) >= 1; }, 2s));
    // Leaves time for an unwanted second frame to show up before counting.
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(1, PopAll(0));
    session_.Resume();
    ASSERT_TRUE(testsupport::WaitFor([&] { return PopAll(0) > 0; }, 2s));
}

TEST(FileSessionOpenTest, MissingFileDoesNotOpen)
{
    FakePacer pacer;
    CFileVideoSession session;
    EXPECT_EQ(-1, session.VideoInit(&pacer, "/nonexistent/clip.avi"));
    EXPECT_EQ(-1, session.GetTotalDuration());
    EXPECT_EQ(-1, session.GetCurrTime());
    // A session that never opened reports -1 for its times but does not count as finished.
    EXPECT_EQ(0, session.IsPlayFinish());
}

} // namespace

} // namespace streamrelay
