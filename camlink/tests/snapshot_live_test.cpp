// Snapshots of frames the engine decodes from the RTSP test camera, in both
// output layouts: the JPEGs have the stream's size, and the bottom-up BGR24
// frame comes out the same way up as the I420 one.
#include "JpegWriter.h"
#include "TestCamera.h"
#include "UrlVideoSession.h"
#include "WideText.h"
#include "engine_support.h"
#include "jpeg_decode.h"

#include <gtest/gtest.h>

#include <thread>

namespace camlink {

using namespace std::chrono_literals;

namespace {

using Rgb = jpegtest::Decoded;

// Mean brightness of a band of rows (fractions of the height).
double Band(const Rgb &r, double from, double to)
{
    double sum = 0;
    long n = 0;
    for (int y = int(from * r.h); y < int(to * r.h); ++y)
        for (int x = 0; x < r.w; ++x, ++n)
            for (int c = 0; c < 3; ++c)
                sum += r.rgb[(size_t(y) * r.w + x) * 3 + c];
    return n ? sum / (3.0 * n) : 0;
}

std::vector<unsigned char> LastFrame(testcam::TestCamera &cam, int mode, int *w, int *h)
{
    enginetest::CountingOwner owner;
    owner.keepLast = true;
    owner.outputMode = mode;
    CUrlVideoSession session;
    if (session.VideoInit(&owner, (cam.Url("h264main") + "?tcp").c_str(), mode) != 0)
        return {};
    session.SetDecodeEnbale(1);
    testsupport::WaitFor([&] { return owner.Frames() >= 10; }, 15s);
    session.VideoFree();
    std::lock_guard<std::mutex> g(owner.lock);
    *w = owner.lastWidth;
    *h = owner.lastHeight;
    return owner.last;
}

} // namespace

TEST(SnapshotLive, BothLayoutsGiveTheSamePictureTheRightWayUp)
{
    testcam::TestCamera cam;
    if (!cam.Start())
        GTEST_SKIP() << "test camera not running: " << cam.error();
    testsupport::TempDir dir("snap-live");
    int w1 = 0, h1 = 0, w0 = 0, h0 = 0;
    std::vector<unsigned char> i420 = LastFrame(cam, 1, &w1, &h1);
    std::vector<unsigned char> bgr = LastFrame(cam, 0, &w0, &h0);
    ASSERT_EQ(size_t(640 * 360 * 3 / 2), i420.size());
    ASSERT_EQ(size_t(640 * 360 * 3), bgr.size());

    std::string a = dir / "i420.jpg", b = dir / "bgr.jpg";
    ASSERT_GT(SaveJpegFromI420(i420.data(), Utf8ToWide(a).c_str(), w1, h1), 0);
    ASSERT_EQ(0, SaveJpegFromBgr(Utf8ToWide(b).c_str(), bgr.data(), w0, h0, 3));
    Rgb ra = jpegtest::DecodeJpeg(a), rb = jpegtest::DecodeJpeg(b);
    ASSERT_TRUE(ra.ok);
    ASSERT_TRUE(rb.ok);
    EXPECT_EQ(640, ra.w);
    EXPECT_EQ(360, ra.h);
    EXPECT_EQ(640, rb.w);
    EXPECT_EQ(360, rb.h);
    // The test pattern's bars fill the top two thirds; the bottom band is darker.
    double topA = Band(ra, 0.05, 0.6), bottomA = Band(ra, 0.8, 0.95);
    double topB = Band(rb, 0.05, 0.6), bottomB = Band(rb, 0.8, 0.95);
    EXPECT_GT(topA, bottomA + 20);
    EXPECT_NEAR(topA, topB, 12);
    EXPECT_NEAR(bottomA, bottomB, 12);
}

} // namespace camlink
