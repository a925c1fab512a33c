#include "CTimerShaftControl2.h"

#include <QPainter>

using namespace clientcore;

namespace clientui {

CTimerShaftControl2::CTimerShaftControl2(QWidget *parent)
    : QWidget(parent), m_nRangeEndMinutes(1440), m_nZoomLevel(5), m_Layout{0, {}, {}}
{
    // The paint covers the whole area: no background erase first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void CTimerShaftControl2::InitScale()
{
    m_Layout = LayRuler(width());
    update();
}

void CTimerShaftControl2::paintEvent(QPaintEvent *)
{
    // Qt paints into its own back buffer, so the ruler does not flicker.
    QPainter p(this);
    p.fillRect(rect(), QColor(42, 44, 46));
    p.setPen(QPen(QColor(200, 200, 200), 1));
    for (int x : m_Layout.labels)
        p.drawLine(x, 28, x, 13);
    for (int x : m_Layout.ticks)
        p.drawLine(x, 28, x, 20);
    const int step = GetScaleStepMinutes(m_nZoomLevel);
    for (size_t k = 0; k < m_Layout.labels.size(); ++k) {
        const int x = m_Layout.labels[k];
        p.drawText(QRect(QPoint(x - 17, 1), QPoint(x + 18, 17)), Qt::AlignRight | Qt::AlignVCenter,
                   QString::fromStdString(RulerLabelText((int)k, step)));
    }
}

} // namespace clientui
