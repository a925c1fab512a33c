/*
 * Owns the cameras: a list of heap-allocated CStreamrelay objects, looked up by id and guarded by
 * one mutex. AddCamera creates and inserts them, and the delete methods unlink and destroy them.
 * The timer, recording and settings calls go to the whole list through ForEachCamera, with the
 * mutex held for the entire walk. A pointer returned by AddCamera or GetIpCamera outlives the
 * lock, so callers must not use it once that camera has been deleted.
 */
#include "StreamrelayManager.h"

#include "RelayLog.h"
#include "WideText.h"

namespace streamrelay {

CStreamrelayManager::CStreamrelayManager()
{
    m_pCameraList = (cv_list_t*)cv_malloc(sizeof(cv_list_t));
    cv_list_init(m_pCameraList);
    m_hListMutex = cv_mutex_create();
}

CStreamrelayManager::~CStreamrelayManager()
{
    // Must run first: it still needs both the list and the mutex that the next two lines release.
    DelAllIpCamera();
    cv_free(m_pCameraList);
    cv_mutex_destroy(m_hListMutex);
}

CStreamrelay* CStreamrelayManager::AddCamera(int nIpcID, const char* pMainName, const char* pSubName, int nIndex,
                                             const wchar_t* pName, const char* pIP, const char* pUser,
                                             const char* pPassword)
{
    cv_mutex_lock(m_hListMutex);
    // GetIpCamera locks m_hListMutex again while it is held here, so this relies on cv_mutex being
    // re-entrant within a thread. Keeping the lock from check to insert stops two threads adding
    // the same id.
    if (GetIpCamera(nIpcID) != nullptr) {
        cv_mutex_unlock(m_hListMutex);
        return nullptr;
    }
    CStreamrelay* camera = new CStreamrelay(nIpcID, pMainName, pSubName, nIndex, pName, pIP, pUser, pPassword);
    cv_list_insert(m_pCameraList, camera, -1);
    cv_mutex_unlock(m_hListMutex);
    return camera;
}

CStreamrelay* CStreamrelayManager::GetIpCamera(int nIpcID)
{
    CStreamrelay* found = nullptr;
    cv_mutex_lock(m_hListMutex);
    cv_list_iter_t iter;
    for (CStreamrelay* camera = (CStreamrelay*)cv_list_first(m_pCameraList, &iter); camera;
         camera = (CStreamrelay*)cv_list_next(&iter)) {
        if (camera->m_nIpcID == nIpcID) {
            found = camera;
            break;
        }
    }
    cv_mutex_unlock(m_hListMutex);
    return found;
}

int CStreamrelayManager::DelIpCamera(int nIpcID)
{
    int result = -1;
    cv_mutex_lock(m_hListMutex);
    cv_list_iter_t iter;
    for (CStreamrelay* camera = (CStreamrelay*)cv_list_first(m_pCameraList, &iter); camera;
         camera = (CStreamrelay*)cv_list_next(&iter)) {
        if (camera->m_nIpcID == nIpcID) {
            // Unlinks the node before the camera is destroyed, and the break below keeps the loop
            // from advancing an iterator whose node is gone.
            cv_list_remove_current(&iter);
            delete camera;
            result = 0;
            break;
        }
    }
    cv_mutex_unlock(m_hListMutex);
    return result;
}

int CStreamrelayManager::DelAllIpCamera()
{
    cv_mutex_lock(m_hListMutex);
    int index = 0;
    // Takes entry 0 until the count reaches zero, so no iterator has to survive a removal.
    while (cv_list_count(m_pCameraList) > 0) {
        CStreamrelay* camera = (CStreamrelay*)cv_list_get(m_pCameraList, 0);
        cv_list_remove(m_pCameraList, 0);
        RelayFileLog("=========CStreamrelayManager DelAllIpCamera ==del index:%d=========\n", ++index);
        delete camera;
    }
    cv_mutex_unlock(m_hListMutex);
    return 0;
}

// Runs f on every camera with the list mutex held. f must not add or remove cameras, which would
// disturb the iterator, and a slow f delays other threads that need the list.
template <class F>
static void ForEachCamera(cv_list_t* list, cv_mutex_t* mutex, F f)
{
    cv_mutex_lock(mutex);
    cv_list_iter_t iter;
    for (CStreamrelay* camera = (CStreamrelay*)cv_list_first(list, &iter); camera;
         camera = (CStreamrelay*)cv_list_next(&iter))
        f(camera);
    cv_mutex_unlock(mutex);
}

int CStreamrelayManager::OnTimer()
{
    ForEachCamera(m_pCameraList, m_hListMutex, [](CStreamrelay* camera) { camera->OnTimer(); });
    return 0;
}

int CStreamrelayManager::StartAllCameraSave(const char* pFolder)
{
    if (pFolder == nullptr)
        return -1;
    std::wstring folder = Utf8ToWide(pFolder);
    ForEachCamera(m_pCameraList, m_hListMutex, [&](CStreamrelay* camera) {
        camera->SetSaveDir(folder.c_str());
        camera->ResetSaveAvi(0);
    });
    return 0;
}

int CStreamrelayManager::StopAllCameraSave()
{
    ForEachCamera(m_pCameraList, m_hListMutex, [](CStreamrelay* camera) {
        camera->StopSaveAvi(RECORD_ALL);
        camera->ResetSaveAvi(1);
    });
    return 0;
}

int CStreamrelayManager::ResetAllCameraSave()
{
    ForEachCamera(m_pCameraList, m_hListMutex, [](CStreamrelay* camera) { camera->ResetSaveAvi(0); });
    return 0;
}

int CStreamrelayManager::UpdateRecordLength(int nMinutes)
{
    ForEachCamera(m_pCameraList, m_hListMutex, [=](CStreamrelay* camera) {
        camera->IpcLock();
        // Minutes become seconds, so 10 is stored as 600. The cast comes before the
        // multiplication, which keeps a large nMinutes from overflowing int.
        camera->m_nSaveAviMaxDuration = (int64_t)nMinutes * 60;
        camera->IpcUnLock();
    });
    return 0;
}

} // namespace streamrelay
