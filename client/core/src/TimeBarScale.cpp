#include "TimeBarScale.h"

#include <ctype.h>

namespace clientcore {

namespace {

const int kHitMargin = 5;

// x of a second in a column of width w (may lie outside it).
long long XOfSecond(const TimeBarWindow &view, long long second, int width)
{
    return (second - view.Left() * 60LL) * width / (720LL * view.step);
}

} // namespace

int StepOfLevel(int level)
{
    switch (level) {
    case 0:
        return 5;
    case 1:
        return 15;
    case 2:
        return 30;
    case 3:
        return 60;
    default:
        return 120;
    }
}

bool StartOfText(const std::string &start, int *second, int *minute)
{
    if (start.size() < 6)
        return false;
    for (int i = 0; i < 6; i++)
        if (!isdigit((unsigned char)start[i]))
            return false;
    int h = (start[0] - '0') * 10 + start[1] - '0';
    int m = (start[2] - '0') * 10 + start[3] - '0';
    int s = (start[4] - '0') * 10 + start[5] - '0';
    if (h > 23 || m > 59 || s > 59)
        return false;
    *second = h * 3600 + m * 60 + s;
    *minute = h * 60 + m;
    return true;
}

bool SegmentRange(const TimeBarWindow &view, const std::string &start, int duration, int width, int *x0, int *x1)
{
    int s = 0, m = 0;
    if (width <= 0 || view.step <= 0 || !StartOfText(start, &s, &m))
        return false;
    // A length below 0 is none; one past the day ends with the day.
    long long length = duration < 0 ? 0 : duration;
    if (s + length > 86400)
        length = 86400 - s;
    const int left = view.Left();
    long long a, b;
    if (m < left) {
        // Began before the left edge: drawn from the edge, to where it ends
        // counted from its start second (the seconds are not dropped).
        a = 0;
        b = XOfSecond(view, s, width) + length * width / (720LL * view.step);
    } else {
        if (s > (view.Right() + 12LL * view.step) * 60)
            return false;
        a = XOfSecond(view, s, width);
        b = a + length * width / (720LL * view.step);
        if (b <= a)
            b = a + 1;
    }
    if (a < 0)
        a = 0;
    if (b > width)
        b = width;
    if (a >= width || b <= a)
        return false;
    *x0 = (int)a;
    *x1 = (int)b;
    return true;
}

int SecondAtX(const TimeBarWindow &view, int listX, int column0Width, int width)
{
    if (width <= 0 || view.step <= 0)
        return -1;
    long long t = (long long)(listX - column0Width + 2) * 720 * view.step / width + view.Left() * 60LL;
    if (t < 0)
        t = 0;
    return (int)t;
}

int HitSegment(const TimeBarWindow &view, const std::vector<RecordFileInfo> &segments, int listX, int column0Width,
               int width)
{
    if (width <= 0)
        return -1;
    for (size_t i = 0; i < segments.size(); i++) {
        int x0 = 0, x1 = 0;
        if (!SegmentRange(view, segments[i].start, segments[i].duration, width, &x0, &x1))
            continue;
        // x1 is the first pixel past the segment.
        if (listX >= column0Width + x0 - kHitMargin && listX <= column0Width + x1 - 1 + kHitMargin)
            return (int)i;
    }
    return -1;
}

int CursorX(const TimeBarWindow &view, int cursorSecond, int cellLeft, int width)
{
    if (width <= 0 || view.step <= 0)
        return cellLeft - 3;
    return (int)XOfSecond(view, cursorSecond, width) + cellLeft - 3;
}

} // namespace clientcore
