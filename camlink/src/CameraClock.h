// The camera library's calendar clock: the seconds that recording starts,
// segment rolls, the motion tail, snapshot spacing and the schedules go by, and
// the local time of folder and file names. Tests put a clock of their own in
// its place to drive rolls, a clock set back and schedule edges.
#pragma once

#include <time.h>

namespace camlink {

typedef time_t (*CameraClockFunc)();

// Seconds since 1970 from the clock in place (the system's by default).
time_t CameraNow();
void CameraLocalTime(time_t t, struct tm *local);
// NULL restores the system clock. Safe from any thread.
void SetCameraClock(CameraClockFunc clock);

} // namespace camlink
