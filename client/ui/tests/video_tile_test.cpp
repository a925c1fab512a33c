// The video tile on the raster surface under the offscreen platform: zoom,
// the motion grid and its editing on a fake camera's frames; the test
// camera's moving box and colour bars through the camera library; a camera
// recorded into a mapped folder, a snapshot, and the recording played back.
#include <string.h>

#include <QDir>
#include <QFileInfo>

#include "DriveMap.h"
#include "TestCamera.h"
#include "TilePictureChecks.h"

namespace {

using namespace tiletest;

// Tests CVideoTile by what it shows: a camera or file is attached through Ctrl(), events are
// pumped until frames arrive, and GrabPicture is compared with known colours. The zoom, grid and
// drag tests pass TILE_RASTER to shared checks from TilePictureChecks.h. The VideoTileCamera tests
// share one running test camera, and the last of them follows a picture from that camera into a
// file and back onto a second tile.
TEST(VideoTileRaster, NoGlSurfaceUnderTheOffscreenPlatform)
{
    EXPECT_EQ(-1, clientui::IsGlEnable());
}

TEST(VideoTileRaster, ZoomTwiceShowsOneQuadrant)
{
    CheckZoomShowsOneQuadrant(clientui::TILE_RASTER);
}

TEST(VideoTileRaster, MotionGridIsDrawnOverThePicture)
{
    CheckGridOverThePicture(clientui::TILE_RASTER);
}

TEST(VideoTileRaster, DragMarksTheCellsWhoseCentresLieInside)
{
    CheckDragMarksCells(clientui::TILE_RASTER);
}

TEST(VideoTileRaster, StatusTextOnATileWithoutPicture)
{
    FakeTileCamera camera;
    clientui::CVideoTile tile(clientui::TILE_RASTER);
    tile.resize(320, 240);
    tile.show();
    const QImage before = tile.GrabPicture();
    // Taken before a camera is attached and compared with tolerance 0, as the background is a
    // plain fill.
    EXPECT_TRUE(Near(before.pixelColor(160, 200), QColor(0x1B, 0x1C, 0x20), 0)) << "the background";
    ASSERT_EQ(0, tile.Ctrl().AttachCamera("rtsp://a/main0", &camera, 0));
    tile.Ctrl().StartVideo(0, 0);
    // "Connecting..." in white from (w / 2 - 16, h / 4).
    const QRect text = WhiteBox(tile.GrabPicture(), QRect(0, 0, 320, 240));
    // Stops when no white pixel was found, since the coordinates of a null rectangle say nothing.
    ASSERT_FALSE(text.isNull());
    // For 320 by 240 the text starts at x 144 and y 60. Glyphs may begin a little inside that
    // point depending on the font, so the top is allowed 60 to 79.
    EXPECT_GE(text.left(), 320 / 2 - 16);
    EXPECT_GE(text.top(), 240 / 4);
    EXPECT_LT(text.top(), 240 / 4 + 20);
    tile.Ctrl().DetachCamera();
}

// One camera serves the whole suite, as starting it for each test would be slow. A failed start
// cannot stop the tests from the static set-up here, so it is kept in error_, and SetUp fails each
// test with that text before its body runs.
class VideoTileCamera : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        camera_ = new testcam::TestCamera;
        if (!camera_->Start())
            error_ = "the test camera did not start: " + camera_->error();
    }
    static void TearDownTestSuite()
    {
        delete camera_;
        camera_ = nullptr;
    }
    void SetUp() override
    {
        if (!error_.empty())
            GTEST_FAIL() << error_;
    }
    static testcam::TestCamera *camera_;
    static std::string error_;
};

testcam::TestCamera *VideoTileCamera::camera_ = nullptr;
std::string VideoTileCamera::error_;

TEST_F(VideoTileCamera, TheMovingBoxAtTheTilesScale)
{
    CheckMovingBox(clientui::TILE_RASTER, camera_->Url("motion"));
}

TEST_F(VideoTileCamera, ColourBarsAtTheirKnownColours)
{
    for (const char *mount : {"h264main", "mjpeg"}) {
        const std::vector<QColor> bars = ShownBars(clientui::TILE_RASTER, camera_->Url(mount));
        // Guards the loop below, which indexes bars 0 to 6.
        ASSERT_EQ(7u, bars.size()) << mount;
        for (int i = 0; i < 7; i++)
        {
            // The MJPEG mount has its own expected colours, chosen by the second argument. The
            // tolerance of 8 leaves room for lossy coding and colour conversion.
            const QColor want = BarColour(i, strcmp(mount, "mjpeg") == 0);
            EXPECT_TRUE(Near(bars[size_t(i)], want, 8))
                << mount << " bar " << i << " is " << Text(bars[size_t(i)]) << ", not " << Text(want);
        }
    }
}

// A camera recorded by the tile into a mapped drive, a snapshot beside it,
// then the file played by another tile: pause, seek, speed and the end.
TEST_F(VideoTileCamera, RecordSnapshotAndPlayBack)
{
    testsupport::TempDir dir("tilerecord");
    DriveMapClear();
    // E: now stands for the temporary folder, so files saved under E:\rec can be looked for below
    // dir.path().
    ASSERT_EQ(0, DriveMapSet('E', dir.path()));
    const std::string url = camera_->Url("h264main");
    // Declared before live, which is built on it, so that it is also destroyed after live.
    camlink::CIpCameraManager manager;
    LiveCamera live(manager, 3, url, clientui::TILE_RASTER);
    ASSERT_TRUE(live.get());
    clientui::CVideoTile tile(clientui::TILE_RASTER);
    tile.resize(320, 180);
    tile.show();
    // Widens the URL character by character, which is right for plain ASCII text.
    const std::wstring wurl(url.begin(), url.end());
    ASSERT_EQ(0, tile.Ctrl().AttachCamera(url.c_str(), live.get(), 0));
    EXPECT_EQ(-1, tile.Ctrl().StartSaveAvi(wurl.c_str(), L"E:\\rec", 1, 1)) << "no picture yet";
    EXPECT_EQ(-1, tile.Ctrl().SaveImage(L"E:\\rec", 1, 1, 1, 0)) << "no picture yet";
    tile.Ctrl().StartVideo(0, 0);
    // Recording and snapshot were both refused above for want of a picture, so the first shown
    // frame has to be waited for.
    ASSERT_TRUE(PumpUntil([&] { return tile.Ctrl().FramesShown() >= 1; }, 15000));
    ASSERT_EQ(0, tile.Ctrl().StartSaveAvi(wurl.c_str(), L"E:\\rec", 1, 1));
    EXPECT_EQ(0, tile.Ctrl().SaveImage(L"E:\\rec", 1, 1, 1, 0));
    PumpFor(3000);
    EXPECT_EQ(0, tile.Ctrl().StopSaveAvi(7));
    tile.Ctrl().DetachCamera();

    const std::vector<std::string> avis = testsupport::FilesBelow(dir.path(), ".avi");
    ASSERT_EQ(1u, avis.size());
    std::string probe;
    // ffprobe prints codec, width, height and packet count on one line. The check compares just
    // the beginning, because the number of packets varies from run to run.
    ASSERT_EQ(0, testsupport::RunCommand({"ffprobe", "-v", "error", "-count_packets", "-select_streams", "v:0",
                                          "-show_entries", "stream=codec_name,width,height,nb_read_packets", "-of",
                                          "csv=p=0", avis[0]},
                                         &probe, std::chrono::seconds(20)));
    // 640 by 360 is not the tile's 320 by 180: the recording keeps the camera's size, however
    // small the tile.
    EXPECT_EQ(0u, probe.find("h264,640,360,")) << probe;
    // The snapshot gets up to five seconds to appear, so the test does not depend on the file
    // being there when SaveImage returns.
    EXPECT_TRUE(testsupport::WaitFor([&] { return !testsupport::FilesBelow(dir.path(), ".jpg").empty(); },
                                     std::chrono::seconds(5)))
        << "no snapshot";
    // The mapping is not needed any more: the player opens the file by the real path in avis[0].
    DriveMapClear();

    clientui::CVideoTile player(clientui::TILE_RASTER);
    player.resize(320, 180);
    player.show();
    ASSERT_EQ(0, player.Ctrl().PlayFile(avis[0].c_str(), 0));
    // Checked right after the start so that the true awaited at the end is a change and not a
    // value that was there all along.
    EXPECT_FALSE(player.Ctrl().IsPlayFinish());
    ASSERT_TRUE(PumpUntil([&] { return player.Ctrl().FramesShown() >= 5; }, 10000)) << "nothing played";
    const QColor first = player.GrabPicture().pixelColor(BarCentre(QRect(0, 0, 320, 180), 0));
    EXPECT_TRUE(Near(first, BarColour(0), 10)) << "the first bar is " << Text(first);
    ASSERT_EQ(0, player.Ctrl().PausePlayFile());
    // Lets frames already on their way arrive before the count is taken. After that, half a second
    // may add at most one more.
    PumpFor(200);
    const uint64_t paused = player.Ctrl().Slot().Written();
    PumpFor(500);
    EXPECT_LE(player.Ctrl().Slot().Written(), paused + 1) << "paused";
    ASSERT_EQ(0, player.Ctrl().ResumePlayFile());
    EXPECT_EQ(0, player.Ctrl().SeekPlayTime(1));
    EXPECT_EQ(0, player.Ctrl().SetPlaySpeedLevel(104));
    // Playback goes on to the end by itself after the seek and the change of speed; StopPlayFile
    // comes after the end was seen and must still return 0.
    EXPECT_TRUE(PumpUntil([&] { return player.Ctrl().IsPlayFinish(); }, 15000)) << "the end was never seen";
    EXPECT_EQ(0, player.Ctrl().StopPlayFile());
}

} // namespace
