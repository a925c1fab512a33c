// The OpenGL surface of one top-level window: a QOpenGLWidget under every
// other widget of the window, masked to its tiles' placements, that draws all
// the window's GL tiles in one pass (each tile's I420 planes as three
// textures through one BT.601 program, then each tile's overlay, painted by
// the raster surface's QPainter overlay into a texture kept until it
// changes), so a repaint tick composes the window once, not once per tile. A
// GL tile is a plain widget that registers here and opens a hole in the
// window's backing store over itself, so the surface shows through the
// panes between; widgets above a tile (a pane's toolbar) stay on top, and
// the window's own background stays where no tile is. UI thread only.
#ifndef CLIENTUI_CGLWINDOWSURFACE_H
#define CLIENTUI_CGLWINDOWSURFACE_H

#include <stdint.h>

#include <vector>

#include <QImage>
#include <QOpenGLFunctions>
#include <QOpenGLShaderProgram>
#include <QOpenGLWidget>
#include <QRegion>

#include "CCameraCtrl.h"

namespace clientui {

class CGlWindowSurface : public QOpenGLWidget, protected QOpenGLFunctions {
public:
    // The surface of window (a top-level widget), made at its first GL tile.
    static CGlWindowSurface *For(QWidget *window);
    ~CGlWindowSurface() override;

    // The top-level widget this surface draws; no longer a window once it
    // was put into another one (the surface then goes).
    QWidget *Window() const { return m_pWindow; }
    // A tile joins when it shows in the window and leaves when it moves to
    // another window or goes; leaving frees its textures.
    void Add(QWidget *tile, clientcore::CCameraCtrl *ctrl);
    void Remove(QWidget *tile);
    // Shapes the surface to its tiles' placements now (a tile moved, was
    // hidden or shown); the tick calls it when one changed.
    void Arrange();
    // Where tile is drawn now, in the surface's (the window's) pixels; empty
    // when hidden, elsewhere or wholly clipped away.
    QRect Placement(const QWidget *tile) const;
    // The tile as the surface shows it now, overlay included: the frame
    // buffer painted afresh, cut to the tile.
    QImage Grab(const QWidget *tile);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void initializeGL() override;
    void resizeGL(int w, int h) override;
    void paintGL() override;

private:
    struct Tile {
        QWidget *widget = nullptr;
        clientcore::CCameraCtrl *ctrl = nullptr;
        unsigned textures[3] = {0, 0, 0};
        int textureWidth = 0, textureHeight = 0;
        uint64_t uploadedSequence = 0;
        bool nearest = false;   // the planes' filter
        QRect placedLast;   // at the last paint
        clientcore::TilePaintInfo overlayKey;   // what the overlay texture shows
        bool overlayValid = false;
        unsigned overlayTexture = 0;
        QRect overlayBox;   // its part painted, in the tile's frame-buffer pixels
        bool drawn = false;                   // in the frame buffer now, as below
        uint64_t drawnSequence = 0;
        clientcore::TilePaintInfo drawnInfo;
    };

    explicit CGlWindowSurface(QWidget *window);
    void Upload(Tile &tile, const clientcore::SlotFrame &frame);
    void DrawPicture(Tile &tile, const clientcore::TilePaintInfo &info, const QRect &placed, const QPoint &origin);
    void DrawOverlay(Tile &tile, const clientcore::TilePaintInfo &info, const QRect &placed, const QPoint &origin);
    void ReleaseTextures(Tile &tile);

    QWidget *m_pWindow;
    std::vector<Tile> m_Tiles;
    size_t m_nPlacedLast = 0;   // tiles drawn at the last paint
    QRegion m_Tiled;            // the mask: where the tiles are
    QOpenGLShaderProgram *m_pProgram = nullptr;
    bool m_bProgramOk = false;
    QOpenGLShaderProgram *m_pOverlayProgram = nullptr;
    bool m_bOverlayOk = false;
    bool m_bRedrawAll = true;     // the frame buffer holds nothing to keep
    bool m_bRedTextures = true;   // GL_R8; GL_LUMINANCE on an old context
};

} // namespace clientui

#endif
