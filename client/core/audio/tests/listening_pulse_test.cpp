// Listening through a real sound server: two cameras' sources (440 Hz and
// 1 kHz, loud enough that a plain sum would clip) mixed by the playback
// pull and played through ALSA into a PulseAudio null sink; its monitor
// holds both tones and never clips.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "AudioSignals.h"
#include "CAudioSwitch.h"
#include "CVdSound.h"
#include "PulsePeer.h"

using namespace std::chrono;
using namespace audiotest;

TEST(ListeningPulse, TwoCamerasMixedIntoTheSinkWithoutClipping)
{
    PulsePeer pulse;
    std::string why;
    if (!pulse.Start(&why))
        GTEST_SKIP() << why;

    CAudioSwitch mixer;
    CAudioCamera *low = new CAudioCamera(&mixer, 0);
    CAudioCamera *high = new CAudioCamera(&mixer, 0);
    low->SetActive(true);
    high->SetActive(true);
    ASSERT_EQ(0, mixer.AddSource(low));
    ASSERT_EQ(1, mixer.AddSource(high));

    CVdSound sound(nullptr, nullptr);
    ASSERT_EQ(0, sound.SoundInit("", "", nullptr, nullptr));
    ASSERT_TRUE(sound.IsInitialised());
    ASSERT_TRUE(sound.HasPlayback()) << "ALSA's default device did not reach the sound server";
    sound.SetMixer(&mixer);
    ASSERT_TRUE(pulse.StartRecording("speaker.monitor"));
    ASSERT_EQ(0, sound.SoundStart());
    EXPECT_EQ(-1, sound.SoundStart());

    // The decoder threads of two cameras, at the pace of their audio.
    const int periods = 100;   // 4 s
    std::vector<int16_t> a = Tone(440, 20000, periods * 320), b = Tone(1000, 20000, periods * 320);
    auto next = steady_clock::now();
    for (int i = 0; i < periods; i++) {
        low->Write(a.data() + i * 320, 640);
        high->Write(b.data() + i * 320, 640);
        next += milliseconds(40);
        std::this_thread::sleep_until(next);
    }
    std::this_thread::sleep_for(milliseconds(500));
    EXPECT_EQ(0, sound.SoundStop());
    EXPECT_EQ(-1, sound.SoundStop());
    std::vector<int16_t> recorded = pulse.StopRecording();
    EXPECT_EQ(0, sound.SoundClose());
    sound.SetMixer(nullptr);

    // The loud middle of the recording.
    size_t first = 0;
    while (first < recorded.size() && abs(recorded[first]) < 5000)
        first++;
    ASSERT_GT(recorded.size(), first + 2 * 8000) << "too little sound reached the sink";
    std::vector<int16_t> middle(recorded.begin() + (long)first + 4000, recorded.begin() + (long)first + 4000 + 12000);
    double at440 = ToneAmplitude(middle, 440), at1000 = ToneAmplitude(middle, 1000);
    EXPECT_GT(at440, 14000.0);
    EXPECT_GT(at1000, 14000.0);
    EXPECT_LT(ToneAmplitude(middle, 700), 2000.0) << "only the two tones";
    EXPECT_LT(Peak(recorded), 32767) << "the soft limit keeps the sum below full scale";
    EXPECT_GT(Peak(recorded), 24000) << "and still near it";
}

// The filters are matched against ALSA's device names.
TEST(ListeningPulse, FiltersMatchAlsaDeviceNames)
{
    PulsePeer pulse;
    std::string why;
    if (!pulse.Start(&why))
        GTEST_SKIP() << why;
    {
        CVdSound sound(nullptr, nullptr);
        ASSERT_EQ(0, sound.SoundInit("puls", "puls", nullptr, nullptr));
        EXPECT_TRUE(sound.HasPlayback());
        EXPECT_TRUE(sound.HasCapture());
        EXPECT_EQ("pulse", sound.PlaybackDeviceName());
        EXPECT_EQ("pulse", sound.CaptureDeviceName());
        EXPECT_EQ(0, sound.SoundStart());
        EXPECT_EQ(0, sound.SoundClose());
    }
    CVdSound none(nullptr, nullptr);
    EXPECT_EQ(0, none.SoundInit("no-such-microphone", "no-such-speaker", nullptr, nullptr));
    EXPECT_FALSE(none.IsInitialised());
    EXPECT_EQ(-1, none.SoundStart());
    EXPECT_EQ(-1, none.WritePlayback("xx", 2));
}
