/*
 * Shows one camera's picture in a widget, either through a raster surface of its own or through a
 * GL surface shared by the tiles of one window. m_pSurface is set only in raster mode, and the
 * methods test it to choose their path. In GL mode the tile registers with the window's surface,
 * changes surface when it moves to another window, and paints a transparent hole for the picture
 * to show through. Size and left-button mouse events are passed on to m_Ctrl. The IsGlEnable
 * functions find out whether GL can draw here, answering 0 for yes and -1 for no.
 */
#include "CVideoTile.h"

#include <QBackingStore>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QPaintEngine>
#include <QPainter>
#include <QResizeEvent>

#include "CGlWindowSurface.h"
#include "ClientDebugPrint.h"
#include "ClientSettings.h"
#include "TileRepaintTicker.h"
#include "TileSurfaces.h"

namespace clientui {

CVideoTile::CVideoTile(int renderMode, CAudioSwitch *mixer, QWidget *parent)
    : QWidget(parent), m_Ctrl(renderMode == TILE_GL ? 1 : 0, mixer)
{
    if (renderMode == TILE_GL) {
        // The window's surface shows through: nothing of the parents below.
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_NoSystemBackground);
        // Made before the window shows, the surface spares a window made again.
        if (parent)
            m_pWindowSurface = CGlWindowSurface::For(window());
        // A tile made without a parent has no surface yet; FollowWindow finds one once the tile is
        // visible.
        if (m_pWindowSurface)
            m_pWindowSurface->Add(this, &m_Ctrl);
    } else {
        m_pSurface = new CRasterTileSurface(m_Ctrl, this);
    }
    setMouseTracking(false);
    // Queued, so the alarm is passed on from this object's thread, whichever thread raised it.
    connect(&m_Ctrl, &clientcore::CCameraCtrl::motionAlarm, this, &CVideoTile::motionAlarm, Qt::QueuedConnection);
    connect(&m_Ctrl, &clientcore::CCameraCtrl::motionGridChanged, this, &CVideoTile::motionGridChanged);
    // From the live page's worker too: queued to this thread.
    connect(&m_Ctrl, &clientcore::CCameraCtrl::statusChanged, this, &CVideoTile::UpdatePicture, Qt::QueuedConnection);
    TileRepaintTicker::Instance().Add(this);
}

// The window surface was given the address of m_Ctrl, so the tile has to leave it before its
// members are destroyed.
CVideoTile::~CVideoTile()
{
    TileRepaintTicker::Instance().Remove(this);
    if (m_pWindowSurface)
        m_pWindowSurface->Remove(this);
}

// Moves a GL tile to the surface of the window it now sits in. It does nothing in raster mode,
// while the tile is hidden, or when the surface already belongs to that window. The old surface is
// left before the new one is joined, so the tile is not registered with both.
void CVideoTile::FollowWindow()
{
    if (m_pSurface || !isVisible())
        return;
    QWidget *w = window();
    if (m_pWindowSurface && m_pWindowSurface->Window() == w)
        return;
    if (m_pWindowSurface)
        m_pWindowSurface->Remove(this);
    m_pWindowSurface = CGlWindowSurface::For(w);
    m_pWindowSurface->Add(this, &m_Ctrl);
    // Forgets the old placement, so the next RepaintIfNew compares with an empty rectangle and
    // arranges the new surface.
    m_DrawnPlace = QRect();
}

// update() only schedules a paint, so several calls in one turn of the event loop merge into one.
void CVideoTile::UpdatePicture()
{
    if (m_pSurface)
        m_pSurface->update();
    else if (m_pWindowSurface)
        m_pWindowSurface->update();
}

// Meant to be called often: it asks for a paint only if a new frame is waiting or, in GL mode, if
// the tile's place has changed.
void CVideoTile::RepaintIfNew()
{
    if (m_pSurface) {
        if (m_Ctrl.Slot().HasNew())
            m_pSurface->update();
        return;
    }
    FollowWindow();
    if (!m_pWindowSurface)
        return;
    // A tile moved or hidden by its parents sends no event of its own.
    const QRect place = m_pWindowSurface->Placement(this);
    // A changed place needs Arrange before the paint, while a new frame in the same place needs
    // the paint alone.
    if (place != m_DrawnPlace) {
        m_DrawnPlace = place;
        m_pWindowSurface->Arrange();
        m_pWindowSurface->update();
    } else if (m_Ctrl.Slot().HasNew()) {
        m_pWindowSurface->update();
    }
}

// Returns a null image if GL mode has no window surface, as for a tile that was built without a
// parent and has not been shown. The surface is looked up afresh first, in case the tile has
// changed windows.
QImage CVideoTile::GrabPicture()
{
    if (m_pSurface)
        return m_pSurface->grab().toImage();
    FollowWindow();
    if (!m_pWindowSurface)
        return QImage();
    return m_pWindowSurface->Grab(this);
}

// After QWidget's own handling, a GL tile joins its window's surface at once, without waiting for
// the next RepaintIfNew.
bool CVideoTile::event(QEvent *event)
{
    const bool handled = QWidget::event(event);
    if (!m_pSurface && (event->type() == QEvent::Show || event->type() == QEvent::ParentChange))
        FollowWindow();
    return handled;
}

void CVideoTile::paintEvent(QPaintEvent *event)
{
    if (m_pSurface)
        return QWidget::paintEvent(event);
    QPainter p(this);
    QBackingStore *store = window()->backingStore();
    if (store && p.paintEngine()->paintDevice() == store->paintDevice()) {
        // A hole in the window's backing store, as Qt makes for its own GL
        // widgets: the surface under it shows, widgets above stay on top.
        p.setCompositionMode(QPainter::CompositionMode_Source);
        // Source mode writes the transparent pixels over what is there; the default mode would
        // blend them in and leave the old content standing.
        p.fillRect(rect(), Qt::transparent);
    } else if (m_pWindowSurface) {
        // Rendered elsewhere (a grab of the window): the picture itself.
        p.drawImage(0, 0, m_pWindowSurface->Grab(this));
    }
}

void CVideoTile::resizeEvent(QResizeEvent *event)
{
    // The raster surface is in no layout, so it is stretched over the tile by hand.
    if (m_pSurface)
        m_pSurface->setGeometry(0, 0, event->size().width(), event->size().height());
    m_Ctrl.OnSize(event->size().width(), event->size().height());
    UpdatePicture();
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
    // A move event names no single button, so the set of held buttons is tested. Press and release
    // name the button that changed.
    if (event->buttons() & Qt::LeftButton) {
        m_Ctrl.GridMouseMove(event->position().toPoint().x(), event->position().toPoint().y());
        UpdatePicture();
    }
    QWidget::mouseMoveEvent(event);
}

void CVideoTile::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_Ctrl.GridMouseUp(event->position().toPoint().x(), event->position().toPoint().y());
        UpdatePicture();
    }
    QWidget::mouseReleaseEvent(event);
}

// Runs the cheap tests first: platform, context, making it current, renderer name, and last a real
// frame. The first failure is logged and ends the test with -1. Entries of refusedRenderers are
// parts of names, matched without regard to case, so "LLVMpipe" refuses a renderer called
// "llvmpipe (256 bits)".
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
        // Every string contains the empty string, so a blank entry would refuse all renderers if
        // it were not skipped.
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
        // The inner block destroys the framebuffer while its context is still current, which it
        // needs to release its GL objects.
        QOpenGLFramebufferObject fbo(4, 4);
        if (fbo.isValid() && fbo.bind()) {
            gl->glViewport(0, 0, 4, 4);
            // Full red as floats should read back as 255, 0, 0. One inner pixel of the 4 x 4
            // buffer is enough, as the clear covers them all.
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

// Splits the configured list at its commas; the overload above trims the spaces around each entry.
int IsGlEnable()
{
    const QString refused = QString::fromStdString(clientcore::ReadGlRefusedRenderers());
    return IsGlEnable(refused.split(QLatin1Char(','), Qt::SkipEmptyParts));
}

} // namespace clientui
