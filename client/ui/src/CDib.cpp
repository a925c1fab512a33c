/*
 * Reads, builds, rescales and draws packed DIBs: a header, optional colour masks, a colour table
 * and the pixel rows in one byte array. ReadHeader takes the header apart, Drawable decides
 * whether the pixels can be used, and the offset helpers find the table and the rows for both
 * header forms. DibToBitmap and BitmapToDib convert to and from QImage. ResizeDib picks existing
 * pixels and keeps the format, while SmoothRescale blends neighbours in two passes. CDib holds the
 * bytes, their palette and a QImage made from them, and Replace sets the three together so that
 * they agree.
 */
#include "CDib.h"

#include <QFile>
#include <QHash>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <vector>

#include "ClientDebugPrint.h"
#include "UiCommon.h"

namespace clientui {

namespace {

using clientcore::ClientDebugPrint;

const int kFileHeader = 14;
const int kInfoHeader = 40;
const int kCoreHeader = 12;
const uint32_t kRgb = 0;
const uint32_t kBitFields = 3;

// The fields of either header form, read once and checked for what every
// caller needs: a whole header of a known size.
struct Header {
    // True for the 12-byte header, whose width and height are unsigned 16-bit values and whose
    // table entries take 3 bytes instead of 4.
    bool core = false;
    int size = 0;
    int64_t width = 0;
    int64_t height = 0; // rows, always positive
    // Holds what the sign of the stored height said: true when the first stored row is the top
    // one.
    bool topDown = false;
    int planes = 0;
    int bits = 0;
    uint32_t compression = kRgb;
    uint32_t sizeImage = 0;
    int32_t xPels = 0, yPels = 0;
    uint32_t clrUsed = 0;
};

// These helpers don't check the position, so callers must know that the block reaches past it. DIB
// fields are little endian whatever the machine.
uint32_t U32(const QByteArray &b, int at) { return qFromLittleEndian<quint32>(b.constData() + at); }
int32_t I32(const QByteArray &b, int at) { return qFromLittleEndian<qint32>(b.constData() + at); }
uint16_t U16(const QByteArray &b, int at) { return qFromLittleEndian<quint16>(b.constData() + at); }
void PutU32(QByteArray &b, int at, uint32_t v) { qToLittleEndian<quint32>(v, b.data() + at); }
void PutI32(QByteArray &b, int at, int32_t v) { qToLittleEndian<qint32>(v, b.data() + at); }
void PutU16(QByteArray &b, int at, uint16_t v) { qToLittleEndian<quint16>(v, b.data() + at); }

// Returns false for a block too short for its header or for any header size but 12 and 40. Success
// says nothing about the pixels; that is Drawable's part. With the short header, the fields it
// lacks keep their defaults, so it reads as uncompressed and bottom-up.
bool ReadHeader(const QByteArray &dib, Header *h)
{
    if (dib.size() < 4)
        return false;
    uint32_t size = U32(dib, 0);
    if (size == kCoreHeader && dib.size() >= kCoreHeader) {
        h->core = true;
        h->size = kCoreHeader;
        h->width = U16(dib, 4);
        h->height = U16(dib, 6);
        h->planes = U16(dib, 8);
        h->bits = U16(dib, 10);
        return true;
    }
    if (size != kInfoHeader || dib.size() < kInfoHeader)
        return false;
    h->size = kInfoHeader;
    h->width = I32(dib, 4);
    int32_t height = I32(dib, 8);
    h->topDown = height < 0;
    // Widened before the sign is turned, as the lowest 32-bit value has no positive 32-bit
    // counterpart.
    h->height = height < 0 ? -int64_t(height) : height;
    h->planes = U16(dib, 12);
    h->bits = U16(dib, 14);
    h->compression = U32(dib, 16);
    h->sizeImage = U32(dib, 20);
    h->xPels = I32(dib, 24);
    h->yPels = I32(dib, 28);
    h->clrUsed = U32(dib, 32);
    return true;
}

// Rows are padded to whole 4-byte units. Five pixels of 24 bits are 120 bits; (120 + 31) / 32
// gives 4 units, so 16 bytes for 15 bytes of pixels.
int64_t RowBytes(const Header &h) { return (int64_t(h.bits) * h.planes * h.width + 31) / 32 * 4; }

// A count in the header wins, even for depths that need no table, because the table then still
// lies before the pixels. A count of 0 means the full table for 1, 4 and 8 bits and none for
// deeper pixels.
int64_t NumColors(const Header &h)
{
    if (!h.core && h.clrUsed != 0)
        return h.clrUsed;
    switch (h.bits) {
    case 1: return 2;
    case 4: return 16;
    case 8: return 256;
    default: return 0;
    }
}

int64_t PaletteBytes(const Header &h) { return NumColors(h) * (h.core ? 3 : 4); }

bool HasMasks(const Header &h) { return !h.core && h.compression == kBitFields; }

// An 8-bit picture with a full table starts its rows at 40 + 256 * 4 = 1064, or at 12 + 256 * 3 =
// 780 with the short header. A 16-bit one with masks and no table starts at 40 + 12 = 52.
int64_t BitsOffset(const Header &h) { return h.size + PaletteBytes(h) + (HasMasks(h) ? 12 : 0); }

// What drawing needs on top of a whole header: a depth and coding we read,
// a size we are willing to hold, and every row inside the block.
bool Drawable(const QByteArray &dib, const Header &h)
{
    static const int depths[] = {1, 4, 8, 16, 24, 32};
    if (std::find(std::begin(depths), std::end(depths), h.bits) == std::end(depths) || h.planes != 1)
        return false;
    if (h.compression != kRgb && !(h.compression == kBitFields && (h.bits == 16 || h.bits == 32)))
        return false;
    // Limiting the pixel count to a quarter of DIB_MAX_BYTES keeps the picture within that size
    // even at 4 bytes a pixel.
    if (h.width < 1 || h.height < 1 || h.width * h.height > DIB_MAX_BYTES / 4)
        return false;
    // Computed in 64 bits, so a huge colour count from the header makes the sum too large and is
    // refused here instead of wrapping round.
    return BitsOffset(h) + RowBytes(h) * h.height <= dib.size();
}

// The index must lie inside the stored table; nothing is checked here. Entries are stored blue,
// green, red.
QRgb TableColour(const QByteArray &dib, const Header &h, int index)
{
    // The masks of bit fields come first, right after the header.
    int64_t table = h.size + (HasMasks(h) ? 12 : 0);
    const uchar *p = reinterpret_cast<const uchar *>(dib.constData()) + table + index * (h.core ? 3 : 4);
    return qRgb(p[2], p[1], p[0]);
}

// A mask's channel scaled to 8 bits.
struct Channel {
    uint32_t mask = 0;
    int shift = 0;
    uint32_t max = 0;
    // The shift is the number of zero bits below the mask, and max is the channel's largest value.
    // For 0x7C00 the shift is 10 and max is 31, so a stored 31 becomes 255 and a 16 becomes 16 *
    // 255 / 31 = 131. An empty mask has to leave early, or the loop would never find a set bit;
    // its channel then reads as 0.
    explicit Channel(uint32_t m) : mask(m)
    {
        if (!m)
            return;
        while (!((m >> shift) & 1))
            shift++;
        max = m >> shift;
    }
    int Of(uint32_t pixel) const { return max ? int(((pixel & mask) >> shift) * 255 / max) : 0; }
};


// The leftmost pixel sits in the highest bits of a byte. For 4 bits and x = 3 the bit position is
// 12, so byte 1 is shifted by 8 - 4 - 4 = 0 and its low half is taken. It works for depths that
// divide a byte evenly: 1, 4 and 8.
int PixelAt(const uchar *row, int64_t x, int bits)
{
    int64_t bit = x * bits;
    return (row[bit / 8] >> (8 - bits - bit % 8)) & ((1 << bits) - 1);
}

// Writes at the place PixelAt reads from and leaves the neighbours in the same byte untouched.
void PutPixel(uchar *row, int64_t x, int bits, int value)
{
    int64_t bit = x * bits;
    int shift = int(8 - bits - bit % 8);
    uchar mask = uchar(((1 << bits) - 1) << shift);
    row[bit / 8] = uchar((row[bit / 8] & ~mask) | ((value << shift) & mask));
}

// A new info-header DIB of the given geometry with room for its rows.
QByteArray NewDib(int width, int height, int bits, const QVector<QRgb> &table, uint32_t compression,
                  const uint32_t masks[3] = nullptr)
{
    // Only the fields RowBytes needs are filled in, so that the row size comes from the same rule
    // the readers use.
    Header h;
    h.width = width;
    h.height = height;
    h.bits = bits;
    h.planes = 1;
    int64_t rows = RowBytes(h) * height;
    int tableBytes = int(table.size()) * 4;
    int maskBytes = compression == kBitFields ? 12 : 0;
    // Zero filled, so row padding, the fields not set below and the fourth byte of each table
    // entry stay 0. For 5 by 2 pixels of 8 bits with 16 colours this is 40 + 64 + 2 * 8 = 120
    // bytes.
    QByteArray dib(kInfoHeader + maskBytes + tableBytes + int(rows), '\0');
    PutU32(dib, 0, kInfoHeader);
    PutI32(dib, 4, width);
    // A positive height makes the DIB bottom-up.
    PutI32(dib, 8, height);
    PutU16(dib, 12, 1);
    PutU16(dib, 14, uint16_t(bits));
    PutU32(dib, 16, compression);
    PutU32(dib, 20, uint32_t(rows));
    // The reader finds the pixels through this count, so it must match the number of entries
    // really written.
    PutU32(dib, 32, uint32_t(table.size()));
    int at = kInfoHeader;
    for (int i = 0; i < 3 && maskBytes; i++)
        PutU32(dib, at + 4 * i, masks[i]);
    at += maskBytes;
    for (QRgb c : table) {
        uchar *p = reinterpret_cast<uchar *>(dib.data()) + at;
        p[0] = uchar(qBlue(c));
        p[1] = uchar(qGreen(c));
        p[2] = uchar(qRed(c));
        at += 4;
    }
    return dib;
}

// Row y of the picture, counted from the top, in a bottom-up DIB.
uchar *DibRow(QByteArray &dib, int y)
{
    Header h;
    ReadHeader(dib, &h);
    int64_t row = h.topDown ? y : h.height - 1 - y;
    return reinterpret_cast<uchar *>(dib.data()) + BitsOffset(h) + row * RowBytes(h);
}

// Picks the entry with the smallest squared distance in red, green and blue; on a tie the lower
// index stays. The cache spares the search for colours met before, so one cache must serve one
// table only.
int NearestIndex(QRgb colour, const QVector<QRgb> &table, QHash<QRgb, int> &seen)
{
    auto found = seen.constFind(colour);
    if (found != seen.constEnd())
        return *found;
    int best = 0;
    long bestDistance = -1;
    for (int i = 0; i < table.size(); i++) {
        long dr = qRed(colour) - qRed(table[i]), dg = qGreen(colour) - qGreen(table[i]),
             db = qBlue(colour) - qBlue(table[i]);
        long distance = dr * dr + dg * dg + db * db;
        if (bestDistance < 0 || distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    seen.insert(colour, best);
    return best;
}

// The cubic filter kernel: 1 at the centre, 0 at distances 1 and 2 and beyond, and slightly
// negative between 1 and 2. At 1.5 it gives -0.0625, which is why sums can leave the range of 0 to
// 255.
double CatmullRom(double x)
{
    x = std::fabs(x);
    if (x < 1)
        return 1.5 * x * x * x - 2.5 * x * x + 1;
    if (x < 2)
        return -0.5 * x * x * x + 2.5 * x * x - 4 * x + 2;
    return 0;
}

// For each target sample, its first source sample and normalised weights.
struct Taps {
    int first = 0;
    std::vector<double> weights;
};

// When shrinking, the filter is widened so that all source samples count. From 100 to 50 the scale
// is 0.5 and the support 4; target 10 has its centre at 10.5 / 0.5 = 21 and looks at samples 17 to
// 25. When enlarging, the support stays at 2.
std::vector<Taps> Weights(int source, int target)
{
    double scale = double(target) / source;
    double support = scale < 1 ? 2 / scale : 2;
    double filterScale = scale < 1 ? scale : 1;
    std::vector<Taps> taps(target);
    for (int u = 0; u < target; u++) {
        double centre = (u + 0.5) / scale;
        // Cut off at the picture's edges, where fewer samples remain. Dividing by the total below
        // makes up for that, so edges do not turn darker.
        int first = std::max(0, int(std::floor(centre - support)));
        int last = std::min(source - 1, int(std::ceil(centre + support)));
        double total = 0;
        for (int i = first; i <= last; i++) {
            double w = CatmullRom((i + 0.5 - centre) * filterScale);
            taps[u].weights.push_back(w);
            total += w;
        }
        taps[u].first = first;
        if (total != 0)
            for (double &w : taps[u].weights)
                w /= total;
    }
    return taps;
}

// A picture as floats, channel after channel of each pixel.
struct Plane {
    int width, height, channels;
    std::vector<float> values;
    // Rows follow one another without padding, and the position is not checked.
    float *At(int x, int y) { return &values[(size_t(y) * width + x) * channels]; }
    const float *At(int x, int y) const { return &values[(size_t(y) * width + x) * channels]; }
};

// One direction of the rescale; each pass keeps its levels within 0..255
// (an overshoot at a sharp edge does not carry into the next pass).
Plane Pass(const Plane &in, int size, bool across)
{
    // The weights depend only on the position along the scaled direction, so one set serves all
    // rows or columns. The other dimension passes through unchanged.
    std::vector<Taps> taps = Weights(across ? in.width : in.height, size);
    Plane out{across ? size : in.width, across ? in.height : size, in.channels, {}};
    out.values.resize(size_t(out.width) * out.height * out.channels);
    for (int y = 0; y < out.height; y++)
        for (int x = 0; x < out.width; x++) {
            const Taps &t = taps[across ? x : y];
            float *v = out.At(x, y);
            for (int c = 0; c < in.channels; c++) {
                double sum = 0;
                for (size_t k = 0; k < t.weights.size(); k++) {
                    int at = t.first + int(k);
                    sum += t.weights[k] * (across ? in.At(at, y) : in.At(x, at))[c];
                }
                v[c] = float(std::clamp(sum, 0.0, 255.0));
            }
        }
    return out;
}

} // namespace

// ---- packed DIBs ----------------------------------------------------------------

int DibWidth(const QByteArray &dib)
{
    Header h;
    return ReadHeader(dib, &h) ? int(h.width) : 0;
}

// The direction of the rows is lost here: a stored height of -480 comes back as 480.
int DibHeight(const QByteArray &dib)
{
    Header h;
    return ReadHeader(dib, &h) ? int(h.height) : 0;
}

int DibNumColors(const QByteArray &dib)
{
    Header h;
    // The count in the header may exceed what an int can hold, so it is capped; the other size
    // functions do the same. An unreadable header gives 0.
    return ReadHeader(dib, &h) ? int(std::min<int64_t>(NumColors(h), INT32_MAX)) : 0;
}

int DibPaletteSize(const QByteArray &dib)
{
    Header h;
    return ReadHeader(dib, &h) ? int(std::min<int64_t>(PaletteBytes(h), INT32_MAX)) : 0;
}

int DibRowBytes(const QByteArray &dib)
{
    Header h;
    return ReadHeader(dib, &h) ? int(std::min<int64_t>(RowBytes(h), INT32_MAX)) : 0;
}

// Also writes to the block: with the longer header, an image size of 0 is replaced by the computed
// one. A size already stored is taken as it stands.
int DibSize(QByteArray &dib)
{
    Header h;
    if (!ReadHeader(dib, &h))
        return 0;
    int64_t image = RowBytes(h) * h.height;
    if (!h.core) {
        if (h.sizeImage == 0 && image <= UINT32_MAX)
            PutU32(dib, 20, uint32_t(image));
        image = U32(dib, 20);
    }
    return int(std::min<int64_t>(h.size + PaletteBytes(h) + image, INT32_MAX));
}

int DibBits(const QByteArray &dib)
{
    Header h;
    return ReadHeader(dib, &h) ? int(std::min<int64_t>(BitsOffset(h), INT32_MAX)) : 0;
}

QVector<QRgb> CreateDibPalette(const QByteArray &dib)
{
    Header h;
    QVector<QRgb> table;
    // Reading the table needs this check, as the colour count comes from the header and could
    // point far past the block. The result is empty then, and also for pictures without a table.
    if (!ReadHeader(dib, &h) || BitsOffset(h) > dib.size())
        return table;
    for (int i = 0; i < NumColors(h); i++)
        table << TableColour(dib, h, i);
    return table;
}

QImage DibToBitmap(const QByteArray &dib)
{
    Header h;
    if (!ReadHeader(dib, &h) || !Drawable(dib, h))
        return QImage();
    int width = int(h.width), height = int(h.height);
    const uchar *bits = reinterpret_cast<const uchar *>(dib.constData()) + BitsOffset(h);
    int64_t rowBytes = RowBytes(h);
    // Turns a row counted from the top into its place in the block. In a bottom-up picture of 10
    // rows, row 0 is the stored row 9.
    auto source = [&](int y) { return bits + (h.topDown ? y : height - 1 - y) * rowBytes; };

    if (h.bits <= 8) {
        // Indexes past the table draw black rather than reading past it.
        QVector<QRgb> table;
        // The table may be shorter or longer than the depth can address. An 8-bit picture with 16
        // stored colours gets these 16 and 240 black ones, so each possible index has an entry.
        int stored = int(std::min<int64_t>(NumColors(h), 1 << h.bits));
        for (int i = 0; i < (1 << h.bits); i++)
            table << (i < stored ? TableColour(dib, h, i) : qRgb(0, 0, 0));
        // 4-bit pixels have no QImage format of their own here, so they are spread out to one byte
        // each. 1-bit rows have the same bit order in both and are copied as they are.
        QImage image(width, height, h.bits == 1 ? QImage::Format_Mono : QImage::Format_Indexed8);
        if (image.isNull())
            return image;
        image.setColorTable(table);
        for (int y = 0; y < height; y++) {
            const uchar *in = source(y);
            uchar *out = image.scanLine(y);
            if (h.bits == 1)
                memcpy(out, in, size_t((width + 7) / 8));
            else
                for (int x = 0; x < width; x++)
                    out[x] = uchar(PixelAt(in, x, h.bits));
        }
        return image;
    }
    if (h.bits == 24) {
        // BGR888 has the DIB's own byte order. Rows are copied one by one because the padding at
        // their ends may differ. If the image can't be allocated, the null image is returned.
        QImage image(width, height, QImage::Format_BGR888);
        for (int y = 0; !image.isNull() && y < height; y++)
            memcpy(image.scanLine(y), source(y), size_t(width) * 3);
        return image;
    }
    // In the order red, green, blue. Masks stored in the block lie directly behind the header;
    // without them, 16-bit pixels have 5 bits a channel and 32-bit pixels one byte each, with the
    // top byte ignored.
    uint32_t masks[3];
    if (HasMasks(h))
        for (int i = 0; i < 3; i++)
            masks[i] = U32(dib, h.size + 4 * i);
    else if (h.bits == 16)
        masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
    else
        masks[0] = 0xFF0000, masks[1] = 0x00FF00, masks[2] = 0x0000FF;
    Channel red(masks[0]), green(masks[1]), blue(masks[2]);
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; !image.isNull() && y < height; y++) {
        const uchar *in = source(y);
        QRgb *out = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; x++) {
            uint32_t pixel = h.bits == 16 ? qFromLittleEndian<quint16>(in + 2 * x) : qFromLittleEndian<quint32>(in + 4 * x);
            out[x] = qRgb(red.Of(pixel), green.Of(pixel), blue.Of(pixel));
        }
    }
    return image;
}

// Keeps the depth where a DIB can hold the format directly and converts first where it can't. Rows
// are written through DibRow, so the top row of the image ends up last in the block.
QByteArray BitmapToDib(const QImage &bitmap)
{
    if (bitmap.isNull())
        return QByteArray();
    QImage image = bitmap;
    int width = image.width(), height = image.height();
    switch (image.format()) {
    case QImage::Format_MonoLSB:
        // A DIB keeps the leftmost pixel in the highest bit, so images with the other bit order
        // are turned round first.
        image = image.convertToFormat(QImage::Format_Mono);
        Q_FALLTHROUGH();
    case QImage::Format_Mono:
    case QImage::Format_Indexed8: {
        int bits = image.depth();
        QVector<QRgb> table = image.colorTable();
        if (table.size() > (1 << bits))
            table.resize(1 << bits);
        QByteArray dib = NewDib(width, height, bits, table, kRgb);
        for (int y = 0; y < height; y++)
            memcpy(DibRow(dib, y), image.constScanLine(y), size_t((int64_t(width) * bits + 7) / 8));
        return dib;
    }
    case QImage::Format_Grayscale8: {
        // A DIB has no grey format; a table in which entry i is the grey level i lets the bytes be
        // copied unchanged.
        QVector<QRgb> ramp;
        for (int i = 0; i < 256; i++)
            ramp << qRgb(i, i, i);
        QByteArray dib = NewDib(width, height, 8, ramp, kRgb);
        for (int y = 0; y < height; y++)
            memcpy(DibRow(dib, y), image.constScanLine(y), size_t(width));
        return dib;
    }
    case QImage::Format_RGB555:
    case QImage::Format_RGB16: {
        // RGB16 has 6 bits for green, which uncompressed 16-bit DIBs can't express, so it needs
        // the masks. RGB555 is their usual layout and goes without; NewDib then ignores the masks.
        bool fields = image.format() == QImage::Format_RGB16;
        const uint32_t masks[3] = {0xF800, 0x07E0, 0x001F};
        QByteArray dib = NewDib(width, height, 16, {}, fields ? kBitFields : kRgb, masks);
        for (int y = 0; y < height; y++) {
            const quint16 *in = reinterpret_cast<const quint16 *>(image.constScanLine(y));
            uchar *out = DibRow(dib, y);
            for (int x = 0; x < width; x++)
                qToLittleEndian<quint16>(in[x], out + 2 * x);
        }
        return dib;
    }
    case QImage::Format_RGB888:
        image = image.convertToFormat(QImage::Format_BGR888);
        Q_FALLTHROUGH();
    case QImage::Format_BGR888: {
        QByteArray dib = NewDib(width, height, 24, {}, kRgb);
        for (int y = 0; y < height; y++)
            memcpy(DibRow(dib, y), image.constScanLine(y), size_t(width) * 3);
        return dib;
    }
    default: {
        // Alpha goes into the top byte of each pixel. DibToBitmap does not read it back, as it
        // produces images without alpha.
        image = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        QByteArray dib = NewDib(width, height, 32, {}, kRgb);
        for (int y = 0; y < height; y++) {
            const QRgb *in = reinterpret_cast<const QRgb *>(image.constScanLine(y));
            uchar *out = DibRow(dib, y);
            for (int x = 0; x < width; x++)
                qToLittleEndian<quint32>(in[x], out + 4 * x);
        }
        return dib;
    }
    }
}

// The palette matters only up to 8 bits a pixel, where each pixel is matched to its nearest entry.
// Deeper images become 24-bit DIBs, whatever palette is passed.
QByteArray BitmapToDibWithPalette(const QImage &bitmap, const QVector<QRgb> &palette)
{
    if (bitmap.isNull())
        return QByteArray();
    if (bitmap.depth() > 8) {
        QImage image = bitmap.convertToFormat(QImage::Format_BGR888);
        return BitmapToDib(image);
    }
    int bits = bitmap.depth() == 1 ? 1 : 8;
    QVector<QRgb> table = palette.isEmpty() ? bitmap.colorTable() : palette;
    // An index must fit the depth, so entries beyond 2 or 256 are dropped.
    if (table.size() > (1 << bits))
        table.resize(1 << bits);
    // A table of no entries would be written as a count of 0, which readers take for a full table,
    // and DibRow would then point past the rows. One black entry keeps the count at 1.
    if (table.isEmpty())
        table << qRgb(0, 0, 0);
    QByteArray dib = NewDib(bitmap.width(), bitmap.height(), bits, table, kRgb);
    QHash<QRgb, int> seen;
    for (int y = 0; y < bitmap.height(); y++) {
        uchar *out = DibRow(dib, y);
        for (int x = 0; x < bitmap.width(); x++) {
            // Forcing the alpha to opaque lets colours that differ only in alpha share one cache
            // entry.
            int index = NearestIndex(bitmap.pixel(x, y) | 0xFF000000u, table, seen);
            if (bits == 1)
                PutPixel(out, x, 1, index);
            else
                out[x] = uchar(index);
        }
    }
    return dib;
}

// Takes the nearest stored pixel and never mixes two, so it works on table indexes as well as on
// colours. Depth, coding, table and row direction stay the same. An empty array means failure.
QByteArray ResizeDib(const QByteArray &dib, int width, int height)
{
    WaitCursor wait;
    Header h;
    if (!ReadHeader(dib, &h) || !Drawable(dib, h)) {
        ClientDebugPrint(1, "lpTargetBits 为空.........");
        return QByteArray();
    }
    // A copy of the source header, so that RowBytes gives the new row size for the same depth.
    Header target = h;
    target.width = width;
    target.height = height;
    // The short header stores width and height in 16 bits, so larger targets are refused there.
    if (width < 1 || height < 1 || int64_t(width) * height > DIB_MAX_BYTES / 4 || (h.core && (width > 0xFFFF || height > 0xFFFF))) {
        ClientDebugPrint(1, "hTargetBitmap 为空.........");
        ClientDebugPrint(1, "Error:%d............\n", width < 1 || height < 1 ? EINVAL : ENOMEM);
        return QByteArray();
    }
    int64_t targetRowBytes = RowBytes(target);
    int64_t offset = BitsOffset(h);
    QByteArray out(int(offset + targetRowBytes * height), '\0');
    // Header, masks and table are taken over as they are; only the fields that depend on the size
    // are then rewritten.
    memcpy(out.data(), dib.constData(), size_t(offset));
    if (h.core) {
        PutU16(out, 4, uint16_t(width));
        PutU16(out, 6, uint16_t(height));
    } else {
        PutI32(out, 4, width);
        PutI32(out, 8, h.topDown ? -height : height);
        PutU32(out, 20, uint32_t(targetRowBytes * height));
    }
    const uchar *bits = reinterpret_cast<const uchar *>(dib.constData()) + offset;
    int64_t rowBytes = RowBytes(h);
    int bytesPerPixel = h.bits / 8;
    for (int y = 0; y < height; y++) {
        // Rows are taken as stored: the same order in both, whichever way they run.
        int64_t sy = std::min<int64_t>((2 * int64_t(y) + 1) * h.height / (2 * int64_t(height)), h.height - 1);
        const uchar *in = bits + sy * rowBytes;
        uchar *row = reinterpret_cast<uchar *>(out.data()) + offset + y * targetRowBytes;
        for (int x = 0; x < width; x++) {
            int64_t sx = std::min<int64_t>((2 * int64_t(x) + 1) * h.width / (2 * int64_t(width)), h.width - 1);
            // Below 8 bits several pixels share a byte, so they can't be copied as bytes.
            if (h.bits < 8)
                PutPixel(row, x, h.bits, PixelAt(in, sx, h.bits));
            else
                memcpy(row + x * bytesPerPixel, in + sx * bytesPerPixel, size_t(bytesPerPixel));
        }
    }
    return out;
}

// Scales one direction after the other, on floats. Grey images use a single channel and stay grey;
// others use four, and the result has alpha only if the source had it. An unusable source or size
// gives a null image.
QImage SmoothRescale(const QImage &source, int width, int height)
{
    if (source.isNull() || width < 1 || height < 1 || int64_t(width) * height > DIB_MAX_BYTES / 4)
        return QImage();
    bool grey = source.format() == QImage::Format_Grayscale8 ||
                (source.format() == QImage::Format_Indexed8 && source.isGrayscale());
    bool alpha = source.hasAlphaChannel();
    QImage in = source.convertToFormat(grey ? QImage::Format_Grayscale8 : QImage::Format_ARGB32);
    Plane plane{in.width(), in.height(), grey ? 1 : 4, {}};
    plane.values.resize(size_t(plane.width) * plane.height * plane.channels);
    for (int y = 0; y < plane.height; y++)
        for (int x = 0; x < plane.width; x++) {
            float *v = plane.At(x, y);
            if (grey) {
                v[0] = in.constScanLine(y)[x];
                continue;
            }
            QRgb c = reinterpret_cast<const QRgb *>(in.constScanLine(y))[x];
            v[0] = float(qRed(c)), v[1] = float(qGreen(c)), v[2] = float(qBlue(c)), v[3] = float(qAlpha(c));
        }
    // The pass that leaves the smaller picture between them goes first.
    bool acrossFirst = int64_t(width) * (plane.height + height) > int64_t(height) * (plane.width + width);
    if (acrossFirst)
        plane = Pass(Pass(plane, width, true), height, false);
    else
        plane = Pass(Pass(plane, height, false), width, true);

    QImage out(width, height, grey ? QImage::Format_Grayscale8 : (alpha ? QImage::Format_ARGB32 : QImage::Format_RGB888));
    for (int y = 0; !out.isNull() && y < height; y++) {
        uchar *row = out.scanLine(y);
        for (int x = 0; x < width; x++) {
            const float *v = plane.At(x, y);
            // Rounding can't leave the range of a byte, because Pass has already kept each value
            // within 0 to 255.
            auto level = [&](int c) { return int(std::lround(v[c])); };
            if (grey)
                row[x] = uchar(level(0));
            else if (alpha)
                reinterpret_cast<QRgb *>(row)[x] = qRgba(level(0), level(1), level(2), level(3));
            else
                row[3 * x] = uchar(level(0)), row[3 * x + 1] = uchar(level(1)), row[3 * x + 2] = uchar(level(2));
        }
    }
    return out;
}

// ---- CDib ------------------------------------------------------------------------

bool CDib::LoadFile(const QString &path)
{
    WaitCursor wait;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // 0x4D42 is the "BM" that a bitmap file starts with, read as a little-endian number.
    QByteArray head = file.read(kFileHeader);
    if (head.size() < kFileHeader || U16(head, 0) != 0x4D42)
        return false;
    // The length on disk, whatever bfSize says.
    qint64 length = file.size();
    // Checked before the rest is read, so an oversized file does not first fill memory.
    if (length - kFileHeader > DIB_MAX_BYTES + 65536)
        return false;
    QByteArray dib = file.read(length - kFileHeader);
    // Refuses a short read and any header but the 40-byte one, so ReadHeader can't fail below.
    if (dib.size() != length - kFileHeader || dib.size() < kInfoHeader || U32(dib, 0) != kInfoHeader)
        return false;
    Header h;
    ReadHeader(dib, &h);
    // Writes out the count that a 0 stands for, 256 for 8 bits, so that the header states its
    // table size. DibSize is then called for its side effect of filling in a missing image size.
    if (h.clrUsed == 0 && (h.bits == 1 || h.bits == 4 || h.bits == 8))
        PutU32(dib, 32, 1u << h.bits);
    DibSize(dib);
    return MakeFromPackedDib(dib);
}

// On failure the picture held before normally stays, since Replace runs only once the block has
// passed its checks and any resizing.
bool CDib::MakeFromPackedDib(const QByteArray &source)
{
    QByteArray dib = source;
    Header h;
    if (!ReadHeader(dib, &h) || !Drawable(dib, h))
        return false;
    // Square pixels: the height follows the two resolutions. Both must be
    // known, else a zero one would take the picture's every row away.
    if (!h.core && h.xPels > 0 && h.yPels > 0 && h.xPels != h.yPels) {
        // With 200 pixels a metre across and 100 down, each pixel is twice as high as it is wide,
        // so 100 rows become 200. The width stays.
        int64_t rows = h.height * h.xPels / h.yPels;
        if (rows < 1 || rows > INT32_MAX)
            return false;
        // Both resolutions are made equal before resizing, which copies the header. Otherwise the
        // result would be stretched again when passed through here once more.
        PutI32(dib, 28, h.xPels);
        dib = ResizeDib(dib, int(h.width), int(rows));
        if (dib.isEmpty())
            return false;
    }
    Replace(dib);
    return !m_Bitmap.isNull();
}

// The palette and the image are derived from the bytes and must change with them, so new pictures
// enter the object through here.
void CDib::Replace(const QByteArray &dib)
{
    m_Dib = dib;
    m_Palette = CreateDibPalette(m_Dib);
    m_Bitmap = DibToBitmap(m_Dib);
}

// Without a palette the image's own colour table is used. The result is independent of the QImage
// passed in.
bool CDib::CreateFromBitmap(const QImage &bitmap, const QVector<QRgb> *palette)
{
    QByteArray dib = BitmapToDibWithPalette(bitmap, palette ? *palette : QVector<QRgb>());
    if (dib.isEmpty())
        return false;
    Replace(dib);
    return true;
}

void CDib::Zoom(double fx, double fy)
{
    WaitCursor wait;
    // The new size is rounded down: a width of 3 at 0.5 gives 1. A size that reaches 0 fails in
    // SmoothRescale, and the picture stays as it was.
    int width = int(GetWidth() * fx), height = int(GetHeight() * fy);
    QImage scaled = SmoothRescale(m_Bitmap, width, height);
    if (scaled.isNull()) {
        ClientDebugPrint(1, "SmoothZoom image failed.FreeImage!!!\n");
        return;
    }
    // The depth may change: a colour picture comes back with 24 bits a pixel, and a grey one with
    // 8 bits and a full grey table.
    Replace(BitmapToDib(scaled));
}

bool CDib::Draw(QPainter &painter, int x, int y, QPainter::CompositionMode mode) const
{
    if (m_Bitmap.isNull())
        return false;
    // The painter belongs to the caller, so its composition mode is put back after drawing, here
    // and in StretchDraw.
    QPainter::CompositionMode old = painter.compositionMode();
    painter.setCompositionMode(mode);
    painter.drawImage(QPoint(x, y), m_Bitmap);
    painter.setCompositionMode(old);
    return true;
}

bool CDib::StretchDraw(QPainter &painter, int x, int y, int width, int height, int sx, int sy, int sw, int sh,
                       QPainter::CompositionMode mode) const
{
    if (m_Bitmap.isNull())
        return false;
    QPainter::CompositionMode old = painter.compositionMode();
    painter.setCompositionMode(mode);
    // The part of the picture given by sx, sy, sw and sh is scaled to fill the target rectangle.
    painter.drawImage(QRect(x, y, width, height), m_Bitmap, QRect(sx, sy, sw, sh));
    painter.setCompositionMode(old);
    return true;
}

// Leaves the object empty but usable: Draw and StretchDraw return false until a new picture is
// set.
void CDib::FreeDib()
{
    m_Dib.clear();
    m_Palette.clear();
    m_Bitmap = QImage();
}

} // namespace clientui
