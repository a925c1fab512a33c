// The time axis: ticks, labels, wheel zoom around the mouse and drags.
#include <math.h>

#include <gtest/gtest.h>

#include "TimeAxisModel.h"
#include "TimeBarScale.h"

using namespace clientcore;

namespace {

// 88 + 72 * 10: u = 10, major ticks 60 pixels apart.
const int kWidth = 808;

TimeAxisModel Axis(int level, int edge, int width = kWidth)
{
    TimeAxisModel a;
    a.CalcTicks(width);
    a.Set(level, edge);
    return a;
}

// The minute of the day at x by the axis's scale.
double MinuteAt(const TimeAxisModel &a, int x)
{
    return a.RightEdge() - (12.0 - double(x - TIME_AXIS_LEFT) / (6.0 * a.MinorSpacing())) * a.Step();
}

} // namespace

TEST(TimeAxis, TicksAndLabels)
{
    TimeAxisModel a = Axis(4, 1440);
    ASSERT_EQ(a.MinorSpacing(), 10);
    ASSERT_EQ(a.MajorTicks().size(), 13u);
    for (int k = 0; k < 13; k++)
        EXPECT_EQ(a.MajorTicks()[k], 68 + 60 * k);
    EXPECT_EQ(a.MinorTicks().size(), 12u * 5);
    auto labels = a.Labels();
    ASSERT_EQ(labels.size(), 13u);
    EXPECT_EQ(labels.front().second, "00:00");
    EXPECT_EQ(labels[1].second, "02:00");
    EXPECT_EQ(labels.back().second, "24:00");
    // A width of 88 or less has no spacing, no ticks, and drags change nothing.
    TimeAxisModel narrow = Axis(0, 60, 88);
    EXPECT_EQ(narrow.MinorSpacing(), 0);
    EXPECT_TRUE(narrow.MajorTicks().empty());
    EXPECT_FALSE(narrow.DragRelease(-500, 60));
    EXPECT_EQ(narrow.RightEdge(), 60);
    EXPECT_EQ(narrow.ZoomAnchor(500), 13.0);
}

TEST(TimeAxis, WheelSteps)
{
    struct Case {
        int level, edge, x, delta;
        bool changed;
        int newLevel, newEdge;
    } cases[] = {
        // In from the whole day at the far right and the far left.
        {4, 1440, 68 + 720, 120, true, 3, 1440},
        {4, 1440, 68, 120, true, 3, 720},
        {4, 1440, 0, 120, true, 3, 720},
        {0, 300, 400, 120, false, 0, 300},       // level 0: no further in
        {4, 1440, 400, -120, false, 4, 1440},    // level 4: no further out
        // Out: the level's least right edge, or the whole day at level 4.
        {0, 100, 68 + 360, -120, true, 1, 180},
        {2, 300, 68 + 360, -120, true, 3, 720},
        {3, 900, 68 + 360, -120, true, 4, 1440},
        // Out past the end of the day: the whole day's edge.
        {0, 1440, 68, -120, true, 1, 1440},
    };
    for (const Case &c : cases) {
        TimeAxisModel a = Axis(c.level, c.edge);
        EXPECT_EQ(a.Wheel(c.delta, c.x), c.changed) << c.level << " " << c.edge << " " << c.x;
        EXPECT_EQ(a.Level(), c.newLevel) << c.level << " " << c.edge << " " << c.x;
        EXPECT_EQ(a.RightEdge(), c.newEdge) << c.level << " " << c.edge << " " << c.x;
    }
}

TEST(TimeAxis, TheMinuteUnderTheMouseStaysAtEveryPosition)
{
    // Every x of the ticked span, every level and a few edges, both ways:
    // when no clamp applies, the minute at x moves by less than one.
    const int edges[] = {60, 180, 400, 720, 1000, 1440};
    int checked = 0;
    for (int level = 0; level <= 4; level++)
        for (int edge : edges)
            for (int x = 68; x <= 68 + 720; x++)
                for (int delta : {120, -120}) {
                    TimeAxisModel a = Axis(level, edge);
                    if (edge < 12 * a.Step())
                        continue;
                    double before = MinuteAt(a, x);
                    if (!a.Wheel(delta, x))
                        continue;
                    TimeAxisModel fresh = Axis(a.Level(), a.RightEdge());
                    bool clamped = a.RightEdge() == 1440 || a.RightEdge() == 12 * a.Step();
                    if (clamped)
                        continue;
                    ASSERT_LT(fabs(MinuteAt(fresh, x) - before), 1.0)
                        << "level " << level << " edge " << edge << " x " << x << " delta " << delta;
                    checked++;
                }
    EXPECT_GT(checked, 1000);
}

TEST(TimeAxis, Drags)
{
    struct Case {
        int level, edge, dx;
        bool sent;
        int newEdge;
    } cases[] = {
        {0, 60, 120, false, 60},        // at the day's start: right does nothing
        {0, 60, -120, true, 70},        // left by two major intervals
        {0, 60, -59, true, 60},         // shorter than one interval: told, unchanged
        {4, 1440, -120, false, 1440},   // at the day's end: left does nothing
        {3, 1000, 180, true, 820},      // right by three: earlier
        {2, 400, 600, true, 360},       // held at the level's least edge
        {1, 1400, -600, true, 1440},    // past the end: the whole day's edge
    };
    for (const Case &c : cases) {
        TimeAxisModel a = Axis(c.level, c.edge);
        EXPECT_EQ(a.DragRelease(c.dx, c.edge), c.sent) << c.level << " " << c.edge << " " << c.dx;
        EXPECT_EQ(a.RightEdge(), c.newEdge) << c.level << " " << c.edge << " " << c.dx;
    }
}
