/*
 * Subclasses the library's authenticator and overrides its check, so that a request is
 * authenticated and its session matched to the connection before the parent's own check runs. On
 * the way it records the user and the requested name on the client object, under one mutex shared
 * with the lookup functions, and calls the hook. Users are kept as digest entries, each with a
 * token carrying the role and the user name. That token is how the check learns who logged in.
 */
#include "RtspAuth.h"

#include <string.h>
#include <strings.h>

#include <mutex>
#include <set>

#include "RelayLog.h"

namespace streamrelay {

namespace {

// "Cam1" and "cam1" compare equal, so they share one entry and a lookup finds either spelling.
struct CaseLess {
    bool operator()(const std::string &a, const std::string &b) const { return strcasecmp(a.c_str(), b.c_str()) < 0; }
};
typedef std::set<std::string, CaseLess> RtspNameSet;

// The token field that RtspAuthSetUser fills and the check reads back.
const char *const kTokenUser = "sr.user";
const char *const kRole = "user";

void DeleteNameSet(gpointer p) { delete static_cast<RtspNameSet *>(p); }

// Guards what we keep on clients: written on a client's thread, read when
// the server closes the clients of a name or a user.
std::mutex g_clientDataMutex;

} // namespace

extern "C" {

typedef struct {
    GstRTSPAuth parent;
} RelayRtspAuth;

typedef struct {
    GstRTSPAuthClass parent_class;
} RelayRtspAuthClass;

// Generates relay_rtsp_auth_get_type and relay_rtsp_auth_parent_class, and expects the class_init
// and init functions below under exactly these names.
G_DEFINE_TYPE(RelayRtspAuth, relay_rtsp_auth, GST_TYPE_RTSP_AUTH)

static void SendStatus(GstRTSPAuth *auth, GstRTSPContext *ctx, GstRTSPStatusCode code)
{
    GstRTSPMessage local = {};
    // Uses the context's response when there is one; otherwise a local one, which must be unset
    // here after sending.
    GstRTSPMessage *response = ctx->response ? ctx->response : &local;
    gst_rtsp_message_init_response(response, code, gst_rtsp_status_as_text(code), ctx->request);
    GstRTSPAuthClass *klass = GST_RTSP_AUTH_GET_CLASS(auth);
    if (code == GST_RTSP_STS_UNAUTHORIZED && klass->generate_authenticate_header) {
        // The header generator writes into ctx->response, so that pointer is aimed at our response
        // for the call and then put back.
        GstRTSPMessage *saved = ctx->response;
        ctx->response = response;
        klass->generate_authenticate_header(auth, ctx);
        ctx->response = saved;
    }
    gst_rtsp_client_send_message(ctx->client, nullptr, response);
    if (response == &local)
        gst_rtsp_message_unset(&local);
}

// Whether the request carries a session made on another connection.
static gboolean ForeignSession(GstRTSPContext *ctx)
{
    gchar *value = nullptr;
    if (ctx->request == nullptr ||
        gst_rtsp_message_get_header(ctx->request, GST_RTSP_HDR_SESSION, &value, 0) != GST_RTSP_OK || value == nullptr)
        return FALSE;
    std::string id = RtspSessionIdFromHeader(value);
    GstRTSPSessionPool *pool = gst_rtsp_client_get_session_pool(ctx->client);
    if (pool == nullptr)
        return FALSE;
    // The pool and the session both come back with a reference of their own, hence the two unrefs.
    GstRTSPSession *session = gst_rtsp_session_pool_find(pool, id.c_str());
    g_object_unref(pool);
    if (session == nullptr)
        return FALSE;   // the library answers an unknown session itself
    // The stored owner is only compared, never dereferenced. A session with no owner recorded
    // compares unequal and counts as foreign too.
    gboolean foreign = g_object_get_data(G_OBJECT(session), RTSP_DATA_OWNER) != ctx->client;
    g_object_unref(session);
    return foreign;
}

static gboolean relay_rtsp_auth_check(GstRTSPAuth *auth, GstRTSPContext *ctx, const gchar *check)
{
    GstRTSPAuthClass *parent = GST_RTSP_AUTH_CLASS(relay_rtsp_auth_parent_class);
    // Other kinds of check go straight to the parent.
    if (g_str_equal(check, GST_RTSP_AUTH_CHECK_URL) && ctx->request != nullptr && ctx->client != nullptr) {
        GstRTSPMethod method = ctx->method;
        if (RtspMethodNeedsAuth(method)) {
            // A token already in the context is accepted as it is; the digest is worked out only
            // when there is none.
            if (ctx->token == nullptr && parent->authenticate)
                parent->authenticate(auth, ctx);
            if (ctx->token == nullptr) {
                SendStatus(auth, ctx, GST_RTSP_STS_UNAUTHORIZED);
                return FALSE;
            }
            // Comes after authentication, so a caller without credentials gets 401 whether or not
            // the session id exists.
            if (ForeignSession(ctx)) {
                RelayLog("rtsp: a session id used from another connection is refused\n");
                SendStatus(auth, ctx, GST_RTSP_STS_SESSION_NOT_FOUND);
                return FALSE;
            }
            GObject *client = G_OBJECT(ctx->client);
            std::string name;
            if (ctx->uri != nullptr && ctx->uri->abspath != nullptr)
                name = RtspNameFromPath(ctx->uri->abspath);
            {
                std::lock_guard<std::mutex> lock(g_clientDataMutex);
                const gchar *user = gst_rtsp_token_get_string(ctx->token, kTokenUser);
                // Replacing the value frees the previous string, so readers must hold the same
                // mutex.
                if (user != nullptr)
                    g_object_set_data_full(client, RTSP_DATA_USER, g_strdup(user), g_free);
                if (!name.empty()) {
                    // The set is made on the first name and grows over the connection's life; the
                    // client object frees it through DeleteNameSet.
                    auto *names = static_cast<RtspNameSet *>(g_object_get_data(client, RTSP_DATA_NAMES));
                    if (names == nullptr) {
                        names = new RtspNameSet;
                        g_object_set_data_full(client, RTSP_DATA_NAMES, names, DeleteNameSet);
                    }
                    names->insert(name);
                }
            }
            // Runs after the lock's scope has closed: the mutex is not recursive, so a hook that
            // calls RtspClientUsedName or RtspClientUser would otherwise deadlock.
            auto hook = reinterpret_cast<RtspRequestHook>(g_object_get_data(G_OBJECT(auth), "sr-hook"));
            if (hook != nullptr && !name.empty() && (method == GST_RTSP_DESCRIBE || method == GST_RTSP_SETUP))
                hook(name.c_str(), g_object_get_data(G_OBJECT(auth), "sr-hook-data"));
        }
    }
    return parent->check(auth, ctx, check);
}

static void relay_rtsp_auth_class_init(RelayRtspAuthClass *klass)
{
    GST_RTSP_AUTH_CLASS(klass)->check = relay_rtsp_auth_check;
}

static void relay_rtsp_auth_init(RelayRtspAuth *) {}

} // extern "C"

GstRTSPAuth *RtspAuthNew(RtspRequestHook hook, void *hookData, GDestroyNotify hookDataFree)
{
    GstRTSPAuth *auth = GST_RTSP_AUTH(g_object_new(relay_rtsp_auth_get_type(), nullptr));
    g_object_set_data(G_OBJECT(auth), "sr-hook", reinterpret_cast<gpointer>(hook));
    // The auth object owns hookData from here and frees it with hookDataFree when it is destroyed.
    g_object_set_data_full(G_OBJECT(auth), "sr-hook-data", hookData, hookDataFree);
    gst_rtsp_auth_set_supported_methods(auth, GST_RTSP_AUTH_DIGEST);
    return auth;
}

void RtspAuthSetUser(GstRTSPAuth *auth, const char *user, const char *password)
{
    // The role is what media factory permissions are matched against, so factories must grant
    // access to "user".
    GstRTSPToken *token = gst_rtsp_token_new(GST_RTSP_TOKEN_MEDIA_FACTORY_ROLE, G_TYPE_STRING, kRole, kTokenUser,
                                             G_TYPE_STRING, user, nullptr);
    gst_rtsp_auth_remove_digest(auth, user);
    gst_rtsp_auth_add_digest(auth, user, password, token);
    // A client's digest check reads the table's token outside the table's
    // lock, so a user removed or replaced while one of its requests is being
    // checked would free the token under that client: every token stays
    // alive as long as the auth object.
    auto *kept = static_cast<GPtrArray *>(g_object_get_data(G_OBJECT(auth), "sr-tokens"));
    if (kept == nullptr) {
        kept = g_ptr_array_new_with_free_func(reinterpret_cast<GDestroyNotify>(gst_rtsp_token_unref));
        g_object_set_data_full(G_OBJECT(auth), "sr-tokens", kept, reinterpret_cast<GDestroyNotify>(g_ptr_array_unref));
    }
    // The array takes over the reference from gst_rtsp_token_new, so there is no unref here.
    g_ptr_array_add(kept, token);
}

void RtspAuthRemoveUser(GstRTSPAuth *auth, const char *user)
{
    // Drops only the login; the token stays in "sr-tokens" and open connections are not closed
    // here.
    gst_rtsp_auth_remove_digest(auth, user);
}

std::string RtspNameFromPath(const char *path)
{
    if (path == nullptr)
        return std::string();
    while (*path == '/')
        ++path;
    // "/cam1/stream=0" gives "cam1". A name over 255 bytes is refused whole rather than cut, and
    // the check then records no name and skips the hook.
    size_t n = strcspn(path, "/?;");
    if (n > 255)
        return std::string();
    return std::string(path, n);
}

std::string RtspSessionIdFromHeader(const char *value)
{
    if (value == nullptr)
        return std::string();
    while (*value == ' ')
        ++value;
    // "ABC123;timeout=60" gives "ABC123".
    size_t n = strcspn(value, "; \t");
    return std::string(value, n);
}

bool RtspMethodNeedsAuth(GstRTSPMethod method)
{
    // A method the library does not recognise is not asked for credentials here and goes on to the
    // parent's check.
    return method != GST_RTSP_OPTIONS && method != GST_RTSP_INVALID;
}

bool RtspClientUsedName(GstRTSPClient *client, const char *name)
{
    std::lock_guard<std::mutex> lock(g_clientDataMutex);
    auto *names = static_cast<RtspNameSet *>(g_object_get_data(G_OBJECT(client), RTSP_DATA_NAMES));
    return names != nullptr && names->count(name) > 0;
}

std::string RtspClientUser(GstRTSPClient *client)
{
    std::lock_guard<std::mutex> lock(g_clientDataMutex);
    const char *user = static_cast<const char *>(g_object_get_data(G_OBJECT(client), RTSP_DATA_USER));
    // The returned string is copied while the lock is held, so it stays valid if the user is
    // replaced later.
    return user ? user : "";
}

} // namespace streamrelay
