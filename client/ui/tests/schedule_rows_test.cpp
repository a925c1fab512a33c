// The schedule editor's day rows and ruler as painted, read back by pixels,
// and the row's mouse editing: drags add and cut in seconds of the day.
#include <QApplication>
#include <QImage>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include "CTimeSliceDraw.h"
#include "CTimerShaftControl2.h"

using namespace clientui;
using clientcore::DataSliceInfo;
using clientcore::SECONDS_PER_DAY;

namespace {

QImage Painted(QWidget &w)
{
    return w.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Sends the event straight to the widget and returns when it is handled. The position may lie
// outside the widget, which is how the drags below leave the row.
void Mouse(QWidget *w, QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held, QPoint at)
{
    QMouseEvent e(type, QPointF(at), QPointF(w->mapToGlobal(at)), button, held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

void Drag(CTimeSliceDraw &row, Qt::MouseButton button, QPoint from, QPoint to)
{
    Mouse(&row, QEvent::MouseButtonPress, button, button, from);
    Mouse(&row, QEvent::MouseMove, Qt::NoButton, button, to);
    // A move past an edge ends the drag by itself; a release sent then would belong to no drag.
    if (row.Dragging())
        Mouse(&row, QEvent::MouseButtonRelease, button, Qt::NoButton, to);
}

} // namespace

TEST(ScheduleDayRow, SlicesArePaintedWhereTheirSecondsFallAtEveryWidth)
{
    const DataSliceInfo slices[] = {{8 * 3600, 13 * 3600 + 17 * 60 + 59, SECONDS_PER_DAY},
                                    {20 * 3600, SECONDS_PER_DAY, SECONDS_PER_DAY}};
    for (int type : {0, 1}) {
        const QRgb fill = type == 0 ? qRgb(255, 0, 0) : qRgb(0, 0, 255);
        for (int width : {380, 546, 733}) {
            SCOPED_TRACE(width);
            CTimeSliceDraw row;
            row.resize(width, 22);
            row.SetType(type);
            for (const DataSliceInfo &s : slices)
                row.AddSlice(s);
            QImage img = Painted(row);
            const int y = 11;
            for (int x = 0; x < width; ++x) {
                bool inside = false, edge = false;
                for (const DataSliceInfo &s : slices) {
                    // Seconds scale to pixels, rounded down. At width 546 the first slice,
                    // 08:00:00 to 13:17:59, runs from 28800 * 546 / 86400 = 182 to 302: pixels 184
                    // to 299 must have the fill, 181 to 183 and 300 to 302 are left out as its
                    // borders, and from 303 the grey begins.
                    const int a = (int)((long long)s.start * width / SECONDS_PER_DAY);
                    const int b = (int)((long long)s.end * width / SECONDS_PER_DAY);
                    inside = inside || (x > a + 1 && x < b - 2);
                    edge = edge || (x >= a - 1 && x <= a + 1) || (x >= b - 2 && x <= b);
                }
                if (edge)
                    continue;
                EXPECT_EQ(inside ? fill : qRgb(136, 136, 136), img.pixel(x, y)) << "x = " << x;
            }
        }
    }
}

TEST(ScheduleDayRow, DragsAddAndCutInSecondsAndEndAtTheEdgeTheyLeaveBy)
{
    CTimeSliceDraw row;
    row.resize(546, 22);
    row.show();
    // A click without movement adds nothing; the same x at another height is a zero-width slice.
    Mouse(&row, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, QPoint(100, 5));
    Mouse(&row, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, QPoint(100, 5));
    EXPECT_TRUE(row.Slices().empty());
    Mouse(&row, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, QPoint(100, 5));
    Mouse(&row, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, QPoint(100, 9));
    ASSERT_EQ(1u, row.Slices().size());
    EXPECT_EQ(row.Slices()[0].start, row.Slices()[0].end);
    row.FreeSlices();

    // Right to left, leaving by the left edge: from 00:00:00.
    Drag(row, Qt::LeftButton, QPoint(273, 5), QPoint(-40, 5));
    ASSERT_EQ(1u, row.Slices().size());
    EXPECT_EQ(0, row.Slices()[0].start);
    // 273 is half of 546, so noon: 273 * 86400 / 546 = 43200. The drag began there and went left,
    // yet the slice is stored with the smaller time first.
    EXPECT_EQ(43200, row.Slices()[0].end);
    // Leaving by the right edge: to 24:00:00, joined with the first.
    Drag(row, Qt::LeftButton, QPoint(200, 5), QPoint(600, 5));
    // x = 200 is second 31648, inside the slice 0 to 43200, so the two overlap and become one, 0
    // to 86400.
    ASSERT_EQ(1u, row.Slices().size());
    EXPECT_EQ(SECONDS_PER_DAY, row.Slices()[0].end);
    // A right drag cuts out of the middle.
    Drag(row, Qt::RightButton, QPoint(273, 5), QPoint(364, 5));
    ASSERT_EQ(2u, row.Slices().size());
    EXPECT_EQ(43200, row.Slices()[0].end);
    // 364 is two thirds of 546, so the cut runs from 43200 to 57600 and leaves 0 to 43200 and
    // 57600 to 86400.
    EXPECT_EQ(364 * SECONDS_PER_DAY / 546, row.Slices()[1].start);
    EXPECT_FALSE(row.Dragging());
}

TEST(ScheduleRuler, TicksAndLabelsArePaintedAtTheirPositions)
{
    for (int width : {546, 380}) {
        SCOPED_TRACE(width);
        CTimerShaftControl2 ruler;
        ruler.resize(width, 30);
        // Called after resize(), as the layout depends on the width: 13 labels are expected at 546
        // and 12 at 380.
        ruler.InitScale();
        QImage img = Painted(ruler);
        const QRgb back = qRgb(42, 44, 46);
        const clientcore::RulerLayout &layout = ruler.Layout();
        EXPECT_EQ(width == 546 ? 13u : 12u, layout.labels.size());
        for (int x : layout.labels) {
            // Height 15 crosses the label lines and 24 the ticks. The ruler is 30 high, so 29 is
            // its last row, and the lines must end above it.
            EXPECT_NE(back, img.pixel(x, 15)) << "label line at " << x;
            EXPECT_EQ(back, img.pixel(x, 29)) << "below the line at " << x;
        }
        for (int x : layout.ticks)
            EXPECT_NE(back, img.pixel(x, 24)) << "tick at " << x;
        // Between two ticks only the background.
        const int u = layout.unit;
        for (int x = 22 + 1; x < 22 + u; ++x)
            EXPECT_EQ(back, img.pixel(x, 24)) << x;
        // Some label text above the first line's right.
        bool text = false;
        // One pixel that isn't background in this box, 36 wide and 12 high around x = 22, is
        // enough; the shapes of the characters aren't compared.
        for (int x = 22 - 17; x <= 22 + 18; ++x)
            for (int y = 1; y <= 12; ++y)
                text = text || img.pixel(x, y) != back;
        EXPECT_TRUE(text);
    }
}
