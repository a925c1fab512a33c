/*
 * Converts motion detection cells between the order a stored block uses and the order a grid uses,
 * and saves the result. A block runs down each column in turn, while a grid runs along each row,
 * so reading and storing transpose in opposite directions. The settings travel as one MotionInfo
 * row, which is built completely before the database is touched.
 */
#include "MotionGridOrder.h"

#include <string.h>

#include "CMySQLConfig.h"

namespace clientcore {

void MotionBlockToGrid(const char *block, size_t size, char *grid)
{
    // Cells that the block does not reach, because it is null, short or ends early at a zero byte,
    // stay '0'.
    memset(grid, '0', GRID_CELLS);
    if (!block)
        return;
    const size_t n = size < size_t(GRID_CELLS) ? size : size_t(GRID_CELLS);
    for (size_t i = 0; i < n && block[i]; i++) {
        // Block index GRID_ROWS gives c = 1 and r = 0, so it lands in grid[1], the second cell of
        // the top row.
        const int c = int(i) / GRID_ROWS, r = int(i) % GRID_ROWS;
        grid[r * GRID_COLUMNS + c] = block[i] == '1' ? '1' : '0';
    }
}

std::string MotionGridToBlock(const char *grid)
{
    std::string block(GRID_CELLS, '0');
    for (int c = 0; c < GRID_COLUMNS; c++)
        for (int r = 0; r < GRID_ROWS; r++)
            if (grid[r * GRID_COLUMNS + c] == '1')
                block[c * GRID_ROWS + r] = '1';
    return block;
}

MotionSettingsShown ShownMotionSettings(const MotionInfo *row)
{
    MotionSettingsShown shown;
    if (!row)
        return shown;
    shown.gap = row->MMotionGap;
    shown.level = row->MLevel;
    MotionBlockToGrid(row->MBlock, sizeof row->MBlock, &shown.grid[0]);
    return shown;
}

MotionInfo MotionRowToStore(int ipcId, const char *grid, const std::string &gapText, int level)
{
    MotionInfo row;
    memset(&row, 0, sizeof row);
    row.MIPCID = ipcId;
    const std::string block = MotionGridToBlock(grid);
    // Copies exactly GRID_CELLS bytes, so MBlock must be at least that large; bytes after them
    // stay zero from the memset.
    memcpy(row.MBlock, block.data(), block.size());
    int gap = 0;
    // The field holds at most three digits; a longer text counts its first three.
    for (size_t i = 0; i < gapText.size() && i < size_t(MOTION_GAP_DIGITS); i++) {
        const char ch = gapText[i];
        // Parsing ends at the first character that is not a digit: "12a" gives 12, and an empty
        // text gives 0.
        if (ch < '0' || ch > '9')
            break;
        gap = gap * 10 + (ch - '0');
    }
    row.MMotionGap = gap;
    row.MLevel = level;
    return row;
}

int StoreMotionRow(CMySQLConfig &serverDb, const MotionInfo &row)
{
    MotionInfo stored;
    memset(&stored, 0, sizeof stored);
    // Starts as Failed, so a read that sets no status ends in -1 instead of adding a row.
    DBReadStatus status = DBReadStatus::Failed;
    serverDb.DBGetMotionByIpcID(row.MIPCID, &stored, &status);
    if (status == DBReadStatus::Rows)
        return serverDb.DBModifyMotionByIpcID(row.MIPCID, &row) == 0 ? 0 : -1;
    if (status == DBReadStatus::NoRow)
        return serverDb.DBAddMotion(&row) == 0 ? 0 : -1;
    return -1;
}

} // namespace clientcore
