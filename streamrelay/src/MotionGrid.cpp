#include "MotionGrid.h"

#include <stdlib.h>

MotionThresholds MotionThresholdsForLevel(int level)
{
    return MotionThresholds{75 - 7 * level, 50 - 3 * level};
}

bool MotionCellActive(const unsigned char* map, int x, int y)
{
    unsigned char cell = map[MOTION_GRID_ROWS * x + y];
    return cell != '0' && cell != 0;
}

bool AlgMotionWinDetect(const unsigned char* frame, const unsigned char* reference, int width, int height,
                        int byteOffset, const MotionThresholds& t)
{
    if (frame == nullptr || reference == nullptr)
        return false;
    int cw = width / MOTION_GRID_COLUMNS;
    int ch = height / MOTION_GRID_ROWS;
    int rows = (ch + 1) / 2;
    int samples = (cw + 1) / 2;
    int differing = 0;
    for (int r = 0; r < rows; r++) {
        int rowOffset = byteOffset + r * width * 3;
        for (int s = 0; s < samples; s++) {
            int at = rowOffset + s * 2 * 3;
            for (int b = 0; b < 3; b++) {
                if (abs((int)frame[at + b] - (int)reference[at + b]) >= t.nPixelThreshold) {
                    differing++;
                    break;
                }
            }
        }
    }
    int area = t.nAreaPercent * ch * cw / 100;
    if (width <= 640 && area < 50)
        area = 50;
    return 4 * differing >= area;
}

bool MotionGridDetect(const unsigned char* frame, const unsigned char* reference, int width, int height,
                      const unsigned char* map, const MotionThresholds& t, int* pCellX, int* pCellY)
{
    int cw = width / MOTION_GRID_COLUMNS;
    int ch = height / MOTION_GRID_ROWS;
    for (int y = 0; y < MOTION_GRID_ROWS; y++) {
        for (int x = 0; x < MOTION_GRID_COLUMNS; x++) {
            if (!MotionCellActive(map, x, y))
                continue;
            int offset = (y * ch * width + x * cw) * 3;
            if (AlgMotionWinDetect(frame, reference, width, height, offset, t)) {
                if (pCellX)
                    *pCellX = x;
                if (pCellY)
                    *pCellY = y;
                return true;
            }
        }
    }
    return false;
}
