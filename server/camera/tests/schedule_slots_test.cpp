// Schedule rows into the relay's slots.
#include <gtest/gtest.h>
#include <string.h>

#include "ScheduleSlots.h"

using namespace camera;

namespace {

// The braces zero the other fields first, so a flag found in a slot later cannot come from the
// schedule.
ScheduleInfo Schedule()
{
    ScheduleInfo s{};
    strcpy(s.MRangeStart, "2019-01-01");
    strcpy(s.MRangeStop, "2030-12-31");
    s.MEnable = 1;
    return s;
}

// The seconds stay 0; a test that needs them sets them afterwards.
TimeSliceInfo Slice(int week, int sh, int sm, int eh, int em)
{
    TimeSliceInfo t{};
    t.MWeek = week;
    t.MStartHour = sh;
    t.MStartMinute = sm;
    t.MStopHour = eh;
    t.MStopMinute = em;
    return t;
}

}  // namespace

TEST(ScheduleSlots, TimedSlotTimesAndDayEnd)
{
    // A stop of 23:59 means the end of the day and becomes 24:00, the same as a stored 24:00.
    // Other stop times are kept as they are, and 24:01 is refused. Weekdays run from 0 to 6.
    struct Case {
        TimeSliceInfo slice;
        int ok;
        int endHour, endMin;
    } cases[] = {
        {Slice(0, 0, 0, 23, 59), 0, 24, 0},
        {Slice(6, 8, 30, 17, 45), 0, 17, 45},
        {Slice(3, 23, 0, 23, 58), 0, 23, 58},
        {Slice(7, 0, 0, 23, 59), -1, 0, 0},     // weekday out of range
        {Slice(-1, 0, 0, 23, 59), -1, 0, 0},
        {Slice(1, 24, 0, 23, 59), -1, 0, 0},    // start hour 24
        {Slice(1, 0, 60, 23, 59), -1, 0, 0},
        {Slice(1, 0, 0, 24, 0), 0, 24, 0},      // midnight as the client's editor stores it
        {Slice(1, 0, 0, 24, 1), -1, 0, 0},
        {Slice(1, 0, 0, 23, 60), -1, 0, 0},
    };
    // This is the slice ending at 23:58. With 59 seconds added it must still end at 23:58, as only
    // minute 59 is widened to midnight.
    cases[2].slice.MStopSecond = 59;
    TimeSliceInfo badSecond = Slice(1, 0, 0, 10, 0);
    badSecond.MStartSecond = 60;
    ScheduleInfo s = Schedule();
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.slice.MWeek << " " << c.slice.MStartHour << ":" << c.slice.MStartMinute
                                        << "-" << c.slice.MStopHour << ":" << c.slice.MStopMinute);
        _record_time_t slot;
        // The filler makes a field that FillTimedSlot leaves unset show up as a wrong value
        // instead of passing as a chance zero.
        memset(&slot, 0x5a, sizeof slot);
        ASSERT_EQ(FillTimedSlot(s, c.slice, &slot), c.ok);
        if (c.ok != 0) {
            _record_time_t zero{};
            // A refused slice must leave the slot entirely zero, not half filled.
            EXPECT_EQ(memcmp(&slot, &zero, sizeof slot), 0);
            continue;
        }
        for (int d = 0; d < 7; ++d)
            EXPECT_EQ(slot.nWeekDay[d], d == c.slice.MWeek ? 1 : 0);
        EXPECT_EQ(slot.nStartHour, c.slice.MStartHour);
        EXPECT_EQ(slot.nStartMin, c.slice.MStartMinute);
        EXPECT_EQ(slot.nEndHour, c.endHour);
        EXPECT_EQ(slot.nEndMin, c.endMin);
        EXPECT_STREQ(slot.szStartDate, "2019-01-01");
        EXPECT_STREQ(slot.szEndDate, "2030-12-31");
        // The OR is zero only if all four fields are, so a timed slot carries no alarm settings.
        EXPECT_EQ(slot.nTriggerFlags | slot.nActionFlags | slot.nAttachFlags | slot.nSpaceTime, 0);
    }
    _record_time_t slot;
    EXPECT_EQ(FillTimedSlot(s, badSecond, &slot), -1);
}

TEST(ScheduleSlots, AttachFlags)
{
    // The decimal digits act as switches: the tens digit gives flag 2 and the units digit flag 1,
    // so 11 gives 3. A negative value gives none.
    const int table[][2] = {{11, 3}, {10, 2}, {1, 1}, {0, 0}, {111, 3}, {-5, 0}};
    for (const auto &row : table)
        EXPECT_EQ(AttachFlagsOf(row[0]), row[1]) << row[0];
}

TEST(ScheduleSlots, AlarmSlotFields)
{
    ActionInfo action{};
    action.MImageNum = 3;
    action.MFileDuration = 20;
    action.MFilePreSave = 5;
    MotionInfo motion{};
    motion.MMotionGap = 7;
    motion.MLevel = 4;
    std::string full(768, '1'), shortMap(10, '1');

    // Action bit 1 brings the snapshot count and bit 2 the record and pre-save seconds, so 3
    // brings both. Gap, level and map come from the motion row and only for a motion trigger, 2 or
    // 4; trigger 5 combines the input with 4. Without a motion row those fields stay 0, but the
    // recording is still set up.
    struct Case {
        const char *name;
        int trigger, actionValue;
        const std::string *block;   // NULL: no motion row
        int spaceTime, level, mapCells, snap, record, presave;
    } cases[] = {
        {"alarm input only", 1, 2, &full, 5, 0, 0, 0, 20, 5},
        {"motion, full map", 2, 3, &full, 7, 4, 768, 3, 20, 5},
        {"motion, short map", 2, 1, &shortMap, 7, 4, 10, 3, 0, 0},
        {"camera motion with input", 5, 2, &shortMap, 7, 4, 10, 0, 20, 5},
        {"motion without row", 2, 2, nullptr, 0, 0, 0, 0, 20, 5},
        {"no trigger", 0, 2, &full, 0, 0, 0, 0, 20, 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EventInfo ev{};
        ev.MTriggerValue = c.trigger;
        ev.MActionValue = c.actionValue;
        if (c.block)
            strcpy(motion.MBlock, c.block->c_str());
        _record_time_t slot;
        ASSERT_EQ(FillAlarmSlot(Schedule(), Slice(2, 0, 0, 23, 59), ev, &action, c.block ? &motion : nullptr, 11,
                                &slot),
                  0);
        EXPECT_EQ(slot.nTriggerFlags, c.trigger);
        EXPECT_EQ(slot.nActionFlags, c.actionValue);
        EXPECT_EQ(slot.nSpaceTime, c.spaceTime);
        EXPECT_EQ(slot.nDetectLevel, c.level);
        int cells = 0;
        // Counts the cells that are set, so a map text of 10 characters must leave the other cells
        // zero.
        for (unsigned char b : slot.byMotionMap)
            cells += b != 0;
        EXPECT_EQ(cells, c.mapCells);
        EXPECT_EQ(slot.nSnapCount, c.snap);
        EXPECT_EQ(slot.nRecordSec, c.record);
        EXPECT_EQ(slot.nPreSaveSec, c.presave);
        EXPECT_EQ(slot.nAttachFlags, 3);
        EXPECT_EQ(slot.nWeekDay[2], 1);
        EXPECT_EQ(slot.nEndHour, 24);
    }
}

TEST(ScheduleSlots, BadAlarmSliceIsRefused)
{
    EventInfo ev{};
    ev.MTriggerValue = 2;
    _record_time_t slot;
    // The weekday 9 alone causes the refusal; a missing action or motion row is passed as a null
    // pointer.
    EXPECT_EQ(FillAlarmSlot(Schedule(), Slice(9, 0, 0, 1, 0), ev, nullptr, nullptr, 0, &slot), -1);
}
