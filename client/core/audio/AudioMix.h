// Mixing two 16-bit samples with a soft limit: two of one sign approach full
// scale without passing it; two of opposite signs are added (their sum
// cannot overflow).
#ifndef CLIENTAUDIO_AUDIO_MIX_H
#define CLIENTAUDIO_AUDIO_MIX_H

#include <stdint.h>

enum {
    AUDIO_RATE = 8000,
    AUDIO_SEGMENT_SAMPLES = 320,   // the unit of work: 40 ms
    AUDIO_SEGMENT_BYTES = 640,
};

int16_t MixSample(int16_t a, int16_t b);
// dst[i] = MixSample(dst[i], src[i]) for count samples.
void MixSamples(int16_t *dst, const int16_t *src, int count);

#endif
