/*
 * Paints one day's time slices as a horizontal bar and lets the user edit them by dragging: the
 * left button adds a range, the right button cuts one. A press stores the start point, the width
 * and the mode and grabs the mouse; moves shift the preview; a release, or leaving the widget,
 * ends in EndDrag. There the two pixels become seconds and m_Slices changes. Nothing is written to
 * m_Slices before that, so the preview in paintEvent is drawn from the press point and m_nCursorX
 * alone.
 */
#include "CTimeSliceDraw.h"

#include <algorithm>

#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

using namespace clientcore;

namespace clientui {

namespace {

const QColor kGrey(136, 136, 136);

QColor FillOf(int type)
{
    if (type == 0)
        return QColor(255, 0, 0);
    if (type == 1)
        return QColor(0, 0, 255);
    // An invalid colour tells paintEvent to skip the fill, so slices of other types show as
    // outlines only.
    return QColor();
}

// The pixels [x1, x2) over the full height, as a filled rectangle covers them.
QRect Span(int x1, int x2, int height)
{
    // An end before the start gives width 0 instead of a negative width, and DottedOutline then
    // draws nothing.
    return QRect(x1, 0, std::max(0, x2 - x1), height);
}

void DottedOutline(QPainter &p, const QRect &r)
{
    if (r.width() <= 0)
        return;
    p.save();
    // XOR with white inverts what lies below, so the dots show on grey, red and blue alike.
    p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    p.setPen(QPen(Qt::white, 1, Qt::DotLine));
    p.setBrush(Qt::NoBrush);
    // A one-pixel pen reaches one pixel past the rectangle's width and height, so it is shrunk by
    // one to stay inside the span.
    p.drawRect(r.adjusted(0, 0, -1, -1));
    p.restore();
}

} // namespace

CTimeSliceDraw::CTimeSliceDraw(QWidget *parent)
    : QWidget(parent), m_nType(0), m_bAdding(false), m_bErasing(false), m_nPressWidth(0), m_nCursorX(0)
{
    setMouseTracking(true);
    // Qt erases nothing before the paint, so paintEvent must cover the whole widget; its grey fill
    // does.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::ClickFocus);
}

void CTimeSliceDraw::SetSlices(const DaySlices &seconds)
{
    m_Slices = seconds;
    update();
}

void CTimeSliceDraw::AddSlice(DataSliceInfo seconds)
{
    clientcore::AddSlice(m_Slices, seconds);
    update();
}

void CTimeSliceDraw::RemoveSlice(DataSliceInfo seconds)
{
    clientcore::RemoveSlice(m_Slices, seconds);
    update();
}

void CTimeSliceDraw::FreeSlices()
{
    m_Slices.clear();
    update();
}

void CTimeSliceDraw::SetType(int type)
{
    m_nType = type;
    update();
}

DataSliceInfo CTimeSliceDraw::RangeOf(int x1, int x2) const
{
    // A drag is measured against the width at the press, so a resize halfway does not change which
    // second its start pixel means.
    const int w = m_nPressWidth > 0 ? m_nPressWidth : width();
    // The pixels are put in order first: a drag from 300 back to 100 gives the same range as one
    // from 100 to 300.
    int a = std::min(x1, x2);
    int b = std::max(x1, x2);
    return {PixelToSeconds(a, w), PixelToSeconds(b, w), SECONDS_PER_DAY};
}

void CTimeSliceDraw::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const int w = width();
    const int h = height();
    p.fillRect(rect(), kGrey);
    const QColor fill = FillOf(m_nType);
    for (const DataSliceInfo &s : m_Slices) {
        const int scale = s.scale > 0 ? s.scale : SECONDS_PER_DAY;
        // The product is taken in 64 bits, as seconds times pixels can outgrow an int. With scale
        // 86400 and width 960, a start of 43200 lands on pixel 480.
        QRect r = Span((int)((long long)s.start * w / scale), (int)((long long)s.end * w / scale), h);
        if (fill.isValid())
            p.fillRect(r, fill);
        if (!Dragging())
            DottedOutline(p, r);
    }
    if (Dragging()) {
        QRect r = Span(std::min(m_Press.x(), m_nCursorX), std::max(m_Press.x(), m_nCursorX), h);
        // An erase drag previews in the background grey, so the part to be cut already looks
        // empty.
        QColor c = m_bAdding ? fill : kGrey;
        if (c.isValid())
            p.fillRect(r, c);
        DottedOutline(p, r);
    }
}

void CTimeSliceDraw::mousePressEvent(QMouseEvent *event)
{
    // The button that began the drag owns it; a second button pressed meanwhile must not move the
    // start or switch the mode.
    if (Dragging())
        return;
    if (event->button() != Qt::LeftButton && event->button() != Qt::RightButton)
        return;
    m_Press = event->position().toPoint();
    m_nCursorX = m_Press.x();
    m_nPressWidth = width();
    m_bAdding = event->button() == Qt::LeftButton;
    m_bErasing = !m_bAdding;
    // With the grab, moves and the release arrive even outside the widget. Each way out of a drag
    // must call releaseMouse().
    grabMouse();
}

void CTimeSliceDraw::mouseReleaseEvent(QMouseEvent *event)
{
    if (!Dragging())
        return;
    const bool matches = (m_bAdding && event->button() == Qt::LeftButton) ||
                         (m_bErasing && event->button() == Qt::RightButton);
    if (!matches)
        return;
    const QPoint at = event->position().toPoint();
    if (at == m_Press) {
        // A click without movement adds or cuts nothing.
        m_bAdding = m_bErasing = false;
        releaseMouse();
        update();
        return;
    }
    EndDrag(at.x(), false);
}

void CTimeSliceDraw::mouseMoveEvent(QMouseEvent *event)
{
    setFocus(Qt::MouseFocusReason);
    const QPoint at = event->position().toPoint();
    if (at != m_LastMove) {
        m_LastMove = at;
        const QString tip = QString::fromStdString(SliceTimeText(std::clamp(at.x(), 0, width()), width()));
        setToolTip(tip);
        QToolTip::showText(event->globalPosition().toPoint(), tip, this);
    }
    if (!Dragging())
        return;
    // Leaving on any side, top and bottom included, commits the drag at once. The button's later
    // release then finds no drag and is ignored.
    if (!rect().contains(at)) {
        EndDrag(at.x(), true);
        return;
    }
    m_nCursorX = at.x();
    update();
}

void CTimeSliceDraw::EndDrag(int x, bool outside)
{
    if (outside)
        x = std::clamp(x, 0, m_nPressWidth);   // the drag ends at the edge it left by
    const DataSliceInfo range = RangeOf(m_Press.x(), x);
    if (m_bAdding)
        clientcore::AddSlice(m_Slices, range);
    else
        clientcore::RemoveSlice(m_Slices, range);
    m_bAdding = m_bErasing = false;
    releaseMouse();
    update();
}

} // namespace clientui
