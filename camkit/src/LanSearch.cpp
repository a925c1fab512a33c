// Qm_Sdk_SearchIpc: the LAN search for the maker's cameras on a thread of the
// library's, over the device search's WS-Discovery exchange.
#include <string.h>

#include <atomic>
#include <mutex>
#include <set>
#include <string>

#include "CUdpSocket.h"
#include "DeviceProbe.h"
#include "LanSearch.h"
#include "SdkState.h"
#include "camkit.h"
#include "cv_common.h"

namespace camkit {

namespace {

const int kMaxCounted = 72;
const char kMakerModel[] = "RE-Z";

// Set by the one caller whose compare-exchange won, cleared by the search
// thread as its last act: two callers can never both start.
std::atomic<bool> g_searching{false};
SearchIpcCallBack g_callback = nullptr;   // written only while g_searching is ours
void *g_user = nullptr;
// The thread record of the last search; joined by the next start and by
// Qm_Sdk_Destroy.
std::mutex g_threadLock;
cv_thread_t *g_thread = nullptr;

void Copy(char *field, size_t size, const std::string &text)
{
    size_t n = text.size() < size ? text.size() : size - 1;
    memcpy(field, text.data(), n);
    field[n] = 0;
}

void *SearchIpcThread(void *)
{
    SearchCameras(2, 3);
    g_callback = nullptr;
    g_user = nullptr;
    g_searching = false;
    return nullptr;
}

void JoinLocked()
{
    if (!g_thread)
        return;
    cv_thread_join(g_thread);
    cv_free(g_thread);
    g_thread = nullptr;
}

} // namespace

void GetMacByArp(char *out, int outSize, const char *ip)
{
    char mac[256] = {0};
    GetMacAddr(mac, ip);
    if (!mac[0] || outSize <= 0)
        return;
    for (char *c = mac; *c; ++c)
        if (*c >= 'a' && *c <= 'f')
            *c = (char)(*c - 'a' + 'A');
    Copy(out, (size_t)outSize, mac);
}

int SearchCameras(int timeoutSeconds, int maxFailedReceives)
{
    if (timeoutSeconds < 1 || timeoutSeconds > 10)
        timeoutSeconds = 2;
    if (maxFailedReceives < 1 || maxFailedReceives > 10)
        maxFailedReceives = 3;
    int counted = 0;
    // Both Probes are answered, and a camera may answer on several addresses:
    // each device is counted and reported once.
    std::set<std::string> seen;
    return devfinder::ProbeEveryAddress(
        timeoutSeconds, maxFailedReceives, [&] { return counted < kMaxCounted; },
        [&](const devfinder::ProbeMatch &match) {
            // Printers and other services answer an untyped Probe too.
            if (!devfinder::IsVideoTransmitter(match.types))
                return;
            if (!match.hasScopes) {
                DebugText("LoadDevice get (*probeMatch)->Scopes == NULL!!\n");
                return;
            }
            SearchDeviceInfo info;
            memset(&info, 0, sizeof info);
            std::string ip;
            int port = 80;
            devfinder::ServiceAddress(match.xaddrs, match.from, &ip, &port);
            if (!seen.insert(ip + ":" + std::to_string(port)).second)
                return;
            Copy(info.ip, sizeof info.ip, ip);
            info.port = port;
            Copy(info.name, sizeof info.name, devfinder::ScopeWord(match.scopes, "name/", 127));
            Copy(info.model, sizeof info.model, devfinder::ScopeWord(match.scopes, "hardware/", 31));
            counted++;
            SearchIpcCallBack callback = g_callback;
            if (!callback || strncmp(info.model, kMakerModel, sizeof kMakerModel - 1) != 0)
                return;
            // Only for what is reported: an address that does not answer ARP
            // costs a second.
            GetMacByArp(info.mac, sizeof info.mac, info.ip);
            callback(&info, g_user);
        });
}

void LanSearchJoin()
{
    std::lock_guard<std::mutex> lock(g_threadLock);
    JoinLocked();
    g_callback = nullptr;
    g_user = nullptr;
}

} // namespace camkit

using namespace camkit;

extern "C" int Qm_Sdk_SearchIpc(SearchIpcCallBack callback, void *user)
{
    if (!IsSdkInited())
        return -1;
    bool idle = false;
    if (!g_searching.compare_exchange_strong(idle, true)) {
        SetLastError(CAMKIT_ERR_SEARCH_BUSY);
        return -1;
    }
    std::lock_guard<std::mutex> lock(g_threadLock);
    // Qm_Sdk_Destroy clears the flag before it joins under this lock: a search
    // never starts behind its back.
    if (!IsSdkInited()) {
        g_searching = false;
        return -1;
    }
    // The former search has ended (it cleared the flag); its thread may still
    // be returning.
    JoinLocked();
    g_callback = callback;
    g_user = user;
    g_thread = cv_thread_create(0, SearchIpcThread, nullptr);
    if (!g_thread) {
        g_callback = nullptr;
        g_user = nullptr;
        g_searching = false;
        return -1;
    }
    return 0;
}
