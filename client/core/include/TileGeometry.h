// Where a video tile puts its picture: the display rectangle of each aspect
// mode, the digital-zoom crop, the source rectangle handed to a surface, the
// record and alarm icons, the motion grid's cells and the stream choice by
// width. Pure functions of sizes and modes, no widget and no thread, so both
// surfaces and the mouse editing of the grid use one rule.
#ifndef CLIENTCORE_TILEGEOMETRY_H
#define CLIENTCORE_TILEGEOMETRY_H

namespace clientcore {

// Right and bottom are one past the last pixel (as a window rectangle).
struct TileRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool operator==(const TileRect &o) const
    {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
    bool operator!=(const TileRect &o) const { return !(*this == o); }
};

// A rectangle in frame pixels.
struct CropRect {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const CropRect &o) const
    {
        return x == o.x && y == o.y && width == o.width && height == o.height;
    }
};

// Aspect modes of a tile.
enum {
    ASPECT_FRAME = -1,   // the frame's own aspect ratio
    ASPECT_FILL = 0,     // the whole client area
    ASPECT_16_9 = 1,
    ASPECT_4_3 = 2,
    ASPECT_3_2 = 3,
};

// The picture rectangle in a client area of w x h for the aspect mode and the
// frame size (fw x fh, 0 while unknown). 1 when the picture is narrower than
// the client area (bars left and right), 0 otherwise.
int GetDisplayRect(int aspectMode, int w, int h, int fw, int fh, TileRect *out);

// The digital-zoom crop for a zoom point (px, py) taken in a client area of
// w x h. Returns false (crop untouched) when the point lies outside the
// picture; factor 1.0 gives the whole frame. The point keeps its relative
// place in the picture; every aspect mode places the picture as
// GetDisplayRect does.
bool ComputeZoomCrop(int aspectMode, int w, int h, int fw, int fh, double factor, int px, int py,
                     CropRect *crop);

// The source rectangle a surface draws: odd coordinates made even (chroma
// positions of 4:2:0), then clamped to the frame.
CropRect EvenSourceRect(CropRect source, int fw, int fh);

// Icon flags of a tile: the bell while in alarm, the record dot by the camera's
// record state (4 scheduled: blue, else 2 alarm: red).
enum {
    ICON_BELL = 1,
    ICON_BLUE = 2,
    ICON_RED = 4,
};
int TileIconFlags(int alarm, int recordState);

// Icon numbers of the compiled-in pictures: 24-pixel and 16-pixel forms.
enum {
    ICON_BELL_24 = 465,
    ICON_BLUE_24 = 466,
    ICON_RED_24 = 467,
    ICON_BLUE_16 = 469,
    ICON_BELL_16 = 470,
    ICON_RED_16 = 471,
};

struct IconPlace {
    int icon = 0;        // 0: nothing drawn
    TileRect box;
};

// The bell (left) and the record dot (right) over a picture rectangle: the
// 24-pixel icons when the picture is at least 400 pixels wide, else the
// 16-pixel ones. An icon whose flag is off gets icon 0.
void PlaceTileIcons(const TileRect &picture, int flags, IconPlace *bell, IconPlace *record);

// The motion grid: 32 columns by 24 rows, cell (c, r) at index r * 32 + c.
enum {
    GRID_COLUMNS = 32,
    GRID_ROWS = 24,
    GRID_CELLS = GRID_COLUMNS * GRID_ROWS,
};

// The outline of cell (c, r) over a picture rectangle: cells of width / 32 by
// height / 24, the grid centred by the remainder. right and bottom are the
// pixels the edge lines sit on (inside the picture).
TileRect GridCellRect(const TileRect &picture, int c, int r);

// A drag over the grid: every '2' becomes '0', then every cell whose centre
// lies inside the rectangle between a and b (either corner first) becomes '2'.
// Cells marked '1' stay. grid holds GRID_CELLS characters.
void MarkGridRect(char *grid, const TileRect &picture, int ax, int ay, int bx, int by);
// The drag's end: every '2' becomes '1'.
void CommitGridMarks(char *grid);

// Stream modes: 0 main, 1 sub, 2 by width (main from 480 pixels).
enum {
    STREAM_MAIN = 0,
    STREAM_SUB = 1,
    STREAM_BY_WIDTH = 2,
    MAIN_STREAM_MIN_WIDTH = 480,
};
// true when the main stream suits the mode and the client width; a camera
// with one stream is always shown from its main stream in mode 2.
bool ChooseMainStream(int streamMode, int clientWidth, bool singleStream = false);

} // namespace clientcore

#endif
