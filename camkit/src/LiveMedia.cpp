#include "LiveMedia.h"

#include <stdio.h>

#include <atomic>

#include "CgiTransport.h"
#include "IpCameraManager.h"
#include "SdkPause.h"
#include "UrlEncode.h"

using camlink::CIpCamera;
using camlink::CIpCameraManager;
using camlink::CRecordPlayer;

namespace camkit {

namespace {

std::atomic<CIpCameraManager *> g_manager{nullptr};

// One media lock per slot of the login table; a slot that is freed and taken
// by a new login keeps its lock, and each holder checks the handle again.
std::recursive_mutex g_mediaLocks[kSlotCount];
// The players, by slot, under the slot's media lock: the table only mirrors
// whether there is one (for the shims), so a player is freed exactly once.
CRecordPlayer *g_players[kSlotCount];
int g_playerHandles[kSlotCount];

void CallSlot(int handle, bool play, int kind, void *data, int length, int width, int height)
{
    LiveDataCallBack callback;
    void *user;
    if (SlotCallback(handle, play, &callback, &user))
        callback(handle, kind, data, length, width, height, user);
}

} // namespace

MediaGuard::MediaGuard(int handle)
{
    index_ = SlotIndexOf(handle);
    if (index_ < 0)
        return;
    lock_ = std::unique_lock<std::recursive_mutex>(g_mediaLocks[index_]);
    // A logout between the look-up and the lock leaves the slot free or another login's.
    ok_ = SlotAt(index_, handle, &slot_);
}

bool MediaGuard::Update(const std::function<void(CameraLoginSlot &)> &change)
{
    return ok() && UpdateSlot(index_, slot_.handle, [&](CameraLoginSlot &slot) {
               change(slot);
               slot_ = slot;
           });
}

CIpCamera *MediaGuard::Camera() const
{
    CIpCameraManager *manager = g_manager.load();
    return ok() && manager ? manager->GetIpCamera(slot_.handle) : nullptr;
}

CRecordPlayer *MediaGuard::Player() const
{
    return ok() && g_playerHandles[index_] == slot_.handle ? g_players[index_] : nullptr;
}

void MediaGuard::SetPlayer(CRecordPlayer *player)
{
    if (!ok())
        return;
    g_players[index_] = player;
    g_playerHandles[index_] = player ? slot_.handle : 0;
    Update([player](CameraLoginSlot &slot) { slot.player = player; });
}

bool LiveMediaStart()
{
    g_manager = CIpCameraManager::GetInstance();
    return g_manager.load() != nullptr;
}

CIpCameraManager *CameraManager()
{
    return g_manager.load();
}

void StopLiveStreams(CIpCamera *camera)
{
    camera->SetDecodeEnable(true, false);
    camera->SetDecodeEnable(false, false);
    Pause(20);
    camera->CloseSubStreamVideo();
    camera->CloseMainStreamVideo();
    camera->StopDisplay();
    // Waits for a shim still running on a decoder thread.
    camera->SetVideoBufCallBack(nullptr, nullptr);
    camera->SetAudioBufCallBack(nullptr, nullptr);
}

void StartWindow(CIpCamera *camera, CDisplaySink *window)
{
    // A sink has no client area of its own: it gets the pictures at their size
    // (the displayer draws into the destination less 4 x 3 pixels).
    int width = camera->m_MainVideoSession.GetVideoWidth();
    int height = camera->m_MainVideoSession.GetVideoHeight();
    if (width > 0 && height > 0)
        camera->StartDisplay(window, width + 4, height + 3);
}

void DeletePlayer(CRecordPlayer *player)
{
    player->SetVideoBufCallBack(nullptr, nullptr);
    player->SetAudioBufCallBack(nullptr, nullptr);
    player->Stop();
    delete player;
}

void LiveMediaReconnect(const CameraLoginSlot &copy)
{
    {
        MediaGuard guard(copy.handle);
        if (!guard.ok() || !guard.slot().liveOpen)
            return;
        CIpCamera *camera = guard.Camera();
        if (!camera)
            return;
        if (camera->IsMainVideoOpenSuc() && !camera->IsMainVideoFinish())
            return;
    }
    // The camera's CGI is asked with no lock held: a dead camera costs 2 s.
    const CameraLogin login = CopyLogin(copy);
    int port = GetMainRtspPort(login);
    if (port < 0)
        return;
    {
        MediaGuard guard(copy.handle);
        CIpCamera *camera = guard.Camera();
        if (!guard.ok() || !guard.slot().liveOpen || !camera)
            return;
        const CameraLoginSlot &slot = guard.slot();
        char url[512];
        snprintf(url, sizeof url, "rtsp://%s:%s@%s:%d%s", PercentEncode(slot.user).c_str(),
                 PercentEncode(slot.password).c_str(), slot.ip, port, slot.rtspOverTcp == 1 ? "?tcp" : "");
        // Bottom-up BGR24, the layout and length the live callback promises.
        if (camera->OpenMainStreamVideo(url, 0) != 0) {
            SdkLog(1, "Live stream of %s (%s:%d) did not open; tried again in 500 ms.", slot.name, slot.ip, port);
            return;
        }
    }
    if (GetMainRtspPort(login) < 0)
        return;
    MediaGuard guard(copy.handle);
    CIpCamera *camera = guard.Camera();
    if (!guard.ok() || !guard.slot().liveOpen || !camera)
        return;
    camera->SetDecodeEnable(guard.slot().noDecode == 0, true);
    if (guard.slot().liveWindow)
        StartWindow(camera, guard.slot().liveWindow);
}

void LiveMediaRelease(const CameraLoginSlot &old, int index)
{
    if (index < 0 || index >= kSlotCount || old.handle < kFirstHandle)
        return;
    std::lock_guard<std::recursive_mutex> lock(g_mediaLocks[index]);
    CIpCameraManager *manager = g_manager.load();
    if (CIpCamera *camera = manager ? manager->GetIpCamera(old.handle) : nullptr) {
        if (old.liveOpen)
            StopLiveStreams(camera);
        // Also a camera whose live play was stopped before: its handle is never given out again.
        manager->DelIpCamera(old.handle);
    }
    if (g_playerHandles[index] == old.handle && g_players[index]) {
        DeletePlayer(g_players[index]);
        g_players[index] = nullptr;
        g_playerHandles[index] = 0;
    }
}

void LiveMediaStop()
{
    if (CIpCameraManager *manager = g_manager.load())
        manager->DelAllCamera();
}

int LiveVideoShim(void *, void *user, unsigned char *frame, int width, int height)
{
    CallSlot((int)(intptr_t)user, false, 0, frame, width * height * 3, width, height);
    return 0;
}

int LiveAudioShim(void *, void *user, unsigned short *pcm, int samples, int)
{
    CallSlot((int)(intptr_t)user, false, 1, pcm, samples, 0, 0);
    return 0;
}

int PlayVideoShim(void *, void *user, unsigned char *frame, int width, int height)
{
    CallSlot((int)(intptr_t)user, true, 0, frame, width * height * 3, width, height);
    return 0;
}

int PlayAudioShim(void *, void *user, unsigned short *pcm, int samples, int)
{
    CallSlot((int)(intptr_t)user, true, 1, pcm, samples, 0, 0);
    return 0;
}

} // namespace camkit
