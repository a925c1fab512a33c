// The raster surface of a video tile and the overlay both surfaces paint (the
// GL one is the window's, CGlWindowSurface). A surface paints on the UI thread
// from what CCameraCtrl::PreparePaint says; it never sees a decoder thread.
#ifndef CLIENTUI_TILESURFACES_H
#define CLIENTUI_TILESURFACES_H

#include <stdint.h>

#include <QImage>
#include <QWidget>

#include "CCameraCtrl.h"

class QPainter;

namespace clientui {

// The background of a tile without a picture.
extern const QColor kTileBackground;

// Texts, motion grid, icons and status over the picture, the same on both surfaces.
void PaintTileOverlay(QPainter &p, const clientcore::TilePaintInfo &info);

// The size the slot keeps the next frames at, from the paint just done: the
// display rectangle's (width x height pixels) unzoomed, whole when zoomed.
void KeepPictureAt(clientcore::CCameraCtrl &ctrl, const clientcore::TilePaintInfo &info,
                   const clientcore::SlotFrame &f, int width, int height);

int64_t TileNowMs();

class CRasterTileSurface : public QWidget {
public:
    CRasterTileSurface(clientcore::CCameraCtrl &ctrl, QWidget *parent);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    clientcore::CCameraCtrl &m_Ctrl;
};

} // namespace clientui

#endif
