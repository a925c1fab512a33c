// The Configuration page's right side for one server: a title strip, a strip
// of tab buttons, the content area with the shown tab's page, and the shared
// Apply. It decides whether the server may be configured (on line, an
// account there that is read and no viewer); otherwise the content area says
// why ("Server is offline!", "Permission denied.") and the page is disabled.
// One tab page exists at a time: made when its tab shows, deleted when
// another tab, another state or no server is shown. UI thread only.
#ifndef CLIENTUI_CSRVCFGPAGE_H
#define CLIENTUI_CSRVCFGPAGE_H

#include <functional>

#include <QTimer>
#include <QWidget>

#include "ConfigPageRules.h"
#include "LivePaging.h"
#include "SrvCfgHost.h"
#include "SrvCfgRules.h"

class QLabel;
class QPushButton;

namespace clientcore {
class CMainFrame;
class CRecordDownload;
}

namespace clientui {

class CMotionDecDlg;

enum SrvCfgPageIds {
    IDC_SRVCFG_TITLE = 1074,
    IDC_SRVCFG_CONTENT = 1019,
    IDC_SRVCFG_APPLY = 1090,
};

#define SRVCFG_TIMER 1001
#define SRVCFG_TIMER_MS 500
// Where the page's own controls sit: the content area keeps its height,
// Apply its place; the page is never laid out narrower or shorter than them.
#define SRVCFG_CONTENT_HEIGHT 410
#define SRVCFG_APPLY_LEFT 640
#define SRVCFG_APPLY_TOP 515
#define SRVCFG_APPLY_WIDTH 90
#define SRVCFG_APPLY_HEIGHT 28

// A tab's page as the page holds it: save is the page's save for Apply
// (1 written, 0 refused), unset for tabs Apply does not reach.
struct SrvCfgChild {
    QWidget *widget = nullptr;
    std::function<int()> save;
};
// Makes the page of a tab (1..8) for a server, as a child of parent; the
// host is handed over before it shows.
using SrvCfgTabMaker =
    std::function<SrvCfgChild(int tab, clientcore::CMainFrame &frame, int serverId, QWidget *parent, SrvCfgHost *host)>;

class CSrvCfgPage : public QWidget, public SrvCfgHost {
    Q_OBJECT

public:
    // serverId -1: made before any server was chosen; tab: the first tab shown.
    CSrvCfgPage(clientcore::CMainFrame &frame, int serverId, int tab, QWidget *parent = nullptr);
    ~CSrvCfgPage() override;

    // ---- what the Configuration page calls ----------------------------------------------
    // id taken only above 0; tab -1 keeps the current one. Reads the server
    // again and decides what is shown.
    void SetServer(int serverId, int tab);
    // state 0 a tab clicked, 1 decided on line, -1 off line, -2 refused.
    void ShowSubPage(int tab, int state);
    // The server's cameras were reloaded: the shown tab reads them again.
    void RefreshCurrentPage();
    void ResizeControls();
    bool NeedVScroll(int height) const;
    bool NeedHScroll(int width) const;
    // The Configuration page became active or was left.
    void OnActivatePage();
    void OnDeactivatePage();
    void ApplyLanguage();
    // The server goes: its tab page (and what the page holds of it) goes now.
    void ReleaseServer();

    // ---- Apply, OK (Enter), Cancel (Escape) ---------------------------------------------
    void OnApply();
    void OnOK();
    void OnCancel();

    // ---- what a tab page asks of its host -----------------------------------------------
    void EnableApply(bool enable) override;
    void ClearSaveOk() override;
    void RequestLiveRefresh() override;

    // Timer 1001's clock (tests step it); a real 50 ms poll drives it.
    void SetClock(clientcore::CLivePageTimers::Clock clock) { m_Timers.SetClock(std::move(clock)); }
    // The maker of the tabs' pages; unset, the page's own.
    void SetTabMaker(SrvCfgTabMaker maker) { m_Maker = std::move(maker); }
    // The download queue the record file tab (7) works with; without one
    // that tab shows what it lacks.
    void SetDownloadQueue(clientcore::CRecordDownload *queue) { m_pDownloads = queue; }

    int Server() const { return m_nServer; }
    int CurrentTab() const { return m_nTab; }
    int SaveOk() const { return m_bSaveOk; }
    clientcore::SrvPageState State() const { return m_State; }
    // What the content area says.
    QString Text() const;
    QString Title() const;
    QWidget *Child() const { return m_Child.widget; }
    // The motion tab's page while it is shown, else NULL.
    CMotionDecDlg *MotionPage() const;
    QPushButton *ApplyButton() const { return m_pApply; }
    QPushButton *TabButton(int tab) const;
    QLabel *Content() const { return m_pContent; }
    int HScrollUnit() const { return m_nHUnit; }
    int VScrollUnit() const { return m_nVUnit; }

signals:
    // WM_LIVE_REOPEN_STREAMS: the Live page reopens its occupied panes' streams.
    void liveReopenStreams();
    // The Live page reopens its streams when next shown (a camera was edited).
    void liveRefreshRequested();
    // The page ended itself (QDialog::Accepted or Rejected) and is hidden.
    void pageEnded(int result);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void CloseChild();
    void MarkTab(int tab, bool shown);
    void AskForDatabase();
    void OnTimer();
    void EndPage(int result);

    clientcore::CMainFrame &m_Frame;
    int m_nServer;
    int m_nInitialTab;
    int m_nTab = 0;
    int m_bSaveOk = 1;
    int m_nHUnit = 1;
    int m_nVUnit = 1;
    clientcore::SrvPageState m_State = clientcore::SrvPageState::Offline;
    SrvCfgChild m_Child;
    SrvCfgTabMaker m_Maker;
    clientcore::CRecordDownload *m_pDownloads = nullptr;
    clientcore::CLivePageTimers m_Timers;
    QTimer m_Poll;
    QLabel *m_pTitle;
    QLabel *m_pContent;
    QPushButton *m_pApply;
    std::vector<QPushButton *> m_Tabs;   // strip order, "File" last
};

// The page of a tab as this version has it (placeholders for the tabs that
// are still to come).
SrvCfgChild MakeSrvCfgTab(int tab, clientcore::CMainFrame &frame, int serverId, QWidget *parent, SrvCfgHost *host,
                          clientcore::CRecordDownload *downloads);

} // namespace clientui

#endif
