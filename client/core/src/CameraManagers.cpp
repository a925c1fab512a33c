#include "CameraManagers.h"

#include <atomic>
#include <memory>

#include "IpCameraManager.h"
#include "RecordPlayer.h"
#include "PacingTimer.h"

namespace clientcore {

namespace {

std::atomic<camlink::CIpCameraManager *> g_pLiveCameraManager{nullptr};
std::atomic<camlink::CIpCameraManager *> g_pPlayCameraManager{nullptr};
PacingTimer *g_pLiveTimer = nullptr;   // start and exit only, on the UI thread

// Called on the pacing thread every 2 ms.
void LivePacingTimerProc(void *)
{
    if (camlink::CIpCameraManager *live = g_pLiveCameraManager.load())
        live->SendVideoCond();
}

} // namespace

int StartCameraManagers()
{
    if (g_pLiveCameraManager.load() || g_pPlayCameraManager.load())
        return -1;
    // The library's players serve this program in its later form: set before
    // the first player exists (cameras get it from the wide-name AddIpCamera).
    camlink::CRecordPlayer::SetProcessForm(camlink::InterfaceForm::Later);
    g_pLiveCameraManager = new camlink::CIpCameraManager();
    g_pPlayCameraManager = new camlink::CIpCameraManager();
    g_pLiveTimer = new PacingTimer();
    if (g_pLiveTimer->Start(2000, &LivePacingTimerProc, nullptr) != 0) {
        StopCameraManagers();
        return -1;
    }
    return 0;
}

void StopCameraManagers()
{
    if (g_pLiveTimer) {
        g_pLiveTimer->Stop();
        delete g_pLiveTimer;
        g_pLiveTimer = nullptr;
    }
    camlink::CIpCameraManager *live = g_pLiveCameraManager.exchange(nullptr);
    camlink::CIpCameraManager *play = g_pPlayCameraManager.exchange(nullptr);
    if (live)
        live->DelAllCamera();
    if (play)
        play->DelAllCamera();
    delete live;
    delete play;
}

camlink::CIpCameraManager *LiveCameraManager()
{
    return g_pLiveCameraManager.load();
}

camlink::CIpCameraManager *PlayCameraManager()
{
    return g_pPlayCameraManager.load();
}

void ApplySmoothMode(int mode)
{
    if (camlink::CIpCameraManager *live = g_pLiveCameraManager.load())
        live->SetSmoothStream(mode);
}

} // namespace clientcore
