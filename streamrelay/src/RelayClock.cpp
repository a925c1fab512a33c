/*
 * Reads the time through one replaceable function pointer, and falls back to time() while that
 * pointer is null.
 */
#include "RelayClock.h"

#include <atomic>

namespace streamrelay {

static std::atomic<RelayClockFunc> g_Clock{nullptr};

time_t RelayNow()
{
    // Loaded once, so the pointer tested is the one called even if SetRelayClock runs in between.
    RelayClockFunc clock = g_Clock.load();
    return clock ? clock() : time(nullptr);
}

void RelayLocalTime(time_t t, struct tm* pLocal)
{
    localtime_r(&t, pLocal);
}

void SetRelayClock(RelayClockFunc clock)
{
    g_Clock = clock;
}

} // namespace streamrelay
