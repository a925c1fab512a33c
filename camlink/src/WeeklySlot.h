// When a weekly slot holds: no clock of its own, the caller passes the local time.
#pragma once

#include <time.h>

#include <vector>

#include "TimeManager.h"

namespace camlink {

// The slot's day flag for today is set and h:m lies in start..end, both ends
// inclusive to the minute; a slot ending before it starts never holds.
bool WeeklySlotHolds(const _record_time_t &slot, const struct tm &local);
// The first slot that holds decides; an empty list never holds.
bool AnySlotHolds(const std::vector<_record_time_t> &slots, const struct tm &local);

} // namespace camlink
