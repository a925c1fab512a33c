/*
 * Builds the main window round the client core and steers it from start to exit. The constructor
 * reads the settings, starts the core, hosts the pages over it and connects its events to the
 * view; the destructor ends the pages before it closes the core. Menu items and toolbar buttons
 * meet in OnCommand, which drops a command the active page cannot take. Closing takes two passes:
 * the first drains the control messages and ends extra windows and dialogs, then a queued close
 * runs the second, which hides the window and emits the exit code.
 */
#include "CMainFrameWnd.h"

#include <string.h>

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMenuBar>
#include <QMouseEvent>
#include <QUrl>
#include <QVBoxLayout>

#include "CLiveDlg.h"
#include "CLiveSideBar.h"
#include "CLiveViewDlg.h"
#include "CVideoTile.h"
#include "CAboutDlg.h"
#include "CCfgDlg.h"
#include "CCMSLogManageDlg.h"
#include "CCVButton.h"
#include "CClientContext.h"
#include "CDialogForWait.h"
#include "CFullScreenDlg.h"
#include "CIpcCarousel.h"
#include "CLanguage.h"
#include "CLiveTab.h"
#include "CLocalCfgDlg.h"
#include "CMotionMonitor.h"
#include "CMapDlg.h"
#include "CMapPage.h"
#include "CMultiMonitorCfg.h"
#include "CMyMenu.h"
#include "CNvrDevSearchDlg.h"
#include "MonitorRelayout.h"
#include "CPasswordDlg.h"
#include "CPlaybackTab.h"
#include "CQmCMSView.h"
#include "CToolbarDlg.h"
#include "CUserLockDlg.h"
#include "ClientDebugPrint.h"
#include "LocalParams.h"
#include "ShellHooks.h"
#include "UiCommon.h"
#include "UserRights.h"
#include "cv_common.h"
#include "screens.h"

using namespace clientcore;
using clientui::CCVButton;
using clientui::CToolbarDlg;

namespace deskview {

namespace {

const int kDrainStepMs = 50;
const int kDrainSteps = 100;    // the close waits at most 100 x 50 ms for the consumer
const int kDefaultLiveViewNum = 4;

struct PaneButton {
    int id;
    int count;
    int icon;        // its icon, and its grey one while synchronised play runs
    int greyIcon;
};

// One table with two uses: PaneCountOfButton turns a button's id into its pane count, and
// OnSyncPlay walks it to swap the icons. A new button needs both of its icons here.
const PaneButton kPaneButtons[] = {
    {clientui::IDC_TB_1, 1, 131, 412},  {clientui::IDC_TB_2, 2, 132, 413},  {clientui::IDC_TB_4, 4, 134, 414},
    {clientui::IDC_TB_6, 6, 136, 415},  {clientui::IDC_TB_9, 9, 135, 416},  {clientui::IDC_TB_13, 13, 151, 417},
    {clientui::IDC_TB_16, 16, 137, 418}, {clientui::IDC_TB_36, 36, 138, 419},
};
const int kLayoutMenuButtonGrey = 420;

// The layouts of pop-up menu 465: its text and pane count.
struct Layout {
    const char *text;
    int count;
};
// Only the count reaches SetViewNum, so it must agree with the text: "4 + 20" is 24 panes and "7 *
// 7" is 49.
const Layout kLayouts[] = {{"1 * 2", 2},   {"1 + 7", 8},   {"4 * 5", 20}, {"4 + 20", 24},
                           {"2 + 28", 30}, {"6 * 6", 36},  {"7 * 7", 49}, {"8 * 8", 64}};

// Playback stops at 16 panes. The toolbar's 36 is refused, as a count such as 8 would be.
bool PlaybackOffers(int count)
{
    for (int n : {1, 2, 4, 6, 9, 13, 16})
        if (n == count)
            return true;
    return false;
}

// The menu (resource 127): -1 opens a pop-up, 0 is a separator.
struct MenuItem {
    int id;
    const char *text;
};
// The order builds the menu: an item belongs to the last -1 entry above it, so the table must
// begin with one or BuildMenu would add to a null menu. The entry with -2 becomes the language
// submenu.
const MenuItem kMenu[] = {
    {-1, "File"},  {ID_FILE_LOCK, "Lock"},          {0, ""},    {ID_APP_EXIT, "Exit"},
    {-1, "Config"}, {ID_DEVICE_SEARCH, "Device Search"}, {ID_CHANGE_PASSWORD, "Change Password"},
    {ID_LOCAL_SETTING, "Local Setting"},
    {-1, "Tools"}, {ID_MULTI_MONITOR, "Multi Monitor"}, {ID_LOG_MANAGEMENT, "Log Management"}, {0, ""},
    {-2, "Change Language"},
    {-1, "Help"},  {ID_ONLINE_HELP, "Online Help"}, {ID_APP_ABOUT, "About"},
};

} // namespace

// The 0 for an unknown id tells OnCommand that the command is not a pane button, so no entry in
// the table may have a count of 0.
int PaneCountOfButton(int id)
{
    for (const PaneButton &b : kPaneButtons)
        if (b.id == id)
            return b.count;
    return 0;
}

CMainFrameWnd::CMainFrameWnd(CClientContext &context, const Options &options)
    : m_Context(context), m_Core(context, options.core)
{
    ClientUserRow user;
    memset(&user, 0, sizeof user);
    // If the user's row cannot be read, the context keeps the authority it already had.
    if (m_Core.LocalDB().DBGetCmsUserByID(m_Context.nCmsUserID, &user) == 0)
        m_Context.nCmsUserAuthority = user.MAuthority;
    ReadSettings();
    m_LockCursor = QCursor(Qt::ForbiddenCursor);
    // The pages hosted below read through the core, so it is started first. With the wait window,
    // this returns only after that window has ended.
    StartCore(options);
    cv_debug_print("mainframe end 0000000000000000000000000000");

    setWindowTitle(QString());
    BuildWindow();
    // The pages get callbacks and not numbers, so they read the pane count of the moment, even
    // after SetViewNum has changed it.
    m_pView->Playback()->Host(m_Core, m_pToolbar, [this] { return m_nPlayViewNum; });
    m_pView->Live()->Host(m_Core, [this] { return m_nLiveViewNum; }, m_pToolbar,
                          [this](int count) { SetViewNum(count); });
    m_pView->Config()->Host(m_Core);
    m_pView->Map()->Host(m_Core);
    // Needs the live page, so it follows Host. It also makes m_pLiveScreens, which BuildMonitors
    // asks for its maker further down.
    HookLiveSideBar();
    HookMapPage();
    BuildMenu();
    ConnectEvents();
    SetServerAccess(this);
    m_DrainTimer.setInterval(kDrainStepMs);
    connect(&m_DrainTimer, &QTimer::timeout, this, &CMainFrameWnd::DrainStep);
    // Installed on the application because keys and presses go to the child widgets and not to the
    // frame; eventFilter then leaves out the events of other windows.
    qApp->installEventFilter(this);
    BuildMonitors();
    m_pView->OnInitialUpdate(m_pMenuBar, [this] { FillLanguageMenu(); });
    // The view's first update is done: the monitors are laid out.
    m_pMonitors->OnMonitorRelayout();
    // Screen changes are watched only after the first layout, so none of them can ask for a
    // relayout before the view is ready.
    m_pMonitors->WatchQtScreens();
}

// Hands the relayout functions that make the extra windows. The full-screen and alarm makers look
// up the live page when they are called, so they take the render mode it has then, or raster if
// there is no page.
void CMainFrameWnd::BuildMonitors()
{
    clientui::ExtraScreenMakers makers;
    makers.fullScreen = [this]() -> clientui::CExtraScreenWindow * {
        // The hooks below keep this pointer for the life of the window. That is why the destructor
        // closes the extra windows before it ends the live page.
        clientui::CLiveDlg *page = m_pView->Live()->Page();
        clientui::CFullScreenDlg::Hooks hooks;
        hooks.cameraOf = [page](int channelId) { return page ? page->CameraOf(channelId) : nullptr; };
        // 0x530: the live page's pane of the channel chooses its stream again.
        hooks.released = [page](int channelId, clientcore::ITileCamera *camera) {
            if (clientui::CLiveViewDlg *pane = page ? page->PaneOfChannel(channelId) : nullptr)
                pane->Tile()->Ctrl().RecheckStream(camera);
        };
        hooks.others = [this] { return m_pMonitors->ShownOtherWindows(); };
        hooks.openFolder = [page] {
            if (page)
                page->RequestShellOpen();
        };
        const int renderMode = page ? page->RenderMode() : clientui::TILE_RASTER;
        return new clientui::CFullScreenDlg(m_Core, renderMode, std::move(hooks));
    };
    makers.alarmScreen = [this]() -> clientui::CExtraScreenWindow * {
        clientui::CLiveDlg *page = m_pView->Live()->Page();
        auto *screen = new clientui::CMotionMonitor(m_Core, page ? page->RenderMode() : clientui::TILE_RASTER);
        // "Add to Full Screen" and a tile's double click: the full-screen window, when there is one.
        screen->SetFullScreenShow([](int channelId) {
            if (clientui::CFullScreenDlg *full = clientui::CFullScreenDlg::Current())
                full->ShowCamera(channelId);
        });
        return screen;
    };
    // Without a live page there is nothing for a live screen to show.
    if (m_pLiveScreens)
        makers.liveScreen = m_pLiveScreens->Maker();
    m_pMonitors = std::make_unique<clientui::CMonitorRelayout>(m_Core.LocalDB(), this, std::move(makers));
    m_pMonitors->SetMaximise([this] { Maximise(); });
}

// The live tree's commands that reach every page go through the view.
void CMainFrameWnd::HookLiveSideBar()
{
    clientui::CLiveDlg *page = m_pView->Live()->Page();
    // Without a page m_pLiveScreens stays null, and BuildMonitors then sets no maker for live
    // screens.
    if (!page)
        return;
    m_pLiveScreens = std::make_unique<clientui::CLiveScreens>(*page);
    page->Paging().SetExtraScreens(m_pLiveScreens.get());
    clientui::CLiveSideBar::Hooks hooks;
    // Codes 6 and 7 share one call and turn into state 0 or 1 by code - 6. Codes 1, 2 and 8 have a
    // call each, and any other code is dropped.
    hooks.notify = [this](int code, int id) {
        if (code == 6 || code == 7)
            m_pView->NotifyServerState(id, code - 6);
        else if (code == 1)
            m_pView->NotifyServerCamerasChanged(id);
        else if (code == 2)
            m_pView->NotifyChannelStreamChanged(id);
        else if (code == 8)
            m_pView->NotifyServerChanged(id);
    };
    hooks.gotoServerConfig = [this](int serverId) { m_pView->GotoServerConfig(serverId); };
    hooks.gotoServerManagement = [this](int argument) { m_pView->GotoServerManagement(argument); };
    page->SideBar()->SetHooks(std::move(hooks));
}

// The map tree's commands open the other pages through the view.
void CMainFrameWnd::HookMapPage()
{
    clientui::CMapPage *page = m_pView->Map()->Page();
    if (!page)
        return;
    clientui::CMapPage::Hooks hooks;
    hooks.gotoServerConfig = [this](int serverId) { m_pView->GotoServerConfig(serverId); };
    hooks.gotoServerManagement = [this](int groupId) { m_pView->GotoServerManagement(groupId); };
    // The live page carries out the request for the map. It is looked up at each call, so the hook
    // does nothing when there is no live page.
    hooks.shellOpen = [this] {
        if (clientui::CLiveDlg *live = m_pView->Live()->Page())
            live->RequestShellOpen();
    };
    page->SetHooks(std::move(hooks));
}

CMainFrameWnd::~CMainFrameWnd()
{
    // The filter and the timer go first, so neither can run on a frame that is partly taken apart.
    qApp->removeEventFilter(this);
    m_DrainTimer.stop();
    // The extra windows go while the pages and the core they show from are here.
    m_pMonitors->CloseAll();
    // The count must be written before Close(), which closes the databases.
    WriteParamInt(m_Core.LocalDB(), "MViewNum", m_nLiveViewNum);
    // Cleared only if it still points at this frame, so an object registered later keeps its
    // place.
    if (GetServerAccess() == this)
        SetServerAccess(nullptr);
    // The live screens' panes watch the live page's cameras.
    m_pLiveScreens.reset();
    // The pages' threads read through the core: they end first.
    m_pView->Live()->Unhost();
    m_pView->Playback()->Unhost();
    m_pView->Config()->Unhost();
    m_pView->Map()->Unhost();
    // The link logs out of every server and stops, the databases close,
    // the consumer ends.
    m_Core.Close();
}

// Without the wait window the core starts on this thread and blocks it. With it, Start runs on the
// dialog's worker while exec() keeps events moving here, so the window can animate.
void CMainFrameWnd::StartCore(const Options &options)
{
    if (!options.startupWait) {
        m_Core.Start(options.sync, false);
        return;
    }
    bool sync = options.sync;
    // The worker uses the core of a frame still under construction. That holds because the
    // constructor goes no further until exec() has returned, and because the dialog joins its
    // worker at the latest in its destructor.
    CDialogForWait wait([this, sync] { m_Core.Start(sync, false); }, options.waitTickMs);
    wait.exec();
    m_nWaitOpenMs = wait.OpenMs();
}

void CMainFrameWnd::ReadSettings()
{
    CMySQLConfig &db = m_Core.LocalDB();
    m_nLiveViewNum = ReadParamInt(db, "MViewNum", kDefaultLiveViewNum);
    // A stored count of 0 or less would leave no panes, so it falls back to 4; a positive one is
    // taken as it stands.
    if (m_nLiveViewNum <= 0)
        m_nLiveViewNum = kDefaultLiveViewNum;
    // The playback count is not stored: it begins at 4 at each start.
    m_nPlayViewNum = 4;
    // The value runs opposite to the flag: 0, also the default, turns Direct3D on and 1 turns it
    // off. Any other value leaves the flag as the context had it.
    int showType = ReadParamInt(db, "MShowType", 0);
    if (showType == 0)
        m_Context.bDirect3D = 1;
    else if (showType == 1)
        m_Context.bDirect3D = 0;
    m_Context.nSmoothMode = ReadParamInt(db, "MSmoothMode", 0);
    m_Context.bShowStreamInfo = ReadParamInt(db, "MShowStreamInfo", 1);
}

void CMainFrameWnd::BuildWindow()
{
    QWidget *central = new QWidget(this);
    QVBoxLayout *rows = new QVBoxLayout(central);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    m_pMenuBar = new QMenuBar(central);
    // Kept out of the system's own menu bar, so that it stays in this column above the toolbar on
    // every platform.
    m_pMenuBar->setNativeMenuBar(false);
    m_pMenuBar->setStyleSheet("QMenuBar { background-color: rgb(229, 237, 240); }");
    rows->addWidget(m_pMenuBar);
    m_pToolbar = new CToolbarDlg(central);
    clientui::SetCtrlId(m_pToolbar, 130);
    rows->addWidget(m_pToolbar);
    m_pView = new CQmCMSView(central);
    // The stretch of 1 gives the view all the height that the menu bar and the toolbar leave.
    rows->addWidget(m_pView, 1);
    setCentralWidget(central);
    connect(m_pToolbar, &CToolbarDlg::Command, this, &CMainFrameWnd::OnCommand);
    // The 40 ms tick's sound device and listening mix are the sound work's;
    // the monitor watch runs on the screens' signals (BuildMonitors).
    ClientDebugPrint(1, "not built: the 40 ms listening tick; monitors now: %d", GetMonitorCount());
}

// Walks kMenu once, with current as the pop-up being filled. Each command item is tied to
// OnCommand with its own id and kept in m_Actions, where Action(id) finds it.
void CMainFrameWnd::BuildMenu()
{
    QMenu *current = nullptr;
    for (const MenuItem &item : kMenu) {
        if (item.id == -1) {
            current = new clientui::CMyMenu(item.text, m_pMenuBar);
            m_pMenuBar->addMenu(current);
            continue;
        }
        if (item.id == 0) {
            current->addSeparator();
            continue;
        }
        if (item.id == -2) {
            m_pLanguageMenu = new clientui::CMyMenu(item.text, current);
            current->addMenu(m_pLanguageMenu);
            // The first language takes this item's place.
            m_pLanguageMenu->addAction("English");
            continue;
        }
        QAction *action = current->addAction(item.text);
        clientui::SetCtrlId(action, (unsigned)item.id);
        int id = item.id;
        connect(action, &QAction::triggered, this, [this, id] { OnCommand(id); });
        m_Actions[id] = action;
    }
}

// Given to the view's first update as a callback. Entries without the id property are not
// languages and are passed over. The checked one is remembered, so that choosing it again does
// nothing in OnSelectLanguage.
void CMainFrameWnd::FillLanguageMenu()
{
    CLanguage::BuildLanguageMenu(m_pLanguageMenu);
    for (QAction *a : m_pLanguageMenu->actions()) {
        if (!a->property(CLANGUAGE_ID_PROPERTY).isValid())
            continue;
        if (a->isChecked())
            m_nChosenLanguage = a->property(CLANGUAGE_ID_PROPERTY).toInt();
        connect(a, &QAction::triggered, this, [this, a] { OnSelectLanguage(a); });
    }
}

QAction *CMainFrameWnd::Action(int id) const
{
    auto found = m_Actions.find(id);
    return found == m_Actions.end() ? nullptr : found->second;
}

// The view or the toolbar is the context of each connection, so Qt drops the connection when that
// widget is destroyed. With the default connection type, a signal emitted on another thread is
// queued and handled on the widget's own thread.
void CMainFrameWnd::ConnectEvents()
{
    CServerEvents &server = m_Core.ServerEvents();
    CDeviceEvents &device = m_Core.DeviceEvents();
    CQmCMSView *view = m_pView;
    connect(&server, &CServerEvents::serverState, view, &CQmCMSView::NotifyServerState);
    // Only codes 3 and 4 concern the view here; the others are ignored.
    connect(&device, &CDeviceEvents::deviceNotify, view, [view](int code, int channelId) {
        if (code == 3)
            view->ChannelNotice(channelId);
        else if (code == 4)
            view->ChannelUpdate(channelId);
    });
    connect(&device, &CDeviceEvents::cameraAlarm, view, &CQmCMSView::CameraAlarm);
    connect(&device, &CDeviceEvents::recordState, view, &CQmCMSView::RecordState);
    connect(&device, &CDeviceEvents::channelImage, view, &CQmCMSView::SetChannelTreeImage);
    connect(&device, &CDeviceEvents::serverCamerasReloaded, view, &CQmCMSView::NotifyServerCamerasChanged);
    // A second connection to the same signal. Qt calls them in the order they were made, so the
    // view hears of the reload before the configuration page reads the server again.
    connect(&device, &CDeviceEvents::serverCamerasReloaded, view,
            [view](int serverId) { view->Config()->RefreshCurrentPage(serverId); });
    connect(&device, &CDeviceEvents::groupAdded, view, &CQmCMSView::GroupAdded);
    connect(&device, &CDeviceEvents::groupRenamed, view, &CQmCMSView::GroupRenamed);
    connect(&device, &CDeviceEvents::groupRemoved, view, &CQmCMSView::GroupRemoved);
    connect(&device, &CDeviceEvents::serverAdded, view, &CQmCMSView::ServerAdded);
    connect(&device, &CDeviceEvents::serverRenamed, view, &CQmCMSView::ServerRenamed);
    connect(&device, &CDeviceEvents::serverRemoved, view, &CQmCMSView::ServerRemoved);
    connect(&device, &CDeviceEvents::serverMoved, view, &CQmCMSView::ServerMoved);
    // The view needs only the two ids from the row, so the signal's arguments are cut down here.
    connect(&device, &CDeviceEvents::channelAdded, view,
            [view](const NvrChannelRow &row, int image) { view->ChannelAdded(row.MNvrID, row.MNvrChannelID, image); });
    connect(&device, &CDeviceEvents::channelRemoved, view, &CQmCMSView::ChannelRemoved);
    CToolbarDlg *toolbar = m_pToolbar;
    // The drive arrives as a character code in an int and is narrowed for the toolbar: 67 becomes
    // 'C'.
    connect(&m_Core.LiveEvents(), &CLiveEvents::storageWarning, toolbar, [toolbar](int on, int drive, int mb) {
        toolbar->SetWarningMode(on ? TOOLBAR_WARNING_SHOWN : TOOLBAR_WARNING_HIDDEN, char(drive), mb);
    });
}

// The link reports success with a positive number, while callers of this interface get 0 for
// success and -1 for the rest. The next method converts its result in the same way.
int CMainFrameWnd::SendUserChangedMsgToServer(int serverId)
{
    return m_Core.Link().SendUserChangedMsgToServer(serverId) > 0 ? 0 : -1;
}

int CMainFrameWnd::SendDeleteRecordFileMsgToServer(int serverId, int fileId)
{
    return m_Core.Link().SendDeleteRecordFileMsgToServer(serverId, fileId) > 0 ? 0 : -1;
}

// ---- commands ---------------------------------------------------------------------------

void CMainFrameWnd::RunDialog(QDialog &dialog)
{
    dialog.exec();
}

// True when the command is for the active page; else the toolbar only
// refreshes its texts.
bool CMainFrameWnd::ForActivePage(int id)
{
    int page = m_pView->ActivePage();
    bool live = page == PAGE_LIVE;
    bool ok = false;
    switch (id) {
    case ID_TB_FULLSCREEN:
    case ID_TB_HIDE_PTZ:
    case ID_TB_PANE_TOOLBAR:
        ok = m_pView->LiveOrPlaybackActive();
        break;
    case ID_TB_SYNC:
        ok = page == PAGE_PLAYBACK;
        break;
    case ID_TB_NEXT_PAGE:
    case ID_TB_LAST_PAGE:
    case ID_TB_CAROUSEL:
    case ID_TB_SAVE_VIEW:
        ok = live;
        break;
    // Commands not named above are tied to no page and pass on all of them.
    default:
        ok = true;
    }
    if (!ok)
        m_pToolbar->ReloadLanguage();
    return ok;
}

// Pane buttons and language ids are dealt with before the page test, as they have checks of their
// own. The dialogs are local objects run modally, so each is gone again when its command returns.
void CMainFrameWnd::OnCommand(int id)
{
    if (int count = PaneCountOfButton(id)) {
        SetViewNum(count);
        return;
    }
    // Fifty ids are set aside for languages. The id is looked up among the menu's items, and one
    // that has no item does nothing.
    if (id >= ID_FIRST_LANGUAGE && id < ID_FIRST_LANGUAGE + 50) {
        for (QAction *a : m_pLanguageMenu->actions())
            if (a->property(CLANGUAGE_ID_PROPERTY).toInt() == id)
                OnSelectLanguage(a);
        return;
    }
    if (!ForActivePage(id))
        return;
    switch (id) {
    case ID_APP_ABOUT: {
        CAboutDlg about(this);
        RunDialog(about);
        break;
    }
    case ID_APP_EXIT:
        // This only starts the end: closeEvent refuses the first close and asks for confirmation.
        close();
        break;
    case ID_FILE_LOCK:
    case ID_TB_LOCK:
        OnLock();
        break;
    case ID_DEVICE_SEARCH:
        if (clientui::CheckCmsUserRight(this)) {
            clientui::CNvrDevSearchDlg search(this, m_Core, m_Core.Devices());
            RunDialog(search);
        }
        break;
    case ID_CHANGE_PASSWORD: {
        clientui::CPasswordDlg change(this);
        RunDialog(change);
        break;
    }
    case ID_LOCAL_SETTING:
        if (clientui::CheckCmsUserRight(this)) {
            clientui::CLocalCfgDlg settings(this);
            RunDialog(settings);
        }
        break;
    case ID_MULTI_MONITOR: {
        // The callback lets the dialog have the monitors laid out again without knowing the
        // relayout itself.
        clientui::CMultiMonitorCfg monitors(m_Core.LocalDB(), [this] { m_pMonitors->OnMonitorRelayout(); }, this);
        RunDialog(monitors);
        break;
    }
    case ID_LOG_MANAGEMENT:
    case ID_LOG_MANAGEMENT2:
        if (clientui::CheckCmsUserRight(this)) {
            clientui::CCMSLogManageDlg logs(this);
            RunDialog(logs);
        }
        break;
    case ID_ONLINE_HELP:
        clientui::OpenUrl(QUrl(FEEDBACK_WEB_ADDRESS));
        break;
    case ID_CAROUSEL_SETTINGS:
        if (clientui::CheckCmsUserRight(this)) {
            // Icon and text are taken from the running flag after each start or stop and not from
            // the request, so a start that leaves the flag at 0 does not show as running.
            auto relabel = [this] {
                m_pToolbar->SetCarouselIcon(m_Context.bCarouselRunning != 0);
                m_pToolbar->ReloadLanguage();
            };
            clientui::CIpcCarousel::Carousel run;
            run.startPlan = [this, relabel](const clientcore::CarouselStart &plan) {
                m_pView->StartCarouselPlan(plan.channels, plan.seconds);
                relabel();
            };
            run.start = [this, relabel] {
                m_pView->StartCarousel();
                relabel();
            };
            run.stop = [this, relabel] {
                m_pView->StopCarousel();
                relabel();
            };
            clientui::CIpcCarousel carousel(m_Core, run, this);
            RunDialog(carousel);
        }
        break;
    case ID_TB_FULLSCREEN:
        m_pView->EnterFullScreen();
        break;
    case ID_TB_SYNC:
        OnSyncPlay();
        break;
    case ID_TB_HIDE_PTZ:
        // The right is asked for only when a hidden side bar is to be shown again; hiding it needs
        // none.
        if (m_Context.bSideBarHidden == 1 && !clientui::CheckCmsUserRight(this))
            break;
        m_Context.bSideBarHidden = m_Context.bSideBarHidden ? 0 : 1;
        m_pView->LayoutSideBar();
        break;
    case ID_TB_PANE_TOOLBAR:
        m_Context.bPaneToolbarHidden = m_Context.bPaneToolbarHidden ? 0 : 1;
        m_pView->RepositionLivePanes();
        break;
    case ID_TB_SERVER_MANAGEMENT:
    case ID_SERVER_MANAGEMENT:
        if (clientui::CheckCmsUserRight(this)) {
            ClientDebugPrint(1, "\n=======================OnDeviceManagement . START . 1=================================");
            ClientDebugPrint(1, "\n=======================OnDeviceManagement . END . 1=================================");
        }
        break;
    case ID_TB_NEXT_PAGE:
    case ID_TB_LAST_PAGE:
        // A running carousel would go on changing the page after the user has turned it by hand,
        // so it is stopped first.
        if (m_Context.bCarouselRunning) {
            m_pView->StopCarousel();
            m_pToolbar->SetCarouselIcon(false);
        }
        if (id == ID_TB_NEXT_PAGE)
            m_pView->NextPage();
        else
            m_pView->PrevPage();
        break;
    case ID_TB_CAROUSEL:
        if (m_Context.bCarouselRunning)
            m_pView->StopCarousel();
        else
            m_pView->StartCarousel();
        // The flag is read again after the call, so the icon shows what really came of it.
        m_pToolbar->SetCarouselIcon(m_Context.bCarouselRunning != 0);
        m_pToolbar->ReloadLanguage();
        break;
    case ID_TB_SAVE_VIEW:
        if (clientui::CheckCmsUserRight(this))
            m_pView->SaveViewAsFavourite();
        break;
    case ID_TB_LAYOUT_MENU:
        OnLayoutMenu();
        break;
    case 32856:
    case 32875:
    case 32877:
        clientui::CheckCmsUserRight(this);
        break;
    default:
        // 32771, 32794, 32810, 32811, 32813, 32831, 32852, 32880: nothing.
        break;
    }
}

// Changes the count of the active page only, and does nothing on a page other than Live or
// Playback. With Live active, 36 is saved at once and applied; with Playback active, 36 is refused
// and the old count stays.
void CMainFrameWnd::SetViewNum(int count)
{
    int page = m_pView->ActivePage();
    if (page == PAGE_LIVE) {
        if (m_nLiveViewNum == count)
            return;
        m_nLiveViewNum = count;
        WriteParamInt(m_Core.LocalDB(), "MViewNum", count);
        m_pView->ApplyPaneCount();
    } else if (page == PAGE_PLAYBACK) {
        if (!PlaybackOffers(count) || count == m_nPlayViewNum)
            return;
        m_nPlayViewNum = count;
        m_pView->ApplyPaneCount();
    }
}

void CMainFrameWnd::OnLayoutMenu()
{
    CCVButton *button = m_pToolbar->Button(clientui::IDC_TB_MORE);
    clientui::CMyMenu menu(this);
    clientui::SetCtrlId(&menu, 465);
    for (const Layout &l : kLayouts) {
        QAction *a = menu.addAction(l.text);
        a->setCheckable(true);
        // Ticks the layout now in use. A count that has no entry here, such as 9 from the toolbar,
        // leaves them all unticked.
        a->setChecked(l.count == m_nLiveViewNum);
        a->setData(l.count);
    }
    // Opens 5 pixels in from the button's left edge and 4 above its lower edge, in screen
    // coordinates, or at the cursor if there is no such button.
    QPoint at = button ? button->mapToGlobal(QPoint(5, button->height() - 4)) : QCursor::pos();
    QAction *chosen = menu.exec(at);
    // The result is null when the menu is dismissed. The menu runs its own event loop, so the
    // active page is read after it, and a choice counts only on the Live page.
    if (chosen && m_pView->ActivePage() == PAGE_LIVE)
        SetViewNum(chosen->data().toInt());
}

// Switches synchronised play on or off. Switching on stops the playing panes, forces four panes
// and greys the layout buttons; switching off stops the synchronised player and gives the buttons
// back.
void CMainFrameWnd::OnSyncPlay()
{
    ClientDebugPrint(1, "\n=======================OnSynchronismCtrlHide . START . 0=================================");
    CPlaybackTab *play = m_pView->Playback();
    if (m_Context.bSyncPlayMode == 0) {
        // The flag changes before the calls below, so whatever reads it while the panes are
        // rebuilt sees the new mode. The other branch does the same.
        m_Context.bSyncPlayMode = 1;
        ClientDebugPrint(1, "A . 1");
        play->ResumeAndStopPlayingPanes();
        // Set directly, because SetViewNum returns early when the count is already 4 and the panes
        // would then not be applied again.
        m_nPlayViewNum = 4;
        m_pView->ApplyPaneCount();
        ClientDebugPrint(1, "A . 2");
        for (const PaneButton &b : kPaneButtons)
            if (CCVButton *button = m_pToolbar->Button(b.id)) {
                button->setEnabled(false);
                button->SetIcons(32, 32, b.greyIcon);
            }
        if (CCVButton *more = m_pToolbar->Button(clientui::IDC_TB_MORE)) {
            more->setEnabled(false);
            more->SetIcons(32, 32, kLayoutMenuButtonGrey);
        }
        m_pToolbar->Button(clientui::IDC_TB_SYNC)->SetIcons(32, 32, 369);
        m_Context.bPaneToolbarHidden = 1;
        ClientDebugPrint(1, "A . 3");
    } else {
        m_Context.bSyncPlayMode = 0;
        ClientDebugPrint(1, "B . 1");
        play->StopSyncPlayer();
        m_pView->RepositionLivePanes();
        ClientDebugPrint(1, "B . 2");
        m_pView->ApplyPaneCount();
        ClientDebugPrint(1, "B . 3");
        // Only the buttons up to 16 panes are enabled again, which are the counts that playback
        // offers.
        for (const PaneButton &b : kPaneButtons)
            if (b.count <= 16)
                if (CCVButton *button = m_pToolbar->Button(b.id)) {
                    button->setEnabled(true);
                    button->SetIcons(32, 32, b.icon);
                }
        if (CCVButton *more = m_pToolbar->Button(clientui::IDC_TB_MORE)) {
            more->setEnabled(true);
            more->SetIcons(32, 32, 139);
        }
        m_pToolbar->Button(clientui::IDC_TB_SYNC)->SetIcons(32, 32, 281);
        m_Context.bPaneToolbarHidden = 0;
        ClientDebugPrint(1, "B . 4");
    }
}

// ---- lock ---------------------------------------------------------------------------------

void CMainFrameWnd::SetLockedLook(bool locked)
{
    if (locked)
        setCursor(m_LockCursor);
    else
        unsetCursor();
    // A disabled toolbar sends no commands. The view is disabled separately, in OnLock.
    m_pToolbar->setEnabled(!locked);
}

void CMainFrameWnd::OnLock()
{
    // The unlock dialog runs an event loop of its own, so another lock command can arrive while it
    // is open; without this test it would open a second dialog.
    if (m_bInLock)
        return;
    m_bInLock = true;
    m_Context.bLocked = 1;
    // One command does both jobs and the view's state decides: an unlocked view is locked without
    // a question, a locked one asks for the unlock dialog.
    if (m_pView->LockState() == VIEW_UNLOCKED) {
        m_pView->setEnabled(false);
        m_pView->SetLockState(VIEW_LOCKED);
        m_Context.QmLog().WriteLog(LOG_TYPE_OPERATION, LOG_FUN_LOCK, LOG_OBJ_NONE, "");
    } else {
        clientui::CUserLockDlg unlock(USER_LOCK_MODE, this);
        if (unlock.exec() == QDialog::Accepted) {
            m_pView->setEnabled(true);
            // The only place where the lock is lifted. The flag was set to 1 on entry, so the
            // program counts as locked for as long as the dialog is open.
            m_Context.bLocked = 0;
            m_pView->SetLockState(VIEW_UNLOCKED);
            m_Context.QmLog().WriteLog(LOG_TYPE_OPERATION, LOG_FUN_UNLOCK, LOG_OBJ_NONE, "");
        } else {
            m_pView->setEnabled(false);
            m_Context.bLocked = 1;
        }
    }
    // Done after both branches, so cursor and toolbar follow the final state of the flag.
    SetLockedLook(m_Context.bLocked != 0);
    m_bInLock = false;
}

// ---- language -----------------------------------------------------------------------------

void CMainFrameWnd::OnSelectLanguage(QAction *item)
{
    // The group has checked the item before this runs: the frame remembers
    // which one was chosen.
    int id = item->property(CLANGUAGE_ID_PROPERTY).toInt();
    // A call from OnCommand has not gone through the menu's own trigger, so the item is checked
    // here too.
    item->setChecked(true);
    if (id == m_nChosenLanguage)
        return;
    m_nChosenLanguage = id;
    std::wstring name = item->text().toStdWString();
    // The language must change before the view and the toolbar are relabelled, or they would fetch
    // the old texts again.
    CLanguage::SetLanguage(name.c_str());
    m_pView->Relabel();
    m_pToolbar->ReloadLanguage();
}

// ---- start and end ---------------------------------------------------------------------------

void CMainFrameWnd::ComeForward()
{
    ClientDebugPrint(1, "brought forward by a second start");
    // raise() and activateWindow() do not restore a minimised window, so that is done first.
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
    Maximise();
}

int CMainFrameWnd::StopPlayBackView(int id)
{
    return m_pView->Playback()->StopPlayBackView(id);
}

int CMainFrameWnd::PausePlayBackView(int id)
{
    return m_pView->Playback()->EnterFrameStepMode(id);
}

bool CMainFrameWnd::eventFilter(QObject *watched, QEvent *event)
{
    QWidget *widget = qobject_cast<QWidget *>(watched);
    // The filter sees the events of the whole application. Other windows are left alone, so a
    // dialog still gets its Return and Esc.
    if (!widget || widget->window() != this)
        return false;
    if (event->type() == QEvent::KeyPress) {
        QKeyEvent *key = static_cast<QKeyEvent *>(event);
        bool ret = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        if (ret || key->key() == Qt::Key_Escape) {
            // No page or pane closes on Return or Esc; in full screen both leave it.
            cv_debug_print(ret ? "Return Key Down\n" : "Esc Key Down\n");
            if (m_Context.bFullScreen)
                m_pView->LeaveFullScreen();
            return true;
        }
        return false;
    }
    if (event->type() == QEvent::MouseButtonPress && m_Context.bLocked && !m_bInLock) {
        QMouseEvent *press = static_cast<QMouseEvent *>(event);
        // One press reaches several widgets on its way up (a copy for each,
        // with its time): it offers the unlock dialog once.
        if (press->button() == Qt::LeftButton && press->timestamp() != m_nLastPressTime) {
            m_nLastPressTime = press->timestamp();
            OnLock();
        }
    }
    // The press is not swallowed: it goes on to its widget after the unlock dialog has been
    // offered.
    return false;
}

void CMainFrameWnd::closeEvent(QCloseEvent *event)
{
    // DrainStep sets this at the end of the first pass, and its queued close() then arrives here.
    if (m_bCloseConfirmed) {
        event->accept();
        SecondPass();
        return;
    }
    // Any close before that is refused, as the window must stay until the control messages are
    // drained and the dialogs have ended.
    event->ignore();
    if (m_bFirstPassRunning)
        return;
    clientui::CUserLockDlg confirm(USER_LOGOFF_MODE, this);
    int answer = confirm.exec();
    // A signal may have begun the end meanwhile.
    if (m_bFirstPassRunning || m_bCloseConfirmed || answer != QDialog::Accepted)
        return;
    FirstPass();
}

// Ends the program without asking. The code is stored even if the end is already under way, so the
// last one given before the second pass is the one reported.
void CMainFrameWnd::EndProgram(int code)
{
    ClientDebugPrint(1, "the program is told to end (code %d)", code);
    m_nExitCode = code;
    if (m_bFirstPassRunning || m_bCloseConfirmed)
        return;
    FirstPass();
}

void CMainFrameWnd::FirstPass()
{
    m_bFirstPassRunning = true;
    StopPlayBackView(-1);
    m_Context.bCtrlMsgEnabled = 0;
    // Cleared before the wait, so a value other than 0 in DrainStep means that the consumer has
    // handled something since.
    m_Core.consumed = 0;
    m_nDrainSteps = 0;
    // Called directly and not by the timer, so with an empty queue the first pass finishes at
    // once.
    DrainStep();
}

// Each 50 ms until the consumer has handled what it held or the queue is
// empty, at most 100 steps; then the rest of the first pass.
void CMainFrameWnd::DrainStep()
{
    // All three conditions must hold for the wait to go on. If messages stay queued and the
    // consumer never moves, 100 steps of 50 ms pass and the close goes ahead after about 5
    // seconds.
    bool waiting = m_nDrainSteps < kDrainSteps && m_Context.CtrlMsgs().GetCtrlMsgCount() > 0 && m_Core.consumed == 0;
    if (waiting) {
        m_nDrainSteps++;
        if (!m_DrainTimer.isActive())
            m_DrainTimer.start();
        return;
    }
    m_DrainTimer.stop();
    // The alarm screen, the full-screen window and the live screens on
    // other monitors close, then the open dialogs end.
    m_pMonitors->CloseAll();
    EndOpenDialogs();
    // Must be set before the queued close arrives, or closeEvent would ask for confirmation again.
    m_bCloseConfirmed = true;
    m_bFirstPassRunning = false;
    // Queued, so the close runs from the event loop once this step and its callers have returned.
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

void CMainFrameWnd::EndOpenDialogs()
{
    // Innermost first; each ends with result 0 and its loop returns once
    // this handler has.
    for (int guard = 0; guard < 64; guard++) {
        // A dialog that is done is hidden and no longer the active modal one, so the next turn
        // finds the one beneath it. The limit of 64 keeps the loop finite should a dialog stay up.
        QDialog *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!dialog || dialog == static_cast<QWidget *>(this))
            break;
        dialog->done(0);
    }
    // The loop above finds only modal windows; this one ends the visible dialogs that are not
    // modal.
    for (QWidget *top : QApplication::topLevelWidgets())
        if (QDialog *dialog = qobject_cast<QDialog *>(top))
            if (dialog->isVisible())
                dialog->done(0);
}

void CMainFrameWnd::SecondPass()
{
    m_pView->Live()->SetRunning(0);
    // Console monitors are not consoles once the program is gone.
    CMySQLConfig &db = m_Core.LocalDB();
    int count = GetMonitorCount();
    // Monitor indexes start at 1, so two monitors are read as 1 and 2. An index without a row is
    // skipped, and only rows of type -1 are set to 0 and written back.
    for (int index = 1; index <= count; index++) {
        MonitorRow row;
        memset(&row, 0, sizeof row);
        if (db.DBGetMonitorByIndex(index, &row) == 0 && row.MMonitorType == -1) {
            row.MMonitorType = 0;
            db.DBModifyMonitorByID(row.MMonitorID, &row);
        }
    }
    hide();
    // Emitted last, so that whoever ends the program on this signal finds the monitor rows already
    // written.
    emit closed(m_nExitCode);
}

} // namespace deskview
