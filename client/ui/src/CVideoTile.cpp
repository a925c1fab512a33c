#include "CVideoTile.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QPainter>
#include <QResizeEvent>

#include "ClientDebugPrint.h"
#include "ClientSettings.h"
#include "TileRepaintTicker.h"
#include "TileSurfaces.h"

namespace clientui {

CVideoTile::CVideoTile(int renderMode, CAudioSwitch *mixer, QWidget *parent)
    : QWidget(parent), m_Ctrl(renderMode == TILE_GL ? 1 : 0, mixer)
{
    if (renderMode == TILE_GL)
        m_pSurface = new CGlTileSurface(m_Ctrl, this);
    else
        m_pSurface = new CRasterTileSurface(m_Ctrl, this);
    setMouseTracking(false);
    connect(&m_Ctrl, &clientcore::CCameraCtrl::motionAlarm, this, &CVideoTile::motionAlarm, Qt::QueuedConnection);
    connect(&m_Ctrl, &clientcore::CCameraCtrl::motionGridChanged, this, &CVideoTile::motionGridChanged);
    // From the live page's worker too: queued to this thread.
    connect(&m_Ctrl, &clientcore::CCameraCtrl::statusChanged, m_pSurface, qOverload<>(&QWidget::update),
            Qt::QueuedConnection);
    TileRepaintTicker::Instance().Add(this);
}

CVideoTile::~CVideoTile()
{
    TileRepaintTicker::Instance().Remove(this);
}

void CVideoTile::RepaintIfNew()
{
    if (m_Ctrl.Slot().HasNew())
        m_pSurface->update();
}

QImage CVideoTile::GrabPicture()
{
    if (auto *gl = dynamic_cast<CGlTileSurface *>(m_pSurface))
        return gl->grabFramebuffer();
    return m_pSurface->grab().toImage();
}

void CVideoTile::resizeEvent(QResizeEvent *event)
{
    m_pSurface->setGeometry(0, 0, event->size().width(), event->size().height());
    m_Ctrl.OnSize(event->size().width(), event->size().height());
    QWidget::resizeEvent(event);
}

void CVideoTile::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_Ctrl.GridMouseDown(event->position().toPoint().x(), event->position().toPoint().y());
    QWidget::mousePressEvent(event);
}

void CVideoTile::mouseMoveEvent(QMouseEvent *event)
{
    if (event->buttons() & Qt::LeftButton) {
        m_Ctrl.GridMouseMove(event->position().toPoint().x(), event->position().toPoint().y());
        m_pSurface->update();
    }
    QWidget::mouseMoveEvent(event);
}

void CVideoTile::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_Ctrl.GridMouseUp(event->position().toPoint().x(), event->position().toPoint().y());
        m_pSurface->update();
    }
    QWidget::mouseReleaseEvent(event);
}

int IsGlEnable(const QStringList &refusedRenderers)
{
    // The offscreen and minimal platforms make no GL widgets (the offscreen one
    // may still hand out a GLX context when a display is set).
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal")) {
        clientcore::ClientDebugPrint(1, "=========IsGlEnable====Platform %s=====Disable=======",
                                     platform.toUtf8().constData());
        return -1;
    }
    QOpenGLContext context;
    if (!context.create()) {
        clientcore::ClientDebugPrint(1, "=========IsGlEnable====CreateContext=====Disable=======");
        return -1;
    }
    QOffscreenSurface surface;
    surface.setFormat(context.format());
    surface.create();
    if (!surface.isValid() || !context.makeCurrent(&surface)) {
        clientcore::ClientDebugPrint(1, "=========IsGlEnable====MakeCurrent=====Disable=======");
        return -1;
    }
    QOpenGLFunctions *gl = context.functions();
    const QString renderer = QString::fromLatin1(reinterpret_cast<const char *>(gl->glGetString(GL_RENDERER)));
    for (const QString &entry : refusedRenderers) {
        const QString refused = entry.trimmed();
        if (!refused.isEmpty() && renderer.contains(refused, Qt::CaseInsensitive)) {
            context.doneCurrent();
            clientcore::ClientDebugPrint(1, "=========IsGlEnable====Renderer %s refused=======",
                                         renderer.toUtf8().constData());
            return -1;
        }
    }
    // One frame drawn and read back: a context that draws nothing is no surface.
    int result = -1;
    {
        QOpenGLFramebufferObject fbo(4, 4);
        if (fbo.isValid() && fbo.bind()) {
            gl->glViewport(0, 0, 4, 4);
            gl->glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
            gl->glClear(GL_COLOR_BUFFER_BIT);
            const QImage back = fbo.toImage();
            fbo.release();
            if (!back.isNull() && back.pixelColor(1, 1) == QColor(255, 0, 0))
                result = 0;
        }
    }
    context.doneCurrent();
    if (result != 0)
        clientcore::ClientDebugPrint(1, "=========IsGlEnable====ReadBack=====Disable=======");
    return result;
}

int IsGlEnable()
{
    const QString refused = QString::fromStdString(clientcore::ReadGlRefusedRenderers());
    return IsGlEnable(refused.split(QLatin1Char(','), Qt::SkipEmptyParts));
}

} // namespace clientui
