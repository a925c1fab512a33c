// The live page's grid without widgets: the pane counts and their places,
// each pane's remembered place per count, and the rules that build the grid,
// register filled panes, swap, select, maximise and zoom. The page's pane
// widgets implement ILiveGridPane; the grid only calls them, so a table test
// drives every rule with plain records.
//
// Everything here runs on the UI thread.
#ifndef CLIENTCORE_LIVEGRID_H
#define CLIENTCORE_LIVEGRID_H

#include <functional>
#include <vector>

namespace clientcore {

#define LIVE_MAX_PANES 64
#define LIVE_LAYOUT_ROWS 16
#define LIVE_DEFAULT_PANE_COUNT 4
#define LIVE_SIDE_BAR_WIDTH 210

// The counts the layout commands set, in row order.
extern const int kLivePaneCounts[LIVE_LAYOUT_ROWS];

// The count itself when it is one of the sixteen, else the program's default.
int LivePaneCountOrDefault(int stored);
// The position-table row of a count, one row per count; -1 for another count.
int LiveLayoutRow(int count);

struct GridRect {
    int x = 0, y = 0, w = 0, h = 0;
    bool operator==(const GridRect &o) const { return x == o.x && y == o.y && w == o.w && h == o.h; }
};

// Place of pane index of a grid of count panes in a page of width x height
// whose grid starts at x = side (210 with the side bar, 0 in full screen).
// count must be one of the sixteen; an index outside the grid gives {}.
GridRect LivePanePlace(int count, int index, int width, int height, int side);
// The whole grid area (a maximised pane).
GridRect LiveGridArea(int width, int height, int side);

// The wheel's zoom step: forward multiplies by 1.2 up to 1.2^20, backward
// divides by 1.2 down to 1.0.
double LiveWheelZoom(double factor, bool forward);
double LiveMaxZoom();

// Where a pane sits in each count's grid: per row 64 entries of -1 (unset),
// 0 (not here) or 1 (here), and the place last given to every row.
class LivePositions {
public:
    LivePositions() { Clear(); }
    void Mark(int count, int position, bool on);
    // The first position marked 1 in the count's row, -1 when none.
    int Get(int count) const;
    void MarkAll(int position, bool on);
    void Clear();
    bool IsMarkedInRow(int row, int position) const;
    void SetInRow(int row, int position, bool on);
    int Last() const { return m_nLast; }

private:
    int m_Rows[LIVE_LAYOUT_ROWS][LIVE_MAX_PANES];
    int m_nLast = -1;
};

// A pane as the grid sees it. The fields are the grid's to read and write;
// the calls are what the pane does for it.
class ILiveGridPane {
public:
    virtual ~ILiveGridPane() = default;

    virtual void StopVideo() = 0;
    // The restart (0x501): video on, the stopped mark cleared.
    virtual void StartVideo() = 0;
    // Moved to r, shown, children laid out.
    virtual void Place(const GridRect &r) = 0;
    virtual void HidePane() = 0;
    virtual void ZoomOff() = 0;
    // The channel's MViewIndex becomes paneIndex + 1.
    virtual void SaveViewIndex() = 0;
    // Selection changed: frame repainted.
    virtual void SetSelected(bool on) = 0;
    // Another pane was selected: a talk of this pane ends.
    virtual void HangUp() = 0;

    int channelId = 0;     // 0 or less: empty
    int paneIndex = -1;
    bool shown = false;
    bool stopped = true;
    bool selected = false;
    LivePositions positions;
};

// The page's lists and the rules over them. Panes are made and destroyed by
// the page through the two functions given.
class CLiveGrid {
public:
    struct Hooks {
        std::function<ILiveGridPane *()> makePane;          // a new empty pane, hidden
        std::function<void(ILiveGridPane *)> destroyPane;    // stops and frees it
        std::function<void(const char *)> log;               // debug lines, may be empty
        std::function<void()> zoomReset;                     // the zoom factor back to 1.0
    };
    explicit CLiveGrid(Hooks hooks) : m_Hooks(std::move(hooks)) {}

    // ---- the lists -------------------------------------------------------------
    const std::vector<ILiveGridPane *> &Shown() const { return m_Shown; }
    const std::vector<ILiveGridPane *> &CameraViews() const { return m_Views; }
    const std::vector<int> &ViewChannels() const { return m_ViewChannels; }
    ILiveGridPane *Selected() const { return m_pSelected; }
    bool Maximised() const { return m_bMaximised; }
    int Count() const { return m_nCount; }

    // ---- layout ---------------------------------------------------------------
    // Builds the grid of count panes (an unsupported count gives the default)
    // in a page of width x height with the grid from side on. ready: restarts
    // the stopped panes placed (the user is logged in).
    void PositionControls(int count, int width, int height, int side, bool ready);
    // Moves the shown panes to their places again; restart starts each.
    void RelayoutPanes(int width, int height, int side, bool restart);
    // Maximise or restore (counts above 1 only).
    void ToggleMaximize(ILiveGridPane *pane, int width, int height, int side);
    void ClearMaximized() { m_bMaximised = false; }

    // ---- filling ---------------------------------------------------------------
    // A filled pane registered as a camera view at its index (places in every
    // row; a place held by another view in some row becomes that row's first
    // free one).
    void AddCamView(ILiveGridPane *pane);
    void RemoveCamView(int channelId);
    // Exchanges the places of two panes that show different channels.
    bool SwapPanes(ILiveGridPane *a, ILiveGridPane *b, int width, int height, int side);
    void SelectPane(ILiveGridPane *pane);
    void ForgetPane(ILiveGridPane *pane);
    // now takes old's node in the shown list (old leaves it; now must not be in it).
    bool ReplaceShown(ILiveGridPane *old, ILiveGridPane *now);
    // Called after every grid change that makes a saved layout differ (a
    // layout built, a swap, a pane filled).
    void SetChangeHook(std::function<void()> changed) { m_Changed = std::move(changed); }

    // ---- look-ups ----------------------------------------------------------------
    ILiveGridPane *FindShown(int channelId) const;
    ILiveGridPane *FindView(int channelId) const;
    ILiveGridPane *ByIndex(int index) const;
    // The selected pane when it is shown and empty, else the first empty shown pane.
    ILiveGridPane *FreePane() const;
    ILiveGridPane *FreePaneFrom(const ILiveGridPane *from) const;

    // Every pane: camera views and shown ones (the page destroys them).
    std::vector<ILiveGridPane *> AllPanes() const;
    void Clear();

private:
    void Log(const char *text) const;
    void ZoomReset() const;
    bool IsView(const ILiveGridPane *pane) const;
    void Changed() const;

    Hooks m_Hooks;
    std::function<void()> m_Changed;
    std::vector<ILiveGridPane *> m_Shown;
    std::vector<ILiveGridPane *> m_Views;
    std::vector<int> m_ViewChannels;
    ILiveGridPane *m_pSelected = nullptr;
    bool m_bMaximised = false;
    int m_nCount = LIVE_DEFAULT_PANE_COUNT;
};

} // namespace clientcore

#endif
