/*
 * Lets every map picture, from a file or from bytes in memory, through one set of checks in a
 * fixed order: format by content, size from the header, limit, and only then the decoding. A
 * file's picture goes on into the caller's CDib, while bytes are decoded and dropped, just to
 * learn whether they would load. The icon pictures need no files, as they are painted in code on a
 * transparent image.
 */
#include "MapPictures.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>

#include "MapGeometry.h"

namespace clientui {

namespace {

// The checks every map picture passes, on a reader over a file or bytes.
int ReadMapPicture(QImageReader &reader, QImage *image, QString *why)
{
    auto refuse = [why](const QString &text) {
        if (why)
            *why = text;
        return 0;
    };
    // By content: a .png that holds text is no picture, a .bmp that holds a
    // PNG is one.
    reader.setDecideFormatFromContent(true);
    // Asks for the size without decoding, so a small file that claims huge dimensions costs no
    // memory.
    const QSize size = reader.size();
    if (!size.isValid())
        return refuse("not a picture: " + reader.errorString());
    if (!clientcore::MapPictureFits(size.width(), size.height()))
        return refuse(QString("picture of %1 x %2 is over the limit").arg(size.width()).arg(size.height()));
    // A good header does not prove good pixels: a truncated file passes the checks above and is
    // refused here.
    if (!reader.read(image) || image->isNull())
        return refuse("cannot decode: " + reader.errorString());
    return 1;
}

} // namespace

int LoadMapPicture(const QString &path, CDib *dib, QString *why)
{
    if (!dib || path.isEmpty()) {
        if (why)
            *why = "no path";
        return 0;
    }
    QImageReader reader(path);
    QImage image;
    if (!ReadMapPicture(reader, &image, why))
        return 0;
    // The first touch of dib, after all checks, so a refused file leaves the picture it held.
    if (!dib->CreateFromBitmap(image)) {
        if (why)
            *why = "cannot hold the picture";
        return 0;
    }
    return 1;
}

int CheckMapPictureBytes(const QByteArray &bytes, QString *why)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    QImage image;
    return ReadMapPicture(reader, &image, why);
}

QImage MapIconPicture(int kind)
{
    if (kind != 0 && kind != 1)
        return QImage();
    QImage image(40, 38, QImage::Format_ARGB32);
    // A new QImage has undefined pixels, so it is cleared before anything is drawn.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    if (kind == 1) {
        // A camera body with its lens, on a stand.
        p.setPen(QPen(QColor(40, 40, 40), 1.5));
        p.setBrush(QColor(90, 140, 200));
        p.drawRoundedRect(QRectF(4, 8, 26, 15), 3, 3);
        QPainterPath lens;
        lens.moveTo(30, 11);
        lens.lineTo(38, 7);
        lens.lineTo(38, 24);
        lens.lineTo(30, 20);
        lens.closeSubpath();
        p.drawPath(lens);
        p.setBrush(QColor(40, 40, 40));
        p.drawRect(QRectF(15, 23, 4, 9));
        p.drawRect(QRectF(8, 32, 18, 4));
    } else {
        // A server box with two drive lights.
        p.setPen(QPen(QColor(40, 40, 40), 1.5));
        p.setBrush(QColor(120, 120, 130));
        p.drawRoundedRect(QRectF(8, 2, 24, 34), 2, 2);
        // Each drive takes 8 pixels: y = 8 puts its line at 12 and its light's centre at 9.
        for (int y : {8, 16, 24}) {
            p.drawLine(QPointF(11, y + 4), QPointF(29, y + 4));
            p.setBrush(QColor(80, 220, 80));
            p.drawEllipse(QPointF(26, y + 1), 1.5, 1.5);
            p.setBrush(QColor(120, 120, 130));
        }
    }
    return image;
}

} // namespace clientui
