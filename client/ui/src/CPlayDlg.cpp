/*
 * Shows the playback page: a camera tree, a day search panel, a time axis with one bar row per
 * pane, the video panes and a control bar. The state lives in the core, a CPlaybackPage; the
 * widgets send it the user's actions and redraw themselves on its signals. Both constructors
 * create the core and then call Build, which needs it. Tree items and list rows hold plain
 * pointers into the core, so they must be refreshed or deleted when its data goes. Layout runs
 * from PlaceControls, which sizes the areas, to RepositionViews, which fills the pane area.
 */
#include "CPlayDlg.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QStackedWidget>
#include <QWheelEvent>

#include "BackupImport.h"
#include "CClientContext.h"
#include "CLanguage.h"
#include "CLivePlayViewDlg.h"
#include "CMainFrame.h"
#include "CVideoTile.h"
#include "CPlaySearchOneDay.h"
#include "CPlaybackSource.h"
#include "CTimerListCtrl.h"
#include "CTimerShaftControl.h"
#include "CToolbarDlg.h"
#include "CCVButton.h"
#include "PlaybackTreeIcons.h"
#include "RcdExportDlg.h"
#include "ShellHooks.h"
#include "TimeBarScale.h"
#include "UiCommon.h"
#include "WindowHelpers.h"

namespace clientui {

using clientcore::PlayPane;
using clientcore::PlayTreeNode;

namespace {

// Holds the address of the item's PlayTreeNode as a number. It is good until the core rebuilds its
// tree, so RefreshTree has to follow such a rebuild before an item is used again.
const int kNodeRole = Qt::UserRole + 1;
// The Local File menus' commands.
const int kCmdImport = 32897;
const int kCmdDeleteBackup = 32898;
const int kCmdOpenLocalPath = 32901;

QString PaneText()
{
    return Prompt(L"900112", L"Pane");
}

QString LocalRootText()
{
    return Prompt(L"610010", L"Local File");
}

// The tree's own ticks: a press on an item's label or box toggles it through
// the core (no tristate of the view's); presses elsewhere do nothing.
class PlayTree : public QTreeWidget {
public:
    PlayTree(QWidget *parent, std::function<void(PlayTreeNode *)> toggled)
        : QTreeWidget(parent), m_Toggled(std::move(toggled))
    {
    }
    // The right-click: the item under the pointer (NULL on empty space) and where.
    std::function<void(PlayTreeNode *, const QPoint &)> rightClicked;

protected:
    // The item's rectangle starts right of the indentation, so a press on the branch arrow fails
    // the test and goes to the base class. The callback refreshes the tree, which deletes this
    // item, so nothing may use item after m_Toggled returns.
    void mousePressEvent(QMouseEvent *event) override
    {
        const QPoint pos = event->position().toPoint();
        QTreeWidgetItem *item = itemAt(pos);
        if (item && event->button() == Qt::LeftButton && pos.x() >= visualItemRect(item).left()) {
            PlayTreeNode *node = reinterpret_cast<PlayTreeNode *>(item->data(0, kNodeRole).value<quintptr>());
            if (node) {
                m_Toggled(node);
                return;
            }
        }
        QTreeWidget::mousePressEvent(event);
    }
    // The second press of a double click arrives here and not as a normal press, so a quick double
    // click toggles the tick once. The base class would also expand or collapse the item.
    void mouseDoubleClickEvent(QMouseEvent *) override {}
    void contextMenuEvent(QContextMenuEvent *event) override
    {
        QTreeWidgetItem *item = itemAt(event->pos());
        // The item under the pointer is highlighted; empty space removes the highlight.
        if (item)
            setCurrentItem(item);
        else
            clearSelection();
        PlayTreeNode *node =
            item ? reinterpret_cast<PlayTreeNode *>(item->data(0, kNodeRole).value<quintptr>()) : nullptr;
        // Called last, with the node already read, because a command chosen from the menu can
        // rebuild the tree and delete the item.
        if (rightClicked)
            rightClicked(node, event->globalPos());
    }

private:
    std::function<void(PlayTreeNode *)> m_Toggled;
};

// The pane area: the panel colour behind the panes.
class PaneBoard : public QWidget {
public:
    // The attribute tells Qt not to clear the background first, so paintEvent has to fill the
    // whole rectangle.
    explicit PaneBoard(QWidget *parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(PLAY_PANEL_RGB));
    }
};

} // namespace

// The core keeps working on *m_pOwnSource, so the source is created first. The render mode has to
// be known before Build, whose last step creates the pane widgets with it. The page registers
// itself at the very end, when it is ready to take the frame's replies.
CPlayDlg::CPlayDlg(clientcore::CMainFrame &frame, QWidget *parent) : QWidget(parent)
{
    m_pOwnSource = std::make_unique<clientcore::CPlaybackData>(
        frame.LocalDB(), frame.Registry(),
        [&frame](int serverId, int online) { return frame.GetServerDB(serverId, online); });
    m_pCore = std::make_unique<clientcore::CPlaybackPage>(*m_pOwnSource, &frame.LocalDB());
    m_pCameras = std::make_unique<clientcore::CamlinkPlaybackCameras>();
    m_pCore->SetPlayback(clientcore::PlaybackLink::Of(frame.Link()), m_pCameras.get());
    // The user's choice first (the Live page may have turned it off), GL only where a context can be made.
    m_nRenderMode = frame.Context().bDirect3D && IsGlEnable() == 0 ? TILE_GL : TILE_RASTER;
    Build(QCoreApplication::applicationDirPath().toStdString());
    ConnectFrame(frame);
    m_pCore->ConnectServerEvents(frame.ServerEvents());
    // The frame hands the page its replies while it is registered.
    m_pFrame = &frame;
    frame.Context().dialogs.Register(clientcore::DialogSlot::PlaybackPage, this);
}

// Works on a source that the caller supplies and must keep alive. Without a frame no server or
// device events are connected and nothing is registered, so m_pFrame stays empty for the
// destructor's test.
CPlayDlg::CPlayDlg(clientcore::CPlaybackSource &source, clientcore::CMySQLConfig *localDb, QWidget *parent,
                   const std::string &programFolder)
    : QWidget(parent), m_pCore(std::make_unique<clientcore::CPlaybackPage>(source, localDb))
{
    Build(programFolder.empty() ? QCoreApplication::applicationDirPath().toStdString() : programFolder);
}

// Unregisters first so that the frame no longer finds the page, then ends the core's threads. The
// rows are deleted by hand because their data points into the core: m_pCore goes with the members,
// while the list is a child widget that Qt deletes after them.
CPlayDlg::~CPlayDlg()
{
    if (m_pFrame)
        m_pFrame->Context().dialogs.Unregister(clientcore::DialogSlot::PlaybackPage, this);
    // The threads end before the windows that show their results.
    m_pCore->Close();
    m_pList->DeleteAllItems();
}

// Creates the widgets, connects them to the core in both directions and starts the core. Init
// comes after the connections, so a signal it sends finds its handler and the widget that handler
// uses.
void CPlayDlg::Build(const std::string &programFolder)
{
    // paintEvent fills the whole page, so Qt need not clear it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    clientcore::CPlaybackPage &core = *m_pCore;
    // The core decides what a tick means for parents and children, and the tree is then drawn
    // again from the nodes instead of changing single items.
    m_pTree = new PlayTree(this, [this](PlayTreeNode *node) {
        m_pCore->Tree().ToggleCheck(node);
        RefreshTree();
    });
    SetCtrlId(m_pTree, IDC_PLAY_TREE);
    static_cast<PlayTree *>(m_pTree)->rightClicked = [this](PlayTreeNode *node, const QPoint &global) {
        OnTreeRClick(node, global);
    };
    m_pTree->setHeaderHidden(true);
    m_pTree->setIconSize(QSize(20, 20));
    QPalette palette = m_pTree->palette();
    palette.setColor(QPalette::Base, QColor(PLAY_TREE_RGB));
    m_pTree->setPalette(palette);
    m_pPanel = new CPlaySearchOneDay(this);
    m_pAxis = new CTimerShaftControl(this);
    SetCtrlId(m_pAxis, IDC_PLAY_TIMEAXIS);
    m_pAxis->SetColor(1, QColor(255, 255, 255));
    m_pList = new CTimerListCtrl(this);
    SetCtrlId(m_pList, IDC_PLAY_TIMEBARS);
    m_pList->setFrameShape(QFrame::NoFrame);
    m_pList->SetCursorIcon(445);
    m_pList->InsertColumn(0, QString(), Qt::AlignLeft, 68);
    m_pList->InsertColumn(1, QString(), Qt::AlignLeft, 100);
    m_pList->header()->hide();
    // The number of rows is fixed, whatever the number of panes shown. Row i belongs to pane i and
    // points to core.Row(i), so the list reads the recordings from the core when it paints, and
    // the row number in its signals is the pane index.
    for (int i = 0; i < PLAYBACK_MAX_PANES; i++) {
        m_pList->InsertItem(i, QString::fromStdString(clientcore::CPlaybackPage::RowLabel(PaneText().toStdString(), i)));
        m_pList->SetItemData(i, reinterpret_cast<quintptr>(&core.Row(i)));
    }
    m_pPaneArea = new PaneBoard(this);
    m_pBar = new CSynchronismPlayCtrl(core, this);
    m_pBar->hide();
    m_pBar->onFullScreen = [this] { m_bFullScreen ? ExitFullScreen() : EnterFullScreen(); };
    m_pBar->onLeaveFullScreen = [this] { ExitFullScreen(); };
    // The switch applies to each pane in the view list. RepositionViews is used here for its
    // Refresh of the panes that are shown.
    m_pBar->onZoom = [this](bool on) {
        for (PlayPane *p : m_pCore->ViewList())
            p->zoom = on;
        RepositionViews();
    };
    m_pBar->onDownload = [this] { OpenExport(m_pCore->CurrentView()); };

    // The bars are drawn to the scale of the axis above them, so a change of its level or right
    // edge is passed to the list at once.
    connect(m_pAxis, &CTimerShaftControl::LevelChanged, this,
            [this](int level) { m_pList->SetScaleStep(clientcore::StepOfLevel(level)); });
    connect(m_pAxis, &CTimerShaftControl::EdgeChanged, this, [this](int m) { m_pList->SetRightEdgeMinute(m); });
    connect(m_pList, &CTimerListCtrl::WheelTurned, this, &CPlayDlg::OnListWheel);
    connect(m_pList, &CTimerListCtrl::RowMenu, this, &CPlayDlg::OnRowMenu);
    connect(m_pList, &CTimerListCtrl::SegmentClicked, this,
            [this](int row, QString time) { m_pCore->RequestPlay(row, time.toStdString()); });
    connect(m_pPanel, &CPlaySearchOneDay::Search, this,
            [this](int type, QString day) { m_pCore->SearchRecordFiles(type, day.toStdString(), 0); });
    connect(m_pPanel, &CPlaySearchOneDay::MonthSearch, this,
            [this](int type, int year, int month, int days) { m_pCore->RequestMonthSearch(type, year, month, days); });
    connect(&core, &clientcore::CPlaybackPage::treeChanged, this, &CPlayDlg::RefreshTree);
    connect(&core, &clientcore::CPlaybackPage::rowsChanged, this, &CPlayDlg::RefreshRows);
    connect(&core, &clientcore::CPlaybackPage::panesChanged, this, &CPlayDlg::PlaceControls);
    connect(&core, &clientcore::CPlaybackPage::paneChanged, this, [this](int index) {
        if (PlayPane *p = m_pCore->GetViewByPaneIndex(index))
            if (CLivePlayViewDlg *w = PaneWidget(p))
                w->Refresh();
    });
    // The widget was made for this pane and its callbacks hold the pane's address, so it is
    // deleted together with the pane. Its map entry must go too, or the next RepositionViews would
    // hide a deleted widget.
    connect(&core, &clientcore::CPlaybackPage::paneGone, this, [this](PlayPane *pane) {
        auto it = m_PaneWidgets.find(pane);
        if (it == m_PaneWidgets.end())
            return;
        it->second->Forget();
        delete it->second;
        m_PaneWidgets.erase(it);
    });
    connect(&core, &clientcore::CPlaybackPage::monthMarks, m_pPanel, &CPlaySearchOneDay::ShowDayMarks);
    connect(&core, &clientcore::CPlaybackPage::message, this, &CPlayDlg::OnMessage);
    // The download worker's index file could not be written.
    connect(&core.Downloads(), &clientcore::CRecordDownload::message, this, [this](int id, const QString &) {
        if (id == clientcore::DL_MSG_PATH_ERROR)
            ShowPromptBox(this, L"600041", L"Path Error_1!", nullptr, nullptr);
    });

    core.Init(programFolder, LocalRootText().toStdString());
    // The two signals above report changes, so the starting scale is copied once by hand.
    SyncListToAxis();
    RefreshTree();
    RepositionViews();
}

// Null for a pane that has not been laid out yet, as RepositionViews creates the widget on first
// use.
CLivePlayViewDlg *CPlayDlg::PaneWidget(const PlayPane *pane) const
{
    auto it = m_PaneWidgets.find(pane);
    return it == m_PaneWidgets.end() ? nullptr : it->second;
}

// Requires play mode 0 and a camera and server id of at least 1. No pane, an empty pane or a pane
// with a local file therefore gives false.
bool CPlayDlg::MayExport(const PlayPane *pane)
{
    return pane && pane->m_nPlayMode == 0 && pane->m_nIpcID >= 1 && pane->m_nNvrID >= 1;
}

// A pane in play mode 1 is told that export failed, while a missing pane or one without a camera
// is passed over in silence. The dialog gets the two ids and not the pane, so it does not depend
// on the pane while it is open.
void CPlayDlg::OpenExport(const PlayPane *pane)
{
    if (pane && pane->m_nPlayMode == 1) {
        ShowPromptBox(this, L"680009", L"Fail!", nullptr, nullptr);
        return;
    }
    if (!MayExport(pane))
        return;
    RcdExportDlg dialog(pane->m_nNvrID, pane->m_nIpcID, m_pCore->Downloads(), m_pCore->LocalDB(), this);
    dialog.exec();
}

// The entry is shown in any case but disabled when MayExport says no. Closing the menu without a
// choice returns null, which does not match the action.
void CPlayDlg::OnRowMenu(int row, QPoint point)
{
    PlayPane *pane = m_pCore->GetViewByPaneIndex(row);
    QMenu menu(this);
    QAction *exportAction = menu.addAction(Prompt(L"610012", L"Export"));
    SetCtrlId(exportAction, ID_PLAY_ROW_EXPORT);
    exportAction->setEnabled(MayExport(pane));
    if (menu.exec(point) == exportAction)
        OpenExport(pane);
}

// Matches the pane widgets to the core's view list: creates those that are missing, places them
// and hides the rest. It reads the size of m_pPaneArea, so that widget must have its geometry
// before this call.
void CPlayDlg::RepositionViews()
{
    if (!m_pCore)
        return;
    const int n = m_pCore->PaneCount();
    const clientcore::PageRect area{0, 0, m_pPaneArea->width(), m_pPaneArea->height()};
    for (PlayPane *pane : m_pCore->ViewList()) {
        CLivePlayViewDlg *w = PaneWidget(pane);
        if (!w) {
            w = new CLivePlayViewDlg(*m_pCore, pane, m_nRenderMode, m_pPaneArea);
            m_PaneWidgets[pane] = w;
            w->onSwap = [this](QPoint from, QPoint to) { SwapViewsAt(from, to); };
            // The callbacks may keep the raw pane pointer, because the paneGone handler deletes
            // this widget when its pane goes.
            w->onDoubleClick = [this, pane] { m_pCore->ToggleMaximizeView(pane); };
            w->onLeaveFullScreen = [this] { ExitFullScreen(); };
            w->onEnterFullScreen = [this] { EnterFullScreen(); };
            w->isFullScreen = [this] { return m_bFullScreen; };
            w->Toolbar()->onWidgetCommand = [this, pane, w](int command) {
                if (command == clientcore::PTB_SNAPSHOT)
                    w->Snapshot();
                else if (command == clientcore::PTB_FULL_SCREEN)
                    m_bFullScreen ? ExitFullScreen() : EnterFullScreen();
                else if (command == clientcore::PTB_EXPORT)
                    OpenExport(pane);
            };
        }
        const bool max = m_pCore->MaxView();
        // With a maximized view the current pane gets the whole area and the others are hidden but
        // kept, so they are there again when the view is restored.
        if (max && pane != m_pCore->CurrentView()) {
            w->hide();
            continue;
        }
        clientcore::PageRect r = max ? area : clientcore::PaneGeometry(n, pane->m_nViewIndex, area, m_bFullScreen);
        w->setGeometry(r.x, r.y, r.w, r.h);
        w->Refresh();
        w->show();
    }
    // Panes kept by their camera outside the layout are hidden.
    for (auto &entry : m_PaneWidgets)
        if (std::find(m_pCore->ViewList().begin(), m_pCore->ViewList().end(), entry.first) ==
            m_pCore->ViewList().end())
            entry.second->hide();
    m_pPaneArea->update();
}

// Both points are in global coordinates and are matched to the visible pane widgets. A hidden pane
// still has a geometry, so without the visibility test a maximized view could yield a pane the
// user does not see.
bool CPlayDlg::SwapViewsAt(const QPoint &a, const QPoint &b)
{
    auto at = [this](const QPoint &g) -> PlayPane * {
        for (PlayPane *pane : m_pCore->ViewList())
            if (CLivePlayViewDlg *w = PaneWidget(pane))
                if (w->isVisible() && QRect(w->mapToGlobal(QPoint(0, 0)), w->size()).contains(g))
                    return pane;
        return nullptr;
    };
    PlayPane *first = at(a);
    PlayPane *second = at(b);
    // The pane that was dragged leaves zoom mode, even if the second point hits no pane. A point
    // outside the panes reaches SwapViews as null.
    if (first)
        first->zoom = false;
    return m_pCore->SwapViews(first, second);
}

// The factor is shared through the client context when there is one, and otherwise kept in the
// page. WheelZoom writes to the same place that is read here.
double CPlayDlg::ZoomFactor() const
{
    if (clientcore::CClientContext *c = clientcore::CClientContext::Get())
        return c->dZoomFactor.load();
    return m_dZoom;
}

// Returns the factor after the step, or the unchanged one when there is no current pane, its zoom
// is off or the pointer is outside it. The point is converted to the tile's own pixels and handed
// over with the tile's size.
double CPlayDlg::WheelZoom(const QPoint &global, bool up)
{
    PlayPane *pane = m_pCore->CurrentView();
    CLivePlayViewDlg *w = pane ? PaneWidget(pane) : nullptr;
    if (!w || !pane->zoom || !QRect(w->mapToGlobal(QPoint(0, 0)), w->size()).contains(global))
        return ZoomFactor();
    const QPoint inTile = w->Tile()->mapFromGlobal(global);
    w->Tile()->Ctrl().SetZoomPoint(inTile.x(), inTile.y(), w->Tile()->width(), w->Tile()->height());
    const double factor = clientcore::ZoomStep(ZoomFactor(), up);
    if (clientcore::CClientContext *c = clientcore::CClientContext::Get())
        c->dZoomFactor = factor;
    else
        m_dZoom = factor;
    w->Tile()->Ctrl().SetZoomActive(1);
    w->Tile()->update();
    return factor;
}

// One event makes one zoom step whatever its size, so a delta of 240 counts the same as 120. A
// purely horizontal turn has a vertical delta of 0 and is ignored.
void CPlayDlg::wheelEvent(QWheelEvent *event)
{
    const int delta = event->angleDelta().y();
    if (delta != 0)
        WheelZoom(event->globalPosition().toPoint(), delta > 0);
}

// Turns the page into a top-level window over the screen it is on. The screen, parent, geometry
// and place in the stack are noted first, because setParent(nullptr) takes the page out of its
// parent and ExitFullScreen needs them to put it back.
void CPlayDlg::EnterFullScreen()
{
    if (m_bFullScreen)
        return;
    QWidget *host = window();
    QScreen *screen = host && host != this ? host->screen() : this->screen();
    m_pSavedParent = parentWidget();
    m_SavedGeometry = geometry();
    m_nSavedIndex = -1;
    if (auto *stack = qobject_cast<QStackedWidget *>(m_pSavedParent))
        m_nSavedIndex = stack->indexOf(this);
    // Set before the page changes its size, as resizeEvent calls PlaceControls, which lays out by
    // this flag.
    m_bFullScreen = true;
    setParent(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_ShowWithoutActivating);
    if (screen)
        setGeometry(screen->geometry());
    for (QWidget *w : std::initializer_list<QWidget *>{m_pTree, m_pPanel, m_pAxis, m_pList})
        w->hide();
    // Changing the parent hides a widget, so it has to be shown again.
    show();
    PlaceControls();
}

// Undoes EnterFullScreen. The flag is cleared first so that resizes on the way back use the normal
// layout, and PlaceControls runs last to give the tree, panel, axis and bars the places it skipped
// during full screen.
void CPlayDlg::ExitFullScreen()
{
    if (!m_bFullScreen)
        return;
    m_bFullScreen = false;
    setParent(m_pSavedParent, Qt::Widget);
    if (auto *stack = qobject_cast<QStackedWidget *>(m_pSavedParent)) {
        // Going back to the old index keeps the order of the other pages. A page that was number 2
        // is inserted at 2 again, and one without a known place goes to the end.
        stack->insertWidget(m_nSavedIndex < 0 ? stack->count() : m_nSavedIndex, this);
        stack->setCurrentWidget(this);
    } else {
        setGeometry(m_SavedGeometry);
    }
    for (QWidget *w : std::initializer_list<QWidget *>{m_pTree, m_pPanel, m_pAxis, m_pList})
        w->show();
    show();
    PlaceControls();
}

// Connects the frame's server and device events to the core and the tree. Small changes update the
// existing tree, while changes to groups or to the set of servers rebuild it.
void CPlayDlg::ConnectFrame(clientcore::CMainFrame &frame)
{
    clientcore::CServerEvents &server = frame.ServerEvents();
    clientcore::CDeviceEvents &devices = frame.DeviceEvents();
    connect(&server, &clientcore::CServerEvents::serverState, this, [this](int id, int state) {
        // State 1 means online and -1 offline, and any other value, such as 0, is passed on as
        // disabled.
        UpdateTreeCtrl(state == 1    ? clientcore::DEV_NOTIFY_SERVER_ONLINE
                       : state == -1 ? clientcore::DEV_NOTIFY_SERVER_OFFLINE
                                     : clientcore::DEV_NOTIFY_SERVER_DISABLED,
                       id);
    });
    connect(&devices, &clientcore::CDeviceEvents::serverRenamed, this,
            [this](int id, QString) { UpdateTreeCtrl(clientcore::DEV_NOTIFY_SERVER_RENAMED, id); });
    connect(&devices, &clientcore::CDeviceEvents::deviceNotify, this, [this](int code, int id) {
        if (code == clientcore::DEV_NOTIFY_CHANNEL_CHANGED)
            UpdateTreeCtrl(code, id);
    });
    connect(&devices, &clientcore::CDeviceEvents::channelRemoved, this, [this](int serverId, int channelId) {
        // Playback is stopped before the camera leaves the tree, because the camera id that
        // StopPlayOfIpc needs is read from the node. Find can return more than one node for a
        // channel, so the loop covers them all.
        for (PlayTreeNode *cam : m_pCore->Tree().Find(PlayTreeNode::Camera, channelId))
            m_pCore->StopPlayOfIpc(cam->row.MNvrIpcID, serverId);
        m_pCore->DeleteCameraFromTree(channelId);
    });
    connect(&devices, &clientcore::CDeviceEvents::cameraAlarm, this,
            [this](int channelId, int on) { m_pCore->SetCameraAlarmState(channelId, on); });
    connect(&devices, &clientcore::CDeviceEvents::channelImage, this, [this](int channelId, int image) {
        // Other image numbers are dropped, so the camera's icon in this tree can change just
        // between these two.
        if (image == clientcore::PLAY_ICON_CAMERA || image == clientcore::PLAY_ICON_CAMERA_LOST)
            m_pCore->SetCameraStatusIcon(channelId, image);
    });
    // Groups and servers added, moved or removed: the tree is built again.
    auto rebuild = [this] { ReloadTree(); };
    connect(&devices, &clientcore::CDeviceEvents::groupAdded, this, rebuild);
    connect(&devices, &clientcore::CDeviceEvents::groupRenamed, this, rebuild);
    connect(&devices, &clientcore::CDeviceEvents::groupRemoved, this, rebuild);
    connect(&devices, &clientcore::CDeviceEvents::serverAdded, this, rebuild);
    connect(&devices, &clientcore::CDeviceEvents::serverMoved, this, rebuild);
    connect(&devices, &clientcore::CDeviceEvents::serverRemoved, this, [this, rebuild](int, int serverId) {
        // The cameras are read from the old nodes, so their playback has to be stopped before
        // rebuild() replaces the tree.
        for (PlayTreeNode *server : m_pCore->Tree().Find(PlayTreeNode::Server, serverId))
            for (auto &cam : server->children)
                m_pCore->StopPlayOfIpc(cam->row.MNvrIpcID, serverId);
        rebuild();
    });
}

// The two calls belong together: after Build the items still hold addresses of the former nodes,
// until RefreshTree replaces them.
void CPlayDlg::ReloadTree()
{
    m_pCore->Tree().Build(LocalRootText().toStdString());
    RefreshTree();
}

void CPlayDlg::UpdateTreeCtrl(int code, int id)
{
    m_pCore->UpdateTreeCtrl(code, id);
}

// Walks the whole tree and compares the stored addresses, without reading the node itself. Null
// means that no item stands for the node.
QTreeWidgetItem *CPlayDlg::ItemOf(const PlayTreeNode *node) const
{
    for (QTreeWidgetItemIterator it(m_pTree); *it; ++it)
        if ((*it)->data(0, kNodeRole).value<quintptr>() == reinterpret_cast<quintptr>(node))
            return *it;
    return nullptr;
}

// Throws the items away and makes them again from the core's nodes, parents before children.
// Pointers to items do not survive this, so callers must not keep them across it.
void CPlayDlg::RefreshTree()
{
    m_pTree->clear();
    std::function<void(QTreeWidgetItem *, const PlayTreeNode *)> add = [&](QTreeWidgetItem *parent,
                                                                         const PlayTreeNode *node) {
        QTreeWidgetItem *item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(m_pTree);
        item->setText(0, QString::fromStdString(node->text));
        item->setIcon(0, QIcon(PlaybackTreeIcon(node->icon)));
        item->setData(0, kNodeRole, reinterpret_cast<quintptr>(node));
        item->setData(0, Qt::UserRole + 2, node->icon);
        // The item is not made user-checkable, so Qt does not switch the box by itself. The tick
        // shown is the node's, and PlayTree sends presses to the core.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        item->setCheckState(0, node->checked ? Qt::Checked : Qt::Unchecked);
        for (const auto &c : node->children)
            add(item, c.get());
        item->setExpanded(node->expanded);
    };
    for (const auto &root : m_pCore->Tree().Roots())
        add(nullptr, root.get());
}

void CPlayDlg::RefreshRows()
{
    // The list paints its rows from the core through the item data, so a repaint is enough. It
    // must go to the viewport, which is where a scroll area draws its content.
    m_pList->viewport()->update();
}

void CPlayDlg::SyncListToAxis()
{
    m_pList->SetScaleStep(clientcore::StepOfLevel(m_pAxis->Model().Level()));
    m_pList->SetRightEdgeMinute(m_pAxis->Model().RightEdge());
}

// Turning the wheel over the bars moves the time axis, as if it were turned there. The axis model
// is changed directly, so the axis is repainted and the list brought in line here, and a turn that
// changes nothing repaints nothing.
void CPlayDlg::OnListWheel(int x, int delta)
{
    if (delta == 0)
        return;
    if (m_pAxis->Model().Wheel(delta, x)) {
        m_pAxis->update();
        SyncListToAxis();
    }
}

// ---- the Local File menus -------------------------------------------------------------------

std::vector<std::pair<int, QString>> CPlayDlg::TreeMenuItems(const PlayTreeNode *node)
{
    // The local root offers the import and a backup offers opening and deletion. Empty space and
    // all other nodes give an empty list, which OnTreeRClick takes as no menu at all.
    if (!node)
        return {};
    if (node->kind == PlayTreeNode::LocalRoot)
        return {{kCmdImport, QStringLiteral("&Import")}};
    if (node->kind == PlayTreeNode::Backup)
        return {{kCmdOpenLocalPath, QStringLiteral("Open local path")}, {kCmdDeleteBackup, QStringLiteral("&Delete")}};
    return {};
}

void CPlayDlg::OnTreeRClick(PlayTreeNode *node, const QPoint &global)
{
    std::vector<std::pair<int, QString>> items = TreeMenuItems(node);
    if (items.empty())
        return;
    QMenu menu(this);
    for (const auto &i : items) {
        QAction *a = menu.addAction(i.second);
        SetCtrlId(a, (unsigned)i.first);
        // The command is carried in the action's data, so translating the menu's text below has no
        // effect on what is run.
        a->setData(i.first);
    }
    CLanguage::TranslateMenu(&menu, node->kind == PlayTreeNode::LocalRoot ? L"PLAYBACKIMPORT" : L"PLAYBACKDELETE",
                             nullptr);
    if (QAction *chosen = menu.exec(global))
        RunTreeCommand(node, chosen->data().toInt());
}

// Checks the kind of the node again for each command, so a command that does not fit its node does
// nothing. A cancelled folder choice or an answer other than yes ends it without a change.
void CPlayDlg::RunTreeCommand(PlayTreeNode *node, int command)
{
    if (!node)
        return;
    if (command == kCmdImport && node->kind == PlayTreeNode::LocalRoot) {
        QString folder = ChooseFolder(this, Prompt(L"600039", L"Please select a folder"));
        if (folder.isEmpty())
            return;
        // The import runs in this call and holds up the window until it is done, which the wait
        // cursor shows.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        int rc = m_pCore->ImportBackup(folder.toStdString());
        QApplication::restoreOverrideCursor();
        // Just a folder without an index gets a message here; other results end without one.
        if (rc == clientcore::kImportNoIndex)
            ShowPromptBox(this, L"900210", L"Failed to import! Please select the previous export folder...",
                          nullptr, nullptr);
    } else if (command == kCmdDeleteBackup && node->kind == PlayTreeNode::Backup) {
        const int importId = node->data;
        if (ShowPromptBox(this, L"610011", L"Are you sure to delete the import item?", L"610010", L"Local File",
                          BOX_YES_NO) != BOX_ANSWER_YES)
            return;
        // The node goes with the tree's rebuild: only its id is used from here.
        m_pCore->DeleteBackup(importId);
    } else if (command == kCmdOpenLocalPath && node->kind == PlayTreeNode::Backup) {
        std::string folder = m_pCore->BackupFolder(node->data);
        if (folder.empty())
            return;
        // The client's open-folder request (the live page's utility thread
        // opens it); a page without the program's context hands it over itself.
        if (clientcore::CClientContext *c = clientcore::CClientContext::Get())
            c->folderToOpen.Set(QString::fromStdString(folder));
        else
            OpenUrl(QUrl::fromLocalFile(QString::fromStdString(folder)));
    }
}

// Turns the core's message ids into boxes. An id that is not handled here is ignored.
void CPlayDlg::OnMessage(const QString &id)
{
    if (id == "500005")
        ShowPromptBox(this, L"500005", L"Please Select a Camera.", nullptr, nullptr);
    else if (id == "monthfailed")
        ShowPromptBox(this, L"610091", L"The recordings of some days could not be read.", nullptr, nullptr);
}

// Sets the texts again that were fixed when the widgets were built. The root's text is changed in
// the core first, since RefreshTree copies it from there.
void CPlayDlg::ApplyLanguage()
{
    m_pPanel->ApplyLanguage();
    for (int i = 0; i < PLAYBACK_MAX_PANES; i++)
        m_pList->SetItemText(i, 0,
                             QString::fromStdString(clientcore::CPlaybackPage::RowLabel(PaneText().toStdString(), i)));
    m_pCore->Tree().SetLocalRootText(LocalRootText().toStdString());
    RefreshTree();
    for (auto &entry : m_PaneWidgets)
        entry.second->Refresh();
    m_pBar->ApplyLanguage();
    m_pPaneArea->update();
}

// Sets the main toolbar for this page and activates the core. In sync mode the pane count buttons
// are disabled, and the full screen button is left as it is. A button that the toolbar does not
// have is skipped.
void CPlayDlg::OnSetActive(CToolbarDlg *toolbar)
{
    const bool sync = m_pCore->SyncMode();
    if (toolbar) {
        auto enable = [toolbar](int id, bool on) {
            if (CCVButton *b = toolbar->Button(id))
                b->setEnabled(on);
        };
        enable(IDC_TB_SYNC, true);
        enable(IDC_TB_SAVE_VIEW, false);
        for (int id : {IDC_TB_1, IDC_TB_2, IDC_TB_4, IDC_TB_6, IDC_TB_9, IDC_TB_13, IDC_TB_16})
            enable(id, !sync);
        enable(IDC_TB_36, false);
        enable(IDC_TB_MORE, false);
        if (!sync)
            enable(IDC_TB_FULLSCREEN, true);
    }
    m_pCore->SetActive(true);
}

// Undoes part of OnSetActive: sync is disabled again and the two buttons locked by this page are
// released, before the core is told that it is no longer active.
void CPlayDlg::OnKillActive(CToolbarDlg *toolbar)
{
    if (toolbar) {
        for (auto [id, on] : {std::pair<int, bool>{IDC_TB_SYNC, false}, {IDC_TB_36, true}, {IDC_TB_MORE, true}})
            if (CCVButton *b = toolbar->Button(id))
                b->setEnabled(on);
    }
    m_pCore->SetActive(false);
}

// The maximized view is given up after the count changes, because RepositionViews would otherwise
// go on hiding every pane but the current one.
void CPlayDlg::SetPaneCount(int count)
{
    m_pCore->SetPaneCount(count);
    m_pCore->ResetMaximizedView();
    m_pCore->PositionControls(0);
}

// Lays out the whole page from its size, the sync mode and full screen. In full screen the four
// hidden controls keep their old geometry. The pane area is sized before RepositionViews, which
// divides it.
void CPlayDlg::PlaceControls()
{
    clientcore::PageAreas a =
        clientcore::PlaybackPageAreas(width(), height(), m_pCore->SyncMode(), m_bFullScreen);
    auto place = [](QWidget *w, const clientcore::PageRect &r) { w->setGeometry(r.x, r.y, r.w, r.h); };
    if (!m_bFullScreen) {
        place(m_pTree, a.tree);
        place(m_pPanel, a.searchPanel);
        place(m_pAxis, a.timeAxis);
        place(m_pList, a.timeBars);
    }
    place(m_pPaneArea, a.panes);
    place(m_pBar, a.controlBar);
    m_pBar->setVisible(a.controlBarShown);
    RepositionViews();
    // Comes after the axis has its new width and before the column width below, which uses the
    // spacing between its ticks.
    m_pAxis->CalcTicks();
    // The bars span the axis's twelve major intervals.
    m_pList->setColumnWidth(0, TIME_AXIS_LEFT);
    // Twelve major intervals of six minor ones make 72, so a minor spacing of 10 pixels gives a
    // column of 720.
    m_pList->setColumnWidth(1, 72 * m_pAxis->Model().MinorSpacing());
}

void CPlayDlg::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    PlaceControls();
}

void CPlayDlg::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(PLAY_TREE_RGB));
    // The line lies higher in sync mode, which needs 40 pixels more at the bottom. On a page 800
    // pixels high it starts at 628 in sync mode and at 668 otherwise, from x 210 to the right
    // edge.
    const int top = height() - (m_pCore->SyncMode() ? 172 : 132);
    p.fillRect(QRect(210, top, width() - 210, 2), QColor(80, 80, 80));
}

} // namespace clientui
