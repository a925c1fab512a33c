// The engines' clock for deadlines, pacing and log periods.
#pragma once

#include <cstdint>

namespace mediacore {

// Milliseconds of the monotonic clock.
int64_t MonotonicMs();

} // namespace mediacore
