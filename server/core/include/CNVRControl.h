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

#include <sys/types.h>

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ClientProtocol.h"
#include "StreamrelayNames.h"
#include "cv_common.h"

class CIPCControlModule;
class CPlayBackModule;
class CClientMutualModule;
class CSmtp;
class MailQueuePolicy;
class NasMounter;
struct CameraModuleHooks;
struct NasMapInfo;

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
// The first such address as dotted text; "" when there is none.
std::string FirstHostAddress(bool allowLoopback);
// Writes that address to the setting MServerIP. 0, or -1 when there is none.
int SaveServerIP();

// How the server shows a message box (text and caption, UTF-8). The program
// installs one; without it the text goes to the debug log.
typedef void (*ServerMessageBox)(const char *text, const char *caption);
void SetServerMessageBox(ServerMessageBox show);
// Shows the language text id (English default def) with the caption text.
void ShowServerMessage(const wchar_t *id, const wchar_t *def, const wchar_t *captionId, const wchar_t *captionDef);

// The program's own command line (executable and arguments), which the
// watchdog uses to start it again. Set by the program at start; without it no
// watchdog is started (the control running inside another program).
void SetWatchdogCommand(const std::vector<std::string> &command);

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

    // Alarm mail: one pass over the queue (1 when it reached the end or the
    // queue could not be read, 0 when it stopped early), and the test mail of
    // control type 9 with a client of its own.
    int SendQueuedMails();
    int SendTestMail();

    // NAS units (control type 20) and the drive scan (type 19).
    int OnNasMap(int nClientID, const NasMapPayload *req);
    int OnAddNasMap(int nClientID, const NasMapPayload *req);
    int OnModifyNasMap(int nClientID, const NasMapPayload *req);
    int OnDeleteNasMap(int nClientID, const NasMapPayload *req);
    int OnMapNas(int nClientID, const NasMapPayload *req);
    int OnUnmapNas(int nClientID, const NasMapPayload *req);
    // The result code of the mount (0, or a code of nas::Result).
    int AddNasConnection(const std::string &unit, const std::string &path, const std::string &user,
                         const std::string &password);
    int CancelNasConnection(const std::string &unit);
    void ReconnectNasMap();
    int PartitionScan();
    void DeleteRecordFileOfDriver(const char *unit);
    // <NAS root>/<letter> of a unit "N:".
    static std::string NasMountPoint(const std::string &unit);
    // Replaces the share check and mount (tests); before InitControl.
    void SetNasMounter(std::unique_ptr<NasMounter> mounter);

    // Dynamic DNS, watchdog, FTP service, automatic log-on and server port.
    void RunDDNS(int bStopOnly);
    pid_t DdnsPid() const { return m_DdnsPid; }
    int StartWatchdog();
    int CheckWatchdog();
    int KillWatchdog();
    // Reaps the dynamic DNS client and the FTP service when they have ended
    // (timer thread, with the watchdog check).
    void CheckCompanions();
    int StartFtpService();
    void StopFtpService();
    // The FTP service's folders follow the mapped units.
    void WriteFtpConfig();
    int SetServerPort(int nPort, int nClientID);
    int SetAutoLogin(int nClientID, const AutoLoginPayload *req);
    int GetAutoLogin(int nClientID);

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
    // One second's work of the mail thread.
    void MailSecond();
    NasMounter *Mounter();
    void ReplyNas(int nClientID, int code, int result);
    // The stored share of a request; else logged, answered -1 with code, false.
    bool StoredNasRow(int nClientID, int code, int nNasID, NasMapInfo *row);

    std::atomic<int> m_bProcessMsgRun;
    std::atomic<int> m_bOnTimerRun;
    std::atomic<int> m_bOnvifInfoRun;
    cv_mutex_t *m_hQueueMutex;
    std::deque<FileForDel *> m_FileDelList;
    std::deque<int> m_IpcInfoList;
    char m_szMailBody[512];
    std::atomic<int> m_bMailRun;
    std::atomic<int> m_bMailStop;
    std::unique_ptr<CSmtp> m_Smtp;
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

    // What the mail thread knows of failing servers and refused rows (mail thread only).
    std::unique_ptr<MailQueuePolicy> m_MailPolicy;
    std::string m_MailSettings;
    std::string m_MailServer;     // "host:port" for the log

    std::mutex m_NasLock;                         // guards m_pNasMounter
    std::unique_ptr<NasMounter> m_pNasMounter;

    // The companion programs this object started, by pid. m_CompanionLock
    // guards the pids and the FTP service's configuration file.
    std::recursive_mutex m_CompanionLock;
    pid_t m_DdnsPid;
    pid_t m_WatchdogPid;
    pid_t m_FtpPid;
};

#endif
