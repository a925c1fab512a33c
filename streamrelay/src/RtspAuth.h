// Digest authentication on every RTSP request but OPTIONS, and sessions tied
// to the connection that made them. The server library asks for credentials
// on DESCRIBE and SETUP only; this subclass of its authenticator checks the
// rest too.
#ifndef STREAMRELAY_RTSP_AUTH_H
#define STREAMRELAY_RTSP_AUTH_H

#include <string>

#include <gst/rtsp-server/rtsp-server.h>

namespace streamrelay {

// Keys of what we keep on the library's objects.
#define RTSP_DATA_USER "sr-user"        // client and session: the authenticated user (gchar*)
#define RTSP_DATA_NAMES "sr-names"      // client: the published names it asked for (RtspNameSet*)
#define RTSP_DATA_OWNER "sr-owner"      // session: the client that created it (identity only)
#define RTSP_DATA_NAME "sr-name"        // media: the published name it was built for (gchar*)

// hook(name, data) runs on a client's thread before each DESCRIBE and SETUP.
typedef void (*RtspRequestHook)(const char *name, void *data);
GstRTSPAuth *RtspAuthNew(RtspRequestHook hook = nullptr, void *hookData = nullptr,
                         GDestroyNotify hookDataFree = nullptr);
void RtspAuthSetUser(GstRTSPAuth *auth, const char *user, const char *password);
void RtspAuthRemoveUser(GstRTSPAuth *auth, const char *user);

// The published name a request path asks for: its first segment.
std::string RtspNameFromPath(const char *path);
// Session id of a Session header value (without ";timeout=").
std::string RtspSessionIdFromHeader(const char *value);
// Whether a request of this method must carry valid credentials.
bool RtspMethodNeedsAuth(GstRTSPMethod method);

// The client asked for this name (case-insensitive set).
bool RtspClientUsedName(GstRTSPClient *client, const char *name);
// The user that last authenticated on the client, "" before any.
std::string RtspClientUser(GstRTSPClient *client);

} // namespace streamrelay

#endif
