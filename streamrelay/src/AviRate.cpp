/*
 * Works out a file's frame rate from its frame count and time span, and overwrites the rate field
 * of a closed AVI file in place.
 */
#include "AviRate.h"

#include <stdio.h>

int AviRateFromSpan(int64_t frames, int64_t spanMs, bool* pOutOfRange)
{
    if (pOutOfRange)
        *pOutOfRange = false;
    if (spanMs <= 0 || frames < 2)
        return 24;
    // 251 frames over 10000 ms: 250 * 100000 / 10000 = 2500, that is 25.00 frames per second.
    int64_t rate = (frames - 1) * 100000 / spanMs;
    if (rate < 1 || rate > 300000) {
        if (pOutOfRange)
            *pOutOfRange = true;
        return 3000;
    }
    return (int)rate;
}

int PatchAviRate(const char* path, int rate)
{
    FILE* file = fopen(path, "rb+");
    if (file == nullptr)
        return -1;
    unsigned char header[AVI_RATE_OFFSET + 4];
    int result = -1;
    if (fread(header, 1, sizeof(header), file) == sizeof(header)) {
        uint32_t value = (uint32_t)rate;
        header[AVI_RATE_OFFSET] = value & 0xFF;
        header[AVI_RATE_OFFSET + 1] = (value >> 8) & 0xFF;
        header[AVI_RATE_OFFSET + 2] = (value >> 16) & 0xFF;
        header[AVI_RATE_OFFSET + 3] = (value >> 24) & 0xFF;
        if (fseek(file, AVI_RATE_OFFSET, SEEK_SET) == 0 &&
            fwrite(header + AVI_RATE_OFFSET, 1, 4, file) == 4)
            result = 0;
    }
    // Buffered bytes may reach the disk only at the close, so a failure here cancels the success.
    if (fclose(file) != 0)
        result = -1;
    return result;
}
