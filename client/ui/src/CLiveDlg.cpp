/*
 * Runs the live page: a grid of camera panes beside a tree of devices and favorites, shown inside
 * the main window or as a frameless full-screen window. A camera picked in the tree is found in
 * the pane already showing it or placed by ShowChannelInPane. Changes to the grid end in
 * PublishSnapshot, which stores a locked copy of its state for other threads. Those threads reach
 * the panes only through the queued Post calls and RunOnUiThread. The panes hold plain pointers to
 * adapters owned by m_Adapters, so a pane must let its camera go before the adapter is erased.
 */
#include "CLiveDlg.h"

#include <condition_variable>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLayout>
#include <QPainter>
#include <QScreen>
#include <QUrl>
#include <QWheelEvent>

#include "CClientContext.h"
#include "CDragTreeCtrl.h"
#include "CFullScreenDlg.h"
#include "CLiveFavorites.h"
#include "CLivePaging.h"
#include "CLiveSideBar.h"
#include "CLiveToolbar.h"
#include "CLiveViewDlg.h"
#include "CMainFrame.h"
#include "CVideoTile.h"
#include "CameraHttp.h"
#include "CameraManagers.h"
#include "CamlinkNames.h"
#include "CamlinkTileCamera.h"
#include "ClientDebugPrint.h"
#include "DBRecords.h"
#include "LiveFavourites.h"
#include "LiveTree.h"
#include "LocalParams.h"
#include "ScreenSaverInhibit.h"
#include "ShellHooks.h"
#include "TileGeometry.h"
#include "UiCommon.h"
#include "WindowHelpers.h"

using namespace clientcore;

namespace clientui {

namespace {

// Each tree item carries its kind and its id under these two roles. Code that fills the tree has
// to use the same roles, or the lookups here find nothing.
const int kKindRole = Qt::UserRole + 1;
const int kIdRole = Qt::UserRole + 2;
const int kShellStepMs = 500;

CClientContext *Context()
{
    return CClientContext::Get();
}

void GridLog(const char *text)
{
    ClientDebugPrint(1, "%s", text);
}

// The panes given to the grid come from MakePane, so the static_cast holds. A null pointer stays
// null, which SelectedPane and PaneOfChannel rely on to report that there is no pane.
CLiveViewDlg *AsPane(ILiveGridPane *pane)
{
    return static_cast<CLiveViewDlg *>(pane);
}

} // namespace

CLiveDlg::CLiveDlg(CMainFrame &frame, std::function<int()> paneCount, QWidget *parent, LiveWorkersFactory workers)
    : QWidget(parent), m_Frame(frame), m_PaneCount(std::move(paneCount)),
      m_Grid(CLiveGrid::Hooks{[this] { return static_cast<ILiveGridPane *>(MakePane()); },
                              [this](ILiveGridPane *pane) {
                                  // A running pane is stopped before it is deleted.
                                  CLiveViewDlg *p = AsPane(pane);
                                  if (!p->stopped)
                                      p->StopVideo();
                                  delete p;
                              },
                              GridLog,
                              [] {
                                  if (CClientContext *c = Context())
                                      c->dZoomFactor = 1.0;
                              }})
{
    SetCtrlId(this, 153);
    // Qt no longer clears the background before painting, so paintEvent has to fill the whole
    // widget.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // At most two camera queries run at once; further ones wait in the pool's queue.
    m_Cgi.setMaxThreadCount(2);
    // GL when the frame asked for it and a context can be made here; else
    // raster, stored so the next start does not try again.
    CClientContext *c = Context();
    // IsGlEnable returns 0 when GL can be used. It is asked only when GL is wanted, and its answer
    // has to be known before the first pane is made, because MakePane hands m_nRenderMode to each
    // pane.
    if (c && c->bDirect3D && IsGlEnable() != 0) {
        c->bDirect3D = 0;
        WriteParamInt(m_Frame.LocalDB(), "MShowType", 1);
    }
    m_nRenderMode = c && c->bDirect3D ? TILE_GL : TILE_RASTER;

    m_pInhibit = std::make_unique<CScreenSaverInhibit>();
    m_pSideBar = new CLiveSideBar(*this);
    m_pTree = m_pSideBar->TreeCtrl();
    connect(m_pTree, &CDragTreeCtrl::ItemDropped, this, &CLiveDlg::OnTreeDrop);
    connect(m_pTree, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *item) { OnTreeDblClk(item); });

    m_ShellTimer.setInterval(kShellStepMs);
    connect(&m_ShellTimer, &QTimer::timeout, this, &CLiveDlg::ShellOpenStep);
    m_ShellTimer.start();
    // The storage pass moved or stopped every recording: the panes follow.
    connect(&m_Frame.LiveEvents(), &CLiveEvents::storageRecording, this, [this](int state) {
        for (ILiveGridPane *pane : m_Grid.AllPanes())
            AsPane(pane)->OnStorageState(state);
    });

    connect(&m_Frame.LiveEvents(), &CLiveEvents::alarmTileStopped, this, [this](int channelId) {
        ApplyToChannel(channelId, [this, channelId](CLiveViewDlg *p) {
            p->Tile()->Ctrl().RecheckStream(CameraOf(channelId));
        });
    });

    // A camera page's video settings closed: the streams open again.
    connect(&m_Frame.LiveEvents(), &CLiveEvents::liveReopenStreams, this, &CLiveDlg::RefreshPanes);

    m_pPaging = new CLivePaging(*this);
    m_pFavorites = new CLiveFavorites(*this);
    // Set after m_pFavorites exists, since the hook calls it on each change the grid reports.
    m_Grid.SetChangeHook([this] { m_pFavorites->GridChanged(); });
    JoinFavoritesToTree();

    // Set before PositionControls, which publishes the first snapshot with this value. The workers
    // start after that, so they find a filled snapshot from the beginning.
    m_bActive = true;
    PositionControls();
    m_pWorkers = workers ? workers(m_Frame, *this) : MakeLiveWorkers(m_Frame, *this);
    m_pWorkers->Start();
    m_pWorkers->RequestLoadViews();
}

// The order matters: callbacks into the page are cut first, then the threads end, then the panes
// go, and the adapters they point to go last.
CLiveDlg::~CLiveDlg()
{
    m_ShellTimer.stop();
    m_pPaging->Shutdown();
    // The teardown below changes the grid and must not be reported to the favorites as a user's
    // change.
    m_Grid.SetChangeHook(nullptr);
    // The alarm pop-ups are viewers of cameras the page's adapters hold.
    m_pSideBar->ClosePopups();
    // Workers first: they post to the panes and read the snapshot.
    StopWorkers();
    // Queries on the pool check and call back to this object, so it has to outlive them. Answers
    // they have queued by now are dropped by Qt together with the object.
    m_Cgi.waitForDone();
    for (ILiveGridPane *pane : m_Grid.AllPanes()) {
        CLiveViewDlg *p = AsPane(pane);
        p->SaveViewIndex();
        p->HangUp();
    }
    // A copy of the list, taken before Clear empties the grid, so that the panes can still be
    // deleted afterwards.
    const std::vector<ILiveGridPane *> panes = m_Grid.AllPanes();
    m_Grid.Clear();
    for (ILiveGridPane *pane : panes)
        delete AsPane(pane);
    m_Adapters.clear();
    m_pInhibit.reset();
}

void CLiveDlg::StopWorkers()
{
    if (m_pWorkers)
        m_pWorkers->Stop();
}

// The pane starts hidden; the grid shows it once it has a place. The page is its Qt parent, but
// the grid's delete hook and the destructor normally delete it earlier.
CLiveViewDlg *CLiveDlg::MakePane()
{
    CLiveViewDlg *pane = new CLiveViewDlg(this, m_nRenderMode, this);
    pane->hide();
    return pane;
}

// Takes a pane that is going away out of the grid, then publishes again so the snapshot no longer
// names its channel.
void CLiveDlg::PaneDestroyed(CLiveViewDlg *pane)
{
    m_Grid.ForgetPane(pane);
    PublishSnapshot();
}

// ---- the snapshot and the workers' calls -------------------------------------------------

void CLiveDlg::PublishSnapshot()
{
    // The new state is built in a local without the lock, as only the UI thread changes the grid.
    // Slot i of shownChannels belongs to pane index i and 0 means no camera: in a grid of 4 with
    // channel 7 at index 0 and channel 12 at index 2, it becomes 7, 0, 12, 0. A pane whose index
    // is outside the count is left out.
    LivePanesSnapshot s;
    s.shownChannels.assign(size_t(m_Grid.Count()), 0);
    for (ILiveGridPane *pane : m_Grid.Shown())
        if (pane->paneIndex >= 0 && pane->paneIndex < m_Grid.Count())
            s.shownChannels[size_t(pane->paneIndex)] = pane->channelId > 0 ? pane->channelId : 0;
    ILiveGridPane *selected = m_Grid.Selected();
    s.selectedChannel = selected && selected->channelId > 0 ? selected->channelId : 0;
    s.pageActive = m_bActive;
    s.fullScreen = m_bFullScreen;
    bool video = false;
    for (ILiveGridPane *pane : m_Grid.Shown())
        video = video || (pane->channelId > 0 && !pane->stopped);
    // The screen saver is held off only while this page is active and at least one shown pane is
    // running a camera.
    if (m_pInhibit)
        m_pInhibit->SetVideoShown(m_bActive && video);
    {
        // The lock covers just the move, so a thread calling Snapshot waits very briefly.
        std::lock_guard<std::mutex> hold(m_SnapshotLock);
        m_Snapshot = std::move(s);
    }
    if (m_pSideBar)
        m_pSideBar->FollowPtzSelection();
}

// Returns a copy, so the caller can go on using it without the lock while the grid changes.
LivePanesSnapshot CLiveDlg::Snapshot() const
{
    std::lock_guard<std::mutex> hold(m_SnapshotLock);
    return m_Snapshot;
}

// Runs effect on the shown panes of a channel; a view kept hidden is not touched. Ids of 0 or less
// match nothing, because empty panes carry such ids.
void CLiveDlg::ApplyToChannel(int channelId, const std::function<void(CLiveViewDlg *)> &effect)
{
    for (ILiveGridPane *pane : m_Grid.Shown())
        if (pane->channelId == channelId && channelId > 0)
            effect(AsPane(pane));
}

// Can be called from a worker thread: the call is queued to the UI thread. It carries the channel
// id rather than a pane, so the pane is looked up when the call runs, and one that has since gone
// or changed camera is not touched.
void CLiveDlg::PostStopForReconnect(int channelId)
{
    QMetaObject::invokeMethod(this, [this, channelId] {
        ApplyToChannel(channelId, [](CLiveViewDlg *p) { p->StopForReconnect(); });
    }, Qt::QueuedConnection);
}

void CLiveDlg::PostStartVideo(int channelId)
{
    QMetaObject::invokeMethod(this, [this, channelId] {
        ApplyToChannel(channelId, [](CLiveViewDlg *p) { p->StartVideo(); });
    }, Qt::QueuedConnection);
}

void CLiveDlg::PostStartListening(int channelId)
{
    QMetaObject::invokeMethod(this, [this, channelId] {
        ApplyToChannel(channelId, [](CLiveViewDlg *p) { p->AudioOn(); });
    }, Qt::QueuedConnection);
}

// Runs work on the UI thread and waits for it; true means it ran, false that run became 0 first.
// It must not be called from the UI thread, which would then wait for an event it cannot deliver.
// Call is shared, so the queued lambda can still read abandoned after the waiter has left, and
// then skips work, whose captured references may be dead by that time.
bool CLiveDlg::RunOnUiThread(const std::function<void()> &work, const std::atomic<int> &run)
{
    struct Call {
        std::mutex lock;
        std::condition_variable done;
        bool finished = false;
        bool abandoned = false;
    };
    auto call = std::make_shared<Call>();
    QMetaObject::invokeMethod(this, [call, work] {
        // Held while the work runs: the waiter cannot give up half way.
        std::unique_lock<std::mutex> hold(call->lock);
        if (call->abandoned)
            return;
        work();
        call->finished = true;
        call->done.notify_all();
    }, Qt::QueuedConnection);
    std::unique_lock<std::mutex> hold(call->lock);
    while (!call->finished) {
        if (!run.load()) {
            call->abandoned = true;
            return false;
        }
        // Waiting releases the lock, which lets the queued call begin. The 50 ms limit only brings
        // run up for another check, so a worker can leave while the UI thread is busy stopping it.
        call->done.wait_for(hold, std::chrono::milliseconds(50));
    }
    return true;
}

// Gives each stored camera without a view a pane at its saved place and starts it. A camera that
// already has a view is skipped, so repeating a setup does not add it twice.
void CLiveDlg::PreparePanes(const std::vector<LivePaneSetup> &setups)
{
    std::vector<bool> held(LIVE_MAX_PANES, false);
    for (ILiveGridPane *view : m_Grid.CameraViews())
        if (view->paneIndex >= 0 && view->paneIndex < LIVE_MAX_PANES)
            held[size_t(view->paneIndex)] = true;
    for (const LivePaneSetup &setup : setups) {
        if (setup.channelId <= 0 || m_Grid.FindView(setup.channelId))
            continue;
        int index = setup.paneIndex;
        // A stored place outside the grid's 64 or one already held: the first
        // free place, written back.
        const bool rewrite = index < 0 || index >= LIVE_MAX_PANES || held[size_t(index)];
        // For example, with places 0 and 3 held, a setup asking for 3 gets 1. When all places are
        // held, the camera is left out.
        if (rewrite) {
            index = -1;
            for (int i = 0; i < LIVE_MAX_PANES && index < 0; i++)
                if (!held[size_t(i)])
                    index = i;
            if (index < 0)
                continue;
        }
        held[size_t(index)] = true;
        CLiveViewDlg *pane = nullptr;
        // An empty pane already shown at this place is reused. Otherwise a new hidden one is made,
        // which PositionControls below shows if its place is within the current layout.
        for (ILiveGridPane *shown : m_Grid.Shown())
            if (shown->paneIndex == index && shown->channelId <= 0)
                pane = AsPane(shown);
        if (!pane) {
            pane = MakePane();
            pane->paneIndex = index;
        }
        pane->SetCamera(setup.channelId, QString::fromStdWString(setup.cameraName), setup.cameraIp, setup.streamType,
                        CameraOf(setup.channelId));
        pane->Tile()->Ctrl().SetAspectMode(setup.viewType);
        pane->StartVideo();
        m_Grid.AddCamView(pane);
        if (rewrite)
            pane->SaveViewIndex();
    }
    PositionControls();
}

// Removes a channel for good. Listeners, panes and the full-screen window release the camera
// first, because the erase below destroys the adapter they may point to.
void CLiveDlg::RemoveChannelFromPanes(int channelId)
{
    emit m_Frame.LiveEvents().channelRemoving(channelId);
    for (ILiveGridPane *pane : m_Grid.AllPanes())
        if (pane->channelId == channelId)
            AsPane(pane)->RemoveCamera();
    // The full-screen window lets the camera go before its adapter does.
    if (CFullScreenDlg *full = CFullScreenDlg::Current())
        full->ReleaseChannel(channelId);
    m_Adapters.erase(channelId);
    // A channel gone for good leaves the saved layouts too.
    m_Frame.LocalDB().DBDeleteFavoritesItemByChannelID(channelId);
    // Kind and id are compared together, since server items keep their ids under the same role.
    // The loop ends right after the delete, so the iterator does not step on from a deleted item.
    for (QTreeWidgetItemIterator it(m_pTree); *it; ++it)
        if ((*it)->data(0, kKindRole).toInt() == LIVE_ITEM_CAMERA && (*it)->data(0, kIdRole).toInt() == channelId) {
            delete *it;
            break;
        }
    PublishSnapshot();
}

void CLiveDlg::RemoveServerFromTree(int serverId)
{
    // The items are collected first and deleted afterwards, so the iterator never walks a tree
    // that is changing under it.
    std::vector<QTreeWidgetItem *> gone;
    for (QTreeWidgetItemIterator it(m_pTree); *it; ++it)
        if ((*it)->data(0, kKindRole).toInt() == LIVE_ITEM_SERVER && (*it)->data(0, kIdRole).toInt() == serverId)
            gone.push_back(*it);
    for (QTreeWidgetItem *item : gone)
        delete item;
}

void CLiveDlg::RemoveGroupFromTree(int groupId)
{
    for (int i = 0; i < m_pTree->topLevelItemCount(); i++)
        if (m_pTree->topLevelItem(i)->data(0, kIdRole).toInt() == groupId) {
            // Deleting the detached item also deletes the cameras or other items below it.
            delete m_pTree->takeTopLevelItem(i);
            break;
        }
    if (m_pTree->topLevelItemCount() > 0)
        m_pTree->setCurrentItem(m_pTree->topLevelItem(0));
    m_pTree->viewport()->update();
}

// ---- cameras -----------------------------------------------------------------------------------

void CLiveDlg::SetCameraSource(std::function<ITileCamera *(int)> source)
{
    m_CameraSource = std::move(source);
}

// Finds the camera object for a channel: from the injected source if one is set, else from the
// adapters made so far, else by wrapping the manager's camera in a new adapter. Null means the
// manager or the camera is not there; that result is not kept, so a later call tries again. The
// caller does not own the pointer, which for an adapter lasts until RemoveChannelFromPanes or the
// destructor drops it.
ITileCamera *CLiveDlg::CameraOf(int channelId)
{
    if (m_CameraSource)
        return m_CameraSource(channelId);
    auto found = m_Adapters.find(channelId);
    if (found != m_Adapters.end())
        return found->second.get();
    camlink::CIpCameraManager *manager = LiveCameraManager();
    camlink::CIpCamera *camera = manager ? manager->GetIpCamera(channelId) : nullptr;
    if (!camera)
        return nullptr;
    auto adapter = std::make_unique<CamlinkTileCamera>(camera);
    // Taken before the move, which leaves adapter empty.
    ITileCamera *out = adapter.get();
    m_Adapters[channelId] = std::move(adapter);
    return out;
}

bool CLiveDlg::ChannelRow(int channelId, NvrChannelRow *row) const
{
    return channelId > 0 && m_Frame.LocalDB().DBGetNvrChannelByID(channelId, row) == 0;
}

// Looks up in two steps: the local channel row names the server and the camera's id on that
// server, then the server's own database gives the camera. False also covers a server without an
// open database.
bool CLiveDlg::CameraRow(int channelId, IpcDevInfo *row) const
{
    NvrChannelRow channel = {};
    if (!ChannelRow(channelId, &channel))
        return false;
    std::lock_guard<std::recursive_mutex> hold(m_Frame.Databases().Lock());
    // Declared after the lock, so the handle is given back before the lock is released.
    CServerDatabases::Handle db = m_Frame.GetServerDB(channel.MNvrID, 1);
    return db && db->DBGetIpcByID(channel.MNvrIpcID, row) == 0;
}

// ---- the tree ---------------------------------------------------------------------------------------

QWidget *CLiveDlg::Tree() const
{
    return m_pTree;
}

void CLiveDlg::ReloadTree()
{
    m_pSideBar->Refresh();
}

void CLiveDlg::OnTreeDrop(QTreeWidgetItem *item, const QPoint &global)
{
    if (!item)
        return;
    m_pPaging->OnDrop({item->data(0, kKindRole).toInt(), item->data(0, kIdRole).toInt(), false}, global);
}

// An unknown channel is refused silently, a disabled one (status 0) with a message.
bool CLiveDlg::EnabledChannel(int channelId)
{
    NvrChannelRow row = {};
    if (!ChannelRow(channelId, &row))
        return false;
    if (row.MStatus == 0) {
        ShowPromptBox(this, L"500008", L"The device is disabled.", nullptr, nullptr, BOX_OK);
        return false;
    }
    return true;
}

void CLiveDlg::JoinFavoritesToTree()
{
    CLiveSideBar *bar = m_pSideBar;
    CLiveFavorites *favorites = m_pFavorites;
    bar->SetFavoriteLink({[favorites](int command, int id) { favorites->RunTreeCommand(command, id); },
                          [favorites](int id) { return favorites->SaveOffered(id); }});
    // The sidebar is the context object of these connections, so Qt drops them when it is
    // destroyed. A favorite that loses the shown icon clears the mark only if it is still the
    // current one: going from 3 to 5, a late signal for 3 leaves 5 marked.
    connect(favorites, &CLiveFavorites::favoriteIcon, bar, [bar](int id, int icon) {
        if (icon == LIVE_ICON_FAVORITE_SHOWN)
            bar->SetCurrentFavorite(id);
        else if (bar->CurrentFavorite() == id)
            bar->SetCurrentFavorite(-1);
    });
    connect(favorites, &CLiveFavorites::favoriteAdded, bar, [bar] {
        bar->ReloadFavorites();
        // Looked up after the reload, which may have replaced the root item.
        if (QTreeWidgetItem *root = bar->FindItem(LiveNodeKind::FavoritesRoot, -1))
            root->setExpanded(true);
    });
    connect(favorites, &CLiveFavorites::favoriteRenamed, bar, &CLiveSideBar::ReloadFavorites);
    connect(favorites, &CLiveFavorites::favoriteRemoved, bar, [bar](int id) {
        if (bar->CurrentFavorite() == id)
            bar->SetCurrentFavorite(-1);
        bar->ReloadFavorites();
    });
}

// An item with children is left to the tree's own expanding. A camera already on screen is
// selected and started where it is; otherwise it goes into a free pane, and a full grid gives a
// message.
void CLiveDlg::OnTreeDblClk(QTreeWidgetItem *item)
{
    if (!item || item->childCount() > 0)
        return;
    if (item->data(0, kKindRole).toInt() == int(LiveNodeKind::Favorite)) {
        m_pFavorites->LoadFavorites(item->data(0, kIdRole).toInt());
        return;
    }
    if (item->data(0, kKindRole).toInt() != LIVE_ITEM_CAMERA)
        return;
    const int channelId = item->data(0, kIdRole).toInt();
    if (!EnabledChannel(channelId))
        return;
    if (CLiveViewDlg *shown = PaneOfChannel(channelId)) {
        SelectPane(shown);
        shown->StartVideo();
        return;
    }
    CLiveViewDlg *free = AsPane(m_Grid.FreePane());
    if (!free) {
        ShowPromptBox(this, L"500009", L"The view is full.", nullptr, nullptr, BOX_OK);
        return;
    }
    ShowChannelInPane(channelId, free);
    PublishSnapshot();
}

// Puts a dragged camera into the pane under the pointer. While one pane is maximised, the selected
// pane is the target wherever the drop lands.
void CLiveDlg::DropCameraOnPane(int channelId, const QPoint &global)
{
    if (!EnabledChannel(channelId))
        return;
    CLiveViewDlg *target = m_Grid.Maximised() ? SelectedPane() : FindPaneAtPoint(global);
    if (!target)
        return;
    NvrChannelRow row = {};
    if (ChannelRow(channelId, &row) && row.MStatus == 2) {
        ClientDebugPrint(1, "============DragToView RePlay    RemoveRetryCamera nId:%d ", channelId);
        m_Frame.Retries().RemoveRetryInfo(channelId);
    }
    // A camera already shown trades places with the target instead of appearing twice; dropped on
    // its own pane, it is only started again if stopped.
    if (CLiveViewDlg *shown = PaneOfChannel(channelId)) {
        if (shown != target)
            m_Grid.SwapPanes(shown, target, width(), height(), Side());
        if (shown->stopped)
            shown->StartVideo();
        PublishSnapshot();
        return;
    }
    target->positions.Clear();
    target->positions.MarkAll(target->paneIndex, true);
    // The channel may still have a view that is not on screen; it takes over from the target
    // before the target becomes the channel's view.
    if (ILiveGridPane *hidden = m_Grid.FindView(channelId))
        AsPane(hidden)->TakeOverFrom(target);
    ShowChannelInPane(channelId, target);
    target->update();
    PublishSnapshot();
}

// ---- placing a channel ------------------------------------------------------------------------------

bool CLiveDlg::ShowChannelInPane(int channelId, CLiveViewDlg *pane)
{
    if (!pane)
        return false;
    if (CLiveViewDlg *shown = PaneOfChannel(channelId))
        if (pane->stopped && shown != pane) {
            shown->StartVideo();
            shown->SaveViewIndex();
        }
    // The old stream is stopped while the pane still has its old camera, before SetCamera replaces
    // it.
    if (pane->channelId > 0 && !pane->stopped)
        pane->StopVideo();
    IpcDevInfo camera = {};
    if (!CameraRow(channelId, &camera)) {
        ClientDebugPrint(1, "ShowChannelInPane: channel %d, its server has no connection", channelId);
        return false;
    }
    // The result needs no check: CameraRow has just read the same row, and a zeroed row simply
    // means no audio.
    NvrChannelRow row = {};
    ChannelRow(channelId, &row);
    // Kept because SetCamera overwrites the pane's channel. The old channel's view has to be
    // unregistered, or the grid would go on finding this pane under it.
    const int previous = pane->channelId;
    if (previous > 0 && previous != channelId)
        m_Grid.RemoveCamView(previous);
    pane->SetCamera(channelId, QString::fromUtf8(camera.MIPCName), camera.MIPCIP, camera.MStreamType,
                    CameraOf(channelId));
    // Comes after SetCamera, because SelectPane asks the workers for the retry count of the pane's
    // current channel.
    SelectPane(pane);
    pane->StartVideo();
    // Turning on this pane's sound also lifts the client-wide mute.
    if (row.MAudio) {
        pane->AudioOn();
        if (CClientContext *c = Context())
            c->bMuteAll = 0;
    }
    pane->shown = true;
    ClientDebugPrint(1, "ViewPos:%d", pane->paneIndex);
    if (m_Grid.FindView(channelId) == pane)
        ClientDebugPrint(1, "Camera:%d is added.", channelId);
    else
        m_Grid.AddCamView(pane);
    pane->SaveViewIndex();
    QueryRelayState(channelId);
    PublishSnapshot();
    return true;
}

// Runs query on a pool thread and done on the UI thread with its answer. The query should
// therefore hold its own copies of what it needs and leave widgets alone. The page is checked
// again when the answer arrives, so done runs only while it still exists and may use it freely.
void CLiveDlg::RunCameraQuery(std::function<std::string()> query, std::function<void(const std::string &)> done)
{
    QPointer<CLiveDlg> self(this);
    m_Cgi.start([self, query, done] {
        const std::string answer = query();
        if (!self)
            return;
        QMetaObject::invokeMethod(self.data(), [self, done, answer] {
            if (self)
                done(answer);
        }, Qt::QueuedConnection);
    });
}

void CLiveDlg::QueryRelayState(int channelId)
{
    IpcDevInfo camera = {};
    if (!CameraRow(channelId, &camera) || !camera.MIsConnected)
        return;
    QPointer<CLiveDlg> self(this);
    // The clientcore prefix is needed: without it the name would find this member function. The
    // camera row is captured by value for the pool thread.
    RunCameraQuery([camera] { return std::to_string(clientcore::QueryRelayState(camera)); },
                   [self, channelId](const std::string &answer) {
                       const int state = atoi(answer.c_str());
                       if (state < 0)
                           return;
                       // The pane is looked up now, as the channel may have moved or gone while
                       // the query ran. A negative state has already returned, leaving the button
                       // as it was.
                       if (CLiveViewDlg *pane = self->PaneOfChannel(channelId))
                           pane->Toolbar()->SetRelayState(state);
                   });
}

void CLiveDlg::ForgetChannel(CLiveViewDlg *pane, int channelId)
{
    // The registration goes only if it still points to this pane; another pane may have become the
    // channel's view in the meantime.
    if (channelId > 0 && m_Grid.FindView(channelId) == pane)
        m_Grid.RemoveCamView(channelId);
    if (channelId > 0)
        m_pPaging->OnPaneLostCamera();
    PublishSnapshot();
}

// ---- the grid -------------------------------------------------------------------------------------------

int CLiveDlg::Side() const
{
    // The sidebar is hidden in full screen, so the grid starts at the left edge. The layout calls
    // here all take their offset from this, which is why m_bFullScreen has to be right before any
    // resize.
    return m_bFullScreen ? 0 : LIVE_SIDE_BAR_WIDTH;
}

QRect CLiveDlg::GridAreaRect() const
{
    const GridRect g = LiveGridArea(width(), height(), Side());
    return QRect(g.x, g.y, g.w, g.h);
}

void CLiveDlg::PositionControls()
{
    // Unlike RelayoutPanes, this reads the pane count again, so it can change how many panes are
    // shown. The paging hears the count before the grid is arranged for it.
    const int count = m_PaneCount ? m_PaneCount() : LIVE_DEFAULT_PANE_COUNT;
    m_pPaging->OnPositionControls(count);
    CClientContext *c = Context();
    m_pSideBar->setGeometry(0, 0, LIVE_SIDE_BAR_WIDTH, height());
    m_pSideBar->setVisible(!m_bFullScreen);
    m_Grid.PositionControls(count, width(), height(), Side(), c && c->bLoginSuccess);
    PublishSnapshot();
}

void CLiveDlg::RelayoutPanes(bool restart)
{
    m_pSideBar->setGeometry(0, 0, LIVE_SIDE_BAR_WIDTH, height());
    m_Grid.RelayoutPanes(width(), height(), Side(), restart);
    PublishSnapshot();
}

CLiveViewDlg *CLiveDlg::PaneAt(int index) const
{
    for (ILiveGridPane *pane : m_Grid.Shown())
        if (pane->paneIndex == index)
            return AsPane(pane);
    return nullptr;
}

CLiveViewDlg *CLiveDlg::SelectedPane() const
{
    return AsPane(m_Grid.Selected());
}

CLiveViewDlg *CLiveDlg::PaneOfChannel(int channelId) const
{
    return AsPane(m_Grid.FindShown(channelId));
}

CLiveViewDlg *CLiveDlg::FindPaneAtPoint(const QPoint &global) const
{
    return PaneAtPoint(m_Grid.Shown(), global);
}

bool CLiveDlg::IsPointInPaneArea(const QPoint &global) const
{
    const QPoint at = mapFromGlobal(global);
    return at.x() > Side() && at.x() < width() && at.y() >= 0 && at.y() < height();
}

// Selects a pane, or none when pane is null, and lets the PTZ controls follow. The workers are
// made last in the constructor, hence the check for them.
void CLiveDlg::SelectPane(CLiveViewDlg *pane)
{
    m_Grid.SelectPane(pane);
    if (pane && pane->channelId > 0 && m_pWorkers)
        m_pWorkers->GetRetryNum(pane->channelId);
    m_pSideBar->SelectPtzCamera(pane);
    PublishSnapshot();
}

void CLiveDlg::SwapPanesAt(const QPoint &from, const QPoint &to)
{
    CLiveViewDlg *a = FindPaneAtPoint(from);
    CLiveViewDlg *b = FindPaneAtPoint(to);
    if (m_Grid.SwapPanes(a, b, width(), height(), Side()))
        PublishSnapshot();
}

void CLiveDlg::ToggleMaximize(CLiveViewDlg *pane)
{
    m_Grid.ToggleMaximize(pane, width(), height(), Side());
    PublishSnapshot();
}

// ---- group commands of the pane menu --------------------------------------------------------------------

void CLiveDlg::RemoveAllCameras()
{
    for (ILiveGridPane *pane : m_Grid.Shown()) {
        AsPane(pane)->RemoveCamera();
        AsPane(pane)->update();
    }
    PublishSnapshot();
}

void CLiveDlg::SetAllStretch()
{
    StretchPanes(m_Grid.Shown());
}

void CLiveDlg::SetAllNativeAspect()
{
    NativeSizePanes(m_Grid.Shown());
}

void CLiveDlg::SetAllAudio(bool on)
{
    AudioPanes(m_Grid.Shown(), on);
}

// Sets the sound of the panes other than channelId's: with others true they go silent, with false
// they are turned on. With channels 5, 8 and 9 shown, ListenOnly(5, true) turns off 8 and 9; the
// sound of 5 itself is not changed here, only its button is brought into line.
void CLiveDlg::ListenOnly(int channelId, bool others)
{
    for (ILiveGridPane *pane : m_Grid.Shown()) {
        CLiveViewDlg *p = AsPane(pane);
        if (p->channelId <= 0)
            continue;
        if (p->channelId != channelId) {
            if (others)
                p->AudioOff();
            else if (p->paneIndex < m_Grid.Count())
                p->AudioOn();
        }
        p->SyncAudioButton();
        p->update();
    }
}

// ---- activation, full screen and the shell -----------------------------------------------------------------

void CLiveDlg::OnSetActive()
{
    m_bActive = true;
    ILiveGridPane *selected = m_Grid.Selected();
    for (ILiveGridPane *pane : m_Grid.Shown()) {
        // Behind a maximised pane the others cannot be seen, so they are not started.
        if (m_Grid.Maximised() && pane != selected)
            continue;
        if (pane->stopped && pane->channelId > 0)
            pane->StartVideo();
    }
    PublishSnapshot();
}

void CLiveDlg::OnKillActive()
{
    m_bActive = false;
    // Decoding stops while another page is shown.
    for (ILiveGridPane *pane : m_Grid.Shown())
        if (!pane->stopped)
            pane->StopVideo();
    PublishSnapshot();
}

bool CLiveDlg::IsFullScreen() const
{
    return m_bFullScreen;
}

void CLiveDlg::EnterFullScreen()
{
    if (m_bFullScreen)
        return;
    QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    // Parent and geometry are saved before setParent changes both.
    m_pSavedParent = parentWidget();
    m_SavedGeometry = geometry();
    // Set before the window is resized, because resizeEvent lays out the panes with Side().
    m_bFullScreen = true;
    // The client's full screen: a frameless window over the whole screen it is on.
    setParent(nullptr, Qt::Window | Qt::FramelessWindowHint);
    if (screen)
        setGeometry(screen->geometry());
    // Qt hides a widget when its parent changes, so it has to be shown again.
    show();
    raise();
    m_pSideBar->hide();
    RelayoutPanes(false);
}

void CLiveDlg::ExitFullScreen()
{
    if (!m_bFullScreen)
        return;
    // Cleared before the widget goes back, so that resizes on the way already leave room for the
    // sidebar.
    m_bFullScreen = false;
    QWidget *parent = m_pSavedParent.data();
    setParent(parent, Qt::Widget);
    // A parent with a layout gets the page back through that layout; otherwise the saved geometry
    // is restored by hand.
    if (parent && parent->layout())
        parent->layout()->addWidget(this);
    else
        setGeometry(m_SavedGeometry);
    show();
    m_pSideBar->show();
    RelayoutPanes(false);
    // Folders held back while in full screen open now.
    RequestShellOpen();
}

void CLiveDlg::RequestShellOpen()
{
    // Queued, so the folder or address opens after the caller has returned to the event loop.
    QMetaObject::invokeMethod(this, &CLiveDlg::ShellOpenStep, Qt::QueuedConnection);
}

void CLiveDlg::ShellOpenStep()
{
    CClientContext *c = Context();
    // Leaving before either Take keeps a waiting folder or address in the context during full
    // screen. The timer or ExitFullScreen's request then picks it up.
    if (!c || m_bFullScreen)
        return;
    const QString folder = c->folderToOpen.Take();
    if (!folder.isEmpty())
        OpenUrl(QUrl::fromLocalFile(folder));
    const QString web = c->webAddressToOpen.Take();
    if (!web.isEmpty())
        OpenUrl(QUrl::fromUserInput(web));
}

int CLiveDlg::OnCameraAlarm(int channelId, int on)
{
    return m_pSideBar->OnCameraAlarm(channelId, on);
}

void CLiveDlg::RefreshPanes()
{
    for (ILiveGridPane *pane : m_Grid.Shown())
        if (pane->channelId > 0) {
            // Each camera pane is selected in turn, which also asks for its retry count, so the
            // last one ends up selected.
            SelectPane(AsPane(pane));
            pane->StartVideo();
        }
    PublishSnapshot();
}

// ---- painting and input --------------------------------------------------------------------------------------

void CLiveDlg::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(42, 44, 46));
    const QColor strip(LIVE_STRIP_RGB);
    p.fillRect(QRect(width() - LIVE_STRIP_WIDTH, 0, LIVE_STRIP_WIDTH, height()), strip);
    p.fillRect(QRect(0, height() - LIVE_STRIP_WIDTH, width(), LIVE_STRIP_WIDTH), strip);
}

void CLiveDlg::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Before the grid has any panes there is nothing to lay out, and only the sidebar follows the
    // new height.
    if (!m_Grid.Shown().empty())
        RelayoutPanes(false);
    else
        m_pSideBar->setGeometry(0, 0, LIVE_SIDE_BAR_WIDTH, height());
}

void CLiveDlg::wheelEvent(QWheelEvent *event)
{
    // The wheel acts on the selected pane, not the one under the pointer. Without a camera there,
    // the event is ignored so Qt can offer it to the parent.
    CLiveViewDlg *pane = SelectedPane();
    if (!pane || !pane->HasCamera()) {
        event->ignore();
        return;
    }
    pane->ZoomByWheel(event->globalPosition().toPoint(), event->angleDelta().y() > 0, &m_LastWheel);
}

} // namespace clientui
