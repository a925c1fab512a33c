/*
 * A slider that paints its own groove edge and a flat thumb, and jumps to the clicked place
 * instead of moving by a page. Painting and mouse handling both take the groove from ChannelRect,
 * so a click is measured against the groove that the edge is drawn around.
 */
#include "CMySliderControl.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionSlider>

#include "ControlRules.h"

namespace clientui {

CMySliderControl::CMySliderControl(Qt::Orientation orientation, QWidget *parent) : QSlider(orientation, parent)
{
    // The parent's background shows through everything the slider does not draw.
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
}

void CMySliderControl::SetThumbColors(const QColor &normal, const QColor &selected)
{
    // An invalid colour is allowed: paintEvent then falls back to the palette.
    m_Thumb = normal;
    m_SelectedThumb = selected;
    update();
}

void CMySliderControl::ResetBackground(bool repaint)
{
    if (repaint) {
        setEnabled(false);
        setEnabled(true);
        update();
    }
}

QRect CMySliderControl::ChannelRect() const
{
    // The style computes the rectangle from the current range, value and size, so it is asked each
    // time and not stored.
    QStyleOptionSlider option;
    initStyleOption(&option);
    return style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
}

QRect CMySliderControl::ThumbRect() const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    return style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
}

void CMySliderControl::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    QRect channel = ChannelRect();
    // The edge lies outside the groove: 2 pixels above and below when horizontal, 1 pixel on
    // either side when vertical.
    QRect edge = orientation() == Qt::Horizontal ? channel.adjusted(0, -2, 0, 2) : channel.adjusted(-1, 0, 1, 0);
    // A sunken edge: dark above and left, light below and right.
    edge.adjust(0, 0, -1, -1);
    p.setPen(palette().color(QPalette::Dark));
    p.drawLine(edge.topLeft(), edge.topRight());
    p.drawLine(edge.topLeft(), edge.bottomLeft());
    p.setPen(palette().color(QPalette::Light));
    p.drawLine(edge.bottomLeft(), edge.bottomRight());
    p.drawLine(edge.topRight(), edge.bottomRight());
    QColor thumb = isSliderDown() ? (m_SelectedThumb.isValid() ? m_SelectedThumb : palette().color(QPalette::Light))
                                  : (m_Thumb.isValid() ? m_Thumb : palette().color(QPalette::Button));
    p.fillRect(ThumbRect(), thumb);
}

void CMySliderControl::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        QRect channel = ChannelRect();
        QPoint at = event->position().toPoint();
        bool horizontal = orientation() == Qt::Horizontal;
        // The value is set before the base class handles the press, so the base class sees the
        // handle at its new position. Only the coordinate along the slider's direction is measured
        // against the groove.
        setValue(clientcore::SliderJump(minimum(), maximum(), horizontal ? channel.left() : channel.top(),
                                        horizontal ? channel.width() : channel.height(), horizontal ? at.x() : at.y(),
                                        value()));
    }
    QSlider::mousePressEvent(event);
}

} // namespace clientui
