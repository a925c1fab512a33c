// Every pause and every long wait of the library goes through one sleep and one
// clock, so that a test can run the families' 2, 3 and 5 s pauses and the
// upload's 60 s and 180 s waits in moments.
#pragma once

#include <stdint.h>

namespace camkit {

using SleepHook = void (*)(int ms);
using ClockHook = int64_t (*)();           // milliseconds, monotonic

// nullptr restores the real sleep or clock.
void SetPauseHooks(SleepHook sleep, ClockHook clock);

void Pause(int ms);
int64_t NowMs();

} // namespace camkit
