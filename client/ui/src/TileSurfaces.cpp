/*
 * Draws a video tile with QPainter: the background or the picture first, then the overlay on top.
 * paintEvent gets a TilePaintInfo from the camera control and takes the picture's placement and
 * the overlay's contents from it. After drawing a picture it tells the slot, through
 * KeepPictureAt, what size to keep later frames at. The next paint may therefore find a reduced
 * frame and has to scale its crop to match.
 */
#include "TileSurfaces.h"

#include <time.h>

#include <QFont>
#include <QPainter>
#include <QRegion>

#include "ClientIcons.h"

namespace clientui {

using clientcore::TilePaintInfo;
using clientcore::TileRect;

const QColor kTileBackground(0x1B, 0x1C, 0x20);

namespace {

QRect ToQRect(const TileRect &r)
{
    return QRect(r.left, r.top, r.Width(), r.Height());
}

// The overlay's two text sizes, in pixels (a DejaVu face stands in for Verdana).
const QFont &OverlayFont(int size)
{
    // Static, so painting does not build a font for each text item.
    static QFont small = [] {
        QFont f(QStringLiteral("DejaVu Sans"));
        f.setPixelSize(13);
        return f;
    }();
    static QFont big = [] {
        QFont f(QStringLiteral("DejaVu Sans"));
        f.setPixelSize(30);
        return f;
    }();
    return size == clientcore::TEXT_FONT_BIG ? big : small;
}

void DrawIcon(QPainter &p, const clientcore::IconPlace &place)
{
    // Icon number 0 means there is nothing to show.
    if (place.icon == 0)
        return;
    p.drawPixmap(place.box.left, place.box.top, ClientIcon(place.icon, place.box.Width()));
}

} // namespace

int64_t TileNowMs()
{
    struct timespec ts;
    // The monotonic clock does not jump when the system time is set, so differences between two
    // readings hold. 12 s and 345678901 ns give 12345.
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void PaintTileOverlay(QPainter &p, const TilePaintInfo &info)
{
    p.setRenderHint(QPainter::Antialiasing, false);
    for (const clientcore::TextItem &item : info.texts) {
        if (item.text.empty())
            continue;
        p.setFont(OverlayFont(item.font));
        // fromRgba keeps the alpha byte, which the plain QColor(QRgb) constructor would ignore.
        p.setPen(QColor::fromRgba(item.colour));
        p.drawText(ToQRect(item.rect), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                   QString::fromUcs4(item.text.data(), int(item.text.size())));
    }
    // The index below relies on exactly GRID_CELLS entries, so a grid of another length is not
    // drawn.
    if (info.grid && info.picture && int(info.gridCells.size()) == clientcore::GRID_CELLS) {
        // Edges as 1-pixel rectangles: both paint engines fill those on the
        // same pixels, where their line rules differ by one.
        const QColor blue(0, 0, 255);
        for (int r = 0; r < clientcore::GRID_ROWS; r++)
            for (int c = 0; c < clientcore::GRID_COLUMNS; c++) {
                // Cells are stored row by row: column 3 of row 2 is at 2 * GRID_COLUMNS + 3.
                const char cell = info.gridCells[size_t(r * clientcore::GRID_COLUMNS + c)];
                if (cell != '1' && cell != '2')
                    continue;
                const TileRect b = clientcore::GridCellRect(info.display, c, r);
                p.fillRect(b.left, b.top, b.right - b.left + 1, 1, blue);
                p.fillRect(b.left, b.bottom, b.right - b.left + 1, 1, blue);
                p.fillRect(b.left, b.top, 1, b.bottom - b.top + 1, blue);
                p.fillRect(b.right, b.top, 1, b.bottom - b.top + 1, blue);
            }
    }
    DrawIcon(p, info.bell);
    DrawIcon(p, info.record);
    if (!info.status.empty()) {
        // Back to the application's default font, since the texts above may have left an overlay
        // font set.
        p.setFont(QFont());
        p.setPen(Qt::white);
        // Starts 16 pixels left of the centre and a quarter of the way down: (144, 60) on a 320 x
        // 240 tile.
        p.drawText(QRect(info.clientWidth / 2 - 16, int(info.clientHeight * 0.25), info.clientWidth, info.clientHeight),
                   Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, QString::fromUtf8(info.status.c_str()));
    }
}

void KeepPictureAt(clientcore::CCameraCtrl &ctrl, const TilePaintInfo &info, const clientcore::SlotFrame &f,
                   int width, int height)
{
    // Unzoomed, the next frames are reduced to the display rectangle as they
    // arrive; zoomed, kept whole for the crop.
    const bool whole = info.source.width >= f.width - 1 && info.source.height >= f.height - 1;
    // The one pixel of slack above lets a 63 x 47 source in a 64 x 48 frame still count as
    // unzoomed.
    if (whole)
        ctrl.Slot().SetPictureSize(width, height);
    else
        ctrl.Slot().SetPictureSize(0, 0);
}

// ---- raster ----------------------------------------------------------------------

CRasterTileSurface::CRasterTileSurface(clientcore::CCameraCtrl &ctrl, QWidget *parent)
    : QWidget(parent), m_Ctrl(ctrl)
{
    // Qt no longer clears the widget before a paint, so paintEvent has to cover every pixel
    // itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Mouse events pass through to the widget underneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void CRasterTileSurface::paintEvent(QPaintEvent *)
{
    const TilePaintInfo info = m_Ctrl.PreparePaint(TileNowMs());
    QPainter p(this);
    if (!info.picture) {
        p.fillRect(rect(), kTileBackground);
    } else {
        // The frame is read only once info.picture says there is one.
        const clientcore::SlotFrame &f = m_Ctrl.CurrentFrame();
        const QRect display = ToQRect(info.display);
        // The bars only: the picture covers the rest.
        const QRegion bars = QRegion(rect()).subtracted(display);
        for (const QRect &bar : bars)
            p.fillRect(bar, Qt::black);
        // QImage wraps the frame's pixels without copying them, so they must stay in place until
        // drawImage is done. Rows are 4 bytes a pixel with no padding.
        const QImage image(reinterpret_cast<const uchar *>(f.Rgb()), f.keptWidth, f.keptHeight, f.keptWidth * 4,
                           QImage::Format_RGB32);
        // The slot may keep the picture reduced (below): the crop in its pixels.
        const double kx = double(f.keptWidth) / f.width, ky = double(f.keptHeight) / f.height;
        // A 1920 x 1080 frame kept at 960 x 540 has factors of 0.5, so a source of 960 x 540 at
        // (480, 270) becomes 480 x 270 at (240, 135).
        const QRectF source(info.source.x * kx, info.source.y * ky, info.source.width * kx, info.source.height * ky);
        // Equal sizes are copied pixel for pixel, with no scaling.
        if (source.size() == QSizeF(display.size()))
            p.drawImage(display.topLeft(), image, source.toRect());
        else
            p.drawImage(QRectF(display), image, source);
        KeepPictureAt(m_Ctrl, info, f, display.width(), display.height());
    }
    // Last, so it lies over the picture; it also runs without one, so the status text can still
    // appear.
    PaintTileOverlay(p, info);
}

} // namespace clientui
