/*
 * Holds two process-wide tables, clock offsets and hosts wanting HTTP Digest, behind one mutex,
 * along with lock-free helpers that take URLs apart. Keys are compared as plain strings, so reads
 * and writes must use the same form, the one UrlAuthority produces. Lookups return copies, so
 * nothing refers into a table once the lock is released.
 */
#include "CameraHosts.h"

#include <set>

#include <map>
#include <mutex>

namespace onvifcore {

namespace {
std::mutex g_Mutex;
std::map<std::string, ClockOffset> g_Offsets;   // guarded by g_Mutex
std::set<std::string> g_Digest;                 // guarded by g_Mutex
} // namespace

// An unmeasured host gives known == false; check it, since 0 seconds is also a valid offset.
ClockOffset GetClockOffset(const std::string &authority)
{
    std::lock_guard<std::mutex> lock(g_Mutex);
    auto it = g_Offsets.find(authority);
    return it == g_Offsets.end() ? ClockOffset() : it->second;
}

void SetClockOffset(const std::string &authority, long seconds, time_t measuredAt)
{
    std::lock_guard<std::mutex> lock(g_Mutex);
    ClockOffset &entry = g_Offsets[authority];
    entry.known = true;
    entry.seconds = seconds;
    entry.measuredAt = measuredAt;
}

void ForgetClockOffsets()
{
    std::lock_guard<std::mutex> lock(g_Mutex);
    g_Offsets.clear();
    g_Digest.clear();
}

bool WantsHttpDigest(const std::string &authority)
{
    std::lock_guard<std::mutex> lock(g_Mutex);
    return g_Digest.count(authority) != 0;
}

// The mark stays until ForgetClockOffsets, which clears both tables.
void SetWantsHttpDigest(const std::string &authority)
{
    std::lock_guard<std::mutex> lock(g_Mutex);
    g_Digest.insert(authority);
}

std::string UrlAuthority(const std::string &url)
{
    std::string defaultPort;
    size_t start;
    if (url.compare(0, 7, "http://") == 0) {
        start = 7;
        defaultPort = "80";
    } else if (url.compare(0, 8, "https://") == 0) {
        start = 8;
        defaultPort = "443";
    } else {
        return "";
    }
    // Cutting the path off first keeps an '@' in it from being taken for user information.
    size_t end = url.find_first_of("/?#", start);
    std::string authority = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
    size_t at = authority.rfind('@');
    if (at != std::string::npos)
        authority = authority.substr(at + 1);
    if (authority.empty())
        return "";
    // Colons inside IPv6 brackets are not port separators: "[::1]" becomes "[::1]:80" for http,
    // while "[::1]:8080" stays.
    size_t bracket = authority.rfind(']');
    size_t colon = authority.rfind(':');
    if (colon == std::string::npos || (bracket != std::string::npos && colon < bracket))
        authority += ":" + defaultPort;
    return authority;
}

std::string DeviceServiceUrl(const std::string &url)
{
    std::string authority = UrlAuthority(url);
    if (authority.empty())
        return "";
    return (url.compare(0, 8, "https://") == 0 ? "https://" : "http://") + authority + "/onvif/device_service";
}

std::string RedactUrl(const std::string &url)
{
    size_t scheme = url.find("://");
    if (scheme == std::string::npos)
        return url;
    size_t start = scheme + 3;
    size_t end = url.find_first_of("/?#", start);
    // Searches backwards from the end of the authority, so an '@' in the path or query is not
    // matched.
    size_t at = url.rfind('@', end == std::string::npos ? std::string::npos : end);
    if (at == std::string::npos || at < start)
        return url;
    return url.substr(0, start) + url.substr(at + 1);
}

} // namespace onvifcore
