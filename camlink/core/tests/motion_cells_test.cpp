// The motion grid's arithmetic: row 0 of the map is the top band of the
// picture in both layouts, and a level outside 1..10 is the nearest level.
#include <gtest/gtest.h>

#include <vector>

#include "MotionCells.h"

using namespace mediacore;

namespace {

// A picture of one layout with a block drawn at picture coordinates (y from the top).
struct Picture {
    int width, height;
    MotionLayout layout;
    std::vector<unsigned char> bytes;
    Picture(int w, int h, MotionLayout l)
        : width(w), height(h), layout(l), bytes(size_t(w) * h * (l == MotionLayout::kLuma ? 1 : 3), 100)
    {
    }
    void Block(int x0, int y0, int w, int h, unsigned char v)
    {
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x) {
                if (layout == MotionLayout::kLuma) {
                    bytes[size_t(y) * width + x] = v;
                } else {
                    size_t row = size_t(height - 1 - y);
                    for (int b = 0; b < 3; ++b)
                        bytes[(row * width + x) * 3 + b] = v;
                }
            }
    }
};

// The cells whose test fires, as (column, row) pairs.
std::vector<std::pair<int, int>> Firing(const Picture &frame, const Picture &reference)
{
    std::vector<std::pair<int, int>> cells;
    MotionThresholds t = MotionThresholdsForLevel(5);
    for (int c = 0; c < kMotionColumns; ++c)
        for (int r = 0; r < kMotionRows; ++r) {
            int offset = MotionCellByteOffset(c, r, frame.width, frame.height, frame.layout);
            if (MotionCellFires(frame.bytes.data(), reference.bytes.data(), frame.width, frame.height, offset,
                                frame.layout, t))
                cells.push_back({c, r});
        }
    return cells;
}

TEST(MotionCells, RowZeroIsTheTopBandInEveryLayout)
{
    struct Case {
        MotionLayout layout;
        int x, y;   // block position in cells, y from the top
    } cases[] = {
        {MotionLayout::kBgrBottomUp, 0, 0},  {MotionLayout::kLuma, 0, 0},
        {MotionLayout::kBgrBottomUp, 31, 23}, {MotionLayout::kLuma, 31, 23},
        {MotionLayout::kBgrBottomUp, 5, 2},  {MotionLayout::kLuma, 5, 2},
    };
    for (const Case &c : cases) {
        // 1280 x 720: cells of 40 x 30 pixels.
        Picture reference(1280, 720, c.layout), frame(1280, 720, c.layout);
        frame.Block(c.x * 40, c.y * 30, 40, 30, 250);
        std::vector<std::pair<int, int>> want = {{c.x, c.y}};
        EXPECT_EQ(want, Firing(frame, reference)) << int(c.layout) << " " << c.x << "," << c.y;
    }
}

TEST(MotionCells, LevelsOutsideTheRangeAreTheNearestLevel)
{
    struct Case {
        int level, clamped, area, threshold;
    } cases[] = {
        {1, 1, 68, 47}, {5, 5, 40, 35}, {10, 10, 5, 20}, {11, 10, 5, 20}, {99, 10, 5, 20}, {0, 1, 68, 47},
        {-4, 1, 68, 47},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.clamped, ClampMotionLevel(c.level)) << c.level;
        MotionThresholds t = MotionThresholdsForLevel(c.level);
        EXPECT_EQ(c.area, t.areaPercent) << c.level;
        EXPECT_EQ(c.threshold, t.pixelThreshold) << c.level;
    }
    // Unclamped, level 11 would give a negative area and fire on an unchanged picture.
    Picture a(1280, 720, MotionLayout::kLuma), b(1280, 720, MotionLayout::kLuma);
    EXPECT_FALSE(MotionCellFires(b.bytes.data(), a.bytes.data(), 1280, 720, 0, MotionLayout::kLuma,
                                 MotionThresholdsForLevel(11)));
}

} // namespace
