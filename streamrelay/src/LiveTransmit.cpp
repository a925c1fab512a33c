/*
 * Runs an RTSP server on a GLib main loop in a thread of its own, while other threads publish and
 * withdraw named sessions and edit the users. The public calls take the session mutex one at a
 * time, pass their work on the server's mounts, sessions and clients to the loop thread through
 * RunOnContext, and wait for it. Published entries sit in a device list with its own mutex, which
 * is taken inside the session mutex. Init must succeed before the other calls do anything but
 * return -1, and Free brings the object back to a state where Init can run again. Code on the loop
 * thread must not take the session mutex, because a caller may hold it while waiting for that
 * thread.
 */
#include "LiveTransmit.h"

#include <string.h>
#include <strings.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gst/gst.h>
#include <gst/rtsp-server/rtsp-server.h>

#include "FrameSource.h"
#include "InterleavedSender.h"
#include "MediaInput.h"
#include "RelayLog.h"
#include "RtspAuth.h"

namespace streamrelay {

namespace {

// Seconds after which a silent client's session is reclaimed.
const guint kReclaimSeconds = 65;
// Expired sessions are swept this often.
const guint kCleanupSeconds = 5;
// Threads that serve the clients' connections (the RTSP dialogue; the TCP
// readers' media goes out from the streaming threads): one per core.
gint ClientThreads()
{
    // hardware_concurrency may return 0 when the count is unknown, so 0 and 1 both give 2 threads;
    // 8 cores give 8.
    unsigned cores = std::thread::hardware_concurrency();
    return cores < 2 ? 2 : gint(cores);
}

// Process-wide, so several servers, or Init after Free, still run gst_init once.
std::once_flag g_gstOnce;

// Stamps each new session with what later lookups need: DelRTSPUser finds a user's sessions
// through MatchSession, which reads the name stored here. The owner is a bare pointer and does not
// keep the client alive; the user name is a copy that g_free releases with the session.
void OnNewSession(GstRTSPClient *client, GstRTSPSession *session, gpointer)
{
    gst_rtsp_session_set_timeout(session, kReclaimSeconds);
    g_object_set_data(G_OBJECT(session), RTSP_DATA_OWNER, client);
    std::string user = RtspClientUser(client);
    g_object_set_data_full(G_OBJECT(session), RTSP_DATA_USER, g_strdup(user.c_str()), g_free);
}

void OnClientConnected(GstRTSPServer *, GstRTSPClient *client, gpointer)
{
    // Sessions are announced by the client, not by the server, so each connection needs its own
    // handler.
    g_signal_connect(client, "new-session", G_CALLBACK(OnNewSession), nullptr);
    InterleavedWatchClient(client);
}

gboolean OnCleanupTimer(gpointer data)
{
    // The getter returns a new reference, hence the unref below. An expired session stays in the
    // pool until a sweep removes it, so it can outlive its timeout by up to one interval.
    GstRTSPSessionPool *pool = gst_rtsp_server_get_session_pool(GST_RTSP_SERVER(data));
    gst_rtsp_session_pool_cleanup(pool);
    g_object_unref(pool);
    return G_SOURCE_CONTINUE;
}

// One call handed to the loop thread. It lives on the stack of RunOnContext, which does not return
// before done is set.
struct Invocation {
    std::function<void()> fn;
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
};

gboolean RunInvocation(gpointer data)
{
    // The mutex orders the caller's writes before fn and fn's writes before
    // the caller reads them (the loop's own locking is invisible to tools).
    auto *call = static_cast<Invocation *>(data);
    std::lock_guard<std::mutex> lock(call->mutex);
    call->fn();
    call->done = true;
    // Notified with the mutex still held: the waiting caller cannot leave RunOnContext, and so
    // destroy this object, before the lock is released.
    call->cv.notify_all();
    return G_SOURCE_REMOVE;
}

// REF makes the filter return a list of all clients, each with a reference of its own, so
// CloseClientsWhere can work on them after the filter has ended.
GstRTSPFilterResult CollectClient(GstRTSPServer *, GstRTSPClient *, gpointer)
{
    return GST_RTSP_FILTER_REF;
}

struct SessionMatch {
    std::string name;   // sessions that play this name, or
    std::string user;   // sessions of this user
};

// Sets the flag in data when this media carries the wanted name, ignoring case. It returns KEEP
// whatever it finds, so the session loses no media here; MatchSession decides about the session as
// a whole.
GstRTSPFilterResult MatchSessionMedia(GstRTSPSession *, GstRTSPSessionMedia *media, gpointer data)
{
    auto *found = static_cast<std::pair<const std::string *, bool> *>(data);
    GstRTSPMedia *m = gst_rtsp_session_media_get_media(media);
    const char *name = m ? static_cast<const char *>(g_object_get_data(G_OBJECT(m), RTSP_DATA_NAME)) : nullptr;
    if (name != nullptr && strcasecmp(name, found->first->c_str()) == 0)
        found->second = true;
    return GST_RTSP_FILTER_KEEP;
}

GstRTSPFilterResult MatchSession(GstRTSPSessionPool *, GstRTSPSession *session, gpointer data)
{
    auto *match = static_cast<SessionMatch *>(data);
    // A non-empty user decides alone and the name is not looked at; callers fill in one of the
    // two. A session without a user stamp is kept.
    if (!match->user.empty()) {
        const char *user = static_cast<const char *>(g_object_get_data(G_OBJECT(session), RTSP_DATA_USER));
        return user != nullptr && match->user == user ? GST_RTSP_FILTER_REMOVE : GST_RTSP_FILTER_KEEP;
    }
    std::pair<const std::string *, bool> found(&match->name, false);
    gst_rtsp_session_filter(session, MatchSessionMedia, &found);
    return found.second ? GST_RTSP_FILTER_REMOVE : GST_RTSP_FILTER_KEEP;
}

// The input is a C++ object and the entry is raw cv_malloc memory, so each needs its own release.
// The input goes first because its pointer is stored in the entry.
void DeleteEntry(void *p)
{
    auto *entry = static_cast<_InputContext *>(p);
    delete entry->pInput;
    cv_free(entry);
}

// Holds a cv mutex for a scope.
class SessionLock {
public:
    explicit SessionLock(cv_mutex_t *m) : m_m(m) { cv_mutex_lock(m_m); }
    ~SessionLock() { cv_mutex_unlock(m_m); }
    // A copy would unlock the same mutex a second time.
    SessionLock(const SessionLock &) = delete;
    SessionLock &operator=(const SessionLock &) = delete;

private:
    cv_mutex_t *m_m;
};

} // namespace

// The session mutex is made here and not in Init because it guards Init and Free themselves. The
// device list and its mutex exist only between a successful Init and Free.
CLiveTransmit::CLiveTransmit()
    : m_pContext(nullptr),
      m_pLoop(nullptr),
      m_pServer(nullptr),
      m_pAuth(nullptr),
      m_hSessionMutex(cv_mutex_create()),
      m_bStop(0),
      m_hRelayThread(nullptr),
      m_pDeviceList(nullptr),
      m_hDeviceListMutex(nullptr),
      m_bInit(0),
      m_nPort(554),
      m_nServerSource(0)
{
}

CLiveTransmit::~CLiveTransmit()
{
    // Returns -1 and changes nothing when the server is not running. The mutex is destroyed
    // afterwards because Free locks it.
    Free();
    cv_mutex_destroy(m_hSessionMutex);
}

// Returns -1 when already running or when the port cannot be served. The listener is created
// before the loop, the list and the thread, so a failure has only the server, auth, hub and
// context to undo.
int CLiveTransmit::Init(int nPort)
{
    SessionLock lock(m_hSessionMutex);
    if (m_bInit)
        return -1;
    std::call_once(g_gstOnce, [] { gst_init(nullptr, nullptr); });

    m_pContext = g_main_context_new();
    m_pServer = gst_rtsp_server_new();
    char service[16];
    snprintf(service, sizeof(service), "%d", nPort);
    gst_rtsp_server_set_service(m_pServer, service);
    m_pHub = std::make_shared<FrameSourceHub>();
    // The auth object gets its own heap-allocated shared_ptr to the hub, deleted by the last
    // lambda, so its callback does not depend on m_pHub still being set.
    m_pAuth = RtspAuthNew(
        [](const char *name, void *data) {
            (*static_cast<std::shared_ptr<FrameSourceHub> *>(data))->WaitWhileLeaving(name, 2000);
        },
        new std::shared_ptr<FrameSourceHub>(m_pHub),
        [](gpointer data) { delete static_cast<std::shared_ptr<FrameSourceHub> *>(data); });
    // The server takes its own reference; ours stays in m_pAuth for the user edits and is released
    // separately in Free.
    gst_rtsp_server_set_auth(m_pServer, m_pAuth);
    GstRTSPThreadPool *pool = gst_rtsp_server_get_thread_pool(m_pServer);
    gst_rtsp_thread_pool_set_max_threads(pool, ClientThreads());
    g_object_unref(pool);
    g_signal_connect(m_pServer, "client-connected", G_CALLBACK(OnClientConnected), this);

    GError *error = nullptr;
    GSource *listen = gst_rtsp_server_create_source(m_pServer, nullptr, &error);
    if (listen == nullptr) {
        RelayLog("rtsp server: cannot serve port %d: %s\n", nPort, error ? error->message : "unknown error");
        if (error)
            g_error_free(error);
        g_object_unref(m_pServer);
        g_object_unref(m_pAuth);
        g_main_context_unref(m_pContext);
        m_pHub.reset();
        m_pServer = nullptr;
        m_pAuth = nullptr;
        m_pContext = nullptr;
        return -1;
    }
    // The id is kept so that Free can find and destroy the listener; the context holds its own
    // reference to the source.
    m_nServerSource = g_source_attach(listen, m_pContext);
    g_source_unref(listen);
    // The port really bound, which differs from the argument when nPort is 0 and the system picks
    // one.
    m_nPort = gst_rtsp_server_get_bound_port(m_pServer);

    GSource *cleanup = g_timeout_source_new_seconds(kCleanupSeconds);
    // The timer holds a reference to the server, given back when the source is destroyed.
    g_source_set_callback(cleanup, OnCleanupTimer, g_object_ref(m_pServer), g_object_unref);
    g_source_attach(cleanup, m_pContext);
    g_source_unref(cleanup);

    m_pLoop = g_main_loop_new(m_pContext, FALSE);
    m_bStop = 0;
    m_hDeviceListMutex = cv_mutex_create();
    m_pDeviceList = static_cast<cv_list_t *>(cv_malloc(sizeof(cv_list_t)));
    cv_list_init(m_pDeviceList);
    m_pHub->Start();
    // Started after the context and loop are set, since the thread uses both at once. Other calls
    // wait on the session mutex until m_bInit is set.
    m_hRelayThread = cv_thread_create(0, RelayThreadProc, this);
    m_bInit = 1;
    RelayLog("rtsp server: serving port %d\n", m_nPort);
    return 0;
}

// Body of the loop thread; it returns once Free quits the loop. While the loop runs, this thread
// owns the context, which is what RunOnContext tests for.
void *CLiveTransmit::RelayThreadProc(void *pContext)
{
    auto *self = static_cast<CLiveTransmit *>(pContext);
    g_main_context_push_thread_default(self->m_pContext);
    g_main_loop_run(self->m_pLoop);
    g_main_context_pop_thread_default(self->m_pContext);
    return nullptr;
}

// Runs fn on the loop thread and returns when it has finished, so fn may capture the caller's
// locals by reference. The loop must be running or about to run: after g_main_loop_quit the wait
// would not end.
void CLiveTransmit::RunOnContext(const std::function<void()> &fn)
{
    // Already on the loop thread: queueing here would wait for a callback that only this thread
    // can run.
    if (g_main_context_is_owner(m_pContext)) {
        fn();
        return;
    }
    Invocation call;
    {
        std::lock_guard<std::mutex> lock(call.mutex);
        call.fn = fn;
    }
    GSource *source = g_idle_source_new();
    // An idle source has a lower priority by default and would wait behind the server's own
    // sources; this puts it level with them.
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(source, RunInvocation, &call, nullptr);
    g_source_attach(source, m_pContext);
    g_source_unref(source);
    std::unique_lock<std::mutex> lock(call.mutex);
    call.cv.wait(lock, [&] { return call.done; });
}

// Closes the clients that match accepts. They are collected first and closed afterwards, so
// closing one does not disturb the list being walked; the references taken by CollectClient are
// dropped at the end.
void CLiveTransmit::CloseClientsWhere(const std::function<bool(void *client)> &match)
{
    GList *clients = gst_rtsp_server_client_filter(m_pServer, CollectClient, nullptr);
    for (GList *l = clients; l != nullptr; l = l->next) {
        GstRTSPClient *client = GST_RTSP_CLIENT(l->data);
        if (match(client))
            gst_rtsp_client_close(client);
    }
    g_list_free_full(clients, g_object_unref);
}

int CLiveTransmit::Free()
{
    // Everything is torn down under the session mutex: a publish or delete
    // that got in first finishes on a running loop, one that comes later
    // finds m_bInit cleared and returns.
    SessionLock lock(m_hSessionMutex);
    if (!m_bInit)
        return -1;
    m_bInit = 0;
    // Needs the loop still running, because it removes the mounts through RunOnContext.
    DeleteAllDeive();
    // One step on the loop thread, so no connection is accepted between closing the clients and
    // destroying the listener.
    RunOnContext([this] {
        GstRTSPSessionPool *pool = gst_rtsp_server_get_session_pool(m_pServer);
        SessionMatch all;
        g_list_free(gst_rtsp_session_pool_filter(
            pool, [](GstRTSPSessionPool *, GstRTSPSession *, gpointer) { return GST_RTSP_FILTER_REMOVE; }, &all));
        g_object_unref(pool);
        CloseClientsWhere([](void *) { return true; });
        GSource *listen = g_main_context_find_source_by_id(m_pContext, m_nServerSource);
        if (listen)
            g_source_destroy(listen);
    });
    m_bStop = 1;
    g_main_loop_quit(m_pLoop);
    // From here on no loop callback can run, so the objects below can be released.
    cv_thread_join(m_hRelayThread);
    cv_free(m_hRelayThread);
    m_hRelayThread = nullptr;
    m_pHub->Stop();
    m_pHub.reset();

    // Other sources of the context (the sweep timer) go with it.
    g_main_loop_unref(m_pLoop);
    m_pLoop = nullptr;
    g_object_unref(m_pServer);
    m_pServer = nullptr;
    g_object_unref(m_pAuth);
    m_pAuth = nullptr;
    while (GSource *s = g_main_context_find_source_by_user_data(m_pContext, nullptr))
        g_source_destroy(s);
    g_main_context_unref(m_pContext);
    m_pContext = nullptr;
    cv_free(m_pDeviceList);
    m_pDeviceList = nullptr;
    cv_mutex_destroy(m_hDeviceListMutex);
    m_hDeviceListMutex = nullptr;
    return 0;
}

// A null password is stored as an empty one; a null or empty user gives -1.
int CLiveTransmit::AddRTSPUser(const char *szUser, const char *szPassword)
{
    if (!m_bInit || szUser == nullptr || szUser[0] == '\0')
        return -1;
    SessionLock lock(m_hSessionMutex);
    // Checked again because Free may have finished while this call waited for the mutex.
    if (!m_bInit)
        return -1;
    std::string user = szUser, password = szPassword ? szPassword : "";
    RunOnContext([&] { RtspAuthSetUser(m_pAuth, user.c_str(), password.c_str()); });
    return 0;
}

int CLiveTransmit::DelRTSPUser(const char *szUser)
{
    if (!m_bInit || szUser == nullptr || szUser[0] == '\0')
        return -1;
    SessionLock lock(m_hSessionMutex);
    if (!m_bInit)
        return -1;
    std::string user = szUser;
    // The account goes first, so the user cannot log in again while the rest is removed. Then the
    // user's sessions go, and last the connections, which also catches a client that has no
    // session.
    RunOnContext([&] {
        RtspAuthRemoveUser(m_pAuth, user.c_str());
        GstRTSPSessionPool *pool = gst_rtsp_server_get_session_pool(m_pServer);
        SessionMatch match;
        match.user = user;
        g_list_free(gst_rtsp_session_pool_filter(pool, MatchSession, &match));
        g_object_unref(pool);
        CloseClientsWhere([&](void *client) { return RtspClientUser(GST_RTSP_CLIENT(client)) == user; });
    });
    return 0;
}

// Publishes pSession under szName. Returns -1 for a refused or already published name, or when no
// input can be made for the session.
int CLiveTransmit::AddServerMediaSession(CTransmitSession *pSession, const char *szName)
{
    // Separators of a URL and whitespace are refused in the name: "cam1" passes, "a/b" and "cam 1"
    // return -1.
    if (!m_bInit || pSession == nullptr || szName == nullptr || szName[0] == '\0' || strlen(szName) > 255 ||
        strpbrk(szName, "/?;# \t\r\n") != nullptr)
        return -1;
    // Locked by hand, so each return below must unlock. It stays held from the duplicate check to
    // the insertion, so two calls cannot both add the same name.
    cv_mutex_lock(m_hSessionMutex);
    if (!m_bInit) {   // Free ran while this call waited
        cv_mutex_unlock(m_hSessionMutex);
        return -1;
    }
    bool exists = false;
    cv_mutex_lock(m_hDeviceListMutex);
    cv_list_iter_t it;
    // Case is ignored, as in the delete and session lookups: with "cam1" published, "CAM1" is
    // refused.
    for (void *p = cv_list_first(m_pDeviceList, &it); p != nullptr; p = cv_list_next(&it))
        if (strcasecmp(static_cast<_InputContext *>(p)->szName, szName) == 0)
            exists = true;
    cv_mutex_unlock(m_hDeviceListMutex);
    if (exists) {
        cv_mutex_unlock(m_hSessionMutex);
        return -1;
    }
    APPROInput *input = APPROInput::createNew(m_pHub, pSession, szName);
    if (input == nullptr) {
        RelayLog("rtsp %s: video codec %d cannot be served\n", szName, pSession->m_nVideoCodec);
        cv_mutex_unlock(m_hSessionMutex);
        return -1;
    }
    RunOnContext([&] {
        GstRTSPMountPoints *mounts = gst_rtsp_server_get_mount_points(m_pServer);
        // The mount points take over the reference passed in, so an extra one is made and the
        // input keeps its own.
        gst_rtsp_mount_points_add_factory(mounts, input->Path().c_str(),
                                          GST_RTSP_MEDIA_FACTORY(g_object_ref(input->Factory())));
        g_object_unref(mounts);
    });
    // Allocated with cv_malloc because DeleteEntry returns it with cv_free; no constructor runs,
    // so the fields are assigned by hand.
    auto *entry = static_cast<_InputContext *>(cv_malloc(sizeof(_InputContext)));
    cv_strncpy(entry->szName, szName, sizeof(entry->szName));
    entry->pInput = input;
    AddDeviceIntoList(entry);
    cv_mutex_unlock(m_hSessionMutex);
    return 0;
}

// Withdraws a name and disconnects those who used it; -1 when the name is not published.
int CLiveTransmit::DeleteServerMediaSession(const char *szName)
{
    if (!m_bInit || szName == nullptr)
        return -1;
    cv_mutex_lock(m_hSessionMutex);
    if (!m_bInit) {   // Free ran while this call waited
        cv_mutex_unlock(m_hSessionMutex);
        return -1;
    }
    std::string path, name;
    cv_mutex_lock(m_hDeviceListMutex);
    cv_list_iter_t it;
    for (void *p = cv_list_first(m_pDeviceList, &it); p != nullptr; p = cv_list_next(&it)) {
        auto *entry = static_cast<_InputContext *>(p);
        if (strcasecmp(entry->szName, szName) == 0) {
            // Copied because the entry is freed by DelDeiveFromList while the last step still
            // needs the name.
            path = entry->pInput->Path();
            name = entry->szName;
        }
    }
    cv_mutex_unlock(m_hDeviceListMutex);
    // Empty means not found, since an empty name cannot be published.
    if (name.empty()) {
        cv_mutex_unlock(m_hSessionMutex);
        return -1;
    }
    // No new client finds the name, then the sources close (nothing reads the
    // descriptor after that), then the name's clients go.
    RunOnContext([&] {
        GstRTSPMountPoints *mounts = gst_rtsp_server_get_mount_points(m_pServer);
        gst_rtsp_mount_points_remove_factory(mounts, path.c_str());
        g_object_unref(mounts);
    });
    DelDeiveFromList(name.c_str());
    RunOnContext([&] {
        GstRTSPSessionPool *pool = gst_rtsp_server_get_session_pool(m_pServer);
        SessionMatch match;
        // The user stays empty, which makes MatchSession go by name.
        match.name = name;
        g_list_free(gst_rtsp_session_pool_filter(pool, MatchSession, &match));
        g_object_unref(pool);
        CloseClientsWhere([&](void *client) {
            bool used = RtspClientUsedName(GST_RTSP_CLIENT(client), name.c_str());
            if (used)
                RelayLog("=======Delete===ClientSession============\n");
            return used;
        });
    });
    cv_mutex_unlock(m_hSessionMutex);
    return 0;
}

// The list owns the entry from here on, until one of the two delete methods takes it out and frees
// it.
int CLiveTransmit::AddDeviceIntoList(_InputContext *pEntry)
{
    if (m_pDeviceList == nullptr || pEntry == nullptr)
        return -1;
    cv_mutex_lock(m_hDeviceListMutex);
    cv_list_insert(m_pDeviceList, pEntry, -1);
    cv_mutex_unlock(m_hDeviceListMutex);
    return 0;
}

int CLiveTransmit::DelDeiveFromList(const char *szName)
{
    if (m_pDeviceList == nullptr || szName == nullptr)
        return -1;
    _InputContext *found = nullptr;
    cv_mutex_lock(m_hDeviceListMutex);
    cv_list_iter_t it;
    for (void *p = cv_list_first(m_pDeviceList, &it); p != nullptr; p = cv_list_next(&it)) {
        auto *entry = static_cast<_InputContext *>(p);
        if (strcasecmp(entry->szName, szName) == 0) {
            found = entry;
            // The walk can stop here because published names are unique.
            cv_list_remove_current(&it);
            break;
        }
    }
    cv_mutex_unlock(m_hDeviceListMutex);
    if (found == nullptr)
        return -1;
    // Outside the list mutex, so it is not held while the input is torn down.
    DeleteEntry(found);
    return 0;
}

// Empties the list, unmounts the paths in one call on the loop thread, then deletes the entries.
// The paths are read from the inputs, so deleting has to come last.
int CLiveTransmit::DeleteAllDeive()
{
    if (m_pDeviceList == nullptr)
        return -1;
    std::vector<_InputContext *> all;
    cv_mutex_lock(m_hDeviceListMutex);
    cv_list_iter_t it;
    void *p = cv_list_first(m_pDeviceList, &it);
    while (p != nullptr) {
        all.push_back(static_cast<_InputContext *>(p));
        // Removing returns the following entry, so cv_list_next is not called as well: with A, B
        // and C, removing A yields B, and a further step would skip it.
        p = cv_list_remove_current(&it);
    }
    cv_mutex_unlock(m_hDeviceListMutex);
    if (m_pServer) {
        RunOnContext([&] {
            GstRTSPMountPoints *mounts = gst_rtsp_server_get_mount_points(m_pServer);
            for (_InputContext *e : all)
                gst_rtsp_mount_points_remove_factory(mounts, e->pInput->Path().c_str());
            g_object_unref(mounts);
        });
    }
    for (_InputContext *e : all)
        DeleteEntry(e);
    return 0;
}

} // namespace streamrelay
