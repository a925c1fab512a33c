// The time-bar list's scale: where segments are drawn, which one a click
// hits and the time it names.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TimeBarScale.h"

using namespace clientcore;

namespace {

TimeBarWindow Window(int rightEdge, int step)
{
    TimeBarWindow w;
    w.rightEdge = rightEdge;
    w.step = step;
    return w;
}

RecordFileInfo Segment(const std::string &start, int duration, int type = 2)
{
    RecordFileInfo s;
    s.start = start;
    s.duration = duration;
    s.recordType = type;
    return s;
}

} // namespace

TEST(TimeBarScale, SegmentRanges)
{
    struct Case {
        int rightEdge, step;
        const char *start;
        int duration, width;
        bool drawn;
        int x0, x1;
    } cases[] = {
        // The whole day on 480 pixels: 06:00 for an hour is 120..140.
        {1440, 120, "060000", 3600, 480, true, 120, 140},
        {0, 120, "060000", 3600, 480, true, 120, 140},          // 0 is 1440
        // 11:00 to 12:00: a quarter hour from 11:15.
        {720, 5, "111500", 900, 480, true, 120, 240},
        // Length 0 (and below 0) inside the window: one pixel.
        {720, 5, "113000", 0, 480, true, 240, 241},
        {720, 5, "113000", -50, 480, true, 240, 241},
        // Begun before the left edge: from the edge to its end, counted
        // from its start second (10:59:30 + 90 s ends at 11:01:00).
        {720, 5, "105930", 90, 480, true, 0, 8},
        // Wholly before the left edge, or past the right one: not drawn.
        {720, 5, "100000", 600, 480, false, 0, 0},
        {720, 5, "130000", 600, 480, false, 0, 0},
        // Held inside the cell: past the right edge, or longer than the day.
        {720, 5, "115000", 3600, 480, true, 400, 480},
        {1440, 120, "000000", 200000, 480, true, 0, 480},
        // Off the form or no time of the day; a cell without width.
        {1440, 120, "0600", 60, 480, false, 0, 0},
        {1440, 120, "", 60, 480, false, 0, 0},
        {1440, 120, "250000", 60, 480, false, 0, 0},
        {1440, 120, "06x000", 60, 480, false, 0, 0},
        {1440, 120, "060000", 60, 0, false, 0, 0},
    };
    for (const Case &c : cases) {
        int x0 = -1, x1 = -1;
        bool drawn = SegmentRange(Window(c.rightEdge, c.step), c.start, c.duration, c.width, &x0, &x1);
        EXPECT_EQ(drawn, c.drawn) << c.start << " " << c.duration;
        if (drawn && c.drawn) {
            EXPECT_EQ(x0, c.x0) << c.start << " " << c.duration;
            EXPECT_EQ(x1, c.x1) << c.start << " " << c.duration;
        }
    }
}

TEST(TimeBarScale, ClickTimesAndHits)
{
    // Label column 68, bar column 480, 11:00 to 12:00.
    const TimeBarWindow w = Window(720, 5);
    EXPECT_EQ(SecondAtX(w, 68 + 240 - 2, 68, 480), 11 * 3600 + 30 * 60);
    EXPECT_EQ(SecondAtX(w, 68 - 2, 68, 480), 11 * 3600);
    EXPECT_EQ(SecondAtX(w, 68 + 100, 68, 0), -1);

    const std::vector<RecordFileInfo> row = {Segment("111500", 900), Segment("114000", 60)};
    // The first segment covers x 120..239 of the column; the second 320..327.
    struct Case {
        int x;
        int hit;
    } cases[] = {
        {68 + 180, 0},      {68 + 120 - 5, 0}, {68 + 120 - 6, -1}, {68 + 239 + 5, 0},
        {68 + 239 + 6, -1}, {68 + 320, 1},     {68 + 327 + 5, 1},  {68 + 327 + 6, -1},
        {68 + 10, -1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(HitSegment(w, row, c.x, 68, 480), c.hit) << c.x;
    // Nothing is hit in a column without width, nor where a segment is not drawn.
    EXPECT_EQ(HitSegment(w, row, 68 + 180, 68, 0), -1);
    EXPECT_EQ(HitSegment(w, {Segment("090000", 60)}, 68 + 2, 68, 480), -1);
    EXPECT_EQ(HitSegment(w, {Segment("bad", 60)}, 68 + 2, 68, 480), -1);
}

TEST(TimeBarScale, CursorFollowsTheScale)
{
    EXPECT_EQ(CursorX(Window(1440, 120), 6 * 3600, 68, 480), 68 + 120 - 3);
    EXPECT_EQ(CursorX(Window(720, 5), 11 * 3600 + 1800, 68, 480), 68 + 240 - 3);
    EXPECT_EQ(StepOfLevel(0), 5);
    EXPECT_EQ(StepOfLevel(3), 60);
    EXPECT_EQ(StepOfLevel(4), 120);
    EXPECT_EQ(StepOfLevel(9), 120);
    EXPECT_EQ(StepOfLevel(-1), 120);
}
