/*
 * Paints a push button itself, with a gradient, an optional bevel, an icon for each state and
 * left-aligned text. The setters only store values and ask for a repaint; the mouse and hover
 * handlers keep m_bHover and m_bPressed, from which paintEvent picks colours, icon and offset.
 * With auto-size on, painting also adjusts the width and reports it through WidthChanged.
 */
#include "CCVButton.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>

#include "ClientIcons.h"
#include "ControlRules.h"

namespace clientui {

CCVButton::CCVButton(QWidget *parent) : QPushButton(parent)
{
    QColor face = palette().color(QPalette::Button);
    // With all four colours equal, the gradient is a plain face and hovering does not change it
    // until SetGradientColors is called.
    m_NormalTop = m_NormalBottom = m_HoverTop = m_HoverBottom = face;
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
}

void CCVButton::SetIcons(int width, int height, int normal, int hover, int pressed, int disabled)
{
    // Id 0 means no picture for that state. The null pixmap makes StateIcon fall back to the
    // normal icon.
    auto load = [](int id) { return id ? ClientIcon(id) : QPixmap(); };
    SetIconPixmaps(width, height, load(normal), load(hover), load(pressed), load(disabled));
}

void CCVButton::SetIconPixmaps(int width, int height, const QPixmap &normal, const QPixmap &hover,
                               const QPixmap &pressed, const QPixmap &disabled)
{
    m_Icons[0] = normal;
    m_Icons[1] = hover;
    m_Icons[2] = pressed;
    m_Icons[3] = disabled;
    m_nIconWidth = width;
    m_nIconHeight = height;
    m_bIcons = true;
    update();
}

void CCVButton::SetFlat(bool on)
{
    m_bFlat = on;
    update();
}

void CCVButton::SetAutoSize(int maxWidth)
{
    m_bAutoSize = true;
    m_nMaxWidth = maxWidth;
    update();
}

void CCVButton::SetGradientColors(const QColor &normalTop, const QColor &normalBottom, const QColor &hoverTop,
                                  const QColor &hoverBottom)
{
    m_NormalTop = normalTop;
    m_NormalBottom = normalBottom;
    m_HoverTop = hoverTop;
    m_HoverBottom = hoverBottom;
    update();
}

void CCVButton::SetTooltipText(const QString &text)
{
    setToolTip(text);
}

// Hover is tested before pressed, so a button held down under the mouse shows its hover icon if it
// has one. A state without a picture falls through to the normal icon, and null comes back when
// that is missing too.
const QPixmap *CCVButton::StateIcon() const
{
    bool disabled = !isEnabled();
    if (m_bHover && !disabled && !m_Icons[1].isNull())
        return &m_Icons[1];
    if (m_bPressed && !disabled && !m_Icons[2].isNull())
        return &m_Icons[2];
    if (disabled && !m_Icons[3].isNull())
        return &m_Icons[3];
    return m_Icons[0].isNull() ? nullptr : &m_Icons[0];
}

void CCVButton::ApplyAutoSize()
{
    if (!m_bAutoSize || text().isEmpty())
        return;
    int iconWidth = m_bIcons ? m_nIconWidth : 0;
    int textWidth = fontMetrics().horizontalAdvance(text());
    // A negative result means that the width is to stay as it is. Stopping on an equal width also
    // keeps the repaint after the resize from resizing and emitting again.
    int wanted = clientcore::ButtonAutoWidth(width(), textWidth, iconWidth, kMargin, m_nMaxWidth);
    if (wanted < 0 || wanted == width())
        return;
    int old = width();
    resize(wanted, height());
    emit WidthChanged(old, wanted);
}

void CCVButton::paintEvent(QPaintEvent *)
{
    // Measured at paint time, so a changed text or font is picked up without a setter of its own.
    ApplyAutoSize();
    QPainter p(this);
    const bool disabled = !isEnabled();
    QRect area = rect();
    if (m_bHover && !disabled) {
        p.setPen(QColor(127, 127, 127));
        p.drawRect(area.adjusted(0, 0, -1, -1));
        // Shrinks the area by the frame just drawn, or the gradient would paint over it.
        area.adjust(1, 1, -1, -1);
    }
    QLinearGradient gradient(area.topLeft(), area.bottomLeft());
    gradient.setColorAt(0, m_bHover ? m_HoverTop : m_NormalTop);
    gradient.setColorAt(1, m_bHover ? m_HoverBottom : m_NormalBottom);
    p.fillRect(area, gradient);
    if (!m_bFlat) {
        // Runs along the same outer pixels as the hover frame and covers it, so that frame is
        // visible on flat buttons only.
        QRect full = rect().adjusted(0, 0, -1, -1);
        p.setPen(palette().color(QPalette::Light));
        p.drawLine(full.topLeft(), full.topRight());
        p.drawLine(full.topLeft(), full.bottomLeft());
        p.setPen(palette().color(QPalette::Dark));
        p.drawLine(full.bottomLeft(), full.bottomRight());
        p.drawLine(full.topRight(), full.bottomRight());
    }
    // Icon and text both move by one pixel while pressed, which gives the impression of depth.
    const QPoint offset = m_bPressed ? QPoint(1, 1) : QPoint(0, 0);
    if (const QPixmap *icon = StateIcon())
        p.drawPixmap(QRect(QPoint(kMargin, (height() - m_nIconHeight) / 2) + offset,
                           QSize(m_nIconWidth, m_nIconHeight)),
                     *icon);
    if (text().isEmpty())
        return;
    int iconWidth = m_bIcons ? m_nIconWidth : 0;
    // With an icon 16 wide the text starts at kMargin + 18, without icons at kMargin + 2.
    QRect textArea(kMargin + iconWidth + 2, 0, width() - (kMargin + iconWidth + 2), height());
    p.setPen(disabled ? QColor(172, 172, 172) : QColor(Qt::black));
    p.drawText(textArea.translated(offset), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
}

void CCVButton::enterEvent(QEnterEvent *event)
{
    m_bHover = true;
    update();
    QPushButton::enterEvent(event);
}

void CCVButton::leaveEvent(QEvent *event)
{
    m_bHover = false;
    update();
    QPushButton::leaveEvent(event);
}

void CCVButton::mousePressEvent(QMouseEvent *event)
{
    m_bPressed = true;
    update();
    QPushButton::mousePressEvent(event);
}

void CCVButton::mouseReleaseEvent(QMouseEvent *event)
{
    m_bPressed = false;
    update();
    QPushButton::mouseReleaseEvent(event);
}

} // namespace clientui
