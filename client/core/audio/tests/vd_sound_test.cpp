// The sound device on a fake platform device: its states, which devices its
// filters choose, the played mix, the talk blocks and the echo cancelled on
// the way from the microphone.
#include <gtest/gtest.h>

#include <mutex>

#include "AudioSignals.h"
#include "CAudioSwitch.h"
#include "CVdSound.h"
#include "EchoMeasure.h"
#include "FakeSoundDevice.h"
#include "TestSupport.h"

using namespace std::chrono;
using namespace audiotest;

namespace {

// What the talk callback received.
struct Talk {
    std::mutex mutex;
    std::vector<int16_t> samples;
    std::vector<int> lengths;

    static int Callback(void *user, const short *data, int bytes)
    {
        Talk *t = static_cast<Talk *>(user);
        std::lock_guard<std::mutex> lock(t->mutex);
        t->samples.insert(t->samples.end(), data, data + bytes / 2);
        t->lengths.push_back(bytes);
        return 0;
    }
    size_t Count()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return samples.size();
    }
};

struct Sound {
    explicit Sound(const char *capture = "", const char *playback = "", bool listFails = false)
    {
        auto d = std::unique_ptr<FakeSoundDevice>(new FakeSoundDevice());
        d->SetListFails(listFails);
        device = d.get();
        sound.reset(new CVdSound(nullptr, nullptr, std::move(d)));
        initResult = sound->SoundInit(capture, playback, Talk::Callback, &talk);
    }
    // A camera that listens, its source in the mixer the sound pulls from.
    CAudioCamera *Listen(CAudioSwitch &mixer)
    {
        CAudioCamera *camera = new CAudioCamera(&mixer, 0);
        camera->SetActive(true);
        EXPECT_EQ(0, mixer.AddSource(camera));
        sound->SetMixer(&mixer);
        return camera;
    }
    // Device time: one period per tick, each handled before the next.
    void Run(int periods)
    {
        for (int i = 0; i < periods; i++) {
            device->Tick();
            ASSERT_TRUE(device->WaitDrained(seconds(5)));
        }
    }
    FakeSoundDevice *device;
    Talk talk;
    std::unique_ptr<CVdSound> sound;
    int initResult;
};

} // namespace

TEST(VdSound, StatesRefuseWhatTheyCannotDo)
{
    struct Case {
        const char *name;
        const char *capture, *playback;
        bool initialised;
        std::vector<std::pair<char, int>> ops;   // S start, T stop, C close, W write, I init again
    } cases[] = {
        {"start twice", "", "", true, {{'S', 0}, {'S', -1}, {'T', 0}}},
        {"stop unstarted", "", "", true, {{'T', -1}, {'S', 0}, {'T', 0}, {'T', -1}}},
        {"init twice", "", "", true, {{'I', -1}}},
        {"close, then nothing", "", "", true, {{'C', 0}, {'C', -1}, {'S', -1}, {'W', -1}}},
        {"close while started", "", "", true, {{'S', 0}, {'C', 0}, {'T', -1}}},
        {"no device", "no-such-mic", "no-such-speaker", false, {{'S', -1}, {'T', -1}, {'C', -1}, {'W', -1}}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        Sound s(k.capture, k.playback);
        EXPECT_EQ(0, s.initResult);
        EXPECT_EQ(k.initialised, s.sound->IsInitialised());
        char block[640] = {0};
        for (auto &op : k.ops) {
            int r = 0;
            switch (op.first) {
            case 'S': r = s.sound->SoundStart(); break;
            case 'T': r = s.sound->SoundStop(); break;
            case 'C': r = s.sound->SoundClose(); break;
            case 'W': r = s.sound->WritePlayback(block, 640); break;
            case 'I': r = s.sound->SoundInit("", "", Talk::Callback, &s.talk); break;
            }
            EXPECT_EQ(op.second, r) << op.first;
        }
    }
}

TEST(VdSound, FiltersChooseTheFirstMatchingDevice)
{
    struct Case {
        const char *capture, *playback;
        std::string openedCapture, openedPlayback;   // "" not opened
        std::string shownCapture, shownPlayback;     // names kept for a non-empty filter
        bool listFails;
    } cases[] = {
        {"", "", "default", "default", "", "", false},
        {"micro", "speak", "fake:microphone", "fake:speaker", "fake:microphone", "fake:speaker", false},
        {"fake", "fake", "fake:microphone", "fake:speaker", "fake:microphone", "fake:speaker", false},
        {"micro", "nothing-like-it", "fake:microphone", "", "fake:microphone", "", false},
        // A list that cannot be read still leaves the default devices.
        {"", "", "default", "default", "", "", true},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(std::string(k.capture) + "/" + k.playback);
        Sound s(k.capture, k.playback, k.listFails);
        EXPECT_EQ(k.openedCapture, s.device->CaptureName());
        EXPECT_EQ(k.openedPlayback, s.device->PlaybackName());
        EXPECT_EQ(k.shownCapture, s.sound->CaptureDeviceName());
        EXPECT_EQ(k.shownPlayback, s.sound->PlaybackDeviceName());
        EXPECT_EQ(!k.openedPlayback.empty(), s.sound->HasPlayback());
        EXPECT_EQ(!k.openedCapture.empty(), s.sound->HasCapture());
    }
}

// Each played period is the listening mix pulled for it, mixed with what
// other writers put into the playback ring.
TEST(VdSound, PlaysTheMixerPullAndThePlaybackRing)
{
    CAudioSwitch mixer;   // outlives the sound that pulls from it
    Sound s;
    CAudioCamera *camera = s.Listen(mixer);
    ASSERT_EQ(0, s.sound->SoundStart());
    std::vector<int16_t> listen(320, 1000), other(320, 2000);
    for (int i = 0; i < 40; i++) {
        camera->Write(listen.data(), 640);
        s.sound->WritePlayback(reinterpret_cast<const char *>(other.data()), 640);
        s.Run(1);
    }
    std::vector<int16_t> played = s.device->TakePlayed();
    ASSERT_GE(played.size(), 40u * 320);
    // After the rings' half-ring start both sources are in every period.
    std::vector<int16_t> tail(played.end() - 320 * 10, played.end());
    for (int16_t v : tail)
        ASSERT_EQ(MixSample(2000, 1000), v);
    EXPECT_EQ(0, s.sound->SoundStop());
    s.sound->SetMixer(nullptr);
}

TEST(VdSound, CapturedPeriodsReachTheTalkCallbackWhole)
{
    Sound s;
    ASSERT_EQ(0, s.sound->SoundStart());
    std::vector<int16_t> tone = Tone(1000, 8000, 320 * 100);
    s.device->FeedCapture(tone);
    s.Run(100);
    ASSERT_TRUE(testsupport::WaitFor([&] { return s.talk.Count() >= 320u * 100; }, seconds(5)));
    EXPECT_EQ(0, s.sound->SoundStop());
    std::lock_guard<std::mutex> lock(s.talk.mutex);
    for (int l : s.talk.lengths)
        EXPECT_EQ(640, l);
    // Nothing was played, so the near end passes the canceller.
    std::vector<int16_t> last(s.talk.samples.end() - 8000, s.talk.samples.end());
    EXPECT_NEAR(Rms(tone, 0, 8000), Rms(last), Rms(tone, 0, 8000) * 0.12);
    EXPECT_NEAR(1000.0, ToneFrequency(last), 10.0);
}

// What the speaker plays comes back in the microphone 60 ms later at -6 dB;
// the reference at the delay the device reports lets the canceller take it
// out. Then a near-end talker alone passes.
TEST(VdSound, TheEchoOfWhatWasPlayedIsCancelled)
{
    CAudioSwitch mixer;   // outlives the sound that pulls from it
    Sound s;
    CAudioCamera *camera = s.Listen(mixer);
    s.device->SetEcho(480, 0.5);
    ASSERT_EQ(0, s.sound->SoundStart());

    const int periods = 15 * 25;   // 15 s
    std::vector<int16_t> far = echomeasure::SpeechLikeNoise(periods * 320, 11, 12000);
    for (int i = 0; i < periods; i++) {
        camera->Write(far.data() + i * 320, 640);
        s.Run(1);
    }
    ASSERT_TRUE(testsupport::WaitFor([&] { return s.talk.Count() >= (size_t)periods * 320; }, seconds(5)));
    std::vector<int16_t> played = s.device->TakePlayed();
    std::vector<int16_t> out;
    {
        std::lock_guard<std::mutex> lock(s.talk.mutex);
        out = s.talk.samples;
    }
    // The microphone heard the played sound 480 frames later at half level.
    std::vector<int16_t> echo(out.size(), 0);
    for (size_t t = 480; t < echo.size() && t - 480 < played.size(); t++)
        echo[t] = (int16_t)(played[t - 480] / 2);
    int from = (int)out.size() - 5 * 8000;
    ASSERT_GT(Rms(echo, (size_t)from), 300.0) << "the far end was played";
    double erle = echomeasure::ErleDb(echo, out, from);
    EXPECT_GE(erle, 20.0);
    RecordProperty("erle_db", std::to_string(erle));

    // The near end alone.
    s.device->SetEcho(-1, 0);
    mixer.RemoveSource(0);
    size_t start;
    {
        std::lock_guard<std::mutex> lock(s.talk.mutex);
        start = s.talk.samples.size();
    }
    std::vector<int16_t> near = echomeasure::SpeechLikeNoise(8 * 8000, 12, 8000);
    s.device->FeedCapture(near);
    s.Run(8 * 25);
    ASSERT_TRUE(testsupport::WaitFor([&] { return s.talk.Count() >= start + near.size(); }, seconds(5)));
    std::vector<int16_t> nearOut;
    {
        std::lock_guard<std::mutex> lock(s.talk.mutex);
        nearOut.assign(s.talk.samples.begin() + (long)start, s.talk.samples.begin() + (long)(start + near.size()));
    }
    EXPECT_NEAR(0.0, echomeasure::LevelDifferenceDb(near, nearOut, 3 * 8000), 2.0);
    EXPECT_EQ(0, s.sound->SoundStop());
    s.sound->SetMixer(nullptr);
}
