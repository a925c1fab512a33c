/*
 * Paints the live toolbar as a strip of nine glyphs, and a small picture for dragging.
 * LiveToolbarStrip turns a bitmap number into state bits, works out from them which buttons are
 * lit, and calls Glyph for each button from left to right. The glyphs are drawn in whole pixels
 * for a 12 x 12 cell and do not scale, so a different LIVE_TOOLBAR_GLYPH would change their
 * spacing but not their size.
 */
#include "LiveToolbarPictures.h"

#include <QPainter>
#include <QPainterPath>

#include "LivePaneRules.h"

namespace clientui {

namespace {

const QColor kBack(42, 44, 46);
const QColor kIdle(190, 190, 190);
const QColor kLit(255, 196, 0);
const QColor kRecord(230, 40, 40);

// Button b of the bar (0..8) into the 12 x 12 cell at x.
void Glyph(QPainter &p, int b, int x, bool lit)
{
    const QColor ink = lit ? kLit : kIdle;
    // Saved and restored around each glyph, or the shift of one cell would add to the next and its
    // pen and brush would carry over.
    p.save();
    p.translate(x, 0);
    p.setPen(QPen(ink, 1));
    p.setBrush(Qt::NoBrush);
    switch (b) {
    case 0:   // record: a dot, red while recording
        p.setPen(Qt::NoPen);
        p.setBrush(lit ? kRecord : ink);
        p.drawEllipse(QRect(2, 2, 8, 8));
        break;
    case 1: { // listen: a speaker
        QPainterPath speaker;
        speaker.moveTo(1, 4);
        speaker.lineTo(4, 4);
        speaker.lineTo(7, 1);
        speaker.lineTo(7, 11);
        speaker.lineTo(4, 8);
        speaker.lineTo(1, 8);
        speaker.closeSubpath();
        p.fillPath(speaker, ink);
        if (lit) {
            // From -60 degrees over 120, both arcs bulge to the right, away from the speaker.
            p.drawArc(QRect(6, 3, 4, 6), -60 * 16, 120 * 16);
            p.drawArc(QRect(6, 1, 6, 10), -60 * 16, 120 * 16);
        }
        break;
    }
    case 2:   // snapshot: a camera body
        p.drawRect(1, 3, 9, 7);
        p.drawEllipse(QRect(4, 5, 3, 3));
        p.drawLine(3, 2, 5, 2);
        break;
    case 3: { // play
        QPainterPath tri;
        tri.moveTo(3, 2);
        tri.lineTo(10, 6);
        tri.lineTo(3, 10);
        tri.closeSubpath();
        p.fillPath(tri, ink);
        break;
    }
    case 4:   // stop
        p.fillRect(QRect(3, 3, 6, 6), ink);
        break;
    case 5:   // zoom: a lens
        p.drawEllipse(QRect(1, 1, 7, 7));
        p.drawLine(7, 7, 10, 10);
        p.drawLine(8, 7, 10, 9);
        break;
    case 6:   // full screen: four corners
        p.drawLine(1, 1, 4, 1);
        p.drawLine(1, 1, 1, 4);
        p.drawLine(10, 1, 7, 1);
        p.drawLine(10, 1, 10, 4);
        p.drawLine(1, 10, 4, 10);
        p.drawLine(1, 10, 1, 7);
        p.drawLine(10, 10, 7, 10);
        p.drawLine(10, 10, 10, 7);
        break;
    case 7:   // talk: a microphone
        p.drawRoundedRect(QRect(4, 1, 4, 6), 2, 2);
        // Starting at 180 degrees and sweeping 180 gives the lower half of the ellipse, below the
        // microphone's body.
        p.drawArc(QRect(2, 3, 8, 6), 180 * 16, 180 * 16);
        p.drawLine(6, 9, 6, 11);
        if (lit)
            p.fillRect(QRect(5, 2, 2, 4), ink);
        break;
    case 8:   // relay: a switch, closed while on
        // The two contacts stay put and only the arm between x = 4 and x = 8 changes: level when
        // lit, raised to y = 3 when not.
        p.drawLine(1, 8, 4, 8);
        p.drawLine(8, 8, 11, 8);
        if (lit)
            p.drawLine(4, 8, 8, 8);
        else
            p.drawLine(4, 8, 8, 3);
        p.fillRect(QRect(3, 7, 2, 2), ink);
        break;
    default:
        break;
    }
    p.restore();
}

} // namespace

// The state bits are not in button order: 1 lights zoom, 2 record, 4 listen, 8 talk and 16 relay.
// A state of 9 is 8 + 1, so talk and zoom are lit. Snapshot, play, stop and full screen have no
// bit and stay idle.
QImage LiveToolbarStrip(int bitmap)
{
    int state = clientcore::LiveToolbarStateOfBitmap(bitmap);
    // A bitmap number without a state is drawn like state 0, with every button idle.
    if (state < 0)
        state = 0;
    // Which of the nine buttons each state bit lights.
    const bool lit[9] = {(state & 2) != 0, (state & 4) != 0, false, false, false,
                         (state & 1) != 0, false,           (state & 8) != 0, (state & 16) != 0};
    QImage strip(9 * LIVE_TOOLBAR_GLYPH, LIVE_TOOLBAR_GLYPH, QImage::Format_RGB32);
    strip.fill(kBack);
    QPainter p(&strip);
    p.setRenderHint(QPainter::Antialiasing, false);
    for (int b = 0; b < 9; b++)
        Glyph(p, b, b * LIVE_TOOLBAR_GLYPH, lit[b]);
    return strip;
}

QImage LiveDragPicture()
{
    // The alpha channel keeps the margin clear and lets the frame's fill, at alpha 200 of 255,
    // show a little of what lies beneath.
    QImage picture(32, 32, QImage::Format_ARGB32);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setPen(QPen(QColor(0, 0, 255), 2));
    p.setBrush(QColor(200, 210, 240, 200));
    p.drawRect(QRect(2, 6, 26, 20));
    p.fillRect(QRect(7, 11, 16, 10), QColor(80, 80, 80));
    return picture;
}

} // namespace clientui
