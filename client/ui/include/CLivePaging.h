// The grid side of the live page beyond single cameras: paging through the
// view-channel list, the page carousel, servers and groups dropped on the
// grid, drops outside it (the extra screens), and the page timers 1003 and
// 1004 on a clock of the caller's (a real 50 ms poll drives them).
//
// Threads: the UI thread only.
#ifndef CLIENTUI_CLIVEPAGING_H
#define CLIENTUI_CLIVEPAGING_H

#include <functional>
#include <vector>

#include <QObject>
#include <QPoint>
#include <QTimer>

#include "LivePaging.h"

struct NvrChannelRow;

namespace clientui {

class CLiveDlg;
class CLiveViewDlg;

// What a drop carries from the device tree: kinds as the tree's items.
struct LiveDropItem {
    int kind = 0;                 // LIVE_ITEM_GROUP, LIVE_ITEM_SERVER, LIVE_ITEM_CAMERA
    int id = 0;                   // group id (0 or less: all groups), server id or channel id
    bool underFavourites = false; // an entry below the favourites root
};

// The main frame's four extra-monitor live screens as a drop outside the
// grid reaches them. Until those screens exist the page has this stand-in,
// which takes nothing.
class CLiveExtraScreens {
public:
    virtual ~CLiveExtraScreens() = default;
    static const int kScreens = 4;
    // The screen's pane under point plus offset takes the channel; true when taken.
    virtual bool DragToView(int screen, int channelId, const QPoint &point, int offset);
    // The screen restarts all its positions.
    virtual void ControlAllVideo(int screen);
    // Every screen's pane of the channel takes the alarm mark or loses it.
    virtual void MarkAlarm(int channelId, bool on);
};

class CLivePaging : public QObject {
    Q_OBJECT

public:
    explicit CLivePaging(CLiveDlg &page);
    ~CLivePaging() override;

    // ---- the carousel and the page buttons --------------------------------------
    // 1 when the carousel started (the view then sets the running flag), 0
    // with nothing to show.
    int StartCarousel();
    // A carousel plan's start: its channels (in plan order) in turn every
    // seconds, from its first page, instead of the page's own list and
    // MCarouselInternal; 1 when it started, 0 with no channel (the message
    // shown). Stopping ends the plan: the next start is the page's own.
    int StartCarouselPlan(const std::vector<int> &channels, int seconds);
    // What the view does for the plan list's Start (the running flag set on success).
    bool RunCarouselPlan(const std::vector<int> &channels, int seconds);
    // The plan's channels while one runs, else empty.
    const std::vector<int> &PlanChannels() const { return m_Plan; }
    int StopCarousel();
    int NextPage();
    int PrevPage();
    // What the view does for the toolbar's carousel button: start (the
    // running flag set on success) or stop (flag cleared, then StopCarousel).
    bool RunCarousel();
    void HaltCarousel();
    // The page's timers (1003, 1004) due on the clock now.
    void Poll();
    void OnTimer(int id);
    void SetClock(clientcore::CLivePageTimers::Clock clock);
    const clientcore::CLivePageTimers &Timers() const { return m_Timers; }
    const clientcore::CLivePageCursor &Cursor() const { return m_Cursor; }
    const clientcore::LivePageButtons &Buttons() const { return m_Buttons; }
    // The toolbar's page buttons follow (the view's toolbar; empty: none).
    void SetButtonSink(std::function<void(const clientcore::LivePageButtons &)> sink) { m_Sink = std::move(sink); }
    // The page goes: timers killed, the carousel flag cleared.
    void Shutdown();

    // Hooks of the page: a grid of count panes is about to be built; a pane lost its camera.
    void OnPositionControls(int count);
    void OnPaneLostCamera();

    // ---- drops ------------------------------------------------------------------------
    void OnDrop(const LiveDropItem &item, const QPoint &global);
    // With the flag every shown pane restarts; without, each stops and is repainted.
    void RestartAllPanes(bool restart);
    // The extra screens drops outside the grid go to (NULL: the stand-in).
    void SetExtraScreens(CLiveExtraScreens *screens) { m_pScreens = screens; }
    CLiveExtraScreens &Screens();

    // One channel into one pane as paging and the carousel do it.
    void CarouselSwapToView(int channelId, CLiveViewDlg *pane);

private:
    int PaneCount() const;
    int ViewCount() const;
    // The carousel's list: the running plan's, else the view channels.
    const std::vector<int> &CarouselList() const;
    clientcore::CLivePageCursor &CarouselCursor() { return m_bPlan ? m_PlanCursor : m_Cursor; }
    int TurnPage(bool forward);
    // A pane out of the shown list: an empty one is destroyed (NULL), one
    // with a camera stops, hides and stays a camera view.
    CLiveViewDlg *LeaveGrid(CLiveViewDlg *pane);
    void ShowPage(const std::vector<int> &list, const std::vector<int> &entries, bool emptyRest);
    void PublishButtons(const clientcore::LivePageButtons &b);
    // Enabled cameras of a drop, in tree order.
    std::vector<int> DropChannels(const LiveDropItem &item) const;
    void DropOutside(const LiveDropItem &item, const QPoint &global);

    CLiveDlg &m_Page;
    clientcore::CLivePageCursor m_Cursor;
    // A plan's carousel keeps its own list and page, so the page's own
    // paging continues where it was once the plan stops.
    bool m_bPlan = false;
    std::vector<int> m_Plan;
    clientcore::CLivePageCursor m_PlanCursor;
    clientcore::CLivePageTimers m_Timers;
    clientcore::LivePageButtons m_Buttons;
    std::function<void(const clientcore::LivePageButtons &)> m_Sink;
    QTimer m_Poll;
    CLiveExtraScreens m_StandIn;
    CLiveExtraScreens *m_pScreens = nullptr;
};

} // namespace clientui

#endif
