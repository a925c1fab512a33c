/*
 * Sends sleeps and clock reads through two atomic function pointers that start out as the real
 * ones, so a swap by SetPauseHooks is seen by the next Pause or NowMs on any thread.
 */
#include "SdkPause.h"

#include <time.h>

#include <atomic>

namespace camkit {

namespace {

void RealSleep(int ms)
{
    if (ms <= 0)
        return;
    struct timespec ts = {ms / 1000, (long)(ms % 1000) * 1000000L};
    // nanosleep leaves the unslept rest in ts when a signal interrupts it.
    while (nanosleep(&ts, &ts) != 0) {
    }
}

int64_t RealClock()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (int64_t)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

std::atomic<SleepHook> g_sleep{RealSleep};
std::atomic<ClockHook> g_clock{RealClock};

} // namespace

void SetPauseHooks(SleepHook sleep, ClockHook clock)
{
    g_sleep = sleep ? sleep : RealSleep;
    g_clock = clock ? clock : RealClock;
}

void Pause(int ms)
{
    g_sleep.load()(ms);
}

int64_t NowMs()
{
    return g_clock.load()();
}

} // namespace camkit
