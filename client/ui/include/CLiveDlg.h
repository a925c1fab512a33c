// The Live page: the device tree at the left (cameras are dragged from it
// onto panes or double-clicked into the first free one; a favourite is
// double-clicked to be shown) and the grid of 1 to 64 panes right of it,
// built by the grid's rules (CLiveGrid). It owns the page's workers
// (MakeLiveWorkers) and is what they see of the panes (ILivePanes): their
// pane effects arrive as queued calls, the work they wait for runs through
// RunOnUiThread, and the snapshot of shown and selected channels is
// published under a lock whenever it changes. It joins the side bar's tree
// to its favourites.
//
// Threads: the UI thread for everything but the ILivePanes calls marked "any
// thread". The workers start when the page is made and stop first when it
// goes, before any pane.
#ifndef CLIENTUI_CLIVEDLG_H
#define CLIENTUI_CLIVEDLG_H

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include <QPointer>
#include <QRect>
#include <QThreadPool>
#include <QTimer>
#include <QWidget>

#include "LiveGrid.h"
#include "LivePaneRules.h"
#include "LivePanes.h"

struct IpcDevInfo;
struct NvrChannelRow;
class QTreeWidgetItem;

namespace clientcore {
class CMainFrame;
class CamlinkTileCamera;
class ITileCamera;
} // namespace clientcore

namespace clientui {

class CDragTreeCtrl;
class CLiveFavorites;
class CLivePaging;
class CLiveSideBar;
class CScreenSaverInhibit;
class CLiveViewDlg;

#define IDC_LIVE_TREE 906
#define LIVE_STRIP_RGB 120, 160, 239
#define LIVE_STRIP_WIDTH 20

// The tree items' kinds (item data role).
enum LiveTreeKind { LIVE_ITEM_GROUP = 1, LIVE_ITEM_SERVER = 2, LIVE_ITEM_CAMERA = 3 };

class CLiveDlg : public QWidget, public clientcore::ILivePanes {
    Q_OBJECT

public:
    // paneCount reads the frame's live pane count (MViewNum); workers makes
    // the page's workers (MakeLiveWorkers when empty).
    CLiveDlg(clientcore::CMainFrame &frame, std::function<int()> paneCount, QWidget *parent = nullptr,
             clientcore::LiveWorkersFactory workers = nullptr);
    ~CLiveDlg() override;

    // ---- ILivePanes --------------------------------------------------------------
    clientcore::LivePanesSnapshot Snapshot() const override;
    void PostStopForReconnect(int channelId) override;
    void PostStartVideo(int channelId) override;
    void PostStartListening(int channelId) override;
    void PreparePanes(const std::vector<clientcore::LivePaneSetup> &panes) override;
    void RemoveChannelFromPanes(int channelId) override;
    void RemoveServerFromTree(int serverId) override;
    void RemoveGroupFromTree(int groupId) override;
    bool RunOnUiThread(const std::function<void()> &work, const std::atomic<int> &run) override;

    // ---- the page as the view drives it -----------------------------------------
    void OnSetActive();
    void OnKillActive();
    // The workers stop (the close's first step); the panes stay until the page goes.
    void StopWorkers();
    void PositionControls();
    void ClearMaximizedPane() { m_Grid.ClearMaximized(); }
    void RelayoutPanes(bool restart);
    void EnterFullScreen();
    void ExitFullScreen();
    bool IsFullScreen() const;
    // The tree brought in line with the frame's registry.
    void ReloadTree();
    // 1 when the channel's camera item was found.
    int OnCameraAlarm(int channelId, int on);
    // 0x600: every shown pane with a channel selected in turn and started.
    void RefreshPanes();
    // The device tree, its folders, menus, notifications and alarm pop-ups.
    CLiveSideBar *SideBar() const { return m_pSideBar; }

    // ---- the grid ----------------------------------------------------------------
    clientcore::CLiveGrid &Grid() { return m_Grid; }
    CLiveViewDlg *PaneAt(int index) const;
    CLiveViewDlg *SelectedPane() const;
    CLiveViewDlg *PaneOfChannel(int channelId) const;
    CLiveViewDlg *FindPaneAtPoint(const QPoint &global) const;
    void SelectPane(CLiveViewDlg *pane);
    void SwapPanesAt(const QPoint &from, const QPoint &to);
    void ToggleMaximize(CLiveViewDlg *pane);
    // Puts a channel into a pane (the server's camera row gives name and address).
    bool ShowChannelInPane(int channelId, CLiveViewDlg *pane);
    void DropCameraOnPane(int channelId, const QPoint &global);
    void OnTreeDrop(QTreeWidgetItem *item, const QPoint &global);
    void OnTreeDblClk(QTreeWidgetItem *item);
    bool IsPointInPaneArea(const QPoint &global) const;
    // The pane menu's group commands.
    void RemoveAllCameras();
    void SetAllStretch();
    void SetAllNativeAspect();
    void SetAllAudio(bool on);
    void ListenOnly(int channelId, bool others);
    // A pane forgets its channel: the view lists lose it.
    void ForgetChannel(CLiveViewDlg *pane, int channelId);
    void PaneDestroyed(CLiveViewDlg *pane);

    // ---- what panes read ---------------------------------------------------------
    clientcore::CMainFrame &Frame() const { return m_Frame; }
    int RenderMode() const { return m_nRenderMode; }
    bool ChannelRow(int channelId, NvrChannelRow *row) const;
    // The channel's row says it may be shown; a disabled one says so to the user.
    bool EnabledChannel(int channelId);
    // The server's camera row of a channel (connected servers only).
    bool CameraRow(int channelId, IpcDevInfo *row) const;
    clientcore::CLiveTalkLine &TalkLine() { return m_Talk; }
    // A camera CGI request run on the page's query threads; done gets its
    // answer on the UI thread unless the page has gone.
    void RunCameraQuery(std::function<std::string()> query, std::function<void(const std::string &)> done);
    // A folder for the shell: opened soon, while the page is not full screen.
    void RequestShellOpen();
    void PublishSnapshot();
    QWidget *Tree() const;

    // The camera of a channel for its pane (tests give their own); the
    // default takes it from the live camera manager.
    void SetCameraSource(std::function<clientcore::ITileCamera *(int channelId)> source);
    clientcore::ITileCamera *CameraOf(int channelId);

    // Paging, carousel, server and group drops; the favourites.
    CLivePaging &Paging() const { return *m_pPaging; }
    CLiveFavorites &Favorites() const { return *m_pFavorites; }

signals:
    // A channel gone for good, before its camera adapter goes: other viewers
    // of it (the live screens) let it go now.
    void channelRemoving(int channelId);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    friend class CLivePaging;
    CLiveViewDlg *MakePane();
    void ShellOpenStep();
    void AddTreeItems();
    // The tree's favourites entries and menus follow the page's favourites.
    void JoinFavoritesToTree();
    int Side() const;
    QRect GridAreaRect() const;
    void ApplyToChannel(int channelId, const std::function<void(CLiveViewDlg *)> &effect);
    void QueryRelayState(int channelId);

    clientcore::CMainFrame &m_Frame;
    std::function<int()> m_PaneCount;
    int m_nRenderMode = 0;
    clientcore::CLiveGrid m_Grid;
    CLiveSideBar *m_pSideBar = nullptr;
    CDragTreeCtrl *m_pTree = nullptr;      // the side bar's
    std::unique_ptr<CScreenSaverInhibit> m_pInhibit;
    clientcore::CLiveTalkLine m_Talk;
    std::unique_ptr<clientcore::ILiveWorkers> m_pWorkers;
    bool m_bActive = false;
    bool m_bFullScreen = false;
    QPointer<QWidget> m_pSavedParent;
    QRect m_SavedGeometry;
    QTimer m_ShellTimer;
    QThreadPool m_Cgi;   // the camera CGI's queries, off the UI thread

    mutable std::mutex m_SnapshotLock;   // guards m_Snapshot
    clientcore::LivePanesSnapshot m_Snapshot;

    std::function<clientcore::ITileCamera *(int)> m_CameraSource;
    std::map<int, std::unique_ptr<clientcore::CamlinkTileCamera>> m_Adapters;
    QPoint m_LastWheel;
    CLivePaging *m_pPaging = nullptr;        // children of the page
    CLiveFavorites *m_pFavorites = nullptr;
};

} // namespace clientui

#endif
