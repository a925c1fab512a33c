// The video tile's widget: one picture of a live camera or a played file in
// a pane, full-screen window, alarm tile or preview. The tile's behaviour is
// its CCameraCtrl (client/core); the widget is drawn by one of two surfaces,
// chosen when it is made: the OpenGL one of its window (one surface under all
// the window's GL tiles, I420 planes as three textures, a BT.601 shader) or
// a raster one of its own (32-bit RGB drawn with QPainter), with the same
// overlay over either. Frames are painted on the repaint tick of all tiles
// (TileRepaintTicker), not on each arrival.
#ifndef CLIENTUI_CVIDEOTILE_H
#define CLIENTUI_CVIDEOTILE_H

#include <QImage>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include "CCameraCtrl.h"

class CAudioSwitch;

namespace clientui {

class CGlWindowSurface;

enum {
    TILE_RASTER = 0,
    TILE_GL = 1,
};

class CVideoTile : public QWidget {
    Q_OBJECT

public:
    // renderMode TILE_GL needs a display with OpenGL (see IsGlEnable).
    explicit CVideoTile(int renderMode, CAudioSwitch *mixer = nullptr, QWidget *parent = nullptr);
    ~CVideoTile() override;

    clientcore::CCameraCtrl &Ctrl() { return m_Ctrl; }
    int RenderMode() const { return m_Ctrl.RenderMode(); }
    // What the surface shows now, overlay included (the window's GL frame
    // buffer cut to this tile, or the raster surface painted afresh).
    QImage GrabPicture();
    // Repaints the surface when a frame came in since its last paint, or
    // (GL) when the tile moved, was hidden or went to another window (the tick).
    void RepaintIfNew();

signals:
    // The camera reported motion: the owning pane flashes and may sound.
    void motionAlarm(int cameraId);
    // A drag over the motion grid ended: the grid settings read it now.
    void motionGridChanged();

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    // The picture and overlay again (a status change, a grid drag).
    void UpdatePicture();
    // GL: joins the surface of the window the tile is in now.
    void FollowWindow();

    clientcore::CCameraCtrl m_Ctrl;
    QWidget *m_pSurface = nullptr;                 // raster
    QPointer<CGlWindowSurface> m_pWindowSurface;   // GL
    QRect m_DrawnPlace;                            // GL: placement at the last request
};

// 0 when an OpenGL context can be made here and draws one frame that reads back
// right, and its renderer is not one of refusedRenderers (case ignored);
// -1 otherwise. Called on the UI thread.
int IsGlEnable(const QStringList &refusedRenderers);
// The same with the renderers of the setting DESKVIEW_GL_REFUSED_RENDERERS.
int IsGlEnable();

} // namespace clientui

#endif
