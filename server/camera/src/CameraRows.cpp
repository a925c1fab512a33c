/*
 * Holds the decisions about camera rows that need no module state: which cameras to stop and start
 * after a table change, when a reconnect is due, and how a stream address gets its credentials.
 * The functions work on their arguments alone, and only IsRetryCount changes what it is given.
 */
#include "CameraRows.h"

#include <string.h>

namespace camera {

// A field left out here can change without restarting the camera.
bool SameCameraSettings(const IpcDevInfo &a, const IpcDevInfo &b)
{
    auto same = [](const char *x, const char *y) { return strcmp(x, y) == 0; };
    return a.MIPCID == b.MIPCID && a.MIPCType == b.MIPCType && same(a.MIPCName, b.MIPCName) &&
           same(a.MRTSPURL1, b.MRTSPURL1) && same(a.MRTSPURL2, b.MRTSPURL2) && same(a.MIPCIP, b.MIPCIP) &&
           same(a.MOnvifIP, b.MOnvifIP) && a.MOnvifPort == b.MOnvifPort && same(a.MUserName, b.MUserName) &&
           same(a.MPassword, b.MPassword) && a.MEnable == b.MEnable && a.MProtocol == b.MProtocol &&
           same(a.MModel, b.MModel);
}

namespace {

const IpcDevInfo *FindById(const std::vector<IpcDevInfo> &rows, int id)
{
    for (const IpcDevInfo &r : rows)
        if (r.MIPCID == id)
            return &r;
    return nullptr;
}

}  // namespace

std::vector<CameraChange> DiffCameraLists(const std::vector<IpcDevInfo> &former,
                                          const std::vector<IpcDevInfo> &current)
{
    std::vector<CameraChange> out;
    for (const IpcDevInfo &old : former) {
        const IpcDevInfo *now = FindById(current, old.MIPCID);
        if (now && SameCameraSettings(old, *now))
            continue;
        // A disabled row was never an addition, so there is nothing to stop. Enabling a camera
        // thus gives one addition, disabling it one deletion, and renaming an enabled one gives
        // both.
        if (now && old.MEnable == 0)
            continue;
        out.push_back({old, 0, LOG_FUN_DELETE});
    }
    for (const IpcDevInfo &now : current) {
        const IpcDevInfo *old = FindById(former, now.MIPCID);
        if (old && SameCameraSettings(*old, now))
            continue;
        if (now.MEnable == 0)
            continue;
        out.push_back({now, 1, LOG_FUN_ADD});
    }
    return out;
}

int IsRetryCount(int *n)
{
    int v = *n;
    if (v <= 2)
        return 1;
    if (v == 5 || v == 10 || v == 20)
        return 1;
    // At 31 the count returns to 1 without an attempt; ReconnectCamera then adds one, so the next
    // pass tries at 2.
    if (v >= 31)
        *n = 1;
    return 0;
}

namespace {

std::string PercentEncode(const char *text)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    // Read as unsigned so that bytes from 0x80 up give table indexes within 0 to 15. '@' is 0x40
    // and becomes "%40".
    for (const unsigned char *p = (const unsigned char *)text; *p; ++p) {
        unsigned char c = *p;
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~') {
            out += (char)c;
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

}  // namespace

std::string BuildStreamUrl(const char *url, const char *user, const char *password, bool tcp)
{
    if (!url || !*url)
        return "";
    std::string u = url;
    if (u.find('@') == std::string::npos) {
        std::string rest = u;
        size_t scheme = u.find("rtsp://");
        if (scheme != std::string::npos) {
            rest = u.substr(scheme + 7);
            size_t ws = rest.find_first_of(" \t\r\n");
            if (ws != std::string::npos)
                rest = rest.substr(0, ws);
        }
        if ((user && *user) || (password && *password))
            u = "rtsp://" + PercentEncode(user ? user : "") + ":" + PercentEncode(password ? password : "") + "@" +
                rest;
        else
            u = "rtsp://" + rest;
    }
    if (tcp)
        u += "?tcp";
    return u;
}

}  // namespace camera
