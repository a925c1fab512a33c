/*
 * Works out where a tile's picture, its icons and its grid cells lie, and which part of a frame a
 * zoom shows. GetDisplayRect and ComputeZoomCrop share AspectOf, so the bars around the picture
 * follow one rule, while the icon and grid functions take the resulting picture rectangle as
 * input. The grid is a plain array of characters owned by the caller, marked by MarkGridRect
 * during a drag and made permanent by CommitGridMarks. The functions keep no state between calls.
 */
#include "TileGeometry.h"

namespace clientcore {

namespace {

// The picture's aspect ratio a:b for a mode; false for a picture that fills
// the client area (mode 0, unknown modes, mode -1 before the first frame).
bool AspectOf(int mode, int fw, int fh, long long *a, long long *b)
{
    switch (mode) {
    case ASPECT_16_9: *a = 16; *b = 9; return true;
    case ASPECT_4_3: *a = 4; *b = 3; return true;
    case ASPECT_3_2: *a = 3; *b = 2; return true;
    // The frame's own size serves as the ratio, so it must be positive: GetDisplayRect divides by
    // a.
    case ASPECT_FRAME:
        if (fw <= 0 || fh <= 0)
            return false;
        *a = fw;
        *b = fh;
        return true;
    default:
        return false;
    }
}

} // namespace

// Returns 1 only when the bars are at the left and right. Bars above and below, or a picture that
// fills the area, give 0.
int GetDisplayRect(int aspectMode, int w, int h, int fw, int fh, TileRect *out)
{
    *out = TileRect{0, 0, w, h};
    long long a, b;
    if (!AspectOf(aspectMode, fw, fh, &a, &b))
        return 0;
    // At 16:9 an 800x600 area gives 800 * 9 / 16 = 450, so the picture runs from top 75 to bottom
    // 525. With a height of 400 the 450 does not fit, so the width becomes 711, from left 44 to
    // right 755.
    const long long fitHeight = w * b / a;
    if (h < fitHeight) {
        const int fitWidth = int(h * a / b);
        out->left = (w - fitWidth) / 2;
        out->right = out->left + fitWidth;
        return 1;
    }
    out->top = int((h - fitHeight) / 2);
    out->bottom = out->top + int(fitHeight);
    return 0;
}

bool ComputeZoomCrop(int aspectMode, int w, int h, int fw, int fh, double factor, int px, int py,
                     CropRect *crop)
{
    // Tested before the sizes, so an unzoomed view gives the whole frame even when the client area
    // is empty.
    if (factor == 1.0) {
        *crop = CropRect{0, 0, fw, fh};
        return true;
    }
    if (w <= 0 || h <= 0 || fw <= 0 || fh <= 0 || factor <= 0)
        return false;
    // The point as a position inside the picture, in units scaled so that the
    // picture's placement is exact (no rounding of its bars).
    long long x, y, pw, ph;
    long long a, b;
    if (!AspectOf(aspectMode, fw, fh, &a, &b)) {
        x = px, y = py, pw = w, ph = h;
    } else if (h * a >= w * b) {
        // Everything is multiplied by a, so the picture's height w * b / a becomes the whole
        // number w * b. With 16:9, 800x600 and the point 400,300 this gives x 6400 of 12800 and y
        // 4800 - 1200 = 3600 of 7200, the picture's centre.
        x = px * a;
        y = py * a - (h * a - w * b) / 2;
        pw = w * a;
        ph = w * b;
    } else {
        x = px * b - (w * b - h * a) / 2;
        y = py * b;
        pw = h * a;
        ph = h * b;
    }
    // A point in the left or top bar is refused and *crop keeps its old content.
    if (x < 0 || y < 0)
        return false;
    // The part (factor - 1) / factor of the point's offset is cut off before it, which keeps the
    // same image spot under the point. For that centre, factor 2 and a 1920x1080 frame, the crop
    // is 960x540 at 480,270.
    crop->x = int((factor - 1) * double(x) / (factor * double(pw)) * fw);
    crop->y = int((factor - 1) * double(y) / (factor * double(ph)) * fh);
    crop->width = int(fw / factor);
    crop->height = int(fh / factor);
    return true;
}

CropRect EvenSourceRect(CropRect s, int fw, int fh)
{
    if (s.x & 1)
        s.x++;
    if (s.y & 1)
        s.y++;
    if (s.width & 1)
        s.width++;
    if (s.height & 1)
        s.height++;
    // Rounding up can pass the frame's edge, so the clamp comes last: x 481 and width 1439 become
    // 482 and 1440, and a frame 1920 wide cuts the width to 1438.
    if (s.x + s.width > fw)
        s.width = fw - s.x;
    if (s.y + s.height > fh)
        s.height = fh - s.y;
    return s;
}

int TileIconFlags(int alarm, int recordState)
{
    int flags = alarm ? ICON_BELL : 0;
    if (recordState == 4)
        flags |= ICON_BLUE;
    else if (recordState == 2)
        flags |= ICON_RED;
    return flags;
}

void PlaceTileIcons(const TileRect &picture, int flags, IconPlace *bell, IconPlace *record)
{
    const int r = picture.right, t = picture.top;
    const bool big = picture.Width() >= 400;
    const int size = big ? 24 : 16;
    const int top = t + (big ? 15 : 5);
    // Both boxes are filled even when no icon is shown; an icon of 0 means nothing to draw. Blue
    // wins if both record flags are set.
    bell->box = TileRect{r - (big ? 69 : 40), top, r - (big ? 69 : 40) + size, top + size};
    record->box = TileRect{r - (big ? 35 : 19), top, r - (big ? 35 : 19) + size, top + size};
    bell->icon = (flags & ICON_BELL) ? (big ? ICON_BELL_24 : ICON_BELL_16) : 0;
    if (flags & ICON_BLUE)
        record->icon = big ? ICON_BLUE_24 : ICON_BLUE_16;
    else if (flags & ICON_RED)
        record->icon = big ? ICON_RED_24 : ICON_RED_16;
    else
        record->icon = 0;
}

TileRect GridCellRect(const TileRect &picture, int c, int r)
{
    const int cw = picture.Width() / GRID_COLUMNS, ch = picture.Height() / GRID_ROWS;
    // The pixels left over by the division are split between both sides, which centres the grid.
    // MarkGridRect repeats this arithmetic and must change together with it.
    const int x0 = picture.left + (picture.Width() % GRID_COLUMNS) / 2;
    const int y0 = picture.top + (picture.Height() % GRID_ROWS) / 2;
    TileRect cell{x0 + c * cw, y0 + r * ch, x0 + (c + 1) * cw, y0 + (r + 1) * ch};
    // The last column's and row's far edges stay inside the picture.
    if (cell.right > picture.right - 1)
        cell.right = picture.right - 1;
    if (cell.bottom > picture.bottom - 1)
        cell.bottom = picture.bottom - 1;
    return cell;
}

void MarkGridRect(char *grid, const TileRect &picture, int ax, int ay, int bx, int by)
{
    // The two corners may come in any order, as a drag can run in any direction.
    const int left = ax < bx ? ax : bx, right = ax < bx ? bx : ax;
    const int top = ay < by ? ay : by, bottom = ay < by ? by : ay;
    const int cw = picture.Width() / GRID_COLUMNS, ch = picture.Height() / GRID_ROWS;
    const int x0 = picture.left + (picture.Width() % GRID_COLUMNS) / 2;
    const int y0 = picture.top + (picture.Height() % GRID_ROWS) / 2;
    // Marks '2' belong to the drag in progress and are rebuilt on each call, so a shrinking
    // rectangle releases cells. Cells already '1' stay as they are.
    for (int i = 0; i < GRID_CELLS; i++)
        if (grid[i] == '2')
            grid[i] = '0';
    for (int r = 0; r < GRID_ROWS; r++)
        for (int c = 0; c < GRID_COLUMNS; c++) {
            // A cell is taken when its centre lies in the rectangle, edges included; touching a
            // corner is not enough.
            const int cx = x0 + c * cw + cw / 2, cy = y0 + r * ch + ch / 2;
            char &cell = grid[r * GRID_COLUMNS + c];
            if (cx >= left && cx <= right && cy >= top && cy <= bottom && cell != '1')
                cell = '2';
        }
}

void CommitGridMarks(char *grid)
{
    for (int i = 0; i < GRID_CELLS; i++)
        if (grid[i] == '2')
            grid[i] = '1';
}

bool ChooseMainStream(int streamMode, int clientWidth, bool singleStream)
{
    if (streamMode == STREAM_MAIN)
        return true;
    if (streamMode == STREAM_SUB)
        return false;
    // With no stream forced, a camera with one stream gets main at any width.
    return singleStream || clientWidth >= MAIN_STREAM_MIN_WIDTH;
}

} // namespace clientcore
