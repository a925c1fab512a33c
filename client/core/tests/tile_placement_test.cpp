// Where a tile puts its picture and what it draws over it: display
// rectangles, zoom crops, source rectangles, icons, the motion grid's cells and
// its editing, the stream-information lines, the frame rate and the status
// texts, as tables.
#include <string.h>

#include <string>

#include <gtest/gtest.h>

#include "TileGeometry.h"
#include "TileOverlay.h"

namespace {

using namespace clientcore;

// The result tells which side the picture fills: 1 when it takes the full height with bars left
// and right, 0 when it takes the full width or the whole tile.
struct DisplayCase {
    const char *name;
    int mode, w, h, fw, fh;
    TileRect want;
    int result;
};

TEST(TilePlacement, DisplayRectangleByAspectMode)
{
    // The picture's size is cut to whole pixels before it is centred. For 640x360 in 300x300 the
    // height is 300 * 360 / 640 = 168.75, cut to 168; the top is (300 - 168) / 2 = 66 and the
    // bottom 66 + 168 = 234. Centring the uncut height would give a top of 65.
    const DisplayCase cases[] = {
        {"16:9 in a square: bars above and below", ASPECT_16_9, 400, 400, 704, 576, {0, 87, 400, 312}, 0},
        {"16:9 in a wide tile: bars left and right", ASPECT_16_9, 1000, 400, 704, 576, {144, 0, 855, 400}, 1},
        {"4:3", ASPECT_4_3, 400, 400, 0, 0, {0, 50, 400, 350}, 0},
        {"3:2", ASPECT_3_2, 600, 300, 0, 0, {75, 0, 525, 300}, 1},
        {"frame aspect before the first frame fills", ASPECT_FRAME, 400, 300, 0, 0, {0, 0, 400, 300}, 0},
        {"frame aspect 704x576 in 400x400", ASPECT_FRAME, 400, 400, 704, 576, {0, 36, 400, 363}, 0},
        {"frame aspect 640x360 in 300x300", ASPECT_FRAME, 300, 300, 640, 360, {0, 66, 300, 234}, 0},
        {"frame aspect 360x640 in 300x300", ASPECT_FRAME, 300, 300, 360, 640, {66, 0, 234, 300}, 1},
        {"fill", ASPECT_FILL, 352, 288, 704, 576, {0, 0, 352, 288}, 0},
        {"unknown mode fills", 7, 352, 288, 704, 576, {0, 0, 352, 288}, 0},
    };
    for (const DisplayCase &c : cases) {
        TileRect r;
        EXPECT_EQ(c.result, GetDisplayRect(c.mode, c.w, c.h, c.fw, c.fh, &r)) << c.name;
        EXPECT_EQ(c.want, r) << c.name << ": " << r.left << "," << r.top << "," << r.right << "," << r.bottom;
    }
}

// The point is in tile pixels and the wanted crop in frame pixels. When the point is not taken,
// the crop must stay as it was.
struct ZoomCase {
    const char *name;
    int mode, w, h, fw, fh;
    double factor;
    int px, py;
    bool taken;
    CropRect want;
};

TEST(TilePlacement, ZoomCropKeepsThePointsPlaceInThePicture)
{
    // A value that no case computes, so a crop left alone can be told from one that was written.
    const CropRect before{1, 2, 3, 4};
    // The crop is the frame divided by the factor, set so that the point keeps its share of the
    // picture. In the first case 176 of 352 is one half, the crop is 704 / 2 = 352 wide, and x =
    // 0.5 * (704 - 352) = 176. With bars the share is taken within the picture: (200 - 87.5) / 225
    // is again one half, so y = 0.5 * (360 - 180) = 90.
    const ZoomCase cases[] = {
        {"x2 at the centre of a filled tile", ASPECT_FILL, 352, 288, 704, 576, 2.0, 176, 144, true, {176, 144, 352, 288}},
        {"factor 1 is the whole frame", ASPECT_FILL, 352, 288, 704, 576, 1.0, 10, 10, true, {0, 0, 704, 576}},
        {"x2 at the top left corner", ASPECT_FILL, 352, 288, 704, 576, 2.0, 0, 0, true, {0, 0, 352, 288}},
        {"x2 at the bottom right corner", ASPECT_FILL, 400, 300, 800, 600, 2.0, 400, 300, true, {400, 300, 400, 300}},
        {"x4", ASPECT_FILL, 400, 300, 800, 600, 4.0, 200, 150, true, {300, 225, 200, 150}},
        // 16:9 in 400x400: picture 400x225 at top 87.5; the centre stays the centre.
        {"16:9 letterbox centre", ASPECT_16_9, 400, 400, 640, 360, 2.0, 200, 200, true, {160, 90, 320, 180}},
        {"16:9 point in the bar above", ASPECT_16_9, 400, 400, 640, 360, 2.0, 200, 20, false, before},
        // 3:2 is placed as it is drawn: 600x300 shows a 450x300 picture at left 75.
        {"3:2 pillarbox centre", ASPECT_3_2, 600, 300, 600, 400, 2.0, 300, 150, true, {150, 100, 300, 200}},
        {"3:2 left edge of the picture", ASPECT_3_2, 600, 300, 600, 400, 2.0, 75, 150, true, {0, 100, 300, 200}},
        {"3:2 point in the bar left", ASPECT_3_2, 600, 300, 600, 400, 2.0, 40, 150, false, before},
        {"4:3 letterbox centre", ASPECT_4_3, 400, 400, 640, 480, 2.0, 200, 200, true, {160, 120, 320, 240}},
        {"frame aspect centre", ASPECT_FRAME, 400, 400, 640, 360, 2.0, 200, 200, true, {160, 90, 320, 180}},
    };
    for (const ZoomCase &c : cases) {
        // Set again for each case, or a refused point would be compared with the crop of the case
        // before.
        CropRect crop = before;
        EXPECT_EQ(c.taken, ComputeZoomCrop(c.mode, c.w, c.h, c.fw, c.fh, c.factor, c.px, c.py, &crop)) << c.name;
        EXPECT_EQ(c.want, crop) << c.name << ": " << crop.x << "," << crop.y << " " << crop.width << "x"
                                << crop.height;
    }
}

TEST(TilePlacement, SourceRectangleIsMadeEvenThenClamped)
{
    // Odd values go up to the next even one, then the size is cut to what the frame has left.
    // 601,501 with 103x75 becomes 602,502 with 104x76, and 704 - 602 = 102 and 576 - 502 = 74
    // remain. In the other order 103x75 would pass the clamp and then grow past the frame's edge.
    struct Case {
        CropRect in;
        int fw, fh;
        CropRect want;
    } cases[] = {
        {{3, 5, 101, 99}, 704, 576, {4, 6, 102, 100}},
        {{0, 0, 704, 576}, 704, 576, {0, 0, 704, 576}},
        {{601, 501, 103, 75}, 704, 576, {602, 502, 102, 74}},
        {{0, 0, 321, 241}, 320, 240, {0, 0, 320, 240}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.want, EvenSourceRect(c.in, c.fw, c.fh)) << c.in.x << "," << c.in.y;
}

TEST(TilePlacement, IconsByTheFourHundredPixelRule)
{
    // The boxes hang from the picture's top right corner. Small icons start 40 and 19 pixels left
    // of the right edge and 5 down, large ones 69 and 35 left and 15 down. The picture's width
    // decides, not its right edge: 100 to 600 counts as 500. A box is filled in even when its icon
    // is 0.
    struct Case {
        const char *name;
        TileRect picture;
        int alarm, recordState;
        int bell;
        TileRect bellBox;
        int record;
        TileRect recordBox;
    } cases[] = {
        {"399 wide: 16-pixel icons", {0, 0, 399, 300}, 1, 4, ICON_BELL_16, {359, 5, 375, 21}, ICON_BLUE_16,
         {380, 5, 396, 21}},
        {"400 wide: 24-pixel icons", {0, 0, 400, 300}, 1, 2, ICON_BELL_24, {331, 15, 355, 39}, ICON_RED_24,
         {365, 15, 389, 39}},
        {"offset picture", {100, 50, 600, 350}, 0, 2, 0, {531, 65, 555, 89}, ICON_RED_24, {565, 65, 589, 89}},
        {"not recording", {0, 0, 200, 100}, 1, -1, ICON_BELL_16, {160, 5, 176, 21}, 0, {181, 5, 197, 21}},
    };
    for (const auto &c : cases) {
        IconPlace bell, record;
        // The alarm and the recording state are first turned into flags. In this table state 4
        // gives the blue dot, 2 the red one and -1 none.
        PlaceTileIcons(c.picture, TileIconFlags(c.alarm, c.recordState), &bell, &record);
        EXPECT_EQ(c.bell, bell.icon) << c.name;
        EXPECT_EQ(c.bellBox, bell.box) << c.name;
        EXPECT_EQ(c.record, record.icon) << c.name;
        EXPECT_EQ(c.recordBox, record.box) << c.name;
    }
    // Both record flags: only the blue dot.
    IconPlace bell, record;
    PlaceTileIcons(TileRect{0, 0, 100, 100}, ICON_BLUE | ICON_RED, &bell, &record);
    EXPECT_EQ(0, bell.icon);
    EXPECT_EQ(ICON_BLUE_16, record.icon);
}

TEST(TilePlacement, GridCellsSpanThePictureCentredByTheRemainder)
{
    // Cells are whole pixels and half the remainder goes before the first one. A width of 330
    // gives 330 / 32 = 10 per cell with 10 left over, so the grid starts at 5 and its last column
    // spans 315 to 325. With 320 nothing is left over, and the last column is cut from 320 to 319.
    struct Case {
        TileRect picture;
        int c, r;
        TileRect want;
    } cases[] = {
        {{0, 0, 320, 240}, 0, 0, {0, 0, 10, 10}},
        {{0, 0, 320, 240}, 31, 23, {310, 230, 319, 239}},   // far edges inside the picture
        {{0, 0, 330, 250}, 0, 0, {5, 5, 15, 15}},
        {{0, 0, 330, 250}, 31, 23, {315, 235, 325, 245}},
        {{40, 30, 360, 270}, 1, 2, {50, 50, 60, 60}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.want, GridCellRect(c.picture, c.c, c.r)) << c.c << "," << c.r;
}

TEST(TilePlacement, DragMarksTheCellsWhoseCentresLieInside)
{
    const TileRect picture{0, 0, 320, 240};   // cells of 10x10, centres at 5 + 10 k
    // Both ends of the drag count. From 5 to 25 the centres 5, 15 and 25 are all hit, which marks
    // columns 0 to 2; from 6 to 14 lies between the centres 5 and 15 and marks nothing.
    struct Case {
        const char *name;
        int ax, ay, bx, by;
        int firstColumn, lastColumn, firstRow, lastRow;   // marked; -1 none
    } cases[] = {
        {"two by two", 0, 0, 19, 19, 0, 1, 0, 1},
        {"corners in either order", 19, 19, 0, 0, 0, 1, 0, 1},
        {"up to a centre", 5, 5, 25, 15, 0, 2, 0, 1},
        {"short of every centre", 6, 6, 14, 14, -1, -1, -1, -1},
        {"the whole picture", 0, 0, 319, 239, 0, 31, 0, 23},
    };
    for (const auto &c : cases) {
        char grid[GRID_CELLS];
        // A grid cell is a character: '0' is unmarked, '2' is marked by the drag in progress and
        // '1' is committed. The array has no terminator, so it is not a string.
        memset(grid, '0', sizeof grid);
        MarkGridRect(grid, picture, c.ax, c.ay, c.bx, c.by);
        for (int r = 0; r < GRID_ROWS; r++)
            for (int col = 0; col < GRID_COLUMNS; col++) {
                const bool inside = c.firstColumn >= 0 && col >= c.firstColumn && col <= c.lastColumn &&
                                    r >= c.firstRow && r <= c.lastRow;
                // Every cell is compared, so a mark outside the expected block fails as well as a
                // missing one.
                EXPECT_EQ(inside ? '2' : '0', grid[r * GRID_COLUMNS + col]) << c.name << " " << col << "," << r;
            }
    }
    // A new drag forgets the pending marks of the last move, keeps committed ones.
    char grid[GRID_CELLS];
    memset(grid, '0', sizeof grid);
    MarkGridRect(grid, picture, 0, 0, 9, 9);
    // Turns the pending '2' of cell 0 into '1', which the two drags that follow must leave alone.
    CommitGridMarks(grid);
    MarkGridRect(grid, picture, 300, 220, 319, 239);
    // The drag has shrunk. The move before marked columns 30 and 31 in rows 22 and 23; now only
    // column 31 of row 23 is covered, and column 30 of row 22 must be back at '0'.
    MarkGridRect(grid, picture, 310, 230, 319, 239);
    EXPECT_EQ('1', grid[0]);
    EXPECT_EQ('0', grid[22 * GRID_COLUMNS + 30]);
    EXPECT_EQ('2', grid[23 * GRID_COLUMNS + 31]);
}

TEST(TilePlacement, StreamChoiceByWidth)
{
    // 480 is the first width that gets the main stream. A single-stream camera changes the choice
    // by width alone: at 200 it gives main, while an explicit sub stays sub.
    struct Case {
        int mode, width;
        bool single, main;
    } cases[] = {
        {STREAM_MAIN, 100, false, true},   {STREAM_SUB, 1000, false, false}, {STREAM_BY_WIDTH, 479, false, false},
        {STREAM_BY_WIDTH, 480, false, true}, {STREAM_BY_WIDTH, 200, true, true}, {STREAM_SUB, 200, true, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.main, ChooseMainStream(c.mode, c.width, c.single)) << c.mode << " " << c.width;
}

TEST(TileOverlay, StreamInfoLinesArePaddedAndPlaced)
{
    // Every line is padded with spaces to the length of the longest, here the 18 characters of the
    // resolution. The bitrate is shown with one decimal, so 512.34 becomes 512.3.
    const StreamInfoLines s = MakeStreamInfo(TileRect{10, 20, 650, 380}, 0, 9, 640, 360, 512.34f);
    EXPECT_EQ("Video Codec:H.264 ", s.text[StreamInfoLines::CODEC]);
    EXPECT_EQ("Frame Rate:9fps   ", s.text[StreamInfoLines::FRAME_RATE]);
    EXPECT_EQ("Resolution:640*360", s.text[StreamInfoLines::RESOLUTION]);
    EXPECT_EQ("Bitrate:512.3kbps ", s.text[StreamInfoLines::BITRATE]);
    // The lines stack upwards from the picture's bottom edge, each 20 high and 200 wide against
    // the right edge: bitrate, frame rate, resolution, then codec on top.
    EXPECT_EQ((TileRect{450, 360, 650, 380}), s.box[StreamInfoLines::BITRATE]);
    EXPECT_EQ((TileRect{450, 340, 650, 360}), s.box[StreamInfoLines::FRAME_RATE]);
    EXPECT_EQ((TileRect{450, 320, 650, 340}), s.box[StreamInfoLines::RESOLUTION]);
    EXPECT_EQ((TileRect{450, 300, 650, 320}), s.box[StreamInfoLines::CODEC]);
    const char *codecs[] = {"Video Codec:H.264", "Video Codec:MPEG4", "Video Codec:MJPEG", "Video Codec:H.265",
                            "Video Codec:unknown"};
    for (int codec = 0; codec < 5; codec++)
        EXPECT_EQ(codecs[codec], CodecText(codec));
    // A codec number outside the table, below it as well as above, gives the unknown text.
    EXPECT_EQ("Video Codec:unknown", CodecText(-1));
}

TEST(TileOverlay, FrameRateIsTheLastWindowOverThree)
{
    FrameRateWindow w;
    for (int i = 0; i < 29; i++)
        w.Count(i * 100);          // 29 frames within the first 3 s
    EXPECT_EQ(0, w.Fps()) << "the first window shows 0";
    // The frame that closes a window counts for the next one. The first window has 29 frames, and
    // 29 / 3 is cut to 9; the second has the frame at 3000 and 29 more, so 30 / 3 = 10.
    w.Count(3000);                 // closes the window
    EXPECT_EQ(9, w.Fps());
    for (int i = 1; i < 30; i++)
        w.Count(3000 + i * 100);
    w.Count(6000);
    EXPECT_EQ(10, w.Fps());
}

TEST(TileOverlay, TextItemsReplacedByTypeAndDrawnInListOrder)
{
    TextItemLists lists;
    // The first argument is the item's type, the last its list. The lists are filled out of order
    // on purpose: they are drawn as 0, 3, 1, 4, 2, and items within a list in the order they were
    // added.
    lists.SetText(1, U"two", TileRect{0, 0, 100, 20}, 0, 1, -1, 2);
    lists.SetText(1, U"zero", TileRect{0, 0, 450, 20}, 0, 1, -1, 0);
    lists.SetText(1, U"four", TileRect{0, 0, 100, 20}, 0, 1, -1, 9);   // any other list is 4
    lists.SetText(1, U"one", TileRect{0, 0, 100, 20}, 0, 1, -1, 1);
    lists.SetText(1, U"three", TileRect{0, 0, 100, 20}, 0, 1, -1, 3);
    lists.SetText(2, U"zero b", TileRect{0, 0, 100, 20}, 0, 1, -1, 0);
    std::vector<TextItem> items = lists.InDrawOrder();
    std::vector<std::u32string> order;
    for (const TextItem &i : items)
        order.push_back(i.text);
    EXPECT_EQ((std::vector<std::u32string>{U"zero", U"zero b", U"three", U"one", U"four", U"two"}), order);
    EXPECT_EQ(TEXT_FONT_BIG, items[0].font) << "450 pixels wide";

    // Replaced by type: the font follows the new width at once.
    lists.SetText(1, U"zero again", TileRect{0, 0, 399, 20}, 0, 1, -1, 0);
    items = lists.InDrawOrder();
    ASSERT_EQ(6u, items.size());
    EXPECT_EQ(U"zero again", items[0].text);
    EXPECT_EQ(TEXT_FONT_SMALL, items[0].font);

    // A text is cut to 255 characters. Index 2 is this item, since list 0 is drawn first and
    // already holds types 1 and 2.
    lists.SetText(3, std::u32string(300, U'x'), TileRect{0, 0, 10, 10}, 0, 1, -1, 0);
    EXPECT_EQ(255u, lists.InDrawOrder()[2].text.size());
}

TEST(TileOverlay, StatusTextsByState)
{
    // The connecting texts need the active flag; the disconnect text does not and also wins over
    // reconnecting. So {0, 0, 0, 0, 2, 1} still says "Disconnect..." while {0, 0, 0, 0, 1, 1} says
    // nothing.
    struct Case {
        TileStatusView v;
        const char *want;
    } cases[] = {
        {{0, 0, 0, 1, 1, 0}, "Connecting..."},
        {{0, 0, 0, 0, 1, 0}, ""},
        {{0, 0, 0, 1, 1, 1}, "ReConnecting..."},
        {{0, 0, 0, 0, 1, 1}, ""},
        {{0, 0, 0, 1, 2, 0}, "Disconnect..."},
        {{0, 0, 0, 0, 2, 1}, "Disconnect..."},
        {{0, 0, 0, 1, 0, 0}, ""},
        {{0, 0, 1, 1, 1, 0}, ""},     // a picture covers it
        {{1, 0, 0, 1, 1, 0}, ""},     // file play
        {{0, 1, 0, 1, 2, 0}, ""},     // hidden (alarm tiles)
    };
    for (const auto &c : cases)
        EXPECT_STREQ(c.want, StatusText(c.v)) << c.v.active << c.v.status << c.v.reconnecting;
}

} // namespace
