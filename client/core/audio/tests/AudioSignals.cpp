/*
 * Generates, measures and stores 16-bit signals for the audio tests. Levels come out in sample
 * units, and Db turns the ratio of two of them into decibels. The WAV functions build or walk the
 * RIFF chunks byte by byte in little-endian order, while the raw pair copies samples in the
 * machine's own order with no header, so the reader must already know the rate.
 */
#include "AudioSignals.h"

#include <math.h>
#include <string.h>

#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <iterator>

namespace audiotest {

std::vector<int16_t> Tone(double hz, double amplitude, int samples, int rate)
{
    // The phase starts at zero: 1000 Hz at rate 8000 repeats every 8 samples and first peaks at
    // sample 2. The amplitude must stay within 32767 to fit the cast.
    std::vector<int16_t> out((size_t)samples);
    for (int i = 0; i < samples; i++)
        out[(size_t)i] = (int16_t)lround(amplitude * sin(2 * M_PI * hz * i / rate));
    return out;
}

double Rms(const std::vector<int16_t> &x, size_t from, size_t to)
{
    // The default end, (size_t)-1, is cut to the signal's length here.
    if (to > x.size())
        to = x.size();
    // An empty range returns 0 before the unsigned difference could wrap or become a zero divisor.
    if (from >= to)
        return 0;
    double e = 0;
    for (size_t i = from; i < to; i++)
        e += (double)x[i] * x[i];
    return sqrt(e / (double)(to - from));
}

int Peak(const std::vector<int16_t> &x)
{
    // Kept as int, since the magnitude of -32768 does not fit in 16 bits.
    int p = 0;
    for (int16_t v : x)
        p = std::max(p, abs((int)v));
    return p;
}

// The factor 20 is for amplitude ratios: 0.5 gives about -6 dB, and 0 gives minus infinity.
double Db(double ratio) { return 20.0 * log10(ratio); }

double ToneFrequency(const std::vector<int16_t> &x, int rate)
{
    // Rising zero crossings, with the crossing point between the samples.
    double first = -1, last = -1;
    int count = 0;
    for (size_t i = 1; i < x.size(); i++) {
        if (x[i - 1] < 0 && x[i] >= 0) {
            // From -100 to 300 the crossing lies 100 / 400 = 0.25 of a sample after the earlier
            // one. The divisor is positive because the signs differ.
            double at = (double)(i - 1) + (double)-x[i - 1] / (double)(x[i] - x[i - 1]);
            if (first < 0)
                first = at;
            last = at;
            count++;
        }
    }
    if (count < 2)
        return 0;
    // Crossings enclose one cycle fewer than their count: 9 of them spanning 64 samples at 8000 Hz
    // give 8 * 8000 / 64 = 1000 Hz.
    return (count - 1) * (double)rate / (last - first);
}

double ToneAmplitude(const std::vector<int16_t> &x, double hz, int rate)
{
    double w = 2 * M_PI * hz / rate, c = 2 * cos(w), s1 = 0, s2 = 0;
    for (int16_t v : x) {
        double s0 = v + c * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    double power = s1 * s1 + s2 * s2 - c * s1 * s2;
    // A sine of amplitude A over n samples gives a root power near A * n / 2, hence the factor 2 /
    // n; it is exact for whole cycles. Rounding can push power just below zero, so it is held at 0
    // for sqrt.
    return x.empty() ? 0 : 2 * sqrt(std::max(0.0, power)) / (double)x.size();
}

std::vector<int16_t> ReadWav(const std::string &path, int *rate, int *channels)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int16_t> out;
    // A file that cannot be opened leaves b empty and ends here, with *rate and *channels
    // untouched.
    if (b.size() < 12 || memcmp(b.data(), "RIFF", 4) != 0 || memcmp(b.data() + 8, "WAVE", 4) != 0)
        return out;
    int ch = 1, bits = 16, sr = 8000;
    size_t at = 12;
    while (at + 8 <= b.size()) {
        uint32_t len = b[at + 4] | b[at + 5] << 8 | b[at + 6] << 16 | (uint32_t)b[at + 7] << 24;
        const uint8_t *p = b.data() + at + 8;
        if (memcmp(b.data() + at, "fmt ", 4) == 0 && len >= 16) {
            ch = p[2] | p[3] << 8;
            sr = (int)(p[4] | p[5] << 8 | p[6] << 16 | (uint32_t)p[7] << 24);
            bits = p[14] | p[15] << 8;
        } else if (memcmp(b.data() + at, "data", 4) == 0) {
            if (bits != 16 || ch < 1)
                return out;
            // A data length beyond the end of the file is cut to the bytes present, so a truncated
            // recording still yields its samples.
            size_t avail = std::min<size_t>(len, b.size() - at - 8);
            for (size_t i = 0; i + 2 * (size_t)ch <= avail; i += 2 * (size_t)ch)
                out.push_back((int16_t)(p[i] | p[i + 1] << 8));
            break;
        }
        // RIFF pads chunks to an even size: a 5-byte chunk advances 8 + 5 + 1 = 14.
        at += 8 + len + (len & 1);
    }
    if (rate)
        *rate = sr;
    if (channels)
        *channels = ch;
    return out;
}

bool WriteWav(const std::string &path, const std::vector<int16_t> &samples, int rate)
{
    auto le = [](std::string &s, uint32_t v, int bytes) {
        for (int i = 0; i < bytes; i++)
            s += (char)((v >> (8 * i)) & 0xFF);
    };
    uint32_t data = (uint32_t)samples.size() * 2;
    std::string h = "RIFF";
    // The RIFF size leaves out its own first 8 bytes of the 44-byte header: 100 samples give 36 +
    // 200 = 236.
    le(h, 36 + data, 4);
    h += "WAVEfmt ";
    le(h, 16, 4);
    le(h, 1, 2);                  // PCM
    le(h, 1, 2);                  // mono
    le(h, (uint32_t)rate, 4);
    le(h, (uint32_t)rate * 2, 4);
    le(h, 2, 2);
    le(h, 16, 2);
    h += "data";
    le(h, data, 4);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(h.data(), (std::streamsize)h.size());
    out.write(reinterpret_cast<const char *>(samples.data()), (std::streamsize)data);
    return out.good();
}

bool WriteRaw(const std::string &path, const std::vector<int16_t> &samples)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(samples.data()), (std::streamsize)(samples.size() * 2));
    return out.good();
}

std::vector<int16_t> ReadRaw(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // An odd last byte is dropped by the division.
    std::vector<int16_t> out(b.size() / 2);
    memcpy(out.data(), b.data(), out.size() * 2);
    return out;
}

} // namespace audiotest
