/*
 * Computes where the panes of a live camera view sit and keeps the lists of shown panes and camera
 * views in step with that. LivePanePlace turns a pane count and an index into a rectangle, while
 * LivePositions remembers, per layout, the index a camera view belongs at. PositionControls
 * rebuilds the shown list from those marks; RelayoutPanes only moves panes already listed. The
 * lists hold plain pointers, and panes are made and destroyed through the hooks. A channelId of 0
 * or below means an empty pane.
 */
#include "LiveGrid.h"

#include <math.h>
#include <stdio.h>

#include <algorithm>

namespace clientcore {

// The index of a count is its row in LivePositions, so the order ties marks to layouts. Each entry
// that is not a perfect square needs its own case in LivePanePlace.
const int kLivePaneCounts[LIVE_LAYOUT_ROWS] = {1, 2, 4, 6, 8, 9, 13, 16, 20, 24, 25, 30, 32, 36, 49, 64};

int LiveLayoutRow(int count)
{
    for (int r = 0; r < LIVE_LAYOUT_ROWS; r++)
        if (kLivePaneCounts[r] == count)
            return r;
    return -1;
}

int LivePaneCountOrDefault(int stored)
{
    return LiveLayoutRow(stored) >= 0 ? stored : LIVE_DEFAULT_PANE_COUNT;
}

GridRect LiveGridArea(int width, int height, int side)
{
    return {side, 0, std::max(0, width - side), height};
}

// Each layout is a grid of equal cells, and larger panes span several. Integer division drops the
// remainder: 1000 pixels in three columns give cells of 333 and leave one pixel free at the right.
// S shifts the panes right, past the side strip.
GridRect LivePanePlace(int N, int i, int W, int H, int S)
{
    if (LiveLayoutRow(N) < 0 || i < 0 || i >= N)
        return {};
    const int G = std::max(0, W - S);
    auto at = [S](int cx, int cy, int w, int h) { return GridRect{S + cx, cy, w, h}; };
    switch (N) {
    case 2:
        return at(0, i * (H / 2), G, H / 2);
    case 6: {
        const int w = G / 3, h = H / 3;
        if (i == 0)
            return at(0, 0, 2 * w, 2 * h);
        if (i <= 2)
            return at(2 * w, (i - 1) * h, w, h);
        return at((i % 3) * w, 2 * h, w, h);
    }
    case 8: {
        const int w = G / 4, h = H / 4;
        if (i == 0)
            return at(0, 0, 3 * w, 3 * h);
        if (i <= 3)
            return at(3 * w, (i - 1) * h, w, h);
        return at((i % 4) * w, 3 * h, w, h);
    }
    case 13: {
        const int w = G / 4, h = H / 4;
        if (i <= 3)
            return at(i * w, 0, w, h);
        switch (i) {
        case 4: return at(0, h, w, h);
        case 5: return at(w, h, 2 * w, 2 * h);
        case 6: return at(3 * w, h, w, h);
        case 7: return at(0, 2 * h, w, h);
        case 8: return at(3 * w, 2 * h, w, h);
        // 9 % 4 is 1, so pane 9 takes the second column and pane 12 the first.
        default: return at((i % 4) * w, 3 * h, w, h);
        }
    }
    // The default case would take sqrt(20) as 4 rows and put panes 16 to 19 below the area.
    case 20: {
        const int w = G / 4, h = H / 5;
        return at((i % 4) * w, (i / 4) * h, w, h);
    }
    // A 6 by 6 grid: 20 single cells form the border, and four panes of 2 by 2 cover the 16 cells
    // inside.
    case 24: {
        const int w = G / 6, h = H / 6;
        if (i <= 5)
            return at(i * w, 0, w, h);
        if (i <= 9)
            return at(0, (i - 5) * h, w, h);
        if (i <= 11)
            return at((i == 10 ? 1 : 3) * w, h, 2 * w, 2 * h);
        if (i <= 13)
            return at((i == 12 ? 1 : 3) * w, 3 * h, 2 * w, 2 * h);
        if (i <= 17)
            return at(5 * w, (i - 13) * h, w, h);
        return at((i - 18) * w, 5 * h, w, h);
    }
    case 30: {
        const int w = G / 6, h = H / 6;
        if (i <= 11)
            return at((i % 6) * w, (i / 6) * h, w, h);
        if (i <= 13)
            return at(0, (i - 10) * h, w, h);
        if (i <= 15)
            return at((i == 14 ? 1 : 3) * w, 2 * h, 2 * w, 2 * h);
        if (i <= 17)
            return at(5 * w, (i - 14) * h, w, h);
        return at((i % 6) * w, (i <= 23 ? 4 : 5) * h, w, h);
    }
    // A 7 by 7 grid: three 2 by 2 panes take 12 cells, pane 7 takes 9 and the other 28 take one
    // each, 49 in all.
    case 32: {
        const int w = G / 7, h = H / 7;
        switch (i) {
        case 0: return at(0, 0, 2 * w, 2 * h);
        case 1: return at(2 * w, 0, 2 * w, 2 * h);
        case 2: return at(0, 2 * h, 2 * w, 2 * h);
        case 3: return at(0, 4 * h, w, h);
        case 4: return at(w, 4 * h, w, h);
        case 5: return at(4 * w, 0, w, h);
        case 6: return at(4 * w, h, w, h);
        case 7: return at(2 * w, 2 * h, 3 * w, 3 * h);
        default: break;
        }
        if (i <= 12)
            return at(5 * w, (i - 8) * h, w, h);
        if (i <= 17)
            return at(6 * w, (i - 13) * h, w, h);
        if (i <= 24)
            return at((i - 18) * w, 5 * h, w, h);
        return at((i - 25) * w, 6 * h, w, h);
    }
    default: {
        // Only perfect squares get here, so the root gives columns and rows: with 25, n is 5 and
        // pane 7 lands in column 2, row 1.
        const int n = std::max(1, (int)sqrtf((float)N));
        const int w = G / n, h = H / n;
        return at((i % n) * w, (i / n) * h, w, h);
    }
    }
}

// About 38.3, or twenty wheel steps of 1.2.
double LiveMaxZoom()
{
    return pow(1.2, 20);
}

double LiveWheelZoom(double factor, bool forward)
{
    const double top = LiveMaxZoom();
    if (forward) {
        // Twenty steps reach the top; rounding must not let a 21st pass it.
        if (factor < top * (1 - 1e-9))
            factor = std::min(factor * 1.2, top);
        return factor;
    }
    if (factor > 1.0)
        factor = std::max(1.0, factor / 1.2);
    return factor;
}

// ---- positions ---------------------------------------------------------------------

void LivePositions::Clear()
{
    // IsMarkedInRow accepts only the value 1, so -1 and 0 both read as unmarked.
    for (auto &row : m_Rows)
        for (int &v : row)
            v = -1;
    m_nLast = -1;
}

bool LivePositions::IsMarkedInRow(int row, int position) const
{
    return row >= 0 && row < LIVE_LAYOUT_ROWS && position >= 0 && position < LIVE_MAX_PANES &&
           m_Rows[row][position] == 1;
}

void LivePositions::SetInRow(int row, int position, bool on)
{
    if (row >= 0 && row < LIVE_LAYOUT_ROWS && position >= 0 && position < LIVE_MAX_PANES)
        m_Rows[row][position] = on ? 1 : 0;
}

// A count without a layout gives row -1, which SetInRow ignores.
void LivePositions::Mark(int count, int position, bool on)
{
    SetInRow(LiveLayoutRow(count), position, on);
}

// A row can hold several marks; the lowest position wins, and -1 means no mark or no such layout.
int LivePositions::Get(int count) const
{
    const int row = LiveLayoutRow(count);
    for (int p = 0; p < LIVE_MAX_PANES; p++)
        if (IsMarkedInRow(row, p))
            return p;
    return -1;
}

void LivePositions::MarkAll(int position, bool on)
{
    if (position < 0 || position >= LIVE_MAX_PANES)
        return;
    for (int r = 0; r < LIVE_LAYOUT_ROWS; r++)
        m_Rows[r][position] = on ? 1 : 0;
    m_nLast = position;
}

// ---- the grid -------------------------------------------------------------------------

void CLiveGrid::Log(const char *text) const
{
    if (m_Hooks.log)
        m_Hooks.log(text);
}

void CLiveGrid::ZoomReset() const
{
    if (m_Hooks.zoomReset)
        m_Hooks.zoomReset();
}

void CLiveGrid::Changed() const
{
    if (m_Changed)
        m_Changed();
}

bool CLiveGrid::IsView(const ILiveGridPane *pane) const
{
    return std::find(m_Views.begin(), m_Views.end(), pane) != m_Views.end();
}

// Rebuilds the shown list for a pane count. While a pane is maximised only that pane is resized,
// though m_nCount already holds the new count. The makePane and destroyPane hooks are called
// without a check, unlike the log hook, so they have to be set.
void CLiveGrid::PositionControls(int count, int W, int H, int S, bool ready)
{
    const int N = LivePaneCountOrDefault(count);
    m_nCount = N;
    char text[96];
    Log("PositionControls Start");
    if (m_bMaximised && m_pSelected) {
        m_pSelected->Place(LiveGridArea(W, H, S));
        return;
    }
    // Empty panes go; panes with cameras live on as camera views. The list
    // is emptied first: a pane that goes may tell the grid so.
    std::vector<ILiveGridPane *> previous;
    previous.swap(m_Shown);
    for (ILiveGridPane *pane : previous) {
        if (pane->channelId > 0 && IsView(pane))
            continue;
        // Cleared before the hook runs, or m_pSelected would point at a destroyed pane.
        if (pane == m_pSelected)
            m_pSelected = nullptr;
        m_Hooks.destroyPane(pane);
    }
    for (ILiveGridPane *view : m_Views) {
        if (!view->stopped)
            view->StopVideo();
        view->HidePane();
        // Frees the view for the loop below, where this flag keeps one view from filling two
        // positions.
        view->shown = false;
    }
    for (int i = 0; i < N; i++) {
        ILiveGridPane *pane = nullptr;
        for (ILiveGridPane *view : m_Views)
            if (!view->shown && view->positions.Get(N) == i) {
                pane = view;
                break;
            }
        // No view is marked at i, so one marked beyond this layout may fill the gap: with N = 4, a
        // view at 7 qualifies. A view with no mark in this row gives -1, matches neither search
        // and stays hidden.
        if (!pane)
            for (ILiveGridPane *view : m_Views)
                if (!view->shown && view->positions.Get(N) >= N) {
                    pane = view;
                    break;
                }
        if (!pane)
            pane = m_Hooks.makePane();
        pane->paneIndex = i;
        pane->Place(LivePanePlace(N, i, W, H, S));
        pane->shown = true;
        pane->ZoomOff();
        ZoomReset();
        if (pane->stopped && ready && pane->channelId > 0)
            pane->StartVideo();
        // This pass lists a camera once, so FindShown has one answer per channel. Empty panes are
        // exempt, since several may share a channelId.
        bool duplicate = false;
        if (pane->channelId > 0)
            for (ILiveGridPane *other : m_Shown)
                duplicate = duplicate || other->channelId == pane->channelId;
        if (duplicate) {
            snprintf(text, sizeof text, "ViewExist:%d", pane->channelId);
            Log(text);
            continue;
        }
        m_Shown.push_back(pane);
        snprintf(text, sizeof text, "================PositionControls TO AddTail:%d", pane->channelId);
        Log(text);
    }
    Changed();
    Log("PositionControls Stop");
}

// Panes are found by paneIndex, not by list order, so changing that field is enough to move one.
// An index without a pane is skipped.
void CLiveGrid::RelayoutPanes(int W, int H, int S, bool restart)
{
    if (m_bMaximised && m_pSelected) {
        m_pSelected->Place(LiveGridArea(W, H, S));
        return;
    }
    for (int i = 0; i < m_nCount; i++) {
        ILiveGridPane *pane = ByIndex(i);
        if (!pane)
            continue;
        pane->Place(LivePanePlace(m_nCount, i, W, H, S));
        if (restart && pane->channelId > 0)
            pane->StartVideo();
        pane->shown = true;
    }
}

void CLiveGrid::ToggleMaximize(ILiveGridPane *pane, int W, int H, int S)
{
    if (!pane || m_nCount <= 1)
        return;
    // Selection comes first because the maximised branches of PositionControls and RelayoutPanes
    // act on m_pSelected.
    SelectPane(pane);
    m_bMaximised = !m_bMaximised;
    if (m_bMaximised) {
        for (ILiveGridPane *other : m_Shown) {
            if (other == pane)
                continue;
            if (!other->stopped)
                other->StopVideo();
            other->HidePane();
        }
        pane->Place(LiveGridArea(W, H, S));
        if (pane->channelId > 0)
            pane->StartVideo();
        return;
    }
    // m_bMaximised has to be false by now, or RelayoutPanes would return after placing one pane.
    // The restart flag brings back the video that maximising stopped.
    RelayoutPanes(W, H, S, true);
}

// Registers a pane as a camera view and claims its paneIndex in every layout row. Where another
// view already holds that position, the claim moves to the lowest one no other view holds: with
// m_nCount 4, others at 0 and 1 and this pane at 0, it gets 2. The search stops at m_nCount,
// whatever layout the row belongs to.
void CLiveGrid::AddCamView(ILiveGridPane *pane)
{
    char text[96];
    if (!IsView(pane))
        m_Views.push_back(pane);
    if (pane->channelId > 0 &&
        std::find(m_ViewChannels.begin(), m_ViewChannels.end(), pane->channelId) == m_ViewChannels.end())
        m_ViewChannels.push_back(pane->channelId);
    snprintf(text, sizeof text, "===============AddCamView TO AddTail:%d", pane->channelId);
    Log(text);
    const int p = pane->paneIndex;
    pane->positions.MarkAll(p, true);
    for (int r = 0; r < LIVE_LAYOUT_ROWS; r++) {
        bool shared = false;
        for (ILiveGridPane *other : m_Views)
            shared = shared || (other != pane && other->positions.IsMarkedInRow(r, p));
        if (!shared)
            continue;
        int free = -1;
        for (int j = 0; j < m_nCount && free < 0; j++) {
            bool taken = false;
            for (ILiveGridPane *other : m_Views)
                taken = taken || (other != pane && other->positions.IsMarkedInRow(r, j));
            if (!taken)
                free = j;
        }
        // The claim on p goes even when no free position was found.
        pane->positions.SetInRow(r, p, false);
        if (free < 0) {
            snprintf(text, sizeof text, "Get FreeIndex(cur:%d, conflict:%d) Failed!!!", r, p);
            Log(text);
        } else {
            pane->positions.SetInRow(r, free, true);
        }
    }
    // The loop may have unmarked p in the current layout's row as well, so it is marked again.
    pane->positions.Mark(m_nCount, p, true);
    Changed();
}

// The pane is not destroyed, and if it is in the shown list it stays there.
void CLiveGrid::RemoveCamView(int channelId)
{
    for (size_t i = 0; i < m_Views.size(); i++)
        if (m_Views[i]->channelId == channelId) {
            m_Views.erase(m_Views.begin() + long(i));
            break;
        }
    m_ViewChannels.erase(std::remove(m_ViewChannels.begin(), m_ViewChannels.end(), channelId),
                         m_ViewChannels.end());
}

// Exchanges two panes in the current layout only; marks for other layouts stay. With a at 2 and b
// at 5, both old marks come off before a is marked at 5 and b at 2. Panes with equal channelId are
// refused, which includes two empty panes that share one.
bool CLiveGrid::SwapPanes(ILiveGridPane *a, ILiveGridPane *b, int W, int H, int S)
{
    if (!a || !b || a == b || a->channelId == b->channelId)
        return false;
    a->ZoomOff();
    ZoomReset();
    const int ia = a->paneIndex, ib = b->paneIndex;
    a->positions.Mark(m_nCount, ia, false);
    b->positions.Mark(m_nCount, ib, false);
    a->paneIndex = ib;
    b->paneIndex = ia;
    a->positions.Mark(m_nCount, ib, true);
    b->positions.Mark(m_nCount, ia, true);
    RelayoutPanes(W, H, S, false);
    for (ILiveGridPane *p : {a, b})
        if (p->channelId > 0 && !p->stopped)
            p->StartVideo();
    Changed();
    // Saved last, once both indexes and marks are final.
    a->SaveViewIndex();
    b->SaveViewIndex();
    return true;
}

// Choosing the same pane again keeps its zoom and does not hang up. Another pane, or null, hangs
// up the previous one, whose zoom is reset only if the channel differs or the new pane is null.
void CLiveGrid::SelectPane(ILiveGridPane *pane)
{
    ILiveGridPane *previous = m_pSelected;
    if (previous) {
        previous->selected = false;
        previous->SetSelected(false);
        const bool otherChannel = !pane || previous->channelId != pane->channelId;
        if (otherChannel) {
            previous->ZoomOff();
            ZoomReset();
        }
        if (previous != pane || otherChannel)
            previous->HangUp();
    }
    m_pSelected = pane;
    if (pane) {
        pane->selected = true;
        pane->SetSelected(true);
    }
}

// Call this when a pane goes away elsewhere, since it removes the grid's pointers to it. The
// channel stays in m_ViewChannels until RemoveCamView.
void CLiveGrid::ForgetPane(ILiveGridPane *pane)
{
    m_Shown.erase(std::remove(m_Shown.begin(), m_Shown.end(), pane), m_Shown.end());
    m_Views.erase(std::remove(m_Views.begin(), m_Views.end(), pane), m_Views.end());
    if (m_pSelected == pane)
        m_pSelected = nullptr;
}

// Only the list slot changes hands. ByIndex goes by paneIndex, so the caller has to see that the
// new pane carries the right one.
bool CLiveGrid::ReplaceShown(ILiveGridPane *old, ILiveGridPane *now)
{
    auto at = std::find(m_Shown.begin(), m_Shown.end(), old);
    if (at == m_Shown.end() || !now || std::find(m_Shown.begin(), m_Shown.end(), now) != m_Shown.end())
        return false;
    *at = now;
    return true;
}

ILiveGridPane *CLiveGrid::FindShown(int channelId) const
{
    if (channelId <= 0)
        return nullptr;
    for (ILiveGridPane *pane : m_Shown)
        if (pane->channelId == channelId)
            return pane;
    return nullptr;
}

ILiveGridPane *CLiveGrid::FindView(int channelId) const
{
    if (channelId <= 0)
        return nullptr;
    for (ILiveGridPane *pane : m_Views)
        if (pane->channelId == channelId)
            return pane;
    return nullptr;
}

ILiveGridPane *CLiveGrid::ByIndex(int index) const
{
    for (ILiveGridPane *pane : m_Shown)
        if (pane->paneIndex == index)
            return pane;
    char text[64];
    snprintf(text, sizeof text, "Index:%d.Get View NULL.", index);
    Log(text);
    return nullptr;
}

ILiveGridPane *CLiveGrid::FreePane() const
{
    if (m_pSelected && m_pSelected->channelId <= 0 &&
        std::find(m_Shown.begin(), m_Shown.end(), m_pSelected) != m_Shown.end())
        return m_pSelected;
    return FreePaneFrom(nullptr);
}

// The search includes from itself and does not wrap: starting at 3, an empty pane at 1 is passed
// over. The list need not be in index order, hence the comparison with best.
ILiveGridPane *CLiveGrid::FreePaneFrom(const ILiveGridPane *from) const
{
    ILiveGridPane *best = nullptr;
    const int start = from ? from->paneIndex : 0;
    for (ILiveGridPane *pane : m_Shown)
        if (pane->channelId <= 0 && pane->paneIndex >= start && (!best || pane->paneIndex < best->paneIndex))
            best = pane;
    return best;
}

// Views come first, hidden ones included; a pane in both lists appears once.
std::vector<ILiveGridPane *> CLiveGrid::AllPanes() const
{
    std::vector<ILiveGridPane *> all = m_Views;
    for (ILiveGridPane *pane : m_Shown)
        if (!IsView(pane))
            all.push_back(pane);
    return all;
}

// Drops the pointers without destroying the panes; m_nCount keeps its value.
void CLiveGrid::Clear()
{
    m_Shown.clear();
    m_Views.clear();
    m_ViewChannels.clear();
    m_pSelected = nullptr;
    m_bMaximised = false;
}

} // namespace clientcore
