/*
 * Walks a picture's motion grid cell by cell and stops at the first enabled cell that fires.
 * MotionGridDetect filters the cells through the map, turns column and row into a byte offset and
 * hands that offset to the window test. No state is kept between calls, so the caller supplies
 * both pictures each time.
 */
#include "MotionGrid.h"

namespace streamrelay {

bool MotionCellActive(const unsigned char* map, int x, int y)
{
    unsigned char cell = map[mediacore::MotionCellIndex(x, y)];
    return cell != '0' && cell != 0;
}

bool AlgMotionWinDetect(const unsigned char* frame, const unsigned char* reference, int width, int height,
                        int byteOffset, const MotionThresholds& t)
{
    return mediacore::MotionCellFires(frame, reference, width, height, byteOffset,
                                      mediacore::MotionLayout::kBgrBottomUp, t);
}

bool MotionGridDetect(const unsigned char* frame, const unsigned char* reference, int width, int height,
                      const unsigned char* map, const MotionThresholds& t, int* pCellX, int* pCellY)
{
    for (int y = 0; y < MOTION_GRID_ROWS; y++) {
        for (int x = 0; x < MOTION_GRID_COLUMNS; x++) {
            if (!MotionCellActive(map, x, y))
                continue;
            int offset = mediacore::MotionCellByteOffset(x, y, width, height, mediacore::MotionLayout::kBgrBottomUp);
            if (AlgMotionWinDetect(frame, reference, width, height, offset, t)) {
                // Either output may be null. Both stay untouched when no cell fires, so check the
                // result first.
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

} // namespace streamrelay
