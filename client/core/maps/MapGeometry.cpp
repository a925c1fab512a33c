/*
 * Converts between a map picture's own pixels and the window that shows it. A zoom level becomes a
 * factor, and the factor with a pan offset places points, icons and the visible part of the
 * picture. The functions keep no state, so the caller holds level and offset and passes them in
 * each time.
 */
#include "MapGeometry.h"

#include <math.h>

#include <algorithm>

namespace clientcore {

double MapZoomFactor(int level)
{
    double zoom = 1.0;
    for (int i = 0; i < level; ++i)
        zoom *= MAP_ZOOM_IN_STEP;
    for (int i = 0; i > level; --i)
        zoom *= MAP_ZOOM_OUT_STEP;
    return zoom;
}

bool MapMayZoomIn(int level)
{
    // The factor before the step is tested, so the last step may pass the limit: level 6 is about
    // 3.81 and may go on to level 7, about 4.77, where zooming in ends.
    return MapZoomFactor(level) <= MAP_ZOOM_IN_LIMIT;
}

bool MapMayZoomOut(int level)
{
    return MapZoomFactor(level) >= MAP_ZOOM_OUT_LIMIT;
}

int MapZoomedLength(int length, double zoom)
{
    return (int)(length * zoom);
}

int MapScaleOffset(int offset, double factor)
{
    return (int)(offset * factor);
}

int MapPanAxis(int offset, int move, int window, int picture)
{
    const int lowest = std::min(0, window - picture);
    // Window 800 and picture 1000 give a lowest offset of -200, so offset -150 moved by -100 stops
    // at -200. With picture 500 both bounds are 0.
    return std::max(lowest, std::min(0, offset + move));
}

QPoint MapPictureToClient(QPoint picture, double zoom, QPoint offset)
{
    return QPoint((int)lround(picture.x() * zoom) + offset.x(), (int)lround(picture.y() * zoom) + offset.y());
}

// Both directions round, so a trip there and back can shift a point when zoomed out: at 0.8 and
// offset 0, picture x 2 goes to client x 2 and comes back as 3.
QPoint MapClientToPicture(QPoint client, double zoom, QPoint offset)
{
    if (zoom <= 0)
        zoom = 1.0;
    return QPoint((int)lround((client.x() - offset.x()) / zoom), (int)lround((client.y() - offset.y()) / zoom));
}

QPoint MapClampIcon(QPoint topLeft, QSize window)
{
    // The outer max wins in a window narrower than the icon, which then stands at 0.
    const int x = std::max(0, std::min(topLeft.x(), window.width() - MAP_ICON_WIDTH));
    const int y = std::max(0, std::min(topLeft.y(), window.height() - MAP_ICON_HEIGHT));
    return QPoint(x, y);
}

MapDrawPart MapVisiblePart(QSize picture, double zoom, QPoint offset, QSize window)
{
    MapDrawPart part;
    if (picture.isEmpty() || window.isEmpty() || zoom <= 0)
        return part;
    const QRectF whole(offset.x(), offset.y(), MapZoomedLength(picture.width(), zoom),
                       MapZoomedLength(picture.height(), zoom));
    const QRectF shown = whole.intersected(QRectF(0, 0, window.width(), window.height()));
    // Also catches a picture whose zoomed side was cut to 0 pixels, which would make the divisions
    // by sx and sy below divide by zero.
    if (shown.isEmpty())
        return part;
    // The zoomed picture is cut to whole pixels: its scale per axis is that
    // of the cut size, so its last column lands on the picture's last one.
    const double sx = whole.width() / picture.width(), sy = whole.height() / picture.height();
    part.target = shown;
    part.source = QRectF((shown.x() - whole.x()) / sx, (shown.y() - whole.y()) / sy, shown.width() / sx,
                         shown.height() / sy);
    return part;
}

int MapIconPictureX(int width)
{
    return std::max(0, (width - 40) / 2);
}

int MapCaptionX(int width, int chars)
{
    // For width 120, four characters start at 52 and three at 40.
    const int x = chars >= 4 ? (width - 8 * chars) / 2 + 8 : (width - 8 * chars) / 2 - 8;
    return std::max(0, x);
}

bool MapPictureFits(long long width, long long height)
{
    if (width <= 0 || height <= 0)
        return false;
    // Either side alone past the limit would overflow the product.
    if (width > MAP_PICTURE_MAX_BYTES || height > MAP_PICTURE_MAX_BYTES)
        return false;
    // With both sides at most 2^27, the byte count stays within 2^56 and fits a long long.
    return width * height * 4 <= MAP_PICTURE_MAX_BYTES;
}

} // namespace clientcore
