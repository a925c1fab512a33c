/*
 * Makes the four pages, puts them into one sheet and passes the frame's calls on to the pages they
 * concern. The constructor only creates and connects; OnInitialUpdate must follow to add the tabs,
 * fill the menu and open the gate. Device notices travel as a kind and an id, several of them
 * through Broadcast, while tree changes are direct calls on the pages. Layout and full-screen
 * calls go to the page that is active, and whether a carousel or full screen is on is kept in the
 * client context.
 */
#include "CQmCMSView.h"

#include <QMenuBar>
#include <QPainter>
#include <QTimer>

#include "CCORPropertySheet.h"
#include "CCfgDlg.h"
#include "CClientContext.h"
#include "CLanguage.h"
#include "CLiveDlg.h"
#include "CLiveTab.h"
#include "CMapDlg.h"
#include "CPlaybackTab.h"
#include "ClientDebugPrint.h"
#include "LocalParams.h"
#include "UiCommon.h"
#include "cv_common.h"

using namespace clientcore;

namespace deskview {

namespace {

CClientContext &Context()
{
    return *CClientContext::Get();
}

} // namespace

CQmCMSView::CQmCMSView(QWidget *parent) : QWidget(parent)
{
    clientui::SetCtrlId(this, 170);
    m_pSheet = new clientui::CCORPropertySheet(this);
    // The pages get the sheet as parent and the sheet gets the view, so Qt deletes them and these
    // pointers own nothing.
    m_pLive = new CLiveTab(m_pSheet);
    m_pPlay = new CPlaybackTab(m_pSheet);
    m_pCfg = new CCfgDlg(m_pSheet);
    m_pMap = new CMapDlg(m_pSheet);
    m_pSheet->hide();
    // The refresh request waits until the Live page is next activated, while the reopen request
    // acts at once if that page exists.
    connect(m_pCfg, &CCfgDlg::liveRefreshRequested, this, &CQmCMSView::RequestLiveRefresh);
    connect(m_pCfg, &CCfgDlg::liveReopenStreams, this, [this] {
        if (m_pLive->Page())
            m_pLive->Page()->RefreshPanes();
    });
}

void CQmCMSView::OnInitialUpdate(QMenuBar *menuBar, const std::function<void()> &fillLanguageMenu)
{
    m_pMenuBar = menuBar;
    m_nLockState = VIEW_UNLOCKED;
    // The sheet: the pages in tab order, each made once by activating it.
    m_pSheet->addTab(m_pLive, "Live View");
    // The order of these calls must match PageIndex, whose values are used as tab indexes:
    // Playback is added second and PAGE_PLAYBACK is 1.
    m_pSheet->addTab(m_pPlay, "Playback");
    m_pSheet->addTab(m_pCfg, "Config");
    m_pSheet->addTab(m_pMap, "Map");
    m_pSheet->setGeometry(m_nSideMargin / 2, 0, qMax(0, width() - m_nSideMargin), height());
    // Live comes last, so it is the current page when the sheet is shown.
    for (int page : {PAGE_CONFIG, PAGE_PLAYBACK, PAGE_MAP, PAGE_LIVE})
        m_pSheet->setCurrentIndex(page);
    m_pSheet->show();
    m_pSheet->TabCtrl()->SetMinTabWidth(MIN_TAB_WIDTH);
    m_pLive->SetInitialised();
    m_pSheet->setCurrentIndex(PAGE_LIVE);
    // The first start opens on the server search of the Config page.
    if (ReadParamInt(Context().DB(), "MFirstRun", 0) == 0) {
        ActivatePage(PAGE_CONFIG);
        // The zero timer runs the command once control is back in the event loop; m_pCfg as
        // context drops it if the page is deleted first.
        QTimer::singleShot(0, m_pCfg, [this] { m_pCfg->ServerManagementCommand(CMD_SERVER_MANAGEMENT_FIRST_RUN); });
        // Written without waiting for the command, so the next start finds 1 and opens on Live.
        WriteParamInt(Context().DB(), "MFirstRun", 1);
    }
    if (!m_bMenuFilled) {
        if (fillLanguageMenu)
            fillLanguageMenu();
        m_bMenuFilled = 1;
        Relabel();
    }
    Context().bCtrlMsgEnabled = 1;
}

void CQmCMSView::Relabel()
{
    // Before OnInitialUpdate there is no menu bar, so only the titles and page texts are set.
    if (m_pMenuBar) {
        CLanguage::TranslateMenu(m_pMenuBar, L"MENU", nullptr);
        m_pMenuBar->update();
    }
    m_pSheet->SetPageTitle(PAGE_LIVE, clientui::Prompt(L"600002", L"Live View"));
    m_pSheet->SetPageTitle(PAGE_PLAYBACK, clientui::Prompt(L"600003", L"Playback"));
    m_pSheet->SetPageTitle(PAGE_MAP, clientui::Prompt(L"600004", L"Map"));
    m_pSheet->SetPageTitle(PAGE_CONFIG, clientui::Prompt(L"600042", L"Config"));
    m_pLive->ReloadLanguage();
    m_pPlay->ApplyLanguage();
    m_pCfg->ApplyLanguage();
}

int CQmCMSView::ActivePage() const
{
    return m_pSheet->currentIndex();
}

void CQmCMSView::ActivatePage(int page)
{
    m_pSheet->setCurrentIndex(page);
}

bool CQmCMSView::LiveOrPlaybackActive() const
{
    int page = ActivePage();
    return page == PAGE_LIVE || page == PAGE_PLAYBACK;
}

// ---- device notifications --------------------------------------------------------------

void CQmCMSView::Broadcast(int kind, int id, bool config)
{
    // Config is told only on request: server state and server changes pass true, camera and stream
    // changes false. The Playback tab may drop a kind that its page hears from the frame itself.
    m_pLive->NotifyDeviceChange(kind, id);
    m_pPlay->UpdateTreeCtrl(kind, id);
    m_pMap->UpdateTreeCtrl(kind, id);
    if (config)
        m_pCfg->UpdateTreeCtrl(kind, id);
}

void CQmCMSView::GroupAdded(int groupId, const QString &name)
{
    m_pLive->AddGroupToTree(groupId, name);
    m_pCfg->AddGroupToTree(groupId, name);
    m_pMap->AddGroupToTree(groupId, name);
}

void CQmCMSView::GroupRenamed(int groupId, const QString &name)
{
    m_pLive->RenameGroupInTree(groupId, name);
    m_pCfg->RenameGroupInTree(groupId, name);
    m_pMap->RenameGroupInTree(groupId, name);
}

void CQmCMSView::GroupRemoved(int groupId)
{
    m_pCfg->DeleteGroupFromTree(groupId);
    m_pMap->DeleteGroupFromTree(groupId);
}

void CQmCMSView::ServerAdded(int groupId, int serverId, const QString &name)
{
    m_pLive->AddServerToTree(groupId, serverId, name);
    m_pCfg->AddServerToTree(groupId, serverId, name);
    m_pMap->AddServerToTree(groupId, serverId, name);
}

void CQmCMSView::ServerRenamed(int serverId, const QString &name)
{
    m_pLive->RenameServerInTree(serverId, name);
    m_pCfg->RenameServerInTree(serverId, name);
    m_pMap->RenameServerInTree(serverId, name);
}

void CQmCMSView::ServerRemoved(int groupId, int serverId)
{
    m_pCfg->DeleteServerFromTree(groupId, serverId);
    m_pMap->DeleteServerFromTree(groupId, serverId);
}

void CQmCMSView::ServerMoved(int serverId, int oldGroupId, int newGroupId)
{
    m_pLive->MoveServerInTree(serverId, oldGroupId, newGroupId);
    m_pCfg->MoveServerInTree(serverId, oldGroupId, newGroupId);
    m_pMap->MoveServerInTree(serverId, oldGroupId, newGroupId);
}

void CQmCMSView::ChannelAdded(int serverId, int channelId, int image)
{
    m_pLive->AddCameraToTree(serverId, channelId, image);
    m_pMap->AddCameraToTree(serverId, channelId, image);
}

void CQmCMSView::ChannelRemoved(int serverId, int channelId)
{
    (void)serverId;
    m_pMap->DeleteCameraFromTree(channelId);
}

void CQmCMSView::NotifyServerCamerasChanged(int serverId)
{
    Broadcast(1, serverId, false);
}

void CQmCMSView::NotifyChannelStreamChanged(int channelId)
{
    Broadcast(2, channelId, false);
}

void CQmCMSView::NotifyServerState(int serverId, int state)
{
    // The states -1, 0 and 1 become kinds 5, 6 and 7. Without the check a state of 2 would give 6
    // + 2 = 8, the kind of a changed server.
    if (state < -1 || state > 1)
        return;
    Broadcast(6 + state, serverId, true);
}

void CQmCMSView::NotifyServerChanged(int serverId)
{
    Broadcast(8, serverId, true);
}

void CQmCMSView::ChannelNotice(int channelId)
{
    m_pLive->NotifyDeviceChange(3, channelId);
}

void CQmCMSView::ChannelUpdate(int channelId)
{
    // Same pages and order as Broadcast(4, channelId, false), with a trace line between them that
    // tells how far an update got.
    cv_debug_print("channel update %d: live", channelId);
    m_pLive->NotifyDeviceChange(4, channelId);
    cv_debug_print("channel update %d: playback", channelId);
    m_pPlay->UpdateTreeCtrl(4, channelId);
    cv_debug_print("channel update %d: map", channelId);
    m_pMap->UpdateTreeCtrl(4, channelId);
    cv_debug_print("channel update %d: done", channelId);
}

void CQmCMSView::CameraAlarm(int channelId, int on)
{
    m_pLive->OnCameraAlarm(channelId, on);
    m_pPlay->SetCameraAlarmState(channelId, on);
    m_pMap->SetCameraAlarmState(channelId, on);
}

void CQmCMSView::RecordState(int channelId, int state)
{
    m_pLive->SetCameraIndicatorState(channelId, state);
}

void CQmCMSView::SetChannelTreeImage(int channelId, int image)
{
    m_pLive->SetCameraTreeState(channelId, image);
    // The Playback tab only records this call; it changes no icon there.
    m_pPlay->SetCameraStatusIcon(channelId, image);
    m_pMap->SetCameraStatusIcon(channelId, image);
}

// ---- page operations -------------------------------------------------------------------

void CQmCMSView::GotoServerConfig(int serverId)
{
    ActivatePage(PAGE_CONFIG);
    m_pCfg->ShowSrvCfgPage(serverId);
}

void CQmCMSView::GotoServerManagement(int argument)
{
    ActivatePage(PAGE_CONFIG);
    m_pCfg->ShowNvrDevManagement(argument);
}

void CQmCMSView::PlaySelectedCamera(int a, int b)
{
    m_pPlay->SearchRecordFiles(a, b, 0);
}

void CQmCMSView::SearchPlaybackFiles(int a, int b, int c, int d)
{
    m_pPlay->RequestMonthSearch(a, b, c, d);
}

void CQmCMSView::StartCarousel()
{
    ClientDebugPrint(1, "\n\n\n================START CAROUSEL ==================");
    // The flag is set only if the page reports a start; a refused one leaves its old value.
    if (m_pLive->StartCarousel())
        Context().bCarouselRunning = 1;
    ClientDebugPrint(1, "\n\n\n================START CAROUSEL1 ==================");
}

void CQmCMSView::StartCarouselPlan(const std::vector<int> &channels, int seconds)
{
    ClientDebugPrint(1, "\n\n\n================START CAROUSEL PLAN ==================");
    if (m_pLive->StartCarouselPlan(channels, seconds))
        Context().bCarouselRunning = 1;
}

void CQmCMSView::StopCarousel()
{
    ClientDebugPrint(1, "\n\n\n================STOP CAROUSEL ==================");
    // Cleared before the page stops, so code that runs during the stop already sees the carousel
    // as ended.
    Context().bCarouselRunning = 0;
    m_pLive->StopCarousel();
    ClientDebugPrint(1, "\n\n\n================STOP CAROUSEL1 ==================");
}

void CQmCMSView::NextPage()
{
    m_pLive->NextPage();
}

void CQmCMSView::PrevPage()
{
    m_pLive->PrevPage();
}

void CQmCMSView::ApplyPaneCount()
{
    if (ActivePage() == PAGE_LIVE) {
        // A maximised pane is given up before the panes are laid out again. On Config and Map
        // nothing is done.
        m_pLive->ClearMaximizedPane();
        m_pLive->PositionControls();
    } else if (ActivePage() == PAGE_PLAYBACK) {
        m_pPlay->ResetMaximizedView();
        m_pPlay->PositionControls();
    }
}

void CQmCMSView::RepositionLivePanes()
{
    // Unlike ApplyPaneCount, this does not clear a maximised pane.
    if (ActivePage() == PAGE_LIVE)
        m_pLive->PositionControls();
}

void CQmCMSView::LayoutSideBar()
{
    if (ActivePage() == PAGE_LIVE)
        m_pLive->LayoutSideBar();
}

void CQmCMSView::EnterFullScreen()
{
    if (ActivePage() == PAGE_LIVE)
        m_pLive->EnterFullScreen();
    else if (ActivePage() == PAGE_PLAYBACK)
        m_pPlay->EnterFullScreen();
    // Set whichever page is active: on Config or Map it is the only change made.
    Context().bFullScreen = 1;
}

void CQmCMSView::LeaveFullScreen()
{
    if (ActivePage() == PAGE_LIVE)
        m_pLive->ExitFullScreen();
    else if (ActivePage() == PAGE_PLAYBACK)
        m_pPlay->ExitFullScreen();
    Context().bFullScreen = 0;
}

void CQmCMSView::SaveViewAsFavourite()
{
    int item = m_pLive->AddNewFavorites();
    if (item < 0)
        return;
    // With 2 current and 5 new, item 2 is unmarked, then 5 is marked and saved. The first
    // favourite finds -1 and has nothing to unmark.
    if (m_nCurrentFavourite >= 0)
        m_pLive->MarkFavoritesItem(m_nCurrentFavourite, 0);
    m_nCurrentFavourite = item;
    m_pLive->MarkFavoritesItem(item, 1);
    m_pLive->SaveViewToFavorites(item);
}

void CQmCMSView::RequestLiveRefresh()
{
    m_pLive->SetRefreshOnActivation();
}

void CQmCMSView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Same sum as in OnInitialUpdate, to be changed together: at width 800 and margin 4 the sheet
    // starts at 2 and is 796 wide; qMax keeps a view narrower than the margin from giving a
    // negative width.
    m_pSheet->setGeometry(m_nSideMargin / 2, 0, qMax(0, width() - m_nSideMargin), height());
    update();
}

void CQmCMSView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    QColor face = palette().color(QPalette::Window);
    // Paints the two strips the sheet leaves free, at width 800 the columns 0 to 1 and 798 to 799.
    p.fillRect(0, 0, m_nSideMargin / 2, height(), face);
    p.fillRect(width() - m_nSideMargin / 2, 0, m_nSideMargin / 2, height(), face);
}

} // namespace deskview
