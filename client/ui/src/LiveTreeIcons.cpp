/*
 * Draws three 20 x 20 tree icons, for indexes 8, 9 and 13, and leaves every other index to
 * PlaybackTreeIcon.
 */
#include "LiveTreeIcons.h"

#include <math.h>

#include <QPainter>
#include <QPolygon>

#include "PlaybackTreeIcons.h"

namespace clientui {

namespace {

void Star(QPainter &p, int cx, int cy, int r)
{
    QPolygon star;
    for (int i = 0; i < 10; i++) {
        // Ten points, 36 degrees apart, alternate between the full radius and 45 percent of it.
        // Starting at -90 degrees puts a tip at the top, as y grows downwards. With r = 9 the
        // inner points lie 4.05 from the centre.
        const double a = -M_PI / 2 + i * M_PI / 5;
        const double len = i % 2 ? r * 0.45 : r;
        star << QPoint(cx + int(len * cos(a)), cy + int(len * sin(a)));
    }
    p.setPen(QColor(150, 110, 0));
    p.setBrush(QColor(250, 200, 30));
    p.drawPolygon(star);
}

void Grid(QPainter &p)
{
    p.setPen(QColor(50, 70, 110));
    p.setBrush(QColor(190, 210, 240));
    p.drawRect(1, 1, 12, 12);
    p.drawLine(7, 1, 7, 13);
    p.drawLine(1, 7, 13, 7);
}

} // namespace

QPixmap LiveTreeIcon(int index)
{
    if (index != 8 && index != 9 && index != 13)
        return PlaybackTreeIcon(index);
    QPixmap pixmap(20, 20);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing, false);
    if (index == 8) {
        Star(p, 10, 10, 9);
    } else if (index == 9) {
        Grid(p);
        // Drawn after the grid, so the small star covers its lower right corner.
        Star(p, 14, 14, 5);
    } else {
        Grid(p);
        QPolygon arrow;
        arrow << QPoint(11, 9) << QPoint(19, 14) << QPoint(11, 19);
        p.setPen(QColor(0, 110, 0));
        p.setBrush(QColor(40, 190, 40));
        p.drawPolygon(arrow);
    }
    return pixmap;
}

} // namespace clientui
