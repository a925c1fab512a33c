// The live-video and local-playback side of the logins: camlink's cameras and
// players behind the live play and playback exports. One camlink camera per
// login, with the handle as its camera id; one player per login.
//
// Every camlink call on a login's camera or player runs under the login's media
// lock (MediaGuard), so the watchdog, the callers' threads and a logout take
// turns on one camera and none of them uses a camera or player another has
// deleted. Lock order: a media lock, then the table lock (held only for copies
// and small changes, never across a camlink call or a CGI request); camlink's
// own locks are taken inside its calls. The frame shims take the table lock
// alone.
#pragma once

#include <mutex>

#include "IpCamera.h"
#include "IpCameraManager.h"
#include "RecordPlayer.h"
#include "SdkState.h"

namespace camkit {

// Holds the media lock of handle's slot while alive. ok() when the slot still
// held handle once the lock was taken (no code is stored otherwise); slot() is
// the copy made then.
class MediaGuard {
public:
    explicit MediaGuard(int handle);
    MediaGuard(const MediaGuard &) = delete;
    MediaGuard &operator=(const MediaGuard &) = delete;

    bool ok() const { return index_ >= 0 && ok_; }
    const CameraLoginSlot &slot() const { return slot_; }
    int index() const { return index_; }
    // The slot changed under the table lock; false when the login is gone.
    bool Update(const std::function<void(CameraLoginSlot &)> &change);
    // The camlink camera of the login, or nullptr.
    camlink::CIpCamera *Camera() const;
    // The login's player, or nullptr.
    camlink::CRecordPlayer *Player() const;
    // Makes player the login's (nullptr: none); the earlier one is the caller's.
    void SetPlayer(camlink::CRecordPlayer *player);

private:
    std::unique_lock<std::recursive_mutex> lock_;
    int index_ = -1;
    bool ok_ = false;
    CameraLoginSlot slot_{};
};

// The opening of a media export: the library is started (code 1), the
// arguments are there (no code), the handle names a login (code 4), and then
// work(guard) runs under the login's media lock; failure otherwise.
template <class Work> int WithLogin(int handle, bool argumentsGiven, int failure, Work work)
{
    CameraLogin login;
    if (!BeginCall(handle, argumentsGiven, &login))
        return failure;
    MediaGuard guard(handle);
    if (!guard.ok()) {
        // Logged out between the look-up and the lock.
        SetLastError(CAMKIT_ERR_NO_LOGIN);
        return failure;
    }
    return work(guard);
}

// Qm_Sdk_Init: takes the camera media library's camera manager; false when
// there is none.
bool LiveMediaStart();
camlink::CIpCameraManager *CameraManager();

// The watchdog, every 500 ms, for each login with live play on: opens or
// reopens its stream.
void LiveMediaReconnect(const CameraLoginSlot &slot);

// A login was freed (logout, a failed login, an address change, the library's
// end): stops its live play and its player and deletes its camera. slot is the
// login as it was before its slot (at index) was zeroed.
void LiveMediaRelease(const CameraLoginSlot &slot, int index);

// Qm_Sdk_Destroy, once the watchdog has stopped and every login is released:
// deletes every camera left.
void LiveMediaStop();

// The camera's live streams closed and its callbacks removed (live play off).
void StopLiveStreams(camlink::CIpCamera *camera);
// Draws the camera's pictures into window (not NULL) at their own size.
void StartWindow(camlink::CIpCamera *camera, CDisplaySink *window);
// The player's callbacks removed, stopped and deleted.
void DeletePlayer(camlink::CRecordPlayer *player);

// The shims camlink calls on its decoder threads; user is the login's handle.
int LiveVideoShim(void *camera, void *user, unsigned char *frame, int width, int height);
int LiveAudioShim(void *camera, void *user, unsigned short *pcm, int samples, int rate);
int PlayVideoShim(void *player, void *user, unsigned char *frame, int width, int height);
int PlayAudioShim(void *player, void *user, unsigned short *pcm, int samples, int rate);

inline void *HandleAsUser(int handle)
{
    return (void *)(intptr_t)handle;
}

} // namespace camkit
