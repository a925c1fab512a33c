// The Playback page (CPlayDlg): the device tree, the day search panel, the
// time axis over the time-bar list and the pane area, around the page's core
// (CPlaybackPage), which holds every rule. The main window makes it with its
// frame and puts it in the Playback tab. The pane area holds one pane widget
// (CLivePlayViewDlg) per pane record, and the control bar in synchronised mode.
#ifndef CLIENTUI_CPLAYDLG_H
#define CLIENTUI_CPLAYDLG_H

#include <map>
#include <memory>
#include <string>

#include <QTreeWidget>
#include <QWidget>

#include "CPlaybackPage.h"

namespace clientcore {
class CMainFrame;
class CMySQLConfig;
class CPlaybackSource;
}

namespace clientui {

class CLivePlayViewDlg;
class CPlaySearchOneDay;
class CSynchronismPlayCtrl;
class CTimerListCtrl;
class CTimerShaftControl;
class CToolbarDlg;

#define IDC_PLAY_TREE 906
#define IDC_PLAY_TIMEBARS 938
#define IDC_PLAY_TIMEAXIS 1050
#define ID_PLAY_ROW_EXPORT 32030
#define PLAY_TREE_RGB 229, 237, 240
#define PLAY_PANEL_RGB 42, 44, 46

class CPlayDlg : public QWidget {
    Q_OBJECT

public:
    // The page of the program: it reads through the frame's registry and
    // server databases and follows the frame's device and server events.
    explicit CPlayDlg(clientcore::CMainFrame &frame, QWidget *parent = nullptr);
    // The page over any source (tests); localDb holds the settings.
    CPlayDlg(clientcore::CPlaybackSource &source, clientcore::CMySQLConfig *localDb, QWidget *parent = nullptr,
             const std::string &programFolder = std::string());
    ~CPlayDlg() override;

    clientcore::CPlaybackPage &Core() { return *m_pCore; }
    QTreeWidget *Tree() const { return m_pTree; }
    CPlaySearchOneDay *SearchPanel() const { return m_pPanel; }
    CTimerShaftControl *TimeAxis() const { return m_pAxis; }
    CTimerListCtrl *TimeBars() const { return m_pList; }
    QWidget *PaneArea() const { return m_pPaneArea; }
    CSynchronismPlayCtrl *ControlBar() const { return m_pBar; }
    // The pane widget of a pane record, NULL when it has none.
    CLivePlayViewDlg *PaneWidget(const clientcore::PlayPane *pane) const;
    // The tiles' surface (TILE_RASTER or TILE_GL) of panes made from now on.
    void SetRenderMode(int mode) { m_nRenderMode = mode; }

    // ---- the recording export ---------------------------------------------------------------
    // A pane showing a server camera exports it (the modal "Backup Setting");
    // one playing a local file says "Fail!".
    static bool MayExport(const clientcore::PlayPane *pane);
    void OpenExport(const clientcore::PlayPane *pane);
    // The time-bar row's menu: "Export" for its pane.
    void OnRowMenu(int row, QPoint point);

    // ---- layout, full screen, swap and zoom --------------------------------------
    void RepositionViews();
    void EnterFullScreen();
    void ExitFullScreen();
    bool IsFullScreen() const { return m_bFullScreen; }
    // The panes under two global points change places.
    bool SwapViewsAt(const QPoint &a, const QPoint &b);
    // One wheel step over the current pane (global point): the zoom factor after it.
    double WheelZoom(const QPoint &global, bool up);
    double ZoomFactor() const;

    // The view's calls.
    void ApplyLanguage();
    void OnSetActive(CToolbarDlg *toolbar);
    void OnKillActive(CToolbarDlg *toolbar);
    void UpdateTreeCtrl(int code, int id);
    // The tree built again from the registry (after the frame has read it).
    void ReloadTree();
    // The layout buttons: pane count, then the maximised state off and a relayout.
    void SetPaneCount(int count);
    // The tree item of a node (tests click it).
    QTreeWidgetItem *ItemOf(const clientcore::PlayTreeNode *node) const;
    // The list's scale taken from the axis (0x503 and 0x504).
    void SyncListToAxis();

    // The tree's right-click menu of a node (NULL: empty space): "Local
    // File" offers "&Import" (32897), a backup "Open local path" (32901) and
    // "&Delete" (32898); other items none. {command, text} in order.
    static std::vector<std::pair<int, QString>> TreeMenuItems(const clientcore::PlayTreeNode *node);
    // Shows the menu at the global point and runs the chosen command.
    void OnTreeRClick(clientcore::PlayTreeNode *node, const QPoint &global);
    // One of the menu's commands on the node.
    void RunTreeCommand(clientcore::PlayTreeNode *node, int command);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void Build(const std::string &programFolder);
    void ConnectFrame(clientcore::CMainFrame &frame);
    void RefreshTree();
    void RefreshRows();
    void PlaceControls();
    void OnListWheel(int x, int delta);
    void OnMessage(const QString &id);

    clientcore::CMainFrame *m_pFrame = nullptr;
    std::unique_ptr<clientcore::CPlaybackSource> m_pOwnSource;
    std::unique_ptr<clientcore::CamlinkPlaybackCameras> m_pCameras;   // outlives the core's close
    std::unique_ptr<clientcore::CPlaybackPage> m_pCore;
    QTreeWidget *m_pTree = nullptr;
    CPlaySearchOneDay *m_pPanel = nullptr;
    CTimerShaftControl *m_pAxis = nullptr;
    CTimerListCtrl *m_pList = nullptr;
    QWidget *m_pPaneArea = nullptr;
    CSynchronismPlayCtrl *m_pBar = nullptr;
    std::map<const clientcore::PlayPane *, CLivePlayViewDlg *> m_PaneWidgets;
    int m_nRenderMode = 0;
    bool m_bFullScreen = false;
    QWidget *m_pSavedParent = nullptr;
    int m_nSavedIndex = -1;
    QRect m_SavedGeometry;
    double m_dZoom = 1.0;           // without a client context
};

} // namespace clientui

#endif
