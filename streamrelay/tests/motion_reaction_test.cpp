// How the relayed camera reacts to a detector hit, mode by mode, fed with
// pictures directly; follow-up snapshots one a second; schedule slots
// replaced while the timer walks them.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "RelayClock.h"
#include "RelayPaths.h"
#include "RelayTestUtil.h"
#include "Streamrelay.h"

namespace streamrelay {

using namespace relaytest;

namespace {

// The save callbacks are plain functions with no pointer to the test, so they count in globals.
// The values carry over between tests: set g_Images to zero first, or compare g_Files with a value
// read earlier.
std::atomic<int> g_Images{0};
std::atomic<int> g_Files{0};
// Counts a snapshot only if its file is already on disk when the callback runs, so a call made too
// early shows up as a missing count.
int CountImage(CStreamrelay*, const wchar_t* path)
{
    if (FileExists(path))
        g_Images++;
    return 0;
}
int CountFile(CStreamrelay*, const wchar_t*)
{
    g_Files++;
    return 0;
}

std::atomic<time_t> g_Now{0};
time_t Now()
{
    return g_Now.load();
}

class MotionReactionTest : public TestCameraSuite {
protected:
    // Runs even after a failed ASSERT, so the hand-set time of one test cannot leak into the next.
    void TearDown() override { SetRelayClock(nullptr); }
    std::unique_ptr<CStreamrelay> Camera(const std::string& folder)
    {
        auto cam = std::make_unique<CStreamrelay>(51, "main1", "sub1", 1, L"Hall", "127.0.0.1", "u", "p");
        cam->SetSaveDir(Wide(folder).c_str());
        cam->SetSaveSucCallBack(CountFile, nullptr);
        cam->SetSaveImageCallBack(CountImage, nullptr);
        // EXPECT rather than ASSERT, because ASSERT returns without a value and does not compile
        // in a function that returns one.
        EXPECT_EQ(0, cam->OpenMainStreamVideo(camera_->Url("noaudio").c_str()));
        cam->SetTriggerEnable(0, 1, 0);
        cam->SetMotionSpaceTime(0);
        cam->NotifyMotionSave(1);
        return cam;
    }
};

const int W = 320, H = 240;

// Warm-up pictures, then a white one: one hit to notify.
int FeedUntilHit(CStreamrelay* cam, std::vector<unsigned char>& black, std::vector<unsigned char>& white)
{
    for (int i = 0; i < 12; i++)
        cam->DoVideoBuffer(nullptr, black.data(), W, H);
    // Read after the warm-up, so the result counts only the white picture's hit, whatever earlier
    // calls added.
    int before = cam->m_nAlarmCount.load();
    cam->DoVideoBuffer(nullptr, white.data(), W, H);
    return cam->m_nAlarmCount.load() - before;
}

struct ModeCase {
    int mode;
    bool snapshot;
    bool records;
};

TEST_F(MotionReactionTest, EachModeSnapshotsAndRecordsAsItSays)
{
    // Modes 1, 2 and 6 take a snapshot, modes 0, 2 and 7 record, and mode 8 does neither although
    // the hit is still counted.
    const ModeCase cases[] = {
        {0, false, true}, {1, true, false}, {2, true, true}, {6, true, false}, {7, false, true}, {8, false, false},
    };
    std::vector<unsigned char> black((size_t)W * H * 3, 0), white((size_t)W * H * 3, 255);
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(c.mode);
        testsupport::TempDir dir("mode");
        auto cam = Camera(dir.path());
        cam->SetMotionSaveType(c.mode, 1, 5);
        g_Images = 0;
        EXPECT_EQ(1, FeedUntilHit(cam.get(), black, white));
        EXPECT_EQ(c.snapshot ? 1 : 0, g_Images.load());
        // Bit 2 of m_nSaveAviType stands for a motion recording, and the start time must be set
        // exactly when that bit is.
        EXPECT_EQ(c.records ? 2 : 0, cam->m_nSaveAviType.load() & 2);
        EXPECT_EQ(c.records, cam->m_nSaveAviStartTime.load() > 0);
        cam->StopSaveAvi(7);
        cam->CloseMainStreamVideo();
    }
}

TEST_F(MotionReactionTest, HitDuringAnOnDemandFileOpensNoMotionFile)
{
    testsupport::TempDir dir("ondemand");
    std::vector<unsigned char> black((size_t)W * H * 3, 0), white((size_t)W * H * 3, 255);
    auto cam = Camera(dir.path());
    cam->SetMotionSaveType(0, 1, 5);
    ASSERT_EQ(0, cam->StartSaveAvi(1));
    std::wstring open = cam->m_wszSaveFile;
    int files = g_Files.load();
    EXPECT_EQ(1, FeedUntilHit(cam.get(), black, white));
    // Exactly 1, not 3: the hit was counted but added no motion bit to the running on-demand file.
    EXPECT_EQ(1, cam->m_nSaveAviType.load());
    EXPECT_EQ(open, std::wstring(cam->m_wszSaveFile));
    EXPECT_EQ(files, g_Files.load());
    // Stopping with mask 4 while a motion file is open also clears bit 2.
    cam->StopSaveAvi(1);
    cam->SetMotionSaveType(0, 1, 5);
    cam->SetMotionSpaceTime(0);
    // The detector saw a white picture last, so a black one goes first to give the next white one
    // something to differ from.
    cam->DoVideoBuffer(nullptr, black.data(), W, H);
    cam->m_MotionDetector.SetNotifySpaceTime(0);
    cam->DoVideoBuffer(nullptr, white.data(), W, H);
    ASSERT_EQ(2, cam->m_nSaveAviType.load() & 2);
    cam->StopSaveAvi(4);
    EXPECT_EQ(0, cam->m_nSaveAviType.load());
    cam->CloseMainStreamVideo();
}

TEST_F(MotionReactionTest, ThreeSnapshotsTakeThreeSeconds)
{
    testsupport::TempDir dir("snaps");
    std::vector<unsigned char> grey((size_t)W * H * 3, 128);
    auto cam = Camera(dir.path());
    // With motion saving off, only the three requested snapshots can be counted.
    cam->NotifyMotionSave(0);
    SetRelayClock(Now);
    time_t start = time(nullptr);
    g_Now = start;
    g_Images = 0;
    ASSERT_EQ(0, cam->SaveImage(2, 3));
    cam->DoVideoBuffer(nullptr, grey.data(), W, H);
    EXPECT_EQ(1, g_Images.load());
    for (int second = 1; second <= 3; second++) {
        g_Now = start + second;
        struct tm local;
        RelayLocalTime(g_Now.load(), &local);
        cam->OnSaveTimer(g_Now.load(), &local);
        cam->OnSaveTimer(g_Now.load(), &local);   // a second tick in the same second adds nothing
        cam->DoVideoBuffer(nullptr, grey.data(), W, H);
        // The first snapshot came with the picture at the start. Seconds 1 and 2 bring the count
        // to 2 and 3, and second 3 shows that no fourth follows.
        EXPECT_EQ(second < 3 ? second + 1 : 3, g_Images.load()) << second;
    }
    cam->CloseMainStreamVideo();
}

TEST(ScheduleRaceTest, SlotsReplacedWhileTheTimerWalksThem)
{
    CStreamrelay cam(61, "main1", "sub1", 1, L"Race", "127.0.0.1", "u", "p");
    _record_time_t slot = AllDaySlot();
    slot.nTriggerFlags = 2;
    std::atomic<bool> run{true};
    std::thread writer([&] {
        for (int i = 0; i < 3000; i++) {
            cam.ResetMotionSaveTime();
            cam.AddMotionSaveTime(&slot);
            cam.ResetAutoSaveTime();
            cam.AddAutoSaveTime(&slot);
        }
        run = false;
    });
    int checks = 0;
    while (run.load()) {
        // The results are ignored here, since a check can fall between a reset and the following
        // add and rightly find no slot.
        cam.m_TimeManager.CheckMotionSaveTime();
        cam.m_TimeManager.CheckAutoSaveTime();
        checks++;
    }
    writer.join();
    EXPECT_GT(checks, 0);
    // After the join the last add has finished, and an all-day slot matches at any hour.
    EXPECT_TRUE(cam.m_TimeManager.CheckMotionSaveTime());
}

} // namespace

} // namespace streamrelay
