/*
 * Makes repeatable test signals and scores an echo canceller on them, in memory, at 8 samples per
 * millisecond. A far-end signal is convolved with a room response to give the echo, the echo goes
 * through a canceller block by block, and the energy left is compared with the energy before. The
 * random parts depend on the caller's seeds, so equal seeds on one build give equal input. Between
 * calls only the canceller inside the function object can carry state.
 */
#include "EchoMeasure.h"

#include <math.h>

#include <algorithm>
#include <memory>
#include <random>

#include "CEcho.h"

namespace echomeasure {

std::vector<int16_t> SpeechLikeNoise(int samples, uint32_t seed, double level)
{
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(0.0, 1.0);
    std::uniform_int_distribution<int> syllable(800, 2400);   // 100-300 ms
    std::uniform_int_distribution<int> pause(160, 1600);      // 20-200 ms
    std::uniform_real_distribution<double> loud(0.4, 1.0);
    std::vector<int16_t> out((size_t)samples, 0);
    double lp1 = 0, lp2 = 0;
    int at = 0;
    while (at < samples) {
        int len = syllable(rng);
        double peak = loud(rng);
        for (int i = 0; i < len && at < samples; i++, at++) {
            // Two one-pole low-passes: most energy below 1 kHz, as in voice.
            lp1 += 0.45 * (noise(rng) - lp1);
            lp2 += 0.45 * (lp1 - lp2);
            // Half a sine over the syllable: 0 at its start, peak in the middle and back towards
            // 0, so it meets the silences without a jump.
            double envelope = peak * sin(M_PI * i / len);
            double v = lp2 * envelope * level * 0.9;
            out[(size_t)at] = (int16_t)std::max(-32767.0, std::min(32767.0, v));
        }
        // The skipped samples keep the 0 that out was filled with, which is the pause. at may pass
        // the end here; the loop then stops.
        at += pause(rng);
    }
    return out;
}

std::vector<double> RoomResponse(int lengthMs, double decayMs, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::normal_distribution<double> tap(0.0, 1.0);
    int n = std::max(1, lengthMs * 8);
    std::vector<double> h((size_t)n);
    double energy = 0;
    for (int i = 0; i < n; i++) {
        // i / 8.0 is the tap's time in ms: with decayMs 15, tap 120 is scaled by exp(-1).
        h[(size_t)i] = tap(rng) * exp(-(i / 8.0) / decayMs);
        energy += h[(size_t)i] * h[(size_t)i];
    }
    h[0] += 3.0;   // the direct path
    energy = 0;
    for (double v : h)
        energy += v * v;
    for (double &v : h)
        v /= sqrt(energy);
    return h;
}

std::vector<int16_t> Echo(const std::vector<int16_t> &far, const std::vector<double> &room, int delaySamples,
                          double gainDb)
{
    double gain = pow(10.0, gainDb / 20.0);
    std::vector<int16_t> out(far.size(), 0);
    for (size_t t = 0; t < far.size(); t++) {
        double acc = 0;
        for (size_t k = 0; k < room.size(); k++) {
            long src = (long)t - delaySamples - (long)k;
            // src only falls as k grows, so the remaining taps also lie before the signal's start.
            // It must be signed: t = 0 with a delay of 160 gives -160.
            if (src < 0)
                break;
            acc += room[k] * far[(size_t)src];
        }
        acc *= gain;
        out[t] = (int16_t)std::max(-32767.0, std::min(32767.0, acc));
    }
    return out;
}

std::vector<int16_t> Add(const std::vector<int16_t> &a, const std::vector<int16_t> &b)
{
    std::vector<int16_t> out(std::max(a.size(), b.size()), 0);
    for (size_t i = 0; i < out.size(); i++) {
        int v = (i < a.size() ? a[i] : 0) + (i < b.size() ? b[i] : 0);
        out[i] = (int16_t)std::max(-32767, std::min(32767, v));
    }
    return out;
}

static double Energy(const std::vector<int16_t> &x, int from)
{
    // The tiny floor keeps the ratio and its logarithm finite when a signal is all zero; two
    // silent signals compare as 0 dB.
    double e = 1e-9;
    for (size_t i = (size_t)std::max(0, from); i < x.size(); i++)
        e += (double)x[i] * x[i];
    return e;
}

double ErleDb(const std::vector<int16_t> &before, const std::vector<int16_t> &after, int from)
{
    return 10.0 * log10(Energy(before, from) / Energy(after, from));
}

double LevelDifferenceDb(const std::vector<int16_t> &a, const std::vector<int16_t> &b, int from)
{
    return 10.0 * log10(Energy(a, from) / Energy(b, from));
}

std::vector<int16_t> RunCanceller(const Canceller &canceller, const std::vector<int16_t> &mic,
                         const std::vector<int16_t> &reference)
{
    std::vector<int16_t> out = mic;
    std::vector<int16_t> ref(320);
    // Whole blocks only: a tail shorter than 320 samples stays as it was in mic. A reference that
    // ends early continues as silence.
    for (size_t at = 0; at + 320 <= out.size(); at += 320) {
        for (size_t i = 0; i < 320; i++)
            ref[i] = at + i < reference.size() ? reference[at + i] : 0;
        canceller(out.data() + at, ref.data(), 320);
    }
    return out;
}

Canceller DeviceCanceller()
{
    // The function object must be copyable, so its copies share one CEcho, which lives until the
    // last copy is gone.
    std::shared_ptr<CEcho> echo = std::make_shared<CEcho>();
    return [echo](int16_t *mic, const int16_t *ref, int count) { echo->Process(mic, ref, count); };
}

} // namespace echomeasure
