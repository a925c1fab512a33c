// The arithmetic of a map canvas: zoom steps, how far a drag may pan the
// picture, where a point of the picture lands in the window and back, which
// part of the picture a repaint draws, and how large a picture may be.
//
// Icons keep their places in picture pixels; the window position of an icon
// is always made from that place, the zoom and the pan offset, so no step
// rounds a stored place again (icons do not creep).
#ifndef CLIENTCORE_MAPGEOMETRY_H
#define CLIENTCORE_MAPGEOMETRY_H

#include <QPoint>
#include <QRectF>
#include <QSize>

namespace clientcore {

#define MAP_ICON_WIDTH 120
#define MAP_ICON_HEIGHT 60
#define MAP_ZOOM_IN_STEP 1.25
#define MAP_ZOOM_OUT_STEP 0.8
// Zooming in runs while the factor is at most this, zooming out while it is
// at least the other: seven steps in, ten steps out from 1.0.
#define MAP_ZOOM_IN_LIMIT 4.0
#define MAP_ZOOM_OUT_LIMIT 0.125
// A decoded picture (4 bytes a pixel) larger than this is refused unread.
#define MAP_PICTURE_MAX_BYTES (128LL * 1024 * 1024)

// The factor of a zoom level: 1.25^level above 0, 0.8^-level below. One in
// step and one out step give 1.0 exactly.
double MapZoomFactor(int level);
bool MapMayZoomIn(int level);
bool MapMayZoomOut(int level);

// A picture length at a zoom, cut to whole pixels.
int MapZoomedLength(int length, double zoom);
// An offset times a factor, cut toward zero.
int MapScaleOffset(int offset, double factor);

// The picture's offset on one axis while a drag moves it by move pixels from
// offset: the picture's left edge never comes right of the window's, and a
// picture wider than the window never shows its right edge inside it (a
// picture that fits stays at 0).
int MapPanAxis(int offset, int move, int window, int picture);

// A point of the picture (unzoomed pixels) in the window, rounded, and back.
QPoint MapPictureToClient(QPoint picture, double zoom, QPoint offset);
QPoint MapClientToPicture(QPoint client, double zoom, QPoint offset);

// Where an icon dragged to a point may stand: inside the window as far as
// it fits.
QPoint MapClampIcon(QPoint topLeft, QSize window);

// The part of a picture a repaint draws: target in the window, source in the
// picture's own pixels; empty when none of it is in the window.
struct MapDrawPart {
    QRectF target;
    QRectF source;
    bool Empty() const { return target.isEmpty(); }
};
MapDrawPart MapVisiblePart(QSize picture, double zoom, QPoint offset, QSize window);

// Where an icon draws its picture and its caption of chars characters in
// an icon width pixels wide (never left of 0).
int MapIconPictureX(int width);
int MapCaptionX(int width, int chars);

// True when a picture of this size may be decoded (4 bytes a pixel within the
// limit); false for an empty or negative size.
bool MapPictureFits(long long width, long long height);

} // namespace clientcore

#endif
