/*
 * Paints the playback tree's icons in code: PlaybackTreeIcon picks a figure by index and builds it
 * on a 20 by 20 pixmap, sharing the server, camera and cross shapes between states that differ in
 * colour or in the cross.
 */
#include "PlaybackTreeIcons.h"

#include <QPainter>

namespace clientui {

namespace {

void Server(QPainter &p, const QColor &light)
{
    p.setPen(QColor(60, 60, 60));
    p.setBrush(QColor(150, 160, 170));
    p.drawRect(3, 3, 14, 5);
    p.drawRect(3, 11, 14, 5);
    p.setBrush(light);
    p.drawEllipse(13, 4, 3, 3);
    p.drawEllipse(13, 12, 3, 3);
}

void Camera(QPainter &p, const QColor &body)
{
    p.setPen(QColor(40, 40, 40));
    p.setBrush(body);
    p.drawRoundedRect(2, 6, 11, 8, 2, 2);
    QPolygon lens;
    // The lens starts at x 13, where the body ends (2 + 11), so the two join.
    lens << QPoint(13, 8) << QPoint(18, 5) << QPoint(18, 15) << QPoint(13, 12);
    p.drawPolygon(lens);
}

// Covers the lower right quarter and must be drawn last, since later strokes lie over earlier
// ones.
void Cross(QPainter &p, const QColor &colour)
{
    p.setPen(QPen(colour, 2));
    p.drawLine(11, 11, 18, 18);
    p.drawLine(18, 11, 11, 18);
}

} // namespace

QPixmap PlaybackTreeIcon(int index)
{
    QPixmap pixmap(20, 20);
    // A new QPixmap has undefined contents, so it is cleared before painting.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing, false);
    switch (index) {
    case 0:
        Server(p, QColor(0, 200, 0));
        break;
    case 1:
        Camera(p, QColor(70, 130, 220));
        break;
    case 2:
        Camera(p, QColor(160, 160, 160));
        Cross(p, QColor(220, 0, 0));
        break;
    case 3:
        Camera(p, QColor(230, 40, 40));
        break;
    case 4:
        Camera(p, QColor(120, 120, 120));
        break;
    case 5:
        Server(p, QColor(220, 0, 0));
        break;
    case 6:
        Server(p, QColor(90, 90, 90));
        Cross(p, QColor(60, 60, 60));
        break;
    case 7:
        p.setPen(QColor(120, 90, 20));
        p.setBrush(QColor(240, 200, 80));
        p.drawRect(2, 6, 16, 11);
        p.drawRect(2, 4, 7, 3);
        break;
    case 10:
        p.setPen(QColor(60, 60, 60));
        p.setBrush(QColor(200, 210, 220));
        p.drawRect(3, 3, 14, 14);
        p.drawLine(6, 8, 14, 8);
        p.drawLine(6, 12, 14, 12);
        break;
    case 11:
        p.setPen(QColor(60, 60, 60));
        p.setBrush(QColor(100, 180, 120));
        p.drawEllipse(3, 3, 14, 14);
        p.drawEllipse(8, 8, 4, 4);
        break;
    case 12:
        p.setPen(QPen(QColor(60, 60, 160), 2));
        p.drawLine(3, 10, 17, 10);
        p.drawLine(3, 6, 3, 14);
        p.drawLine(17, 6, 17, 14);
        break;
    // An index without a figure, such as 8 or 9, gives a fully transparent icon and not a null
    // one.
    default:
        break;
    }
    return pixmap;
}

} // namespace clientui
