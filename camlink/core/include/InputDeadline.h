// Opening and reading a source through FFmpeg with deadlines: every blocking
// call of a context gives up when its deadline passes or when the context
// closes. The engines keep one IoDeadline per context, install InterruptOnDeadline
// as the input's interrupt callback and arm the deadline before each call.
#pragma once

#include <atomic>
#include <cstdint>

#include "MediaClock.h"

struct AVDictionary;
struct AVFormatContext;

namespace mediacore {

struct IoDeadline {
    // Set first by a close, from the closing thread: the call in progress gives up at once.
    std::atomic<int> closing{0};
    // The owner's own closing flag (outlives the context), read like closing:
    // an owner that is going stops an open it cannot reach yet.
    std::atomic<const std::atomic<int> *> ownerClosing{nullptr};
    // Monotonic millisecond after which the call in progress gives up; 0 = none.
    std::atomic<int64_t> deadlineMs{0};
    std::atomic<int64_t> limitMs{0};   // what the deadline was armed with
    // Set by the first call that ran past its deadline: FFmpeg may still hand out
    // a buffered packet after the interrupt, and that is no sign of a live source.
    std::atomic<int> timedOut{0};
    // When set, that first time-out is logged with this name (a URL without its
    // user information).
    const char *logName = nullptr;

    void Arm(int64_t ms);
    void Disarm() { deadlineMs.store(0); }
    bool Passed() const;
};

// FFmpeg's interrupt callback over an IoDeadline: 1 when the context closes or
// the deadline has passed.
int InterruptOnDeadline(void *ioDeadline);

// Allocates *input with the interrupt callback in place, arms the deadline with
// limitMs (none when 0) and opens url. FFmpeg's result: 0, or a negative error with *input NULL.
int OpenInputWithDeadline(AVFormatContext **input, const char *url, AVDictionary **options, IoDeadline *io,
                          int64_t limitMs);

} // namespace mediacore
