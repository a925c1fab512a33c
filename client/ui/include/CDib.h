// One picture held as a Windows device-independent bitmap, for the map pages'
// pictures and icons: read from a BMP file, rescaled smoothly when the user
// zooms, drawn whole or stretched.
//
// A packed DIB is one block: a BITMAPINFOHEADER (40 bytes) or the older
// BITMAPCOREHEADER (12), the colour table, the pixel rows bottom-up (top-down
// for a negative height), each padded to 4 bytes. Here it is a QByteArray;
// the drawable form beside it is a QImage. Window thread only (the wait
// cursor).
#ifndef CLIENTUI_CDIB_H
#define CLIENTUI_CDIB_H

#include <QByteArray>
#include <QImage>
#include <QPainter>
#include <QString>
#include <QVector>
#include <QRgb>

namespace clientui {

// ---- packed DIBs --------------------------------------------------------------
// Each reads a DIB whose header is whole (0 or empty results otherwise).
int DibWidth(const QByteArray &dib);
int DibHeight(const QByteArray &dib);      // rows, whichever way they run
int DibNumColors(const QByteArray &dib);
int DibPaletteSize(const QByteArray &dib); // colour-table bytes
int DibRowBytes(const QByteArray &dib);
// Header, colour table and pixels; a zero biSizeImage is set to the rows' size
// first, which is why the DIB is not const.
int DibSize(QByteArray &dib);
// Offset of the first pixel row in the block: after the header, the colour
// table and, for bit fields, the three masks.
int DibBits(const QByteArray &dib);
// The DIB's colours, empty when it has none.
QVector<QRgb> CreateDibPalette(const QByteArray &dib);
// The drawable picture, null when the DIB is malformed, run-length coded or
// shorter than its rows.
QImage DibToBitmap(const QByteArray &dib);
// An info-header DIB of the picture's own depth (1, 8, 16, 24 or 32 bits),
// with its colour table for 8 bits or fewer.
QByteArray BitmapToDib(const QImage &bitmap);
// 1 or 8 bits for pictures of at most that many, the pixels mapped onto the
// palette (the picture's own colour table when the palette is empty); 24 for
// deeper ones.
QByteArray BitmapToDibWithPalette(const QImage &bitmap, const QVector<QRgb> &palette);
// The same picture at width x height by nearest pixels (no smoothing), its
// colour table kept; empty when it cannot be made.
QByteArray ResizeDib(const QByteArray &dib, int width, int height);

// The largest picture made here: larger ones are refused rather than
// allocated (a header can ask for anything).
#define DIB_MAX_BYTES (128 * 1024 * 1024)

class CDib {
public:
    // A BMP file with an info header; false (the picture unchanged) for a
    // missing or unreadable file, another format, a core header, a short read.
    bool LoadFile(const QString &path);
    // Replaces the picture by one made from a drawable picture; false, the
    // picture unchanged, for a null one.
    bool CreateFromBitmap(const QImage &bitmap, const QVector<QRgb> *palette = nullptr);
    // Rescales smoothly (Catmull-Rom) to width x fx by height x fy, truncated;
    // on failure the picture stays as it was.
    void Zoom(double fx, double fy);
    int GetWidth() const { return DibWidth(m_Dib); }
    int GetHeight() const { return DibHeight(m_Dib); }
    bool Draw(QPainter &painter, int x, int y,
              QPainter::CompositionMode mode = QPainter::CompositionMode_Source) const;
    bool StretchDraw(QPainter &painter, int x, int y, int width, int height, int sx, int sy, int sw, int sh,
                     QPainter::CompositionMode mode = QPainter::CompositionMode_Source) const;
    void FreeDib();

    const QByteArray &Dib() const { return m_Dib; }
    const QImage &Bitmap() const { return m_Bitmap; }
    const QVector<QRgb> &Palette() const { return m_Palette; }

private:
    bool MakeFromPackedDib(const QByteArray &dib);
    void Replace(const QByteArray &dib);

    QByteArray m_Dib;
    QVector<QRgb> m_Palette;
    QImage m_Bitmap;
};

// The smooth rescale Zoom uses: separable Catmull-Rom, its support widened
// when shrinking, weights normalised at the edges. Pictures of other depths
// come back as 32-bit (with alpha) or 24-bit, grey 8-bit as grey 8-bit.
QImage SmoothRescale(const QImage &image, int width, int height);

} // namespace clientui

#endif
