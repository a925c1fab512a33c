/*
 * Serves the recording server's clients over UDP. A receive thread filters each datagram in
 * Enqueue and queues what passes; the processing thread turns queued requests into SrvCtrlMsg
 * records on g_CtrlMsgContainer, while logins of unknown addresses go through a second queue to a
 * login thread. The client list ties this together: logins add entries, each request is checked
 * against it, senders look addresses up in it, and the liveness thread removes silent clients.
 * Init binds both sockets before it starts the threads, and Uninit and ResetPort join the threads
 * before they close a socket, because the receive thread uses the sockets without a lock.
 */
#include "CClientMutualModule.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <time.h>
#include <unistd.h>

#include "CMySQLConfig.h"
#include "CQMLogModule.h"
#include "DebugLog.h"
#include "LoginThrottle.h"
#include "ServerSettings.h"
#include "SrvCtrlQueue.h"

namespace {

// Client ids are never reused while the process runs.
std::atomic<int> g_NextClientID(1);

// Must stay at least MAX_DATAGRAM, because RecvThread passes that limit to RecvFrom and not the
// size of the buffer.
const int kRecvBufSize = 4096;
const int kDrainPerPass = 256;     // protocol datagrams read before the discovery socket
// Also bounds how long an idle receive thread takes to notice that m_bRunning was cleared.
const int kIdleWaitMs = 50;

// Monotonic time, so setting the system clock neither opens nor blocks the probe window and the
// login throttle. The cast comes before the multiplication to keep it in 64 bits: 12 s and
// 345678901 ns give 12345.
long long NowMs()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (long long)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

// nanosleep needs a nanosecond part below one second, hence the split: 1500 ms become 1 s and
// 500000000 ns. A signal may end the sleep early and the rest is not made up; the callers are
// polling loops that simply look again.
void SleepMs(int ms)
{
    struct timespec ts = {ms / 1000, (long)(ms % 1000) * 1000000L};
    nanosleep(&ts, NULL);
}

// A client is an address together with a port, so two client programs on one machine are two
// entries.
bool SameClient(const CltInfo *c, const char *szIP, int nPort)
{
    return c->nPort == nPort && strcasecmp(c->szIP, szIP) == 0;
}

// Takes a void pointer because cv_list_special_free calls it for each element. The data is freed
// before the record that points to it.
void FreeSocketMsg(void *p)
{
    SocketMsg *m = (SocketMsg *)p;
    if (!m)
        return;
    cv_free(m->pData);
    cv_free(m);
}

// Reads VmRSS and VmHWM in kB from /proc/self/status.
void MemoryUse(int *current, int *peak)
{
    *current = *peak = 0;
    FILE *f = fopen("/proc/self/status", "r");
    // Both values stay 0 when the file cannot be opened, so the liveness thread's debug line then
    // shows 0 K.
    if (!f)
        return;
    char line[256];
    while (fgets(line, sizeof line, f)) {
        // Both labels are 6 characters long, so line + 6 is the start of the value. atoi skips the
        // blanks before the number and stops at the unit: "VmRSS:   51200 kB" gives 51200.
        if (strncmp(line, "VmRSS:", 6) == 0)
            *current = atoi(line + 6);
        else if (strncmp(line, "VmHWM:", 6) == 0)
            *peak = atoi(line + 6);
    }
    fclose(f);
}

} // namespace

int IsRequestRefusedForViewer(int code)
{
    // Requests listed here are refused by their code alone, before they are decoded.
    // CLT_IPC_CONTROL is not among them, because whether it is refused depends on the action
    // inside it; ProcessSocketMsg asks IsCameraActionRefusedForViewer once it is decoded.
    static const int kRefused[] = {
        CLT_SET_VIDEO_ENCODER, CLT_SET_IPC_NETWORK,  CLT_MODIFY_PRESET_TOUR, CLT_ADD_PRESET_TOUR,
        CLT_DELETE_RECORD_FILE, CLT_NAS_MAP,         CLT_SET_SERVER_PORT,    CLT_DDNS_CHANGED,
        CLT_SET_AUTOLOGIN,     CLT_GET_AUTOLOGIN,
    };
    for (int c : kRefused)
        if (c == code)
            return 1;
    return 0;
}

// CLT_IPC_CONTROL actions that change the camera (set, remove and rename a
// preset, remove a tour): a viewer may move the camera and call presets only.
int IsCameraActionRefusedForViewer(int action)
{
    return action == 106 || action == 107 || action == 108 || action == 117;
}

// Opens no socket and starts no thread. A list or mutex that could not be created is not reported
// here; Init tests them all and returns -1. The limits set here hold until Init reads the
// settings.
CClientMutualModule::CClientMutualModule()
    : m_bRunning(0), m_pSocket(NULL), m_pDiscoverySocket(NULL), m_bLivenessRunning(0), m_bInited(0),
      m_hRecvThread(NULL), m_pSocketMsgList(NULL), m_hSocketMsgMutex(NULL), m_hProcessThread(NULL),
      m_pClientList(NULL), m_hClientListMutex(NULL), m_hLivenessThread(NULL), m_nPort(0), m_nQueueLimit(512),
      m_nDeadChecks(10), m_nProbesPerSecond(20), m_nProbeWindowStartMs(0), m_nProbesInWindow(0), m_nShort(0),
      m_nStrangers(0), m_nQueueFull(0), m_nUnknown(0), m_nRefused(0), m_nProbesLimited(0), m_hLoginThread(NULL),
      m_pLoginList(NULL), m_hLoginListMutex(NULL), m_nLoginQueueLimit(64), m_pThrottle(new LoginThrottle()),
      m_hLoginMutex(NULL), m_nLoginsHeld(0), m_nLoginQueueFull(0), m_hRebindThread(NULL), m_bRebindRun(0),
      m_nRebindPort(0), m_nRebindIntervalMs(10000)
{
    // The lists live as long as the object, so lookups and senders are safe
    // to call before Init and after Uninit.
    m_pSocketMsgList = (cv_list_t *)cv_malloc(sizeof(cv_list_t));
    m_hSocketMsgMutex = cv_mutex_create();
    m_pClientList = (cv_list_t *)cv_malloc(sizeof(cv_list_t));
    m_hClientListMutex = cv_mutex_create();
    m_pLoginList = (cv_list_t *)cv_malloc(sizeof(cv_list_t));
    m_hLoginListMutex = cv_mutex_create();
    m_hLoginMutex = cv_mutex_create();
}

CClientMutualModule::~CClientMutualModule()
{
    // Comes first because it joins the threads, which still use the lists, the mutexes and the
    // throttle freed below.
    Uninit();
    if (m_pSocketMsgList)
        cv_list_special_free(m_pSocketMsgList, FreeSocketMsg);
    if (m_pLoginList)
        cv_list_special_free(m_pLoginList, FreeSocketMsg);
    if (m_pClientList)
        cv_list_free(m_pClientList);
    cv_mutex_destroy(m_hSocketMsgMutex);
    cv_mutex_destroy(m_hLoginListMutex);
    cv_mutex_destroy(m_hClientListMutex);
    cv_mutex_destroy(m_hLoginMutex);
    delete m_pThrottle;
}

// Works in the order settings, protocol socket, discovery socket, threads. Until both sockets are
// bound the protocol socket is held in a local variable, so senders on other threads do not see it
// and a failure can simply delete it.
int CClientMutualModule::Init()
{
    if (m_bInited)
        return -1;
    const ServerSettings &settings = GetServerSettings();
    // The login limit below follows from this value: 512 gives 512 / 8 = 64. A limit of 5 would
    // give 0, which is raised to 1, because with 0 no login of an unknown address could be queued.
    m_nQueueLimit = settings.datagramQueueLimit;
    // An eighth of the queue's share for logins, beside the queue of the
    // logged-in clients.
    m_nLoginQueueLimit = m_nQueueLimit / 8 > 0 ? m_nQueueLimit / 8 : 1;
    m_nDeadChecks = settings.deadClientChecks;
    m_nProbesPerSecond = settings.probeAnswersPerSecond;

    char value[256] = {0};
    if (g_DBConfig.DBGetParam("MServerPort", value) != 0) {
        WriteDebugLog("client module: the setting MServerPort cannot be read");
        return -1;
    }
    // atoi gives 0 for text that does not start with a number, so such a setting fails the range
    // check below.
    int port = atoi(value);
    if (port < 1 || port > 65535) {
        // Port 0 would bind a port of the system's choosing that no client knows.
        WriteDebugLog("client module: the setting MServerPort \"%s\" is no port", value);
        return -1;
    }

    CUdpSocket *socket = new CUdpSocket();
    // Takes the first port from the setting upwards that can be bound: with 9000 and 9001 in use,
    // a setting of 9000 ends at 9002. If 65535 is refused too, port becomes 65536 and Init fails.
    // value keeps the text of the setting for the log.
    while (socket->Bind(port) != 0) {
        if (++port > 65535) {
            WriteDebugLog("client module: no UDP port from MServerPort %s up to 65535 could be bound", value);
            delete socket;
            return -1;
        }
    }
    m_nPort = port;
    // The port really bound is written back, since AnswerProbe reads MServerPort to tell clients
    // where to connect. The next start also begins its search there.
    g_DBConfig.DBSetParamInt("MServerPort", port);

    m_pDiscoverySocket = new CUdpSocket();
    // No other port is tried here, unlike above: a client's probe reaches only the port it is sent
    // to, so a discovery socket on a neighbouring port would hear nothing.
    bool ok = m_pDiscoverySocket->Bind(settings.discoveryPort) == 0;
    if (!ok) {
        WriteDebugLog("client module: bind discovery port %d failed", settings.discoveryPort);
    } else if (!settings.discoveryJoinGroup) {
        cv_debug_print("client module: the discovery group is not joined (setting)");
    } else if (m_pDiscoverySocket->JoinMulticastGroup(DISCOVERY_GROUP) != 0) {
        WriteDebugLog("client module: join group %s on port %d failed", DISCOVERY_GROUP, settings.discoveryPort);
        ok = false;
    }
    // No thread runs yet and m_pSocket is not set, so both sockets can be closed and deleted
    // directly, without Uninit.
    if (!ok) {
        socket->Close();
        delete socket;
        m_pDiscoverySocket->Close();
        delete m_pDiscoverySocket;
        m_pDiscoverySocket = NULL;
        m_nPort = 0;
        return -1;
    }
    // Senders test m_pSocket under this mutex. It must be set before StartThreads, because
    // RecvThread uses it without testing for NULL.
    cv_mutex_lock(m_hClientListMutex);
    m_pSocket = socket;
    cv_mutex_unlock(m_hClientListMutex);

    if (!m_pSocketMsgList || !m_hSocketMsgMutex || !m_pClientList || !m_hClientListMutex || !m_pLoginList ||
        !m_hLoginListMutex || !m_hLoginMutex || StartThreads() != 0) {
        // Uninit returns at once unless m_bInited is set. Setting it here lets Uninit join
        // whichever threads did start and close both sockets.
        m_bInited = 1;
        Uninit();
        return -1;
    }
    m_bInited = 1;
    cv_debug_print("client module started on port %d, discovery on %d", port, settings.discoveryPort);
    return 0;
}

int CClientMutualModule::StartThreads()
{
    // Set before the threads are created, as each loop tests its flag first and would otherwise
    // end at once. When one thread cannot be created the result is -1 but the others keep running;
    // Init then stops them through Uninit.
    m_bRunning = 1;
    m_hRecvThread = cv_thread_create(0, RecvThreadEntry, this);
    m_hProcessThread = cv_thread_create(0, ProcessThreadEntry, this);
    m_hLoginThread = cv_thread_create(0, LoginThreadEntry, this);
    m_bLivenessRunning = 1;
    // The time-critical priority of the liveness thread needs privileges a
    // recording machine's user does not have; it runs at normal priority.
    m_hLivenessThread = cv_thread_create(0, LivenessThreadEntry, this);
    return (m_hRecvThread && m_hProcessThread && m_hLoginThread && m_hLivenessThread) ? 0 : -1;
}

// Must not be called from one of the four threads, which would join itself, nor with the
// client-list mutex held, since the threads being joined may be waiting for it.
void CClientMutualModule::StopThreads()
{
    // Both flags are cleared before the first join, so the threads wind down side by side and the
    // wait is that of the slowest one, not the sum of all. Each finishes the work in hand first,
    // such as a database query of a login.
    m_bRunning = 0;
    m_bLivenessRunning = 0;
    cv_thread_t **threads[] = {&m_hProcessThread, &m_hLoginThread, &m_hRecvThread, &m_hLivenessThread};
    for (cv_thread_t **t : threads) {
        // Handles are set to NULL after the join, so a second call does nothing. That happens when
        // Uninit follows a ResetPort that could not bind.
        if (*t) {
            cv_thread_join(*t);
            cv_free(*t);
            *t = NULL;
        }
    }
}

int CClientMutualModule::Uninit()
{
    if (!m_bInited)
        return -1;
    // Has to precede StopThreads: the rebind thread may be inside ResetPort, where it starts new
    // threads that StopThreads would not see, and where it uses the socket deleted below.
    StopRebind();
    StopThreads();
    // Senders on other threads (camera notices, the control thread) read the
    // socket under the client-list mutex.
    cv_mutex_lock(m_hClientListMutex);
    // The pointer is taken out under the mutex and closed after it is released. A sender already
    // at work has then finished, and later ones find NULL and return -1.
    CUdpSocket *socket = m_pSocket;
    m_pSocket = NULL;
    cv_mutex_unlock(m_hClientListMutex);
    if (socket) {
        socket->Close();
        delete socket;
    }
    // Needs no lock: apart from Init it is used by the receive thread alone, which has been
    // joined.
    if (m_pDiscoverySocket) {
        m_pDiscoverySocket->Close();
        delete m_pDiscoverySocket;
        m_pDiscoverySocket = NULL;
    }
    // Every waiting datagram and every client entry goes; the lists stay.
    cv_mutex_lock(m_hSocketMsgMutex);
    // cv_list_remove drops the list's node and leaves the element alone, as ProcessThread relies
    // on, so each record is freed here by hand.
    while (cv_list_count(m_pSocketMsgList) > 0) {
        FreeSocketMsg(cv_list_get(m_pSocketMsgList, 0));
        cv_list_remove(m_pSocketMsgList, 0);
    }
    cv_mutex_unlock(m_hSocketMsgMutex);
    cv_mutex_lock(m_hLoginListMutex);
    while (cv_list_count(m_pLoginList) > 0) {
        FreeSocketMsg(cv_list_get(m_pLoginList, 0));
        cv_list_remove(m_pLoginList, 0);
    }
    cv_mutex_unlock(m_hLoginListMutex);
    cv_mutex_lock(m_hClientListMutex);
    while (cv_list_count(m_pClientList) > 0) {
        cv_free(cv_list_get(m_pClientList, 0));
        cv_list_remove(m_pClientList, 0);
    }
    cv_mutex_unlock(m_hClientListMutex);
    m_nPort = 0;
    // From here Init may start the module again, with empty lists. Client ids go on counting, so
    // an id held elsewhere from before does not match a new client.
    m_bInited = 0;
    return 0;
}

// Moves the protocol socket to another port and keeps the client list and the queued datagrams, so
// clients stay logged in. It runs on the control thread or on the rebind thread, and therefore
// must not call StopRebind, which would make the rebind thread join itself.
int CClientMutualModule::ResetPort(int nPort)
{
    if (!m_bInited || !m_pSocket)
        return -1;
    // Done before the mutex is taken, because the threads being joined lock it themselves and the
    // join would never return.
    StopThreads();
    cv_mutex_lock(m_hClientListMutex);
    m_pSocket->Close();
    // An out-of-range port is refused without a bind attempt. In either failing case the old port
    // is not bound again: m_nPort keeps its former value, and senders, which test IsOpened, are
    // not to count on the socket.
    bool bound = nPort >= 1 && nPort <= 65535 && m_pSocket->Bind(nPort) == 0;
    cv_mutex_unlock(m_hClientListMutex);
    if (!bound) {
        WriteDebugLog("client module: rebind to port %d failed, the module stays stopped", nPort);
        return -1;
    }
    m_nPort = nPort;
    return StartThreads();
}

void CClientMutualModule::RetryPortEvery(int nPort, int nIntervalMs)
{
    // Ends an earlier retry first, so that at most one rebind thread exists and the port and
    // interval below are not changed under a running one.
    StopRebind();
    if (!m_bInited)
        return;
    // Port, interval and flag are set before the thread starts, as it reads them at once. An
    // interval of 0 or less becomes 10000 ms.
    m_nRebindPort = nPort;
    m_nRebindIntervalMs = nIntervalMs > 0 ? nIntervalMs : 10000;
    m_bRebindRun = 1;
    m_hRebindThread = cv_thread_create(0, RebindThreadEntry, this);
}

void CClientMutualModule::StopRebind()
{
    m_bRebindRun = 0;
    // The join is also needed when the thread ended by itself after a successful bind, since its
    // handle is still held. Otherwise the wait is one 50 ms step, or the rest of a ResetPort in
    // progress. Must not be called from the rebind thread.
    if (m_hRebindThread) {
        cv_thread_join(m_hRebindThread);
        cv_free(m_hRebindThread);
        m_hRebindThread = NULL;
    }
}

void *CClientMutualModule::RebindThreadEntry(void *self)
{
    ((CClientMutualModule *)self)->RebindThread();
    return NULL;
}

void CClientMutualModule::RebindThread()
{
    int port = m_nRebindPort;
    while (m_bRebindRun) {
        // Waits in steps of 50 ms, 200 of them for 10000 ms, so StopRebind is not held up for the
        // whole interval. The first attempt comes after a full interval, not at once.
        for (int waited = 0; waited < m_nRebindIntervalMs && m_bRebindRun; waited += 50)
            SleepMs(50);
        if (!m_bRebindRun)
            break;
        if (ResetPort(port) == 0) {
            WriteDebugLog("client module: port %d bound again, clients are served", port);
            break;
        }
    }
    // After a successful bind this makes IsWaitingForPort return 0. The handle stays for
    // StopRebind to join.
    m_bRebindRun = 0;
}

// ---- client list -------------------------------------------------------------

CltInfo *CClientMutualModule::FindClientLocked(const char *szIP, int nPort)
{
    cv_list_iter_t it;
    for (CltInfo *c = (CltInfo *)cv_list_first(m_pClientList, &it); c; c = (CltInfo *)cv_list_next(&it))
        if (SameClient(c, szIP, nPort))
            return c;
    return NULL;
}

CltInfo *CClientMutualModule::FindClientByIDLocked(int nClientID)
{
    cv_list_iter_t it;
    for (CltInfo *c = (CltInfo *)cv_list_first(m_pClientList, &it); c; c = (CltInfo *)cv_list_next(&it))
        if (c->nClientID == nClientID)
            return c;
    return NULL;
}

// Returns -1 for an address that is not logged in; real ids start at 1. The client may leave right
// after the unlock, so the id is a key to look up again, as SendToID does, and no proof that the
// entry still exists.
int CClientMutualModule::GetClientIDByAddr(const char *szIP, int nPort)
{
    if (!m_hClientListMutex || !szIP)
        return -1;
    cv_mutex_lock(m_hClientListMutex);
    CltInfo *c = FindClientLocked(szIP, nPort);
    int id = c ? c->nClientID : -1;
    cv_mutex_unlock(m_hClientListMutex);
    return id;
}

CltInfo *CClientMutualModule::GetClientByID(int nClientID)
{
    if (!m_hClientListMutex)
        return NULL;
    cv_mutex_lock(m_hClientListMutex);
    CltInfo *found = FindClientByIDLocked(nClientID);
    cv_mutex_unlock(m_hClientListMutex);
    return found;
}

CltInfo *CClientMutualModule::GetClientByAddr(const CltInfo *key)
{
    if (!m_hClientListMutex || !key)
        return NULL;
    cv_mutex_lock(m_hClientListMutex);
    CltInfo *found = FindClientLocked(key->szIP, key->nPort);
    cv_mutex_unlock(m_hClientListMutex);
    return found;
}

// The copy is made under the mutex, so the caller can use it after another thread has freed the
// entry. When the client is absent *out is left untouched.
int CClientMutualModule::CopyClientByID(int nClientID, CltInfo *out)
{
    if (!m_hClientListMutex || !out)
        return -1;
    cv_mutex_lock(m_hClientListMutex);
    CltInfo *c = FindClientByIDLocked(nClientID);
    if (c)
        *out = *c;
    cv_mutex_unlock(m_hClientListMutex);
    return c ? 0 : -1;
}

// Stores a copy owned by the list, appended at the end. If the address and port are already
// listed, the old entry keeps its id, user and authority, its nMissed goes back to 0, and the
// result is -1. There is thus at most one entry per address and port.
int CClientMutualModule::AddClient(const CltInfo *info)
{
    if (!m_hClientListMutex || !info)
        return -1;
    int rc = 0;
    cv_mutex_lock(m_hClientListMutex);
    if (CltInfo *c = FindClientLocked(info->szIP, info->nPort)) {
        c->nMissed = 0;
        rc = -1;
    } else {
        CltInfo *copy = (CltInfo *)cv_malloc(sizeof(CltInfo));
        if (copy) {
            *copy = *info;
            cv_list_insert(m_pClientList, copy, -1);
        } else {
            rc = -1;
        }
    }
    cv_mutex_unlock(m_hClientListMutex);
    return rc;
}

// Stops at the first match, which is enough because AddClient admits no duplicates. It posts no
// SRV_CTRL_CLIENT_GONE; OnLogout does that itself.
int CClientMutualModule::RemoveClient(const char *szIP, int nPort)
{
    if (!m_hClientListMutex || !szIP)
        return -1;
    int rc = -1;
    cv_mutex_lock(m_hClientListMutex);
    cv_list_iter_t it;
    for (CltInfo *c = (CltInfo *)cv_list_first(m_pClientList, &it); c; c = (CltInfo *)cv_list_next(&it))
        if (SameClient(c, szIP, nPort)) {
            cv_list_remove_current(&it);
            cv_free(c);
            rc = 0;
            break;
        }
    cv_mutex_unlock(m_hClientListMutex);
    return rc;
}

int CClientMutualModule::RemoveClientsByUser(const char *szUser)
{
    if (!m_hClientListMutex || !szUser)
        return 0;
    cv_mutex_lock(m_hClientListMutex);
    cv_list_iter_t it;
    CltInfo *c = (CltInfo *)cv_list_first(m_pClientList, &it);
    while (c) {
        // Case matters here, unlike in the address comparison: dropping "admin" leaves a client of
        // "Admin" in place.
        if (strcmp(c->szUser, szUser) == 0) {
            cv_debug_print("dropping client %s:%d of user %s", c->szIP, c->nPort, c->szUser);
            cv_list_remove_current(&it);
            cv_free(c);
            // Removing the current node already moves the iterator to the following one, so the
            // next entry is read from it.current. Calling cv_list_next here would skip an entry:
            // of A, B and C, removing A would lead straight to C.
            c = (CltInfo *)(it.current ? it.current->element : NULL);
        } else {
            c = (CltInfo *)cv_list_next(&it);
        }
    }
    cv_mutex_unlock(m_hClientListMutex);
    return 0;
}

int CClientMutualModule::GetClientCount()
{
    if (!m_hClientListMutex)
        return 0;
    cv_mutex_lock(m_hClientListMutex);
    int n = cv_list_count(m_pClientList);
    cv_mutex_unlock(m_hClientListMutex);
    return n;
}

// ---- senders -------------------------------------------------------------------

int CClientMutualModule::SendMessageToClient(const char *szIP, int nPort, const void *pData, int nLen)
{
    // The client-list mutex also keeps the socket from being closed or
    // deleted during the send (Uninit, ResetPort).
    cv_mutex_lock(m_hClientListMutex);
    int rc = -1;
    if (m_pSocket && m_pSocket->IsOpened()) {
        // A failed send is ignored and still gives 0, so one unreachable client does not end the
        // loops over all clients. The result -1 means that there is no open socket.
        m_pSocket->SendTo(szIP, nPort, pData, nLen);
        rc = 0;
    }
    cv_mutex_unlock(m_hClientListMutex);
    return rc;
}

// Looks the address up and sends under one hold of the mutex, so the entry cannot be freed in
// between. SendMessageToClient locks the same mutex again on this thread, so this works only with
// a mutex that its holder may lock twice. Returns -1 when the client has gone.
int CClientMutualModule::SendToID(int nClientID, const Datagram &d)
{
    if (!m_hClientListMutex)
        return -1;
    int rc = -1;
    cv_mutex_lock(m_hClientListMutex);
    if (CltInfo *c = FindClientByIDLocked(nClientID))
        rc = SendMessageToClient(c->szIP, c->nPort, d.data(), (int)d.size());
    cv_mutex_unlock(m_hClientListMutex);
    return rc;
}

// Client ids start at 1, so an exceptID of -1 leaves nobody out. An empty list gives 0.
int CClientMutualModule::SendToAll(const Datagram &d, int exceptID)
{
    if (!m_hClientListMutex)
        return -1;
    int rc = 0;
    cv_mutex_lock(m_hClientListMutex);
    cv_list_iter_t it;
    for (CltInfo *c = (CltInfo *)cv_list_first(m_pClientList, &it); c; c = (CltInfo *)cv_list_next(&it)) {
        if (c->nClientID == exceptID)
            continue;
        // A failure means that the socket is closed, which holds for the remaining clients too, so
        // the loop ends.
        if (SendMessageToClient(c->szIP, c->nPort, d.data(), (int)d.size()) != 0) {
            rc = -1;
            break;
        }
    }
    cv_mutex_unlock(m_hClientListMutex);
    return rc;
}

int CClientMutualModule::SendLoginSuccessToClient(const char *szIP, int nPort)
{
    cv_debug_print(">>>>>SendLoginSuccessToClient ===== %s =====", szIP);
    Datagram d = EncodeCodeOnly(SRV_LOGIN_SUCCESS);
    return SendMessageToClient(szIP, nPort, d.data(), (int)d.size());
}

int CClientMutualModule::SendLoginFailToClient(const char *szIP, int nPort)
{
    cv_debug_print(">>>>>>SendLoginFailToClient ===== %s =====", szIP);
    Datagram d = EncodeCodeOnly(SRV_LOGIN_FAIL);
    return SendMessageToClient(szIP, nPort, d.data(), (int)d.size());
}

// Tells each client that the server is alive. It does not touch nMissed, which counts the silence
// in the other direction and is handled by CheckClientDeath and the client's own CLT_LIVENESS.
int CClientMutualModule::SendToClientLiveness()
{
    if (!m_hClientListMutex)
        return -1;
    Datagram d = EncodeCodeOnly(SRV_LIVENESS);
    int rc = 0;
    cv_mutex_lock(m_hClientListMutex);
    cv_list_iter_t it;
    for (CltInfo *c = (CltInfo *)cv_list_first(m_pClientList, &it); c; c = (CltInfo *)cv_list_next(&it)) {
        cv_debug_print(">>>>>>>>Before SendMessageToClient ==From:%s=to==%s===%d====", "server", c->szIP, c->nPort);
        if (SendMessageToClient(c->szIP, c->nPort, d.data(), (int)d.size()) != 0) {
            cv_debug_print(">>>>>>>>After SendMessageToClient Failed==From:%s=to==%s===%d====", "server", c->szIP,
                           c->nPort);
            rc = -1;
            break;
        }
        cv_debug_print(">>>>>>>>After SendMessageToClient Succ==From:%s=to==%s===%d====", "server", c->szIP, c->nPort);
    }
    cv_mutex_unlock(m_hClientListMutex);
    return rc;
}

int CClientMutualModule::SendIpcChangedToOthers(int nClientID)
{
    return SendToAll(EncodeCodeOnly(SRV_IPC_CHANGED), nClientID);
}

int CClientMutualModule::SendAlarmStartToAll(const SrvCtrlMsg *msg)
{
    return msg ? SendToAll(EncodeResult(SRV_IPC_ALARM_START, msg->nIPCID), -1) : -1;
}

int CClientMutualModule::SendAlarmStopToAll(const SrvCtrlMsg *msg)
{
    return msg ? SendToAll(EncodeResult(SRV_IPC_ALARM_STOP, msg->nIPCID), -1) : -1;
}

int CClientMutualModule::SendRecordStateToAll(const SrvCtrlMsg *msg, int nState)
{
    return msg ? SendToAll(EncodeRecordState(nState, msg->nIPCID), -1) : -1;
}

int CClientMutualModule::SendServerPortChangedToAll(int nResult, int nPort)
{
    return SendToAll(EncodeServerPortChanged(nResult, nPort), -1);
}

// Two ports are involved: nPort belongs to the address the answer goes to, nPortValue is the
// server port it reports. It is sent by address and not by client id, so it needs no entry in the
// list.
int CClientMutualModule::SendServerPortChanged(const char *szIP, int nPort, int nResult, int nPortValue)
{
    Datagram d = EncodeServerPortChanged(nResult, nPortValue);
    return SendMessageToClient(szIP, nPort, d.data(), (int)d.size());
}

int CClientMutualModule::SendIpcNetworkResult(int nClientID, int nResult)
{
    return SendToID(nClientID, EncodeResult(SRV_SET_IPC_NETWORK_DONE, nResult));
}

int CClientMutualModule::SendVideoEncoderResult(int nClientID, int nResult)
{
    return SendToID(nClientID, EncodeResult(SRV_SET_VIDEO_ENCODER_DONE, nResult));
}

int CClientMutualModule::SendSetTourResult(int nClientID, int nResult)
{
    return SendToID(nClientID, EncodeResult(SRV_SET_TOUR_DONE, nResult));
}

int CClientMutualModule::SendSetAutoLoginResult(int nClientID, int nResult)
{
    return SendToID(nClientID, EncodeResult(SRV_SET_AUTOLOGIN_DONE, nResult));
}

int CClientMutualModule::SendResultToClient(int nClientID, int nCode, int nResult)
{
    return SendToID(nClientID, EncodeResult(nCode, nResult));
}

int CClientMutualModule::SendDeviceSearchFinish(const SrvCtrlMsg *msg)
{
    return msg ? SendToID(msg->nClientID, EncodeCodeOnly(SRV_DEVICE_SEARCH_FINISH)) : -1;
}

int CClientMutualModule::SendPartitionScanDone(int nClientID, const char *szName)
{
    return SendToID(nClientID, EncodePartitionScanDone(szName));
}

int CClientMutualModule::SendAutoLoginInfo(int nClientID, const char *szEnable, const char *szUser,
                                           const char *szPassword)
{
    // The enable flag arrives as text: "1" becomes 1, while NULL or text without a leading number
    // becomes 0.
    int enable = szEnable ? atoi(szEnable) : 0;
    return SendToID(nClientID, EncodeAutoLoginInfo(enable, szUser, szPassword));
}

int CClientMutualModule::SendLogicalDrives(int nClientID, const char16_t *list, int nLengthChars)
{
    return SendToID(nClientID, EncodeLogicalDrives(list, nLengthChars));
}

int CClientMutualModule::SendPlaybackOpened(int nClientID, int nView, int nSlot)
{
    // The encoder takes the slot before the view, the reverse of this method's own parameters.
    // Both are int, so the compiler would not notice a mix-up.
    return SendToID(nClientID, EncodePlaybackOpened(nSlot, nView));
}

int CClientMutualModule::SendSyncPlaybackOpened(int nClientID, int nCount, const PlaybackEntry *entries)
{
    return SendToID(nClientID, EncodeSyncPlaybackOpened(nCount, entries));
}

int CClientMutualModule::SendPlaybackTime(int nClientID, int nSync, int nView, const char *szTime, int nSpeed)
{
    return SendToID(nClientID, EncodePlaybackTime(nSync, nView, szTime, nSpeed));
}

int CClientMutualModule::SendPlaybackStop(int nClientID, int nView)
{
    CltInfo c;
    // The copy serves the debug line alone. SendToID looks the client up again, as it may have
    // left in the meantime.
    if (CopyClientByID(nClientID, &c) == 0)
        cv_debug_print("send playback stop to %s:%d", c.szIP, c.nPort);
    return SendToID(nClientID, EncodeResult(SRV_PLAYBACK_STOP, nView));
}

int CClientMutualModule::SendPresetList(int nClientID, int nResult, const PresetEntry *entries, int nTotal)
{
    int rc = 0;
    // The list may need several datagrams. A failed one does not stop the rest, but makes the
    // result -1. The mutex is released between them, so other notices may reach the client in the
    // middle of the list.
    for (const Datagram &d : SplitPresetList(nResult, entries, nTotal))
        if (SendToID(nClientID, d) != 0)
            rc = -1;
    return rc;
}

int CClientMutualModule::SendTourList(int nClientID, int nResult, const TourEntry *entries, int nCount)
{
    return SendToID(nClientID, EncodeTourList(nResult, entries, nCount));
}

int CClientMutualModule::SendTourPoints(int nClientID, int nResult, const TourPoint *points, int nCount)
{
    return SendToID(nClientID, EncodeTourPoints(nResult, points, nCount));
}

// ---- threads --------------------------------------------------------------------

void *CClientMutualModule::RecvThreadEntry(void *self)
{
    ((CClientMutualModule *)self)->RecvThread();
    return NULL;
}

void *CClientMutualModule::ProcessThreadEntry(void *self)
{
    ((CClientMutualModule *)self)->ProcessThread();
    return NULL;
}

void *CClientMutualModule::LivenessThreadEntry(void *self)
{
    ((CClientMutualModule *)self)->LivenessThread();
    return NULL;
}

void *CClientMutualModule::LoginThreadEntry(void *self)
{
    ((CClientMutualModule *)self)->LoginThread();
    return NULL;
}

void CClientMutualModule::RecvThread()
{
    uint8_t buf[kRecvBufSize];
    char szIP[32];
    int nPort = 0;
    while (m_bRunning) {
        // Only the first receive of a pass waits (50 ms, the idle wait); then
        // the protocol socket is drained and the discovery socket looked at
        // without waiting, so a flood is read as fast as it comes and the
        // datagrams of logged-in clients are not lost in a full socket buffer.
        for (int i = 0; i < kDrainPerPass && m_bRunning; i++) {
            // Cleared each time so that no bytes of a longer earlier datagram remain behind a
            // shorter one.
            memset(buf, 0, sizeof buf);
            memset(szIP, 0, sizeof szIP);
            int n = m_pSocket->RecvFrom(buf, MAX_DATAGRAM, szIP, &nPort, i == 0 ? kIdleWaitMs : 0);
            // Timeout, error and an empty datagram all end the pass, so what Enqueue gets has at
            // least one byte.
            if (n <= 0)
                break;
            Enqueue(buf, n, szIP, nPort);
        }
        memset(buf, 0, sizeof buf);
        memset(szIP, 0, sizeof szIP);
        // Read once per pass, after at most 256 protocol datagrams, so a flood on the protocol
        // socket cannot shut discovery out. While the protocol socket is idle, a probe may wait
        // about 50 ms for its turn.
        int n = m_pDiscoverySocket->RecvFrom(buf, MAX_DATAGRAM, szIP, &nPort, 0);
        if (n > 0 && IsProbe(buf, n))
            AnswerProbe(szIP, nPort);
    }
}

// Runs on the receive thread for each protocol datagram, so it makes no database call, which would
// let the socket buffer fill up. The checks go from the code, through the sender, to the throttle,
// and memory is allocated only for what passes them. data is the receive buffer, hence the copy.
void CClientMutualModule::Enqueue(const uint8_t *data, int len, const char *szIP, int nPort)
{
    int code = DatagramCode(data, len);
    if (code < CLT_FIRST || code > CLT_LAST || !FindRequest(code)) {
        m_nUnknown++;
        return;
    }
    // Only logged-in clients are served: strangers but for a login are
    // dropped here, before they can fill the queue (a stranger's liveness
    // changes nothing).
    int nClientID = GetClientIDByAddr(szIP, nPort);
    if (code != CLT_USER_LOGIN && nClientID < 0) {
        m_nStrangers++;
        return;
    }
    if (code == CLT_LIVENESS) {
        // Taken at receipt: a processing thread held up by a stalled
        // database must not cost a logged-in client its place.
        cv_mutex_lock(m_hClientListMutex);
        if (CltInfo *c = FindClientLocked(szIP, nPort))
            c->nMissed = 0;
        cv_mutex_unlock(m_hClientListMutex);
        return;
    }
    if (code == CLT_USER_LOGIN && nClientID < 0) {
        // An address that keeps failing is held back before the queue.
        cv_mutex_lock(m_hLoginMutex);
        bool slowed = m_pThrottle->Slowed(szIP, NowMs());
        cv_mutex_unlock(m_hLoginMutex);
        if (slowed) {
            m_nLoginsHeld++;
            return;
        }
    }
    SocketMsg *msg = (SocketMsg *)cv_malloc(sizeof(SocketMsg));
    uint8_t *copy = (uint8_t *)cv_malloc((size_t)len);
    // Either allocation may have succeeded alone, so both are released. The datagram is dropped
    // without being counted.
    if (!msg || !copy) {
        cv_free(msg);
        cv_free(copy);
        return;
    }
    memcpy(copy, data, (size_t)len);
    snprintf(msg->szIP, sizeof msg->szIP, "%s", szIP);
    msg->nPort = nPort;
    msg->pData = copy;
    msg->nLen = len;
    // A stranger's login waits on the login thread; a known client's goes in
    // order with its other requests, so the login that follows its logout
    // (a client reconnecting) is not overtaken by that logout.
    if (code == CLT_USER_LOGIN && nClientID < 0) {
        EnqueueLogin(msg, nClientID);
        return;
    }
    cv_mutex_lock(m_hSocketMsgMutex);
    // With the limit reached, the newest datagram is dropped and those waiting keep their places.
    // Test and insertion share one hold of the lock, so the queue cannot pass the limit.
    bool full = cv_list_count(m_pSocketMsgList) >= m_nQueueLimit;
    if (!full)
        cv_list_insert(m_pSocketMsgList, msg, -1);
    cv_mutex_unlock(m_hSocketMsgMutex);
    if (full) {
        m_nQueueFull++;
        FreeSocketMsg(msg);
    }
}

// Takes over msg: it ends up in the login queue or is freed here, so the caller must not use it
// afterwards.
void CClientMutualModule::EnqueueLogin(SocketMsg *msg, int)
{
    cv_mutex_lock(m_hLoginListMutex);
    bool full = cv_list_count(m_pLoginList) >= m_nLoginQueueLimit;
    if (!full)
        cv_list_insert(m_pLoginList, msg, -1);
    cv_mutex_unlock(m_hLoginListMutex);
    if (full) {
        m_nLoginQueueFull++;
        FreeSocketMsg(msg);
    }
}

void CClientMutualModule::AnswerProbe(const char *szIP, int nPort)
{
    // Each answer reads three settings: bound the rate so a flood of probes
    // cannot keep the database busy.
    long long now = NowMs();
    // A fixed window, opened by the first probe that comes 1000 ms or more after the last window
    // began. With a limit of 20, probes 1 to 20 are answered and the 21st is counted in
    // m_nProbesLimited. These two fields need no lock, since the receive thread alone uses them.
    if (now - m_nProbeWindowStartMs >= 1000) {
        m_nProbeWindowStartMs = now;
        m_nProbesInWindow = 0;
    }
    if (m_nProbesInWindow >= m_nProbesPerSecond) {
        m_nProbesLimited++;
        return;
    }
    m_nProbesInWindow++;
    char name[256] = {0}, ip[256] = {0}, port[256] = {0};
    g_DBConfig.DBGetParam("MServerName", name);
    g_DBConfig.DBGetParam("MServerIP", ip);
    g_DBConfig.DBGetParam("MServerPort", port);
    Datagram d = EncodeServerInfo(name, ip, port);
    // Answers from the discovery socket, to the address the probe came from. The client-list mutex
    // is not needed, as this socket is not shared with the senders.
    m_pDiscoverySocket->SendTo(szIP, nPort, d.data(), (int)d.size());
}

// Handles requests one at a time in order of arrival. The queue's lock is released before the work
// starts, so the receive thread can go on queueing during a slow request. When m_bRunning is
// cleared, what still waits is freed by Uninit or, after ResetPort, handled by the next processing
// thread.
void CClientMutualModule::ProcessThread()
{
    while (m_bRunning) {
        cv_mutex_lock(m_hSocketMsgMutex);
        SocketMsg *msg = NULL;
        if (cv_list_count(m_pSocketMsgList) > 0) {
            msg = (SocketMsg *)cv_list_get(m_pSocketMsgList, 0);
            cv_list_remove(m_pSocketMsgList, 0);
        }
        cv_mutex_unlock(m_hSocketMsgMutex);
        if (msg) {
            ProcessSocketMsg(msg);
            FreeSocketMsg(msg);
        } else {
            SleepMs(50);
        }
    }
}

void CClientMutualModule::LoginThread()
{
    while (m_bRunning) {
        cv_mutex_lock(m_hLoginListMutex);
        SocketMsg *msg = NULL;
        if (cv_list_count(m_pLoginList) > 0) {
            msg = (SocketMsg *)cv_list_get(m_pLoginList, 0);
            cv_list_remove(m_pLoginList, 0);
        }
        cv_mutex_unlock(m_hLoginListMutex);
        if (msg) {
            ProcessLogin(msg);
            FreeSocketMsg(msg);
        } else {
            // Sleeps only when the queue is empty, so waiting logins follow one another without a
            // pause.
            SleepMs(20);
        }
    }
}

// Runs on the login thread and, through ProcessSocketMsg, on the processing thread for a client
// already logged in. The id is looked up afresh, because an earlier login from the same address
// may have succeeded while this one waited. A known client skips the Admit check.
int CClientMutualModule::ProcessLogin(const SocketMsg *msg)
{
    int nClientID = GetClientIDByAddr(msg->szIP, msg->nPort);
    if (nClientID < 0) {
        // Logins queued before the address's fifth failure was seen.
        cv_mutex_lock(m_hLoginMutex);
        bool admitted = m_pThrottle->Admit(msg->szIP, NowMs());
        cv_mutex_unlock(m_hLoginMutex);
        if (!admitted) {
            m_nLoginsHeld++;
            return 0;
        }
    }
    int rc = OnLogin(msg, nClientID);
    // The login mutex is not held during OnLogin, whose database query would otherwise stall the
    // receive thread at its own throttle check. A refusal was already answered, so it counts as
    // handled and becomes 0; -1 for a malformed login is passed on.
    if (rc == 1) {
        cv_mutex_lock(m_hLoginMutex);
        m_pThrottle->Failed(msg->szIP, NowMs());
        cv_mutex_unlock(m_hLoginMutex);
        rc = 0;
    }
    return rc;
}

void CClientMutualModule::LivenessThread()
{
    int ticks = 0;
    while (m_bLivenessRunning) {
        SleepMs(50);
        ticks++;
        // With 50 ms per tick, the notice goes out about every 3 s (60 ticks) and CheckClientDeath
        // runs about every second (20 ticks). At tick 60 the counter is set to 0 first, and 0 % 20
        // is 0, so the check still runs in that round, after the notice.
        if (ticks % 60 == 0) {
            int current = 0, peak = 0;
            MemoryUse(&current, &peak);
            cv_debug_print("check reconnect thread ===== %d =====Mem Occupied by Server: %d K/ %d K===", ticks,
                           current, peak);
            SendToClientLiveness();
            ticks = 0;
        }
        if (ticks % 20 == 0)
            CheckClientDeath();
    }
}

void CClientMutualModule::CheckClientDeath()
{
    if (!m_hClientListMutex)
        return;
    cv_mutex_lock(m_hClientListMutex);
    cv_list_iter_t it;
    CltInfo *c = (CltInfo *)cv_list_first(m_pClientList, &it);
    while (c) {
        // With a limit of 10, ten silent checks raise nMissed from 0 to 10 and the eleventh
        // removes the client, about 11 s after it was last heard. A CLT_LIVENESS in between sets
        // the count back to 0.
        if (c->nMissed < m_nDeadChecks) {
            c->nMissed++;
            c = (CltInfo *)cv_list_next(&it);
            continue;
        }
        cv_debug_print("===Server===Delete=user=for=death==ip=%s, port=%d===\n", c->szIP, c->nPort);
        // Tells the control thread which client has gone; it must be built before the entry is
        // freed, as it takes the id from it. A push that fails leaves the record with the caller,
        // so it is freed here. The entry is removed either way.
        SrvCtrlMsg *m = NewSrvCtrlMsg(SRV_CTRL_CLIENT_GONE, c->nClientID, 0, 0);
        if (m && g_CtrlMsgContainer.PushCtrlMsg(m) != 0)
            FreeSrvCtrlMsg(m);
        cv_list_remove_current(&it);
        cv_free(c);
        // As in RemoveClientsByUser, the iterator already stands on the following node after the
        // removal.
        c = (CltInfo *)(it.current ? it.current->element : NULL);
    }
    cv_mutex_unlock(m_hClientListMutex);
}

// ---- processing -------------------------------------------------------------------

int CClientMutualModule::ProcessSocketMsg(const SocketMsg *msg)
{
    // The checks of Enqueue are repeated because this method can also be called directly. The
    // result is 0 for a request that was handled or has no known code, and -1 for one that was
    // refused or dropped.
    int code = DatagramCode(msg->pData, msg->nLen);
    cv_debug_print("[Server]=ProcessSocketMsg=start===cmd:%d==%s=========", code, msg->szIP);
    if (code < CLT_FIRST || code > CLT_LAST) {
        m_nUnknown++;
        cv_debug_print("[Server]=ProcessSocketMsg=end===cmd:%d==%s=========", code, msg->szIP);
        return 0;
    }
    // Looked up again since the list may have changed while the datagram waited: a request queued
    // behind its client's logout finds no entry and is dropped.
    int nClientID = GetClientIDByAddr(msg->szIP, msg->nPort);
    if (code != CLT_USER_LOGIN && code != CLT_LIVENESS && nClientID < 0) {
        m_nStrangers++;
        return -1;
    }
    switch (code) {
    case CLT_USER_LOGIN:
        return ProcessLogin(msg);
    case CLT_USER_LOGOUT:
        return OnLogout(msg, nClientID);
    case CLT_LIVENESS:
        // On the receive path Enqueue has already dealt with this code and does not queue it; this
        // branch serves direct calls.
        if (m_hClientListMutex) {
            cv_mutex_lock(m_hClientListMutex);
            if (CltInfo *c = FindClientLocked(msg->szIP, msg->nPort))
                c->nMissed = 0;
            cv_mutex_unlock(m_hClientListMutex);
        }
        cv_debug_print("====Server rcv live msg from clt: %s:%d", msg->szIP, msg->nPort);
        return 0;
    default:
        break;
    }

    CltInfo client;
    // The authority is the one stored in the entry at login, so a change to the user's rights
    // takes effect at the next login.
    if (IsRequestRefusedForViewer(code) && CopyClientByID(nClientID, &client) == 0 &&
        client.nAuthority == AUTHORITY_VIEWER) {
        RefuseForViewer(msg, code, nClientID);
        return -1;
    }
    // Kept apart from the general decoding because the port is tried out before the request is
    // posted, and a port that cannot be bound is answered from here.
    if (code == CLT_SET_SERVER_PORT)
        return OnSetServerPort(msg, nClientID);

    SrvCtrlMsg *ctrl = NULL;
    // Builds the control record, which is used only after DECODE_OK. The client id goes into it so
    // that the answer can later find its way back through SendToID.
    int rc = DecodeCtrlRequest(msg->pData, msg->nLen, nClientID, &ctrl);
    if (rc == DECODE_SHORT) {
        m_nShort++;
        cv_debug_print("dropped request %d of %d bytes from %s:%d: too short", code, msg->nLen, msg->szIP, msg->nPort);
        return -1;
    }
    if (rc != DECODE_OK) {
        if (rc == DECODE_UNKNOWN)
            m_nUnknown++;
        cv_debug_print("[Server]=ProcessSocketMsg=end===cmd:%d==%s=========", code, msg->szIP);
        return 0;
    }
    // The action is known only now that the payload is decoded, so this refusal cannot join the
    // one above. The record was not queued and is still owned here, so it has to be freed.
    if (ctrl->nCommand == SRV_CTRL_CAMERA_CONTROL && ctrl->pData &&
        IsCameraActionRefusedForViewer(((const IpcControlPayload *)ctrl->pData)->nAction) &&
        CopyClientByID(nClientID, &client) == 0 && client.nAuthority == AUTHORITY_VIEWER) {
        FreeSrvCtrlMsg(ctrl);
        RefuseForViewer(msg, code, nClientID);
        return -1;
    }
    if (code == CLT_IPC_CHANGED)
        cv_debug_print("===Receive=IPCChangeMessage=\n");
    // After a successful push the record belongs to the queue and may already be freed by the
    // control thread, so it must not be touched again. Here a failed push frees it and the result
    // is still 0.
    if (g_CtrlMsgContainer.PushCtrlMsg(ctrl) != 0)
        FreeSrvCtrlMsg(ctrl);
    cv_debug_print("[Server]=ProcessSocketMsg=end===cmd:%d==%s=========", code, msg->szIP);
    return 0;
}

int CClientMutualModule::OnLogin(const SocketMsg *msg, int nClientID)
{
    cv_debug_print("======CLT_USER_LOGIN======%s=========", msg->szIP);
    LoginRequest req;
    if (DecodeLogin(msg->pData, msg->nLen, &req) != DECODE_OK) {
        m_nShort++;
        return -1;
    }
    UserInfo user;
    memset(&user, 0, sizeof user);
    if (g_DBConfig.DBGetUserByName(req.szUser, &user) != 0) {
        SendLoginFailToClient(msg->szIP, msg->nPort);
        return 1;
    }
    // An unknown user and a wrong password get the same answer. The check also comes before the
    // test for a known client, so a logged-in client that repeats its login with a wrong password
    // is refused but keeps its entry.
    if (strcmp(user.MPassword, req.szPassword) != 0) {
        cv_debug_print("======confirm=fail=\n");
        SendLoginFailToClient(msg->szIP, msg->nPort);
        return 1;
    }
    // A repeated login is confirmed again, for instance when the first answer was lost. It writes
    // no login log, and the client keeps its id and entry.
    if (nClientID >= 0) {
        cv_debug_print("======User==has==exist======nClientID=%d=========\n", nClientID);
        SendLoginSuccessToClient(msg->szIP, msg->nPort);
        return 0;
    }
    g_LogModule.WriteLoginLog(user.MUsername, msg->szIP);
    CltInfo info;
    memset(&info, 0, sizeof info);
    snprintf(info.szIP, sizeof info.szIP, "%s", msg->szIP);
    info.nPort = msg->nPort;
    // The counter is atomic because logins can run on the login thread and the processing thread
    // at the same time.
    info.nClientID = g_NextClientID++;
    snprintf(info.szUser, sizeof info.szUser, "%s", user.MUsername);
    info.nAuthority = user.MAuthority;
    // Must come before the answer: a client may send its first request as soon as it reads the
    // success, and Enqueue would drop that request as a stranger's.
    AddClient(&info);
    SendLoginSuccessToClient(msg->szIP, msg->nPort);
    cv_debug_print("login========ip=%s======port=%d======ClientID=%d========\n", msg->szIP, msg->nPort,
                   info.nClientID);
    return 0;
}

int CClientMutualModule::OnLogout(const SocketMsg *msg, int nClientID)
{
    char szUser[256];
    // A logout that is too short leaves the client logged in; if it then falls silent,
    // CheckClientDeath removes it.
    if (DecodeLogout(msg->pData, msg->nLen, szUser) != DECODE_OK) {
        m_nShort++;
        return -1;
    }
    // The log names the user the client logged in as, not whatever name the
    // logout carries.
    CltInfo client;
    if (CopyClientByID(nClientID, &client) == 0)
        snprintf(szUser, sizeof szUser, "%s", client.szUser);
    // Posted with the id looked up before the removal. The processing thread handles a client's
    // requests in order, so those it sent before the logout have been posted ahead of this
    // message.
    SrvCtrlMsg *m = NewSrvCtrlMsg(SRV_CTRL_CLIENT_GONE, nClientID, 0, 0);
    if (m && g_CtrlMsgContainer.PushCtrlMsg(m) != 0)
        FreeSrvCtrlMsg(m);
    RemoveClient(msg->szIP, msg->nPort);
    g_LogModule.WriteLogoutLog(szUser, msg->szIP);
    cv_debug_print("logout\n");
    return 0;
}

int CClientMutualModule::OnSetServerPort(const SocketMsg *msg, int nClientID)
{
    int port = 0;
    if (DecodeServerPort(msg->pData, msg->nLen, &port) != DECODE_OK) {
        m_nShort++;
        return -1;
    }
    CUdpSocket test;
    // Binding a spare socket shows whether the port can be had, without disturbing the one in use.
    // If not, the client gets -1 with the port it asked for. A success holds only for this moment,
    // so ResetPort can still fail later.
    if (port < 1 || port > 65535 || test.Bind(port) != 0) {
        SendServerPortChanged(msg->szIP, msg->nPort, -1, port);
        return -1;
    }
    // Released before the message is posted, or the control thread's own bind of the same port
    // could collide with this socket. No answer goes out from here on success.
    test.Close();
    SrvCtrlMsg *m = NewSrvCtrlMsg(SRV_CTRL_SET_SERVER_PORT, nClientID, 0, sizeof(int));
    if (!m)
        return -1;
    *(int *)m->pData = port;
    if (g_CtrlMsgContainer.PushCtrlMsg(m) != 0)
        FreeSrvCtrlMsg(m);
    return 0;
}

// Counts and logs the refusal, then answers with the message the request would normally get,
// carrying a result of -1 where that message has one.
void CClientMutualModule::RefuseForViewer(const SocketMsg *msg, int code, int nClientID)
{
    m_nRefused++;
    WriteDebugLog("refused request %d of viewer client %d (%s:%d)", code, nClientID, msg->szIP, msg->nPort);
    switch (code) {
    case CLT_SET_VIDEO_ENCODER: SendVideoEncoderResult(nClientID, -1); break;
    case CLT_SET_IPC_NETWORK: SendIpcNetworkResult(nClientID, -1); break;
    case CLT_MODIFY_PRESET_TOUR:
    case CLT_ADD_PRESET_TOUR: SendSetTourResult(nClientID, -1); break;
    case CLT_NAS_MAP: {
        NasMapPayload req;
        // Relies on the five answer codes standing in the order of the operations: operation 0 is
        // answered with SRV_ADD_NAS_DONE and operation 4 with the code 4 above it. Another
        // operation, or a request that cannot be decoded, gets no answer.
        if (DecodeNasMap(msg->pData, msg->nLen, &req) == DECODE_OK && req.nOperation >= 0 && req.nOperation <= 4)
            SendResultToClient(nClientID, SRV_ADD_NAS_DONE + req.nOperation, -1);
        break;
    }
    case CLT_SET_SERVER_PORT: {
        int port = 0;
        DecodeServerPort(msg->pData, msg->nLen, &port);
        SendServerPortChanged(msg->szIP, msg->nPort, -1, port);
        break;
    }
    case CLT_SET_AUTOLOGIN: SendSetAutoLoginResult(nClientID, -1); break;
    case CLT_GET_AUTOLOGIN: SendAutoLoginInfo(nClientID, "0", "", ""); break;
    // A refused camera action (CLT_IPC_CONTROL) also ends here: counted and logged, but not
    // answered.
    default: break;   // 73 and 94 have no answer
    }
}

// Each counter is read on its own while the threads go on counting, so the values need not belong
// to one instant. They run from the construction of the object; Init does not reset them.
ClientModuleCounters CClientMutualModule::GetCounters() const
{
    ClientModuleCounters c;
    c.shortDatagrams = m_nShort;
    c.strangers = m_nStrangers;
    c.queueFull = m_nQueueFull;
    c.unknownCodes = m_nUnknown;
    c.refusedForViewer = m_nRefused;
    c.probesLimited = m_nProbesLimited;
    c.loginsHeldBack = m_nLoginsHeld;
    c.loginQueueFull = m_nLoginQueueFull;
    return c;
}

// Counts the requests waiting for the processing thread, without the login queue and without the
// request being processed.
int CClientMutualModule::GetQueuedDatagrams()
{
    if (!m_hSocketMsgMutex)
        return 0;
    cv_mutex_lock(m_hSocketMsgMutex);
    int n = cv_list_count(m_pSocketMsgList);
    cv_mutex_unlock(m_hSocketMsgMutex);
    return n;
}
