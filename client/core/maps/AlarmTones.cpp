/*
 * Builds a one-second alarm sound in memory as a complete WAV file. The small helpers append
 * little-endian numbers and four-letter tags to one byte vector, so the order of the calls is the
 * file's layout: a 44-byte header, then the samples, computed and appended one at a time.
 */
#include "AlarmTones.h"

#include <math.h>

namespace clientcore {

namespace {

void Put32(std::vector<uint8_t> &out, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        out.push_back(uint8_t(v >> (8 * i)));
}

void Put16(std::vector<uint8_t> &out, uint16_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

void PutText(std::vector<uint8_t> &out, const char *four)
{
    out.insert(out.end(), four, four + 4);
}

} // namespace

std::vector<uint8_t> AlarmToneWav(int which)
{
    if (which != 1 && which != 2)
        return {};
    const int samples = ALARM_TONE_RATE;
    const uint32_t dataBytes = uint32_t(samples) * 2;
    std::vector<uint8_t> out;
    out.reserve(44 + dataBytes);
    PutText(out, "RIFF");
    // The size counts what follows this field: 36 header bytes and 44100 bytes of samples, 44136
    // in all.
    Put32(out, 36 + dataBytes);
    PutText(out, "WAVE");
    PutText(out, "fmt ");
    Put32(out, 16);
    Put16(out, 1);   // PCM
    Put16(out, 1);   // mono
    Put32(out, ALARM_TONE_RATE);
    Put32(out, ALARM_TONE_RATE * 2);
    Put16(out, 2);
    Put16(out, 16);
    PutText(out, "data");
    Put32(out, dataBytes);
    const int fade = ALARM_TONE_RATE / 100;   // 10 ms: no click at either end
    double phase = 0;
    for (int i = 0; i < samples; i++) {
        // The second sound: 880 Hz and 660 Hz by quarter seconds.
        const double hz = which == 1 ? 1000.0 : ((i / (ALARM_TONE_RATE / 4)) % 2 == 0 ? 880.0 : 660.0);
        // The phase is summed rather than computed from i, so the wave runs on without a jump
        // where 880 Hz changes to 660 Hz.
        phase += 2 * M_PI * hz / ALARM_TONE_RATE;
        double gain = 0.5;
        if (i < fade)
            gain *= double(i) / fade;
        else if (samples - i < fade)
            gain *= double(samples - i) / fade;
        Put16(out, uint16_t(int16_t(lround(sin(phase) * gain * 32767))));
    }
    return out;
}

} // namespace clientcore
