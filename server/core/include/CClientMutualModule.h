// The server's end of the client protocol: the protocol socket (port of the
// setting MServerPort) and the discovery socket, a receive thread, a
// processing thread and a liveness thread, the list of logged-in clients, and
// one sender per notice and answer.
//
// Logins have a queue and a thread of their own: a bounded share of the
// queue, so a flood of logins (each a database query) never delays the
// requests and liveness of logged-in clients, and an address that keeps
// failing is answered at most once a second (LoginThrottle.h). A logged-in
// client is never slowed.
//
// Locks: each datagram queue's mutex guards only that queue; the client-list
// mutex guards the list and every entry, and is held by every sender from the
// lookup to the end of its send; the login mutex guards the throttle. Under
// the client-list mutex only the control-message queue's lock is taken
// (dead-client check).
#ifndef CCLIENTMUTUALMODULE_H
#define CCLIENTMUTUALMODULE_H

#include <atomic>

#include "CUdpSocket.h"
#include "SrvCtrlMsg.h"
#include "cv_common.h"

class LoginThrottle;

// One logged-in client, owned by the client list.
struct CltInfo {
    char szIP[32];
    int nPort;
    int nMissed;          // liveness checks since the client was last heard
    int nClientID;
    char szUser[256];
    int nAuthority;       // MAuthority of the user at login; 2 is a viewer
};

// A received datagram waiting for processing.
struct SocketMsg {
    char szIP[32];
    int nPort;
    uint8_t *pData;       // heap copy of exactly nLen bytes
    int nLen;
};

#define AUTHORITY_VIEWER 2

// The requests that change the server's configuration or delete data: refused
// for a viewer. 1 when code is one of them.
int IsRequestRefusedForViewer(int code);
// The same for the actions of CLT_IPC_CONTROL: 1 for those that change the
// camera's presets or tours.
int IsCameraActionRefusedForViewer(int action);

// Datagrams dropped before they were carried out, by reason.
struct ClientModuleCounters {
    long shortDatagrams;    // shorter than their record
    long strangers;         // from a sender that is not logged in
    long queueFull;         // beyond the datagram queue's limit
    long unknownCodes;
    long refusedForViewer;
    long probesLimited;     // Probe answers held back by the rate limit
    long loginsHeldBack;    // logins of a slowed address that got no answer
    long loginQueueFull;    // logins beyond the login queue's share
};

class CClientMutualModule {
public:
    CClientMutualModule();
    virtual ~CClientMutualModule();
    CClientMutualModule(const CClientMutualModule &) = delete;
    CClientMutualModule &operator=(const CClientMutualModule &) = delete;

    // Called by CNVRControl at start. 0 started, -1 failed or already started.
    int Init();
    // -1 when not started; else stops everything and returns 0.
    int Uninit();
    // Called by the control thread for a port change. 0, or -1 (then stopped).
    int ResetPort(int nPort);
    // Called by the control thread when a port change left the module
    // stopped: a thread of the module binds nPort again every nIntervalMs
    // until it succeeds (the module then serves again) or Uninit.
    void RetryPortEvery(int nPort, int nIntervalMs);
    // 1 while the module is stopped by a failed port change.
    int IsWaitingForPort() const { return m_bRebindRun.load(); }
    // The port the protocol socket is bound to (0 before Init).
    int GetPort() const { return m_nPort; }

    // ---- client list (each under the client-list mutex) ----
    int GetClientIDByAddr(const char *szIP, int nPort);
    // The entry stays owned by the list and may be freed by another thread at
    // any time: prefer CopyClientByID.
    CltInfo *GetClientByID(int nClientID);
    CltInfo *GetClientByAddr(const CltInfo *key);
    // 0 with a copy of the entry, -1 when absent.
    int CopyClientByID(int nClientID, CltInfo *out);
    int AddClient(const CltInfo *info);
    int RemoveClient(const char *szIP, int nPort);
    // Frees every entry of exactly that user name; returns 0.
    int RemoveClientsByUser(const char *szUser);
    int GetClientCount();

    // ---- senders ----
    // -1 when the protocol socket was never bound; the send's own outcome is not reported.
    int SendMessageToClient(const char *szIP, int nPort, const void *pData, int nLen);
    int SendLoginSuccessToClient(const char *szIP, int nPort);
    int SendLoginFailToClient(const char *szIP, int nPort);
    int SendToClientLiveness();
    int SendIpcChangedToOthers(int nClientID);
    int SendAlarmStartToAll(const SrvCtrlMsg *msg);
    int SendAlarmStopToAll(const SrvCtrlMsg *msg);
    int SendRecordStateToAll(const SrvCtrlMsg *msg, int nState);
    int SendServerPortChangedToAll(int nResult, int nPort);
    int SendServerPortChanged(const char *szIP, int nPort, int nResult, int nPortValue);
    int SendIpcNetworkResult(int nClientID, int nResult);
    int SendVideoEncoderResult(int nClientID, int nResult);
    int SendSetTourResult(int nClientID, int nResult);
    int SendSetAutoLoginResult(int nClientID, int nResult);
    int SendResultToClient(int nClientID, int nCode, int nResult);
    int SendDeviceSearchFinish(const SrvCtrlMsg *msg);
    int SendPartitionScanDone(int nClientID, const char *szName);
    int SendAutoLoginInfo(int nClientID, const char *szEnable, const char *szUser, const char *szPassword);
    int SendLogicalDrives(int nClientID, const char16_t *list, int nLengthChars);
    int SendPlaybackOpened(int nClientID, int nView, int nSlot);
    int SendSyncPlaybackOpened(int nClientID, int nCount, const PlaybackEntry *entries);
    int SendPlaybackTime(int nClientID, int nSync, int nView, const char *szTime, int nSpeed);
    int SendPlaybackStop(int nClientID, int nView);
    int SendPresetList(int nClientID, int nResult, const PresetEntry *entries, int nTotal);
    int SendTourList(int nClientID, int nResult, const TourEntry *entries, int nCount);
    int SendTourPoints(int nClientID, int nResult, const TourPoint *points, int nCount);

    // Processes one received datagram as the processing thread does (the
    // receive thread's filter aside). Public for tests and the fuzz target.
    int ProcessSocketMsg(const SocketMsg *msg);
    // The dead-client check of the liveness thread.
    void CheckClientDeath();

    ClientModuleCounters GetCounters() const;
    int GetQueuedDatagrams();

private:
    static void *RecvThreadEntry(void *self);
    static void *ProcessThreadEntry(void *self);
    static void *LivenessThreadEntry(void *self);
    static void *LoginThreadEntry(void *self);
    static void *RebindThreadEntry(void *self);
    void RebindThread();
    void StopRebind();
    void RecvThread();
    void ProcessThread();
    void LivenessThread();
    void LoginThread();
    int StartThreads();
    void StopThreads();
    // The entry of that address and port, or of that id; the caller holds the
    // client-list mutex.
    CltInfo *FindClientLocked(const char *szIP, int nPort);
    CltInfo *FindClientByIDLocked(int nClientID);

    // Called by the receive thread: queues the datagram unless it is to be
    // dropped before the queue.
    void Enqueue(const uint8_t *data, int len, const char *szIP, int nPort);
    // The login queue's part of Enqueue; the sender's client id (-1: none).
    void EnqueueLogin(SocketMsg *msg, int nClientID);
    // Called by the login thread for each queued login.
    int ProcessLogin(const SocketMsg *msg);
    void AnswerProbe(const char *szIP, int nPort);
    // 0 logged in (or again), 1 refused (SRV_LOGIN_FAIL sent), -1 malformed.
    int OnLogin(const SocketMsg *msg, int nClientID);
    int OnLogout(const SocketMsg *msg, int nClientID);
    int OnSetServerPort(const SocketMsg *msg, int nClientID);
    void RefuseForViewer(const SocketMsg *msg, int code, int nClientID);
    int SendToID(int nClientID, const Datagram &d);
    int SendToAll(const Datagram &d, int exceptID);

    // Fields in the order of the design; the counters and settings follow.
    std::atomic<int> m_bRunning;
    CUdpSocket *m_pSocket;
    CUdpSocket *m_pDiscoverySocket;
    std::atomic<int> m_bLivenessRunning;
    int m_bInited;
    cv_thread_t *m_hRecvThread;
    cv_list_t *m_pSocketMsgList;
    cv_mutex_t *m_hSocketMsgMutex;
    cv_thread_t *m_hProcessThread;
    cv_list_t *m_pClientList;
    cv_mutex_t *m_hClientListMutex;
    cv_thread_t *m_hLivenessThread;

    std::atomic<int> m_nPort;
    int m_nQueueLimit;
    int m_nDeadChecks;
    int m_nProbesPerSecond;
    long long m_nProbeWindowStartMs;
    int m_nProbesInWindow;

    std::atomic<long> m_nShort, m_nStrangers, m_nQueueFull, m_nUnknown, m_nRefused, m_nProbesLimited;

    cv_thread_t *m_hLoginThread;
    cv_list_t *m_pLoginList;        // SocketMsg records of logins
    cv_mutex_t *m_hLoginListMutex;
    int m_nLoginQueueLimit;
    LoginThrottle *m_pThrottle;     // under m_hLoginMutex
    cv_mutex_t *m_hLoginMutex;
    std::atomic<long> m_nLoginsHeld, m_nLoginQueueFull;

    cv_thread_t *m_hRebindThread;
    std::atomic<int> m_bRebindRun;
    std::atomic<int> m_nRebindPort;
    int m_nRebindIntervalMs;
};

#endif
