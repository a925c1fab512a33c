// The two surfaces of a video tile and the overlay both paint. A surface
// paints on the UI thread from what CCameraCtrl::PreparePaint says; it never
// sees a decoder thread.
#ifndef CLIENTUI_TILESURFACES_H
#define CLIENTUI_TILESURFACES_H

#include <stdint.h>

#include <QImage>
#include <QOpenGLBuffer>
#include <QOpenGLFunctions>
#include <QOpenGLShaderProgram>
#include <QOpenGLWidget>
#include <QWidget>

#include "CCameraCtrl.h"

class QPainter;

namespace clientui {

// The background of a tile without a picture.
extern const QColor kTileBackground;

// Texts, motion grid, icons and status over the picture, the same on both surfaces.
void PaintTileOverlay(QPainter &p, const clientcore::TilePaintInfo &info);

int64_t TileNowMs();

class CRasterTileSurface : public QWidget {
public:
    CRasterTileSurface(clientcore::CCameraCtrl &ctrl, QWidget *parent);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    clientcore::CCameraCtrl &m_Ctrl;
};

class CGlTileSurface : public QOpenGLWidget, protected QOpenGLFunctions {
public:
    CGlTileSurface(clientcore::CCameraCtrl &ctrl, QWidget *parent);
    ~CGlTileSurface() override;

protected:
    void initializeGL() override;
    void paintGL() override;

private:
    void Upload(const clientcore::SlotFrame &frame);
    void ReleaseTextures();

    clientcore::CCameraCtrl &m_Ctrl;
    QOpenGLShaderProgram m_Program;
    bool m_bProgramOk = false;
    bool m_bRedTextures = true;          // GL_R8; GL_LUMINANCE on an old context
    unsigned m_Textures[3] = {0, 0, 0};
    int m_nTextureWidth = 0, m_nTextureHeight = 0;
    uint64_t m_nUploadedSequence = 0;
};

} // namespace clientui

#endif
