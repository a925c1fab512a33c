// A day's slices, the ruler's geometry and the schedule editor's checks.
#include <gtest/gtest.h>

#include "ScheduleRules.h"

using namespace clientcore;

namespace {

// Builds slices that share one scale and keeps them in the order given. The order matters because
// the day is compared whole: adding 10-20 to a day holding 30-40 must give 30-40 first and 10-20
// after it.
DaySlices Day(std::initializer_list<std::pair<int, int>> spans, int scale = 546)
{
    DaySlices day;
    for (auto &s : spans)
        day.push_back({s.first, s.second, scale});
    return day;
}

} // namespace

TEST(ScheduleSlices, AddingJoinsAndCuttingSplitsAsTheTableSays)
{
    struct Case {
        const char *what;
        bool add;
        DaySlices before;
        DataSliceInfo range;
        DaySlices after;
    };
    // Touching edges count when adding but not when cutting: adding 10-20 to 20-30 gives 10-30,
    // while cutting 20-30 from 10-20 changes nothing. A zero-width cut at 14 leaves 10-14 and
    // 14-20, which touch but are not joined again.
    const Case cases[] = {
        {"touching joins", true, Day({{20, 30}}), {10, 20, 546}, Day({{10, 30}})},
        {"spanning two joins all", true, Day({{10, 20}, {25, 30}}), {5, 40, 546}, Day({{5, 40}})},
        {"inside changes nothing", true, Day({{10, 20}}), {12, 18, 546}, Day({{10, 20}})},
        {"over the end widens", true, Day({{10, 20}}), {15, 25, 546}, Day({{10, 25}})},
        {"equal stays one", true, Day({{10, 20}}), {10, 20, 546}, Day({{10, 20}})},
        {"apart is appended", true, Day({{30, 40}}), {10, 20, 546}, Day({{30, 40}, {10, 20}})},
        {"zero width alone", true, Day({}), {7, 7, 546}, Day({{7, 7}})},
        {"zero width at an edge", true, Day({{10, 20}}), {20, 20, 546}, Day({{10, 20}})},
        {"cut inside splits", false, Day({{10, 20}}), {15, 18, 546}, Day({{10, 15}, {18, 20}})},
        {"cut the start", false, Day({{10, 20}}), {10, 15, 546}, Day({{15, 20}})},
        {"cut the end", false, Day({{10, 20}}), {15, 25, 546}, Day({{10, 15}})},
        {"cut the whole day", false, Day({{10, 20}, {30, 40}}), {0, 546, 546}, Day({})},
        {"touching cut leaves it", false, Day({{10, 20}}), {20, 30, 546}, Day({{10, 20}})},
        {"zero width cut splits", false, Day({{10, 20}}), {14, 14, 546}, Day({{10, 14}, {14, 20}})},
    };
    for (const Case &c : cases) {
        // AddSlice and RemoveSlice change the day in place, so each case works on a copy.
        DaySlices day = c.before;
        if (c.add)
            AddSlice(day, c.range);
        else
            RemoveSlice(day, c.range);
        EXPECT_EQ(c.after, day) << c.what;
    }
}

TEST(ScheduleSlices, ScaleAndPixelsConvertWithoutDrift)
{
    // Positions are rounded down: 1 of 4 becomes 2.5 of 10 and is kept as 2, and 3 of 4 becomes
    // 7.5 and is kept as 7.
    EXPECT_EQ(Day({{2, 7}}, 10), RescaleSlices(Day({{1, 3}}, 4), 10));
    // A drag to the right edge ends at 24:00:00 at any width.
    for (int width : {380, 500, 546, 733}) {
        EXPECT_EQ(SECONDS_PER_DAY, PixelToSeconds(width, width)) << width;
        EXPECT_EQ(0, PixelToSeconds(0, width));
    }
    // Stored seconds stay seconds: a slice kept at scale 86400 is written back as read.
    DaySlices stored = {{8 * 3600, 13 * 3600 + 17 * 60 + 59, SECONDS_PER_DAY}, {86399, 86400, SECONDS_PER_DAY}};
    // Rescaling to the scale a slice already has must give back the same numbers, or opening and
    // saving a schedule would move its times.
    EXPECT_EQ(stored, RescaleSlices(stored, SECONDS_PER_DAY));
    TimeSliceInfo row = SliceRow(5, 3, stored[0]);
    EXPECT_EQ(8, row.MStartHour);
    EXPECT_EQ(13, row.MStopHour);
    EXPECT_EQ(17, row.MStopMinute);
    EXPECT_EQ(59, row.MStopSecond);
    EXPECT_EQ(stored[0].start, SliceStartSeconds(row));
    EXPECT_EQ(stored[0].end, SliceStopSeconds(row));
    // An end of 86400 seconds is written as hour 24, not hour 0, so the stop stays later than the
    // start.
    TimeSliceInfo midnight = SliceRow(5, 0, stored[1]);
    EXPECT_EQ(24, midnight.MStopHour);
    EXPECT_EQ(0, midnight.MStopMinute);
    // Half of the scale is half a day: 273 of 546 is 43200 seconds.
    EXPECT_EQ("12:00:00", SliceTimeText(273, 546));
    // One unit of 7200 is 12 seconds, so 7199 units are 86388 seconds, 12 short of midnight.
    EXPECT_EQ("23:59:48", SliceTimeText(7199, 7200));
    // 28800 * 500 / 86400 is 166.67, and the pixel is rounded down too.
    EXPECT_EQ(166, SecondsToPixel(8 * 3600, 500));
}

TEST(ScheduleSlices, SelectAllOnlyForSevenWholeDays)
{
    DaySlices whole = {{0, SECONDS_PER_DAY, SECONDS_PER_DAY}};
    std::vector<DaySlices> week(7, whole);
    EXPECT_TRUE(WholeWeekSelected(week));
    // The added slice lies inside one that already covers the day, yet the day no longer counts as
    // whole: covering all 24 hours with more than one slice is not enough here.
    week[3].push_back({0, 10, SECONDS_PER_DAY});
    EXPECT_FALSE(WholeWeekSelected(week));
    week[3] = DaySlices();
    EXPECT_FALSE(WholeWeekSelected(week));
}

TEST(ScheduleRuler, LabelsAndTicksFallWhereTheWidthPutsThem)
{
    // With a unit of 7 the labels stand six units apart, from 22 to 22 + 12 * 42 = 526. The ticks
    // start one unit after the first label and end on the last: 12 gaps of six make 72.
    RulerLayout wide = LayRuler(546);
    EXPECT_EQ(7, wide.unit);
    ASSERT_EQ(13u, wide.labels.size());
    for (int k = 0; k < 13; ++k)
        EXPECT_EQ(22 + k * 42, wide.labels[k]) << k;
    ASSERT_EQ(72u, wide.ticks.size());
    EXPECT_EQ(29, wide.ticks.front());
    EXPECT_EQ(526, wide.ticks.back());

    // With a unit of 5 the labels are 30 apart, so the twelfth is at 22 + 11 * 30 = 352. A
    // thirteenth would fall at 382, outside the width of 380, and is left out.
    RulerLayout narrow = LayRuler(380);
    EXPECT_EQ(5, narrow.unit);
    ASSERT_EQ(12u, narrow.labels.size());
    EXPECT_EQ(352, narrow.labels.back());
    EXPECT_EQ(27, narrow.ticks.front());
    EXPECT_GE(379, narrow.ticks.back());

    // The first label stands at 22, so a ruler no wider than that has room for nothing.
    for (int width : {0, 10, 22}) {
        RulerLayout none = LayRuler(width);
        EXPECT_TRUE(none.labels.empty() && none.ticks.empty()) << width;
    }

    struct Step {
        int level, minutes;
    };
    // Levels past 4 stay at the 120-minute step.
    for (Step s : {Step{0, 5}, Step{1, 15}, Step{2, 30}, Step{3, 60}, Step{4, 120}, Step{5, 120}})
        EXPECT_EQ(s.minutes, GetScaleStepMinutes(s.level)) << s.level;
    EXPECT_EQ("00:00", RulerLabelText(0, 120));
    EXPECT_EQ("22:00", RulerLabelText(11, 120));
    // Label 12 at 120 minutes is minute 1440, shown as 24:00 and not wrapped to 00:00.
    EXPECT_EQ("24:00", RulerLabelText(12, 120));
}

TEST(ScheduleChecks, NumberBoxesNamesValuesAndDates)
{
    struct Clamp {
        const char *text, *images, *duration;
    };
    // Images are held to 1-5 and the duration to 1-1800, but an empty box stays empty and does not
    // become 1.
    for (Clamp c : {Clamp{"", "", ""}, Clamp{"0", "1", "1"}, Clamp{"9", "5", "9"}, Clamp{"3", "3", "3"},
                    Clamp{"2000", "5", "1800"}, Clamp{"1800", "5", "1800"}}) {
        EXPECT_EQ(c.images, ClampImagesText(c.text)) << c.text;
        EXPECT_EQ(c.duration, ClampDurationText(c.text)) << c.text;
    }

    struct Taken {
        int found, own;
        bool taken;
    };
    // A found id of -1 means no schedule has the name, and an own id of 0 means the schedule is
    // new. Finding its own id is no clash, so a schedule can be saved under the name it has.
    for (Taken t : {Taken{-1, 0, false}, Taken{4, 0, true}, Taken{4, 4, false}, Taken{5, 4, true},
                    Taken{-1, 4, false}})
        EXPECT_EQ(t.taken, ScheduleNameTaken(t.found, t.own)) << t.found << " " << t.own;

    EXPECT_EQ("a b", TrimName("  a b \t"));
    EXPECT_EQ("", TrimName("   "));
    EXPECT_EQ("New Schedule 3", NewScheduleName([](const std::string &n) {
                  return n == "New Schedule 1" || n == "New Schedule 2";
              }));
    // The search gives up at 30 and returns that name even when it is in use, so the result is not
    // proof of a free name.
    EXPECT_EQ("New Schedule 30", NewScheduleName([](const std::string &) { return true; }));

    // Splitting the two values into checks and reading them back must lose nothing, for each pair
    // of values from 0 to 7.
    for (int trigger = 0; trigger < 8; ++trigger) {
        for (int action = 0; action < 8; ++action) {
            ScheduleChecks c = ChecksOf(trigger, action);
            EXPECT_EQ(trigger, TriggerValue(c));
            EXPECT_EQ(action, ActionValue(c));
        }
    }

    struct Range {
        const char *stored;
        QDate date;
    };
    // The time part is dropped, and text that gives no usable date yields a null QDate. That
    // includes 31 April and the year 1899, which QDate itself could hold.
    const Range ranges[] = {
        {"2026-12-28 00:00:00", QDate(2026, 12, 28)},
        {"2126-02-28 23:59:59", QDate(2126, 2, 28)},
        {"00-00-00 00:00:00", QDate()},
        {"2026-13-01 00:00:00", QDate()},
        {"2026-04-31 00:00:00", QDate()},
        {"1899-01-01 00:00:00", QDate()},
        {"", QDate()},
        {"garbage", QDate()},
    };
    for (const Range &r : ranges)
        EXPECT_EQ(r.date, RangeDate(r.stored)) << r.stored;
    // A start takes the first second of its day and a stop the last, so the stop day is included
    // in full.
    EXPECT_EQ("2026-01-05 00:00:00", RangeStartText(QDate(2026, 1, 5)));
    EXPECT_EQ("2026-01-05 23:59:59", RangeStopText(QDate(2026, 1, 5)));
}
