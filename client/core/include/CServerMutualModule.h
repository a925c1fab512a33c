// The client's one UDP link to all its recording servers (g_pServerMutual):
// the local port, a table of the servers it is logged in to, logins and
// logouts, a liveness message to each server every 3 s, the death check, a
// sender for every request, and every answer or notice turned into a
// ClientCtrlMsg for the control-message consumer. It never touches a window.
//
// Threads: the receive thread takes datagrams off the socket and keeps only
// what a server of the table (or a login or probe of this client) may send;
// the processing thread turns them into control messages; the timer thread
// runs TimerTick every 50 ms. Senders are called from any thread.
//
// Locks, in order: the server table, then the missed counts or the socket;
// control messages are pushed under the queue's own lock. No database read,
// name lookup or send happens under the server table's lock: a slow resolver
// or database stalls no liveness.
#ifndef CSERVERMUTUALMODULE_H
#define CSERVERMUTUALMODULE_H

#include <stdint.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "CUdpSocket.h"
#include "ClientProtocol.h"
#include "ClientSettings.h"

namespace clientcore {

class CClientCtrlMsgQueue;
class CMySQLConfig;
class CQmLog;

// One server of the table.
struct SrvInfo {
    int nServerID;               // MNvrID
    char szAddress[256];         // MNvrIP: dotted, or a host name
    char szResolved[32];         // its IPv4 address as last resolved; "" when it did not
    int nPort;                   // MNvrPort
    int nMissed;                 // liveness checks since the last sign of life
    int bLocal;                  // on this computer: the longer death threshold
};

// A received datagram waiting for processing.
struct SocketMsg {
    char szIP[32];
    int nPort;
    std::vector<uint8_t> data;
    int nServerID;               // the entry it came from, 0 for a probe or login answer
};

// Datagrams not handed on, by reason.
struct LinkCounters {
    long strangers;              // from nobody the link talks to
    long queueFull;              // beyond the datagram queue's bound
    long shortDatagrams;         // fewer than four bytes
    long unknownCodes;           // a code the client does not read
    long ctrlQueueFull;          // the control-message queue was full
};

class CServerMutualModule {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    // The camera name for the operation-log row of a request: the camera's
    // MIPCName on that server, "" when it cannot be read.
    using CameraNameFn = std::function<std::string(int serverId, int ipcId)>;

    struct Options {
        ClientLinkSettings settings;
        Clock clock;                     // steady_clock by default
        bool timerThread = true;         // tests step TimerTick themselves
        int queueLimit = 1024;           // datagrams waiting for processing
    };

    // localDb is g_DBConfig (the rows' user, password and MStatus); answers
    // go to queue.
    CServerMutualModule(CMySQLConfig &localDb, CClientCtrlMsgQueue &queue, const Options &options);
    virtual ~CServerMutualModule();
    CServerMutualModule(const CServerMutualModule &) = delete;
    CServerMutualModule &operator=(const CServerMutualModule &) = delete;

    // ---- table and life cycle ------------------------------------------------
    // Binds the local port, starts the threads, logs in to every server. 0, or
    // -1 when the port cannot be bound (nothing started) or already started.
    int Init();
    // Logs out of every server, stops the threads (each within one tick),
    // closes the socket, drops what is still queued. 0.
    int UnInit();
    bool IsRunning() const { return m_bRunning.load(); }
    // 1 added (missed count 10), 0 when the id is there already, -1 for an
    // empty address: a row without one would send its login to every host.
    int AddServer(int serverId, const char *address, int port);
    // 1 removed (its queued control messages with it), 0 when absent.
    int RemoveServer(int serverId);
    // New address and port, missed count 0 (a port change). 1, or 0 when absent.
    int UpdateServer(int serverId, const char *address, int port);
    // Copies of an entry; false when there is none.
    bool GetSrvInfoByID(int serverId, SrvInfo *out);
    // The first entry of that address (dotted or as the row has it).
    bool GetSrvInfoByIP(const char *address, SrvInfo *out);
    // The entry of that address and port: how the link tells two servers on
    // one host apart.
    bool GetSrvInfoByAddress(const char *address, int port, SrvInfo *out);
    int GetServerCount();

    // ---- logins ---------------------------------------------------------------
    // CLT_USER_LOGIN to an address and port without a table entry (the server
    // dialogs); its answer is taken for 10 s. 0 sent, -1 not.
    int SendLoginMessageToServer(const char *user, const char *password, const char *address, int port);
    // 1 sent or the id not in the table, 0 when the send failed.
    int LoginServer(int serverId);
    int LoginAllServers();
    int SendLogoutMessageToServer(int serverId);
    int LogoutAllServers();
    // "Probe" to the discovery group and port. 0, -1 without a socket.
    int SendProbeMsg();
    const ClientLinkSettings &Settings() const { return m_Options.settings; }
    // One datagram to a dotted address or host name; -1 for an empty address,
    // a name that does not resolve or no socket.
    int SendUdpMsgToServer(const char *address, int port, const void *data, int len);

    // ---- request senders: 0 sent, -1 id not in the table or not sent ----------
    int SendIpcChangedMsgToServer(int serverId);
    int SendScheduleChangedMsgToServer(int serverId);
    int SendAlarmChangedMsgToServer(int serverId);
    int SendSmtpTestMsgToServer(int serverId);
    int SendUserChangedMsgToServer(int serverId);
    int SendDeviceSearchMsgToServer(int serverId);
    int SendPartitionScanMsgToServer(int serverId);
    int SendSaveDirChangedMsgToServer(int serverId);
    int SendDdnsChangedMsgToServer(int serverId);
    int SendGetAutoLogonMsgToServer(int serverId);
    int SendGetLogicalDrivesMsgToServer(int serverId);
    int SendGetIpcInfoMsgToServer(int serverId, int ipcId);
    int SendDeleteRecordFileMsgToServer(int serverId, int fileId);
    int SendGetTourPointsMsgToServer(int serverId, int ipcId, int tour);
    // These four write an operation-log row first (function 12, 12, 14, 13);
    // a held PTZ button's repeats and its stop pass writeLog 0, so a hold
    // is one row.
    int SendIpcControlMsgToServer(int serverId, int action, int ipcId, int value, const char *text,
                                  int writeLog = 1);
    int SendGetPtzListMsgToServer(int serverId, int listType, int ipcId);
    int SendIpcNetworkMsgToServer(int serverId, int ipcId, const char *address, const char *netmask,
                                  const char *gateway);
    int SendVideoEncoderMsgToServer(int serverId, const Datagram &record);
    // Records built by the caller, sent as they stand.
    int SendTourMsgToServer(int serverId, const Datagram &record);
    int SendPlaybackMsgToServer(int serverId, const Datagram &record);
    int SendSyncPlaybackMsgToServer(int serverId, const Datagram &record);
    int SendPlaybackCtrlMsgToServer(int serverId, const Datagram &record);
    int SendServerPortMsgToServer(int serverId, const Datagram &record);
    int SendNasMapMsgToServer(int serverId, const Datagram &record);
    int SendAutoLogonMsgToServer(int serverId, const Datagram &record);

    // Where the four logging senders write their rows.
    void SetOperationLog(CQmLog *log, CameraNameFn cameraName);

    // ---- the timer's work -----------------------------------------------------
    // One 50 ms tick: liveness every 60th, the death check every 20th
    // (including the 60th). The timer thread calls it; tests step it.
    void TimerTick();
    void SendLivenessMsgToServer();
    void CheckServerDeath();

    // ---- the receive side, for the threads and tests ----------------------------
    // A datagram from ip:port: kept (queued) or dropped and counted.
    void OnDatagram(const uint8_t *data, int len, const char *ip, int port);
    // One queued datagram into its control message.
    void ProcessSocketMsg(const SocketMsg &msg);
    // Processes what is queued now on the caller's thread (tests without threads).
    int ProcessQueued();

    LinkCounters GetCounters() const;
    int GetQueuedDatagrams();
    // The port the socket is bound to (0 before Init).
    int GetPort() const { return m_nPort; }

private:
    void RecvThread();
    void ProcessThread();
    void TimerThread();
    int Threshold(const SrvInfo &e) const;
    SrvInfo *FindLocked(int serverId);
    SrvInfo *FindByAddressLocked(const char *ip, int port);
    // Sends to an entry's address; resolves it first when it has none yet.
    int SendToEntry(int serverId, const void *data, int len);
    int SendCodeOnly(int serverId, int code);
    // Sends one login and remembers it, so its answer is taken.
    int SendLogin(const char *user, const char *password, const std::string &resolved, int port);
    bool RecentLogin(const char *ip, int port);
    void WriteRequestLog(int serverId, int function, int ipcId);
    int Send(const std::string &resolved, int port, const void *data, int len);

    CMySQLConfig &m_LocalDb;
    CClientCtrlMsgQueue &m_Queue;
    Options m_Options;

    std::recursive_mutex m_TableLock;              // the server table
    std::vector<std::unique_ptr<SrvInfo>> m_Table;
    std::mutex m_MissedLock;                       // every entry's nMissed
    std::atomic<bool> m_bRunning{false};           // receive and processing threads
    std::atomic<bool> m_bTimerRunning{false};
    std::mutex m_SocketLock;                       // m_pSocket against a close during a send
    std::unique_ptr<CUdpSocket> m_pSocket;
    std::atomic<int> m_nPort{0};

    std::mutex m_QueueLock;                        // m_Datagrams
    std::condition_variable m_QueueWake;
    std::deque<SocketMsg> m_Datagrams;

    std::mutex m_LoginLock;                        // m_Logins
    struct SentLogin {
        std::string ip;
        int port;
        std::chrono::steady_clock::time_point at;
    };
    std::deque<SentLogin> m_Logins;

    std::mutex m_LogLock;                          // m_pLog and m_CameraName
    CQmLog *m_pLog = nullptr;
    CameraNameFn m_CameraName;

    int m_nTicks = 0;                              // the timer's count (TimerTick's caller only)
    std::thread m_RecvThread, m_ProcessThread, m_TimerThread;

    std::atomic<long> m_nStrangers{0}, m_nQueueFull{0}, m_nShort{0}, m_nUnknown{0}, m_nCtrlFull{0};
};

} // namespace clientcore

#endif
