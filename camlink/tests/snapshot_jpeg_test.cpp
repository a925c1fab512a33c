// JPEG snapshots from I420 and bottom-up BGR24 frames: the file decodes with
// the frame's size and content; odd sizes and pictures larger than the raw
// frame are handled; a full disk gives -1 and the process goes on.
#include "JpegWriter.h"
#include "TestSupport.h"
#include "WideText.h"
#include "jpeg_decode.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace camlink {

namespace {

using jpegtest::Decoded;
using jpegtest::DecodeJpeg;

std::wstring W(const std::string &s)
{
    return Utf8ToWide(s);
}

// I420 with a luma ramp and flat chroma (grey): the decoded picture follows the ramp.
std::vector<unsigned char> RampI420(int w, int h)
{
    int cw = w / 2, ch = h / 2; // the engine's layout, also for odd sizes
    std::vector<unsigned char> f(size_t(w) * h + 2 * size_t(cw) * ch, 128);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            f[size_t(y) * w + x] = (unsigned char)(16 + (x * 200) / w);
    return f;
}

long FileSize(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? long(st.st_size) : -1;
}

struct SizeCase {
    int w, h;
};

class SnapshotI420 : public ::testing::TestWithParam<SizeCase> {};

} // namespace

TEST_P(SnapshotI420, DecodesWithTheFrameSizeAndContent)
{
    const SizeCase c = GetParam();
    testsupport::TempDir dir("snap");
    std::string path = dir / "i420.jpg";
    std::vector<unsigned char> frame = RampI420(c.w, c.h); // exactly the frame's bytes: ASan sees over-reads
    int len = SaveJpegFromI420(frame.data(), W(path).c_str(), c.w, c.h);
    ASSERT_GT(len, 0);
    EXPECT_EQ(len, FileSize(path));
    Decoded d = DecodeJpeg(path);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(c.w, d.w);
    EXPECT_EQ(c.h, d.h);
    // Corners and the right/bottom edges (where padding starts) keep the ramp.
    for (int y : {0, c.h / 2, c.h - 1})
        for (int x : {0, c.w / 2, c.w - 1}) {
            int expected = 16 + (x * 200) / c.w;
            const unsigned char *px = &d.rgb[(size_t(y) * d.w + x) * 3];
            int grey = (px[0] + px[1] + px[2]) / 3;
            EXPECT_NEAR(expected, grey, 12) << x << "," << y;
        }
    // Chroma reaches the right and bottom edges too: a reddish frame stays red there.
    std::vector<unsigned char> red(frame.size(), 128);
    size_t cplane = size_t(c.w / 2) * (c.h / 2);
    std::fill(red.begin() + size_t(c.w) * c.h, red.begin() + size_t(c.w) * c.h + cplane, 90);  // U
    std::fill(red.begin() + size_t(c.w) * c.h + cplane, red.end(), 200);                       // V
    ASSERT_GT(SaveJpegFromI420(red.data(), W(path).c_str(), c.w, c.h), 0);
    Decoded r = DecodeJpeg(path);
    ASSERT_TRUE(r.ok);
    for (int y : {0, c.h - 1})
        for (int x : {0, c.w - 1}) {
            const unsigned char *px = &r.rgb[(size_t(y) * r.w + x) * 3];
            EXPECT_GT(int(px[0]), int(px[2]) + 60) << "red at " << x << "," << y;
        }
}

INSTANTIATE_TEST_SUITE_P(Sizes, SnapshotI420,
                         ::testing::Values(SizeCase{1920, 1080}, SizeCase{1918, 1078}, SizeCase{352, 288},
                                           SizeCase{33, 17}, SizeCase{1917, 1079},
                                           SizeCase{2, 2}),
                         [](const ::testing::TestParamInfo<SizeCase> &i) {
                             return std::to_string(i.param.w) + "x" + std::to_string(i.param.h);
                         });

TEST(SnapshotI420Output, GrowsPastTheRawFrameSize)
{
    // Noise at quality 100 does not fit into w*h*3/2 bytes.
    const int w = 256, h = 256;
    std::vector<unsigned char> frame(size_t(w) * h * 3 / 2);
    std::mt19937 rng(3);
    for (unsigned char &b : frame)
        b = (unsigned char)rng();
    testsupport::TempDir dir("snap");
    std::string path = dir / "noise.jpg";
    int len = SaveJpegFromI420(frame.data(), W(path).c_str(), w, h);
    EXPECT_GT(len, w * h * 3 / 2);
    EXPECT_EQ(len, FileSize(path));
    EXPECT_TRUE(DecodeJpeg(path).ok);
}

TEST(SnapshotBgr, TopRowComesFromTheLastBufferRow)
{
    // 4 x 2, bottom row first: buffer row 1 is the top of the picture (white),
    // row 0 the bottom (black).
    const int w = 4, h = 2;
    std::vector<unsigned char> frame(size_t(w) * h * 3, 0);
    std::fill(frame.begin() + w * 3, frame.end(), 255);
    std::vector<unsigned char> before = frame;
    testsupport::TempDir dir("snap");
    std::string path = dir / "bgr.jpg";
    ASSERT_EQ(0, SaveJpegFromBgr(W(path).c_str(), frame.data(), w, h, 3));
    EXPECT_EQ(before, frame) << "the caller's frame is not changed";
    Decoded d = DecodeJpeg(path);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(w, d.w);
    EXPECT_EQ(h, d.h);
    EXPECT_GT(d.rgb[0], 200) << "top row from the last buffer row";
    EXPECT_LT(d.rgb[size_t(w) * 3], 50);
}

TEST(SnapshotBgr, BytesAreBlueGreenRed)
{
    const int w = 16, h = 16;
    std::vector<unsigned char> frame(size_t(w) * h * 4);
    for (size_t i = 0; i < frame.size(); i += 4) // four bytes a pixel: B, G, R, unused
        frame[i] = 0, frame[i + 1] = 0, frame[i + 2] = 255, frame[i + 3] = 77;
    testsupport::TempDir dir("snap");
    std::string path = dir / "red.jpg";
    ASSERT_EQ(0, SaveJpegFromBgr(W(path).c_str(), frame.data(), w, h, 4));
    Decoded d = DecodeJpeg(path);
    ASSERT_TRUE(d.ok);
    EXPECT_GT(d.rgb[0], 230);
    EXPECT_LT(d.rgb[1], 30);
    EXPECT_LT(d.rgb[2], 30);
}

TEST(SnapshotBgr, FullHdDecodesWithItsSize)
{
    const int w = 1920, h = 1080;
    std::vector<unsigned char> frame(size_t(w) * h * 3);
    for (size_t i = 0; i < frame.size(); ++i)
        frame[i] = (unsigned char)(i * 7);
    testsupport::TempDir dir("snap");
    std::string path = dir / "hd.jpg";
    ASSERT_EQ(0, SaveJpegFromBgr(W(path).c_str(), frame.data(), w, h, 3));
    Decoded d = DecodeJpeg(path);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(w, d.w);
    EXPECT_EQ(h, d.h);
}

TEST(SnapshotFailure, FullDiskAndMissingFolderGiveMinusOne)
{
    testsupport::TempDir dir("snap");
    const int w = 320, h = 240;
    std::vector<unsigned char> i420 = RampI420(w, h);
    std::vector<unsigned char> bgr(size_t(w) * h * 3, 90);

    std::string full1 = dir / "full1.jpg", full2 = dir / "full2.jpg";
    ASSERT_EQ(0, symlink("/dev/full", full1.c_str()));
    ASSERT_EQ(0, symlink("/dev/full", full2.c_str()));
    EXPECT_EQ(-1, SaveJpegFromI420(i420.data(), W(full1).c_str(), w, h));
    EXPECT_EQ(-1, SaveJpegFromBgr(W(full2).c_str(), bgr.data(), w, h, 3));
    // The partial file (here the link to the full device) is removed.
    EXPECT_NE(0, access(full1.c_str(), F_OK));
    EXPECT_NE(0, access(full2.c_str(), F_OK));

    std::string missing = dir / "no/such/folder/x.jpg";
    EXPECT_EQ(-1, SaveJpegFromI420(i420.data(), W(missing).c_str(), w, h));
    EXPECT_EQ(-1, SaveJpegFromBgr(W(missing).c_str(), bgr.data(), w, h, 3));
    EXPECT_EQ(-1, SaveJpegFromBgr(W(dir / "bad.jpg").c_str(), bgr.data(), 0, h, 3));
    EXPECT_EQ(-1, SaveJpegFromI420(i420.data(), W(dir / "bad.jpg").c_str(), 1, h));
    // Still working afterwards.
    EXPECT_GT(SaveJpegFromI420(i420.data(), W(dir / "after.jpg").c_str(), w, h), 0);
}

} // namespace camlink
