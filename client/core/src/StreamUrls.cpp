/*
 * Builds the RTSP addresses from which live and recorded video is played. BuildStreamUrl finds the
 * camera in its server's database and then makes either an address on the camera itself or one on
 * the server, depending on the local MDirectConnectIPC parameter; FormatPlaybackUrl makes the one
 * for a playback session. Beside the playable address, each result carries a second text meant for
 * logs. An empty StreamUrl means that no address could be made, and callers have to test for it.
 */
#include "StreamUrls.h"

#include <stdio.h>
#include <string.h>

#include "CLiveEvents.h"
#include "CServerDatabases.h"
#include "ClientDebugPrint.h"
#include "UrlRedact.h"
#include "onvifcore.h"

namespace clientcore {

namespace {

// Plain ranges are used because isalnum depends on the locale and could let other bytes through.
bool Unreserved(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

StreamUrl Made(const std::string &url)
{
    StreamUrl out;
    out.url = url;
    out.logUrl = RedactUrl(url);
    return out;
}

} // namespace

// Keeps an "@" or ":" in a name or password from being read as a separator: "p@1" becomes "p%401".
// It works on bytes, so a UTF-8 character of two bytes gives two %XX groups.
std::string PercentEncode(const std::string &text)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    // Must be unsigned, or a byte above 0x7F could give a negative index into hex.
    for (unsigned char c : text) {
        if (Unreserved(c)) {
            out += (char)c;
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

namespace {

// The server's RTSP account in front of host:port/path.
StreamUrl WithServerAccount(const NvrRow &server, const char *host, const char *path, int protocol)
{
    // Holds everything after the account, so the same text serves the playable address and the log
    // text without the password.
    char tail[400];
    snprintf(tail, sizeof tail, "%s:%d/%s%s", host, server.MRtspPort, path, protocol == 1 ? "?tcp" : "");
    StreamUrl out;
    out.url = "rtsp://" + PercentEncode(server.MNvrUser) + ":" + PercentEncode(server.MNvrPassword) + "@" + tail;
    out.logUrl = std::string("rtsp://") + tail;
    return out;
}

} // namespace

StreamUrl FormatRestreamUrl(const char *host, const NvrRow &server, const IpcDevInfo &camera, int stream)
{
    // The server must have status 1, which MakeServerRow sets for an enabled one, and the camera
    // must be connected with an index of 0 or more.
    if (!host || !*host || server.MStatus != 1 || camera.MIsConnected == 0 || camera.MIndex < 0)
        return StreamUrl();
    char path[32];
    // Index 3 gives "main3" for stream 0 and "sub3" for any other stream.
    snprintf(path, sizeof path, "%s%d", stream == 0 ? "main" : "sub", camera.MIndex);
    return WithServerAccount(server, host, path, camera.MProtocol);
}

// Unlike FormatRestreamUrl this does not look at the server's status; only an empty host or a
// negative session gives an empty result.
StreamUrl FormatPlaybackUrl(const char *host, const NvrRow &server, int protocol, int sync, int session)
{
    if (!host || !*host || session < 0)
        return StreamUrl();
    char path[32];
    snprintf(path, sizeof path, "%s%d", sync ? "sync" : "single", session);
    return WithServerAccount(server, host, path, protocol);
}

namespace {

const int kOnvifConnectMs = 2500;
const int kOnvifTotalMs = 5000;

// The camera's stream address from its media service (ONVIF and the maker's
// own cameras); false when the media service cannot be reached.
bool OnvifStreamUri(const IpcDevInfo &camera, int main, std::string *uri)
{
    char device[320];
    snprintf(device, sizeof device, "http://%s:%d/onvif/device_service", camera.MOnvifIP, camera.MOnvifPort);
    Qm_Namespace services;
    memset(&services, 0, sizeof services);
    {
        CDeviceMgr manager(device, camera.MUserName, camera.MPassword);
        manager.SetTimeouts(kOnvifConnectMs, kOnvifTotalMs);
        manager.GetAllCapability(&services);
        // A camera that did not answer is not asked again within this open.
        if (!onvifcore::LastRequestAnswered()) {
            ClientDebugPrint(1, "camera %d: no answer from %s", camera.MIPCID, device);
            return false;
        }
    }
    CMedia media(services.szMediaUrl, camera.MUserName, camera.MPassword);
    media.SetTimeouts(kOnvifConnectMs, kOnvifTotalMs);
    if (media.Init_Media() != 0) {
        if (!onvifcore::LastRequestAnswered()) {
            ClientDebugPrint(1, "camera %d: media service %s silent", camera.MIPCID, services.szMediaUrl);
            return false;
        }
        // Reached when the service did answer but Init_Media failed at the announced address. The
        // device address is then tried in its place. A silent service has already returned above,
        // which saves a second wait for the timeout.
        media.SetIP(device);
        if (media.Init_Media() != 0) {
            ClientDebugPrint(1, "camera %d: no media service at %s", camera.MIPCID, device);
            return false;
        }
    }
    Media profiles[3];
    int count = onvifcore::LoadStreamProfiles(&media, profiles);
    if (count < 1)
        return false;
    int first = onvifcore::MainStreamProfile(profiles, count);
    // A single profile serves both streams. Otherwise 1 - first swaps 0 and 1 to get the other
    // profile, which relies on first being one of these two.
    int chosen = main || count == 1 ? first : 1 - first;
    char text[256] = {0};
    if (media.GetStreamUri(&profiles[chosen], text, sizeof text) != 0)
        return false;
    *uri = text;
    return true;
}

} // namespace

// Returns 0 with out filled, or -1 with out empty. Type 0 uses the addresses stored with the
// camera; other types ask the camera over the network, which can block up to the timeouts.
int BuildDirectRtspUrl(const IpcDevInfo &camera, int main, StreamUrl *out)
{
    *out = StreamUrl();
    std::string url;
    if (camera.MIPCType == 0)
        url = main ? camera.MRTSPURL1 : camera.MRTSPURL2;
    else if (!OnvifStreamUri(camera, main, &url))
        return -1;
    std::string credentials = PercentEncode(camera.MUserName) + ":" + PercentEncode(camera.MPassword) + "@";
    size_t scheme = url.find("rtsp://");
    if (scheme != std::string::npos) {
        // A URL that carries its own user information keeps it.
        if (url.find('@') == std::string::npos) {
            std::string rest = url.substr(scheme + 7);
            // Cuts at the first space; without one, find gives npos and the whole text stays.
            rest = rest.substr(0, rest.find(' '));
            url = "rtsp://" + credentials + rest;
        }
    } else {
        // An address without the scheme, such as "host/ch1", gets the scheme and the account put
        // in front.
        url = "rtsp://" + credentials + url;
    }
    if (camera.MProtocol == 1)
        url += "?tcp";
    *out = Made(url);
    return 0;
}

StreamUrl BuildStreamUrl(CServerDatabases &databases, CMySQLConfig &localDb, const NvrChannelRow &channel, int stream,
                         CLiveEvents *events)
{
    std::string host;
    IpcDevInfo camera;
    memset(&camera, 0, sizeof camera);
    bool found = false;
    {
        // The connection is not closed between its lookup and the read.
        std::lock_guard<std::recursive_mutex> hold(databases.Lock());
        CServerDatabases::Handle db = databases.GetServerDB(channel.MNvrID, 1);
        if (db) {
            host = db->Host();
            found = db->DBGetIpcByID(channel.MNvrIpcID, &camera) == 0;
        }
    }
    // The lock is released by now and only copies are used, so a slow camera in BuildDirectRtspUrl
    // does not hold up other users of the databases.
    StreamUrl url;
    if (found) {
        int direct = 0;
        localDb.DBGetParamInt("MDirectConnectIPC", &direct);
        if (direct == 1) {
            // The numbering is reversed: stream 0 is the main stream, passed as main = 1. The
            // return value can be ignored, since a failure leaves url empty.
            BuildDirectRtspUrl(camera, stream == 0 ? 1 : 0, &url);
        } else {
            NvrRow server;
            memset(&server, 0, sizeof server);
            if (localDb.DBGetNvrInfoByNvrID(channel.MNvrID, &server) == 0)
                url = FormatRestreamUrl(host.c_str(), server, camera, stream);
        }
    }
    // This one test covers every way to fail: no connection, unknown camera, unreadable server row
    // or no address. events may be null, and then only the empty result tells the caller.
    if (url.Empty() && events)
        emit events->liveChannelState(2, channel.MNvrChannelID);
    return url;
}

} // namespace clientcore
