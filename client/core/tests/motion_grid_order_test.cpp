// The motion page's grid between the stored column-by-column MBlock and the
// tile's row-by-row cells, what it shows for a camera with and without a row,
// and the row Apply writes (added once, then rewritten).
#include <string.h>

#include "ClientDBTest.h"
#include "MotionGridOrder.h"

using namespace clientcore;

namespace {

// The cells a grid marks, as "c,r" in tile order.
std::vector<std::string> Marked(const std::string &grid)
{
    std::vector<std::string> out;
    // Rows form the outer loop, so a cell's index is r * GRID_COLUMNS + c and the list comes out
    // in index order. With 32 columns, "1,0" is index 1 and "0,1" is index 32.
    for (int r = 0; r < GRID_ROWS; r++)
        for (int c = 0; c < GRID_COLUMNS; c++)
            if (grid[r * GRID_COLUMNS + c] == '1')
                out.push_back(std::to_string(c) + "," + std::to_string(r));
    return out;
}

// The buffer must already hold GRID_CELLS characters, since the conversion writes through a bare
// pointer. Filling it with 'x' exposes a cell that the conversion leaves unwritten: the tests look
// for anything but '0' and '1'.
std::string Grid(const std::string &block)
{
    std::string grid(GRID_CELLS, 'x');
    MotionBlockToGrid(block.data(), block.size(), &grid[0]);
    return grid;
}

} // namespace

TEST(MotionGridOrder, StoredBlockFillsTheTileColumnByColumn)
{
    struct Case {
        const char *what;
        std::string block;
        size_t marked;
        std::vector<std::string> some;   // cells that must be among the marked
    };
    // A stored column holds 24 rows, so position p is column p / 24, row p % 24. Position 24 is
    // therefore the first cell of the second column.
    std::string at24(25, '0');
    at24[24] = '1';
    std::string over(800, '1');
    // The 24 ones fill column 0. The three odd characters take positions 24 to 26 and the zeros 27
    // to 47, so the closing '1' sits at 48, which is column 2, row 0. That makes 25 marks.
    std::string strangers = std::string(24, '1') + "2a\x01" + std::string(21, '0') + "1";
    const std::vector<Case> cases = {
        {"empty", "", 0, {}},
        {"position 24 is column 1, row 0", at24, 1, {"1,0"}},
        {"100 characters: four columns and four cells of the fifth", std::string(100, '1'), 100,
         {"0,0", "3,23", "4,3"}},
        {"over 768: the rest is not read", over, 768, {"31,23"}},
        {"other characters than '1' clear", strangers, 25, {"0,23", "2,0"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string grid = Grid(c.block);
        std::vector<std::string> marked = Marked(grid);
        EXPECT_EQ(c.marked, marked.size());
        for (const std::string &cell : c.some)
            EXPECT_NE(marked.end(), std::find(marked.begin(), marked.end(), cell)) << cell;
        EXPECT_EQ(std::string::npos, grid.find_first_not_of("01")) << "every cell is '0' or '1'";
    }
    // A block cut by a zero byte ends there.
    char cut[40];
    memset(cut, '1', sizeof cut);
    cut[10] = '\0';
    std::string grid(GRID_CELLS, 'x');
    // The size passed is still 40, so it is the zero at position 10 that ends the read. The ones
    // before it count and those after it do not.
    MotionBlockToGrid(cut, sizeof cut, &grid[0]);
    EXPECT_EQ(10u, Marked(grid).size());
}

TEST(MotionGridOrder, TileCellsGoBackInTheStoredOrder)
{
    std::string grid(GRID_CELLS, '0');
    grid[0 * GRID_COLUMNS + 1] = '1';    // column 1, row 0
    grid[23 * GRID_COLUMNS + 31] = '1';  // the last cell
    grid[5 * GRID_COLUMNS + 2] = '2';    // a drag not yet committed is no mark
    std::string block = MotionGridToBlock(grid.data());
    ASSERT_EQ(size_t(GRID_CELLS), block.size());
    // Column 1, row 0 goes to 1 * 24 + 0 = 24, and column 31, row 23 goes to 31 * 24 + 23 = 767.
    EXPECT_EQ('1', block[24]);
    EXPECT_EQ('1', block[767]);
    // Two marks out of three non-zero cells: the '2' must come out as '0', neither counted as a
    // mark nor copied as it is.
    EXPECT_EQ(2u, std::count(block.begin(), block.end(), '1'));
    EXPECT_EQ(std::string::npos, block.find_first_not_of("01"));
    EXPECT_EQ(grid.substr(0, 1) + "1", Grid(block).substr(0, 2));
}

TEST(MotionGridOrder, ShownSettingsAndTheRowApplyWrites)
{
    // A null row stands for a camera without stored settings, which shows 5, 5 and a clear grid.
    MotionSettingsShown none = ShownMotionSettings(nullptr);
    EXPECT_EQ(5, none.gap);
    EXPECT_EQ(5, none.level);
    EXPECT_EQ(std::string(GRID_CELLS, '0'), none.grid);

    MotionInfo row = {};
    row.MMotionGap = 0;
    row.MLevel = 8;
    snprintf(row.MBlock, sizeof row.MBlock, "%s", "0000000000000000000000001");
    MotionSettingsShown stored = ShownMotionSettings(&row);
    EXPECT_EQ(0, stored.gap) << "a stored interval of 0 shows as 0";
    EXPECT_EQ(8, stored.level);
    EXPECT_EQ(std::vector<std::string>{"1,0"}, Marked(stored.grid));

    struct Gap {
        const char *text;
        int gap;
    };
    // An empty text counts as 0, reading stops at the first character that is no digit, and a
    // fourth digit is dropped, so "1234" gives 123.
    const std::vector<Gap> gaps = {{"", 0}, {"0", 0}, {"5", 5}, {"120", 120}, {"999", 999}, {"1234", 123}, {"7x", 7}};
    const std::string all(GRID_CELLS, '1');
    for (const Gap &g : gaps) {
        MotionInfo out = MotionRowToStore(9, all.data(), g.text, 3);
        EXPECT_EQ(g.gap, out.MMotionGap) << "'" << g.text << "'";
        EXPECT_EQ(9, out.MIPCID);
        EXPECT_EQ(3, out.MLevel);
        EXPECT_EQ(0, out.MImageNum);
        EXPECT_EQ(0, out.MFileDuration);
        // Reading MBlock as a C string needs a closing zero after all 768 marks, so the field must
        // have room for both.
        EXPECT_EQ(all, std::string(out.MBlock));
    }
}

class MotionRowStore : public ClientDBTest {};

TEST_F(MotionRowStore, AddedOnceThenRewritten)
{
    Empty({"orvserver.qmmotion"});
    std::string grid(GRID_CELLS, '0');
    grid[0] = '1';
    ASSERT_EQ(0, StoreMotionRow(server_, MotionRowToStore(4, grid.data(), "0", 5)));
    grid[1] = '1';
    ASSERT_EQ(0, StoreMotionRow(server_, MotionRowToStore(4, grid.data(), "12", 7)));
    EXPECT_EQ("1", Scalar("SELECT COUNT(*) FROM orvserver.qmmotion WHERE MIPCID = 4"));
    EXPECT_EQ("12 7 0 0", Scalar("SELECT CONCAT_WS(' ', MMotionGap, MLevel, MImageNum, MFileDuration) FROM "
                                 "orvserver.qmmotion WHERE MIPCID = 4"));
    // Cells 0 and 1 are neighbours in the tile but a whole column apart in the table, so the
    // second mark is found at position 24.
    EXPECT_EQ("1000000000000000000000001", Scalar("SELECT LEFT(MBlock, 25) FROM orvserver.qmmotion WHERE MIPCID = 4"));
}
