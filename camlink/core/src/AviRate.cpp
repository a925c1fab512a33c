/*
 * Measures a recording's frame rate and writes it into the closed file. VideoSpan adds up
 * timestamp steps for MeasureVideoFreq, while AviRateFromSpan needs just a frame count and a span.
 * PatchAviVideoRate stores the rate its caller chose.
 */
#include "AviRate.h"

#include <cstdio>
#include <cstring>

namespace mediacore {

void VideoSpan::Add(int64_t ts, AVRational tb)
{
    if (ts == AV_NOPTS_VALUE)
        return;
    if (lastTs != AV_NOPTS_VALUE && tb.num > 0 && tb.den > 0) {
        int64_t step = ts - lastTs;
        // The limit is 2 s in ticks: at 1/90000 that is 180000, so a step of 3600 counts and one
        // of 180001 does not.
        if (step > 0 && step <= av_rescale(2, tb.den, tb.num)) {
            spanTs += step;
            ++intervals;
        }
    }
    // Moves on after a rejected step too, so counting resumes from the clock's new position.
    lastTs = ts;
}

int MeasureVideoFreq(int64_t frames, const VideoSpan &span, AVRational tb, int64_t elapsedMs)
{
    if (span.intervals > 0 && span.spanTs > 0 && tb.num > 0 && tb.den > 0) {
        double seconds = double(span.spanTs) * tb.num / tb.den;
        double freq = double(span.intervals) * 100.0 / seconds;
        return freq > 2e9 ? 2000000000 : int(freq + 0.5);
    }
    if (elapsedMs <= 0)
        return 2400;
    int64_t freq = frames * 100000 / elapsedMs;
    return freq > 2000000000 ? 2000000000 : int(freq);
}

int AviRateFromSpan(int64_t frames, int64_t spanMs, bool *outOfRange)
{
    if (outOfRange)
        *outOfRange = false;
    if (spanMs <= 0 || frames < 2)
        return 24;
    // 251 frames over 10000 ms are 250 intervals: 250 * 100000 / 10000 = 2500, or 25 fps.
    int64_t rate = (frames - 1) * 100000 / spanMs;
    if (rate < 1 || rate > 300000) {
        if (outOfRange)
            *outOfRange = true;
        return 3000;
    }
    return int(rate);
}

int PatchAviVideoRate(const char *path, int rate)
{
    FILE *f = fopen(path, "rb+");
    if (f == nullptr)
        return -1;
    unsigned char head[kAviFirstRateOffset + 4];
    bool ok = fread(head, 1, sizeof head, f) == sizeof head && memcmp(head, "RIFF", 4) == 0 &&
              memcmp(head + 100, "strh", 4) == 0 && memcmp(head + 108, "vids", 4) == 0;
    if (ok) {
        uint32_t v = uint32_t(rate);
        unsigned char le[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
        // C requires a seek between reading and writing on an update stream.
        ok = fseek(f, kAviFirstRateOffset, SEEK_SET) == 0 && fwrite(le, 1, 4, f) == 4 && fflush(f) == 0;
    }
    if (fclose(f) != 0)
        ok = false;
    return ok ? 0 : -1;
}

} // namespace mediacore
