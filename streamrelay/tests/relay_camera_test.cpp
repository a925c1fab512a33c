// The relayed camera: recording segments driven through an injected clock
// (midnight split, clock set back, segment roll), a rename that fails, a
// recorder start that fails and is retried, key-frame decoding, motion
// recording, camera-alarm polling, and a camera that dies and comes back.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "RelayClock.h"
#include "RelayPaths.h"
#include "RelayTestUtil.h"
#include "StreamEngine.h"
#include "Streamrelay.h"
#include "StreamrelayManager.h"

namespace streamrelay {

using namespace relaytest;

namespace {

// Atomic because a test moves this time while other threads may be reading the clock.
std::atomic<time_t> g_FakeNow{0};
time_t FakeNow()
{
    return g_FakeNow.load();
}

// Gives a wall-clock time on today's local date, shifted by whole days. mktime normalises a day
// past the end of the month, so the 31st plus one becomes the 1st of the next month.
time_t LocalTime(int dayOffset, int h, int m, int s)
{
    time_t now = time(nullptr);
    struct tm t;
    localtime_r(&now, &t);
    t.tm_mday += dayOffset;
    t.tm_hour = h;
    t.tm_min = m;
    t.tm_sec = s;
    // Minus one makes mktime work out daylight saving for the shifted date itself; today's flag
    // could be wrong on another day and move the result by an hour.
    t.tm_isdst = -1;
    return mktime(&t);
}

// Collects what the camera reports through its save callbacks.
struct Saved {
    // Guards both lists, because the save callbacks can run on a timer thread while the test
    // reads.
    std::mutex mutex;
    std::vector<std::wstring> files;
    std::vector<std::wstring> images;
};
// The callbacks are plain functions registered without user data, so they find the running test's
// lists through this pointer. It is set only between SetUp and TearDown, and cameras are locals of
// the test body, so they are destroyed before it is cleared.
Saved* g_Saved = nullptr;

int OnSaved(CStreamrelay*, const wchar_t* path)
{
    std::lock_guard<std::mutex> lock(g_Saved->mutex);
    g_Saved->files.push_back(path);
    return 0;
}

int OnImage(CStreamrelay*, const wchar_t* path)
{
    std::lock_guard<std::mutex> lock(g_Saved->mutex);
    g_Saved->images.push_back(path);
    return 0;
}

class RelayCameraTest : public TestCameraSuite {
protected:
    void SetUp() override
    {
        g_Saved = &saved_;
        dir_ = std::make_unique<testsupport::TempDir>("camera");
    }
    void TearDown() override
    {
        // Takes the fake clock out, so that a later test in the same process does not go on
        // running at a frozen time.
        SetRelayClock(nullptr);
        g_Saved = nullptr;
    }
    size_t FileCount()
    {
        std::lock_guard<std::mutex> lock(saved_.mutex);
        return saved_.files.size();
    }
    std::wstring LastFile()
    {
        std::lock_guard<std::mutex> lock(saved_.mutex);
        // Returns a copy made under the lock; an empty string means that nothing has been reported
        // yet.
        return saved_.files.empty() ? std::wstring() : saved_.files.back();
    }
    // Builds a camera that reports into saved_ and writes below the test's own folder. A null
    // mount leaves the stream closed. The open is checked with EXPECT because gtest's ASSERT
    // macros return without a value and cannot be used in a function that returns one.
    std::unique_ptr<CStreamrelay> NewCamera(int id, const char* mount)
    {
        auto cam = std::make_unique<CStreamrelay>(id, "main1", "sub1", 1, L"Gate", "127.0.0.1", "admin", "pw");
        cam->SetSaveSucCallBack(OnSaved, nullptr);
        cam->SetSaveImageCallBack(OnImage, nullptr);
        cam->SetSaveDir(Wide(dir_->path()).c_str());
        if (mount)
            EXPECT_EQ(0, cam->OpenMainStreamVideo(camera_->Url(mount).c_str()));
        return cam;
    }
    Saved saved_;
    std::unique_ptr<testsupport::TempDir> dir_;
};

// The two flags together describe the outcome: closes with opens is a roll, closes alone is an
// end, and neither means that the same file goes on. Types are bits: 1 on demand, 2 motion, 4
// schedule.
struct TimerCase {
    const char* name;
    int type;              // the file open before the tick
    bool scheduleHolds;
    int64_t maxDuration;
    time_t start;          // fake time of the open
    time_t tick;           // fake time of the tick
    bool closes;           // a file is reported
    bool opens;            // a new file is open after the tick, started at the tick
    int bitsAfter;
};

TEST_F(RelayCameraTest, SaveTimerSplitsRollsAndFollowsTheClock)
{
    auto cam = NewCamera(21, "noaudio");
    _record_time_t slot = AllDaySlot();
    // The times lie just past or well inside each limit. A roll at 12:11:11 comes 61 s after the
    // start against a limit of 60, and motion ends after 6 s against 5. At midnight the schedule
    // file is only 2 s old with 1800 allowed, so nothing but the change of date can split it.
    const TimerCase cases[] = {
        {"on demand inside its segment", 1, false, 60, LocalTime(0, 12, 10, 10), LocalTime(0, 12, 10, 40), false,
         false, 1},
        {"on demand segment roll", 1, false, 60, LocalTime(0, 12, 10, 10), LocalTime(0, 12, 11, 11), true, true, 1},
        {"on demand, clock set back", 1, false, 60, LocalTime(0, 12, 10, 10), LocalTime(0, 12, 8, 30), true, true,
         1},
        {"motion ends after its seconds", 2, false, 60, LocalTime(0, 12, 10, 10), LocalTime(0, 12, 10, 16), true,
         false, 0},
        {"motion, clock set back", 2, false, 60, LocalTime(0, 12, 10, 10), LocalTime(0, 12, 9, 10), true, false,
         0},
        {"schedule segment roll while it holds", 4, true, 60, LocalTime(0, 12, 10, 10), LocalTime(0, 12, 11, 11),
         true, true, 4},
        {"schedule segment ends when it no longer holds", 4, false, 60, LocalTime(0, 12, 10, 10),
         LocalTime(0, 12, 11, 11), true, false, 0},
        {"schedule at midnight", 4, true, 1800, LocalTime(0, 23, 59, 58), LocalTime(1, 0, 0, 0), true, true, 4},
    };
    // Installed before the first open, because the start time checked below has to come from the
    // fake clock.
    SetRelayClock(FakeNow);
    for (const TimerCase& c : cases) {
        SCOPED_TRACE(c.name);
        // 7 is 1 + 2 + 4, so every recording type is stopped. Together with the slot reset this
        // keeps one case's open file or schedule from leaking into the next.
        cam->StopSaveAvi(7);
        cam->ResetAutoSaveTime();
        if (c.scheduleHolds)
            cam->AddAutoSaveTime(&slot);
        cam->m_nSaveAviMaxDuration = c.maxDuration;
        cam->m_nMotionRecordSec = 5;
        g_FakeNow = c.start;
        // A tick at a plain time first clears any midnight mark.
        struct tm local;
        RelayLocalTime(c.start, &local);
        cam->OnSaveTimer(c.start, &local);
        ASSERT_EQ(0, cam->StartSaveAvi(c.type));
        ASSERT_EQ(c.start, cam->m_nSaveAviStartTime.load());
        // A copy, since the camera overwrites its file name when a roll opens the next file.
        std::wstring opened = cam->m_wszSaveFile;
        size_t before = FileCount();
        g_FakeNow = c.tick;
        RelayLocalTime(c.tick, &local);
        cam->IpcLock();
        cam->OnSaveTimer(c.tick, &local);
        cam->IpcUnLock();
        // A roll ends the file at the stream's next key frame (one a second).
        if (c.closes && c.opens)
            testsupport::WaitFor(
                [&] {
                    // Repeats the same tick time while the real stream runs on. Once the roll is
                    // done the new file starts at that very time, so its age is zero and a further
                    // call cannot roll it again.
                    cam->IpcLock();
                    cam->OnSaveTimer(c.tick, &local);
                    cam->IpcUnLock();
                    return FileCount() > before;
                },
                3000ms);
        // The exact count also catches a file that is reported twice.
        EXPECT_EQ(c.closes ? before + 1 : before, FileCount());
        if (c.closes) {
            RecordingName name = ParseRecordingName(PathToUtf8(LastFile()));
            ASSERT_TRUE(name.ok) << PathToUtf8(LastFile());
            // The name must carry the time of the open, not that of the tick that closed the file.
            EXPECT_EQ(c.start, name.start);
            EXPECT_EQ(c.type, name.type);
            EXPECT_TRUE(FileExists(LastFile()));
        }
        if (c.opens) {
            EXPECT_EQ(c.tick, cam->m_nSaveAviStartTime.load());
            EXPECT_NE(opened, std::wstring(cam->m_wszSaveFile));
        } else if (!c.closes) {
            // An unchanged start time shows that the tick left the open file alone instead of
            // replacing it.
            EXPECT_EQ(c.start, cam->m_nSaveAviStartTime.load());
        } else {
            EXPECT_EQ(0, cam->m_nSaveAviStartTime.load());
        }
        EXPECT_EQ(c.bitsAfter, cam->m_nSaveAviType.load());
    }
    // The midnight file is in the new day's folder, and the split happens once.
    char day[16];
    struct tm next;
    // The last case was the midnight one, so its second file is still open here and its path can
    // be checked against tomorrow's date.
    RelayLocalTime(LocalTime(1, 0, 0, 0), &next);
    snprintf(day, sizeof(day), "%04d-%02d-%02d", next.tm_year + 1900, next.tm_mon + 1, next.tm_mday);
    EXPECT_NE(std::string::npos, PathToUtf8(cam->m_wszSaveFile).find(std::string("QM_Record/") + day));
    size_t before = FileCount();
    struct tm local;
    RelayLocalTime(g_FakeNow.load(), &local);
    // Still exactly midnight on the fake clock: a split decided by the time alone would happen
    // again on this second tick.
    cam->OnSaveTimer(g_FakeNow.load(), &local);
    EXPECT_EQ(before, FileCount());
    cam->StopSaveAvi(7);
    cam->CloseMainStreamVideo();
}

// Frames of a recording handed from file to file, counted against the
// source's frame spacing: the files together hold every frame from the first
// one's to the last one's, none twice.
struct HandOverCase {
    const char* name;
    int type;           // the file open first
    bool motionHit;     // a motion hit hands over to a motion file
    // 6 is 4 + 2: the schedule stays wanted while the motion file is being written.
    int wantedBits;     // recording bits once the next file is open
};

TEST_F(RelayCameraTest, FileHandOverLosesAndRepeatsNoFrame)
{
    const HandOverCase cases[] = {
        {"segment roll of an on-demand file", 1, false, 1},
        {"motion hit during a schedule file", 4, true, 6},
    };
    for (const HandOverCase& c : cases) {
        SCOPED_TRACE(c.name);
        {
            // Both cases share the fixture's list, and the frame count below must cover only this
            // case's files.
            std::lock_guard<std::mutex> lock(saved_.mutex);
            saved_.files.clear();
        }
        auto cam = NewCamera(23, "noaudio");
        StreamContext* ctx = cam->m_MainVideoSession.GetContext();
        ASSERT_NE(nullptr, ctx);
        // One-second segments force several rolls. The motion case gets 1800 s, so that only the
        // motion hit can cause its hand-over.
        cam->m_nSaveAviMaxDuration = c.motionHit ? 1800 : 1;
        ASSERT_EQ(0, cam->StartSaveAvi(c.type));
        int64_t firstPts = AV_NOPTS_VALUE;
        ASSERT_TRUE(testsupport::WaitFor(
            [&] {
                std::lock_guard<std::mutex> lock(ctx->recorder.mutex);
                // Read under the recorder's mutex because the stream writes it concurrently. It
                // stays at AV_NOPTS_VALUE until the first video frame is in, and it has to be
                // taken now, before any hand-over.
                firstPts = ctx->recorder.nFirstVideoPts;
                return firstPts != AV_NOPTS_VALUE;
            },
            3000ms));
        if (c.motionHit) {
            cam->SetTriggerEnable(0, 1, 0);
            cam->SetMotionSpaceTime(0);
            cam->SetMotionSaveType(0, 1, 5);
            cam->NotifyMotionSave(1);
            std::vector<unsigned char> black(320 * 240 * 3, 0), white(320 * 240 * 3, 255);
            // Pictures are fed to the detector by hand: a run of identical black ones as the still
            // scene, then a white one that changes every pixel.
            for (int i = 0; i < 12; i++)
                cam->DoVideoBuffer(nullptr, black.data(), 320, 240);
            cam->DoVideoBuffer(nullptr, white.data(), 320, 240);
        }
        bool handedOver = false;
        auto until = std::chrono::steady_clock::now() + (c.motionHit ? 3000ms : 5500ms);
        // Runs for the whole time instead of stopping at the first hand-over, so that frames
        // written after it are counted as well.
        while (std::chrono::steady_clock::now() < until) {
            cam->OnTimer();
            // Latched, because the bits may change again later. In the roll case the wanted value
            // already holds from the start, so there the proof of a hand-over is the file count
            // below.
            handedOver = handedOver || cam->m_nSaveAviType.load() == c.wantedBits;
            std::this_thread::sleep_for(50ms);
        }
        // Recording stops before the last timestamp is read; otherwise frames could still be added
        // after the expected number was worked out.
        cam->StopSaveAvi(7);
        int64_t lastPts;
        {
            std::lock_guard<std::mutex> lock(ctx->recorder.mutex);
            lastPts = ctx->recorder.nLastVideoPts;
        }
        AVRational base = ctx->pFormat->streams[ctx->nVideoStream]->time_base;
        int64_t spacing = av_rescale_q(1, AVRational{1, 25}, base);   // the mount runs at 25 fps
        // Adding half a spacing rounds small timestamp jitter to the nearest frame, and the final
        // 1 counts the first frame. With a 1/90000 time base the spacing is 3600, so a span of
        // 7200 gives 9000 / 3600 = 2, plus 1, which is 3 frames.
        int64_t expected = (lastPts - firstPts + spacing / 2) / spacing + 1;

        // Copied so that the files are opened and read without holding up the callbacks.
        std::vector<std::wstring> files;
        {
            std::lock_guard<std::mutex> lock(saved_.mutex);
            files = saved_.files;
        }
        EXPECT_TRUE(handedOver);
        ASSERT_GE(files.size(), 2u) << "no hand-over happened";
        int64_t counted = 0;
        for (const std::wstring& file : files) {
            AviInfo info = ReadAvi(PathToUtf8(file));
            EXPECT_TRUE(info.opened) << PathToUtf8(file);
            counted += info.videoPackets;
        }
        // A frame lost between two files makes the sum too small, and one written to both makes it
        // too large.
        EXPECT_EQ(expected, counted) << files.size() << " files";
        if (c.motionHit)
            EXPECT_EQ(2, ParseRecordingName(PathToUtf8(files.back())).type);
        cam->CloseMainStreamVideo();
    }
}

TEST_F(RelayCameraTest, FailedRenameReportsTheNameTheFileHas)
{
    auto cam = NewCamera(22, "noaudio");
    ASSERT_EQ(0, cam->StartSaveAvi(1));
    // Taken before the stop, as this is the name the file must keep when it cannot be renamed.
    std::wstring open = cam->m_wszSaveFile;
    // Folders squat on every name the finished file could get.
    for (int seconds = 0; seconds <= 30; seconds++)
        mkdir(PathToUtf8(ClosedRecordPath(open, seconds)).c_str(), 0755);
    // Lets some frames arrive. The recording stays far below 30 s, so whatever length the stop
    // works out, a folder already has that name, and a file cannot be renamed onto a folder.
    std::this_thread::sleep_for(300ms);
    size_t before = FileCount();
    cam->StopSaveAvi(1);
    ASSERT_EQ(before + 1, FileCount());
    // The callback must hand out a path that exists, hence the name used while recording and not
    // the one the rename was meant to give.
    EXPECT_EQ(open, LastFile());
    EXPECT_TRUE(FileExists(LastFile()));
    cam->CloseMainStreamVideo();
}

TEST_F(RelayCameraTest, FileClosedByAFailedWriteIsRenamedAndReported)
{
    const struct {
        const char* name;
        bool byTimer;   // the next tick finds it, else a stop
    } cases[] = {{"stop", false}, {"timer tick", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto cam = NewCamera(28, "h264main");
        size_t before = FileCount();
        std::wstring open;
        {
            // Makes writing fail once the file reaches 409600 bytes. The limit ends with this
            // block, so the file that the timer case opens next is not held to it, and the wait
            // for the failure has to stay inside.
            FileSizeLimit limit(400 * 1024);
            ASSERT_EQ(0, cam->StartSaveAvi(RECORD_MANUAL));
            open = cam->m_wszSaveFile;
            ASSERT_TRUE(testsupport::WaitFor([&] { return cam->m_MainVideoSession.IsSaveAviFailed() != 0; }, 20s));
        }
        // Read before the tick or stop handles the dead file, because the timer case then starts a
        // new recording with a length of its own.
        int length = cam->m_MainVideoSession.GetSaveAviDurationSec();
        if (c.byTimer) {
            cam->OnTimer();
            EXPECT_GT(cam->m_nSaveAviStartTime.load(), 0) << "the wanted recording goes on in a new file";
            EXPECT_EQ(RECORD_MANUAL, cam->m_nSaveAviType.load());
        } else {
            // The stop returns an error since the recorder had already failed, yet the file must
            // still be renamed and reported, as the count below shows.
            EXPECT_EQ(-1, cam->StopSaveAvi(RECORD_MANUAL));
        }
        ASSERT_EQ(before + 1, FileCount());
        std::wstring reported;
        {
            std::lock_guard<std::mutex> lock(saved_.mutex);
            // Indexed by the count from before the failure, which picks the first file reported
            // since then.
            reported = saved_.files[before];
        }
        // The length goes in before the extension: a file opened as b_4.avi with 37 s written
        // becomes b_4_37.avi.
        EXPECT_EQ(ClosedRecordPath(open, length), reported) << "named with the length written";
        EXPECT_TRUE(FileExists(reported));
        EXPECT_GT(ReadAvi(PathToUtf8(reported)).videoPackets, 10);
        EXPECT_EQ(0, cam->StopSaveAvi(RECORD_ALL)) << (c.byTimer ? "the new file closes cleanly" : "nothing open");
        cam->CloseMainStreamVideo();
    }
}

TEST_F(RelayCameraTest, BlockingRecordingStillReportsTheOpenFile)
{
    auto cam = NewCamera(27, "noaudio");
    ASSERT_EQ(0, cam->StartSaveAvi(1));
    std::wstring open = cam->m_wszSaveFile;
    // Blocking clears the start time although a file is still open, so the stop below cannot tell
    // from that time whether there is something to close and report.
    EXPECT_EQ(1, cam->ResetSaveAvi(1));
    EXPECT_EQ(0, cam->m_nSaveAviStartTime.load());
    size_t before = FileCount();
    cam->StopSaveAvi(7);
    ASSERT_EQ(before + 1, FileCount());
    EXPECT_TRUE(FileExists(LastFile()));
    // The length is taken from the reported name itself, so this checks the rest of the path and
    // the form of the name, not the number of seconds.
    EXPECT_EQ(ClosedRecordPath(open, ParseRecordingName(PathToUtf8(LastFile())).length), LastFile());
    EXPECT_EQ(-1, cam->StartSaveAvi(1)) << "blocked";
    EXPECT_EQ(1, cam->m_nSaveAviType.load()) << "the wanted type stays while blocked";
    cam->ResetSaveAvi(0);
    cam->OnTimer();
    // Nobody asks for the recording again: the wanted type that survived the block is enough for
    // the tick to restart it.
    EXPECT_GT(cam->m_nSaveAviStartTime.load(), 0) << "unblocked: the next tick records again";
    cam->StopSaveAvi(7);
    cam->CloseMainStreamVideo();
}

TEST_F(RelayCameraTest, FailedRecorderStartIsRetriedEveryTick)
{
    auto cam = NewCamera(23, "noaudio");
    // The save folder lies below a plain file: no day folder can be made.
    testsupport::WriteFile(*dir_ / "blocker", "x");
    cam->SetSaveDir(Wide(*dir_ / "blocker").c_str());
    // A directory cannot be created below a plain file, so the start fails for as long as this
    // folder is set.
    EXPECT_EQ(-1, cam->StartSaveAvi(1));
    EXPECT_EQ(1, cam->m_nSaveAviType.load()) << "the wanted type stays";
    EXPECT_EQ(0, cam->m_nSaveAviStartTime.load());
    // Many failing ticks in a row must neither drop the wanted type nor leave a start time behind,
    // which would look like a running recording.
    for (int i = 0; i < 20; i++)
        cam->OnTimer();
    EXPECT_EQ(0, cam->m_nSaveAviStartTime.load());
    cam->SetSaveDir(Wide(dir_->path()).c_str());
    // A single tick is enough once the folder is usable, so a failure does not make later ticks
    // wait.
    cam->OnTimer();
    EXPECT_GT(cam->m_nSaveAviStartTime.load(), 0);
    cam->StopSaveAvi(7);
    cam->CloseMainStreamVideo();
}

TEST_F(RelayCameraTest, OverLongRecordingPathIsRefusedNotCut)
{
    auto cam = NewCamera(26, "noaudio");
    std::string folder = dir_->path();
    while (folder.size() < 200)
        folder += "/" + std::string(40, 'd');
    // Cutting to exactly 200 characters makes the length independent of how long the temporary
    // folder's own path is.
    folder.resize(200);
    ASSERT_EQ(0, cam->SetSaveDir(Wide(folder).c_str()));
    size_t before = FileCount();
    // The folder was accepted, but the folders and file name added below it make the full path too
    // long. A shortened path would point to another file, so the start has to fail.
    EXPECT_EQ(-1, cam->StartSaveAvi(1));
    EXPECT_EQ(0, cam->m_nSaveAviStartTime.load());
    EXPECT_EQ(0, cam->m_MainVideoSession.IsSaving());
    cam->StopSaveAvi(7);
    EXPECT_EQ(before, FileCount());
    std::string tooLong(300, 'x');
    // A folder that is too long by itself is already refused when it is set.
    EXPECT_EQ(-1, cam->SetSaveDir(Wide("/" + tooLong).c_str()));
    cam->CloseMainStreamVideo();
}

std::atomic<int> g_Pictures{0};
std::atomic<int> g_PictureWidth{0};
int OnPicture(CStreamrelay*, void*, unsigned char*, int width, int)
{
    g_Pictures++;
    g_PictureWidth = width;
    return 0;
}

// Stands for a window: what the displayer hands over.
struct CountingSink : CDisplaySink {
    // Begin and End must each come once per display however many frames are drawn, so they are
    // counted apart from the frames.
    std::atomic<int> frames{0}, begun{0}, ended{0};
    std::atomic<int> src{0}, draw{0};
    bool Begin(int, int) override
    {
        begun++;
        return true;
    }
    void End() override { ended++; }
    void Draw(const unsigned char* bits, int srcW, int srcH, int x, int y, int drawW, int drawH) override
    {
        EXPECT_EQ(0, x + y);
        // The whole bottom-up BGR24 picture is readable.
        volatile unsigned char last = bits[srcW * srcH * 3 - 1];
        (void)last;
        frames++;
        // Packs both sides into one number so that a single atomic holds a matching pair: 320 x
        // 180 becomes 3200180. This works while the height stays below 10000.
        src = srcW * 10000 + srcH;
        draw = drawW * 10000 + drawH;
    }
};

TEST_F(RelayCameraTest, KeyFrameDecodingGivesAboutOnePicturePerGop)
{
    auto cam = NewCamera(24, "noaudio");   // 25 fps, a key frame every second
    cam->SetVideoBufCallBack(OnPicture, nullptr);
    CountingSink sink;
    ASSERT_EQ(0, cam->StartDisplay(&sink, 644, 483));
    g_Pictures = 0;
    // The second argument turns decoding on here and off again further down.
    ASSERT_EQ(0, cam->SetDecodeEnable(1, 1));
    // Four seconds at one key frame a second give about four pictures, while decoding every frame
    // would give about 100. The bounds of 3 and 6 leave room for the start and a busy machine.
    std::this_thread::sleep_for(4000ms);
    int pictures = g_Pictures.load();
    EXPECT_GE(pictures, 3);
    EXPECT_LE(pictures, 6);
    EXPECT_EQ(320, g_PictureWidth.load());
    EXPECT_EQ(320, cam->m_nWidth);
    // Every picture is drawn at the window's size less its border.
    EXPECT_GE(sink.frames.load(), pictures);
    // The picture count was read earlier, so one more frame may have been drawn in the meantime.
    EXPECT_LE(sink.frames.load(), pictures + 1);
    EXPECT_EQ(320 * 10000 + 180, sink.src.load());
    // The 644 x 483 window loses 4 pixels of width and 3 of height to the border.
    EXPECT_EQ(640 * 10000 + 480, sink.draw.load());
    EXPECT_EQ(0, cam->StopDisplay());
    EXPECT_EQ(-1, cam->StopDisplay());
    EXPECT_EQ(1, sink.begun.load());
    EXPECT_EQ(1, sink.ended.load());
    cam->SetDecodeEnable(1, 0);
    // Lets a picture already under way finish before the count is taken; the next two seconds
    // bring about two key frames, none of which may be decoded.
    std::this_thread::sleep_for(1200ms);
    int after = g_Pictures.load();
    std::this_thread::sleep_for(2000ms);
    EXPECT_EQ(after, g_Pictures.load());
    cam->CloseMainStreamVideo();
    EXPECT_EQ(-1, cam->SetDecodeEnable(1, 1));
}

// Drives the camera table's timer the way the server does.
struct TimerThread {
    // Only a reference, so the manager has to outlive this object. The tests declare the timer
    // after the manager, and reverse destruction then stops the thread first.
    CStreamrelayManager& manager;
    std::atomic<bool> run{true};
    std::thread thread;
    explicit TimerThread(CStreamrelayManager& m) : manager(m)
    {
        thread = std::thread([this] {
            while (run.load()) {
                manager.OnTimer();
                std::this_thread::sleep_for(50ms);
            }
        });
    }
    ~TimerThread()
    {
        // The flag is cleared before the join, or the loop would never end. Running in the
        // destructor also covers a test that leaves early through a failed ASSERT, since
        // destroying a joinable std::thread terminates the process.
        run = false;
        thread.join();
    }
};

TEST_F(RelayCameraTest, MotionSlotRecordsAndSnapshotsTheMovingBox)
{
    CStreamrelayManager manager;
    CStreamrelay* cam = manager.AddCamera(25, "main2", "sub2", 2, L"Yard", "127.0.0.1", "admin", "pw");
    ASSERT_NE(nullptr, cam);
    cam->SetSaveSucCallBack(OnSaved, nullptr);
    cam->SetSaveImageCallBack(OnImage, nullptr);
    ASSERT_EQ(0, manager.StartAllCameraSave(dir_->path().c_str()));
    ASSERT_EQ(0, cam->OpenMainStreamVideo(camera_->Url("motion").c_str()));
    _record_time_t slot = AllDaySlot();
    slot.nTriggerFlags = 2;   // picture motion
    slot.nActionFlags = 3;    // snapshot and recording
    slot.nSnapCount = 1;
    slot.nRecordSec = 3;
    slot.nSpaceTime = 1;
    slot.nDetectLevel = 5;
    ASSERT_EQ(0, cam->AddMotionSaveTime(&slot));
    ASSERT_EQ(0, cam->SetDecodeEnable(1, 1));
    TimerThread timer(manager);
    // Warm-up: 3 s of schedule, up to 10 key frames (one a second) of detector.
    bool recorded = testsupport::WaitFor(
        [&] {
            std::lock_guard<std::mutex> lock(saved_.mutex);
            for (const std::wstring& f : saved_.files)
                if (ParseRecordingName(PathToUtf8(f)).type == 2)
                    return !saved_.images.empty();
            return false;
        },
        45s);
    ASSERT_TRUE(recorded) << "alarms " << cam->m_nAlarmCount.load();
    EXPECT_GT(cam->m_nAlarmCount.load(), 0);
    EXPECT_EQ(2, cam->m_nMotionSaveType);
    // Declared after the timer, so it is released before the timer's destructor joins. The other
    // way round, a callback waiting for this mutex on the timer thread would block the join for
    // ever.
    std::lock_guard<std::mutex> lock(saved_.mutex);
    for (const std::wstring& f : saved_.files) {
        EXPECT_TRUE(FileExists(f)) << PathToUtf8(f);
        if (ParseRecordingName(PathToUtf8(f)).type == 2) {
            AviInfo info = ReadAvi(PathToUtf8(f));
            EXPECT_TRUE(info.opened);
            EXPECT_GT(info.videoPackets, 10);
        }
    }
    for (const std::wstring& image : saved_.images) {
        EXPECT_TRUE(FileExists(image)) << PathToUtf8(image);
        EXPECT_NE(std::string::npos, PathToUtf8(image).find("/IMAGE/"));
    }
}

TEST_F(RelayCameraTest, CameraAlarmRaisesTheCountAndAForcedOffCameraIsNeverPolled)
{
    testsupport::TempDir peerDir("cgi");
    std::string valueFile = peerDir / "value", logFile = peerDir / "requests";
    testsupport::WriteFile(valueFile, "4\n");
    PortPeer cgi;
    ASSERT_TRUE(StartFakeCgi(cgi, valueFile, logFile));

    CStreamrelayManager manager;
    // The space and the ampersand would break a query string, so this password shows whether the
    // credentials are encoded: the request must carry p%20w%26.
    CStreamrelay* polled = manager.AddCamera(31, "main3", "sub3", 3, L"Door", "127.0.0.1", "alarmuser", "p w&");
    // Set up like the first camera and pointed at the same server; its own user name tells the two
    // apart in the shared request log.
    CStreamrelay* forced = manager.AddCamera(32, "main4", "sub4", 4, L"Other", "127.0.0.1", "forceduser", "x");
    ASSERT_NE(nullptr, polled);
    ASSERT_NE(nullptr, forced);
    _record_time_t slot = AllDaySlot();
    slot.nTriggerFlags = 1;   // the camera's alarm input only
    slot.nSpaceTime = 1;
    for (CStreamrelay* cam : {polled, forced}) {
        ASSERT_EQ(0, cam->SetFrontEndUrl(cgi.port()));
        EXPECT_EQ(std::string::npos, std::string(cam->m_szFrontEndUrl).find("p w")) << "credentials are encoded";
        ASSERT_EQ(0, cam->OpenMainStreamVideo(camera_->Url("noaudio").c_str()));
        ASSERT_EQ(0, cam->AddMotionSaveTime(&slot));
        ASSERT_EQ(0, cam->SetDecodeEnable(1, 1));
    }
    // Must come before the timer starts, or an early tick could already poll this camera.
    forced->m_MotionDetector.ForceFrontEndEnable(1);
    TimerThread timer(manager);
    ASSERT_TRUE(testsupport::WaitFor([&] { return polled->m_nAlarmCount.load() > 0; }, 40s));
    EXPECT_EQ(1, polled->m_bFrontEndAlarm.load());
    EXPECT_EQ(8, polled->m_nMotionSaveType) << "alarm only: counted, nothing recorded";
    EXPECT_EQ(0, polled->m_nSaveAviStartTime.load());
    std::string requests = testsupport::ReadFile(logFile);
    EXPECT_NE(std::string::npos, requests.find("user=alarmuser&pwd=p%20w%26"));
    // Means something only because the first camera's alarm has already come through: ticks have
    // run for both, and the server has been answering.
    EXPECT_EQ(std::string::npos, requests.find("forceduser"));
    EXPECT_EQ(0, forced->m_MotionDetector.PollCount());
    EXPECT_EQ(0, forced->m_nAlarmCount.load());
    EXPECT_GT(polled->m_MotionDetector.PollCount(), 0);
}

TEST_F(RelayCameraTest, RecordingResumesAfterTheCameraComesBack)
{
    // The port is picked up front because the second camera process has to answer at the URL of
    // the first.
    int port = testsupport::FreePort();
    auto peer = std::make_unique<PortPeer>();
    ASSERT_TRUE(StartCameraOnPort(*peer, port));
    std::string url = "rtsp://127.0.0.1:" + std::to_string(port) + "/noaudio";   // 1 s GOP
    CStreamrelayManager manager;
    CStreamrelay* cam = manager.AddCamera(41, "main5", "sub5", 5, L"Lane", "127.0.0.1", "admin", "pw");
    cam->SetSaveSucCallBack(OnSaved, nullptr);
    manager.StartAllCameraSave(dir_->path().c_str());
    ASSERT_EQ(0, cam->OpenMainStreamVideo(url.c_str()));
    _record_time_t slot = AllDaySlot();
    ASSERT_EQ(0, cam->AddAutoSaveTime(&slot));
    TimerThread timer(manager);
    ASSERT_TRUE(testsupport::WaitFor([&] { return cam->m_nSaveAviStartTime.load() > 0; }, 10s));
    // Gives the first file a couple of seconds of content before the camera dies.
    std::this_thread::sleep_for(2500ms);

    auto killed = std::chrono::steady_clock::now();
    peer->Stop();
    // The loss must be noticed by the session itself; reopening starts only after that.
    ASSERT_TRUE(testsupport::WaitFor([&] { return cam->IsMainVideoFinish(); }, 8s));
    std::this_thread::sleep_for(1000ms);
    peer = std::make_unique<PortPeer>();
    ASSERT_TRUE(StartCameraOnPort(*peer, port));
    auto restarted = std::chrono::steady_clock::now();
    // The server's reconnect: reopen until the camera answers.
    bool reopened = testsupport::WaitFor([&] { return cam->OpenMainStreamVideo(url.c_str()) == 0; }, 20s);
    ASSERT_TRUE(reopened);
    auto reopenedAt = std::chrono::steady_clock::now();
    ASSERT_EQ(1u, FileCount()) << "the reopen ends the first file";
    ASSERT_TRUE(testsupport::WaitFor([&] { return cam->m_nSaveAviStartTime.load() > 0; }, 5s));
    // A loaded machine may take a while to deliver the restarted camera's frames.
    testsupport::WaitFor(
        [&] {
            // Fetched on each try, so the counter belongs to the session as it is after the
            // reopen.
            StreamContext* ctx = cam->m_MainVideoSession.GetContext();
            std::lock_guard<std::mutex> lock(ctx->recorder.mutex);
            return ctx->recorder.nVideoFrames > 30;
        },
        10s);
    // Read before the stop, so that it describes the stream while it was still recording.
    bool finishedAgain = cam->IsMainVideoFinish();
    cam->StopSaveAvi(7);
    ASSERT_EQ(2u, FileCount());
    EXPECT_FALSE(finishedAgain) << "the reopened stream ended again";

    RecordingName first, second;
    {
        std::lock_guard<std::mutex> lock(saved_.mutex);
        first = ParseRecordingName(PathToUtf8(saved_.files[0]));
        second = ParseRecordingName(PathToUtf8(saved_.files[1]));
        EXPECT_TRUE(FileExists(saved_.files[0]));
        EXPECT_TRUE(FileExists(saved_.files[1]));
        EXPECT_GT(ReadAvi(PathToUtf8(saved_.files[1])).videoPackets, 25);
    }
    ASSERT_TRUE(first.ok);
    ASSERT_TRUE(second.ok);
    double outage = std::chrono::duration<double>(restarted - killed).count();
    double reopen = std::chrono::duration<double>(reopenedAt - restarted).count();
    double gap = (double)(second.start - (first.start + first.length));
    // The gap runs from the end of the first file to the start of the second, both taken from
    // their names. One extra second allows for the wait for a key frame, the other for names that
    // hold whole seconds only. With starts at 100 and 106 and a length of 3, the gap is 3 s.
    EXPECT_LE(gap, outage + reopen + 1.0 + 1.0) << "outage " << outage << " reopen " << reopen;
    EXPECT_EQ(4, second.type);
}

} // namespace

} // namespace streamrelay
