// Turns schedule rows of the server database into the relay's date-aware
// slots. Pure: the rows come in, the slot goes out.
#ifndef SERVERCAMERA_SCHEDULE_SLOTS_H
#define SERVERCAMERA_SCHEDULE_SLOTS_H

#include "DBRecords.h"
#include "StreamrelayNames.h"
#include "TimeManager.h"

namespace camera {

// true when the slice's values can be used: weekday 0..6, hours 0..23,
// minutes and seconds 0..59. A bad slice is skipped, never used as an index.
bool SliceIsValid(const TimeSliceInfo &slice);

// Weekday, times (an end of 23:59 becomes 24:00) and the schedule's dates.
// -1 (slot zeroed) for a bad slice.
int FillSliceTimes(const ScheduleInfo &schedule, const TimeSliceInfo &slice, _record_time_t *slot);

// A timed recording slot: only the times and dates. -1 for a bad slice.
int FillTimedSlot(const ScheduleInfo &schedule, const TimeSliceInfo &slice, _record_time_t *slot);

// The mail attachment flags of an alarm slot from MAttachmentType: 1 video, 2 pictures.
int AttachFlagsOf(int attachmentType);

// Whether the camera's motion row is needed for this trigger.
bool TriggerNeedsMotionRow(int triggerValue);

// The trigger, motion and action fields of an alarm slot. action and motion
// may be NULL when their rows are missing (their fields stay 0).
void FillMotionSlot(const EventInfo &event, const ActionInfo *action, const MotionInfo *motion,
                    _record_time_t *slot);

// A whole alarm slot: the fields above, then times, dates and attachment flags.
// -1 (slot zeroed) for a bad slice.
int FillAlarmSlot(const ScheduleInfo &schedule, const TimeSliceInfo &slice, const EventInfo &event,
                  const ActionInfo *action, const MotionInfo *motion, int attachmentType, _record_time_t *slot);

}  // namespace camera

#endif
