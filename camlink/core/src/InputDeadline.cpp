/*
 * Puts time limits on blocking FFmpeg calls. OpenInputWithDeadline hooks InterruptOnDeadline into
 * the context before opening; FFmpeg polls it while waiting and gives up once it returns 1. The
 * context keeps a bare pointer to the IoDeadline, which must therefore outlive it.
 */
#include "InputDeadline.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include "cv_common.h"

namespace mediacore {

void IoDeadline::Arm(int64_t ms)
{
    limitMs.store(ms, std::memory_order_relaxed);
    deadlineMs.store(MonotonicMs() + ms);
}

bool IoDeadline::Passed() const
{
    int64_t deadline = deadlineMs.load();
    return deadline > 0 && MonotonicMs() > deadline;
}

int InterruptOnDeadline(void *opaque)
{
    auto *io = static_cast<IoDeadline *>(opaque);
    if (io->closing.load(std::memory_order_acquire))
        return 1;
    const std::atomic<int> *owner = io->ownerClosing.load(std::memory_order_acquire);
    if (owner && owner->load(std::memory_order_acquire))
        return 1;
    int64_t deadline = io->deadlineMs.load(std::memory_order_relaxed);
    if (deadline <= 0)
        return 0;
    int64_t now = MonotonicMs();
    if (now <= deadline)
        return 0;
    // The exchange lets just the first time-out log. Armed at 1000 with 5000, the deadline is
    // 6000; noticed at 6010, it reports 10 + 5000 = 5010 ms since arming.
    if (!io->timedOut.exchange(1) && io->logName != nullptr)
        cv_debug_print("%s: no data for %lld ms, giving up the call", io->logName,
                       (long long)(now - deadline + io->limitMs.load(std::memory_order_relaxed)));
    return 1;
}

int OpenInputWithDeadline(AVFormatContext **input, const char *url, AVDictionary **options, IoDeadline *io,
                          int64_t limitMs)
{
    *input = avformat_alloc_context();
    if (*input == nullptr)
        return AVERROR(ENOMEM);
    (*input)->interrupt_callback.callback = InterruptOnDeadline;
    (*input)->interrupt_callback.opaque = io;
    // Without a limit any earlier deadline is cleared, or it could cut this open short.
    if (limitMs > 0)
        io->Arm(limitMs);
    else
        io->Disarm();
    int err = avformat_open_input(input, url, nullptr, options);
    if (err < 0)
        *input = nullptr;   // freed by the failed open
    return err;
}

} // namespace mediacore
