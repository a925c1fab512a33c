// The frame every export runs in: start and end of the library, the login
// table and its handles, login and logout, the last-error code, debug lines and
// the live watchdog thread.
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <mutex>

#include "CgiTransport.h"
#include "LanSearch.h"
#include "LiveMedia.h"
#include "SdkState.h"
#include "camkit.h"
#include "cv_common.h"

// Record sizes callers rely on (the server passes three 48-byte stream records).
static_assert(sizeof(VideoStreamConfig) == 48, "VideoStreamConfig");
static_assert(sizeof(DaySchedule) == 100, "DaySchedule");
static_assert(sizeof(WeekSchedule) == 704, "WeekSchedule");
static_assert(sizeof(MotionConfig) == 1008, "MotionConfig");
static_assert(sizeof(CameraUserList) == 490, "CameraUserList");
static_assert(sizeof(SearchDeviceInfo) == 292, "SearchDeviceInfo");

namespace camkit {

namespace {

// The login table. g_tableLock guards g_slots and g_nextHandle and is never held
// across a CGI request or a camera media library call: an export copies what it
// needs, releases the lock, talks to the camera, and looks the handle up again
// before it changes the slot.
std::mutex g_tableLock;
CameraLoginSlot g_slots[kSlotCount];
// Only grows, from the library's load on: a handle is never given out twice in
// one process, across Qm_Sdk_Destroy and Qm_Sdk_Init too.
int g_nextHandle = kFirstHandle;

std::atomic<int> g_lastError{0};
std::atomic<bool> g_inited{false};

// Qm_Sdk_Init and Qm_Sdk_Destroy against each other.
std::mutex g_lifeLock;
std::atomic<bool> g_watchdogRun{false};
cv_thread_t *g_watchdog = nullptr;

void CopyBounded(char *dst, size_t size, const char *src)
{
    size_t n = strnlen(src, size - 1);
    memcpy(dst, src, n);
    dst[n] = 0;
}

CameraLoginSlot *FindSlotLocked(int handle)
{
    if (handle < kFirstHandle)
        return nullptr;
    for (CameraLoginSlot &slot : g_slots) {
        if (slot.handle == handle)
            return &slot;
    }
    return nullptr;
}

// The slot of this camera (same ip text and port) wherever it is in the table,
// else the first free slot with the next handle; nullptr when the table is full.
CameraLoginSlot *AllocSlotLocked(const char *ip, int port)
{
    for (CameraLoginSlot &slot : g_slots) {
        if (slot.handle >= kFirstHandle && slot.port == port && strcmp(slot.ip, ip) == 0)
            return &slot;
    }
    for (CameraLoginSlot &slot : g_slots) {
        if (slot.handle == 0) {
            slot.handle = g_nextHandle++;
            return &slot;
        }
    }
    return nullptr;
}

// Zeroes the slot of handle and hands back what it held and where; false when
// no slot has that handle any more.
bool TakeSlot(int handle, CameraLoginSlot *old, int *index)
{
    std::lock_guard<std::mutex> lock(g_tableLock);
    CameraLoginSlot *slot = FindSlotLocked(handle);
    if (!slot)
        return false;
    *old = *slot;
    *index = (int)(slot - g_slots);
    memset(slot, 0, sizeof *slot);
    return true;
}

void ReconnectLiveStreams()
{
    for (const CameraLoginSlot &slot : LiveSlots()) {
        // An open may take seconds: Qm_Sdk_Destroy waits for no more than one.
        if (!g_watchdogRun.load())
            return;
        LiveMediaReconnect(slot);
    }
}

// Started by Qm_Sdk_Init, joined by Qm_Sdk_Destroy: every 500 ms (ten ticks of
// 50 ms) it looks at every login with live play on.
void *LiveWatchdogThread(void *)
{
    int tick = 0;
    while (g_watchdogRun.load()) {
        struct timespec ts = {0, 50 * 1000 * 1000};
        nanosleep(&ts, nullptr);
        if (++tick % 10 == 0 && g_watchdogRun.load())
            ReconnectLiveStreams();
    }
    return nullptr;
}

} // namespace

CameraLogin CopyLogin(const CameraLoginSlot &slot)
{
    CameraLogin login;
    login.handle = slot.handle;
    login.ip = slot.ip;
    login.port = slot.port;
    login.user = slot.user;
    login.password = slot.password;
    return login;
}

void SetLastError(int code)
{
    g_lastError = code;
}

int IsSdkInited()
{
    if (g_inited.load())
        return 1;
    SetLastError(CAMKIT_ERR_NOT_INITED);
    return 0;
}

bool FindLogin(int handle, CameraLogin *login)
{
    std::lock_guard<std::mutex> lock(g_tableLock);
    CameraLoginSlot *slot = FindSlotLocked(handle);
    if (!slot) {
        SetLastError(CAMKIT_ERR_NO_LOGIN);
        return false;
    }
    *login = CopyLogin(*slot);
    return true;
}

bool BeginCall(int handle, bool argumentsGiven, CameraLogin *login)
{
    return IsSdkInited() && argumentsGiven && FindLogin(handle, login);
}

void FreeLogin(int handle)
{
    CameraLoginSlot old;
    int index;
    if (TakeSlot(handle, &old, &index))
        LiveMediaRelease(old, index);
}

std::vector<CameraLoginSlot> LiveSlots()
{
    std::vector<CameraLoginSlot> live;
    std::lock_guard<std::mutex> lock(g_tableLock);
    for (const CameraLoginSlot &slot : g_slots) {
        if (slot.handle >= kFirstHandle && slot.liveOpen)
            live.push_back(slot);
    }
    return live;
}

int SlotIndexOf(int handle)
{
    std::lock_guard<std::mutex> lock(g_tableLock);
    CameraLoginSlot *slot = FindSlotLocked(handle);
    return slot ? (int)(slot - g_slots) : -1;
}

bool SlotAt(int index, int handle, CameraLoginSlot *copy)
{
    if (index < 0 || index >= kSlotCount || handle < kFirstHandle)
        return false;
    std::lock_guard<std::mutex> lock(g_tableLock);
    if (g_slots[index].handle != handle)
        return false;
    *copy = g_slots[index];
    return true;
}

bool UpdateSlot(int index, int handle, const std::function<void(CameraLoginSlot &)> &change)
{
    if (index < 0 || index >= kSlotCount || handle < kFirstHandle)
        return false;
    std::lock_guard<std::mutex> lock(g_tableLock);
    if (g_slots[index].handle != handle)
        return false;
    change(g_slots[index]);
    return true;
}

bool SlotCallback(int handle, bool play, LiveDataCallBack *callback, void **user)
{
    std::lock_guard<std::mutex> lock(g_tableLock);
    CameraLoginSlot *slot = FindSlotLocked(handle);
    if (!slot)
        return false;
    if (play) {
        if (!slot->player || !slot->playCallback)
            return false;
        *callback = slot->playCallback;
        *user = slot->playUser;
    } else {
        if (!slot->liveCallback)
            return false;
        *callback = slot->liveCallback;
        *user = slot->liveUser;
    }
    return true;
}

void SdkLog(int level, const char *format, ...)
{
    if (level != 1 || !cv_debug_enabled())
        return;
    char line[4096];
    int n = snprintf(line, sizeof line, "[camkit]");
    va_list ap;
    va_start(ap, format);
    vsnprintf(line + n, sizeof line - (size_t)n, format, ap);
    va_end(ap);
    size_t length = strlen(line);
    if (length > sizeof line - 2)
        length = sizeof line - 2;
    line[length++] = '\n';
    line[length] = 0;
    DebugText(line);
}

void DebugText(const char *text)
{
    if (!cv_debug_enabled() || !text)
        return;
    // One write, so that lines of different threads stay whole.
    ssize_t unused = write(2, text, strlen(text));
    (void)unused;
}

} // namespace camkit

using namespace camkit;

extern "C" {

int Qm_Sdk_Init(void)
{
    std::lock_guard<std::mutex> life(g_lifeLock);
    if (g_inited.load())
        return 0;
    cv_debug_print("Qm_Sdk_Init: camera SDK starting\n");
    EnsureCurl();
    {
        std::lock_guard<std::mutex> lock(g_tableLock);
        memset(g_slots, 0, sizeof g_slots);
    }
    if (!LiveMediaStart())
        return -1;
    g_watchdogRun = true;
    g_watchdog = cv_thread_create(0, LiveWatchdogThread, nullptr);
    if (!g_watchdog) {
        g_watchdogRun = false;
        return -1;
    }
    g_inited = true;
    return 0;
}

void Qm_Sdk_Destroy(void)
{
    std::lock_guard<std::mutex> life(g_lifeLock);
    if (!g_inited.load())
        return;
    cv_debug_print("Qm_Sdk_Destroy: camera SDK stopping\n");
    // Calls that start from here fail with code 1; the watchdog stops before
    // the logins go, so it cannot reopen a stream that is being stopped.
    g_inited = false;
    g_watchdogRun = false;
    cv_thread_join(g_watchdog);
    cv_free(g_watchdog);
    g_watchdog = nullptr;
    std::vector<std::pair<CameraLoginSlot, int>> freed;
    {
        std::lock_guard<std::mutex> lock(g_tableLock);
        for (CameraLoginSlot &slot : g_slots) {
            if (slot.handle >= kFirstHandle)
                freed.emplace_back(slot, (int)(&slot - g_slots));
        }
        memset(g_slots, 0, sizeof g_slots);
    }
    for (const auto &slot : freed)
        LiveMediaRelease(slot.first, slot.second);
    LiveMediaStop();
    LanSearchJoin();
}

int Qm_Sdk_GetLastError(void)
{
    return g_lastError.load();
}

int Qm_Ipc_Login(const char *name, const char *ip, int port, const char *user, const char *password, int reserved)
{
    (void)reserved;
    if (!IsSdkInited())
        return -1;
    if (!name || !ip || !user || !password)
        return -1;
    CameraLogin login;
    {
        std::lock_guard<std::mutex> lock(g_tableLock);
        char ipText[sizeof(CameraLoginSlot::ip)];
        CopyBounded(ipText, sizeof ipText, ip);
        CameraLoginSlot *slot = AllocSlotLocked(ipText, port);
        if (!slot) {
            SdkLog(1, "Login to %s:%d refused: all %d logins in use.", ipText, port, kSlotCount);
            return -1;
        }
        slot->port = port;
        CopyBounded(slot->name, sizeof slot->name, name);
        CopyBounded(slot->ip, sizeof slot->ip, ip);
        CopyBounded(slot->password, sizeof slot->password, password);
        CopyBounded(slot->user, sizeof slot->user, user);
        login = CopyLogin(*slot);
    }
    std::string reply;
    if (CgiRequest(login, "", &reply, 1024) == 0)
        return login.handle;
    // A failed login leaves no slot behind, also when it held an earlier login
    // of the same camera.
    FreeLogin(login.handle);
    return -1;
}

int Qm_Ipc_Logout(int handle)
{
    if (!IsSdkInited())
        return -1;
    CameraLoginSlot old;
    int index;
    if (!TakeSlot(handle, &old, &index)) {
        SetLastError(CAMKIT_ERR_NO_LOGIN);
        return -1;
    }
    LiveMediaRelease(old, index);
    return 0;
}

} // extern "C"
