/*
 * Paints a tab bar entirely by itself: background, gradient tabs, outlines and captions, in
 * colours set by the owner. QTabBar still supplies the layout, while the two size hints raise tab
 * widths to a common minimum that the painting then follows through tabRect.
 */
#include "CExTabCtrl.h"

#include <QLinearGradient>
#include <QPainter>

namespace clientui {

CExTabCtrl::CExTabCtrl(QWidget *parent) : QTabBar(parent)
{
    m_Bk = m_Tab = m_Selected = palette().color(QPalette::Base);
    setExpanding(false);
    setDrawBase(false);
}

void CExTabCtrl::SetBkColor(const QColor &color)
{
    m_Bk = color;
    repaint();
}

void CExTabCtrl::SetTabColors(const QColor &tab, const QColor &selected)
{
    m_Tab = tab;
    m_Selected = selected;
    repaint();
}

QColor CExTabCtrl::GradientTop(const QColor &color)
{
    // Each channel is darkened by 32 and stops at 0, so (20, 100, 200) becomes (0, 68, 168).
    return QColor(qMax(color.red() - 32, 0), qMax(color.green() - 32, 0), qMax(color.blue() - 32, 0));
}

void CExTabCtrl::SetMinTabWidth(int width)
{
    // A negative width counts as 0, which leaves the hints of QTabBar unchanged.
    m_nMinTabWidth = qMax(width, 0);
    // The bar lays its tabs out again from the new hints.
    setIconSize(iconSize());
    updateGeometry();
}

QSize CExTabCtrl::tabSizeHint(int index) const
{
    QSize size = QTabBar::tabSizeHint(index);
    size.setWidth(qMax(size.width(), m_nMinTabWidth));
    return size;
}

// The narrowest a tab gets when the bar elides captions to fit.
QSize CExTabCtrl::minimumTabSizeHint(int index) const
{
    QSize size = QTabBar::minimumTabSizeHint(index);
    size.setWidth(qMax(size.width(), m_nMinTabWidth));
    return size;
}

void CExTabCtrl::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    QRect client = rect();
    p.fillRect(client, m_Bk);
    if (count() == 0)
        return;
    QPen outline(palette().color(QPalette::Highlight), 1);
    int curLeft = 0, curRight = 0, curBottom = client.bottom();
    for (int i = 0; i < count(); i++) {
        QRect tab = tabRect(i);
        tab.setTop(client.top());
        int left = tab.left(), right = tab.right(), top = tab.top(), bottom = tab.bottom();
        bool current = i == currentIndex();
        QColor color = current ? m_Selected : m_Tab;
        if (current) {
            // The current tab's edges are kept for the base line, which is drawn after the loop.
            curLeft = left;
            curRight = right;
            curBottom = bottom;
        }
        QLinearGradient gradient(QPointF(left, top), QPointF(left, bottom));
        gradient.setColorAt(0, GradientTop(color));
        gradient.setColorAt(1, color);
        // The body ends 3 pixels early to leave a gap: a tab from 0 to 99 is filled up to 96, and
        // the short bottom line bridges the rest.
        p.fillRect(QRect(QPoint(left, top), QPoint(right - 3, bottom)), gradient);
        p.setPen(outline);
        p.drawLine(left, bottom, left, top);
        p.drawLine(left, top, right - 3, top);
        p.drawLine(right - 3, top, right - 3, bottom);
        p.drawLine(right - 3, bottom, right, bottom);
        if (current) {
            p.setPen(QColor(TAB_CURRENT_LINE_RGB));
            p.drawLine(left + 1, top + 1, right - 4, top + 1);
        }
        p.setPen(palette().color(QPalette::WindowText));
        p.setFont(font());
        p.drawText(tab, Qt::AlignCenter | Qt::TextSingleLine, tabText(i).left(255));
    }
    p.setPen(outline);
    // The base line is drawn in two parts, leaving it open under the current tab so that tab
    // appears joined to the page below.
    p.drawLine(curRight, curBottom, client.right(), curBottom);
    p.drawLine(client.left(), curBottom, curLeft, curBottom);
}

} // namespace clientui
