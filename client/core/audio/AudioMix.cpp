/*
 * Mixes by subtracting a scaled product from the sum of like-signed samples.
 */
#include "AudioMix.h"

int16_t MixSample(int16_t a16, int16_t b16)
{
    int a = a16;
    int b = b16;
    // -20000 and -20000 give -40000 + 12207 = -27793.
    if (a < 0 && b < 0)
        return (int16_t)(a + b + (a * b) / 32767);
    if (a > 0 && b > 0) {
        int r = a + b - ((a * b) >> 15);
        // Two samples of 32767 give 65534 - 32766 = 32768, one too many for int16_t.
        return (int16_t)(r > 32767 ? 32767 : r);
    }
    return (int16_t)(a + b);
}

void MixSamples(int16_t *dst, const int16_t *src, int count)
{
    for (int i = 0; i < count; i++)
        dst[i] = MixSample(dst[i], src[i]);
}
