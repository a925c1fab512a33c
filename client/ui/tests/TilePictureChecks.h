// Picture checks of a video tile that hold on either surface: the offscreen
// suite runs them on the raster surface, the Xvfb suite on both.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <QSignalSpy>
#include <QTest>

#include "CClientContext.h"
#include "TileTestSupport.h"

namespace tiletest {

// The process-wide zoom factor and stream-information switch live in the
// client's context; restored when the object goes.
class TileGlobals {
public:
    TileGlobals(double zoomFactor, int showStreamInfo)
    {
        if (!clientcore::CClientContext::Get())
            own_ = std::make_unique<clientcore::CClientContext>(dir_.path());
        clientcore::CClientContext::Get()->dZoomFactor = zoomFactor;
        clientcore::CClientContext::Get()->bShowStreamInfo = showStreamInfo;
    }
    ~TileGlobals()
    {
        clientcore::CClientContext::Get()->dZoomFactor = 1.0;
        clientcore::CClientContext::Get()->bShowStreamInfo = 1;
    }

private:
    testsupport::TempDir dir_{"tilezoom"};
    std::unique_ptr<clientcore::CClientContext> own_;
};

// A tile of w x h bound to a fake camera as its exclusive viewer, started.
inline std::unique_ptr<clientui::CVideoTile> FakeTile(int renderMode, FakeTileCamera &camera, int w, int h)
{
    auto tile = std::make_unique<clientui::CVideoTile>(renderMode);
    tile->resize(w, h);
    tile->show();
    EXPECT_EQ(0, tile->Ctrl().AttachCamera("rtsp://a/main0", &camera, 0));
    tile->Ctrl().StartVideo(0, 0);
    return tile;
}

// x2 on a four-colour frame shows one quadrant, chosen by the zoom point.
inline void CheckZoomShowsOneQuadrant(int renderMode)
{
    const int fw = 64, fh = 48;
    const QColor tl(220, 30, 30), tr(30, 200, 40), bl(40, 40, 210), br(230, 230, 230);
    const auto frame = MakeFrame(renderMode, fw, fh, [&](int x, int y) {
        return y < fh / 2 ? (x < fw / 2 ? tl : tr) : (x < fw / 2 ? bl : br);
    });
    TileGlobals globals(2.0, 0);
    struct Case {
        QPoint point;
        QColor want;
    } cases[] = {{{0, 0}, tl}, {{320, 0}, tr}, {{0, 240}, bl}, {{320, 240}, br}};
    for (const Case &c : cases) {
        FakeTileCamera camera;
        auto owned = FakeTile(renderMode, camera, 320, 240);
        clientui::CVideoTile &tile = *owned;
        tile.Ctrl().SetZoomPoint(c.point.x(), c.point.y(), 320, 240);
        tile.Ctrl().SetZoomActive(1);
        ASSERT_TRUE(ShowFrame(tile, camera, frame, fw, fh));
        const QImage shown = tile.GrabPicture();
        // 30 pixels in: the GL surface filters between texels (chroma ones are 20 pixels wide here).
        for (QPoint p : {QPoint(30, 30), QPoint(290, 30), QPoint(160, 120), QPoint(30, 210), QPoint(290, 210)})
            EXPECT_TRUE(Near(shown.pixelColor(p), c.want, 12))
                << "surface " << renderMode << " zoom at " << c.point.x() << "," << c.point.y() << ": pixel "
                << p.x() << "," << p.y() << " is " << Text(shown.pixelColor(p)) << ", not " << Text(c.want);
        tile.Ctrl().DetachCamera();
    }
}

// The motion grid is drawn over the picture (not the client area): blue cell
// borders at the computed places, black cell centres and bars.
inline void CheckGridOverThePicture(int renderMode)
{
    struct Case {
        int w, h, aspect;
    } cases[] = {{330, 250, clientcore::ASPECT_FILL}, {400, 400, clientcore::ASPECT_16_9}};
    const auto frame = MakeFrame(renderMode, 64, 48, [](int, int) { return QColor(0, 0, 0); });
    TileGlobals globals(1.0, 0);
    for (const Case &c : cases) {
        FakeTileCamera camera;
        auto owned = FakeTile(renderMode, camera, c.w, c.h);
        clientui::CVideoTile &tile = *owned;
        tile.Ctrl().SetAspectMode(c.aspect);
        tile.Ctrl().FillMotionGrid(1);
        tile.Ctrl().SetMotionDetect(1, nullptr);
        ASSERT_TRUE(ShowFrame(tile, camera, frame, 64, 48));
        const QImage shown = tile.GrabPicture();
        clientcore::TileRect picture;
        clientcore::GetDisplayRect(c.aspect, c.w, c.h, 64, 48, &picture);
        const QColor blue(0, 0, 255);
        int checked = 0;
        for (int r : {0, 11, 23})
            for (int col : {0, 16, 31}) {
                const clientcore::TileRect b = clientcore::GridCellRect(picture, col, r);
                const int mx = (b.left + b.right) / 2, my = (b.top + b.bottom) / 2;
                for (QPoint p : {QPoint(b.left, my), QPoint(b.right, my), QPoint(mx, b.top), QPoint(mx, b.bottom)})
                    EXPECT_TRUE(Near(shown.pixelColor(p), blue, 20))
                        << "surface " << renderMode << " " << c.w << "x" << c.h << " cell " << col << "," << r
                        << " edge " << p.x() << "," << p.y() << " is " << Text(shown.pixelColor(p));
                EXPECT_TRUE(Near(shown.pixelColor(mx, my + 2), Qt::black, 20))
                    << "surface " << renderMode << " cell centre " << col << "," << r;
                checked++;
            }
        EXPECT_EQ(9, checked);
        if (picture.top > 0)
            EXPECT_TRUE(Near(shown.pixelColor(c.w / 2, picture.top / 2), Qt::black, 20))
                << "the bar above the picture has no grid";
        tile.Ctrl().DetachCamera();
    }
}

// A drag marks exactly the cells whose centres lie inside, then signals its end.
inline void CheckDragMarksCells(int renderMode)
{
    FakeTileCamera camera;
    auto owned = FakeTile(renderMode, camera, 320, 240);
    clientui::CVideoTile &tile = *owned;
    const auto frame = MakeFrame(renderMode, 64, 48, [](int, int) { return QColor(0, 0, 0); });
    ASSERT_TRUE(ShowFrame(tile, camera, frame, 64, 48));
    tile.Ctrl().FillMotionGrid(0);
    tile.Ctrl().SetMotionDetect(1, nullptr);
    QSignalSpy done(&tile, &clientui::CVideoTile::motionGridChanged);
    // Cells of 10 x 10, centres at 5 + 10 k: from (12, 12) to (46, 26) holds
    // the centres of columns 1 to 4 and row 1 and 2.
    QTest::mousePress(&tile, Qt::LeftButton, Qt::NoModifier, QPoint(12, 12));
    QTest::mouseMove(&tile, QPoint(30, 20));
    QTest::mouseMove(&tile, QPoint(46, 26));
    QTest::mouseRelease(&tile, Qt::LeftButton, Qt::NoModifier, QPoint(46, 26));
    EXPECT_EQ(1, done.count());
    const std::string grid = tile.Ctrl().MotionGrid();
    for (int r = 0; r < clientcore::GRID_ROWS; r++)
        for (int c = 0; c < clientcore::GRID_COLUMNS; c++) {
            const bool inside = c >= 1 && c <= 4 && r >= 1 && r <= 2;
            EXPECT_EQ(inside ? '1' : '0', grid[size_t(r * clientcore::GRID_COLUMNS + c)]) << c << "," << r;
        }
    tile.Ctrl().DetachCamera();
}

// The test camera's box on a tile showing the camera at twice its size:
// found in the picture at that scale, and moved a second later.
inline void CheckMovingBox(int renderMode, const std::string &url, QImage *firstShown = nullptr)
{
    camlink::CIpCameraManager manager;
    LiveCamera live(manager, 1, url, renderMode);
    ASSERT_TRUE(live.get()) << "the motion mount did not open";
    clientui::CVideoTile tile(renderMode);
    tile.resize(640, 480);
    tile.show();
    tile.Ctrl().SetHideStatusText(1);
    ASSERT_EQ(0, tile.Ctrl().AttachCamera(url.c_str(), live.get(), 0));
    tile.Ctrl().StartVideo(0, 0);
    ASSERT_TRUE(PumpUntil([&] { return tile.Ctrl().FramesShown() >= 3; }, 15000)) << "no picture";
    const QRect picture(0, 0, 640, 480);
    const QImage first = tile.GrabPicture();
    const QRect a = WhiteBox(first, picture);
    ASSERT_FALSE(a.isNull()) << "no white box";
    EXPECT_NEAR(120, a.width(), 8) << "the 60-pixel box at the tile's scale of 2";
    EXPECT_NEAR(120, a.height(), 8);
    if (firstShown)
        *firstShown = first;
    PumpFor(1000);
    const QRect b = WhiteBox(tile.GrabPicture(), picture);
    ASSERT_FALSE(b.isNull());
    EXPECT_GT((a.center() - b.center()).manhattanLength(), 20) << "the box did not move";
    tile.Ctrl().DetachCamera();
}

// The colours a tile shows at the centres of the test camera's seven bars.
inline std::vector<QColor> ShownBars(int renderMode, const std::string &url)
{
    std::vector<QColor> out;
    camlink::CIpCameraManager manager;
    LiveCamera live(manager, 2, url, renderMode);
    EXPECT_TRUE(live.get()) << url << " did not open";
    if (!live.get())
        return out;
    clientui::CVideoTile tile(renderMode);
    tile.resize(640, 360);
    tile.show();
    tile.Ctrl().SetHideStatusText(1);
    EXPECT_EQ(0, tile.Ctrl().AttachCamera(url.c_str(), live.get(), 0));
    tile.Ctrl().StartVideo(0, 0);
    if (!PumpUntil([&] { return tile.Ctrl().FramesShown() >= 3; }, 15000)) {
        ADD_FAILURE() << "no picture of " << url;
        return out;
    }
    const QImage shown = tile.GrabPicture();
    for (int i = 0; i < 7; i++)
        out.push_back(shown.pixelColor(BarCentre(QRect(0, 0, 640, 360), i)));
    tile.Ctrl().DetachCamera();
    return out;
}

} // namespace tiletest
