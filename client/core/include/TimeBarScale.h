// The time-bar list's scale: which second of the day each x of the bar column
// shows, where a segment is drawn, which segment a click hits and the time it
// names, and the cursor's x. Pure integer functions; x is relative to the
// bar column's left edge unless said otherwise.
#ifndef CLIENTCORE_TIMEBARSCALE_H
#define CLIENTCORE_TIMEBARSCALE_H

#include <string>
#include <vector>

#include "PlaybackNames.h"

namespace clientcore {

// Minutes per major tick of an axis zoom level: 5, 15, 30, 60, else 120.
int StepOfLevel(int level);

// The list's window: the minute at the right edge (0 counts as 1440) and the
// minutes per twelfth of the column.
struct TimeBarWindow {
    int rightEdge = 1440;
    int step = 120;
    int Right() const { return rightEdge == 0 ? 1440 : rightEdge; }
    int Left() const { return Right() - 12 * step; }   // minute at the left edge
};

// Second and minute of the day of a start text "hhmmss..."; false when the
// text is shorter than six digits or names no time of the day.
bool StartOfText(const std::string &start, int *second, int *minute);

// The x range [x0, x1) a segment covers in a column of width w, held inside the
// column; false when nothing of it is drawn (off the form, outside the window,
// a column of width 0). A segment of length 0 inside the window is one pixel.
bool SegmentRange(const TimeBarWindow &view, const std::string &start, int duration, int width, int *x0, int *x1);

// The second of the day at list x (the list's own x, column 0 included), or
// -1 when the column has no width.
int SecondAtX(const TimeBarWindow &view, int listX, int column0Width, int width);

// The first segment whose drawn range, widened by 5 pixels on each side,
// holds list x; -1 when none.
int HitSegment(const TimeBarWindow &view, const std::vector<RecordFileInfo> &segments, int listX, int column0Width,
               int width);

// The cursor icon's x in the list (the bar cell's left edge given).
int CursorX(const TimeBarWindow &view, int cursorSecond, int cellLeft, int width);

} // namespace clientcore

#endif
