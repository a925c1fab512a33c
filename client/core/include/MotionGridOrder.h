// The motion grid in its two orders: as a server stores it (MBlock, 768
// characters '0' or '1', column by column: the 24 cells of column 0 from the
// top, then column 1, up to column 31) and as a tile holds it (row by row,
// cell (c, r) at r * 32 + c); and the qmmotion row the motion page shows and
// writes. No database or widget here but the one store call.
#ifndef CLIENTCORE_MOTIONGRIDORDER_H
#define CLIENTCORE_MOTIONGRIDORDER_H

#include <stddef.h>

#include <string>

#include "DBRecords.h"
#include "TileGeometry.h"

namespace clientcore {

class CMySQLConfig;

enum {
    MOTION_DEFAULT_GAP = 5,     // seconds, for a camera without a row
    MOTION_DEFAULT_LEVEL = 5,
    MOTION_MIN_LEVEL = 1,
    MOTION_MAX_LEVEL = 10,
    MOTION_GAP_DIGITS = 3,
};

// grid (GRID_CELLS, tile order) from a stored MBlock of at most size bytes,
// read column by column up to its first missing character (a NUL or the
// end): '1' marks a cell, any other character clears it; cells past a short
// MBlock stay clear and characters past the 768th are not read.
void MotionBlockToGrid(const char *block, size_t size, char *grid);

// The 768 characters of MBlock from a tile's grid: '1' for a marked cell,
// '0' for every other.
std::string MotionGridToBlock(const char *grid);

struct MotionSettingsShown {
    int gap = MOTION_DEFAULT_GAP;
    int level = MOTION_DEFAULT_LEVEL;
    std::string grid = std::string(GRID_CELLS, '0');   // tile order
};

// What the page shows for a camera: its stored row as it is (an interval of 0
// included), or the defaults (5, 5, nothing marked) when row is NULL.
MotionSettingsShown ShownMotionSettings(const MotionInfo *row);

// The row Apply writes: the grid column by column, the interval field's
// digits as a number (0 when empty), the slider's level, no snapshots or
// recording of its own.
MotionInfo MotionRowToStore(int ipcId, const char *grid, const std::string &gapText, int level);

// Rewrites the camera's row when it has one, else adds it. 0; -1 when the row
// cannot be read (nothing is written then: a second row would be added) or
// the write fails.
int StoreMotionRow(CMySQLConfig &serverDb, const MotionInfo &row);

} // namespace clientcore

#endif
