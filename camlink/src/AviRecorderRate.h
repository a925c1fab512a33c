// The frame-rate measurement of a closed recording and the header patch that
// stores it: pure pieces without threads, driven by table tests.
#pragma once

extern "C" {
#include <libavutil/rational.h>
}

#include <cstdint>

// Offset of the rate field of the first stream header ('strh') of an AVI file.
constexpr long kAviFirstRateOffset = 132;

// Measured frames per second x 100 of a recording: over the span between the
// first and the last written video timestamp (time base tb) when there are two
// frames and a positive span, else frames x 100000 / elapsedMs; 2400 (24 fps)
// when nothing can be measured. The caller range-checks the result.
int MeasureVideoFreq(int64_t frames, int64_t firstTs, int64_t lastTs, AVRational tb, int64_t elapsedMs);

// Stores rate (with the header's scale of 100) at offset 132 when the first
// stream header there is a video stream header. 0, or -1 when the file cannot be
// opened, read or written, or does not have that layout.
int PatchAviVideoRate(const char *path, int rate);
