/*
 * Owns the cameras, found by id behind one shared manager, and drives them from a 50 ms timer. The
 * add calls build a camera, fill in its settings and hand it to AddCamera, which refuses an id
 * already listed. Timer steps and library-wide settings walk the list under m_pListLock, while
 * removal takes cameras out under that lock and destroys them after releasing it. A separate
 * instance lock covers the making and clearing of pInstance.
 */
#include "IpCameraManager.h"

#include <mutex>

#include "EngineDebugLog.h"
#include "P2PSessionTable.h"
#include "PacingTimer.h"

namespace camlink {

namespace {

constexpr int kTimerPeriodUs = 50 * 1000;

// Library-wide automatic ids.
std::atomic<int> g_NextId{0};
std::atomic<int> g_NextFirstLoadId{0};

// Serialises the making and clearing of the shared instance.
std::recursive_mutex &InstanceLock()
{
    // Recursive because GetInstance holds it while the constructor it calls locks it again on the
    // same thread.
    static std::recursive_mutex lock;
    return lock;
}

} // namespace

std::atomic<CIpCameraManager *> CIpCameraManager::pInstance{nullptr};

CIpCameraManager::CIpCameraManager() : m_pListLock(cv_mutex_create())
{
    m_bRunning = 1;
    m_pTimer.reset(new PacingTimer);
    m_pTimer->Start(kTimerPeriodUs, TimerTick, this);
    std::lock_guard<std::recursive_mutex> g(InstanceLock());
    pInstance = this;
}

CIpCameraManager::~CIpCameraManager()
{
    m_bRunning = 0;
    // The timer goes first: a tick locks m_pListLock and walks the cameras, and both are taken
    // down next.
    m_pTimer->Stop();
    DelAllCamera();
    cv_mutex_destroy(m_pListLock);
    std::lock_guard<std::recursive_mutex> g(InstanceLock());
    // The exchange needs a variable it can overwrite, and it clears pInstance only if that still
    // names this object, so another manager stays recorded.
    CIpCameraManager *self = this;
    pInstance.compare_exchange_strong(self, nullptr);
}

CIpCameraManager *CIpCameraManager::GetInstance()
{
    std::lock_guard<std::recursive_mutex> g(InstanceLock());
    if (!pInstance.load())
        new CIpCameraManager;   // records itself
    return pInstance.load();
}

void CIpCameraManager::DeleteInstance()
{
    CIpCameraManager *m;
    {
        std::lock_guard<std::recursive_mutex> g(InstanceLock());
        m = pInstance.load();
    }
    if (!m)
        return;
    DestroyGlobalP2pRes();
    delete m;
    std::lock_guard<std::recursive_mutex> g(InstanceLock());
    CIpCameraManager *self = m;
    pInstance.compare_exchange_strong(self, nullptr);
}

void CIpCameraManager::DestroyGlobalP2pRes()
{
    P2PTableRelease();
}

void CIpCameraManager::TimerTick(void *manager)
{
    static_cast<CIpCameraManager *>(manager)->OnTimer();
}

int CIpCameraManager::OnTimer()
{
    // Held for the whole pass, so no camera can leave the list and be deleted during its own step.
    cv_mutex_lock(m_pListLock);
    for (CIpCamera *camera : m_Cameras)
        camera->OnTimer();
    cv_mutex_unlock(m_pListLock);
    return 0;
}

// Takes ownership in both outcomes: a camera whose id is already listed is deleted here and null
// is returned, so the caller must not touch its pointer afterwards. Search and insertion share one
// lock, so two adds of the same id cannot both succeed.
CIpCamera *CIpCameraManager::AddCamera(CIpCamera *camera)
{
    cv_mutex_lock(m_pListLock);
    for (CIpCamera *other : m_Cameras) {
        if (other->m_nId == camera->m_nId) {
            cv_mutex_unlock(m_pListLock);
            delete camera;
            return nullptr;
        }
    }
    m_Cameras.push_back(camera);
    cv_mutex_unlock(m_pListLock);
    return camera;
}

namespace {

CIpCamera *EarlierCamera(int id, const char *name, const char *ip, int p2p)
{
    auto *camera = new CIpCamera(InterfaceForm::Earlier);
    camera->SetInfo(id, name, ip, p2p);
    return camera;
}

CIpCamera *LaterCamera(int id, const wchar_t *name, const char *ip)
{
    auto *camera = new CIpCamera(InterfaceForm::Later);
    camera->SetInfo(id, name, ip);
    return camera;
}

} // namespace

// A negative id asks for an automatic one, counted from 0: on a fresh counter, two calls with -1
// draw 0 and 1.
CIpCamera *CIpCameraManager::AddIpCamera(int id, const char *name, const char *ip, int p2p)
{
    if (id < 0)
        id = g_NextId.fetch_add(1);
    return AddCamera(EarlierCamera(id, name, ip, p2p));
}

// Automatic ids here come from a counter of their own, and the unnamed fourth argument is ignored.
CIpCamera *CIpCameraManager::FirstLoadAddIpCamera(int id, const char *name, const char *ip, int, int p2p)
{
    if (id < 0)
        id = g_NextFirstLoadId.fetch_add(1);
    return AddCamera(EarlierCamera(id, name, ip, p2p));
}

CIpCamera *CIpCameraManager::AddIpCamera(int id, const wchar_t *name, const char *ip)
{
    if (id < 0)
        id = g_NextId.fetch_add(1);
    return AddCamera(LaterCamera(id, name, ip));
}

CIpCamera *CIpCameraManager::FirstLoadAddIpCamera(int id, const wchar_t *name, const char *ip, int)
{
    if (id < 0)
        id = g_NextFirstLoadId.fetch_add(1);
    return AddCamera(LaterCamera(id, name, ip));
}

// The list keeps ownership and the lock is released before the return, so the pointer holds only
// until the camera is deleted.
CIpCamera *CIpCameraManager::GetIpCamera(int id)
{
    cv_mutex_lock(m_pListLock);
    CIpCamera *found = nullptr;
    for (CIpCamera *camera : m_Cameras) {
        if (camera->m_nId == id) {
            found = camera;
            break;
        }
    }
    cv_mutex_unlock(m_pListLock);
    return found;
}

int CIpCameraManager::DelIpCamera(int id)
{
    CIpCamera *gone = nullptr;
    cv_mutex_lock(m_pListLock);
    for (auto it = m_Cameras.begin(); it != m_Cameras.end(); ++it) {
        if ((*it)->m_nId == id) {
            gone = *it;
            m_Cameras.erase(it);
            break;
        }
    }
    cv_mutex_unlock(m_pListLock);
    // Out of the list no timer pass reaches it; closing its streams (seconds at
    // worst) does not hold up the other cameras' timer steps.
    delete gone;
    return gone ? 0 : -1;
}

int CIpCameraManager::DelAllCamera()
{
    std::vector<CIpCamera *> gone;
    cv_mutex_lock(m_pListLock);
    // Swapping empties the list in one step under the lock; the deletes then run without it.
    gone.swap(m_Cameras);
    cv_mutex_unlock(m_pListLock);
    for (CIpCamera *camera : gone)
        delete camera;
    return 0;
}

int CIpCameraManager::SendVideoCond()
{
    cv_mutex_lock(m_pListLock);
    for (CIpCamera *camera : m_Cameras)
        camera->SendVideoCond();
    cv_mutex_unlock(m_pListLock);
    return 0;
}

// The mode reaches the cameras listed at this moment; it is not kept here for cameras added later.
int CIpCameraManager::SetSmoothStream(int mode)
{
    cv_mutex_lock(m_pListLock);
    for (CIpCamera *camera : m_Cameras)
        camera->SetSmoothStream(mode);
    cv_mutex_unlock(m_pListLock);
    return 0;
}

int CIpCameraManager::GetCameraCnt()
{
    cv_mutex_lock(m_pListLock);
    int n = int(m_Cameras.size());
    cv_mutex_unlock(m_pListLock);
    return n;
}

} // namespace camlink
