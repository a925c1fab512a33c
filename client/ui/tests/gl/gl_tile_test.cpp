// The video tile on its OpenGL surface, on an Xvfb of this suite's own with
// Mesa's software OpenGL: the picture checks of the raster suite, the test
// camera's moving box read back from the frame buffer and from the screen
// itself (xwd), and the colour bars agreeing between the two surfaces.
#include <dlfcn.h>
#include <stdlib.h>

#include <string.h>

#include <QApplication>

#include "DriveMap.h"
#include "TestCamera.h"
#include "TilePictureChecks.h"
#include "XvfbDisplay.h"
#include "XwdDump.h"

namespace {

using namespace tiletest;

std::string g_Skip;          // why the GL checks cannot run here
std::string g_Display;
testsupport::TempDir *g_Dir = nullptr;
testcam::TestCamera *g_Camera = nullptr;

#define NEED_GL()                       \
    do {                                \
        if (!g_Skip.empty())            \
            GTEST_SKIP() << g_Skip;     \
    } while (0)

TEST(GlTile, TheProbeRefusesTheRenderersOfTheSetting)
{
    NEED_GL();
    EXPECT_EQ(0, clientui::IsGlEnable(QStringList()));
    EXPECT_EQ(0, clientui::IsGlEnable(QStringList{QStringLiteral("VMware"), QStringLiteral("VirtualBox")}));
    EXPECT_EQ(-1, clientui::IsGlEnable(QStringList{QStringLiteral(" LLVMpipe ")})) << "Mesa's software renderer";
    setenv("DESKVIEW_GL_REFUSED_RENDERERS", "Virtual PC,llvmpipe", 1);
    EXPECT_EQ(-1, clientui::IsGlEnable());
    unsetenv("DESKVIEW_GL_REFUSED_RENDERERS");
    EXPECT_EQ(0, clientui::IsGlEnable());
}

TEST(GlTile, ZoomTwiceShowsOneQuadrant)
{
    NEED_GL();
    CheckZoomShowsOneQuadrant(clientui::TILE_GL);
}

TEST(GlTile, MotionGridIsDrawnOverThePicture)
{
    NEED_GL();
    CheckGridOverThePicture(clientui::TILE_GL);
}

TEST(GlTile, DragMarksTheCellsWhoseCentresLieInside)
{
    NEED_GL();
    CheckDragMarksCells(clientui::TILE_GL);
}

TEST(GlTile, OddFrameSizesUploadWithoutSkew)
{
    NEED_GL();
    // 63 x 47: chroma of 31 x 23, rows of odd length; a vertical edge must stay straight.
    FakeTileCamera camera;
    TileGlobals globals(1.0, 0);
    auto owned = FakeTile(clientui::TILE_GL, camera, 252, 188);
    clientui::CVideoTile &tile = *owned;
    const auto frame = MakeFrame(clientui::TILE_GL, 63, 47,
                                 [](int x, int) { return x < 21 ? QColor(200, 40, 40) : QColor(40, 40, 200); });
    ASSERT_TRUE(ShowFrame(tile, camera, frame, 63, 47));
    const QImage shown = tile.GrabPicture();
    for (int y : {4, 90, 180}) {
        EXPECT_TRUE(Near(shown.pixelColor(40, y), QColor(200, 40, 40), 24)) << y << " " << Text(shown.pixelColor(40, y));
        EXPECT_TRUE(Near(shown.pixelColor(160, y), QColor(40, 40, 200), 24)) << y << " " << Text(shown.pixelColor(160, y));
    }
    tile.Ctrl().DetachCamera();
}

TEST(GlTile, TheMovingBoxInTheFrameBufferAndOnTheScreen)
{
    NEED_GL();
    QImage first;
    CheckMovingBox(clientui::TILE_GL, g_Camera->Url("motion"), &first);
    // Again, read from the screen while the tile shows.
    camlink::CIpCameraManager manager;
    LiveCamera live(manager, 5, g_Camera->Url("motion"), clientui::TILE_GL);
    ASSERT_TRUE(live.get());
    clientui::CVideoTile tile(clientui::TILE_GL);
    tile.setGeometry(100, 50, 640, 480);
    tile.show();
    tile.Ctrl().SetHideStatusText(1);
    ASSERT_EQ(0, tile.Ctrl().AttachCamera("rtsp://motion", live.get(), 0));
    tile.Ctrl().StartVideo(0, 0);
    ASSERT_TRUE(PumpUntil([&] { return tile.Ctrl().FramesShown() >= 3; }, 15000));
    QRect box;
    const bool found = PumpUntil(
        [&] {
            const std::string file = *g_Dir / "root.xwd";
            if (testsupport::RunCommand({"xwd", "-root", "-silent", "-display", g_Display, "-out", file}, nullptr,
                                        std::chrono::seconds(10)) != 0)
                return false;
            const testsupport::XwdDump root(testsupport::ReadFile(file));
            if (!root.valid())
                return false;
            int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
            for (int y = 0; y < 720; y += 1)
                for (int x = 0; x < 1280; x += 1) {
                    const QColor c = root.At(QPoint(x, y));
                    if (c.isValid() && c.red() > 200 && c.green() > 200 && c.blue() > 200) {
                        left = std::min(left, x), right = std::max(right, x);
                        top = std::min(top, y), bottom = std::max(bottom, y);
                    }
                }
            if (right < 0)
                return false;
            box = QRect(QPoint(left, top), QPoint(right, bottom));
            return true;
        },
        10000);
    ASSERT_TRUE(found) << "no white box on the screen";
    const QRect onScreen(tile.mapToGlobal(QPoint(0, 0)), QSize(640, 480));
    EXPECT_TRUE(onScreen.contains(box)) << box.x() << "," << box.y() << " " << box.width() << "x" << box.height();
    EXPECT_NEAR(120, box.width(), 8);
    EXPECT_NEAR(120, box.height(), 8);
    tile.Ctrl().DetachCamera();
}

TEST(GlTile, ColourBarsAgreeWithTheRasterSurface)
{
    NEED_GL();
    for (const char *mount : {"h264main", "mjpeg"}) {
        const std::vector<QColor> gl = ShownBars(clientui::TILE_GL, g_Camera->Url(mount));
        const std::vector<QColor> raster = ShownBars(clientui::TILE_RASTER, g_Camera->Url(mount));
        ASSERT_EQ(7u, gl.size()) << mount;
        ASSERT_EQ(7u, raster.size()) << mount;
        for (int i = 0; i < 7; i++) {
            EXPECT_TRUE(Near(gl[size_t(i)], raster[size_t(i)], 3))
                << mount << " bar " << i << ": GL " << Text(gl[size_t(i)]) << ", raster " << Text(raster[size_t(i)]);
            const QColor want = BarColour(i, strcmp(mount, "mjpeg") == 0);
            EXPECT_TRUE(Near(gl[size_t(i)], want, 8))
                << mount << " bar " << i << ": GL " << Text(gl[size_t(i)]) << ", not " << Text(want);
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    g_Dir = new testsupport::TempDir("gltile");
    const int rc = tiletest::RunGlSuite(
        argc, argv, *g_Dir, &g_Display, &g_Skip,
        [] {
            g_Camera = new testcam::TestCamera;
            if (g_Skip.empty() && !g_Camera->Start())
                g_Skip = "the test camera did not start: " + g_Camera->error();
        },
        [] { delete g_Camera; });
    delete g_Dir;
    return rc;
}
