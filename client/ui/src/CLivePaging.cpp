/*
 * Moves the live grid through a list of cameras page by page, either on a carousel timer or from
 * the page buttons, and fills panes when cameras, servers or groups are dropped. A short poll asks
 * m_Timers which ids are due and hands them to OnTimer, which refreshes the button state or shows
 * the next carousel page. Carousel and buttons both end in ShowPage, which turns list indexes into
 * channels and places them pane by pane. The list is the grid's own view list, or m_Plan while a
 * plan is loaded, each with its own cursor. Whether the carousel runs is kept in the shared client
 * context, so the Run and Halt methods set that flag around Start and Stop.
 */
#include "CLivePaging.h"

#include "CClientContext.h"
#include "CLiveDlg.h"
#include "CLiveViewDlg.h"
#include "CMainFrame.h"
#include "ClientDebugPrint.h"
#include "DBRecords.h"
#include "LocalParams.h"
#include "WindowHelpers.h"

using namespace clientcore;

namespace clientui {

namespace {

// An expired page timer is noticed only on the next poll, so it can fire up to about 50 ms late.
const int kPollMs = 50;

// The cast is unchecked: each pane put into the grid must really be a CLiveViewDlg. A null pane
// stays null, which callers test for.
CLiveViewDlg *AsPane(ILiveGridPane *pane)
{
    return static_cast<CLiveViewDlg *>(pane);
}

CClientContext *Context()
{
    return CClientContext::Get();
}

// Without a client context the carousel counts as stopped, so carousel ticks and the halt checks
// do nothing.
bool CarouselRunning()
{
    CClientContext *c = Context();
    return c && c->bCarouselRunning.load() != 0;
}

void SetCarouselRunning(bool on)
{
    if (CClientContext *c = Context())
        c->bCarouselRunning = on ? 1 : 0;
}

} // namespace

// ---- the extra screens' stand-in ----------------------------------------------------------

bool CLiveExtraScreens::DragToView(int screen, int channelId, const QPoint &, int offset)
{
    // Returning false tells the drop code that this screen took nothing, so it goes on to the next
    // screen and does not advance its offset.
    ClientDebugPrint(1, "extra screen %d: no live screen takes channel %d (offset %d)", screen, channelId, offset);
    return false;
}

void CLiveExtraScreens::ControlAllVideo(int) {}

void CLiveExtraScreens::MarkAlarm(int, bool) {}

// ---- life ---------------------------------------------------------------------------------------

CLivePaging::CLivePaging(CLiveDlg &page) : QObject(&page), m_Page(page)
{
    m_Timers.Start(LIVE_PAGE_BUTTON_TIMER, LIVE_PAGE_BUTTON_MS);
    m_Poll.setInterval(kPollMs);
    connect(&m_Poll, &QTimer::timeout, this, &CLivePaging::Poll);
    m_Poll.start();
}

CLivePaging::~CLivePaging()
{
    m_Poll.stop();
}

// Goes further than the destructor: it also kills both page timers and clears the shared running
// flag, which would otherwise outlive this object in the context.
void CLivePaging::Shutdown()
{
    m_Poll.stop();
    m_Timers.Kill(LIVE_PAGE_BUTTON_TIMER);
    m_Timers.Kill(LIVE_CAROUSEL_TIMER);
    SetCarouselRunning(false);
}

void CLivePaging::SetClock(CLivePageTimers::Clock clock)
{
    m_Timers.SetClock(std::move(clock));
}

void CLivePaging::Poll()
{
    for (int id : m_Timers.Poll())
        OnTimer(id);
}

int CLivePaging::PaneCount() const
{
    return LivePaneCountOrDefault(m_Page.m_PaneCount ? m_Page.m_PaneCount() : LIVE_DEFAULT_PANE_COUNT);
}

int CLivePaging::ViewCount() const
{
    return (int)m_Page.Grid().ViewChannels().size();
}

// Returns a reference, not a copy. It is valid only while m_Plan or the grid's list stays
// unchanged, so take a copy before anything that can swap panes.
const std::vector<int> &CLivePaging::CarouselList() const
{
    return m_bPlan ? m_Plan : m_Page.Grid().ViewChannels();
}

// The sink hears about real changes only. This matters because the button timer publishes on each
// of its ticks, mostly with the same state.
void CLivePaging::PublishButtons(const LivePageButtons &b)
{
    const bool changed = !(b == m_Buttons);
    m_Buttons = b;
    if (changed && m_Sink)
        m_Sink(b);
}

// ---- the carousel -----------------------------------------------------------------------------

int CLivePaging::StartCarousel()
{
    // An ordinary carousel drops any plan first, so that CarouselList falls back to the grid's
    // view list.
    m_bPlan = false;
    m_Plan.clear();
    const int seconds = LiveCarouselSeconds(ReadParamInt(m_Page.Frame().LocalDB(), "MCarouselInternal", 0));
    m_Timers.Start(LIVE_CAROUSEL_TIMER, seconds * 1000);
    const int views = ViewCount();
    if (views <= 0) {
        m_Timers.Kill(LIVE_CAROUSEL_TIMER);
        ShowPromptBox(&m_Page, L"680004", L"None of IPC camera be added in this plan!", nullptr, nullptr, BOX_OK);
        return 0;
    }
    // The last argument is false for the first page and true on timer ticks. m_Cursor is shared
    // with the page buttons and is not reset here, unlike the plan's cursor.
    ShowPage(CarouselList(), m_Cursor.CarouselPage(views, PaneCount(), false), false);
    return 1;
}

int CLivePaging::StartCarouselPlan(const std::vector<int> &channels, int seconds)
{
    // An empty plan leaves m_bPlan false, so later calls use the grid's list again.
    m_bPlan = !channels.empty();
    m_Plan = channels;
    if (!m_bPlan) {
        m_Timers.Kill(LIVE_CAROUSEL_TIMER);
        ShowPromptBox(&m_Page, L"680004", L"None of IPC camera be added in this plan!", nullptr, nullptr, BOX_OK);
        return 0;
    }
    // Each plan starts from a fresh cursor, so neither an earlier plan nor the page buttons
    // influence its first page.
    m_PlanCursor = CLivePageCursor();
    m_Timers.Start(LIVE_CAROUSEL_TIMER, LiveCarouselSeconds(seconds) * 1000);
    ShowPage(m_Plan, m_PlanCursor.CarouselPage(int(m_Plan.size()), PaneCount(), false), false);
    return 1;
}

bool CLivePaging::RunCarouselPlan(const std::vector<int> &channels, int seconds)
{
    ClientDebugPrint(1, "================START CAROUSEL PLAN (%d cameras, %d s) ==================",
                     (int)channels.size(), seconds);
    // The flag is raised only once the plan has started. Calling StartCarouselPlan alone leaves it
    // unset, and OnTimer then ignores the carousel ticks.
    const bool started = StartCarouselPlan(channels, seconds) == 1;
    if (started)
        SetCarouselRunning(true);
    return started;
}

// Leaves the running flag alone. Use HaltCarousel to end a running carousel completely.
int CLivePaging::StopCarousel()
{
    m_Timers.Kill(LIVE_CAROUSEL_TIMER);
    m_bPlan = false;
    m_Plan.clear();
    PublishButtons(m_Cursor.AfterStop(m_Buttons));
    return 1;
}

bool CLivePaging::RunCarousel()
{
    ClientDebugPrint(1, "================START CAROUSEL ==================");
    const bool started = StartCarousel() == 1;
    if (started)
        SetCarouselRunning(true);
    return started;
}

void CLivePaging::HaltCarousel()
{
    ClientDebugPrint(1, "================STOP CAROUSEL ==================");
    // Cleared before StopCarousel, because that publishes buttons and a sink that looks at the
    // flag should already find it off.
    SetCarouselRunning(false);
    StopCarousel();
}

void CLivePaging::OnTimer(int id)
{
    if (id == LIVE_PAGE_BUTTON_TIMER) {
        bool stop = false;
        // The count must come from the list that CarouselCursor pages through, so a plan is
        // measured by its own length and not by the grid's.
        const int count = m_bPlan ? int(m_Plan.size()) : ViewCount();
        const LivePageButtons b =
            CarouselCursor().Buttons(m_Page.Snapshot().pageActive, count, PaneCount(), CarouselRunning(), &stop);
        if (stop)
            HaltCarousel();
        // b was worked out before a possible halt and is published after it, so it replaces the
        // state StopCarousel has just published.
        PublishButtons(b);
        return;
    }
    // A carousel id already collected by Poll can still arrive after the button timer has halted
    // the carousel in the same pass. The flag test drops it.
    if (id != LIVE_CAROUSEL_TIMER || !CarouselRunning())
        return;
    // A copy, since CarouselList may refer to the grid's own list, which changes as panes are
    // swapped.
    const std::vector<int> list = CarouselList();
    const int views = int(list.size());
    if (views <= 0) {
        // The timer is killed before the prompt, so that no further tick raises a second box while
        // the first is open.
        m_Timers.Kill(LIVE_CAROUSEL_TIMER);
        ShowPromptBox(&m_Page, L"680004", L"None of IPC camera be added in this plan!", nullptr, nullptr, BOX_OK);
        return;
    }
    ShowPage(list, CarouselCursor().CarouselPage(views, PaneCount(), true), false);
}

// A carousel makes sense only when the list is longer than one page. With 9 cameras, an adjusted
// count of 9 panes halts it, while 4 panes let it run on.
void CLivePaging::OnPositionControls(int count)
{
    const int carousel = m_bPlan ? int(m_Plan.size()) : ViewCount();
    if (CarouselRunning() && carousel <= LivePaneCountOrDefault(count))
        HaltCarousel();
}

void CLivePaging::OnPaneLostCamera()
{
    if (CarouselRunning())
        HaltCarousel();
}

// ---- the page buttons --------------------------------------------------------------------------

int CLivePaging::NextPage()
{
    if (ViewCount() <= 0)
        return 0;
    return TurnPage(true);
}

int CLivePaging::PrevPage()
{
    return TurnPage(false);
}

// Shared by both page buttons. An empty result from the cursor means there is no page to turn to:
// the grid stays as it is and 0 is returned, but the buttons are still published.
int CLivePaging::TurnPage(bool forward)
{
    const int views = ViewCount();
    const std::vector<int> entries =
        forward ? m_Cursor.NextPage(views, PaneCount()) : m_Cursor.PrevPage(views, PaneCount());
    // Forward, the places past the end of the list get fresh empty panes.
    if (!entries.empty())
        ShowPage(m_Page.Grid().ViewChannels(), entries, forward);
    bool stop = false;
    PublishButtons(m_Cursor.Buttons(true, views, PaneCount(), CarouselRunning(), &stop));
    return entries.empty() ? 0 : 1;
}

void CLivePaging::ShowPage(const std::vector<int> &list, const std::vector<int> &entries, bool emptyRest)
{
    // The channels first: the swaps below change the view list (a plan's
    // channel replaces a pane's), and a failed read must not shift the rest.
    std::vector<int> channels;
    // An index outside the list becomes channel 0, meaning no camera. With 5 channels and entries
    // 3, 4, 5, 6 the result is two channels followed by 0, 0.
    for (int index : entries)
        channels.push_back(index >= 0 && index < int(list.size()) ? list[size_t(index)] : 0);
    CLiveGrid &grid = m_Page.Grid();
    const int N = grid.Count();
    for (size_t i = 0; i < channels.size() && int(i) < N; i++) {
        CLiveViewDlg *pane = m_Page.PaneAt(int(i));
        if (!pane)
            continue;
        if (channels[i] > 0) {
            ClientDebugPrint(1, "pViewDlg = %p ID = %d view id:%d", (void *)pane, int(i), channels[i]);
            CarouselSwapToView(channels[i], pane);
            continue;
        }
        // The carousel and the back button pass false here, so places without a camera keep what
        // they show.
        if (!emptyRest)
            continue;
        // Past the end of the list: a fresh empty pane in its place.
        CLiveViewDlg *fresh = m_Page.MakePane();
        // The fresh pane inherits index and positions before the exchange, so it occupies the same
        // place in the grid.
        fresh->paneIndex = pane->paneIndex;
        fresh->positions = pane->positions;
        grid.ReplaceShown(pane, fresh);
        fresh->Place(LivePanePlace(N, fresh->paneIndex, m_Page.width(), m_Page.height(), m_Page.Side()));
        fresh->shown = true;
        fresh->ZoomOff();
        // Must follow ReplaceShown: LeaveGrid may delete the pane, and the grid would otherwise
        // still refer to it.
        LeaveGrid(pane);
    }
    m_Page.PublishSnapshot();
}

// A pane without a camera is deleted and null comes back, so the caller must use only the returned
// pointer afterwards. A pane with a camera is stopped and hidden but kept, ready for FindView to
// bring back.
CLiveViewDlg *CLivePaging::LeaveGrid(CLiveViewDlg *pane)
{
    if (pane->channelId <= 0) {
        delete pane;
        return nullptr;
    }
    if (!pane->stopped)
        pane->StopVideo();
    pane->HidePane();
    pane->shown = false;
    return pane;
}

// Chooses between three cases: the channel is already on screen, it has a hidden view, or it has
// none. A channel with no row or with MStatus 0 is skipped and the pane keeps its picture.
void CLivePaging::CarouselSwapToView(int channelId, CLiveViewDlg *pane)
{
    NvrChannelRow row = {};
    if (!pane || !m_Page.ChannelRow(channelId, &row) || row.MStatus == 0)
        return;
    if (row.MStatus == 2) {
        ClientDebugPrint(1, "============DragToView RePlay    RemoveRetryCamera nId:%d ", channelId);
        m_Page.Frame().Retries().RemoveRetryInfo(channelId);
    }
    CLiveGrid &grid = m_Page.Grid();
    if (CLiveViewDlg *shown = m_Page.PaneOfChannel(channelId)) {
        // If the channel is already in the wanted pane nothing moves; its video is only started
        // when it was stopped.
        if (shown != pane)
            grid.SwapPanes(shown, pane, m_Page.width(), m_Page.height(), m_Page.Side());
        if (shown->stopped)
            shown->StartVideo();
        m_Page.PublishSnapshot();
        return;
    }
    CLiveViewDlg *hidden = AsPane(grid.FindView(channelId));
    if (!hidden) {
        // With no view to reuse, the pane itself takes the new channel. Its old places and alarm
        // state belong to the previous camera and are dropped first.
        pane->positions.Clear();
        pane->positions.MarkAll(pane->paneIndex, true);
        pane->SetAlarm(false);
        m_Page.ShowChannelInPane(channelId, pane);
        ClientDebugPrint(1, "================CarouselSwapToView TO AddTail:%d", channelId);
        return;
    }
    // A hidden camera view of the channel takes the pane's place.
    const int N = grid.Count();
    // All three values are read before the exchange. LeaveGrid may delete pane, and the hidden
    // view's own place is overwritten further down.
    const int place = pane->paneIndex;
    const int hiddenPlace = hidden->positions.Get(N);
    const int hiddenIndex = hidden->paneIndex;
    grid.ReplaceShown(pane, hidden);
    CLiveViewDlg *left = LeaveGrid(pane);
    hidden->ZoomOff();
    if (CClientContext *c = Context())
        c->dZoomFactor = 1.0;
    // The two views trade places for this pane count. With N = 4, pane at 2 and hidden at 0,
    // hidden gives up 0 and takes 2, and left gives up 2 and takes 0. Clearing before marking
    // keeps the mark when both places are equal.
    hidden->positions.Mark(N, hiddenPlace, false);
    hidden->positions.Mark(N, place, true);
    hidden->paneIndex = place;
    if (left) {
        left->positions.Mark(N, place, false);
        left->positions.Mark(N, hiddenPlace, true);
        left->paneIndex = hiddenIndex;
    }
    hidden->shown = true;
    m_Page.RelayoutPanes(false);
    hidden->StartVideo();
    // Comes after the position marks and paneIndex have their new values.
    hidden->SaveViewIndex();
    ClientDebugPrint(1, "================CarouselSwapToView TO AddTail:%d", channelId);
    m_Page.PublishSnapshot();
}

// ---- drops --------------------------------------------------------------------------------------

std::vector<int> CLivePaging::DropChannels(const LiveDropItem &item) const
{
    CDeviceRegistry &registry = m_Page.Frame().Registry();
    std::vector<int> servers;
    if (item.kind == LIVE_ITEM_SERVER)
        servers.push_back(item.id);
    else if (item.kind == LIVE_ITEM_GROUP)
        for (const DeviceGroup &group : registry.Groups())
            if (item.id <= 0 || group.id == item.id)
                servers.insert(servers.end(), group.servers.begin(), group.servers.end());
    std::vector<int> channels;
    for (int serverId : servers)
        for (const DeviceChannel &channel : registry.Channels(serverId)) {
            NvrChannelRow row = {};
            if (m_Page.ChannelRow(channel.row.MNvrChannelID, &row) && row.MStatus != 0)
                channels.push_back(channel.row.MNvrChannelID);
        }
    return channels;
}

CLiveExtraScreens &CLivePaging::Screens()
{
    return m_pScreens ? *m_pScreens : m_StandIn;
}

void CLivePaging::DropOutside(const LiveDropItem &item, const QPoint &global)
{
    if (item.kind == LIVE_ITEM_CAMERA) {
        NvrChannelRow row = {};
        if (item.underFavourites || !m_Page.ChannelRow(item.id, &row))
            return;
        // A single camera goes to the first screen that accepts it.
        for (int s = 0; s < CLiveExtraScreens::kScreens; s++)
            if (Screens().DragToView(s, item.id, global, 0))
                return;
        return;
    }
    if (item.kind != LIVE_ITEM_SERVER && item.kind != LIVE_ITEM_GROUP)
        return;
    const std::vector<int> channels = DropChannels(item);
    for (int s = 0; s < CLiveExtraScreens::kScreens; s++) {
        // The offset counts the channels this screen has accepted so far and starts again at 0 for
        // the next screen. If the second of three channels is refused, the offsets passed are 0,
        // 1, 1.
        int offset = 0;
        for (int channelId : channels)
            if (Screens().DragToView(s, channelId, global, offset))
                offset++;
        if (item.kind == LIVE_ITEM_GROUP && item.id <= 0)
            Screens().ControlAllVideo(s);
    }
}

void CLivePaging::OnDrop(const LiveDropItem &item, const QPoint &global)
{
    if (!m_Page.IsPointInPaneArea(global)) {
        DropOutside(item, global);
        return;
    }
    if (item.kind == LIVE_ITEM_CAMERA) {
        if (!item.underFavourites)
            m_Page.DropCameraOnPane(item.id, global);
        return;
    }
    if (item.kind != LIVE_ITEM_SERVER && item.kind != LIVE_ITEM_GROUP)
        return;
    CLiveGrid &grid = m_Page.Grid();
    // While one pane is maximised, the search for free panes starts from the selected pane rather
    // than from the one under the cursor.
    CLiveViewDlg *target = grid.Maximised() ? m_Page.SelectedPane() : m_Page.FindPaneAtPoint(global);
    for (int channelId : DropChannels(item)) {
        if (CLiveViewDlg *shown = m_Page.PaneOfChannel(channelId)) {
            m_Page.SelectPane(shown);
            shown->StartVideo();
            continue;
        }
        CLiveViewDlg *free = AsPane(grid.FreePaneFrom(target));
        // With no free pane the channel is skipped, but the loop continues, since later channels
        // may already be on screen and only need a restart.
        if (!free)
            continue;
        if (m_Page.ShowChannelInPane(channelId, free))
            free->StartVideo();
    }
    if (item.kind == LIVE_ITEM_GROUP)
        RestartAllPanes(true);
    m_Page.PublishSnapshot();
}

// With true, panes that have a camera are started, whether or not they were stopped. With false,
// running panes are stopped and each pane is repainted.
void CLivePaging::RestartAllPanes(bool restart)
{
    for (ILiveGridPane *pane : m_Page.Grid().Shown()) {
        CLiveViewDlg *p = AsPane(pane);
        if (restart) {
            if (p->channelId > 0)
                p->StartVideo();
            continue;
        }
        if (!p->stopped)
            p->StopVideo();
        p->update();
    }
}

} // namespace clientui
