// The local file player on an AVI clip and on an AVI the camera recorded: every
// delivered picture in order equals ffmpeg's own decoding of the file, frames
// arrive at the file's rate and at each speed level, a seek lands where
// FFmpeg's backward seek does, steps while paused bring the step's picture within
// about a second, and Stop returns at once while the decoder waits.
#include <gtest/gtest.h>

extern "C" {
#include <libavutil/md5.h>
}

#include <sstream>
#include <thread>

#include "IpCameraManager.h"
#include "RecordPlayer.h"
#include "TestCamera.h"
#include "WideText.h"
#include "camera_support.h"

namespace camlink {

using namespace cameratest;
using Clock = std::chrono::steady_clock;

namespace {

std::string Md5(const unsigned char *data, size_t length)
{
    uint8_t sum[16];
    av_md5_sum(sum, data, length);
    char hex[33];
    for (int i = 0; i < 16; i++)
        snprintf(hex + 2 * i, 3, "%02x", sum[i]);
    return hex;
}

// ffmpeg's picture sums of a file: "ffmpeg -f framemd5 -pix_fmt yuv420p", in order.
std::vector<std::string> FrameMd5(const std::string &file, const std::vector<std::string> &before = {})
{
    std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-v", "error"};
    argv.insert(argv.end(), before.begin(), before.end());
    argv.insert(argv.end(), {"-i", file, "-map", "0:v", "-f", "framemd5", "-pix_fmt", "yuv420p", "-"});
    std::string out;
    std::vector<std::string> sums;
    if (testsupport::RunCommand(argv, &out, 120s) != 0)
        return sums;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        sums.push_back(line.substr(line.rfind(',') + 2));
    }
    return sums;
}

// What the player delivered: each picture's sum and arrival time.
struct Delivered {
    std::mutex lock;
    std::vector<std::string> sums;
    std::vector<Clock::time_point> times;

    static int Video(void *, void *user, unsigned char *frame, int w, int h)
    {
        auto *d = static_cast<Delivered *>(user);
        std::string sum = Md5(frame, size_t(w) * size_t(h) * 3 / 2);
        std::lock_guard<std::mutex> g(d->lock);
        d->sums.push_back(sum);
        d->times.push_back(Clock::now());
        return 0;
    }
    size_t Count()
    {
        std::lock_guard<std::mutex> g(lock);
        return sums.size();
    }
    std::string At(size_t i)
    {
        std::lock_guard<std::mutex> g(lock);
        return i < sums.size() ? sums[i] : "";
    }
    // Mean milliseconds between the pictures from `from` on, over n of them.
    double MeanSpacingMs(size_t from, size_t n)
    {
        std::lock_guard<std::mutex> g(lock);
        if (times.size() < from + n + 1)
            return -1;
        return std::chrono::duration<double, std::milli>(times[from + n] - times[from]).count() / double(n);
    }
    bool WaitCount(size_t n, std::chrono::milliseconds limit)
    {
        return testsupport::WaitFor([&] { return Count() >= n; }, limit);
    }
};

int IndexOf(const std::vector<std::string> &sums, const std::string &sum)
{
    for (size_t i = 0; i < sums.size(); i++)
        if (sums[i] == sum)
            return int(i);
    return -1;
}

// A 320x240 H.264 AVI at 25 fps with a key frame every 30 pictures (so a key
// frame is rarely where a seek aims), made once per test program.
const std::string &ClipAvi()
{
    static testsupport::TempDir dir("player-clip");
    static std::string path = [] {
        std::string p = dir / "clip.avi";
        int rc = testsupport::RunCommand({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                          "testsrc2=size=320x240:rate=25", "-t", "8", "-c:v", "libx264", "-g", "30",
                                          "-bf", "0", "-pix_fmt", "yuv420p", p},
                                         nullptr, 120s);
        return rc == 0 ? p : std::string();
    }();
    return path;
}

class Player : public ::testing::Test {
protected:
    void SetUp() override
    {
        clip = ClipAvi();
        ASSERT_FALSE(clip.empty());
        sums = FrameMd5(clip);
        ASSERT_EQ(sums.size(), 200u);
        player.SetVideoBufCallBack(Delivered::Video, &got);
    }
    void TearDown() override { player.Stop(); }
    std::string clip;
    std::vector<std::string> sums;
    CRecordPlayer player;
    Delivered got;
};

TEST_F(Player, DeliversEveryPictureAsFfmpegDecodesIt)
{
    ASSERT_EQ(player.PlayFile(clip.c_str(), nullptr, 0, 0, 1), 0);
    EXPECT_EQ(player.GetTicksPerFrame(), 20) << "25 fps: 40 ms, 20 ticks";
    EXPECT_EQ(player.PlayFile(clip.c_str(), nullptr, 0, 0, 1), -1) << "playing already";
    ASSERT_EQ(player.SetSpeedLevel(104), 0);
    ASSERT_TRUE(testsupport::WaitFor([&] { return player.IsPlayFinish(); }, 30s));
    std::lock_guard<std::mutex> g(got.lock);
    EXPECT_EQ(got.sums, sums);
    EXPECT_EQ(player.GetDuration(), 8);
}

// The same for a file the camera recorded from the test camera.
TEST_F(Player, PlaysARecordingOfTheCamera)
{
    testcam::TestCamera cam;
    if (!cam.Start())
        GTEST_SKIP() << "test camera not running: " << cam.error();
    testsupport::TempDir dir("player-rec");
    std::string avi;
    {
        CIpCameraManager manager;
        CIpCamera *camera = manager.AddIpCamera(-1, "Rec", "127.0.0.1", 0);
        ASSERT_EQ(camera->SetSaveDir(dir.path().c_str()), 0);
        ASSERT_EQ(camera->OpenMainStreamVideo((cam.Url("h264sub") + "?tcp").c_str(), 1), 0);
        ASSERT_EQ(camera->StartSaveAvi(SAVE_TYPE_MANUAL, nullptr), 0);
        std::this_thread::sleep_for(3s);
        ASSERT_EQ(camera->StopSaveAvi(SAVE_TYPE_MANUAL), 0);
        std::vector<std::string> files = FilesBelow(dir.path(), ".avi");
        ASSERT_EQ(files.size(), 1u);
        avi = files[0];
    }
    std::vector<std::string> recorded = FrameMd5(avi);
    ASSERT_GT(recorded.size(), 25u);
    ASSERT_EQ(player.PlayFile(avi.c_str(), nullptr, 0, 0, 1), 0);
    ASSERT_EQ(player.SetSpeedLevel(104), 0);
    ASSERT_TRUE(testsupport::WaitFor([&] { return player.IsPlayFinish(); }, 30s));
    std::lock_guard<std::mutex> g(got.lock);
    EXPECT_EQ(got.sums, recorded);
}

// Mean spacing over a run of pictures at each level: never faster than the
// level, and near it (the fastest levels, 4 ms a picture, may be held up by
// the decoding itself).
TEST_F(Player, PacesEachSpeedLevel)
{
    ASSERT_EQ(player.PlayFile(clip.c_str(), nullptr, 0, 0, 1), 0);
    struct Case {
        int level;
        size_t frames;
        double ms;
    } cases[] = {{0, 50, 40}, {101, 25, 20}, {102, 25, 10}, {103, 25, 4}, {104, 25, 4}, {1, 10, 640}};
    // 174 of the clip's 200 pictures in all.
    for (const Case &c : cases) {
        SCOPED_TRACE("level " + std::to_string(c.level));
        ASSERT_EQ(player.SetSpeedLevel(c.level), 0);
        ASSERT_TRUE(got.WaitCount(got.Count() + 2, 5s));
        size_t from = got.Count();
        ASSERT_TRUE(got.WaitCount(from + c.frames + 1, std::chrono::milliseconds(int(c.ms * double(c.frames) * 2) + 5000)));
        double mean = got.MeanSpacingMs(from, c.frames);
        EXPECT_GE(mean, c.ms * 0.85) << "faster than the level";
        EXPECT_LE(mean, c.ms >= 10 ? c.ms * 1.25 + 2 : 12) << "slower than the level";
    }
    EXPECT_EQ(player.SetSpeedLevel(50), 0) << "a level that changes no pacing";
    EXPECT_EQ(player.GetSpeedLevel(), 50);
    EXPECT_EQ(player.GetTicksPerFrame(), 320) << "the pacing of level 1 stays";
}

TEST_F(Player, SeekLandsOnTheKeyFrameBeforeTheTarget)
{
    // -copyts: else the output drops the pictures before the target as late ones.
    std::vector<std::string> seek = FrameMd5(clip, {"-ss", "5", "-noaccurate_seek", "-copyts"});
    ASSERT_FALSE(seek.empty());
    const int key = IndexOf(sums, seek[0]);
    ASSERT_GT(key, 0) << "FFmpeg's backward seek gives a picture of the file";
    ASSERT_LT(key, 125) << "before the target itself";
    ASSERT_EQ(player.PlayFile(clip.c_str(), nullptr, 0, 0, 1), 0);
    ASSERT_TRUE(got.WaitCount(5, 5s));
    ASSERT_EQ(player.SeekTime(5), 0);
    const size_t from = got.Count();
    ASSERT_TRUE(got.WaitCount(from + 3, 5s));
    EXPECT_EQ(got.At(from), sums[size_t(key)]) << "landed on " << IndexOf(sums, got.At(from)) << ", FFmpeg on " << key;
    EXPECT_EQ(got.At(from + 1), sums[size_t(key) + 1]);
}

TEST_F(Player, StepsWhilePausedBringTheirPictureWithinASecond)
{
    ASSERT_EQ(player.PlayFile(clip.c_str(), nullptr, 0, 0, 1), 0);
    EXPECT_EQ(player.NextStep(1, 0), -1) << "steps only while paused";
    ASSERT_TRUE(got.WaitCount(25, 5s));
    ASSERT_EQ(player.Pause(), 0);
    std::this_thread::sleep_for(300ms);
    // A step of 2 s forward, then 1 s back; each picture is the file's own, about
    // the step away from the one shown last (the decoder runs a few pictures ahead).
    struct Case {
        bool forward;
        int seconds;
    } cases[] = {{true, 2}, {false, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.forward ? "forward" : "back");
        const int shown = IndexOf(sums, got.At(got.Count() - 1));
        ASSERT_GE(shown, 0);
        const size_t from = got.Count();
        auto t0 = Clock::now();
        ASSERT_EQ(c.forward ? player.NextStep(c.seconds, 1) : player.LastStep(c.seconds, 1), 0);
        ASSERT_TRUE(got.WaitCount(from + 1, 3s));
        EXPECT_LT(Clock::now() - t0, 1500ms);
        const int landed = IndexOf(sums, got.At(from));
        ASSERT_GE(landed, 0) << "a picture decoded whole";
        const int expected = shown + (c.forward ? 25 : -25) * c.seconds;
        EXPECT_GE(landed, expected);
        EXPECT_LE(landed, expected + 20);
        std::this_thread::sleep_for(200ms);
    }
    // About one picture a second while paused (this engine reads on).
    const size_t before = got.Count();
    std::this_thread::sleep_for(2500ms);
    EXPECT_LE(got.Count() - before, 4u);
    // Stop returns at once although the decoder waits for its next tick.
    auto t0 = Clock::now();
    EXPECT_EQ(player.Stop(), 0);
    EXPECT_LT(Clock::now() - t0, 500ms);
    EXPECT_EQ(player.Stop(), -1);
    EXPECT_EQ(player.Pause(), -1);
    EXPECT_EQ(player.GetDuration(), -1);
    EXPECT_FALSE(player.IsPlayFinish());
}

TEST_F(Player, SnapshotOfTheNextPictureAndItsFolder)
{
    testsupport::TempDir dir("player-snap");
    ASSERT_TRUE(testsupport::WriteFile(dir / "plain", "x"));
    EXPECT_EQ(player.SetSaveDir(Utf8ToWide(dir / "plain/sub").c_str()), -1) << "the folder cannot be made";
    EXPECT_EQ(player.SaveImage(), -1) << "no folder yet";
    ASSERT_EQ(player.SetSaveDir(Utf8ToWide(dir / "snaps/").c_str()), 0);
    ASSERT_EQ(player.PlayFile(clip.c_str(), nullptr, 0, 0, 1), 0);
    ASSERT_TRUE(got.WaitCount(3, 5s));
    ASSERT_EQ(player.SaveImage(), 0);
    ASSERT_TRUE(testsupport::WaitFor([&] { return !FilesBelow(dir / "snaps/ORV/PLAY-IMAGE-MANUAL", ".jpg").empty(); },
                                     3s));
    EXPECT_EQ(player.PlayFile("/nonexistent.avi", nullptr, 0, 0, 1), -1);
}

} // namespace

} // namespace camlink
