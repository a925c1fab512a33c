/*
 * Draws the client's icons and logo with QPainter when they are asked for, so no picture files are
 * needed. ClientIcon clears a square pixmap and uses the id to pick a helper, a colour and
 * sometimes a few extra strokes. The helpers take the pixmap's size, and most place their points
 * as fractions of it, so one drawing serves several sizes. An id without a case gets a plain
 * rounded square, which makes it visible instead of blank. Pixmaps need a running QGuiApplication.
 */
#include "ClientIcons.h"

#include <math.h>

#include <QPainter>
#include <QPainterPath>

namespace clientui {

namespace {

const QColor kInk(40, 70, 110);
const QColor kGrey(150, 150, 150);

// A grid of rows x columns cells.
void DrawGrid(QPainter &p, int size, int rows, int columns, const QColor &ink)
{
    // The margins are fixed at 3 pixels at the sides and 5 above and below, so size 20 gives a 14
    // x 10 frame and size 24 an 18 x 14 one. A size of 10 or less leaves no height to draw in.
    QRectF area(3, 5, size - 6, size - 10);
    p.setPen(QPen(ink, 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawRect(area);
    // The frame already supplies the outer edges, so three rows need only two lines, at one and
    // two thirds of the height.
    for (int r = 1; r < rows; r++) {
        double y = area.top() + area.height() * r / rows;
        p.drawLine(QPointF(area.left(), y), QPointF(area.right(), y));
    }
    for (int c = 1; c < columns; c++) {
        double x = area.left() + area.width() * c / columns;
        p.drawLine(QPointF(x, area.top()), QPointF(x, area.bottom()));
    }
}

// Turns a pane count into rows and columns. A count without a case of its own gets the 6 x 6 grid,
// which is how 36 is drawn.
void DrawPanes(QPainter &p, int size, int panes, const QColor &ink)
{
    switch (panes) {
    case 1: DrawGrid(p, size, 1, 1, ink); break;
    case 2: DrawGrid(p, size, 1, 2, ink); break;
    case 4: DrawGrid(p, size, 2, 2, ink); break;
    case 6: DrawGrid(p, size, 2, 3, ink); break;
    case 9: DrawGrid(p, size, 3, 3, ink); break;
    case 13:
        DrawGrid(p, size, 4, 4, ink);
        // The block covers the four middle cells of the 4 x 4 grid, leaving twelve small panes and
        // one large, thirteen in all. At size 24 it spans x from 8.64 to 15.36, inside the middle
        // columns that run from 7.5 to 16.5.
        p.fillRect(QRectF(size * 0.36, size * 0.38, size * 0.28, size * 0.24), ink);
        break;
    case 16: DrawGrid(p, size, 4, 4, ink); break;
    default: DrawGrid(p, size, 6, 6, ink); break;
    }
}

// The two directions mirror each other about the vertical centre line: x at 0.3 and 0.75 of the
// size becomes 0.7 and 0.25.
void DrawArrow(QPainter &p, int size, bool right, const QColor &ink)
{
    QPainterPath path;
    double m = size / 2.0;
    if (right) {
        path.moveTo(size * 0.3, size * 0.2);
        path.lineTo(size * 0.75, m);
        path.lineTo(size * 0.3, size * 0.8);
    } else {
        path.moveTo(size * 0.7, size * 0.2);
        path.lineTo(size * 0.25, m);
        path.lineTo(size * 0.7, size * 0.8);
    }
    path.closeSubpath();
    p.fillPath(path, ink);
}

void DrawLock(QPainter &p, int size, const QColor &ink)
{
    p.setPen(QPen(ink, size / 10.0));
    p.setBrush(Qt::NoBrush);
    // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock, so this is
    // the upper half of the ellipse.
    p.drawArc(QRectF(size * 0.3, size * 0.12, size * 0.4, size * 0.45), 0, 180 * 16);
    p.fillRect(QRectF(size * 0.22, size * 0.42, size * 0.56, size * 0.42), ink);
}

void DrawFullScreen(QPainter &p, int size, const QColor &ink)
{
    p.setPen(QPen(ink, 2));
    // a and b are the outer corners, c and d the inner ends of the strokes. At size 20 they are 3,
    // 17, 7 and 13, so each stroke is 4 pixels long.
    double a = size * 0.15, b = size * 0.85, c = size * 0.35, d = size * 0.65;
    p.drawLine(QPointF(a, a), QPointF(c, a));
    p.drawLine(QPointF(a, a), QPointF(a, c));
    p.drawLine(QPointF(b, a), QPointF(d, a));
    p.drawLine(QPointF(b, a), QPointF(b, c));
    p.drawLine(QPointF(a, b), QPointF(c, b));
    p.drawLine(QPointF(a, b), QPointF(a, d));
    p.drawLine(QPointF(b, b), QPointF(d, b));
    p.drawLine(QPointF(b, b), QPointF(b, d));
}

void DrawCircleArrows(QPainter &p, int size, bool running, const QColor &ink)
{
    p.setPen(QPen(ink, 2.5));
    p.setBrush(Qt::NoBrush);
    // The arc runs from 30 to 330 degrees, which leaves a gap of 60 degrees on the right.
    p.drawArc(QRectF(size * 0.2, size * 0.2, size * 0.6, size * 0.6), 30 * 16, 300 * 16);
    if (running) {
        p.fillRect(QRectF(size * 0.4, size * 0.4, size * 0.2, size * 0.2), ink);
        return;
    }
    QPainterPath play;
    play.moveTo(size * 0.42, size * 0.38);
    play.lineTo(size * 0.62, size * 0.5);
    play.lineTo(size * 0.42, size * 0.62);
    play.closeSubpath();
    p.fillPath(play, ink);
}

// The tile's alarm bell.
void DrawBell(QPainter &p, int size)
{
    const double s = size;
    QPainterPath bell;
    // The outline is symmetrical: the x factors of matching points add up to 1, such as 0.18 with
    // 0.82 and 0.22 with 0.78. A change on one side needs its partner changed too.
    bell.moveTo(s * 0.18, s * 0.74);
    bell.cubicTo(s * 0.3, s * 0.6, s * 0.22, s * 0.16, s * 0.5, s * 0.14);
    bell.cubicTo(s * 0.78, s * 0.16, s * 0.7, s * 0.6, s * 0.82, s * 0.74);
    bell.closeSubpath();
    p.fillPath(bell, QColor(250, 200, 30));
    p.setPen(QPen(QColor(120, 80, 0), 1));
    p.drawPath(bell);
    p.setBrush(QColor(120, 80, 0));
    p.drawEllipse(QRectF(s * 0.42, s * 0.74, s * 0.16, s * 0.14));
}

// The tile's record dot: blue for a scheduled recording, red for an alarm one.
void DrawDot(QPainter &p, int size, const QColor &ink)
{
    // darker(150) divides the brightness by 1.5, so the rim keeps the hue of the dot.
    p.setPen(QPen(ink.darker(150), 1));
    p.setBrush(ink);
    p.drawEllipse(QRectF(size * 0.15, size * 0.15, size * 0.7, size * 0.7));
}

} // namespace

QPixmap ClientIcon(int id, int size)
{
    QPixmap pixmap(size, size);
    // A new pixmap has undefined content, so it must be cleared before anything is drawn on it.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    switch (id) {
    case 131: DrawPanes(p, size, 1, kInk); break;
    case 132: DrawPanes(p, size, 2, kInk); break;
    case 134: DrawPanes(p, size, 4, kInk); break;
    case 136: DrawPanes(p, size, 6, kInk); break;
    case 135: DrawPanes(p, size, 9, kInk); break;
    case 151: DrawPanes(p, size, 13, kInk); break;
    case 137: DrawPanes(p, size, 16, kInk); break;
    case 138: DrawPanes(p, size, 36, kInk); break;
    // The grey pane counts of synchronised playback.
    case 412: DrawPanes(p, size, 1, kGrey); break;
    case 413: DrawPanes(p, size, 2, kGrey); break;
    case 414: DrawPanes(p, size, 4, kGrey); break;
    case 415: DrawPanes(p, size, 6, kGrey); break;
    case 416: DrawPanes(p, size, 9, kGrey); break;
    case 417: DrawPanes(p, size, 13, kGrey); break;
    case 418: DrawPanes(p, size, 16, kGrey); break;
    case 419: DrawPanes(p, size, 36, kGrey); break;
    case 420: DrawGrid(p, size, 2, 4, kGrey); break;
    case 139: DrawGrid(p, size, 2, 4, kInk); break;
    case 150: DrawLock(p, size, kInk); break;
    case 158: DrawFullScreen(p, size, kInk); break;
    // At size 24 the bar fills y from 14 to 18, just above the frame's lower edge at 19.
    case 144: DrawGrid(p, size, 1, 1, kInk); p.fillRect(QRectF(3, size - 10, size - 6, 4), kInk); break;
    case 335: DrawArrow(p, size, false, kInk); break;
    case 334: DrawArrow(p, size, true, kInk); break;
    case 333: DrawCircleArrows(p, size, false, kInk); break;
    case 368: DrawCircleArrows(p, size, true, kInk); break;
    case 281:
    case 369: {
        // Both ids share the arrow and bar; only the colour tells them apart.
        QColor ink = id == 369 ? QColor(200, 60, 40) : kInk;
        DrawArrow(p, size, true, ink);
        p.fillRect(QRectF(size * 0.12, size * 0.2, size * 0.1, size * 0.6), ink);
        break;
    }
    case 462:
        p.fillRect(QRectF(size * 0.2, size * 0.15, size * 0.6, size * 0.7), kInk);
        p.fillRect(QRectF(size * 0.3, size * 0.15, size * 0.4, size * 0.25), Qt::white);
        break;
    // The video tile's indicators, 24- and 16-pixel forms.
    case 465:
    case 470: DrawBell(p, size); break;
    case 464:
    case 466:
    case 469: DrawDot(p, size, QColor(40, 110, 240)); break;
    case 467:
    case 471: DrawDot(p, size, QColor(230, 30, 30)); break;
    default:
        p.setPen(QPen(kInk, 2));
        p.drawRoundedRect(QRectF(4, 4, size - 8, size - 8), 4, 4);
        break;
    }
    return pixmap;
}

QPixmap ClientLogo()
{
    QPixmap logo(120, 40);
    logo.fill(QColor(200, 212, 224));
    QPainter p(&logo);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(kInk);
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRectF(6, 8, 24, 24));
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(12, 14, 12, 12));
    // Text is drawn with the pen, which was switched off for the two discs.
    p.setPen(kInk);
    QFont f = p.font();
    f.setBold(true);
    f.setPixelSize(15);
    p.setFont(f);
    // The disc ends at x = 30, so the text starts 6 pixels after it and has the remaining 84 of
    // the 120 pixels.
    p.drawText(QRectF(36, 0, 84, 40), Qt::AlignVCenter | Qt::AlignLeft, "deskview");
    return logo;
}

} // namespace clientui
