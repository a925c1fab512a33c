// The canceller on an echo that went through a real sound server: speech-like
// noise played into a null sink and taken from its monitor, then offline
// through a room at -6 dB with 100 and 240 ms of delay. Over the 11 s after
// its first 5 s the canceller takes out at least 25 dB (it converges slowly:
// 25 dB a second at about 7 s), and it leaves a near-end talker alone.
#include <gtest/gtest.h>

#include "AudioSignals.h"
#include "EchoMeasure.h"
#include "PulsePeer.h"

using namespace audiotest;
using namespace echomeasure;

namespace {

// Where in recorded the played signal begins (the recorder runs before it is
// played): the lag of the best match of a stretch of it.
size_t Offset(const std::vector<int16_t> &played, const std::vector<int16_t> &recorded)
{
    const size_t window = 4000, maxLag = 2 * 8000;
    double best = -1;
    size_t at = 0;
    for (size_t lag = 0; lag < maxLag && lag + window < recorded.size(); lag++) {
        double c = 0;
        for (size_t i = 0; i < window; i++)
            c += (double)played[i + 2000] * recorded[lag + i + 2000];
        if (c > best) {
            best = c;
            at = lag;
        }
    }
    return at;
}

} // namespace

TEST(EchoPulse, AnEchoRecordedThroughTheSinkIsCancelled)
{
    PulsePeer pulse;
    std::string why;
    if (!pulse.Start(&why))
        GTEST_SKIP() << why;
    const int n = 16 * 8000, nearN = 6 * 8000;
    std::vector<int16_t> far = SpeechLikeNoise(n, 21, 12000);
    std::vector<int16_t> near = SpeechLikeNoise(nearN, 22, 8000);
    ASSERT_TRUE(pulse.StartRecording("camera.monitor"));
    ASSERT_TRUE(pulse.Play("camera", far));
    ASSERT_TRUE(pulse.Play("camera", near));
    std::vector<int16_t> recorded = pulse.StopRecording();
    ASSERT_GT(recorded.size(), (size_t)(n + nearN));

    size_t farAt = Offset(far, recorded);
    std::vector<int16_t> farHeard(recorded.begin() + (long)farAt, recorded.begin() + (long)(farAt + n));
    std::vector<double> room = RoomResponse(60, 15, 23);
    const int from = 5 * 8000;
    for (int delayMs : {100, 240}) {
        SCOPED_TRACE(std::to_string(delayMs) + " ms");
        std::vector<int16_t> echo = Echo(farHeard, room, delayMs * 8, -6.0);
        double erle = ErleDb(echo, RunCanceller(DeviceCanceller(), echo, far), from);
        RecordProperty("erle_db_" + std::to_string(delayMs), std::to_string(erle));
        EXPECT_GE(erle, 25.0);
    }

    // The near end alone, as the sink gave it back, with nothing played.
    size_t nearAt = farAt + (size_t)n + Offset(near, std::vector<int16_t>(recorded.begin() + (long)(farAt + n),
                                                                            recorded.end()));
    ASSERT_LE(nearAt + nearN, recorded.size());
    std::vector<int16_t> nearHeard(recorded.begin() + (long)nearAt, recorded.begin() + (long)(nearAt + nearN));
    std::vector<int16_t> silence((size_t)nearN, 0);
    double change = LevelDifferenceDb(nearHeard, RunCanceller(DeviceCanceller(), nearHeard, silence), 8000);
    RecordProperty("near_end_db", std::to_string(change));
    EXPECT_NEAR(0.0, change, 2.0);
}
