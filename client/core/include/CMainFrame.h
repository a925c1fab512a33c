// The main frame without its window: the client's hub for servers. It owns
// the server-database slots, fills and stops the server link, runs the
// control-message consumer (CtrlMsgThread and ProcessCtrlMessage) and the
// device service with the device registry, and knows the close order. The
// window (client/app) holds one and shows what its event objects say.
//
// Threads: the caller's (Start, Close, the Init/UnInit calls), the consumer,
// the device service, and the link's own three. The consumer and the device
// service only post to each other and to receivers of the event objects.
#ifndef CMAINFRAME_H
#define CMAINFRAME_H

#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "CClientContext.h"
#include "CDeviceEvents.h"
#include "CDeviceRegistry.h"
#include "CDeviceService.h"
#include "CLiveEvents.h"
#include "CLiveRemovals.h"
#include "CRetryList.h"
#include "CServerDatabases.h"
#include "CServerEvents.h"
#include "CServerMutualModule.h"
#include "ClientCtrlMsg.h"
#include "ClientSettings.h"

namespace clientcore {

class CMainFrame {
public:
    struct Options {
        ClientDBSettings db;                       // the servers' database account
        CServerMutualModule::Options link;
    };

    explicit CMainFrame(CClientContext &context, const Options &options);
    ~CMainFrame();
    CMainFrame(const CMainFrame &) = delete;
    CMainFrame &operator=(const CMainFrame &) = delete;

    // Starts the consumer and the device service; with sync the start-up
    // synchronisation runs on the caller's thread (servers logged in, their
    // databases opened, channels brought in line), else only the link starts.
    // Then the device registry is read and, with openGate, the
    // control-message gate opens (the program's view opens it itself at its
    // first update).
    void Start(bool sync = true, bool openGate = true);
    // The close: the gate shuts, the queue drains (at most 5 s), the consumer,
    // the device service and the link stop (each server gets its logout),
    // then the server databases close. Called again, it does nothing.
    void Close();

    // ---- the frame's operations ---------------------------------------------------
    CServerDatabases::Handle GetServerDB(int serverId, int online) { return m_Databases.GetServerDB(serverId, online); }
    int GetServerDBIndex(int serverId) { return m_Databases.GetServerDBIndex(serverId); }
    int InitDBInfo(int serverId) { return m_Databases.InitDBInfo(serverId); }
    int UnInitDBInfo(int serverId) { return m_Databases.UnInitDBInfo(serverId); }
    // -1: every enabled server of every group list into the link, which
    // starts; an id: that server again (logged out, added, logged in).
    // 1, or 0 when the server's row cannot be read.
    int InitServerMutual(int serverId);
    int UnInitServerMutual(int serverId);

    // Called by the consumer thread for each message; it owns and frees msg.
    int ProcessCtrlMessage(ClientCtrlMsg *msg);
    // The MNvrID of a message's server (its link entry, else its address and
    // port in qmnvr); -1 when none.
    int ServerIdOf(const ClientCtrlMsg *msg);

    // ---- the parts --------------------------------------------------------------
    CClientContext &Context() { return m_Context; }
    // Discovery answers dropped as damaged or a stranger's.
    long BadProbeAnswers() const { return m_nBadProbeAnswers.load(); }
    // The servers' database account (and the client's own).
    const ClientDBSettings &DBSettings() const { return m_Options.db; }
    CMySQLConfig &LocalDB() { return m_Context.DB(); }
    CServerDatabases &Databases() { return m_Databases; }
    CServerMutualModule &Link() { return m_Link; }
    CDeviceRegistry &Registry() { return m_Registry; }
    CDeviceService &Devices() { return m_Devices; }
    CLiveRemovals &Removals() { return m_Removals; }
    CRetryList &Retries() { return m_Retries; }
    CServerEvents &ServerEvents() { return m_ServerEvents; }
    CDeviceEvents &DeviceEvents() { return m_DeviceEvents; }
    CLiveEvents &LiveEvents() { return m_LiveEvents; }

    // The reload-pending flag, one per server: set by control type 0 (true
    // when it was not set, and a reload is to be posted), taken by the reload
    // (true when it was set: the reload announces itself). One reload and
    // one notice per burst of a server's camera-change notices, and a burst
    // of one server never swallows another server's.
    bool MarkReloadPending(int serverId);
    bool TakeReloadPending(int serverId);
    // Set after each finished control message (the close waits on it).
    std::atomic<int> consumed{0};

private:
    void CtrlMsgThread();
    // The channel of a camera of a message's server and whether it is
    // enabled; -1 when there is none.
    int ChannelOfCamera(const ClientCtrlMsg *msg, int ipcId, bool *enabled);
    // The live camera manager's camera of the channel, made when missing
    // (its streams open at the live page's next connection check).
    void FindOrAddLiveCamera(int channelId);
    // True while the window of the slot is registered.
    bool Registered(DialogSlot slot, int *serverId = nullptr) { return m_Context.dialogs.Get(slot, serverId) != nullptr; }

    CClientContext &m_Context;
    Options m_Options;
    std::atomic<long> m_nBadProbeAnswers{0};
    std::mutex m_PendingLock;            // guards m_ReloadPending
    std::set<int> m_ReloadPending;
    CServerEvents m_ServerEvents;
    CDeviceEvents m_DeviceEvents;
    CLiveEvents m_LiveEvents;
    CServerDatabases m_Databases;
    CServerMutualModule m_Link;
    CRetryList m_Retries;
    CLiveRemovals m_Removals;
    CDeviceRegistry m_Registry;
    CDeviceService m_Devices;
    std::atomic<int> m_bConsumerRunning{0};
    std::thread m_Consumer;
    std::atomic<bool> m_bClosed{false};
};

} // namespace clientcore

#endif
