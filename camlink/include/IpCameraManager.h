// The cameras of one program by integer id, and the thread that runs every
// camera's timer step every 50 ms. A program may make several managers (the
// client keeps one for live view and one for playback); the camera SDK uses the
// library's shared one (GetInstance).
//
// Threads: callers' threads (every operation) and the timer thread. The list
// lock guards the list and is held across each timer pass, so a camera is
// never deleted during its timer step; it comes before any camera's locks.
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "CamlinkExport.h"
#include "IpCamera.h"
#include "cv_common.h"

class PacingTimer;

namespace camlink {

class CAMLINK_API CIpCameraManager {
public:
    // Starts the timer thread and becomes the shared instance.
    CIpCameraManager();
    // Stops the thread, deletes every camera; the shared instance is cleared when it is this one.
    ~CIpCameraManager();
    CIpCameraManager(const CIpCameraManager &) = delete;
    CIpCameraManager &operator=(const CIpCameraManager &) = delete;

    // The shared instance, made when there is none.
    static CIpCameraManager *GetInstance();
    // Releases the library's P2P state, then deletes the shared instance.
    static void DeleteInstance();

    // id < 0 takes the next automatic id (0, 1, 2 ...). NULL when a camera
    // has that id already (the automatic count has moved on all the same).
    CIpCamera *AddIpCamera(int id, const char *name, const char *ip, int p2p);
    // The same with an automatic count of its own; extra is not used.
    CIpCamera *FirstLoadAddIpCamera(int id, const char *name, const char *ip, int extra, int p2p);
    // The client program's forms: the camera is made in the later form
    // (IpCamera.h), with a wide name and no P2P; ids as above.
    CIpCamera *AddIpCamera(int id, const wchar_t *name, const char *ip);
    CIpCamera *FirstLoadAddIpCamera(int id, const wchar_t *name, const char *ip, int extra);
    CIpCamera *GetIpCamera(int id);
    // 0, or -1 when no camera has that id.
    int DelIpCamera(int id);
    int DelAllCamera();
    int SendVideoCond();
    int SetSmoothStream(int mode);
    // One timer pass over every camera.
    int OnTimer();

    // The shared instance, or NULL (GetInstance and the constructors set it).
    static std::atomic<CIpCameraManager *> pInstance;

private:
    // Appends camera unless its id is taken (then it is deleted and NULL returned).
    CIpCamera *AddCamera(CIpCamera *camera);
    int GetCameraCnt();
    static void DestroyGlobalP2pRes();
    static void TimerTick(void *manager);

    std::atomic<int> m_bRunning{0};
    std::unique_ptr<PacingTimer> m_pTimer;
    std::vector<CIpCamera *> m_Cameras;
    cv_mutex_t *m_pListLock = nullptr;
};

} // namespace camlink
