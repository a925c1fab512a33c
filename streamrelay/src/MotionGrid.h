// The relay detector's picture test: the 32 x 24 grid over a bottom-up BGR24
// picture compared with a reference picture, walked row by row from the top of
// the picture. The arithmetic is mediacore's (MotionCells.h).
#ifndef STREAMRELAY_MOTION_GRID_H
#define STREAMRELAY_MOTION_GRID_H

#include "MotionCells.h"

namespace streamrelay {

enum { MOTION_GRID_COLUMNS = 32, MOTION_GRID_ROWS = 24, MOTION_GRID_CELLS = 768 };
static_assert(MOTION_GRID_CELLS == mediacore::kMotionCells, "one grid for the map and the arithmetic");

using mediacore::MotionThresholds;
using mediacore::MotionThresholdsForLevel;

// A cell of the map is tested unless it holds '0' or a zero byte; the cell in
// column x and row y (0 at the top of the picture) is byte 24 x + y.
bool MotionCellActive(const unsigned char* map, int x, int y);

// The window test of one cell at byteOffset of a bottom-up BGR24 picture.
bool AlgMotionWinDetect(const unsigned char* frame, const unsigned char* reference, int width, int height,
                        int byteOffset, const MotionThresholds& t);

// Scans the active cells row by row from the top; the first that fires
// answers true and reports its cell. The caller copies the picture into the
// reference in every case.
bool MotionGridDetect(const unsigned char* frame, const unsigned char* reference, int width, int height,
                      const unsigned char* map, const MotionThresholds& t, int* pCellX, int* pCellY);

} // namespace streamrelay

#endif
