/*
 * Runs the UDP link between the client and its servers. RecvThread passes each datagram to
 * OnDatagram, which checks the sender against the server table and queues it; ProcessThread turns
 * queued datagrams into control messages for m_Queue. TimerThread sends liveness or login messages
 * and counts the missed answers that lead to a server-dead message. Init must bind the socket
 * before the threads start, and UnInit must join them before the socket goes. Where both are
 * needed, m_TableLock is taken before m_MissedLock, and name lookups are done with neither held.
 */
#include "CServerMutualModule.h"

#include <string.h>
#include <time.h>

#include <algorithm>

#include "CMySQLConfig.h"
#include "CQmLog.h"
#include "ClientCtrlMsg.h"
#include "ClientDebugPrint.h"
#include "HostAddress.h"
#include "QmLogRow.h"
#include "cv_common.h"

namespace clientcore {

namespace {

const int kRecvBufSize = 65000;
const int kTickMs = 50;
const int kLivenessTicks = 60;     // 3 s
const int kDeathTicks = 20;        // 1 s
// The missed count a new entry starts with. With a threshold of 10 or less the entry already
// counts as lost, so the timer sends it logins instead of liveness messages until it answers.
const int kAddedMissed = 10;
// How long after a login its answer is accepted from an address that is not in the table.
const auto kLoginAnswerWindow = std::chrono::seconds(10);
const size_t kSentLoginsKept = 256;

// Null becomes an empty text, and text that is too long is cut to fit with its terminator.
void CopyText(char *out, size_t size, const char *text)
{
    snprintf(out, size, "%s", text ? text : "");
}

} // namespace

CServerMutualModule::CServerMutualModule(CMySQLConfig &localDb, CClientCtrlMsgQueue &queue, const Options &options)
    : m_LocalDb(localDb), m_Queue(queue), m_Options(options)
{
    // The clock can be supplied through the options; without one the steady clock is used, which
    // does not jump when the system time is changed.
    if (!m_Options.clock)
        m_Options.clock = [] { return std::chrono::steady_clock::now(); };
    // With a limit of 0 OnDatagram would find the queue full each time and drop everything.
    if (m_Options.queueLimit < 1)
        m_Options.queueLimit = 1;
}

CServerMutualModule::~CServerMutualModule()
{
    UnInit();
}

// ---- life cycle ---------------------------------------------------------------------

int CServerMutualModule::Init()
{
    if (m_bRunning)
        return -1;
    std::unique_ptr<CUdpSocket> socket(new CUdpSocket());
    // The port is bound before any member changes, so a failed Init leaves the module as it was
    // and can be tried again.
    if (socket->Bind(m_Options.settings.udpPort) != 0) {
        cv_debug_print("Unable to bind UDP socket!");
        ClientDebugPrint(1, "server link: UDP port %d cannot be bound", m_Options.settings.udpPort);
        return -1;
    }
    {
        std::lock_guard<std::mutex> hold(m_SocketLock);
        m_pSocket = std::move(socket);
    }
    m_nPort = m_Options.settings.udpPort;
    // Set before the threads start, because their loops test it first and would end at once.
    m_bRunning = true;
    m_RecvThread = std::thread(&CServerMutualModule::RecvThread, this);
    m_ProcessThread = std::thread(&CServerMutualModule::ProcessThread, this);
    if (m_Options.timerThread) {
        m_bTimerRunning = true;
        m_TimerThread = std::thread(&CServerMutualModule::TimerThread, this);
    }
    // Logins go out last, when the socket is in place and RecvThread is there to read the answers.
    LoginAllServers();
    return 0;
}

int CServerMutualModule::UnInit()
{
    // Logouts need the open socket and the table entries, so they come before anything is shut
    // down. This also empties the table when the module was never started.
    LogoutAllServers();
    if (!m_bRunning && !m_bTimerRunning)
        return 0;
    m_bRunning = false;
    m_bTimerRunning = false;
    // Wakes ProcessThread early; without it the thread would notice the stop when its current wait
    // of up to 50 ms ends.
    m_QueueWake.notify_all();
    // The threads are joined before the socket is released, because RecvThread uses m_pSocket
    // without taking m_SocketLock.
    for (std::thread *t : {&m_RecvThread, &m_TimerThread, &m_ProcessThread})
        if (t->joinable())
            t->join();
    {
        std::lock_guard<std::mutex> hold(m_SocketLock);
        if (m_pSocket)
            m_pSocket->Close();
        m_pSocket.reset();
    }
    m_nPort = 0;
    std::lock_guard<std::mutex> hold(m_QueueLock);
    m_Datagrams.clear();
    return 0;
}

// ---- the table --------------------------------------------------------------------------

SrvInfo *CServerMutualModule::FindLocked(int serverId)
{
    // The caller holds m_TableLock and must keep it for as long as it uses the returned pointer,
    // since RemoveServer frees the entry.
    for (auto &e : m_Table)
        if (e->nServerID == serverId)
            return e.get();
    return nullptr;
}

// Needs m_TableLock, like FindLocked. The port must match together with either the resolved
// address or the one given, so two servers on one host are told apart by port.
SrvInfo *CServerMutualModule::FindByAddressLocked(const char *ip, int port)
{
    for (auto &e : m_Table)
        if (e->nPort == port && (strcmp(e->szResolved, ip) == 0 || strcmp(e->szAddress, ip) == 0))
            return e.get();
    return nullptr;
}

// Returns 1 when the server was added, 0 when its id is already in the table and -1 when it has no
// address. A name that does not resolve is still added.
int CServerMutualModule::AddServer(int serverId, const char *address, int port)
{
    if (!address || !*address) {
        ClientDebugPrint(1, "server %d has no address: not added to the link", serverId);
        return -1;
    }
    {
        // This first check spares a known server the name lookup, which runs after the lock is
        // released because it can take long.
        std::lock_guard<std::recursive_mutex> hold(m_TableLock);
        if (FindLocked(serverId))
            return 0;
    }
    std::string resolved = ResolveIPv4(address);
    std::unique_ptr<SrvInfo> e(new SrvInfo());
    memset(e.get(), 0, sizeof(SrvInfo));
    e->nServerID = serverId;
    CopyText(e->szAddress, sizeof e->szAddress, address);
    CopyText(e->szResolved, sizeof e->szResolved, resolved.c_str());
    e->nPort = port;
    e->nMissed = kAddedMissed;
    e->bLocal = IsThisHostAddress(resolved.c_str());
    std::lock_guard<std::recursive_mutex> hold(m_TableLock);
    // Another thread may have added the same id during the lookup, so the check is repeated under
    // the lock that covers the insertion.
    if (FindLocked(serverId))
        return 0;
    m_Table.push_back(std::move(e));
    return 1;
}

int CServerMutualModule::RemoveServer(int serverId)
{
    std::lock_guard<std::recursive_mutex> hold(m_TableLock);
    for (auto it = m_Table.begin(); it != m_Table.end(); ++it)
        if ((*it)->nServerID == serverId) {
            // Nothing this server sent is handled once it is gone; another
            // server on its host keeps its messages.
            m_Queue.RemoveCtrlMsgByServer((*it)->szResolved, (*it)->nPort);
            // Erased after the queue call, which still reads the address out of this entry.
            m_Table.erase(it);
            return 1;
        }
    return 0;
}

int CServerMutualModule::UpdateServer(int serverId, const char *address, int port)
{
    std::string resolved = ResolveIPv4(address);
    std::lock_guard<std::recursive_mutex> hold(m_TableLock);
    SrvInfo *e = FindLocked(serverId);
    if (!e)
        return 0;
    CopyText(e->szAddress, sizeof e->szAddress, address);
    CopyText(e->szResolved, sizeof e->szResolved, resolved.c_str());
    e->nPort = port;
    e->bLocal = IsThisHostAddress(resolved.c_str());
    std::lock_guard<std::mutex> missed(m_MissedLock);
    // A changed server starts with a clean count and has the full threshold of checks to answer,
    // unlike a new one, which starts at kAddedMissed.
    e->nMissed = 0;
    return 1;
}

// Hands out a copy, so the caller can use it without a lock while the entry changes or goes. A
// null out only asks whether the server is known.
bool CServerMutualModule::GetSrvInfoByID(int serverId, SrvInfo *out)
{
    std::lock_guard<std::recursive_mutex> hold(m_TableLock);
    SrvInfo *e = FindLocked(serverId);
    if (e && out) {
        std::lock_guard<std::mutex> missed(m_MissedLock);
        *out = *e;
    }
    return e != nullptr;
}

// The port is not compared: with several servers on one host the first entry in the table is
// returned.
bool CServerMutualModule::GetSrvInfoByIP(const char *address, SrvInfo *out)
{
    if (!address)
        return false;
    std::lock_guard<std::recursive_mutex> hold(m_TableLock);
    for (auto &e : m_Table)
        if (strcmp(e->szAddress, address) == 0 || strcmp(e->szResolved, address) == 0) {
            if (out) {
                std::lock_guard<std::mutex> missed(m_MissedLock);
                *out = *e;
            }
            return true;
        }
    return false;
}

bool CServerMutualModule::GetSrvInfoByAddress(const char *address, int port, SrvInfo *out)
{
    if (!address)
        return false;
    std::lock_guard<std::recursive_mutex> hold(m_TableLock);
    SrvInfo *e = FindByAddressLocked(address, port);
    if (e && out) {
        std::lock_guard<std::mutex> missed(m_MissedLock);
        *out = *e;
    }
    return e != nullptr;
}

int CServerMutualModule::GetServerCount()
{
    std::lock_guard<std::recursive_mutex> hold(m_TableLock);
    return (int)m_Table.size();
}

// ---- sending --------------------------------------------------------------------------

int CServerMutualModule::Send(const std::string &resolved, int port, const void *data, int len)
{
    // An empty address is what a failed name lookup leaves behind, so callers can pass the lookup
    // result on unchecked.
    if (resolved.empty())
        return -1;
    // Held across the send, so UnInit cannot close and free the socket in the middle of it.
    std::lock_guard<std::mutex> hold(m_SocketLock);
    if (!m_pSocket)
        return -1;
    // An error of the send itself is not seen: liveness finds a lost server.
    m_pSocket->SendTo(resolved.c_str(), port, data, len);
    return 0;
}

int CServerMutualModule::SendUdpMsgToServer(const char *address, int port, const void *data, int len)
{
    if (!address || !*address)
        return -1;
    return Send(ResolveIPv4(address), port, data, len);
}

// Sends to the stored address of a server. An entry without a resolved address is looked up now,
// and the result is stored so later sends skip the lookup. Returns -1 for an unknown server, a
// name that does not resolve or a closed socket.
int CServerMutualModule::SendToEntry(int serverId, const void *data, int len)
{
    SrvInfo e;
    if (!GetSrvInfoByID(serverId, &e))
        return -1;
    std::string resolved = e.szResolved;
    if (resolved.empty()) {
        resolved = ResolveIPv4(e.szAddress);
        if (resolved.empty())
            return -1;
        std::lock_guard<std::recursive_mutex> hold(m_TableLock);
        // The entry is searched again because it may have been removed while the name was resolved
        // without the lock.
        if (SrvInfo *now = FindLocked(serverId)) {
            CopyText(now->szResolved, sizeof now->szResolved, resolved.c_str());
            now->bLocal = IsThisHostAddress(resolved.c_str());
        }
    }
    return Send(resolved, e.nPort, data, len);
}

int CServerMutualModule::SendLogin(const char *user, const char *password, const std::string &resolved, int port)
{
    Datagram d = EncodeLogin(user, password);
    if (Send(resolved, port, d.data(), (int)d.size()) != 0)
        return -1;
    std::lock_guard<std::mutex> hold(m_LoginLock);
    // The address and time are kept so that RecentLogin can match an answer from a server that is
    // not in the table.
    m_Logins.push_back({resolved, port, m_Options.clock()});
    // Past 256 logins the oldest are forgotten, even if their answer window is still open.
    while (m_Logins.size() > kSentLoginsKept)
        m_Logins.pop_front();
    return 0;
}

bool CServerMutualModule::RecentLogin(const char *ip, int port)
{
    auto now = m_Options.clock();
    std::lock_guard<std::mutex> hold(m_LoginLock);
    // Logins are appended in time order, so removing from the front until one is young enough
    // drops the expired ones. One sent exactly 10 s ago still counts; one sent 11 s ago does not.
    while (!m_Logins.empty() && now - m_Logins.front().at > kLoginAnswerWindow)
        m_Logins.pop_front();
    for (const SentLogin &l : m_Logins)
        if (l.port == port && l.ip == ip)
            return true;
    return false;
}

// Works for an address that is not in the table; the answer then passes OnDatagram through
// RecentLogin and carries server id 0.
int CServerMutualModule::SendLoginMessageToServer(const char *user, const char *password, const char *address,
                                                  int port)
{
    if (!address || !*address)
        return -1;
    return SendLogin(user, password, ResolveIPv4(address), port);
}

// Returns 1 for a server that is not in the table, as there is nothing to do, and 0 when its row
// cannot be read or the login cannot be sent.
int CServerMutualModule::LoginServer(int serverId)
{
    SrvInfo e;
    if (!GetSrvInfoByID(serverId, &e))
        return 1;
    NvrRow row;
    memset(&row, 0, sizeof row);
    if (m_LocalDb.DBGetNvrInfoByNvrID(serverId, &row) != 0)
        return 0;
    // Resolved before each login: the name may point elsewhere now.
    std::string resolved = ResolveIPv4(e.szAddress);
    {
        std::lock_guard<std::recursive_mutex> hold(m_TableLock);
        // A failed lookup is stored as well and clears the old address; SendToEntry then tries the
        // lookup again at its next send.
        if (SrvInfo *now = FindLocked(serverId)) {
            CopyText(now->szResolved, sizeof now->szResolved, resolved.c_str());
            now->bLocal = IsThisHostAddress(resolved.c_str());
        }
    }
    cv_debug_print("Send Login: %s ", e.szAddress);
    return SendLogin(row.MNvrUser, row.MNvrPassword, resolved, e.nPort) == 0 ? 1 : 0;
}

int CServerMutualModule::LoginAllServers()
{
    // The ids are copied first, so that database reads, name lookups and sends run without the
    // table lock. The outcome of single logins is not reported.
    std::vector<int> ids;
    {
        std::lock_guard<std::recursive_mutex> hold(m_TableLock);
        for (auto &e : m_Table)
            ids.push_back(e->nServerID);
    }
    for (int id : ids)
        LoginServer(id);
    return 1;
}

// Same results as LoginServer: an unknown server is no failure. The user name comes from the
// server's row, so without the row no logout is sent.
int CServerMutualModule::SendLogoutMessageToServer(int serverId)
{
    if (!GetSrvInfoByID(serverId, nullptr))
        return 1;
    NvrRow row;
    memset(&row, 0, sizeof row);
    if (m_LocalDb.DBGetNvrInfoByNvrID(serverId, &row) != 0)
        return 0;
    Datagram d = EncodeLogout(row.MNvrUser);
    return SendToEntry(serverId, d.data(), (int)d.size()) == 0 ? 1 : 0;
}

int CServerMutualModule::LogoutAllServers()
{
    // RemoveServer erases from m_Table, so the loop must run over a copy of the ids rather than
    // over the table.
    std::vector<int> ids;
    {
        std::lock_guard<std::recursive_mutex> hold(m_TableLock);
        for (auto &e : m_Table)
            ids.push_back(e->nServerID);
    }
    for (int id : ids) {
        // The logout comes first because it takes its address from the entry that the next call
        // removes. The entry goes even if the logout could not be sent.
        SendLogoutMessageToServer(id);
        RemoveServer(id);
    }
    return 1;
}

int CServerMutualModule::SendProbeMsg()
{
    std::lock_guard<std::mutex> hold(m_SocketLock);
    if (!m_pSocket)
        return -1;
    // The probe leaves from the link's own socket, so whatever is sent back to its source port is
    // read by RecvThread like other datagrams.
    m_pSocket->SendTo(m_Options.settings.discoveryGroup.c_str(), m_Options.settings.discoveryPort, DISCOVERY_PROBE,
                      5);
    return 0;
}

// ---- request senders ------------------------------------------------------------------

int CServerMutualModule::SendCodeOnly(int serverId, int code)
{
    Datagram d = EncodeCodeOnly(code);
    return SendToEntry(serverId, d.data(), (int)d.size());
}

// These notices consist of a code alone. A result of 0 means the datagram was handed to the
// socket, not that the server received it.
int CServerMutualModule::SendIpcChangedMsgToServer(int id) { return SendCodeOnly(id, CLT_IPC_CHANGED); }
int CServerMutualModule::SendScheduleChangedMsgToServer(int id) { return SendCodeOnly(id, CLT_SCHEDULE_CHANGED); }
int CServerMutualModule::SendAlarmChangedMsgToServer(int id) { return SendCodeOnly(id, CLT_ALARM_CHANGED); }
int CServerMutualModule::SendSmtpTestMsgToServer(int id) { return SendCodeOnly(id, CLT_SMTP_TEST); }
int CServerMutualModule::SendUserChangedMsgToServer(int id) { return SendCodeOnly(id, CLT_USER_CHANGED); }
int CServerMutualModule::SendDeviceSearchMsgToServer(int id) { return SendCodeOnly(id, CLT_DEVICE_SEARCH); }
int CServerMutualModule::SendPartitionScanMsgToServer(int id) { return SendCodeOnly(id, CLT_PARTITION_SCAN); }
int CServerMutualModule::SendSaveDirChangedMsgToServer(int id) { return SendCodeOnly(id, CLT_SAVE_DIR_CHANGED); }
int CServerMutualModule::SendDdnsChangedMsgToServer(int id) { return SendCodeOnly(id, CLT_DDNS_CHANGED); }
int CServerMutualModule::SendGetAutoLogonMsgToServer(int id) { return SendCodeOnly(id, CLT_GET_AUTOLOGIN); }
int CServerMutualModule::SendGetLogicalDrivesMsgToServer(int id) { return SendCodeOnly(id, CLT_GET_LOGICAL_DRIVES); }

int CServerMutualModule::SendGetIpcInfoMsgToServer(int serverId, int ipcId)
{
    Datagram d = EncodeIntRequest(CLT_GET_IPC_INFO, ipcId);
    return SendToEntry(serverId, d.data(), (int)d.size());
}

int CServerMutualModule::SendDeleteRecordFileMsgToServer(int serverId, int fileId)
{
    Datagram d = EncodeIntRequest(CLT_DELETE_RECORD_FILE, fileId);
    return SendToEntry(serverId, d.data(), (int)d.size());
}

int CServerMutualModule::SendGetTourPointsMsgToServer(int serverId, int ipcId, int tour)
{
    Datagram d = EncodeTourPointsRequest(ipcId, tour);
    return SendToEntry(serverId, d.data(), (int)d.size());
}

// The log is not owned: it must stay alive until another one, or null to stop logging, has been
// set and requests already running are done with it.
void CServerMutualModule::SetOperationLog(CQmLog *log, CameraNameFn cameraName)
{
    std::lock_guard<std::mutex> hold(m_LogLock);
    m_pLog = log;
    m_CameraName = std::move(cameraName);
}

void CServerMutualModule::WriteRequestLog(int serverId, int function, int ipcId)
{
    CQmLog *log = nullptr;
    CameraNameFn name;
    {
        // Both are copied out, so the name lookup and the write below run without m_LogLock.
        std::lock_guard<std::mutex> hold(m_LogLock);
        log = m_pLog;
        name = m_CameraName;
    }
    if (!log)
        return;
    // Without the server's database the camera's name is not known: the row
    // is written with an empty detail.
    std::string camera = name ? name(serverId, ipcId) : std::string();
    log->WriteLog(LOG_TYPE_OPERATION, function, LOG_OBJ_CAMERA, camera.c_str());
}

int CServerMutualModule::SendIpcControlMsgToServer(int serverId, int action, int ipcId, int value, const char *text,
                                                   int writeLog)
{
    // Checked before the log is written, so a request to an unknown server leaves no row. A send
    // that fails later does leave one.
    if (!GetSrvInfoByID(serverId, nullptr))
        return -1;
    if (writeLog)
        WriteRequestLog(serverId, LOG_FUN_PTZ, ipcId);
    Datagram d = EncodeIpcControl(ipcId, action, value, text);
    return SendToEntry(serverId, d.data(), (int)d.size());
}

int CServerMutualModule::SendGetPtzListMsgToServer(int serverId, int listType, int ipcId)
{
    if (!GetSrvInfoByID(serverId, nullptr))
        return -1;
    WriteRequestLog(serverId, LOG_FUN_PTZ, ipcId);
    Datagram d = EncodePtzList(ipcId, listType, 0);
    return SendToEntry(serverId, d.data(), (int)d.size());
}

int CServerMutualModule::SendIpcNetworkMsgToServer(int serverId, int ipcId, const char *address, const char *netmask,
                                                   const char *gateway)
{
    if (!GetSrvInfoByID(serverId, nullptr))
        return -1;
    WriteRequestLog(serverId, LOG_FUN_MODIFY_IPC_NETWORK, ipcId);
    Datagram d = EncodeIpcNetwork(ipcId, address, netmask, gateway);
    return SendToEntry(serverId, d.data(), (int)d.size());
}

int CServerMutualModule::SendVideoEncoderMsgToServer(int serverId, const Datagram &record)
{
    if (!GetSrvInfoByID(serverId, nullptr))
        return -1;
    // The camera id for the log row is read back out of the encoded record, so the row names the
    // camera that the record addresses.
    WriteRequestLog(serverId, LOG_FUN_MODIFY_IPC_INFO, GetInt(record.data(), (int)record.size(), off::ENC_IPCID));
    return SendToEntry(serverId, record.data(), (int)record.size());
}

// The caller supplies these records fully encoded; they are sent unchanged and without a log row.
int CServerMutualModule::SendTourMsgToServer(int id, const Datagram &r) { return SendToEntry(id, r.data(), (int)r.size()); }
int CServerMutualModule::SendPlaybackMsgToServer(int id, const Datagram &r) { return SendToEntry(id, r.data(), (int)r.size()); }
int CServerMutualModule::SendSyncPlaybackMsgToServer(int id, const Datagram &r) { return SendToEntry(id, r.data(), (int)r.size()); }
int CServerMutualModule::SendPlaybackCtrlMsgToServer(int id, const Datagram &r) { return SendToEntry(id, r.data(), (int)r.size()); }
int CServerMutualModule::SendServerPortMsgToServer(int id, const Datagram &r) { return SendToEntry(id, r.data(), (int)r.size()); }
int CServerMutualModule::SendNasMapMsgToServer(int id, const Datagram &r) { return SendToEntry(id, r.data(), (int)r.size()); }
int CServerMutualModule::SendAutoLogonMsgToServer(int id, const Datagram &r) { return SendToEntry(id, r.data(), (int)r.size()); }

// ---- liveness and death ---------------------------------------------------------------

int CServerMutualModule::Threshold(const SrvInfo &e) const
{
    // The number is in death checks, which run once a second: a threshold of 15 is about 15 s
    // without a sign of life.
    return e.bLocal ? m_Options.settings.deathChecksLocal : m_Options.settings.deathChecksRemote;
}

// Death checks run at ticks 20, 40 and 60. At tick 60 the liveness messages go first and the
// counter returns to 0, which still passes the test for the death check.
void CServerMutualModule::TimerTick()
{
    m_nTicks++;
    if (m_nTicks >= kLivenessTicks) {
        SendLivenessMsgToServer();
        m_nTicks = 0;
    }
    if (m_nTicks % kDeathTicks == 0)
        CheckServerDeath();
}

void CServerMutualModule::SendLivenessMsgToServer()
{
    // A copy of the table: the rows are read and names resolved with no lock held.
    std::vector<SrvInfo> entries;
    {
        std::lock_guard<std::recursive_mutex> hold(m_TableLock);
        std::lock_guard<std::mutex> missed(m_MissedLock);
        for (auto &e : m_Table)
            entries.push_back(*e);
    }
    Datagram liveness = EncodeCodeOnly(CLT_LIVENESS);
    for (const SrvInfo &e : entries) {
        NvrRow row;
        memset(&row, 0, sizeof row);
        if (m_LocalDb.DBGetNvrInfoByNvrID(e.nServerID, &row) != 0)
            continue;
        // A server below its threshold and not marked disconnected gets a liveness message.
        // Otherwise it gets a login, built from the database row rather than the table entry, so
        // an address edited there is used.
        if (e.nMissed < Threshold(e) && row.MStatus != -1) {
            Send(e.szResolved, e.nPort, liveness.data(), (int)liveness.size());
            continue;
        }
        if (!row.MNvrIP[0])
            continue;
        std::string resolved = ResolveIPv4(row.MNvrIP);
        cv_debug_print("Send Login: %s ", row.MNvrIP);
        // Sent again in each liveness round, about every 3 s, until the server answers and its
        // status is no longer -1.
        SendLogin(row.MNvrUser, row.MNvrPassword, resolved, row.MNvrPort);
    }
}

void CServerMutualModule::CheckServerDeath()
{
    // Held for the whole pass, so RemoveServer cannot take an entry away between its check and the
    // push of its message.
    std::lock_guard<std::recursive_mutex> hold(m_TableLock);
    for (auto &e : m_Table) {
        int missed;
        {
            std::lock_guard<std::mutex> m(m_MissedLock);
            // The value before the increment decides. With a threshold of 3, three checks see 0, 1
            // and 2 and raise the count to 3, and the fourth reports the server dead. The count
            // then stays at 3.
            missed = e->nMissed;
            if (missed < Threshold(*e))
                e->nMissed++;
        }
        if (missed < Threshold(*e))
            continue;
        // Pushed again every second until a sign of life comes.
        const char *ip = e->szResolved[0] ? e->szResolved : e->szAddress;
        ClientCtrlMsg *dead = NewClientCtrlMsg(MSG_CTRL_SERVER_DEAD, ip, e->nPort, e->nServerID, NULL, 0, 0);
        if (dead && m_Queue.PushClientMsg(dead) != 0) {
            FreeClientCtrlMsg(dead);
            m_nCtrlFull++;
        }
    }
}

// ---- receiving ----------------------------------------------------------------------

void CServerMutualModule::OnDatagram(const uint8_t *data, int len, const char *ip, int port)
{
    // Too short to hold a code; counted and dropped before anything is read from it.
    if (!data || len < 4) {
        m_nShort++;
        return;
    }
    int code = DatagramCode(data, len);
    int serverId = 0;
    bool taken = false;
    {
        std::lock_guard<std::recursive_mutex> hold(m_TableLock);
        if (SrvInfo *e = FindByAddressLocked(ip, port)) {
            taken = true;
            // Only liveness and login success reset the missed count below. Other datagrams from a
            // known server are passed on without counting as a sign of life.
            serverId = e->nServerID;
            // A sign of life resets this server's count alone.
            if (code == SRV_LIVENESS || code == SRV_LOGIN_SUCCESS) {
                std::lock_guard<std::mutex> m(m_MissedLock);
                e->nMissed = 0;
            }
        } else if (code == SRV_SERVER_PORT_CHANGED && len >= SIZE_SERVER_PORT_CHANGED) {
            // A changed port comes from the new port and names the old one.
            if (SrvInfo *moved = FindByAddressLocked(ip, GetInt(data, len, off::PCH_PORT))) {
                // Only the id is taken over. The entry keeps its old port here, so ordinary
                // datagrams from the new port are still refused until UpdateServer stores it.
                taken = true;
                serverId = moved->nServerID;
            }
        }
    }
    // From an unknown sender only server information gets through, or a login answer when a login
    // went to that address and port within the last 10 s. The server id stays 0 for these.
    if (!taken)
        taken = code == SRV_SERVER_INFO ||
                ((code == SRV_LOGIN_SUCCESS || code == SRV_LOGIN_FAIL) && RecentLogin(ip, port));
    if (!taken) {
        m_nStrangers++;
        return;
    }
    // Its work was done by resetting the count, so it takes no room in the queue.
    if (code == SRV_LIVENESS)
        return;
    SocketMsg msg;
    CopyText(msg.szIP, sizeof msg.szIP, ip);
    msg.nPort = port;
    msg.data.assign(data, data + len);
    msg.nServerID = serverId;
    {
        std::lock_guard<std::mutex> hold(m_QueueLock);
        // When the queue is full the new datagram is dropped and those already waiting keep their
        // place and order.
        if ((int)m_Datagrams.size() >= m_Options.queueLimit) {
            m_nQueueFull++;
            return;
        }
        m_Datagrams.push_back(std::move(msg));
    }
    m_QueueWake.notify_one();
}

// Turns one datagram into a control message of the type listed for its code. Codes without an
// entry are counted and dropped.
void CServerMutualModule::ProcessSocketMsg(const SocketMsg &msg)
{
    int len = (int)msg.data.size();
    int code = DatagramCode(msg.data.data(), len);
    const ServerAnswerInfo *answer = FindServerAnswer(code);
    if (!answer) {
        m_nUnknown++;
        return;
    }
    if (code == SRV_LOGIN_SUCCESS)
        cv_debug_print("Login success: %s ", msg.szIP);
    else if (code == SRV_LOGIN_FAIL)
        cv_debug_print("Login failed: %s ", msg.szIP);
    ClientCtrlMsg *ctrl = NewClientCtrlMsg(answer->ctrlType, msg.szIP, msg.nPort, msg.nServerID, msg.data.data(), len,
                                           answer->recordSize);
    if (!ctrl)
        return;
    // On success the queue has the message; otherwise it is still owned here and must be freed.
    if (m_Queue.PushClientMsg(ctrl) != 0) {
        FreeClientCtrlMsg(ctrl);
        m_nCtrlFull++;
    }
}

// Handles waiting datagrams on the calling thread and returns how many. The lock is released
// around each one, so datagrams that arrive meanwhile are handled in the same call.
int CServerMutualModule::ProcessQueued()
{
    int n = 0;
    for (;;) {
        SocketMsg msg;
        {
            std::lock_guard<std::mutex> hold(m_QueueLock);
            if (m_Datagrams.empty())
                return n;
            msg = std::move(m_Datagrams.front());
            m_Datagrams.pop_front();
        }
        ProcessSocketMsg(msg);
        n++;
    }
}

void CServerMutualModule::RecvThread()
{
    std::vector<uint8_t> buf(kRecvBufSize);
    char ip[32];
    // The flag is read only between receives, so the join in UnInit lasts until RecvFrom returns.
    while (m_bRunning) {
        int port = 0;
        memset(ip, 0, sizeof ip);
        int n = m_pSocket->RecvFrom(buf.data(), kRecvBufSize - 1, ip, &port);
        if (n > 0)
            OnDatagram(buf.data(), n, ip, port);
    }
}

void CServerMutualModule::ProcessThread()
{
    while (m_bRunning) {
        SocketMsg msg;
        {
            std::unique_lock<std::mutex> hold(m_QueueLock);
            // The predicate guards against spurious wake-ups, and the time limit makes the loop
            // look at m_bRunning at least every 50 ms while idle.
            m_QueueWake.wait_for(hold, std::chrono::milliseconds(kTickMs),
                                 [this] { return !m_Datagrams.empty() || !m_bRunning; });
            // The wait timed out or the module is stopping; the loop condition decides which.
            if (m_Datagrams.empty())
                continue;
            msg = std::move(m_Datagrams.front());
            m_Datagrams.pop_front();
        }
        ProcessSocketMsg(msg);
    }
}

void CServerMutualModule::TimerThread()
{
    struct timespec next;
    clock_gettime(CLOCK_MONOTONIC, &next);
    while (m_bTimerRunning) {
        // The deadline is absolute and moves on by 50 ms, so the time TimerTick takes does not add
        // to the period.
        next.tv_nsec += kTickMs * 1000000L;
        // Keeps the nanoseconds below one second: 980,000,000 plus 50,000,000 becomes one second
        // more and 30,000,000.
        if (next.tv_nsec >= 1000000000L) {
            next.tv_sec++;
            next.tv_nsec -= 1000000000L;
        }
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, NULL);
        if (!m_bTimerRunning)
            break;
        TimerTick();
        // Ticks missed while the work ran are skipped, not run in a burst.
        struct timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        // With a deadline at 100 ms, work that ends at 130 ms keeps the next tick at 150 ms. Work
        // that ends at 170 ms is over 50 ms late, so counting restarts there and the next tick
        // comes at 220 ms.
        if ((now.tv_sec - next.tv_sec) * 1000000000L + (now.tv_nsec - next.tv_nsec) > kTickMs * 1000000L)
            next = now;
    }
}

LinkCounters CServerMutualModule::GetCounters() const
{
    // The counters are read one after another without a common lock, so they need not belong to
    // the same moment.
    LinkCounters c;
    c.strangers = m_nStrangers;
    c.queueFull = m_nQueueFull;
    c.shortDatagrams = m_nShort;
    c.unknownCodes = m_nUnknown;
    c.ctrlQueueFull = m_nCtrlFull;
    return c;
}

int CServerMutualModule::GetQueuedDatagrams()
{
    std::lock_guard<std::mutex> hold(m_QueueLock);
    return (int)m_Datagrams.size();
}

} // namespace clientcore
