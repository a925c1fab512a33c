// The video tile's widget: one picture of a live camera or a played file in
// a pane, full-screen window, alarm tile or preview. The tile's behaviour is
// its CCameraCtrl (client/core); the widget holds one of two surfaces, chosen
// when it is made: the OpenGL one (I420 planes as three textures, a BT.601
// shader) or the raster one (32-bit RGB drawn with QPainter), and paints the
// same overlay over either. Frames are painted on the repaint tick of all
// tiles (TileRepaintTicker), not on each arrival.
#ifndef CLIENTUI_CVIDEOTILE_H
#define CLIENTUI_CVIDEOTILE_H

#include <QImage>
#include <QStringList>
#include <QWidget>

#include "CCameraCtrl.h"

class CAudioSwitch;

namespace clientui {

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
    // What the surface shows now, overlay included (the GL surface's frame
    // buffer, or the raster surface painted afresh).
    QImage GrabPicture();
    // Repaints the surface when a frame came in since its last paint (the tick).
    void RepaintIfNew();

signals:
    // The camera reported motion: the owning pane flashes and may sound.
    void motionAlarm(int cameraId);
    // A drag over the motion grid ended: the grid settings read it now.
    void motionGridChanged();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    clientcore::CCameraCtrl m_Ctrl;
    QWidget *m_pSurface;
};

// 0 when an OpenGL context can be made here and draws one frame that reads back
// right, and its renderer is not one of refusedRenderers (case ignored);
// -1 otherwise. Called on the UI thread.
int IsGlEnable(const QStringList &refusedRenderers);
// The same with the renderers of the setting DESKVIEW_GL_REFUSED_RENDERERS.
int IsGlEnable();

} // namespace clientui

#endif
