// The stream URLs of a channel: the server's RTSP re-stream of its camera, or
// the camera's own URL. Both are UTF-8; user names and passwords in them are
// percent-encoded (RFC 3986), and each URL comes with a form without its user
// information for log lines.
#ifndef STREAMURLS_H
#define STREAMURLS_H

#include <string>

#include "DBRecords.h"

namespace clientcore {

class CLiveEvents;
class CMySQLConfig;
class CServerDatabases;

#define EMPTY_STREAM_URL "rtsp://"

struct StreamUrl {
    std::string url = EMPTY_STREAM_URL;      // "rtsp://" alone: no URL could be built
    std::string logUrl = EMPTY_STREAM_URL;   // without user information
    bool Empty() const { return url == EMPTY_STREAM_URL; }
};

// Every byte but the unreserved ones (letters, digits, "-._~") as %XX.
std::string PercentEncode(const std::string &text);

// "rtsp://user:password@host:port/main<index>" (stream 0) or ".../sub<index>"
// (stream 1) with the server's account and RTSP port, "?tcp" behind it when
// the camera's protocol is TCP. Empty unless the server is connected, the
// server has the camera's stream and the camera has its index (the server
// renumbers with -1).
StreamUrl FormatRestreamUrl(const char *host, const NvrRow &server, const IpcDevInfo &camera, int stream);

// "rtsp://user:password@host:port/single<N>" (sync 0) or ".../sync<N>"
// (sync 1): the server's playback session N, "?tcp" behind it when protocol
// is 1. Empty without a host or with a session below 0.
StreamUrl FormatPlaybackUrl(const char *host, const NvrRow &server, int protocol, int sync, int session);

// The camera's own URL with its credentials (main 1, sub 0): the stored URLs
// of a camera given by them (type 0), else the address its media service
// gives for the main or the sub profile (one profile serves both). 0, or -1
// ("rtsp://") when the media service cannot be reached.
int BuildDirectRtspUrl(const IpcDevInfo &camera, int main, StreamUrl *out);

// The URL of a channel's stream (0 main, 1 sub) as the live page opens it:
// the server's connection is looked up and the camera row read under the
// server-list lock, then the setting MDirectConnectIPC picks the kind. When
// no URL can be built the live page hears state 2 for the channel (events
// may be NULL).
StreamUrl BuildStreamUrl(CServerDatabases &databases, CMySQLConfig &localDb, const NvrChannelRow &channel, int stream,
                         CLiveEvents *events);

} // namespace clientcore

#endif
