// The arithmetic of the motion detectors: a 32 x 24 grid over a picture, the
// thresholds of a sensitivity level and the test of one cell against the
// reference picture. The stored map is drawn from the top of the picture, so
// row 0 is the top band in every picture layout. Each library walks the grid
// in its own order and keeps its own timing.
#pragma once

namespace mediacore {

constexpr int kMotionColumns = 32;
constexpr int kMotionRows = 24;
constexpr int kMotionCells = kMotionColumns * kMotionRows;

// Picture layouts the detectors take.
enum class MotionLayout {
    kBgrBottomUp,   // BGR24, the bottom row first in the buffer
    kLuma,          // the luma plane of an I420 picture, the top row first
};

struct MotionThresholds {
    int areaPercent;     // share of a cell that must differ
    int pixelThreshold;  // smallest byte difference that counts
};

// The sensitivity levels are 1 (least) to 10; a level outside is taken as the
// nearest. Beyond 10 the area turns negative and every cell would fire.
int ClampMotionLevel(int level);
// Area 75 - 7 x level, threshold 50 - 3 x level, for the clamped level.
MotionThresholds MotionThresholdsForLevel(int level);

// The map's byte of a cell: column by column, column x 24 + row.
inline int MotionCellIndex(int column, int row)
{
    return column * kMotionRows + row;
}

// Byte offset in the picture of the first sampled row of the cell in column
// (0 at the left) and row (0 at the top).
int MotionCellByteOffset(int column, int row, int width, int height, MotionLayout layout);

// The window test of one cell at byteOffset: the first half of the cell's rows in
// buffer order, every second pixel of each; a sample differs when any of its
// bytes moved by the pixel threshold or more. A quarter of the cell is sampled,
// hence the factor 4 against the area; pictures 640 wide or less need at least
// 50 / 4 differing samples whatever the level.
bool MotionCellFires(const unsigned char *frame, const unsigned char *reference, int width, int height,
                     int byteOffset, MotionLayout layout, const MotionThresholds &thresholds);

} // namespace mediacore
