// The frame rate a closed AVI recording stores in its first stream header.
// The two media libraries measure it by formulae of their own; both patch it
// into the file the same way. Pure pieces without threads, driven by table tests.
#pragma once

#include <cstdint> // before FFmpeg's headers: they need the integer constant macros

extern "C" {
#include <libavutil/avutil.h>
#include <libavutil/rational.h>
}

namespace mediacore {

// Offset of the rate field of the first stream header ('strh') of an AVI file.
constexpr long kAviFirstRateOffset = 132;

// The time the written video frames cover, from their own timestamps: the sum of
// the steps between consecutive frames, leaving out steps backwards and gaps of
// more than 2 s (a source clock that jumps), which are no recorded time.
struct VideoSpan {
    int64_t lastTs = AV_NOPTS_VALUE;
    int64_t spanTs = 0;    // counted steps, in the stream's time base
    int64_t intervals = 0; // number of counted steps
    void Reset() { *this = VideoSpan(); }
    void Add(int64_t ts, AVRational tb);
};

// The camera library's rate: frames per second x 100 over the counted steps and
// the time they cover; when there is none, frames x 100000 / elapsedMs; 2400
// (24 fps) when nothing can be measured. The caller range-checks the result.
int MeasureVideoFreq(int64_t frames, const VideoSpan &span, AVRational tb, int64_t elapsedMs);

// The relay's rate: hundredths of a frame per second over the span of the frames
// written, frames - 1 intervals over spanMs. 24 when the span is not positive (as
// a file of one frame); a value out of 1..300000 becomes 3000, and *outOfRange
// tells the caller to log.
int AviRateFromSpan(int64_t frames, int64_t spanMs, bool *outOfRange);

// Stores rate (with the header's scale of 100) at offset 132 when the first
// stream header there is a video stream header. 0, or -1 when the file cannot be
// opened, read or written, or does not have that layout.
int PatchAviVideoRate(const char *path, int rate);

} // namespace mediacore
