/*
 * Paints the icon at 16, 32 and 48 pixels and collects the results in one QIcon, from which Qt
 * picks a fitting size. All shapes scale with the edge length and are painted back to front.
 */
#include "ProgramIcon.h"

#include <QPainter>
#include <QPixmap>

QIcon ProgramIcon()
{
    QIcon icon;
    for (int size : {16, 32, 48}) {
        QPixmap pixmap(size, size);
        // A new pixmap has undefined content, which would show outside the rounded corners.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0x1f, 0x5f, 0x9f));
        painter.drawRoundedRect(QRectF(0, 0, size, size), size / 6.0, size / 6.0);
        // A lens: the white ring of a camera.
        painter.setBrush(Qt::white);
        painter.drawEllipse(QRectF(size * 0.2, size * 0.2, size * 0.6, size * 0.6));
        painter.setBrush(QColor(0x1f, 0x5f, 0x9f));
        painter.drawEllipse(QRectF(size * 0.35, size * 0.35, size * 0.3, size * 0.3));
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}
