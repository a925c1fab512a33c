/*
 * Works out where things stand on the playback page and which slot each pane takes in each layout.
 * PlaybackPageAreas splits the window, ChooseLayout picks a pane count, and PaneGeometry places
 * one pane inside the area it is given. PaneSlots keeps a table of marks, one row per layout as
 * numbered by GetLayoutIndex, and AddPlayView settles clashes between the tables of the panes in
 * play. The rectangles are plain integer arithmetic with no state; the slot tables live in the
 * panes.
 */
#include "PlaybackLayout.h"

#include <math.h>
#include <stdio.h>

#include <algorithm>

namespace clientcore {

PageAreas PlaybackPageAreas(int W, int H, bool sync, bool fullScreen)
{
    PageAreas a;
    a.controlBarShown = sync;
    // Full screen returns early and leaves the tree, search panel, axis and bars as PageAreas
    // initialises them, with fixedShown telling that they are hidden.
    if (fullScreen) {
        a.fixedShown = false;
        a.controlBar = {0, H - 40, W, 40};
        a.panes = {0, 0, W, sync ? H - 40 : H};
        return a;
    }
    a.tree = {0, 0, 210, H - 230};
    a.searchPanel = {0, H - 230, 210, 230};
    a.timeAxis = {210, H - 130, W - 210, 30};
    a.timeBars = {210, H - 100, W - 210, 100};
    a.controlBar = {210, H - 170, W - 210, 40};
    // The areas stack up from the bottom. With H = 1000 the bars take 900 to 1000, the axis 870 to
    // 900 and the control bar 830 to 870, so the panes end at 830 when synchronised and at 870
    // otherwise.
    a.panes = {210, 0, W - 210, sync ? H - 170 : H - 130};
    return a;
}

int ChooseLayout(int n, int current)
{
    // One camera or none keeps the present layout. Above that the count rounds up to the next
    // layout, 7 to 9 for example, and stops at 16.
    if (n <= 1)
        return current;
    if (n == 2)
        return 2;
    if (n <= 4)
        return 4;
    if (n <= 6)
        return 6;
    if (n <= 9)
        return 9;
    if (n <= 13)
        return 13;
    return 16;
}

int GetLayoutIndex(int count)
{
    switch (count) {
    case 2:
        return 0;
    case 6:
        return 5;
    case 8:
        return 9;
    case 13:
        return 10;
    case 20:
        return 11;
    case 24:
        return 12;
    case 30:
        return 13;
    case 32:
        return 14;
    default:
        // The square layouts get their side as row: 1, 4, 9 and 16 give 1, 2, 3 and 4, which fit
        // between row 0 for 2 and row 5 for 6.
        return count < 0 ? 0 : (int)sqrtf((float)count);
    }
}

PaneSlots::PaneSlots()
{
    Reset();
}

void PaneSlots::Reset()
{
    // -1 means not set yet, while SetMark writes 0 for a cleared mark. IsMarked accepts just 1, so
    // both read as unmarked.
    for (auto &row : m_LayoutSlots)
        for (int &v : row)
            v = -1;
    m_nCurrentSlot = -1;
}

void PaneSlots::SetMark(int row, int slot, bool on)
{
    // Out-of-range positions are dropped silently, so callers may pass a row from GetLayoutIndex
    // or a pane's view index unchecked.
    if (row >= 0 && row < PLAYBACK_LAYOUT_ROWS && slot >= 0 && slot < PLAYBACK_MAX_PANES)
        m_LayoutSlots[row][slot] = on ? 1 : 0;
}

bool PaneSlots::IsMarked(int row, int slot) const
{
    return row >= 0 && row < PLAYBACK_LAYOUT_ROWS && slot >= 0 && slot < PLAYBACK_MAX_PANES &&
           m_LayoutSlots[row][slot] == 1;
}

void PaneSlots::SetLayoutSlot(int paneCount, int slot, bool on)
{
    SetMark(GetLayoutIndex(paneCount), slot, on);
}

int PaneSlots::GetLayoutSlot(int paneCount) const
{
    int row = GetLayoutIndex(paneCount);
    for (int j = 0; j < PLAYBACK_MAX_PANES; j++)
        if (IsMarked(row, j))
            return j;
    return -1;
}

void PaneSlots::SetLayoutSlotAll(int slot, bool on)
{
    if (slot < 0 || slot >= PLAYBACK_MAX_PANES)
        return;
    for (int r = 0; r < PLAYBACK_LAYOUT_ROWS; r++)
        m_LayoutSlots[r][slot] = on ? 1 : 0;
    m_nCurrentSlot = slot;
}

// The new pane claims its own view index p in each layout row, then gives way wherever another
// pane already holds p. There it moves to the first slot below the pane count that no other pane
// has marked: if slots 0 and 1 are taken and p is 1, it gets 2. With no free slot it loses p in
// that row and gains nothing.
void AddPlayView(std::vector<PlayPane *> &playViews, PlayPane *pane, int paneCount, void (*log)(const char *))
{
    char text[128];
    if (std::find(playViews.begin(), playViews.end(), pane) == playViews.end())
        playViews.push_back(pane);
    snprintf(text, sizeof text, "===============PB AddCamView TO AddTail:%d", pane->m_nIpcID);
    if (log)
        log(text);
    const int p = pane->m_nViewIndex;
    pane->layoutSlots.SetLayoutSlotAll(p, true);
    const int count = std::min(paneCount, PLAYBACK_MAX_PANES);
    for (PlayPane *other : playViews) {
        if (other == pane)
            continue;
        for (int r = 0; r < PLAYBACK_LAYOUT_ROWS; r++) {
            if (!other->layoutSlots.IsMarked(r, p) || !pane->layoutSlots.IsMarked(r, p))
                continue;
            int free = -1;
            for (int j = 0; j < count && free < 0; j++) {
                bool taken = false;
                for (PlayPane *q : playViews)
                    if (q != pane && q->layoutSlots.IsMarked(r, j))
                        taken = true;
                if (!taken)
                    free = j;
            }
            if (free < 0) {
                snprintf(text, sizeof text, "Get FreeIndex(cur:%d, conflict:%d) Failed!!!", r, p);
                if (log)
                    log(text);
            } else {
                pane->layoutSlots.SetMark(r, free, true);
            }
            if (free != p)
                pane->layoutSlots.SetMark(r, p, false);
        }
    }
    // The pass above may have cleared p in the row of the present layout, so it is marked again
    // there.
    pane->layoutSlots.SetLayoutSlot(paneCount, p, true);
}

int GetFreePlayIndex(const std::vector<PlayPane *> &viewList, const std::vector<PlayPane *> &playViews,
                     int paneCount)
{
    // Both lists are searched because a pane outside the layout may still hold its playback id.
    // The lowest id held by neither is returned, or -1.
    for (int id = 0; id < paneCount && id < PLAYBACK_MAX_PANES; id++) {
        bool held = false;
        for (const PlayPane *p : viewList)
            held = held || p->m_nPlayID == id;
        for (const PlayPane *p : playViews)
            held = held || p->m_nPlayID == id;
        if (!held)
            return id;
    }
    return -1;
}

PageRect PaneGeometry(int paneCount, int index, const PageRect &area, bool fullScreen)
{
    const int A = area.w, B = area.h;
    auto at = [&](int x, int y, int w, int h) { return PageRect{area.x + x, area.y + y, w, h}; };
    if (index < 0 || index >= paneCount)
        return PageRect{};
    switch (paneCount) {
    case 2:
        return at(0, index * (B / 2), A, B / 2);
    case 6: {
        const int w = A / 3, h = B / 3;
        if (index == 0)
            return at(0, 0, 2 * w, 2 * h);
        if (index <= 2)
            return at(2 * w, (index - 1) * h, w, h);
        // Full screen multiplies before dividing, which spreads the rounding: with A = 1001, index
        // 5 starts at 667 instead of 2 * 333 = 666.
        return at(fullScreen ? (index % 3) * A / 3 : (index % 3) * w, 2 * h, w, h);
    }
    case 13: {
        const int w = A / 4, h = B / 4;
        if (index <= 3)
            return at(fullScreen ? index * A / 4 : index * w, 0, w, h);
        if (index >= 9)
            return at(fullScreen ? (index % 4) * A / 4 : (index % 4) * w, 3 * h, w, h);
        // Cells in quarter units for indices 4 to 8 around the double-size centre pane, index 5,
        // which returns before the lookup.
        static const int places[5][2] = {{0, 1}, {1, 1}, {3, 1}, {0, 2}, {3, 2}};
        if (index == 5)
            return at(w, h, 2 * w, 2 * h);
        return at(places[index - 4][0] * w, places[index - 4][1] * h, w, h);
    }
    default: {
        // s ends as the largest side whose square fits the count. For 9 panes it is 3, so index 5
        // lands in column 2 of row 1.
        int s = 1;
        while ((s + 1) * (s + 1) <= paneCount)
            s++;
        const int w = A / s, h = B / s;
        return at(index % s * w, index / s * h, w, h);
    }
    }
}

} // namespace clientcore
