/*
 * Tests a local time against weekly slots, weekday flag first, then the hour, then the minutes.
 */
#include "WeeklySlot.h"

namespace camlink {

bool WeeklySlotHolds(const _record_time_t &s, const struct tm &local)
{
    if (local.tm_wday < 0 || local.tm_wday > 6 || s.nWeekDay[local.tm_wday] == 0)
        return false;
    const int h = local.tm_hour, m = local.tm_min;
    if (h < s.nStartHour || h > s.nEndHour)
        return false;
    // Minutes matter only in the first and last hour: for 8:30 to 10:15, 9:50 passes untested and
    // 10:16 fails.
    if (h == s.nStartHour && m < s.nStartMin)
        return false;
    if (h == s.nEndHour && m > s.nEndMin)
        return false;
    return true;
}

bool AnySlotHolds(const std::vector<_record_time_t> &slots, const struct tm &local)
{
    for (const _record_time_t &s : slots) {
        if (WeeklySlotHolds(s, local))
            return true;
    }
    return false;
}

} // namespace camlink
