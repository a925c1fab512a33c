// The main window's view: the sheet of the four pages (Live, Playback,
// Config, Map) and the frame's way to them. It broadcasts the device
// notifications to the pages, forwards alarms, icons and page operations,
// and at its first update opens the control-message gate. It only forwards.
//
// Device notifications (kind, id): 1 a server's cameras switched (server),
// 2 a channel's stream mode (channel), 3 a channel notice for the Live page
// (channel), 4 a channel updated (channel), 5/6/7 a server's state became
// -1/0/1 (server), 8 a server changed (server, -1 all).
#ifndef DESKVIEW_CQMCMSVIEW_H
#define DESKVIEW_CQMCMSVIEW_H

#include <functional>
#include <vector>

#include <QWidget>

class QMenuBar;

namespace clientui {
class CCORPropertySheet;
}

namespace deskview {

class CCfgDlg;
class CLiveTab;
class CMapDlg;
class CPlaybackTab;

enum PageIndex { PAGE_LIVE = 0, PAGE_PLAYBACK = 1, PAGE_CONFIG = 2, PAGE_MAP = 3 };
enum ViewLockState { VIEW_UNLOCKED = 1, VIEW_LOCKED = 2 };

#define CMD_SERVER_MANAGEMENT_FIRST_RUN 32920
// The narrowest a page's tab gets.
#define MIN_TAB_WIDTH 72

class CQmCMSView : public QWidget {
    Q_OBJECT

public:
    explicit CQmCMSView(QWidget *parent = nullptr);

    // Once, after the frame has its menu: builds the sheet, the first-run
    // step, the language menu (through the frame's fill callback), relabel,
    // the gate, the monitor layout.
    void OnInitialUpdate(QMenuBar *menuBar, const std::function<void()> &fillLanguageMenu);
    // The menu again from section "MENU", the four tab titles, each page's texts.
    void Relabel();

    CLiveTab *Live() const { return m_pLive; }
    CPlaybackTab *Playback() const { return m_pPlay; }
    CCfgDlg *Config() const { return m_pCfg; }
    CMapDlg *Map() const { return m_pMap; }
    clientui::CCORPropertySheet *Sheet() const { return m_pSheet; }
    int ActivePage() const;
    void ActivatePage(int page);
    bool LiveOrPlaybackActive() const;
    int LockState() const { return m_nLockState; }
    void SetLockState(int state) { m_nLockState = state; }

    // ---- device notifications ----------------------------------------------------
    void NotifyServerCamerasChanged(int serverId);            // kind 1
    void NotifyChannelStreamChanged(int channelId);           // kind 2
    void NotifyServerState(int serverId, int state);          // kinds 5, 6, 7
    void NotifyServerChanged(int serverId);                   // kind 8
    void ChannelNotice(int channelId);                        // kind 3
    void ChannelUpdate(int channelId);                        // kind 4
    void CameraAlarm(int channelId, int on);
    void RecordState(int channelId, int state);
    void SetChannelTreeImage(int channelId, int image);
    int SetChannelStatus(int channelId, int status) { (void)channelId; (void)status; return 1; }

    // ---- tree changes ----------------------------------------------------------------
    // The Playback page hears these from the frame itself; the Live page's
    // removals go through its removal queue; the Config tree has no cameras.
    void GroupAdded(int groupId, const QString &name);                 // Live, Config, Map
    void GroupRenamed(int groupId, const QString &name);               // Live, Config, Map
    void GroupRemoved(int groupId);                                    // Config, Map
    void ServerAdded(int groupId, int serverId, const QString &name);  // Live, Config, Map
    void ServerRenamed(int serverId, const QString &name);             // Live, Config, Map
    void ServerRemoved(int groupId, int serverId);                     // Config, Map
    void ServerMoved(int serverId, int oldGroupId, int newGroupId);    // Live, Config, Map
    void ChannelAdded(int serverId, int channelId, int image);         // Live, Map
    void ChannelRemoved(int serverId, int channelId);                  // Map

    // ---- page operations -----------------------------------------------------------
    void GotoServerConfig(int serverId);
    void GotoServerManagement(int argument);
    void PlaySelectedCamera(int a, int b);
    void SearchPlaybackFiles(int a, int b, int c, int d);
    void StartCarousel();
    // A plan's cameras in turn every seconds (the plan list's Start).
    void StartCarouselPlan(const std::vector<int> &channels, int seconds);
    void StopCarousel();
    void NextPage();
    void PrevPage();
    void ApplyPaneCount();
    void RepositionLivePanes();
    void LayoutSideBar();
    void EnterFullScreen();
    void LeaveFullScreen();
    void SaveViewAsFavourite();
    void RequestLiveRefresh();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void Broadcast(int kind, int id, bool config);

    int m_nSideMargin = 4;
    int m_bMenuFilled = 0;
    clientui::CCORPropertySheet *m_pSheet;
    CLiveTab *m_pLive;
    CPlaybackTab *m_pPlay;
    CMapDlg *m_pMap;
    CCfgDlg *m_pCfg;
    int m_nLockState = VIEW_UNLOCKED;
    int m_nCurrentFavourite = -1;
    QMenuBar *m_pMenuBar = nullptr;
};

} // namespace deskview

#endif
