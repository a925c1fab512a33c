#include "CGlWindowSurface.h"

#include <algorithm>

#include <QEvent>
#include <QGenericMatrix>
#include <QOpenGLContext>
#include <QPainter>
#include <QRegion>
#include <QVector3D>

#include "TileSurfaces.h"

namespace clientui {

using clientcore::TilePaintInfo;
using clientcore::TileRect;

namespace {

const char *kVertexShader = R"(
attribute vec2 position;
attribute vec2 texCoord;
varying vec2 v;
void main()
{
    v = texCoord;
    gl_Position = vec4(position, 0.0, 1.0);
}
)";

// BT.601 as one matrix and offset (video range for the stream codecs, full
// range for MJPEG, whose planes the library passes on as they are): no branch
// in the one shader every picture pixel runs.
const char *kFragmentShader = R"(
varying vec2 v;
uniform sampler2D planeY;
uniform sampler2D planeU;
uniform sampler2D planeV;
uniform mat3 yuvToRgb;
uniform vec3 yuvOffset;
void main()
{
    vec3 yuv = vec3(texture2D(planeY, v).r, texture2D(planeU, v).r, texture2D(planeV, v).r);
    gl_FragColor = vec4(clamp(yuvToRgb * (yuv + yuvOffset), 0.0, 1.0), 1.0);
}
)";

// The overlay, painted once by QPainter into premultiplied RGBA.
const char *kOverlayShader = R"(
varying vec2 v;
uniform sampler2D image;
void main()
{
    gl_FragColor = texture2D(image, v);
}
)";

// A program of the one vertex shader and fragment; *ok when it linked.
QOpenGLShaderProgram *MakeProgram(const char *fragment, bool *ok)
{
    auto *program = new QOpenGLShaderProgram;
    *ok = program->addShaderFromSourceCode(QOpenGLShader::Vertex, kVertexShader) &&
          program->addShaderFromSourceCode(QOpenGLShader::Fragment, fragment);
    program->bindAttributeLocation("position", 0);
    program->bindAttributeLocation("texCoord", 1);
    *ok = *ok && program->link();
    return program;
}

bool SameText(const clientcore::TextItem &a, const clientcore::TextItem &b)
{
    return a.text == b.text && a.rect == b.rect && a.colour == b.colour && a.font == b.font;
}

// Whether two paints draw the same overlay (the picture aside).
bool SameOverlay(const TilePaintInfo &a, const TilePaintInfo &b)
{
    if (a.clientWidth != b.clientWidth || a.clientHeight != b.clientHeight || a.status != b.status ||
        a.texts.size() != b.texts.size() || a.bell.icon != b.bell.icon || a.bell.box != b.bell.box ||
        a.record.icon != b.record.icon || a.record.box != b.record.box)
        return false;
    const bool gridA = a.grid && a.picture, gridB = b.grid && b.picture;
    if (gridA != gridB || (gridA && (a.gridCells != b.gridCells || a.display != b.display)))
        return false;
    for (size_t i = 0; i < a.texts.size(); i++)
        if (!SameText(a.texts[i], b.texts[i]))
            return false;
    return true;
}

// Whether two paints draw the same picture of the same frame.
bool SamePicture(const TilePaintInfo &a, const TilePaintInfo &b)
{
    return a.picture == b.picture && a.display == b.display && a.source == b.source && a.fullRange == b.fullRange &&
           a.clientWidth == b.clientWidth && a.clientHeight == b.clientHeight;
}

#ifndef GL_R8
#define GL_R8 0x8229
#endif
#ifndef GL_RED
#define GL_RED 0x1903
#endif
#ifndef GL_UNPACK_ROW_LENGTH
#define GL_UNPACK_ROW_LENGTH 0x0CF2
#endif

// The tile's own rectangle in window, without clipping.
QRect RectIn(const QWidget *tile, const QWidget *window)
{
    return QRect(tile->mapTo(window, QPoint(0, 0)), tile->size());
}

} // namespace

CGlWindowSurface *CGlWindowSurface::For(QWidget *window)
{
    if (!window)
        return nullptr;
    for (QObject *child : window->children())
        if (auto *surface = dynamic_cast<CGlWindowSurface *>(child))
            if (surface->m_pWindow == window)
                return surface;
    return new CGlWindowSurface(window);
}

CGlWindowSurface::CGlWindowSurface(QWidget *window) : QOpenGLWidget(window), m_pWindow(window)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(window->rect());
    // The frame buffer keeps what was drawn: a paint redraws only the tiles
    // that changed.
    setUpdateBehavior(QOpenGLWidget::PartialUpdate);
    // Under every other widget of the window: what lies above a tile stays visible.
    lower();
    window->installEventFilter(this);
    hide();
}

CGlWindowSurface::~CGlWindowSurface()
{
    m_pWindow->removeEventFilter(this);
    if (context()) {
        makeCurrent();
        for (Tile &t : m_Tiles)
            ReleaseTextures(t);
        delete m_pProgram;
        m_pProgram = nullptr;
        delete m_pOverlayProgram;
        m_pOverlayProgram = nullptr;
        doneCurrent();
    }
    delete m_pProgram;
    delete m_pOverlayProgram;
}

bool CGlWindowSurface::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_pWindow) {
        switch (event->type()) {
        case QEvent::Resize:
            setGeometry(m_pWindow->rect());
            break;
        case QEvent::Show:
            lower();
            m_bRedrawAll = true;
            m_Tiled = QRegion();
            Arrange();
            break;
        case QEvent::ParentChange:
            // The window was put into another one: its tiles join that
            // window's surface on the next tick.
            if (!m_pWindow->isWindow()) {
                hide();
                deleteLater();
            }
            break;
        default:
            break;
        }
    }
    return QOpenGLWidget::eventFilter(watched, event);
}

void CGlWindowSurface::Add(QWidget *tile, clientcore::CCameraCtrl *ctrl)
{
    for (const Tile &t : m_Tiles)
        if (t.widget == tile)
            return;
    Tile t;
    t.widget = tile;
    t.ctrl = ctrl;
    m_Tiles.push_back(t);
    lower();
    update();
}

void CGlWindowSurface::Arrange()
{
    // The surface shows only through its tiles: elsewhere the window's own
    // background stays, not a hole onto the surface.
    QRegion tiles;
    for (const Tile &t : m_Tiles)
        tiles += Placement(t.widget);
    if (tiles == m_Tiled)
        return;
    m_Tiled = tiles;
    if (tiles.isEmpty()) {
        hide();
        return;
    }
    setMask(tiles);
    if (m_pWindow->isVisible() && isHidden()) {
        m_bRedrawAll = true;
        show();
    }
    update();
}

void CGlWindowSurface::Remove(QWidget *tile)
{
    auto it = std::find_if(m_Tiles.begin(), m_Tiles.end(), [&](const Tile &t) { return t.widget == tile; });
    if (it == m_Tiles.end())
        return;
    if (it->textures[0] && context()) {
        makeCurrent();
        ReleaseTextures(*it);
        doneCurrent();
    }
    m_Tiles.erase(it);
    Arrange();
    update();
}

QRect CGlWindowSurface::Placement(const QWidget *tile) const
{
    if (!tile->isVisible() || tile->window() != m_pWindow)
        return QRect();
    // Clipped by every parent on the way up, as the tile itself is.
    QRect r = RectIn(tile, m_pWindow);
    for (const QWidget *p = tile->parentWidget(); p && p != m_pWindow; p = p->parentWidget())
        r &= RectIn(p, m_pWindow);
    return r & m_pWindow->rect();
}

QImage CGlWindowSurface::Grab(const QWidget *tile)
{
    const QImage all = grabFramebuffer();
    const qreal ratio = devicePixelRatioF();
    const QRect r = RectIn(tile, m_pWindow);
    QImage cut = all.copy(QRect(r.topLeft() * ratio, r.size() * ratio));
    cut.setDevicePixelRatio(all.devicePixelRatio());
    return cut;
}

void CGlWindowSurface::ReleaseTextures(Tile &t)
{
    if (t.textures[0])
        glDeleteTextures(3, t.textures);
    if (t.overlayTexture)
        glDeleteTextures(1, &t.overlayTexture);
    t.textures[0] = t.textures[1] = t.textures[2] = 0;
    t.textureWidth = t.textureHeight = 0;
    t.uploadedSequence = 0;
    t.overlayTexture = 0;
    t.overlayValid = false;
    t.drawn = false;
}

void CGlWindowSurface::initializeGL()
{
    initializeOpenGLFunctions();
    const QSurfaceFormat format = context()->format();
    m_bRedTextures = format.majorVersion() >= 3;
    // A context made again (the window made again) starts without textures.
    for (Tile &t : m_Tiles) {
        t.textures[0] = t.textures[1] = t.textures[2] = 0;
        t.textureWidth = t.textureHeight = 0;
        t.uploadedSequence = 0;
        t.overlayTexture = 0;
        t.overlayValid = false;
        t.drawn = false;
    }
    m_bRedrawAll = true;
    delete m_pProgram;
    m_pProgram = MakeProgram(kFragmentShader, &m_bProgramOk);
    delete m_pOverlayProgram;
    m_pOverlayProgram = MakeProgram(kOverlayShader, &m_bOverlayOk);
}

void CGlWindowSurface::resizeGL(int, int)
{
    // A new frame buffer: nothing of the earlier one is kept.
    m_bRedrawAll = true;
}

void CGlWindowSurface::Upload(Tile &t, const clientcore::SlotFrame &f)
{
    const int w = f.keptWidth, h = f.keptHeight, cw = w / 2, ch = h / 2;
    const GLint internal = m_bRedTextures ? GL_R8 : GL_LUMINANCE;
    const GLenum external = m_bRedTextures ? GL_RED : GL_LUMINANCE;
    const bool remake = !t.textures[0] || w != t.textureWidth || h != t.textureHeight;
    if (remake) {
        if (t.textures[0])
            glDeleteTextures(3, t.textures);
        glGenTextures(3, t.textures);
    }
    const uint8_t *planes[3] = {f.Y(), f.U(), f.V()};
    const int widths[3] = {w, cw, cw}, heights[3] = {h, ch, ch};
    // Planes are packed: rows of exactly their width, odd sizes included.
    const bool rowLength = !context()->isOpenGLES();
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (int i = 0; i < 3; i++) {
        glBindTexture(GL_TEXTURE_2D, t.textures[i]);
        if (rowLength)
            glPixelStorei(GL_UNPACK_ROW_LENGTH, widths[i]);
        if (remake) {
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            glTexImage2D(GL_TEXTURE_2D, 0, internal, widths[i], heights[i], 0, external, GL_UNSIGNED_BYTE, planes[i]);
            t.nearest = false;
        } else {
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, widths[i], heights[i], external, GL_UNSIGNED_BYTE, planes[i]);
        }
    }
    if (rowLength)
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    t.textureWidth = w;
    t.textureHeight = h;
    t.uploadedSequence = f.sequence;
}

// The bars black (all of the tile without a picture), the picture in the
// display rectangle with the crop as texture coordinates, nothing outside
// the tile's placement.
void CGlWindowSurface::DrawPicture(Tile &t, const TilePaintInfo &info, const QRect &placed, const QPoint &origin)
{
    const qreal ratio = devicePixelRatioF();
    const int fbh = int(height() * ratio);
    auto scissor = [&](const QRect &r) {
        glScissor(int(r.left() * ratio), fbh - int((r.bottom() + 1) * ratio), int(r.width() * ratio),
                  int(r.height() * ratio));
    };
    auto fill = [&](const QRegion &region, const QColor &colour) {
        glClearColor(float(colour.redF()), float(colour.greenF()), float(colour.blueF()), 1.0f);
        for (const QRect &r : region) {
            scissor(r);
            glClear(GL_COLOR_BUFFER_BIT);
        }
    };
    const clientcore::SlotFrame &f = t.ctrl->CurrentFrame();
    if (!info.picture || !m_bProgramOk || f.format != clientcore::FRAME_I420 || f.keptWidth < 2 ||
        f.keptHeight < 2 || info.source.width <= 0 || info.source.height <= 0) {
        fill(QRegion(placed), info.picture ? QColor(Qt::black) : kTileBackground);
        return;
    }
    const TileRect &d = info.display;
    const QRect display = QRect(origin.x() + d.left, origin.y() + d.top, d.Width(), d.Height()) & placed;
    // Only the bars: the picture covers the rest.
    fill(QRegion(placed).subtracted(display), Qt::black);
    if (display.isEmpty())
        return;
    scissor(display);
    if (f.sequence != t.uploadedSequence)
        Upload(t, f);
    KeepPictureAt(*t.ctrl, info, f, int(d.Width() * ratio), int(d.Height() * ratio));
    glViewport(int((origin.x() + d.left) * ratio), fbh - int((origin.y() + d.bottom) * ratio),
               int(d.Width() * ratio), int(d.Height() * ratio));
    const float u0 = float(info.source.x) / f.width, u1 = float(info.source.x + info.source.width) / f.width;
    const float v0 = float(info.source.y) / f.height, v1 = float(info.source.y + info.source.height) / f.height;
    const GLfloat positions[] = {-1, 1, 1, 1, -1, -1, 1, -1};
    const GLfloat coords[] = {u0, v0, u1, v0, u0, v1, u1, v1};
    // A whole picture kept at the viewport's size maps each pixel on a texel's
    // centre, where the nearest texel is what the linear filter gives, at a
    // quarter of its reads (chroma then doubles as the raster path's does).
    const bool nearest = f.keptWidth == int(d.Width() * ratio) && f.keptHeight == int(d.Height() * ratio) &&
                         info.source.x == 0 && info.source.y == 0 && info.source.width == f.width &&
                         info.source.height == f.height;
    for (int i = 0; i < 3; i++) {
        glActiveTexture(GL_TEXTURE0 + i);
        glBindTexture(GL_TEXTURE_2D, t.textures[i]);
        if (nearest != t.nearest) {
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, nearest ? GL_NEAREST : GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, nearest ? GL_NEAREST : GL_LINEAR);
        }
    }
    t.nearest = nearest;
    // Rows of the matrix from (Y, U, V) less their offsets to RGB.
    static const float kVideo[9] = {1.164383f, 0.0f, 1.596027f, 1.164383f, -0.391762f, -0.812968f,
                                    1.164383f, 2.017232f, 0.0f};
    static const float kFull[9] = {1.0f, 0.0f, 1.402f, 1.0f, -0.344136f, -0.714136f, 1.0f, 1.772f, 0.0f};
    m_pProgram->setUniformValue("yuvToRgb", QMatrix3x3(info.fullRange ? kFull : kVideo));
    m_pProgram->setUniformValue("yuvOffset", QVector3D(info.fullRange ? 0.0f : -0.0627451f, -0.5f, -0.5f));
    m_pProgram->setAttributeArray(0, GL_FLOAT, positions, 2);
    m_pProgram->setAttributeArray(1, GL_FLOAT, coords, 2);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glActiveTexture(GL_TEXTURE0);
}

// The overlay as the raster surface paints it, into an image kept as a
// texture of its painted part until the overlay changes (a title, the
// rate line once a second, the grid, the icons).
void CGlWindowSurface::DrawOverlay(Tile &t, const TilePaintInfo &info, const QRect &placed, const QPoint &origin)
{
    const qreal ratio = devicePixelRatioF();
    if (!t.overlayValid || !SameOverlay(t.overlayKey, info)) {
        t.overlayKey = info;
        t.overlayValid = true;
        QImage image(QSize(info.clientWidth, info.clientHeight) * ratio, QImage::Format_RGBA8888_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        {
            QPainter p(&image);
            PaintTileOverlay(p, info);
        }
        // Only the painted part goes up and is drawn.
        int top = image.height(), bottom = -1, left = image.width(), right = -1;
        for (int y = 0; y < image.height(); y++) {
            const uint32_t *row = reinterpret_cast<const uint32_t *>(image.constScanLine(y));
            for (int x = 0; x < image.width(); x++)
                if (row[x]) {
                    top = std::min(top, y), bottom = std::max(bottom, y);
                    left = std::min(left, x), right = std::max(right, x);
                }
        }
        t.overlayBox = bottom < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
        if (!t.overlayBox.isEmpty()) {
            const QImage part = image.copy(t.overlayBox);
            if (!t.overlayTexture)
                glGenTextures(1, &t.overlayTexture);
            glBindTexture(GL_TEXTURE_2D, t.overlayTexture);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, part.width(), part.height(), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                         part.constBits());
        }
    }
    if (t.overlayBox.isEmpty() || !t.overlayTexture)
        return;
    // The box in frame-buffer pixels of the window, from the bottom.
    const int fbh = int(height() * ratio);
    const QRect box = t.overlayBox.translated(origin * ratio);
    const QRect clip(placed.topLeft() * ratio, placed.size() * ratio);
    const QRect shown = box & clip;
    if (shown.isEmpty())
        return;
    glScissor(shown.left(), fbh - shown.bottom() - 1, shown.width(), shown.height());
    glViewport(box.left(), fbh - box.bottom() - 1, box.width(), box.height());
    static const GLfloat positions[] = {-1, 1, 1, 1, -1, -1, 1, -1};
    static const GLfloat coords[] = {0, 0, 1, 0, 0, 1, 1, 1};
    glBindTexture(GL_TEXTURE_2D, t.overlayTexture);
    m_pOverlayProgram->setAttributeArray(0, GL_FLOAT, positions, 2);
    m_pOverlayProgram->setAttributeArray(1, GL_FLOAT, coords, 2);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

void CGlWindowSurface::paintGL()
{
    struct Placed {
        size_t index;
        QRect placed;
        QPoint origin;
        TilePaintInfo info;
    };
    std::vector<Placed> shown;
    shown.reserve(m_Tiles.size());
    const int64_t now = TileNowMs();
    for (size_t i = 0; i < m_Tiles.size(); i++) {
        const QRect placed = Placement(m_Tiles[i].widget);
        if (placed.isEmpty())
            continue;
        shown.push_back(Placed{i, placed, m_Tiles[i].widget->mapTo(m_pWindow, QPoint(0, 0)),
                               m_Tiles[i].ctrl->PreparePaint(now)});
    }
    // Outside the tiles the widgets above cover the surface: cleared only
    // when a tile came, went or moved, not at every frame.
    bool moved = shown.size() != m_nPlacedLast;
    m_nPlacedLast = shown.size();
    for (Placed &s : shown) {
        moved = moved || m_Tiles[s.index].placedLast != s.placed;
        m_Tiles[s.index].placedLast = s.placed;
    }
    const bool all = moved || m_bRedrawAll;
    m_bRedrawAll = false;
    // The frame buffer keeps the rest: only tiles with a new frame, a changed
    // picture or overlay are drawn again (each picture with its overlay, as
    // the overlay blends over it).
    std::vector<Placed *> redraw;
    for (Placed &s : shown) {
        Tile &t = m_Tiles[s.index];
        const uint64_t sequence = t.ctrl->CurrentFrame().sequence;
        if (all || !t.drawn || sequence != t.drawnSequence || !SamePicture(t.drawnInfo, s.info) ||
            !SameOverlay(t.drawnInfo, s.info)) {
            t.drawn = true;
            t.drawnSequence = sequence;
            t.drawnInfo = s.info;
            redraw.push_back(&s);
        }
    }
    const qreal ratio = devicePixelRatioF();
    glViewport(0, 0, int(width() * ratio), int(height() * ratio));
    glDisable(GL_SCISSOR_TEST);
    if (all) {
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    if (!redraw.empty()) {
        glEnable(GL_SCISSOR_TEST);
        if (m_bProgramOk) {
            m_pProgram->bind();
            m_pProgram->setUniformValue("planeY", 0);
            m_pProgram->setUniformValue("planeU", 1);
            m_pProgram->setUniformValue("planeV", 2);
            m_pProgram->enableAttributeArray(0);
            m_pProgram->enableAttributeArray(1);
        }
        for (Placed *s : redraw)
            DrawPicture(m_Tiles[s->index], s->info, s->placed, s->origin);
        if (m_bProgramOk) {
            m_pProgram->disableAttributeArray(0);
            m_pProgram->disableAttributeArray(1);
            m_pProgram->release();
        }
        // Then every overlay over its picture.
        if (m_bOverlayOk) {
            glEnable(GL_BLEND);
            glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
            glActiveTexture(GL_TEXTURE0);
            m_pOverlayProgram->bind();
            m_pOverlayProgram->setUniformValue("image", 0);
            m_pOverlayProgram->enableAttributeArray(0);
            m_pOverlayProgram->enableAttributeArray(1);
            for (Placed *s : redraw)
                DrawOverlay(m_Tiles[s->index], s->info, s->placed, s->origin);
            m_pOverlayProgram->disableAttributeArray(0);
            m_pOverlayProgram->disableAttributeArray(1);
            m_pOverlayProgram->release();
            glDisable(GL_BLEND);
        }
        glDisable(GL_SCISSOR_TEST);
        glViewport(0, 0, int(width() * ratio), int(height() * ratio));
    }
}

} // namespace clientui
