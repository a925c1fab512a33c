// DIB pictures: BMP files written here load as their header says (or are
// refused), keep their pixels at every depth, come out with square pixels,
// resize by nearest pixels, zoom as ImageMagick's Catmull-Rom does, and draw.
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "CDib.h"

using namespace clientui;

namespace {

// Builds BMP files byte by byte from a BmpSpec and compares what CDib and the packed DIB functions
// make of them with colours worked out separately. Bmp writes headers, colour table and rows using
// Pattern, Index and TableEntry, and Expected gives the colour that should come back from the same
// three. DibFiles puts such files in a temporary directory for the loading and zoom tests. The
// plain Dib tests start from small QImages instead, and cover conversion, resizing and drawing.
struct BmpSpec {
    int width = 4, height = 3, bits = 24;
    // Equal values mean square pixels, so a default file keeps its height of 3.
    int xPels = 2835, yPels = 2835;
    bool topDown = false;
    bool core = false;
    int bfSizeDelta = 0;  // added to the true length in bfSize
    int cut = 0;          // bytes left off the end
    const char *magic = "BM";
    uint32_t compression = 0;
};

// Writes the low byte first whatever the byte order of the host, as BMP fields require.
void Put16(QByteArray &b, uint16_t v)
{
    char c[2];
    qToLittleEndian<quint16>(v, c);
    b.append(c, 2);
}

void Put32(QByteArray &b, uint32_t v)
{
    char c[4];
    qToLittleEndian<quint32>(v, c);
    b.append(c, 4);
}

// The colour of the test pattern at (x, y), counted from the top.
QRgb Pattern(int x, int y) { return qRgb((x * 60 + 10) & 0xFF, (y * 70 + 20) & 0xFF, ((x + y) * 30 + 5) & 0xFF); }

// An index for palettised depths: a pattern of its own.
int Index(int x, int y, int bits) { return (x + 2 * y) % (1 << bits); }

// The odd factors keep all 256 entries distinct, so a wrong index shows up as a wrong colour.
// Entry 1 is (13, 248, 29); entry 20 wraps to (4, 115, 68).
QRgb TableEntry(int i) { return qRgb(i * 13 & 0xFF, 255 - (i * 7 & 0xFF), i * 29 & 0xFF); }

QByteArray Bmp(const BmpSpec &s)
{
    QByteArray info;
    // Palettised depths get a full table, for instance 16 entries at 4 bits; deeper pictures get
    // none.
    int colours = s.bits <= 8 ? 1 << s.bits : 0;
    if (s.core) {
        Put32(info, 12);
        Put16(info, uint16_t(s.width));
        Put16(info, uint16_t(s.height));
        Put16(info, 1);
        Put16(info, uint16_t(s.bits));
    } else {
        Put32(info, 40);
        Put32(info, uint32_t(s.width));
        // A negative height, stored as its two's complement, is how a BMP says that its first row
        // is the top one.
        Put32(info, uint32_t(s.topDown ? -s.height : s.height));
        Put16(info, 1);
        Put16(info, uint16_t(s.bits));
        Put32(info, s.compression);
        Put32(info, 0); // biSizeImage left for the reader
        Put32(info, uint32_t(s.xPels));
        Put32(info, uint32_t(s.yPels));
        Put32(info, 0); // biClrUsed left for the reader
        Put32(info, 0);
    }
    for (int i = 0; i < colours; i++) {
        QRgb c = TableEntry(i);
        // Table entries are stored blue, green, red; the 40-byte header also wants a fourth,
        // reserved byte, which the 12-byte core header does not have.
        info.append(char(qBlue(c))).append(char(qGreen(c))).append(char(qRed(c)));
        if (!s.core)
            info.append('\0');
    }
    // Rows are padded to whole groups of four bytes: 13 pixels at 24 bits need 39 bytes and take
    // (312 + 31) / 32 * 4 = 40.
    int rowBytes = (s.bits * s.width + 31) / 32 * 4;
    QByteArray pixels;
    for (int r = 0; r < s.height; r++) {
        // Bottom-up files start with the lowest row: at height 3, r = 0 writes y = 2.
        int y = s.topDown ? r : s.height - 1 - r;
        QByteArray row(rowBytes, '\0');
        for (int x = 0; x < s.width; x++) {
            QRgb c = Pattern(x, y);
            switch (s.bits) {
            case 1:
            case 4:
            case 8: {
                int bit = x * s.bits;
                // The leftmost pixel takes the highest bits of its byte. At 4 bits, x = 0 shifts
                // by 4 and x = 1 by 0, so both share byte 0; the OR keeps the pixel already there.
                row[bit / 8] = char(row[bit / 8] | (Index(x, y, s.bits) << (8 - s.bits - bit % 8)));
                break;
            }
            case 16: {
                // Five bits a channel with red highest; the top bit of the word stays 0.
                uint16_t v = uint16_t((qRed(c) >> 3) << 10 | (qGreen(c) >> 3) << 5 | qBlue(c) >> 3);
                qToLittleEndian<quint16>(v, row.data() + 2 * x);
                break;
            }
            case 24:
                row[3 * x] = char(qBlue(c)), row[3 * x + 1] = char(qGreen(c)), row[3 * x + 2] = char(qRed(c));
                break;
            case 32:
                // Clears the alpha that qRgb sets, so the fourth byte of each pixel in the file is
                // 0.
                qToLittleEndian<quint32>(c & 0xFFFFFFu, row.data() + 4 * x);
                break;
            }
        }
        pixels += row;
    }
    QByteArray file(s.magic, 2);
    uint32_t length = uint32_t(14 + info.size() + pixels.size());
    // Only the stated length changes here, not the bytes written; a negative delta wraps in
    // unsigned arithmetic and still comes out as length minus that amount.
    Put32(file, length + uint32_t(s.bfSizeDelta));
    Put32(file, 0);
    // Offset of the pixels from the start of the file: the 14-byte file header, then the info
    // header and colour table.
    Put32(file, uint32_t(14 + info.size()));
    file += info + pixels;
    file.chop(s.cut);
    return file;
}

// Mirrors what Bmp stored, not the pure pattern: at 16 bits a channel of 10 is cut to 1 and comes
// back as 1 * 255 / 31 = 8.
QRgb Expected(const BmpSpec &s, int x, int y)
{
    if (s.bits <= 8)
        return TableEntry(Index(x, y, s.bits));
    QRgb c = Pattern(x, y);
    if (s.bits == 16) // five bits a channel, scaled back to eight
        return qRgb((qRed(c) >> 3) * 255 / 31, (qGreen(c) >> 3) * 255 / 31, (qBlue(c) >> 3) * 255 / 31);
    return c;
}

class DibFiles : public ::testing::Test {
protected:
    QString Write(const QByteArray &bytes, const QString &name = "p.bmp")
    {
        QString path = m_Dir.filePath(name);
        QFile f(path);
        // EXPECT is used because ASSERT cannot stand in a function that returns a value. The file
        // is closed, and so flushed, when f goes out of scope, before the caller loads it.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        return path;
    }
    QTemporaryDir m_Dir;
};

TEST_F(DibFiles, FilesLoadAsTheirHeaderSaysOrAreRefused)
{
    auto with = [](std::function<void(BmpSpec &)> change) {
        BmpSpec s;
        change(s);
        return s;
    };
    // Worked heights: 3 * 5670 / 2835 = 6, and 5 * 1000 / 2000 = 2.5, which becomes 2. In the last
    // case 3 * 0x7FFFFFFF no longer fits a 32-bit int. The run-length case changes only the header
    // field; its pixel bytes stay plain.
    struct Case {
        const char *what;
        BmpSpec spec;
        bool loads;
        int width, height;
    } cases[] = {
        {"plain", BmpSpec(), true, 4, 3},
        {"bfSize too large", with([](BmpSpec &s) { s.bfSizeDelta = 500; }), true, 4, 3},
        {"bfSize too small", with([](BmpSpec &s) { s.bfSizeDelta = -30; }), true, 4, 3},
        {"core header", with([](BmpSpec &s) { s.core = true; }), false, 0, 0},
        {"not BM", with([](BmpSpec &s) { s.magic = "BA"; }), false, 0, 0},
        {"rows cut short", with([](BmpSpec &s) { s.cut = 5; }), false, 0, 0},
        {"run-length coded", with([](BmpSpec &s) { s.bits = 8; s.compression = 1; }), false, 0, 0},
        // Square pixels: the height follows X / Y, truncated.
        {"twice as many dots across", with([](BmpSpec &s) { s.xPels = 5670; s.yPels = 2835; }), true, 4, 6},
        {"half as many across", with([](BmpSpec &s) { s.height = 5; s.xPels = 1000; s.yPels = 2000; }), true, 4, 2},
        {"no vertical resolution", with([](BmpSpec &s) { s.xPels = 2835; s.yPels = 0; }), true, 4, 3},
        // A zero resolution across would leave no rows at all.
        {"no horizontal resolution", with([](BmpSpec &s) { s.xPels = 0; s.yPels = 2835; }), true, 4, 3},
        {"a height over any limit", with([](BmpSpec &s) { s.xPels = 0x7FFFFFFF; s.yPels = 1; }), false, 0, 0},
    };
    for (const Case &c : cases) {
        // A new CDib for each case, so a refused file must leave it at 0 x 0 with an empty bitmap.
        CDib dib;
        bool loaded = dib.LoadFile(Write(Bmp(c.spec)));
        EXPECT_EQ(loaded, c.loads) << c.what;
        EXPECT_EQ(dib.GetWidth(), c.width) << c.what;
        EXPECT_EQ(dib.GetHeight(), c.height) << c.what;
        EXPECT_EQ(dib.Bitmap().height(), c.height) << c.what;
    }

    CDib dib;
    EXPECT_FALSE(dib.LoadFile(m_Dir.filePath("missing.bmp")));
    // A refused file leaves the picture loaded before.
    ASSERT_TRUE(dib.LoadFile(Write(Bmp(BmpSpec()))));
    BmpSpec core;
    core.core = true;
    EXPECT_FALSE(dib.LoadFile(Write(Bmp(core), "core.bmp")));
    EXPECT_EQ(dib.GetWidth(), 4);
    // Pattern counts y from the top, so (1, 2) lies in the bottom row, which is the first one in
    // the file.
    EXPECT_EQ(dib.Bitmap().pixel(1, 2), Pattern(1, 2));
}

TEST_F(DibFiles, EveryDepthKeepsItsPixelsAndItsColourTable)
{
    for (int bits : {1, 4, 8, 16, 24, 32}) {
        for (bool topDown : {false, true}) {
            BmpSpec s;
            s.width = 13; // rows padded at every depth
            s.height = 5;
            s.bits = bits;
            s.topDown = topDown;
            CDib dib;
            ASSERT_TRUE(dib.LoadFile(Write(Bmp(s)))) << bits;
            // The OR sets alpha on the loaded pixel, because a 32-bit file carries 0 there while
            // Expected is opaque.
            for (int y = 0; y < s.height; y++)
                for (int x = 0; x < s.width; x++)
                    ASSERT_EQ(dib.Bitmap().pixel(x, y) | 0xFF000000u, Expected(s, x, y))
                        << bits << " bits at " << x << "," << y << (topDown ? " top-down" : "");
            // The reader fills in what the file left 0: the colour count and the image size.
            EXPECT_EQ(DibNumColors(dib.Dib()), bits <= 8 ? 1 << bits : 0) << bits;
            EXPECT_EQ(dib.Palette().size(), bits <= 8 ? 1 << bits : 0) << bits;
            // At 13 pixels a row takes 4 bytes at 1 bit, 8 at 4 bits, 40 at 24 bits and 52 at 32
            // bits.
            EXPECT_EQ(DibRowBytes(dib.Dib()), (bits * 13 + 31) / 32 * 4) << bits;
            QByteArray packed = dib.Dib();
            // A packed DIB is header, colour table and pixels with no file header, so the size
            // worked out from the header must equal the length of the array.
            EXPECT_EQ(DibSize(packed), packed.size()) << bits;
            EXPECT_EQ(DibBits(dib.Dib()), 40 + DibPaletteSize(dib.Dib())) << bits;
        }
    }
}

TEST(Dib, PicturesGoBackToPackedDibsAndResizeByNearestPixels)
{
    // A 2 x 2 palettised picture and a true-colour one, each four times as wide and twice as high.
    QImage indexed(2, 2, QImage::Format_Indexed8);
    // Exactly four entries, which is the colour count expected below instead of the 256 that 8
    // bits could hold.
    indexed.setColorTable({qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(9, 9, 9)});
    for (int i = 0; i < 4; i++)
        indexed.setPixel(i % 2, i / 2, uint(i));
    QImage colour(2, 2, QImage::Format_RGB32);
    colour.setPixel(0, 0, qRgb(1, 2, 3));
    colour.setPixel(1, 0, qRgb(40, 50, 60));
    colour.setPixel(0, 1, qRgb(200, 100, 0));
    colour.setPixel(1, 1, qRgb(7, 77, 177));
    for (const QImage &source : {indexed, colour}) {
        QByteArray dib = BitmapToDib(source);
        ASSERT_FALSE(dib.isEmpty());
        EXPECT_EQ(DibNumColors(dib), source.depth() <= 8 ? 4 : 0);
        QByteArray big = ResizeDib(dib, 8, 4);
        ASSERT_EQ(DibWidth(big), 8);
        ASSERT_EQ(DibHeight(big), 4);
        EXPECT_EQ(CreateDibPalette(big), CreateDibPalette(dib));
        QImage out = DibToBitmap(big);
        // Each source pixel becomes a block 4 wide and 2 high: output (5, 1) comes from source (1,
        // 0).
        for (int y = 0; y < 4; y++)
            for (int x = 0; x < 8; x++)
                ASSERT_EQ(out.pixel(x, y), source.pixel(x / 4, y / 2)) << x << "," << y;
    }
    // A zero width and an array too short to hold a header both give an empty result.
    EXPECT_TRUE(ResizeDib(BitmapToDib(colour), 0, 4).isEmpty());
    EXPECT_TRUE(ResizeDib(QByteArray("short"), 4, 4).isEmpty());

    // With a palette, colours map to its nearest entry; deep pictures become 24-bit.
    CDib dib;
    QVector<QRgb> two = {qRgb(0, 0, 0), qRgb(255, 255, 255)};
    QImage grey(2, 1, QImage::Format_Indexed8);
    // Neither grey is in the two-colour palette: 30 lies nearer to black and 220 nearer to white.
    grey.setColorTable({qRgb(30, 30, 30), qRgb(220, 220, 220)});
    grey.setPixel(0, 0, 0);
    grey.setPixel(1, 0, 1);
    ASSERT_TRUE(dib.CreateFromBitmap(grey, &two));
    EXPECT_EQ(dib.Bitmap().pixel(0, 0), qRgb(0, 0, 0));
    EXPECT_EQ(dib.Bitmap().pixel(1, 0), qRgb(255, 255, 255));
    ASSERT_TRUE(dib.CreateFromBitmap(colour));
    // The bit count sits 14 bytes into the header, after the size, width and height of four bytes
    // each and the two-byte plane count.
    EXPECT_EQ(qFromLittleEndian<quint16>(dib.Dib().constData() + 14), 24);
    EXPECT_TRUE(dib.Palette().isEmpty());
    // A null image is refused and the 2-pixel picture from before stays in place.
    EXPECT_FALSE(dib.CreateFromBitmap(QImage()));
    EXPECT_EQ(dib.GetWidth(), 2);
}

// The largest difference of any channel between two pictures of one size.
int MaxDifference(const QImage &a, const QImage &b)
{
    // Walks the size of a, so b must be at least as large; alpha is not compared.
    int worst = 0;
    for (int y = 0; y < a.height(); y++)
        for (int x = 0; x < a.width(); x++) {
            QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q))});
        }
    return worst;
}

TEST_F(DibFiles, ZoomMatchesImageMagicksCatmullRomWithinOneLevel)
{
    QString convert = QStandardPaths::findExecutable("convert");
    if (convert.isEmpty())
        GTEST_SKIP() << "ImageMagick's convert is not installed";
    QImage gradient(40, 30, QImage::Format_RGB32), checks(40, 30, QImage::Format_RGB32);
    for (int y = 0; y < 30; y++)
        for (int x = 0; x < 40; x++) {
            // The largest values are 234, 232 and 255, so no channel wraps inside qRgb.
            gradient.setPixel(x, y, qRgb(x * 6, y * 8, 255 - x * 3));
            // Squares of three pixels with hard edges, where Catmull-Rom overshoots and results
            // have to be clamped to 0..255.
            checks.setPixel(x, y, ((x / 3 + y / 3) % 2) ? qRgb(250, 240, 10) : qRgb(5, 20, 200));
        }
    struct Case {
        const char *name;
        QImage picture;
        double fx, fy;
    } cases[] = {
        {"gradient", gradient, 1.5, 1.5},
        {"checks", checks, 1.5, 1.5},
        {"checks smaller", checks, 0.5, 0.7},
    };
    for (const Case &c : cases) {
        CDib dib;
        ASSERT_TRUE(dib.CreateFromBitmap(c.picture));
        QString in = m_Dir.filePath(QString(c.name) + ".png"), out = m_Dir.filePath(QString(c.name) + "-im.png");
        // PNG is lossless, so both programs start from the same pixels.
        ASSERT_TRUE(c.picture.save(in));
        // Truncated sizes, 60 x 45 for a factor of 1.5; Zoom has to arrive at the same ones before
        // pixels can be compared.
        int w = int(40 * c.fx), h = int(30 * c.fy);
        QProcess im;
        // The "!" makes ImageMagick take the size exactly instead of keeping the aspect ratio,
        // which matters where the two factors differ.
        im.start(convert, {in, "-filter", "Catrom", "-resize", QString("%1x%2!").arg(w).arg(h), out});
        ASSERT_TRUE(im.waitForFinished(20000));
        ASSERT_EQ(im.exitCode(), 0) << im.readAllStandardError().toStdString();
        dib.Zoom(c.fx, c.fy);
        ASSERT_EQ(dib.GetWidth(), w) << c.name;
        ASSERT_EQ(dib.GetHeight(), h) << c.name;
        QImage theirs(out);
        ASSERT_EQ(theirs.size(), QSize(w, h));
        EXPECT_LE(MaxDifference(dib.Bitmap(), theirs), 1) << c.name;
    }

    // By 1.0 nothing changes; to nothing the picture stays.
    CDib dib;
    ASSERT_TRUE(dib.CreateFromBitmap(gradient));
    dib.Zoom(1.0, 1.0);
    EXPECT_EQ(dib.GetWidth(), 40);
    EXPECT_EQ(MaxDifference(dib.Bitmap(), gradient), 0);
    // 40 * 0.01 truncates to no columns at all, so the call must leave the picture as it was.
    dib.Zoom(0.01, 1.0);
    EXPECT_EQ(dib.GetWidth(), 40);
}

TEST(Dib, DrawsWholeAndStretched)
{
    QImage two(2, 1, QImage::Format_RGB32);
    two.setPixel(0, 0, qRgb(255, 0, 0));
    two.setPixel(1, 0, qRgb(0, 0, 255));
    CDib dib;
    QImage target(6, 4, QImage::Format_RGB32);
    target.fill(Qt::white);
    {
        // The painter lives in its own block so that it has finished with target before the pixels
        // are read.
        QPainter painter(&target);
        EXPECT_FALSE(dib.Draw(painter, 0, 0)); // nothing loaded
        ASSERT_TRUE(dib.CreateFromBitmap(two));
        // Drawn whole at (1, 1), the 2 x 1 picture covers (1, 1) in red and (2, 1) in blue.
        EXPECT_TRUE(dib.Draw(painter, 1, 1));
        // The right half of the picture over the bottom-right 2 x 2.
        EXPECT_TRUE(dib.StretchDraw(painter, 4, 2, 2, 2, 1, 0, 1, 1));
    }
    EXPECT_EQ(target.pixel(1, 1), qRgb(255, 0, 0));
    EXPECT_EQ(target.pixel(2, 1), qRgb(0, 0, 255));
    EXPECT_EQ(target.pixel(0, 0), qRgb(255, 255, 255));
    for (QPoint p : {QPoint(4, 2), QPoint(5, 2), QPoint(4, 3), QPoint(5, 3)})
        EXPECT_EQ(target.pixel(p), qRgb(0, 0, 255));
    dib.FreeDib();
    EXPECT_EQ(dib.GetWidth(), 0);
    EXPECT_TRUE(dib.Bitmap().isNull());
}

} // namespace
