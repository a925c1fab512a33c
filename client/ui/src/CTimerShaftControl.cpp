/*
 * Draws a time axis from the ticks and labels of m_Model and lets the user shift it by dragging
 * and zoom it with the wheel. A press stores the x position and the right edge of that moment; the
 * release hands the model the distance and that edge, so the axis moves once, at the end of the
 * drag. Signals go out only when the model reports a change.
 */
#include "CTimerShaftControl.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

namespace clientui {

CTimerShaftControl::CTimerShaftControl(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
}

void CTimerShaftControl::SetColor(int which, const QColor &colour)
{
    // Only 1 and 3 have an effect, and both set the tick colour; other values are ignored.
    if (which == 1 || which == 3) {
        m_TickColour = colour;
        update();
    }
}

QImage CTimerShaftControl::Render() const
{
    QImage image(size(), QImage::Format_RGB32);
    image.fill(QColor(TIMEAXIS_BACK_RGB));
    QPainter p(&image);
    p.setPen(m_TickColour);
    // Both kinds of tick end at y 28; major ones start higher, at 13 instead of 20.
    for (int x : m_Model.MajorTicks())
        p.drawLine(x, 13, x, 28);
    for (int x : m_Model.MinorTicks())
        p.drawLine(x, 20, x, 28);
    QFont f = font();
    f.setPixelSize(11);
    p.setFont(f);
    p.setPen(QColor(200, 200, 200));
    for (const auto &label : m_Model.Labels())
        p.drawText(QRect(QPoint(label.first - 30, 1), QPoint(label.first + 20, 12)),
                   Qt::AlignRight | Qt::AlignVCenter, QString::fromStdString(label.second));
    return image;
}

void CTimerShaftControl::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.drawImage(0, 0, Render());
}

void CTimerShaftControl::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    CalcTicks();
}

void CTimerShaftControl::mousePressEvent(QMouseEvent *event)
{
    setFocus();
    m_bDragging = true;
    m_nPressX = event->position().toPoint().x();
    m_nPressEdge = m_Model.RightEdge();
}

void CTimerShaftControl::mouseMoveEvent(QMouseEvent *)
{
    // Only the cursor shape changes here; the ticks stay put until the release.
    if (m_bDragging)
        setCursor(Qt::ClosedHandCursor);
}

void CTimerShaftControl::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_bDragging)
        return;
    m_bDragging = false;
    unsetCursor();
    // The distance is signed: a press at 200 and a release at 150 give -50.
    if (m_Model.DragRelease(event->position().toPoint().x() - m_nPressX, m_nPressEdge)) {
        update();
        emit EdgeChanged(m_Model.RightEdge());
    }
}

void CTimerShaftControl::wheelEvent(QWheelEvent *event)
{
    event->accept();
    // A purely sideways wheel turn has no y part and must not zoom.
    if (event->angleDelta().y() == 0)
        return;
    if (m_Model.Wheel(event->angleDelta().y(), event->position().toPoint().x())) {
        update();
        // The level goes out before the edge, so a receiver of EdgeChanged already has the new
        // level.
        emit LevelChanged(m_Model.Level());
        emit EdgeChanged(m_Model.RightEdge());
    }
}

} // namespace clientui
