// The relay's calendar clock. Tests put a clock of their own in its place to
// drive midnight, a clock set back and segment rolls.
#ifndef STREAMRELAY_RELAY_CLOCK_H
#define STREAMRELAY_RELAY_CLOCK_H

#include <time.h>

namespace streamrelay {

typedef time_t (*RelayClockFunc)();

time_t RelayNow();
void RelayLocalTime(time_t t, struct tm* pLocal);
// NULL restores the system clock.
void SetRelayClock(RelayClockFunc clock);

} // namespace streamrelay

#endif
