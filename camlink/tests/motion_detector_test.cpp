// The motion detector on synthetic frame pairs: which cells fire and what the
// whole-frame test says, for luma (I420) and bottom-up BGR24 frames.
#include "MotionDetector.h"
#include "TestCamera.h"
#include "TestSupport.h"
#include "UrlVideoSession.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include <cstring>
#include <random>
#include <set>
#include <utility>
#include <vector>

namespace camlink {

namespace {

using Cell = std::pair<int, int>; // column, row (from the top of the picture)

struct Picture {
    int w, h;
    bool luma;
    std::vector<unsigned char> bytes;

    Picture(int w_, int h_, bool luma_, unsigned char value) : w(w_), h(h_), luma(luma_)
    {
        bytes.assign(size_t(w) * h * (luma ? 1 : 3), value);
    }
    // Sets the pixel at (x, y), y counted from the top of the picture.
    void Set(int x, int y, unsigned char v)
    {
        if (luma) {
            bytes[size_t(y) * w + x] = v;
        } else {
            size_t row = size_t(h - 1 - y); // stored bottom row first
            unsigned char *p = &bytes[(row * w + x) * 3];
            p[0] = p[1] = p[2] = v;
        }
    }
    void Block(int x0, int y0, int bw, int bh, unsigned char v)
    {
        for (int y = y0; y < y0 + bh; ++y)
            for (int x = x0; x < x0 + bw; ++x)
                Set(x, y, v);
    }
    void Noise(int amplitude, unsigned seed)
    {
        std::mt19937 rng(seed);
        std::uniform_int_distribution<int> d(-amplitude, amplitude);
        for (unsigned char &b : bytes)
            b = (unsigned char)std::min(255, std::max(0, int(b) + d(rng)));
    }
};

int CellOffset(const Picture &p, int c, int r)
{
    int cw = p.w / 32, ch = p.h / 24;
    if (p.luma)
        return r * ch * p.w + c * cw;
    return 3 * ((p.h - (r + 1) * ch) * p.w + c * cw);
}

struct PairResult {
    std::set<Cell> cells;
    bool whole;
};

// Tests b against a: every cell on its own, then the whole frame.
PairResult Compare(CMotionDetector &d, Picture a, Picture b)
{
    EXPECT_EQ(0, d.Init(nullptr, a.w, a.h, a.luma));
    d.ALgMotionDetect(a.bytes.data(), a.w, a.h); // a becomes the reference
    PairResult r;
    for (int c = 0; c < 32; ++c)
        for (int row = 0; row < 24; ++row) {
            int off = CellOffset(b, c, row);
            bool fired = b.luma ? d.AlgMotionWinDetectYUV(b.bytes.data(), b.w, b.h, off)
                                : d.AlgMotionWinDetect(b.bytes.data(), b.w, b.h, off);
            if (fired)
                r.cells.insert({c, row});
        }
    r.whole = d.ALgMotionDetect(b.bytes.data(), b.w, b.h);
    return r;
}

enum class Change {
    None, NoiseUnderLevel, MovingBlock, TopLeftBlock, TopLeftShift21, MaskedBlock, SmallCell12, SmallCell13
};

struct MotionCase {
    const char *name;
    int w, h;
    bool luma;
    int level;
    Change change;
    std::set<Cell> cells;
    bool whole;
};

class MotionPairs : public ::testing::TestWithParam<MotionCase> {};

} // namespace

TEST_P(MotionPairs, CellsAndVerdict)
{
    const MotionCase &m = GetParam();
    Picture a(m.w, m.h, m.luma, 100);
    Picture b = a;
    CMotionDetector d;
    d.SetDetectLevel(m.level);
    unsigned char map[768];
    memset(map, '1', sizeof map);
    int cw = m.w / 32, ch = m.h / 24;
    switch (m.change) {
    case Change::None:
        break;
    case Change::NoiseUnderLevel:
        b.Noise(d.GetPixelThreshold() - 1, 7);
        break;
    case Change::MovingBlock:
        a.Block(2 * cw, 1 * ch, cw, ch, 220);  // the block was in cell (2,1)
        b.Block(5 * cw, 3 * ch, cw, ch, 220);  // and moved to cell (5,3)
        break;
    case Change::TopLeftBlock:
        b.Block(0, 0, cw, ch, 220);  // a block comes into the top-left cell
        break;
    case Change::TopLeftShift21:
        b.Block(0, 0, cw, ch, 121);  // seen from level 10 on (pixel threshold 20), not at 9 (23)
        break;
    case Change::MaskedBlock:
        b.Block(5 * cw, 3 * ch, cw, ch, 220);
        map[5 * 24 + 3] = '0';
        break;
    case Change::SmallCell12:
    case Change::SmallCell13: {
        int n = m.change == Change::SmallCell12 ? 12 : 13;
        for (int i = 0; i < n; ++i) // sampled pixels: even columns of the cell's first rows
            b.Set(4 * cw + 2 * (i % 10), 6 * ch + i / 10, 250);
        break;
    }
    }
    d.SetDetectMap(map);
    PairResult r = Compare(d, a, b);
    EXPECT_EQ(m.cells, r.cells);
    EXPECT_EQ(m.whole, r.whole);
}

INSTANTIATE_TEST_SUITE_P(
    Table, MotionPairs,
    ::testing::Values(
        MotionCase{"NoChangeLuma", 1280, 720, true, 5, Change::None, {}, false},
        MotionCase{"NoChangeBgr", 1280, 720, false, 5, Change::None, {}, false},
        MotionCase{"NoiseUnderLevelLuma", 1280, 720, true, 10, Change::NoiseUnderLevel, {}, false},
        MotionCase{"NoiseUnderLevelBgr", 1280, 720, false, 1, Change::NoiseUnderLevel, {}, false},
        MotionCase{"MovingBlockLuma", 1280, 720, true, 5, Change::MovingBlock, {{2, 1}, {5, 3}}, true},
        MotionCase{"MovingBlockBgrRowsFromTop", 1280, 720, false, 5, Change::MovingBlock, {{2, 1}, {5, 3}}, true},
        MotionCase{"MovingBlockSmallFrame", 640, 480, true, 5, Change::MovingBlock, {{2, 1}, {5, 3}}, true},
        // Row 0 of the map is the top of the picture in both layouts.
        MotionCase{"TopLeftBlockLuma", 1280, 720, true, 5, Change::TopLeftBlock, {{0, 0}}, true},
        MotionCase{"TopLeftBlockBgr", 1280, 720, false, 5, Change::TopLeftBlock, {{0, 0}}, true},
        // The masked cell still differs when tested alone, but the frame test skips it.
        MotionCase{"MaskedBlockLuma", 1280, 720, true, 5, Change::MaskedBlock, {{5, 3}}, false},
        MotionCase{"MaskedBlockBgr", 1280, 720, false, 5, Change::MaskedBlock, {{5, 3}}, false},
        // Frames up to 640 wide need 13 differing samples in a cell, whatever the level.
        MotionCase{"SmallFrame12Samples", 640, 480, true, 10, Change::SmallCell12, {}, false},
        MotionCase{"SmallFrame13Samples", 640, 480, true, 10, Change::SmallCell13, {{4, 6}}, true},
        // Levels outside 1..10 are clamped: an unchanged frame never fires.
        MotionCase{"Level11NoChange", 1280, 720, true, 11, Change::None, {}, false},
        MotionCase{"Level99NoChangeBgr", 1280, 720, false, 99, Change::None, {}, false},
        MotionCase{"LevelMinus3Block", 1280, 720, true, -3, Change::MovingBlock, {{2, 1}, {5, 3}}, true},
        // Levels above 10 behave as 10.
        MotionCase{"Level9Shift21", 1280, 720, false, 9, Change::TopLeftShift21, {}, false},
        MotionCase{"Level10Shift21", 1280, 720, false, 10, Change::TopLeftShift21, {{0, 0}}, true},
        MotionCase{"Level11Shift21", 1280, 720, false, 11, Change::TopLeftShift21, {{0, 0}}, true},
        MotionCase{"Level99Shift21Luma", 1280, 720, true, 99, Change::TopLeftShift21, {{0, 0}}, true}),
    [](const ::testing::TestParamInfo<MotionCase> &i) { return std::string(i.param.name); });

TEST(MotionDetectorLevel, MappingAndClamp)
{
    struct {
        int level, stored, area, threshold;
    } cases[] = {{1, 1, 68, 47},   {5, 5, 40, 35}, {10, 10, 5, 20}, {11, 10, 5, 20},
                 {99, 10, 5, 20}, {0, 1, 68, 47},  {-7, 1, 68, 47}};
    for (auto &c : cases) {
        CMotionDetector d;
        d.SetDetectLevel(c.level);
        EXPECT_EQ(c.stored, d.GetDetectLevel()) << c.level;
        EXPECT_EQ(c.area, d.GetAreaPercent()) << c.level;
        EXPECT_EQ(c.threshold, d.GetPixelThreshold()) << c.level;
    }
    CMotionDetector fresh;
    EXPECT_EQ(50, fresh.GetAreaPercent());
    EXPECT_EQ(35, fresh.GetPixelThreshold());
}

TEST(MotionDetectorRun, WarmUpNewMotionThenWithinSpacing)
{
    Picture a(1280, 720, true, 100), b(1280, 720, true, 100);
    b.Block(0, 0, 1280, 360, 200);
    CMotionDetector d;
    EXPECT_EQ(0, d.MotionDetectRun(a.bytes.data(), a.w, a.h)) << "not initialised";
    ASSERT_EQ(0, d.Init(nullptr, a.w, a.h, 1));
    d.SetDetectSpaceTime(0);
    d.SetNotifySpaceTime(5);
    int results[3] = {0, 0, 0};
    for (int i = 0; i < 40; ++i)
        ++results[d.MotionDetectRun(b.bytes.data(), b.w, b.h)];
    EXPECT_EQ(40, results[0]) << "detection not enabled";
    d.SetDetectEnable(1);
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(0, d.MotionDetectRun(a.bytes.data(), a.w, a.h)) << "warm-up and a still picture, frame " << i;
    // Every frame changes now: the first tested frame is new motion, later ones
    // fall within the notify spacing.
    // Three pictures in turn: every fourth frame differs from the one tested before.
    Picture c(1280, 720, true, 30);
    Picture *turn[3] = {&a, &b, &c};
    std::vector<int> seen;
    for (int i = 0; i < 16; ++i) {
        Picture &p = *turn[i % 3];
        int r = d.MotionDetectRun(p.bytes.data(), p.w, p.h);
        if (r)
            seen.push_back(r);
    }
    ASSERT_EQ(4u, seen.size()) << "one test every fourth frame";
    EXPECT_EQ(1, seen[0]);
    EXPECT_EQ(2, seen[1]);
    EXPECT_EQ(2, seen[3]);

    // With a detect space time no test runs right after a hit.
    d.SetDetectSpaceTime(60);
    for (int i = 0; i < 16; ++i) {
        Picture &p = *turn[i % 3];
        EXPECT_EQ(0, d.MotionDetectRun(p.bytes.data(), p.w, p.h));
    }
    // A frame of another size than Init's is not tested (no read past the reference).
    Picture small(320, 240, true, 0);
    d.SetDetectSpaceTime(0);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(0, d.MotionDetectRun(small.bytes.data(), small.w, small.h));
}

TEST(MotionDetectorMap, AllCellsOffNeverFiresButTheReferenceFollows)
{
    Picture a(1280, 720, true, 100), b(1280, 720, true, 100);
    b.Block(0, 0, 640, 360, 250);
    CMotionDetector d;
    ASSERT_EQ(0, d.Init(nullptr, a.w, a.h, 1));
    unsigned char off[768], on[768];
    memset(off, '0', sizeof off);
    memset(on, '1', sizeof on);
    d.ALgMotionDetect(a.bytes.data(), a.w, a.h);
    d.SetDetectMap(off);
    EXPECT_FALSE(d.ALgMotionDetect(b.bytes.data(), b.w, b.h));
    d.SetDetectMap(on);
    EXPECT_FALSE(d.ALgMotionDetect(b.bytes.data(), b.w, b.h)) << "b became the reference while all cells were off";
    EXPECT_TRUE(d.ALgMotionDetect(a.bytes.data(), a.w, a.h));
}

// Detectors initialised one after the other test on neighbouring frames, so
// cameras started together do not all test the same frame.
TEST(MotionDetectorRun, ConsecutiveInitsShiftTheTestedFrames)
{
    Picture p0(1280, 720, true, 20), p1(1280, 720, true, 120), p2(1280, 720, true, 220);
    Picture *turn[3] = {&p0, &p1, &p2};
    CMotionDetector a, b;
    ASSERT_EQ(0, a.Init(nullptr, 1280, 720, 1));
    ASSERT_EQ(0, b.Init(nullptr, 1280, 720, 1));
    int firstA = -1, firstB = -1;
    for (CMotionDetector *d : {&a, &b}) {
        d->SetDetectEnable(1);
        d->SetDetectSpaceTime(0);
        for (int n = 1; n <= 60; ++n) {
            Picture &p = *turn[n % 3];
            if (d->MotionDetectRun(p.bytes.data(), p.w, p.h) != 0) {
                (d == &a ? firstA : firstB) = n;
                break;
            }
        }
    }
    ASSERT_GT(firstA, 0);
    ASSERT_GT(firstB, 0);
    EXPECT_GE(firstA, 13) << "warm-up of at least 10 frames";
    EXPECT_EQ(1, ((firstA - firstB) % 4 + 4) % 4);
}

TEST(MotionDetectorLifecycle, InitFreeAndCopies)
{
    CMotionDetector d;
    EXPECT_EQ(-1, d.Free());
    EXPECT_EQ(-1, d.Init(nullptr, 0, 720, 1));
    EXPECT_EQ(-1, d.Init(nullptr, 1280, -1, 0));
    EXPECT_FALSE(d.IsInitialised());
    Picture a(64, 48, false, 1);
    EXPECT_FALSE(d.ALgMotionDetect(a.bytes.data(), a.w, a.h));
    ASSERT_EQ(0, d.Init(nullptr, 64, 48, 0));
    d.SetDetectLevel(7);
    // Copies own their reference: both can be used and destroyed.
    CMotionDetector copy(d);
    CMotionDetector assigned;
    assigned = d;
    EXPECT_TRUE(copy.IsInitialised());
    EXPECT_EQ(7, assigned.GetDetectLevel());
    EXPECT_FALSE(copy.ALgMotionDetect(a.bytes.data(), a.w, a.h));
    EXPECT_EQ(0, d.Free());
    EXPECT_EQ(0, copy.Free());
    EXPECT_EQ(0, assigned.Free());
}

namespace {

// Feeds every decoded frame to a detector, as the camera object does, and counts
// the verdicts by the second of the stream they fall in.
class DetectingOwner : public VideoSessionOwner {
public:
    int DoVideoBuffer(CVideoSession *, unsigned char *frame, int w, int h) override
    {
        std::lock_guard<std::mutex> g(lock);
        if (w != width || h != height) {
            detector.Free();
            detector.Init(this, w, h, luma);
            width = w, height = h;
        }
        int r = detector.MotionDetectRun(frame, w, h);
        ++frames;
        if (r != 0)
            hits.push_back(std::chrono::steady_clock::now());
        return 0;
    }
    CMotionDetector detector;
    std::mutex lock;
    int width = 0, height = 0, luma = 1, frames = 0;
    std::vector<std::chrono::steady_clock::time_point> hits;
};

} // namespace

// A real decoded stream: a box that keeps moving is seen in both layouts; once
// the box of the "still" mount stands, the hits stop.
TEST(MotionDetectorLive, MovingBoxHitsStillBoxDoesNot)
{
    testcam::Options options;
    options.stillAfter = 5.0; // past the detector's warm-up of up to 25 frames at 10 fps
    testcam::TestCamera cam;
    if (!cam.Start(options))
        GTEST_SKIP() << "test camera not running: " << cam.error();
    for (int luma : {1, 0}) {
        DetectingOwner owner;
        owner.luma = luma;
        owner.detector.SetDetectEnable(1);
        owner.detector.SetDetectSpaceTime(0);
        owner.detector.SetDetectLevel(5);
        CUrlVideoSession session;
        ASSERT_EQ(0, session.VideoInit(&owner, (cam.Url("motion") + "?tcp").c_str(), luma));
        session.SetDecodeEnbale(1);
        EXPECT_TRUE(testsupport::WaitFor(
            [&] {
                std::lock_guard<std::mutex> g(owner.lock);
                return !owner.hits.empty();
            },
            std::chrono::seconds(15)))
            << "no hit on the moving box, layout " << luma;
        session.VideoFree();
    }

    DetectingOwner owner;
    owner.detector.SetDetectEnable(1);
    owner.detector.SetDetectSpaceTime(0);
    owner.detector.SetDetectLevel(5);
    CUrlVideoSession session;
    ASSERT_EQ(0, session.VideoInit(&owner, (cam.Url("still") + "?tcp").c_str(), 1));
    session.SetDecodeEnbale(1);
    std::this_thread::sleep_for(std::chrono::seconds(7));
    auto quietFrom = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    session.VideoFree();
    std::lock_guard<std::mutex> g(owner.lock);
    EXPECT_GT(owner.frames, 40);
    EXPECT_FALSE(owner.hits.empty()) << "the box moved at first";
    for (auto &t : owner.hits)
        EXPECT_LT(t, quietFrom) << "a hit after the box stood still";
}

} // namespace camlink
