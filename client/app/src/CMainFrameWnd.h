// The main window: the skinned frame with the menu, the live-view toolbar
// along its top and the view with its pages. It holds the frame's core
// (server databases, server link, control-message consumer, device service),
// runs the start-up wait before it shows, and carries out the menu and
// toolbar commands, the pane counts, the lock, the language switch and the
// close sequence (a confirmation, then the gate closed and drained, the open
// dialogs ended, and a second pass that lets the window go).
//
// Everything here runs on the window thread; the core's threads reach it only
// through its event objects' queued signals.
#ifndef DESKVIEW_CMAINFRAMEWND_H
#define DESKVIEW_CMAINFRAMEWND_H

#include <map>
#include <memory>

#include <QCursor>
#include <QTimer>

#include "CMainFrame.h"
#include "CLiveForMultiScreen.h"
#include "CSkinFrameWnd.h"
#include "ServerAccess.h"

class QAction;
class QActionGroup;
class QMenu;
class QMenuBar;
class QMouseEvent;

namespace clientui {
class CMonitorRelayout;
class CToolbarDlg;
}

namespace deskview {

class CQmCMSView;

// The command ids of the menu and the toolbar.
enum FrameCommands {
    ID_APP_ABOUT = 57664,
    ID_APP_EXIT = 57665,
    ID_FILE_LOCK = 32809,
    ID_TB_LOCK = 904,
    ID_DEVICE_SEARCH = 32857,
    ID_CHANGE_PASSWORD = 32878,
    ID_LOCAL_SETTING = 32851,
    ID_MULTI_MONITOR = 32859,
    ID_LOG_MANAGEMENT = 32885,
    ID_LOG_MANAGEMENT2 = 32879,
    ID_ONLINE_HELP = 32884,
    ID_CAROUSEL_SETTINGS = 32850,
    ID_TB_FULLSCREEN = 900,
    ID_TB_SYNC = 912,
    ID_TB_HIDE_PTZ = 944,
    ID_TB_PANE_TOOLBAR = 1002,
    ID_TB_SERVER_MANAGEMENT = 1003,
    ID_SERVER_MANAGEMENT = 32876,
    ID_TB_NEXT_PAGE = 1104,
    ID_TB_LAST_PAGE = 1115,
    ID_TB_CAROUSEL = 1163,
    ID_TB_SAVE_VIEW = 1203,
    ID_TB_LAYOUT_MENU = 1124,
    ID_FIRST_LANGUAGE = 101,
};

// The pane count a toolbar button asks for; 0 for any other id.
int PaneCountOfButton(int id);

class CMainFrameWnd : public clientui::CSkinFrameWnd, public clientcore::IServerAccess {
    Q_OBJECT

public:
    struct Options {
        clientcore::CMainFrame::Options core;
        // The start-up wait window with the synchronisation (the program);
        // without it the core starts at once (tests), synchronising or not.
        bool startupWait = true;
        bool sync = true;
        int waitTickMs = 1000;
    };

    CMainFrameWnd(clientcore::CClientContext &context, const Options &options);
    ~CMainFrameWnd() override;

    clientcore::CMainFrame &Core() { return m_Core; }
    CQmCMSView *View() const { return m_pView; }
    // The live screens of the other monitors (the relayout's role-1 maker).
    clientui::CLiveScreens *LiveScreens() const { return m_pLiveScreens.get(); }
    clientui::CToolbarDlg *Toolbar() const { return m_pToolbar; }
    // The extra windows on the other monitors and the monitor watch.
    clientui::CMonitorRelayout &Monitors() const { return *m_pMonitors; }
    QMenuBar *MenuBar() const { return m_pMenuBar; }
    QMenu *LanguageMenu() const { return m_pLanguageMenu; }
    // The menu's action of a command id; NULL when there is none.
    QAction *Action(int id) const;
    int LiveViewNum() const { return m_nLiveViewNum; }
    int PlayViewNum() const { return m_nPlayViewNum; }
    long WaitOpenMs() const { return m_nWaitOpenMs; }
    bool CloseConfirmed() const { return m_bCloseConfirmed; }

    // Every menu and toolbar command.
    void OnCommand(int id);
    void SetViewNum(int count);
    void OnLock();
    void OnSelectLanguage(QAction *item);
    // The program is told to end (a signal, the reboot answer of the local
    // settings): the close without its confirmation.
    void EndProgram(int code);
    // Brings the window forward maximised (a second start asked).
    void ComeForward();
    // The playback pane toolbars' way to the Playback page: a playback id,
    // or a negative value for all.
    int StopPlayBackView(int id);
    int PausePlayBackView(int id);

    // ---- IServerAccess ------------------------------------------------------------
    clientcore::ServerDB GetServerDB(int serverId, int online) override { return m_Core.GetServerDB(serverId, online); }
    int SendUserChangedMsgToServer(int serverId) override;
    int SendDeleteRecordFileMsgToServer(int serverId, int fileId) override;

signals:
    // The second pass of the close has run: the window is gone from the
    // screen and may be destroyed; code is the program's exit code.
    void closed(int code);

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void StartCore(const Options &options);
    void ReadSettings();
    void BuildMenu();
    void HookLiveSideBar();
    void HookMapPage();
    void BuildWindow();
    void ConnectEvents();
    void FillLanguageMenu();
    void RunDialog(QDialog &dialog);
    bool ForActivePage(int id);
    void OnSyncPlay();
    void OnLayoutMenu();
    void FirstPass();
    void DrainStep();
    void EndOpenDialogs();
    void SecondPass();
    void SetLockedLook(bool locked);
    void BuildMonitors();

    clientcore::CClientContext &m_Context;
    clientcore::CMainFrame m_Core;
    clientui::CToolbarDlg *m_pToolbar = nullptr;
    CQmCMSView *m_pView = nullptr;
    std::unique_ptr<clientui::CLiveScreens> m_pLiveScreens;
    std::unique_ptr<clientui::CMonitorRelayout> m_pMonitors;
    QMenuBar *m_pMenuBar = nullptr;
    QMenu *m_pLanguageMenu = nullptr;
    QActionGroup *m_pLanguageGroup = nullptr;
    std::map<int, QAction *> m_Actions;
    int m_nLiveViewNum = 4;
    int m_nPlayViewNum = 4;
    long m_nWaitOpenMs = 0;
    bool m_bCloseConfirmed = false;
    bool m_bFirstPassRunning = false;
    int m_nDrainSteps = 0;
    int m_nExitCode = 0;
    QTimer m_DrainTimer;              // the close's 50 ms wait for the consumer
    QCursor m_LockCursor;
    quint64 m_nLastPressTime = 0;       // the press that offered the unlock last
    bool m_bInLock = false;
    int m_nChosenLanguage = -1;
};

} // namespace deskview

#endif
