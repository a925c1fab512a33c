/*
 * Divides a picture into a grid and decides for a cell whether it differs enough from a reference
 * picture. A level gives the thresholds, a column and row give a byte offset, and the firing test
 * takes both. Frame and reference must share size and layout.
 */
#include "MotionCells.h"

#include <cstddef>

namespace mediacore {

namespace {

int BytesPerPixel(MotionLayout layout)
{
    return layout == MotionLayout::kLuma ? 1 : 3;
}

} // namespace

int ClampMotionLevel(int level)
{
    return level < 1 ? 1 : level > 10 ? 10 : level;
}

MotionThresholds MotionThresholdsForLevel(int level)
{
    int clamped = ClampMotionLevel(level);
    // A higher level lowers both limits: level 5 gives 40 percent of the area and a pixel
    // difference of 35.
    return MotionThresholds{75 - 7 * clamped, 50 - 3 * clamped};
}

int MotionCellByteOffset(int column, int row, int width, int height, MotionLayout layout)
{
    int cw = width / kMotionColumns;
    int ch = height / kMotionRows;
    // A bottom-up buffer holds the top band of the picture at its end.
    int firstRow = layout == MotionLayout::kLuma ? row * ch : height - (row + 1) * ch;
    return BytesPerPixel(layout) * (firstRow * width + column * cw);
}

bool MotionCellFires(const unsigned char *frame, const unsigned char *reference, int width, int height,
                     int byteOffset, MotionLayout layout, const MotionThresholds &thresholds)
{
    if (frame == nullptr || reference == nullptr)
        return false;
    const int bpp = BytesPerPixel(layout);
    const int cw = width / kMotionColumns;
    const int ch = height / kMotionRows;
    const size_t stride = size_t(width) * size_t(bpp);
    int differing = 0;
    for (int k = 0; k < (ch + 1) / 2; ++k) {
        const unsigned char *cur = frame + byteOffset + size_t(k) * stride;
        const unsigned char *ref = reference + byteOffset + size_t(k) * stride;
        for (int j = 0; j < (cw + 1) / 2; ++j) {
            const unsigned char *a = cur + 2 * bpp * j;
            const unsigned char *b = ref + 2 * bpp * j;
            for (int c = 0; c < bpp; ++c) {
                int diff = a[c] > b[c] ? a[c] - b[c] : b[c] - a[c];
                if (diff >= thresholds.pixelThreshold) {
                    ++differing;
                    // One differing channel is enough, and a pixel counts once.
                    break;
                }
            }
        }
    }
    int area = thresholds.areaPercent * ch * cw / 100;
    // Small cells keep a floor, so at least 13 samples must differ (4 * 13 >= 50).
    if (width <= 640 && area < 50)
        area = 50;
    // Every second pixel of every second row is sampled, hence the factor 4: a 40 x 30 cell at 40
    // percent has area 480, so 120 of its 300 samples must differ.
    return 4 * differing >= area;
}

} // namespace mediacore
