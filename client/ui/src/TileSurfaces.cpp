#include "TileSurfaces.h"

#include <time.h>

#include <QFont>
#include <QPainter>
#include <QRegion>

#include "ClientIcons.h"

namespace clientui {

using clientcore::TilePaintInfo;
using clientcore::TileRect;

const QColor kTileBackground(0x1B, 0x1C, 0x20);

namespace {

QRect ToQRect(const TileRect &r)
{
    return QRect(r.left, r.top, r.Width(), r.Height());
}

// The overlay's two text sizes, in pixels (a DejaVu face stands in for Verdana).
const QFont &OverlayFont(int size)
{
    static QFont small = [] {
        QFont f(QStringLiteral("DejaVu Sans"));
        f.setPixelSize(13);
        return f;
    }();
    static QFont big = [] {
        QFont f(QStringLiteral("DejaVu Sans"));
        f.setPixelSize(30);
        return f;
    }();
    return size == clientcore::TEXT_FONT_BIG ? big : small;
}

void DrawIcon(QPainter &p, const clientcore::IconPlace &place)
{
    if (place.icon == 0)
        return;
    p.drawPixmap(place.box.left, place.box.top, ClientIcon(place.icon, place.box.Width()));
}

} // namespace

int64_t TileNowMs()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void PaintTileOverlay(QPainter &p, const TilePaintInfo &info)
{
    p.setRenderHint(QPainter::Antialiasing, false);
    for (const clientcore::TextItem &item : info.texts) {
        if (item.text.empty())
            continue;
        p.setFont(OverlayFont(item.font));
        p.setPen(QColor::fromRgba(item.colour));
        p.drawText(ToQRect(item.rect), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                   QString::fromUcs4(item.text.data(), int(item.text.size())));
    }
    if (info.grid && info.picture && int(info.gridCells.size()) == clientcore::GRID_CELLS) {
        // Edges as 1-pixel rectangles: both paint engines fill those on the
        // same pixels, where their line rules differ by one.
        const QColor blue(0, 0, 255);
        for (int r = 0; r < clientcore::GRID_ROWS; r++)
            for (int c = 0; c < clientcore::GRID_COLUMNS; c++) {
                const char cell = info.gridCells[size_t(r * clientcore::GRID_COLUMNS + c)];
                if (cell != '1' && cell != '2')
                    continue;
                const TileRect b = clientcore::GridCellRect(info.display, c, r);
                p.fillRect(b.left, b.top, b.right - b.left + 1, 1, blue);
                p.fillRect(b.left, b.bottom, b.right - b.left + 1, 1, blue);
                p.fillRect(b.left, b.top, 1, b.bottom - b.top + 1, blue);
                p.fillRect(b.right, b.top, 1, b.bottom - b.top + 1, blue);
            }
    }
    DrawIcon(p, info.bell);
    DrawIcon(p, info.record);
    if (!info.status.empty()) {
        p.setFont(QFont());
        p.setPen(Qt::white);
        p.drawText(QRect(info.clientWidth / 2 - 16, int(info.clientHeight * 0.25), info.clientWidth, info.clientHeight),
                   Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, QString::fromUtf8(info.status.c_str()));
    }
}

// ---- raster ----------------------------------------------------------------------

CRasterTileSurface::CRasterTileSurface(clientcore::CCameraCtrl &ctrl, QWidget *parent)
    : QWidget(parent), m_Ctrl(ctrl)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void CRasterTileSurface::paintEvent(QPaintEvent *)
{
    const TilePaintInfo info = m_Ctrl.PreparePaint(TileNowMs());
    QPainter p(this);
    if (!info.picture) {
        p.fillRect(rect(), kTileBackground);
    } else {
        const clientcore::SlotFrame &f = m_Ctrl.CurrentFrame();
        const QRect display = ToQRect(info.display);
        // The bars only: the picture covers the rest.
        const QRegion bars = QRegion(rect()).subtracted(display);
        for (const QRect &bar : bars)
            p.fillRect(bar, Qt::black);
        const QImage image(reinterpret_cast<const uchar *>(f.Rgb()), f.rgbWidth, f.rgbHeight, f.rgbWidth * 4,
                           QImage::Format_RGB32);
        // The slot may keep the picture reduced (below): the crop in its pixels.
        const double kx = double(f.rgbWidth) / f.width, ky = double(f.rgbHeight) / f.height;
        const QRectF source(info.source.x * kx, info.source.y * ky, info.source.width * kx, info.source.height * ky);
        if (source.size() == QSizeF(display.size()))
            p.drawImage(display.topLeft(), image, source.toRect());
        else
            p.drawImage(QRectF(display), image, source);
        // Unzoomed, the next frames are reduced to the display rectangle as
        // they arrive; zoomed, kept whole for the crop.
        const bool whole = info.source.width >= f.width - 1 && info.source.height >= f.height - 1;
        if (whole)
            m_Ctrl.Slot().SetPictureSize(display.width(), display.height());
        else
            m_Ctrl.Slot().SetPictureSize(0, 0);
    }
    PaintTileOverlay(p, info);
}

// ---- OpenGL -------------------------------------------------------------------------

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

// BT.601: video range for the stream codecs, full range for MJPEG (whose
// planes the library passes on as they are).
const char *kFragmentShader = R"(
varying vec2 v;
uniform sampler2D planeY;
uniform sampler2D planeU;
uniform sampler2D planeV;
uniform float fullRange;
void main()
{
    float y = texture2D(planeY, v).r;
    float u = texture2D(planeU, v).r - 0.5;
    float w = texture2D(planeV, v).r - 0.5;
    vec3 rgb;
    if (fullRange > 0.5) {
        rgb = vec3(y + 1.402 * w, y - 0.344136 * u - 0.714136 * w, y + 1.772 * u);
    } else {
        float l = 1.164383 * (y - 0.0627451);
        rgb = vec3(l + 1.596027 * w, l - 0.391762 * u - 0.812968 * w, l + 2.017232 * u);
    }
    gl_FragColor = vec4(clamp(rgb, 0.0, 1.0), 1.0);
}
)";

#ifndef GL_R8
#define GL_R8 0x8229
#endif
#ifndef GL_RED
#define GL_RED 0x1903
#endif
#ifndef GL_UNPACK_ROW_LENGTH
#define GL_UNPACK_ROW_LENGTH 0x0CF2
#endif

} // namespace

CGlTileSurface::CGlTileSurface(clientcore::CCameraCtrl &ctrl, QWidget *parent) : QOpenGLWidget(parent), m_Ctrl(ctrl)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

CGlTileSurface::~CGlTileSurface()
{
    makeCurrent();
    ReleaseTextures();
    doneCurrent();
}

void CGlTileSurface::ReleaseTextures()
{
    if (m_Textures[0] && context())
        glDeleteTextures(3, m_Textures);
    m_Textures[0] = m_Textures[1] = m_Textures[2] = 0;
    m_nTextureWidth = m_nTextureHeight = 0;
    m_nUploadedSequence = 0;
}

void CGlTileSurface::initializeGL()
{
    initializeOpenGLFunctions();
    const QSurfaceFormat format = context()->format();
    m_bRedTextures = context()->isOpenGLES() ? format.majorVersion() >= 3 : format.majorVersion() >= 3;
    m_bProgramOk = m_Program.addShaderFromSourceCode(QOpenGLShader::Vertex, kVertexShader) &&
                   m_Program.addShaderFromSourceCode(QOpenGLShader::Fragment, kFragmentShader);
    m_Program.bindAttributeLocation("position", 0);
    m_Program.bindAttributeLocation("texCoord", 1);
    m_bProgramOk = m_bProgramOk && m_Program.link();
    // A context made again (the tile moved to another window) needs new textures.
    m_Textures[0] = m_Textures[1] = m_Textures[2] = 0;
    m_nTextureWidth = m_nTextureHeight = 0;
    m_nUploadedSequence = 0;
}

void CGlTileSurface::Upload(const clientcore::SlotFrame &f)
{
    const int cw = f.width / 2, ch = f.height / 2;
    const GLint internal = m_bRedTextures ? GL_R8 : GL_LUMINANCE;
    const GLenum external = m_bRedTextures ? GL_RED : GL_LUMINANCE;
    const bool remake = !m_Textures[0] || f.width != m_nTextureWidth || f.height != m_nTextureHeight;
    if (remake) {
        if (m_Textures[0])
            glDeleteTextures(3, m_Textures);
        glGenTextures(3, m_Textures);
    }
    const uint8_t *planes[3] = {f.Y(), f.U(), f.V()};
    const int widths[3] = {f.width, cw, cw}, heights[3] = {f.height, ch, ch};
    // Planes are packed: rows of exactly their width, odd sizes included.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (int i = 0; i < 3; i++) {
        glBindTexture(GL_TEXTURE_2D, m_Textures[i]);
        if (!context()->isOpenGLES())
            glPixelStorei(GL_UNPACK_ROW_LENGTH, widths[i]);
        if (remake) {
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            glTexImage2D(GL_TEXTURE_2D, 0, internal, widths[i], heights[i], 0, external, GL_UNSIGNED_BYTE, planes[i]);
        } else {
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, widths[i], heights[i], external, GL_UNSIGNED_BYTE, planes[i]);
        }
    }
    if (!context()->isOpenGLES())
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    m_nTextureWidth = f.width;
    m_nTextureHeight = f.height;
    m_nUploadedSequence = f.sequence;
}

void CGlTileSurface::paintGL()
{
    const TilePaintInfo info = m_Ctrl.PreparePaint(TileNowMs());
    const clientcore::SlotFrame &f = m_Ctrl.CurrentFrame();
    const qreal ratio = devicePixelRatioF();
    const int fbw = int(width() * ratio), fbh = int(height() * ratio);
    glViewport(0, 0, fbw, fbh);
    const QColor clear = info.picture ? QColor(Qt::black) : kTileBackground;
    glClearColor(float(clear.redF()), float(clear.greenF()), float(clear.blueF()), 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    if (info.picture && m_bProgramOk && f.format == clientcore::FRAME_I420 && f.width >= 2 && f.height >= 2 &&
        info.source.width > 0 && info.source.height > 0) {
        if (f.sequence != m_nUploadedSequence)
            Upload(f);
        // The display rectangle is the viewport; the crop is the texture coordinates.
        const TileRect &d = info.display;
        glViewport(int(d.left * ratio), int((info.clientHeight - d.bottom) * ratio), int(d.Width() * ratio),
                   int(d.Height() * ratio));
        const float u0 = float(info.source.x) / f.width, u1 = float(info.source.x + info.source.width) / f.width;
        const float v0 = float(info.source.y) / f.height, v1 = float(info.source.y + info.source.height) / f.height;
        const GLfloat positions[] = {-1, 1, 1, 1, -1, -1, 1, -1};
        const GLfloat coords[] = {u0, v0, u1, v0, u0, v1, u1, v1};
        m_Program.bind();
        for (int i = 0; i < 3; i++) {
            glActiveTexture(GL_TEXTURE0 + i);
            glBindTexture(GL_TEXTURE_2D, m_Textures[i]);
        }
        m_Program.setUniformValue("planeY", 0);
        m_Program.setUniformValue("planeU", 1);
        m_Program.setUniformValue("planeV", 2);
        m_Program.setUniformValue("fullRange", info.fullRange ? 1.0f : 0.0f);
        m_Program.enableAttributeArray(0);
        m_Program.enableAttributeArray(1);
        m_Program.setAttributeArray(0, GL_FLOAT, positions, 2);
        m_Program.setAttributeArray(1, GL_FLOAT, coords, 2);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        m_Program.disableAttributeArray(0);
        m_Program.disableAttributeArray(1);
        m_Program.release();
        glActiveTexture(GL_TEXTURE0);
        glViewport(0, 0, fbw, fbh);
    }
    QPainter p(this);
    PaintTileOverlay(p, info);
}

} // namespace clientui
