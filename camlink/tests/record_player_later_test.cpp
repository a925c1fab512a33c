// The file player in the client program's form: seeks in 5 s steps (a 4 s
// file ignores them), a pause that stops frames and reading at once, a step
// while paused that brings one picture, BGR24 output stored bottom row first
// (read on colour bars), the audio callback without the rate, and the
// snapshot folder word of each form.
#include <gtest/gtest.h>

#include <array>
#include <thread>

#include "RecordPlayer.h"
#include "WideText.h"
#include "camera_support.h"

namespace camlink {

using namespace cameratest;

namespace {

// What the player delivered; the last picture is kept.
struct Pictures {
    std::atomic<bool> bgr{false}; // else I420
    std::atomic<int> count{0};
    std::mutex lock;
    std::vector<unsigned char> last;
    int width = 0, height = 0;

    static int Video(void *, void *user, unsigned char *frame, int w, int h)
    {
        auto *p = static_cast<Pictures *>(user);
        {
            std::lock_guard<std::mutex> g(p->lock);
            p->last.assign(frame, frame + size_t(w) * size_t(h) * (p->bgr.load() ? 6 : 3) / 2);
            p->width = w;
            p->height = h;
        }
        p->count++;
        return 0;
    }
    bool Wait(int more, std::chrono::milliseconds limit)
    {
        const int target = count.load() + more;
        return testsupport::WaitFor([&] { return count.load() >= target; }, limit);
    }
};

class LaterPlayer : public ::testing::Test {
protected:
    // The clips of the suite, made once: 60 s and 4 s at 25 fps with a 1 s GOP
    // and A-law sound, and SMPTE colour bars.
    static void SetUpTestSuite()
    {
        dir_ = new testsupport::TempDir("laterplay");
        auto make = [](const std::string &path, const std::vector<std::string> &input) {
            std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-v", "error", "-y"};
            argv.insert(argv.end(), input.begin(), input.end());
            argv.push_back(path);
            return testsupport::RunCommand(argv, nullptr, 60s) == 0;
        };
        const std::vector<std::string> clip = {"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25",
                                               "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=8000",
                                               "-c:v", "mpeg4", "-g", "25", "-c:a", "pcm_alaw"};
        std::vector<std::string> long60 = clip, short4 = clip;
        long60.insert(long60.end(), {"-t", "60"});
        short4.insert(short4.end(), {"-t", "4"});
        ready_ = make(*dir_ / "long.avi", long60) && make(*dir_ / "short.avi", short4) &&
                 make(*dir_ / "bars.avi", {"-f", "lavfi", "-i", "smptebars=size=320x240:rate=25", "-t", "2", "-c:v",
                                           "mpeg4", "-q:v", "2"});
    }
    static void TearDownTestSuite()
    {
        delete dir_;
        dir_ = nullptr;
    }
    void SetUp() override
    {
        if (!ready_)
            GTEST_SKIP() << "ffmpeg could not make the clips";
        player.SetVideoBufCallBack(Pictures::Video, &pictures);
    }
    static std::string Clip(const char *name) { return *dir_ / name; }

    Pictures pictures;
    Received sound;
    CRecordPlayer player{InterfaceForm::Later};

    inline static testsupport::TempDir *dir_ = nullptr;
    inline static bool ready_ = false;
};

TEST_F(LaterPlayer, SeeksLandOnFiveSecondStepsAndAShortFileIgnoresThem)
{
    player.SetAudioBufCallBack(Received::AudioNoRate, &sound);
    ASSERT_EQ(player.PlayFile(Clip("long.avi").c_str(), nullptr, 0, 0, 1), 0);
    ASSERT_TRUE(pictures.Wait(3, 5s));
    for (const auto &seek : {std::make_pair(12, 10), std::make_pair(3, 5), std::make_pair(27, 25)}) {
        SCOPED_TRACE(seek.first);
        ASSERT_EQ(player.SeekTime(seek.first), 0);
        ASSERT_TRUE(pictures.Wait(3, 5s));
        EXPECT_EQ(player.GetCurrTime(), seek.second);
    }
    EXPECT_GT(sound.samples.load(), 0) << "PCM through the callback without the rate";
    ASSERT_EQ(player.Stop(), 0);

    ASSERT_EQ(player.PlayFile(Clip("short.avi").c_str(), nullptr, 0, 0, 1), 0);
    ASSERT_TRUE(pictures.Wait(2, 5s));
    ASSERT_EQ(player.SeekTime(3), 0);
    ASSERT_TRUE(pictures.Wait(3, 5s));
    EXPECT_EQ(player.GetCurrTime(), 0) << "a 4 s file ignores seeks";
}

TEST_F(LaterPlayer, PauseStopsFramesAndAStepBringsOnePicture)
{
    ASSERT_EQ(player.PlayFile(Clip("long.avi").c_str(), nullptr, 0, 0, 1), 0);
    ASSERT_TRUE(pictures.Wait(10, 5s));
    ASSERT_EQ(player.Pause(), 0);
    const int atPause = pictures.count.load();
    std::this_thread::sleep_for(50ms);
    const int after50 = pictures.count.load();
    EXPECT_LE(after50 - atPause, 1) << "frames went on after the pause";
    const int position = player.GetCurrTime();
    std::this_thread::sleep_for(600ms);
    EXPECT_EQ(pictures.count.load(), after50) << "frames while paused";
    EXPECT_EQ(player.GetCurrTime(), position) << "the paused file was read on";

    ASSERT_EQ(player.NextStep(1, 1), 0);
    ASSERT_TRUE(pictures.Wait(1, 1500ms)) << "the step's picture";
    const int stepped = pictures.count.load();
    std::this_thread::sleep_for(400ms);
    EXPECT_EQ(pictures.count.load(), stepped) << "one picture per step";

    ASSERT_EQ(player.Resume(), 0);
    ASSERT_TRUE(pictures.Wait(10, 3s)) << "frames after Resume";
}

// Output mode 0: BGR24 with the bottom row first. The bars fill the top two
// thirds of the picture, so they are in the last rows of the buffer; the
// bottom row under the yellow bar is white.
TEST_F(LaterPlayer, RgbOutputIsBgrBottomRowFirst)
{
    pictures.bgr = true;
    ASSERT_EQ(player.PlayFile(Clip("bars.avi").c_str(), nullptr, 0, 0, 0), 0);
    ASSERT_TRUE(pictures.Wait(3, 5s));
    player.Pause();
    std::lock_guard<std::mutex> g(pictures.lock);
    const int w = pictures.width, h = pictures.height;
    ASSERT_EQ(w, 320);
    ASSERT_EQ(h, 240);
    auto pixel = [&](int x, int bufferRow) {
        const unsigned char *p = pictures.last.data() + (size_t(bufferRow) * size_t(w) + size_t(x)) * 3;
        return std::array<int, 3>{p[0], p[1], p[2]};
    };
    const int topRow = h - 1 - 10; // ten rows below the picture's top edge
    const struct {
        const char *bar;
        std::array<int, 3> bgr;
    } bars[] = {{"grey", {191, 191, 191}}, {"yellow", {0, 191, 191}}, {"cyan", {191, 191, 0}}, {"green", {0, 191, 0}},
                {"magenta", {191, 0, 191}}, {"red", {0, 0, 191}},       {"blue", {191, 0, 0}}};
    for (int i = 0; i < 7; i++) {
        SCOPED_TRACE(bars[i].bar);
        const std::array<int, 3> got = pixel(w * (2 * i + 1) / 14, topRow);
        for (int c = 0; c < 3; c++)
            EXPECT_NEAR(got[size_t(c)], bars[i].bgr[size_t(c)], 40) << "channel " << c << " (B, G, R)";
    }
    const std::array<int, 3> bottom = pixel(w * 3 / 14, 1);
    EXPECT_GT(bottom[0], 150) << "the bottom row under the yellow bar is white, not yellow";
}

TEST(LaterPlayerFolders, SnapshotFolderWordOfEachForm)
{
    testsupport::TempDir dir("playimg");
    const struct {
        InterfaceForm form;
        const char *word;
    } cases[] = {{InterfaceForm::Earlier, "/ORV/PLAY-IMAGE-MANUAL/"}, {InterfaceForm::Later, "/ORV Client/PLAY-IMAGE-MANUAL/"}};
    for (const auto &c : cases) {
        // The process-wide form makes the player's when none is given.
        CRecordPlayer::SetProcessForm(c.form);
        CRecordPlayer player;
        CRecordPlayer::SetProcessForm(InterfaceForm::Earlier);
        EXPECT_EQ(player.GetForm(), c.form);
        ASSERT_EQ(player.SetSaveDir(Utf8ToWide(dir.path()).c_str()), 0);
        wchar_t path[256];
        ASSERT_EQ(player.GetImagePath(path), 0);
        const std::string text = WideToUtf8(path);
        EXPECT_EQ(text.rfind(dir.path() + c.word, 0), 0u) << text;
        const std::string folder = text.substr(0, text.rfind('/'));
        struct stat st;
        EXPECT_TRUE(stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) << folder;
    }
}

} // namespace

} // namespace camlink
