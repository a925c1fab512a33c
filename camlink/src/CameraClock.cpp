/*
 * Reads the time through one atomic function pointer, so a replacement clock can be swapped in
 * while other threads ask for the time.
 */
#include "CameraClock.h"

#include <atomic>

namespace camlink {

namespace {

std::atomic<CameraClockFunc> g_Clock{nullptr};

} // namespace

time_t CameraNow()
{
    CameraClockFunc clock = g_Clock.load(std::memory_order_acquire);
    return clock ? clock() : time(nullptr);
}

void CameraLocalTime(time_t t, struct tm *local)
{
    localtime_r(&t, local);
}

void SetCameraClock(CameraClockFunc clock)
{
    g_Clock.store(clock, std::memory_order_release);
}

} // namespace camlink
