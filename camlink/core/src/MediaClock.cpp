/*
 * Gives milliseconds from the monotonic clock, which setting the wall clock does not move.
 */
#include "MediaClock.h"

#include <time.h>

namespace mediacore {

int64_t MonotonicMs()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

} // namespace mediacore
