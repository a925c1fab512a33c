// The library's state shared by every export: the login table, the last-error
// code and the debug line writer.
#pragma once

#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

#include "camkit.h"

namespace camkit {

constexpr int kSlotCount = 500;
constexpr int kFirstHandle = 1000;

// One camera login. Lives in the login table and is read and written only under
// the table's lock; everything else works on copies.
struct CameraLoginSlot {
    int handle;                    // 0 = free; else 1000 and up
    char name[256];
    char ip[64];
    int port;                      // the camera's HTTP port
    char user[64];
    char password[32];
    int rtspOverTcp;
    int noDecode;
    CDisplaySink *liveWindow;
    LiveDataCallBack liveCallback;
    void *liveUser;
    int liveOpen;                  // 1 while live play is on
    CDisplaySink *playWindow;
    LiveDataCallBack playCallback;
    void *playUser;
    void *player;                  // the login's local file player (owned by the live media side)
};

// What a CGI request needs of a login, copied out of its slot so that no lock is
// held while the camera answers.
struct CameraLogin {
    int handle = 0;
    std::string ip;
    int port = 0;
    std::string user;
    std::string password;
};

// What a CGI request needs of the slot.
CameraLogin CopyLogin(const CameraLoginSlot &slot);

void SetLastError(int code);

// 1 when Qm_Sdk_Init ran; else stores code 1 and returns 0.
int IsSdkInited();

// The opening of every export that takes a handle: the library is started
// (code 1), the required arguments are there (no code), the handle names a
// login (code 4). Fills login with a copy of it.
bool BeginCall(int handle, bool argumentsGiven, CameraLogin *login);

// Copies the login of handle; false (and code 4) when there is none.
bool FindLogin(int handle, CameraLogin *login);

// Frees the login if it still has this handle: the slot is zeroed under the
// lock, then its live play and player are stopped with the lock released.
void FreeLogin(int handle);

// Copies of the slots with live play on (the watchdog's pass).
std::vector<CameraLoginSlot> LiveSlots();

// The index of handle's slot in the table, or -1.
int SlotIndexOf(int handle);
// A copy of the slot at index when it still holds handle.
bool SlotAt(int index, int handle, CameraLoginSlot *slot);
// Changes the slot at index under the table lock when it still holds handle.
bool UpdateSlot(int index, int handle, const std::function<void(CameraLoginSlot &)> &change);
// The live (or, with play, the playback) callback of handle's login and its
// user value; false when the login is gone, has no such callback, or (play)
// has no player.
bool SlotCallback(int handle, bool play, LiveDataCallBack *callback, void **user);

// Debug lines: level 1 only, "[camkit]" and the text.
void SdkLog(int level, const char *format, ...) __attribute__((format(printf, 2, 3)));
// A raw line to the debug output, as it stands.
void DebugText(const char *text);

} // namespace camkit
