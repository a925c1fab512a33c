/*
 * Turns schedule, slice, event, action and motion rows into _record_time_t slots. FillTimedSlot
 * sets the times alone, while FillAlarmSlot adds the trigger, action and attachment settings; both
 * clear the slot and then rely on FillSliceTimes. The inner fill functions write only their own
 * fields of a good slice, so clearing first is what keeps old values out.
 */
#include "ScheduleSlots.h"

#include <string.h>

namespace camera {

namespace {

// strncpy writes no terminator when src fills the space, hence the explicit zero; longer text is
// cut to size - 1 characters.
void CopyDate(char *dst, size_t size, const char *src)
{
    strncpy(dst, src, size - 1);
    dst[size - 1] = 0;
}

}  // namespace

// MWeek must pass here before FillSliceTimes uses it as an index. 24:00:00 passes as a stop,
// 24:00:01 does not. Start and stop are not compared, so 22:00 to 06:00 is accepted.
bool SliceIsValid(const TimeSliceInfo &s)
{
    auto inRange = [](int v, int lo, int hi) { return v >= lo && v <= hi; };
    // The client's editor stores a slice that ends at midnight as 24:00:00.
    const bool dayEnd = s.MStopHour == 24 && s.MStopMinute == 0 && s.MStopSecond == 0;
    return inRange(s.MWeek, 0, 6) && inRange(s.MStartHour, 0, 23) && inRange(s.MStartMinute, 0, 59) &&
           inRange(s.MStartSecond, 0, 59) &&
           (dayEnd || (inRange(s.MStopHour, 0, 23) && inRange(s.MStopMinute, 0, 59) && inRange(s.MStopSecond, 0, 59)));
}

// The slot gets hours and minutes only: 08:00:30 to 17:30:45 becomes 8:00 to 17:30. A refused
// slice leaves the whole slot zeroed.
int FillSliceTimes(const ScheduleInfo &schedule, const TimeSliceInfo &slice, _record_time_t *slot)
{
    if (!slot)
        return -1;
    if (!SliceIsValid(slice)) {
        memset(slot, 0, sizeof *slot);
        return -1;
    }
    // Clears just the weekdays, since FillAlarmSlot has already put the motion settings into the
    // slot.
    memset(slot->nWeekDay, 0, sizeof slot->nWeekDay);
    slot->nWeekDay[slice.MWeek] = 1;
    slot->nStartHour = slice.MStartHour;
    slot->nStartMin = slice.MStartMinute;
    slot->nEndHour = slice.MStopHour;
    slot->nEndMin = slice.MStopMinute;
    // The slice's last minute belongs to it: 23:59 is the day's end.
    if (slot->nEndHour == 23 && slot->nEndMin == 59) {
        // Gives the same end as a slice stored with 24:00:00.
        slot->nEndHour = 24;
        slot->nEndMin = 0;
    }
    CopyDate(slot->szStartDate, sizeof slot->szStartDate, schedule.MRangeStart);
    CopyDate(slot->szEndDate, sizeof slot->szEndDate, schedule.MRangeStop);
    return 0;
}

int FillTimedSlot(const ScheduleInfo &schedule, const TimeSliceInfo &slice, _record_time_t *slot)
{
    if (!slot)
        return -1;
    memset(slot, 0, sizeof *slot);
    return FillSliceTimes(schedule, slice, slot);
}

int AttachFlagsOf(int attachmentType)
{
    if (attachmentType < 0)
        return 0;
    // Any nonzero digit counts: 10 gives 2, 11 gives 3, and 120 gives 2 because the hundreds are
    // ignored.
    int tens = (attachmentType / 10) % 10, units = attachmentType % 10;
    return (tens ? 2 : 0) | (units ? 1 : 0);
}

bool TriggerNeedsMotionRow(int trigger)
{
    return (trigger & 2) || (trigger & 4);
}

// Expects a cleared slot: with a null motion or action the fields they would fill stay as they
// came.
void FillMotionSlot(const EventInfo &event, const ActionInfo *action, const MotionInfo *motion,
                    _record_time_t *slot)
{
    slot->nTriggerFlags = event.MTriggerValue;
    slot->nActionFlags = event.MActionValue;
    if (TriggerNeedsMotionRow(event.MTriggerValue)) {
        if (motion) {
            slot->nSpaceTime = motion->MMotionGap;
            slot->nDetectLevel = motion->MLevel;
            // The map is copied up to its first zero byte and cut to the slot's size; the bytes
            // after it keep the zeros from the caller's memset.
            size_t n = strnlen(motion->MBlock, sizeof motion->MBlock);
            if (n > sizeof slot->byMotionMap)
                n = sizeof slot->byMotionMap;
            memcpy(slot->byMotionMap, motion->MBlock, n);
        }
    } else if (event.MTriggerValue == 1) {
        // Only for a trigger of exactly 1; a value of 9, for example, gets 0 below.
        slot->nSpaceTime = 5;
    } else {
        slot->nSpaceTime = 0;
    }
    if (action) {
        if (event.MActionValue & 1)
            slot->nSnapCount = action->MImageNum;
        if (event.MActionValue & 2) {
            slot->nRecordSec = action->MFileDuration;
            slot->nPreSaveSec = action->MFilePreSave;
        }
    }
}

int FillAlarmSlot(const ScheduleInfo &schedule, const TimeSliceInfo &slice, const EventInfo &event,
                  const ActionInfo *action, const MotionInfo *motion, int attachmentType, _record_time_t *slot)
{
    if (!slot)
        return -1;
    memset(slot, 0, sizeof *slot);
    // Checked before anything is filled, so a refused slice leaves an all-zero slot and
    // FillSliceTimes below cannot fail.
    if (!SliceIsValid(slice))
        return -1;
    FillMotionSlot(event, action, motion, slot);
    FillSliceTimes(schedule, slice, slot);
    slot->nAttachFlags = AttachFlagsOf(attachmentType);
    return 0;
}

}  // namespace camera
