// The client's process-wide objects and values, in one object made at start
// and destroyed at exit. The text log is made first and destroyed last, so
// every other object may write debug lines while it is made and while it goes
// (the database's close, a queue still holding messages).
//
// Each value has one writer, named beside it; the others only read it. Values
// read across threads are atomics; the texts that one side sets and another
// takes are guarded by their own mutex.
#ifndef CCLIENTCONTEXT_H
#define CCLIENTCONTEXT_H

#include <atomic>
#include <mutex>
#include <string>

#include <QObject>
#include <QString>

#include "CDialogRegistry.h"
#include "CMySQLConfig.h"
#include "ClientCtrlMsg.h"
#include "CQmLog.h"
#include "CTextLog.h"

namespace clientcore {

class CServerMutualModule;
class CVdSound;

// A text one thread sets and another reads or takes (and so empties); at most
// maxUnits UTF-16 units are kept.
class SharedText {
public:
    explicit SharedText(int maxUnits) : m_nMaxUnits(maxUnits) {}
    void Set(const QString &text);
    QString Get();
    QString Take();

private:
    std::mutex m_Lock;   // guards m_Text
    QString m_Text;
    int m_nMaxUnits;
};

class CClientContext {
public:
    // logFolder empty: Logs in the program's folder.
    explicit CClientContext(const std::string &logFolder = std::string(),
                            int logEntryLimit = TEXT_LOG_ENTRY_LIMIT);
    ~CClientContext();
    CClientContext(const CClientContext &) = delete;
    CClientContext &operator=(const CClientContext &) = delete;

    // The context of this process; NULL before it is made and after it is gone.
    static CClientContext *Get();

    CTextLog &TextLog() { return m_Log.log; }             // g_TextLog
    CMySQLConfig &DB() { return m_DBConfig; }             // g_DBConfig, on "orvclient"
    CClientCtrlMsgQueue &CtrlMsgs() { return m_CtrlMsgs; }  // g_CtrlMsgContainer
    CQmLog &QmLog() { return m_QmLog; }                   // g_QmLog

    // ---- values set at start (writer, then readers) ----------------------------
    std::atomic<CServerMutualModule *> pServerMutual{nullptr};  // the application's start
    std::atomic<int> bCtrlMsgEnabled{0};       // the view's first update and the close sequence
    std::atomic<int> bLoginSuccess{0};         // the login; the live page idles while 0
    std::atomic<int> bFullScreen{0};           // the main view
    SharedText folderToOpen{260};              // set by pages, taken by the live page's shell thread
    SharedText webAddressToOpen{260};          // the same, a web address
    SharedText currentRecordDrive{511};        // the local settings and the live page's storage check
    // This computer's address (g_szLocalIP): the network wait at start, else
    // the main frame; the client's own key in the server's camera-check rows.
    SharedText localIP{255};
    std::atomic<int> bLocked{0};               // the main frame
    std::atomic<int> bDirect3D{0};             // the main frame, from MShowType
    std::atomic<int> bShowStreamInfo{1};       // the main frame, from MShowStreamInfo
    std::atomic<int> nDownloadRetries{0};      // the recording download
    std::atomic<int> bLocalSettingsChanged{0}; // the local settings dialog; the connection check clears it
    std::atomic<int> bToolbarLogo{1};          // the live toolbar
    std::atomic<int> bToolbarWide{1};          // the live toolbar
    // Dialogs that wait for a server's answer, each registered by its dialog while open.
    CDialogRegistry dialogs;
    std::atomic<double> dZoomFactor{1.0};      // the live page's digital zoom
    std::atomic<int> bDownloadRunning{0};      // the recording download
    std::atomic<int> bCameraListChanged{0};    // the camera add and edit pages
    std::atomic<int> bNewPlan{0};              // the carousel set-up dialog
    std::atomic<int> nPlanToEdit{0};           // the carousel set-up dialog
    std::atomic<int> nUserEditorState{0};      // the user-list dialog
    std::atomic<int> nSelectedUser{0};         // the user-list dialog
    std::atomic<int> bServerSelected{0};       // the camera add pages
    std::atomic<int> nSelectedServer{0};       // the camera add pages
    std::atomic<int> bMapLocked{0};            // the map page
    std::atomic<CVdSound *> pVdSound{nullptr}; // the main frame's tick
    std::atomic<int> bSyncPlayMode{0};         // the playback page
    std::atomic<int> bCarouselRunning{0};      // the live page's carousel
    std::atomic<int> bPaneToolbarHidden{0};    // the toolbar toggle "Display play toolbar"
    std::atomic<int> bSideBarHidden{0};        // the toolbar toggle "Hide PTZ"
    std::atomic<int> bMuteAll{1};              // the pane menus
    std::atomic<int> bMuteOther{0};            // the pane menu's mute-other command
    std::atomic<int> nCmsUserID{0};            // the login dialog
    std::atomic<int> nCmsUserAuthority{1};     // the main frame, from the user's row
    // The recording download's FTP account, set at start by the playback page.
    std::string ftpUser = "root";
    std::string ftpPassword;
    int nFtpPort = 2121;
    std::atomic<int> nToolbarOffset{115};      // the live toolbar
    std::atomic<int> nSmoothMode{0};           // the main frame, from MSmoothMode

    // The logged-in user's name and the password accepted at login (the
    // login sets them; the live page's watchdog hands them over).
    void SetLoginAccount(const std::string &name, const std::string &password);
    bool LoginAccount(std::string *name, std::string *password);

private:
    // Declared first: made before every other member, destroyed after them.
    struct LogSlot {
        LogSlot(const std::string &folder, int limit);
        ~LogSlot();
        CTextLog log;
    };

    // Messages still queued when the context goes are freed with the queue.
    LogSlot m_Log;
    CMySQLConfig m_DBConfig;
    CClientCtrlMsgQueue m_CtrlMsgs;
    CQmLog m_QmLog;
    std::mutex m_AccountLock;   // guards m_LoginName, m_LoginPassword
    std::string m_LoginName;
    std::string m_LoginPassword;
};

} // namespace clientcore

#endif
