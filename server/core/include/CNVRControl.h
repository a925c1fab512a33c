// The spine of the server: starts, in a fixed order, the database connection,
// the RTSP server, the camera, playback and client modules, the user list and
// RTSP users and its own worker threads. It stops the client module first (no
// new request), then its own threads, then the camera and playback modules
// (which unpublish their sessions), then the RTSP server, and the database
// last. Every client request reaches the modules through ProcessCtrlMessage
// on the control-message thread.
//
// Lock order: the fresh user list's mutex before m_hUserListMutex; nothing
// else is taken under m_hQueueMutex; m_NoticeLock before the client module's
// client-list mutex.
#ifndef CNVRCONTROL_H
#define CNVRCONTROL_H

#include <atomic>
#include <deque>
#include <mutex>

#include "HostAddress.h"
#include "SrvCtrlMsg.h"
#include "StreamrelayNames.h"
#include "cv_common.h"

class CIPCControlModule;
class CPlayBackModule;
class CClientMutualModule;
struct CameraModuleHooks;

// The server's RTSP server: started and freed by CNVRControl, its users are
// the server's users.
extern CLiveTransmit g_LiveTransmit;

// One record file queued for deletion.
struct FileForDel {
    int nFileID;
};

// The server's address text, written by WaitForNetWork.
extern char g_szServerIP[256];

// 1 when the machine has an IPv4 address on an interface that is up and not
// loopback (or any address when the setting allows loopback), 0 after the
// configured number of tries 100 ms apart. Also used by the client program.
int WaitForNetWork();
// Writes that address to the setting MServerIP. 0, or -1 when there is none.
int SaveServerIP();

// How the server shows a message box (text and caption, UTF-8). The program
// installs one; without it the text goes to the debug log.
typedef void (*ServerMessageBox)(const char *text, const char *caption);
void SetServerMessageBox(ServerMessageBox show);
// Shows the language text id (English default def) with the caption text.
void ShowServerMessage(const wchar_t *id, const wchar_t *def, const wchar_t *captionId, const wchar_t *captionDef);

class CNVRControl {
public:
    CNVRControl();
    virtual ~CNVRControl();
    CNVRControl(const CNVRControl &) = delete;
    CNVRControl &operator=(const CNVRControl &) = delete;

    // Called by the main dialog's server thread. 0 started, -1 failed.
    int InitControl();
    // 0, or -1 when not started.
    int UninitControl();
    int IsInited() const { return m_bInited; }

    // Called by the control-message thread for each popped message; frees
    // the payload (not the record).
    int ProcessCtrlMessage(SrvCtrlMsg *msg);
    int RefreshUserList(const char *szUser, const char *szIP);
    int AddRTSPUsers();
    void DeleteQueuedRecordFiles();

    // Stand-ins of the mail, NAS, drive scan, dynamic DNS and watchdog work.
    int SendTestMail();
    int PartitionScan();
    void RunDDNS(int bStopOnly);
    int StartWatchdog();
    int CheckWatchdog();
    int KillWatchdog();
    int SetServerPort(int nPort, int nClientID);
    int SetAutoLogin(int nClientID, const AutoLoginPayload *req);
    int GetAutoLogin(int nClientID);
    int OnNasMap(int nClientID, const NasMapPayload *req);

    CClientMutualModule *GetClientModule() { return m_pClientMutual; }
    CIPCControlModule *GetCameraModule() { return m_IPCControl; }
    CPlayBackModule *GetPlayBackModule() { return m_PlayBackModule; }

private:
    static void *ProcessMsgThread(void *self);
    static void *OnTimerThread(void *self);
    static void *OnvifInfoThread(void *self);
    static void *MailThread(void *self);
    static void *ReconnectNasMapThread(void *self);
    void TearDownAfterClientModuleFailure();
    // Camera module, playback module, then the RTSP server, writing freeLine
    // to the debug log after the free.
    void StopMediaModulesAndRtspServer(const char *freeLine);
    // What the camera module's threads tell the clients and the log.
    CameraModuleHooks CameraHooks();
    void SetNoticeClients(CClientMutualModule *clients);
    void LogForClient(const SrvCtrlMsg *msg, int function, int object, const char *detail);
    std::string CameraName(int nIPCID);

    std::atomic<int> m_bProcessMsgRun;
    std::atomic<int> m_bOnTimerRun;
    std::atomic<int> m_bOnvifInfoRun;
    cv_mutex_t *m_hQueueMutex;
    std::deque<FileForDel *> m_FileDelList;
    std::deque<int> m_IpcInfoList;
    char m_szMailBody[512];
    std::atomic<int> m_bMailRun;
    std::atomic<int> m_bMailStop;
    cv_thread_t *m_hMailThread;
    cv_thread_t *m_hNasMapThread;
    CIPCControlModule *m_IPCControl;
    CClientMutualModule *m_pClientMutual;
    cv_thread_t *m_hOnvifInfoThread;
    cv_thread_t *m_hProcessMsgThread;
    cv_thread_t *m_hOnTimerThread;
    CPlayBackModule *m_PlayBackModule;
    int m_bInited;
    cv_list_t *m_pUserList;
    cv_mutex_t *m_hUserListMutex;

    // The client module as the camera module's notices reach it: set once it
    // has started, cleared before it stops, so no notice is sent through a
    // module that is closing its socket. Taken before the client-list mutex.
    std::mutex m_NoticeLock;
    CClientMutualModule *m_pNoticeClients;
};

#endif
