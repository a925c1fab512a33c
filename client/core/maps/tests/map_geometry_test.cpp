// The canvas arithmetic: zoom steps and their limits, pan bounds, where
// picture pixels land in the window and back at every zoom level, the part a
// repaint draws, and the picture size limit.
#include <math.h>

#include <gtest/gtest.h>

#include "MapGeometry.h"

using namespace clientcore;

TEST(MapZoom, StepsStopAtTheirLimitsAndUndoEachOther)
{
    int level = 0, in = 0;
    while (MapMayZoomIn(level) && in < 100)
        ++level, ++in;
    EXPECT_EQ(7, in);
    EXPECT_NEAR(4.768, MapZoomFactor(level), 0.001);
    int out = 0;
    level = 0;
    while (MapMayZoomOut(level) && out < 100)
        --level, ++out;
    EXPECT_EQ(10, out);
    EXPECT_NEAR(0.107, MapZoomFactor(level), 0.001);
    // Any mix of steps that returns to level 0 is 1.0 exactly.
    EXPECT_EQ(1.0, MapZoomFactor(0));
    EXPECT_DOUBLE_EQ(1.25 * 1.25 * 1.25, MapZoomFactor(3));
    EXPECT_DOUBLE_EQ(0.8 * 0.8, MapZoomFactor(-2));
}

TEST(MapPan, OneAxisStaysWithinThePicture)
{
    const struct {
        int offset, move, window, picture, total;
    } cases[] = {
        {0, -50, 800, 1000, -50},      // free drag to the left
        {-150, -100, 800, 1000, -200}, // the right edge reaches the window's
        {-200, -1, 800, 1000, -200},   // and stays there
        {-100, 300, 800, 1000, 0},     // to the right: stops at 0
        {0, 40, 800, 1000, 0},
        {0, -300, 800, 800, 0},        // a picture that fits never moves
        {-120, 30, 800, 500, 0},       // an old offset of a fitting picture goes to 0
        {-100, 20, 800, 1000, -80},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.total, MapPanAxis(c.offset, c.move, c.window, c.picture))
            << c.offset << " + " << c.move << " in " << c.window << " of " << c.picture;
}

TEST(MapPlaces, PicturePixelsRoundTripAtEveryZoomAndOffset)
{
    const QPoint marks[] = {{0, 0}, {37, 911}, {3999, 2999}, {1234, 5}};
    const QPoint offsets[] = {{0, 0}, {-417, -33}, {-7, -1999}};
    for (int level = -10; level <= 7; ++level) {
        const double zoom = MapZoomFactor(level);
        for (QPoint mark : marks)
            for (QPoint offset : offsets) {
                QPoint client = MapPictureToClient(mark, zoom, offset);
                EXPECT_LE(abs(client.x() - (int)lround(mark.x() * zoom) - offset.x()), 0);
                QPoint back = MapClientToPicture(client, zoom, offset);
                // Below zoom 1 a window pixel covers several picture pixels.
                const int slack = zoom >= 1.0 ? 0 : (int)ceil(0.5 / zoom);
                EXPECT_LE(abs(back.x() - mark.x()), slack) << level;
                EXPECT_LE(abs(back.y() - mark.y()), slack) << level;
            }
    }
    // A place taken in the window comes back within a pixel.
    QPoint place = MapClientToPicture(QPoint(500, 300), MapZoomFactor(3), QPoint(-250, -80));
    QPoint shown = MapPictureToClient(place, MapZoomFactor(3), QPoint(-250, -80));
    EXPECT_LE((shown - QPoint(500, 300)).manhattanLength(), 2);
}

TEST(MapPlaces, OffsetsScaleTowardZeroAndIconsStayInTheWindow)
{
    EXPECT_EQ(-125, MapScaleOffset(-100, 1.25));
    EXPECT_EQ(-80, MapScaleOffset(-101, 0.8));
    EXPECT_EQ(-99, MapScaleOffset(-99, 1.0));
    EXPECT_EQ(QPoint(0, 0), MapClampIcon(QPoint(-30, -4), QSize(800, 600)));
    EXPECT_EQ(QPoint(680, 540), MapClampIcon(QPoint(900, 700), QSize(800, 600)));
    EXPECT_EQ(QPoint(0, 0), MapClampIcon(QPoint(10, 10), QSize(100, 50)));   // a window smaller than an icon
    // The icon's caption: centred with a shift, from 0 when it is too wide.
    EXPECT_EQ(40, MapIconPictureX(120));
    EXPECT_EQ(0, MapIconPictureX(30));
    EXPECT_EQ(52, MapCaptionX(120, 4));
    EXPECT_EQ(40, MapCaptionX(120, 3));
    EXPECT_EQ(0, MapCaptionX(120, 40));
}

TEST(MapDraw, OnlyTheVisiblePartIsDrawn)
{
    // 4000 x 3000 at the seventh step into a 1600 x 900 window.
    const double zoom = MapZoomFactor(7);
    MapDrawPart part = MapVisiblePart(QSize(4000, 3000), zoom, QPoint(-5000, -2000), QSize(1600, 900));
    ASSERT_FALSE(part.Empty());
    EXPECT_EQ(QRectF(0, 0, 1600, 900), part.target);
    // The cut zoomed size scales a hair below the factor.
    EXPECT_NEAR(5000 / zoom, part.source.x(), 0.05);
    EXPECT_NEAR(1600 / zoom, part.source.width(), 0.05);
    // A picture smaller than the window: drawn whole at its offset.
    part = MapVisiblePart(QSize(400, 300), 1.0, QPoint(0, 0), QSize(800, 600));
    EXPECT_EQ(QRectF(0, 0, 400, 300), part.target);
    EXPECT_EQ(QRectF(0, 0, 400, 300), part.source);
    // Panned out of sight, or nothing to draw.
    EXPECT_TRUE(MapVisiblePart(QSize(400, 300), 1.0, QPoint(-400, 0), QSize(800, 600)).Empty());
    EXPECT_TRUE(MapVisiblePart(QSize(0, 0), 1.0, QPoint(0, 0), QSize(800, 600)).Empty());
}

TEST(MapPictureLimit, DecodedSizeWithinOneHundredTwentyEightMegabytes)
{
    const struct {
        long long width, height;
        bool fits;
    } cases[] = {
        {4000, 3000, true},
        {8192, 4096, true},          // exactly 128 MiB
        {8193, 4096, false},
        {65535, 65535, false},
        {1LL << 40, 1LL << 40, false},   // no overflow
        {0, 100, false},
        {-1, 100, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.fits, MapPictureFits(c.width, c.height)) << c.width << " x " << c.height;
}
