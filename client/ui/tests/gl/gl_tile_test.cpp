// The video tile on its OpenGL surface, on an Xvfb of this suite's own with
// Mesa's software OpenGL: the picture checks of the raster suite, the test
// camera's moving box read back from the frame buffer and from the screen
// itself (xwd), and the colour bars agreeing between the two surfaces.
#include <dlfcn.h>
#include <stdlib.h>

#include <string.h>

#include <QApplication>
#include <QPalette>
#include <QSignalSpy>

#include "DriveMap.h"
#include "TestCamera.h"
#include "TilePictureChecks.h"
#include "GlSuite.h"

namespace {

using namespace tiletest;

// Empty means the checks may run. RunGlSuite fills it when the display or the GL probe fails, and
// main's callback fills it when the test camera does not start.
std::string g_Skip;          // why the GL checks cannot run here
// RunGlSuite makes it before the tests and deletes it after them, so it is null outside a run.
testsupport::XvfbDisplay *g_Xvfb = nullptr;
// Made and deleted by the two callbacks in main, both inside the life of the QApplication.
testcam::TestCamera *g_Camera = nullptr;

// Reads the screen until check accepts it (or ms pass).
template <class F>
bool ScreenShows(F check, int ms)
{
    // A new dump is taken on every try, so check sees the screen as it is at that moment and not
    // as it was when the wait began.
    return PumpUntil(
        [&] {
            const testsupport::XwdDump root = g_Xvfb->Root();
            // A dump that could not be read counts as "not yet", so check can rely on a valid one.
            return root.valid() && check(root);
        },
        ms);
}

// Presses the left button at from, moves to to and releases it there, as a
// user's hand would through the X server (libXtst, loaded when there);
// false when it cannot.
bool XClick(const QPoint &from, const QPoint &to)
{
    using OpenDisplay = void *(*)(const char *);
    using Motion = int (*)(void *, int, int, int, unsigned long);
    using Button = int (*)(void *, unsigned, int, unsigned long);
    using Flush = int (*)(void *);
    // Both libraries are opened at run time, so the suite links and its other tests run on a
    // machine without libXtst.
    void *x11 = dlopen("libX11.so.6", RTLD_NOW);
    void *xtst = dlopen("libXtst.so.6", RTLD_NOW);
    if (!x11 || !xtst) {
        // ADD_FAILURE marks the test as failed but does not leave it. The caller learns from the
        // false result that there was no click and passes over the checks that depend on it.
        ADD_FAILURE() << "libXtst.so.6 is not installed (package libxtst6)";
        return false;
    }
    auto open = reinterpret_cast<OpenDisplay>(dlsym(x11, "XOpenDisplay"));
    auto flush = reinterpret_cast<Flush>(dlsym(x11, "XFlush"));
    // XCloseDisplay takes the display and returns an int just as XFlush does, so the one pointer
    // type serves both.
    auto close = reinterpret_cast<Flush>(dlsym(x11, "XCloseDisplay"));
    auto motion = reinterpret_cast<Motion>(dlsym(xtst, "XTestFakeMotionEvent"));
    auto button = reinterpret_cast<Button>(dlsym(xtst, "XTestFakeButtonEvent"));
    // The condition covers all five symbols before the ?: chooses, so the connection is opened
    // only when each function to be called was found.
    void *display = open && flush && close && motion && button ? open(g_Xvfb->display().c_str()) : nullptr;
    if (!display) {
        ADD_FAILURE() << "no X connection for the click";
        return false;
    }
    // Screen -1 means the screen the pointer is on, and the last argument is a delay of 0 ms.
    motion(display, -1, from.x(), from.y(), 0);
    button(display, 1, 1, 0);
    // Xlib keeps requests in a buffer. Without the flush the press could still wait in this
    // process while the events are pumped below.
    flush(display);
    PumpFor(50);
    // A stop half way gives the widget a move with the button held before the release. From an
    // offset of (60,60) to (140,140) it lies at (100,100).
    const QPoint middle = (from + to) / 2;
    motion(display, -1, middle.x(), middle.y(), 0);
    flush(display);
    PumpFor(50);
    motion(display, -1, to.x(), to.y(), 0);
    // The third argument is the press flag: 1 pressed the button above, 0 lets it go.
    button(display, 1, 0, 0);
    flush(display);
    close(display);
    return true;
}

// This has to be a macro: GTEST_SKIP returns from the function it stands in, so inside a helper
// function it would leave the helper and the test body would run on. The do/while makes it one
// statement that takes a semicolon.
#define NEED_GL()                       \
    do {                                \
        if (!g_Skip.empty())            \
            GTEST_SKIP() << g_Skip;     \
    } while (0)

// IsGlEnable answers 0 when GL may be used and -1 when it is refused. The list is tried as an
// argument first, then through the environment.
TEST(GlTile, TheProbeRefusesTheRenderersOfTheSetting)
{
    NEED_GL();
    EXPECT_EQ(0, clientui::IsGlEnable(QStringList()));
    EXPECT_EQ(0, clientui::IsGlEnable(QStringList{QStringLiteral("VMware"), QStringLiteral("VirtualBox")}));
    // The blanks and the odd capitals are deliberate: an entry has to match the renderer's name
    // without regard to either.
    EXPECT_EQ(-1, clientui::IsGlEnable(QStringList{QStringLiteral(" LLVMpipe ")})) << "Mesa's software renderer";
    // The entries are parted by commas, since a name such as "Virtual PC" holds a blank itself.
    setenv("DESKVIEW_GL_REFUSED_RENDERERS", "Virtual PC,llvmpipe", 1);
    EXPECT_EQ(-1, clientui::IsGlEnable());
    unsetenv("DESKVIEW_GL_REFUSED_RENDERERS");
    // The same call gave -1 two lines before, so the setting has to be read again on each call and
    // not remembered from the first. The variable is gone by now, so later tests do not inherit
    // the refusal.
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
    // 252 x 188 is exactly four times 63 x 47, so a frame pixel covers 4 x 4 tile pixels and the
    // colour edge at column 21 falls on x = 84. The tile is declared after the camera and so is
    // destroyed before it.
    auto owned = FakeTile(clientui::TILE_GL, camera, 252, 188);
    clientui::CVideoTile &tile = *owned;
    const auto frame = MakeFrame(clientui::TILE_GL, 63, 47,
                                 [](int x, int) { return x < 21 ? QColor(200, 40, 40) : QColor(40, 40, 200); });
    ASSERT_TRUE(ShowFrame(tile, camera, frame, 63, 47));
    const QImage shown = tile.GrabPicture();
    // These heights fall in frame rows 1, 22 and 45. A row length wrong by one pixel would shift
    // the edge by one more column in each row, so it might pass near the top but would show
    // further down.
    for (int y : {4, 90, 180}) {
        // x = 40 is frame column 10, left of the edge, and x = 160 is column 40, right of it. The
        // tolerance of 24 leaves room for the way through luma and chroma.
        EXPECT_TRUE(Near(shown.pixelColor(40, y), QColor(200, 40, 40), 24)) << y << " " << Text(shown.pixelColor(40, y));
        EXPECT_TRUE(Near(shown.pixelColor(160, y), QColor(40, 40, 200), 24)) << y << " " << Text(shown.pixelColor(160, y));
    }
    tile.Ctrl().DetachCamera();
}

TEST(GlTile, TheMovingBoxInTheFrameBufferAndOnTheScreen)
{
    NEED_GL();
    QImage first;
    // The first half uses the shared check. The second half below does not trust the tile's own
    // reading and looks at the X screen.
    CheckMovingBox(clientui::TILE_GL, g_Camera->Url("motion"), &first);
    // Again, read from the screen while the tile shows.
    camlink::CIpCameraManager manager;
    LiveCamera live(manager, 5, g_Camera->Url("motion"), clientui::TILE_GL);
    ASSERT_TRUE(live.get());
    clientui::CVideoTile tile(clientui::TILE_GL);
    // The tile covers x 100 to 739 and y 50 to 529, wholly inside the 1280 x 720 area scanned
    // below.
    tile.setGeometry(100, 50, 640, 480);
    tile.show();
    // Light status text over the picture would be counted as part of the white box.
    tile.Ctrl().SetHideStatusText(1);
    ASSERT_EQ(0, tile.Ctrl().AttachCamera("rtsp://motion", live.get(), 0));
    tile.Ctrl().StartVideo(0, 0);
    ASSERT_TRUE(PumpUntil([&] { return tile.Ctrl().FramesShown() >= 3; }, 15000));
    QRect box;
    const bool found = ScreenShows(
        [&](const testsupport::XwdDump &root) {
            // The start values lie beyond any pixel, so the first light pixel sets all four sides.
            // right stays at -1 when there was none, which is what the test after the loops asks.
            int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
            for (int y = 0; y < 720; y += 1)
                for (int x = 0; x < 1280; x += 1) {
                    const QColor c = root.At(QPoint(x, y));
                    // White comes back from a lossy stream slightly darker, so each channel has to
                    // pass 200 rather than equal 255.
                    if (c.isValid() && c.red() > 200 && c.green() > 200 && c.blue() > 200) {
                        left = std::min(left, x), right = std::max(right, x);
                        top = std::min(top, y), bottom = std::max(bottom, y);
                    }
                }
            if (right < 0)
                return false;
            // A QRect made of two corners includes both, so columns 200 to 319 give a width of
            // 120.
            box = QRect(QPoint(left, top), QPoint(right, bottom));
            return true;
        },
        10000);
    ASSERT_TRUE(found) << "no white box on the screen";
    const QRect onScreen(tile.mapToGlobal(QPoint(0, 0)), QSize(640, 480));
    // The whole screen was searched, so a light pixel outside the tile widens the box and fails
    // here.
    EXPECT_TRUE(onScreen.contains(box)) << box.x() << "," << box.y() << " " << box.width() << "x" << box.height();
    EXPECT_NEAR(120, box.width(), 8);
    EXPECT_NEAR(120, box.height(), 8);
    tile.Ctrl().DetachCamera();
}

// One surface draws every GL tile of its window: each tile's own picture at
// its own place (read back and on the screen), a widget over a tile stays on
// top, a hidden tile is not drawn, a tile put into another window is drawn
// there and no longer in the first, and a real click on the screen reaches
// the tile under the surface.
TEST(GlTile, TheWindowSurfaceDrawsEachTileInItsPlace)
{
    NEED_GL();
    TileGlobals globals(1.0, 0);
    const QColor red(200, 40, 40), blue(40, 40, 200), yellow(255, 255, 0);
    QWidget window;
    window.setGeometry(40, 40, 400, 200);
    // The window is the parent and deletes the tiles, unless one is moved or deleted before.
    auto *a = new clientui::CVideoTile(clientui::TILE_GL, nullptr, &window);
    a->setGeometry(0, 0, 200, 200);
    auto *b = new clientui::CVideoTile(clientui::TILE_GL, nullptr, &window);
    b->setGeometry(200, 0, 200, 200);
    // A pane's toolbar over the first tile.
    auto *bar = new QWidget(&window);
    // The bar covers x 10 to 189 and y 10 to 25 of the window. The sample at (100,18) therefore
    // lies on it and the one at (100,30) just below it, on the first tile.
    bar->setGeometry(10, 10, 180, 16);
    // A plain child widget paints no background of its own, so without this the palette's yellow
    // would not appear.
    bar->setAutoFillBackground(true);
    QPalette palette = bar->palette();
    palette.setColor(QPalette::Window, yellow);
    bar->setPalette(palette);
    window.show();
    const QColor background = window.palette().color(QPalette::Window);
    FakeTileCamera redCamera, blueCamera;
    for (auto [tile, camera] : {std::pair{a, &redCamera}, std::pair{b, &blueCamera}}) {
        tile->Ctrl().SetHideStatusText(1);
        ASSERT_EQ(0, tile->Ctrl().AttachCamera("rtsp://a/main0", camera, 0));
        tile->Ctrl().StartVideo(0, 0);
    }
    const auto redFrame = MakeFrame(clientui::TILE_GL, 64, 48, [&](int, int) { return red; });
    const auto blueFrame = MakeFrame(clientui::TILE_GL, 64, 48, [&](int, int) { return blue; });
    ASSERT_TRUE(ShowFrame(*a, redCamera, redFrame, 64, 48));
    ASSERT_TRUE(ShowFrame(*b, blueCamera, blueFrame, 64, 48));
    EXPECT_TRUE(Near(a->GrabPicture().pixelColor(100, 100), red, 24)) << Text(a->GrabPicture().pixelColor(100, 100));
    EXPECT_TRUE(Near(b->GrabPicture().pixelColor(100, 100), blue, 24)) << Text(b->GrabPicture().pixelColor(100, 100));
    const QPoint at = window.mapToGlobal(QPoint(0, 0));
    auto screenAt = [&](const testsupport::XwdDump &root, int x, int y) { return root.At(at + QPoint(x, y)); };
    // Kept outside the check so that the failure message can print the colours of the last
    // reading.
    QColor seen[4];
    EXPECT_TRUE(ScreenShows(
        [&](const testsupport::XwdDump &root) {
            seen[0] = screenAt(root, 100, 100), seen[1] = screenAt(root, 300, 100);
            seen[2] = screenAt(root, 100, 18), seen[3] = screenAt(root, 100, 30);
            return Near(seen[0], red, 24) && Near(seen[1], blue, 24) && Near(seen[2], yellow, 8) &&
                   Near(seen[3], red, 24);
        },
        5000))
        << "each picture in its place, the toolbar over the first: " << Text(seen[0]) << " " << Text(seen[1]) << " "
        << Text(seen[2]) << " " << Text(seen[3]);

    // A real press, drag and release on the screen reach the tile beneath.
    a->Ctrl().FillMotionGrid(0);
    // The grid was emptied just before, so a '1' found in it afterwards comes from the drag.
    a->Ctrl().SetMotionDetect(1, nullptr);
    // The spy has to be listening before the click, because XClick pumps events and the signal may
    // come before it returns.
    QSignalSpy dragged(a, &clientui::CVideoTile::motionGridChanged);
    // Both points lie in the first tile and below the bar. When the click could not be made XClick
    // has already reported it, so these checks are passed over.
    if (XClick(at + QPoint(60, 60), at + QPoint(140, 140))) {
        // One signal is expected for the whole drag, not one for each move.
        EXPECT_TRUE(PumpUntil([&] { return dragged.count() == 1; }, 5000)) << "the drag did not reach the tile";
        EXPECT_NE(std::string::npos, a->Ctrl().MotionGrid().find('1'));
    }
    a->Ctrl().SetMotionDetect(0, nullptr);

    b->hide();
    // The second tile's place has to fall back to the window's background while the first tile
    // keeps its picture, so hiding one must not stop the drawing of the other.
    EXPECT_TRUE(ScreenShows(
        [&](const testsupport::XwdDump &root) {
            seen[0] = screenAt(root, 300, 100), seen[1] = screenAt(root, 100, 100);
            return Near(seen[0], background, 8) && Near(seen[1], red, 24);
        },
        5000))
        << "the hidden tile is still drawn: " << Text(seen[0]) << " " << Text(seen[1]) << " not " << Text(background);

    QWidget other;
    other.setGeometry(500, 300, 200, 200);
    a->setParent(&other);
    // Qt hides a widget when its parent changes, so the tile has to be shown again.
    a->show();
    other.show();
    const QPoint otherAt = other.mapToGlobal(QPoint(0, 0));
    EXPECT_TRUE(ScreenShows(
        [&](const testsupport::XwdDump &root) {
            // Three things at once: the picture in the new window, plain background at its old
            // place, and the toolbar, which did not move, still there.
            return Near(root.At(otherAt + QPoint(100, 100)), red, 24) &&
                   Near(screenAt(root, 100, 100), background, 8) && Near(screenAt(root, 100, 18), yellow, 8);
        },
        5000))
        << "the moved tile is not drawn in its new window only";
    EXPECT_TRUE(Near(a->GrabPicture().pixelColor(100, 100), red, 24)) << Text(a->GrabPicture().pixelColor(100, 100));
    a->Ctrl().DetachCamera();
    // The window was declared before the cameras and is destroyed after them, so its tile must let
    // go of its camera here.
    b->Ctrl().DetachCamera();
    // Deleting the tile also takes it out of the other window's children, so that window does not
    // delete it a second time.
    delete a;
}

TEST(GlTile, ColourBarsAgreeWithTheRasterSurface)
{
    NEED_GL();
    for (const char *mount : {"h264main", "mjpeg"}) {
        const std::vector<QColor> gl = ShownBars(clientui::TILE_GL, g_Camera->Url(mount));
        const std::vector<QColor> raster = ShownBars(clientui::TILE_RASTER, g_Camera->Url(mount));
        // The sizes are asserted because the loop below indexes both lists from 0 to 6.
        ASSERT_EQ(7u, gl.size()) << mount;
        ASSERT_EQ(7u, raster.size()) << mount;
        for (int i = 0; i < 7; i++) {
            // The surfaces are held closer to each other (3) than to the nominal colour (8), since
            // both show the same stream and share its coding loss.
            EXPECT_TRUE(Near(gl[size_t(i)], raster[size_t(i)], 3))
                << mount << " bar " << i << ": GL " << Text(gl[size_t(i)]) << ", raster " << Text(raster[size_t(i)]);
            // The second argument is true for the MJPEG mount, whose bars have expected colours of
            // their own.
            const QColor want = BarColour(i, strcmp(mount, "mjpeg") == 0);
            EXPECT_TRUE(Near(gl[size_t(i)], want, 8))
                << mount << " bar " << i << ": GL " << Text(gl[size_t(i)]) << ", not " << Text(want);
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    // The globals go in by address, so the tests see what RunGlSuite and the first callback put
    // there.
    return tiletest::RunGlSuite(
        argc, argv, &g_Xvfb, &g_Skip,
        [] {
            g_Camera = new testcam::TestCamera;
            // An earlier reason to skip is kept and the camera is not started then. A camera that
            // fails to start makes the tests skip rather than fail.
            if (g_Skip.empty() && !g_Camera->Start())
                g_Skip = "the test camera did not start: " + g_Camera->error();
        },
        [] { delete g_Camera; });
}
