// The measured frame rate of a finished AVI file and its patch into the
// first stream header (the video stream, which the recorder writes first).
#ifndef STREAMRELAY_AVI_RATE_H
#define STREAMRELAY_AVI_RATE_H

#include <stdint.h>

enum { AVI_RATE_OFFSET = 132 };

// Hundredths of a frame per second over the span of the frames written:
// frames - 1 intervals over spanMs. 24 when the span is not positive (as a
// file of one frame); a value out of 1..300000 becomes 3000. *pOutOfRange
// tells the caller to log.
int AviRateFromSpan(int64_t frames, int64_t spanMs, bool* pOutOfRange);
// Writes the 32-bit little-endian rate at AVI_RATE_OFFSET; 0, or -1 when the
// file cannot be opened, is shorter than the header or a write fails.
int PatchAviRate(const char* path, int rate);

#endif
