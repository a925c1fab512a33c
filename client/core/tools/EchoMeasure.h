// Signals and figures for measuring an echo canceller offline: speech-like
// noise, a room response, the echo it makes, and the echo return loss
// enhancement (ERLE) of a canceller's output.
#ifndef CLIENTTOOLS_ECHO_MEASURE_H
#define CLIENTTOOLS_ECHO_MEASURE_H

#include <stdint.h>

#include <functional>
#include <vector>

namespace echomeasure {

// White noise shaped like speech: low-passed, in syllables of 100-300 ms
// with short pauses between words. Peak amplitude about level.
std::vector<int16_t> SpeechLikeNoise(int samples, uint32_t seed, double level);
// A room: random taps under an exponential decay, unit energy.
std::vector<double> RoomResponse(int lengthMs, double decayMs, uint32_t seed);
// far through the room, delayed by delaySamples, at gainDb.
std::vector<int16_t> Echo(const std::vector<int16_t> &far, const std::vector<double> &room, int delaySamples,
                          double gainDb);
// a + b per sample, limited to 16 bits.
std::vector<int16_t> Add(const std::vector<int16_t> &a, const std::vector<int16_t> &b);
// 10 log10 of the energy of before over that of after, from sample `from` on.
double ErleDb(const std::vector<int16_t> &before, const std::vector<int16_t> &after, int from);
// 10 log10 of the energy of a over that of b, from sample `from` on.
double LevelDifferenceDb(const std::vector<int16_t> &a, const std::vector<int16_t> &b, int from);

// A canceller fed in blocks of 320: process(mic in/out, reference).
typedef std::function<void(int16_t *mic, const int16_t *ref, int count)> Canceller;
std::vector<int16_t> RunCanceller(const Canceller &canceller, const std::vector<int16_t> &mic,
                                  const std::vector<int16_t> &reference);
// The canceller of the sound device (speexdsp, 512 ms), fresh.
Canceller DeviceCanceller();

} // namespace echomeasure

#endif
