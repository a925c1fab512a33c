// The status report to the clients, camera changes from the table, and the
// reconnect pass.
#include <string.h>

#include "AlarmReport.h"
#include "CIPCControlModule.h"
#include "CMySQLConfig.h"
#include "CameraModuleInternal.h"
#include "CameraRows.h"
#include "DebugLog.h"
#include "LiveTransmit.h"
#include "OnvifRules.h"
#include "RecordIndex.h"
#include "Streamrelay.h"
#include "StreamrelayManager.h"
#include "StreamrelayNames.h"
#include "UrlRedact.h"

using namespace camera;

namespace {

// Copies the rows out by value, so the comparison does not depend on the list's own memory. A null
// list gives an empty vector, and with no former rows each enabled camera then counts as an
// addition.
std::vector<IpcDevInfo> RowsOf(cv_list_t *list)
{
    std::vector<IpcDevInfo> rows;
    if (!list)
        return rows;
    cv_list_iter_t iter;
    for (IpcDevInfo *row = (IpcDevInfo *)cv_list_first(list, &iter); row; row = (IpcDevInfo *)cv_list_next(&iter))
        rows.push_back(*row);
    return rows;
}

}  // namespace

// For each camera the counters are copied into an AlarmState, StepAlarmReport decides from that
// copy and the time, and the decision is written back to the relay. All of this happens under one
// hold of the life lock, so the relay cannot be deleted between the reading and the writing.
int CIPCControlModule::ReportCameraStatus()
{
    struct Notice {
        int code, id, state;
        std::string name;
        int source;
    };
    std::vector<Notice> notices;
    int64_t now = (int64_t)time(nullptr);
    for (CameraRef &cam : SnapshotCameras()) {
        std::lock_guard<std::mutex> life(cam->life);
        CStreamrelay *relay = cam->relay;
        if (!relay)
            continue;
        AlarmState s;
        s.alarmCount = relay->m_nAlarmCount.load();
        s.lastAlarm = relay->m_tLastAlarm;
        s.frontEndAlarm = relay->m_bFrontEndAlarm.load();
        s.saveStart = relay->m_nSaveAviStartTime.load();
        s.saveType = relay->m_nSaveAviType.load();
        AlarmStep step = StepAlarmReport(s, now);
        relay->m_tLastAlarm = step.newLastAlarm;
        if (step.sendStart) {
            // Hits that came in meanwhile count towards the next report.
            relay->m_nAlarmCount.fetch_sub(step.consumedHits);
            // The name is copied into the notice now, because the relay may be gone once the life
            // lock is released.
            notices.push_back({CAMERA_NOTICE_ALARM_START, relay->m_nIpcID, 0, CameraName(relay), step.logSource});
            if (step.clearFrontEnd)
                relay->m_bFrontEndAlarm = 0;
        }
        if (step.sendStop)
            notices.push_back({CAMERA_NOTICE_ALARM_STOP, relay->m_nIpcID, 0, "", 0});
        if (step.sendRecordState)
            notices.push_back({CAMERA_NOTICE_RECORD_STATE, relay->m_nIpcID, step.recordState, "", 0});
    }
    // Sent with no camera held: a slow client or database stalls no camera.
    for (const Notice &n : notices) {
        Notify(n.code, n.id, n.state);
        if (n.code == CAMERA_NOTICE_ALARM_START)
            WriteAlarmLog(n.name.c_str(), n.source);
    }
    return 0;
}

// Reads the whole table into a fresh list and lets ComparisonBetweenNewAndOld turn the differences
// into queued changes. While m_bReloadBusy is set, ProcessCameraChanges takes no further item and
// ReconnectIPC goes on to no further camera, so each way out must clear it again.
int CIPCControlModule::GetNewIPCFromDataBase(const char *pUser, const char *pAddress)
{
    // An edited camera may have other addresses: the PTZ controls ask again.
    ForgetPtzCamera();
    m_bReloadBusy = 1;
    cv_mutex_lock(m_hNewCameraRowsLock);
    if (m_pNewCameraRows)
        cv_list_free(m_pNewCameraRows);
    m_pNewCameraRows = (cv_list_t *)cv_malloc(sizeof(cv_list_t));
    cv_list_init(m_pNewCameraRows);
    int count = 0;
    bool ok = g_DBConfig.DBGetAllIpcOrderBy(m_pNewCameraRows, nullptr, &count, "MIPCID") == 0;
    // An empty answer is either an empty table or a failed read: only the
    // first may stop the cameras.
    if (!ok && CountCameraRows() != 0) {
        cv_list_free(m_pNewCameraRows);
        // Nulled after the free, so that the next call does not free the list a second time and a
        // comparison finds nothing to work on.
        m_pNewCameraRows = nullptr;
        cv_mutex_unlock(m_hNewCameraRowsLock);
        WriteDebugLog("GetNewIPCFromDataBase: the camera table could not be read; cameras left as they are");
        m_bReloadBusy = 0;
        return -1;
    }
    // Released before the call because the comparison takes this lock itself.
    cv_mutex_unlock(m_hNewCameraRowsLock);
    ComparisonBetweenNewAndOld(pUser, pAddress);
    m_bReloadBusy = 0;
    return 0;
}

// Holds both list locks throughout, the new list's first; other code that needs both must take
// them in that order or risk a deadlock. Returns -1 and changes nothing when no new list is
// waiting.
int CIPCControlModule::ComparisonBetweenNewAndOld(const char *pUser, const char *pAddress)
{
    char user[600];
    snprintf(user, sizeof user, "%s(IP: %s )", pUser ? pUser : "", pAddress ? pAddress : "");
    cv_mutex_lock(m_hNewCameraRowsLock);
    cv_mutex_lock(m_hCameraRowsLock);
    if (!m_pNewCameraRows) {
        cv_mutex_unlock(m_hCameraRowsLock);
        cv_mutex_unlock(m_hNewCameraRowsLock);
        return -1;
    }
    std::vector<CameraChange> changes = DiffCameraLists(RowsOf(m_pCameraRows), RowsOf(m_pNewCameraRows));
    // Deletions come before additions in the list, so an edited camera is queued to stop with its
    // old row and then to start with its new one.
    for (const CameraChange &c : changes) {
        QueueChange(c.row, c.action);
        WriteOperationLog(c.logFun, c.row.MIPCName, user);
    }
    // The new list takes the place of the former one and becomes the base of the next comparison.
    // Clearing m_pNewCameraRows leaves the list with a single owner.
    cv_list_free(m_pCameraRows);
    m_pCameraRows = m_pNewCameraRows;
    m_pNewCameraRows = nullptr;
    cv_mutex_unlock(m_hCameraRowsLock);
    cv_mutex_unlock(m_hNewCameraRowsLock);
    return 0;
}

// Takes one change at a time from the front and releases the queue lock before acting on it, so a
// slow start or stop does not keep others from queueing. When a reload begins or the module stops,
// the remaining items stay in the queue.
void CIPCControlModule::ProcessCameraChanges()
{
    for (;;) {
        CameraChangeItem *item = nullptr;
        cv_mutex_lock(m_hChangeQueueLock);
        if (m_bReloadBusy.load() || cv_list_count(m_pChangeQueue) == 0) {
            cv_mutex_unlock(m_hChangeQueueLock);
            return;
        }
        if (!m_bRunning.load()) {
            cv_mutex_unlock(m_hChangeQueueLock);
            cv_debug_print("====zero, break of IPCChange======\n");
            return;
        }
        // Once removed from the queue, the item and its row belong to this loop, which frees both
        // after the start or stop.
        item = (CameraChangeItem *)cv_list_get(m_pChangeQueue, 0);
        cv_list_remove(m_pChangeQueue, 0);
        cv_mutex_unlock(m_hChangeQueueLock);
        if (item->nAction == 1) {
            if (StartStreamrelayAfterChange(item->pRow) == 0)
                AddStartedIndex(item->pRow->MIPCID, item->pRow->MIndex);
        } else {
            // The index recorded when the camera was started replaces the one in the row, since
            // the stop must address the camera as it was started. If none was recorded, the row
            // keeps its own.
            int index = 0;
            if (TakeStartedIndex(item->pRow->MIPCID, &index) == 0)
                item->pRow->MIndex = index;
            StopStreamrelay(item->pRow);
        }
        cv_free(item->pRow);
        cv_free(item);
    }
}

// Not a pure question: IsRetryCount may set the camera's counter back to 1.
int CIPCControlModule::IsRetryTime(CStreamrelay *pCamera)
{
    return pCamera ? IsRetryCount(&pCamera->m_nRetryCount) : 0;
}

void CIPCControlModule::ReopenSub(Camera &cam)
{
    CStreamrelay *relay = cam.relay;
    if (m_pLive)
        m_pLive->DeleteServerMediaSession(relay->m_szSubName);
    // Cleared before the open, so a failed open leaves the sub stream marked as unpublished.
    cam.subPublished = false;
    char url[256];
    cv_strncpy(url, relay->m_szSubUrl, sizeof url);
    if (relay->OpenSubStreamVideo(url) == 0)
        PublishSub(cam);
}

// Tries the main stream first, then the sub stream, and asks the camera over ONVIF only when the
// main open has just failed. The caller must hold cam.work and have checked that the relay exists.
void CIPCControlModule::ReconnectCamera(Camera &cam)
{
    CStreamrelay *relay = cam.relay;
    bool mainDown = !relay->IsMainVideoOpenSuc() || relay->IsMainVideoFinish();
    int mainResult = 1;   // 1 not tried, 0 opened, -1 failed
    if (mainDown) {
        // A pass that is not due only counts itself and leaves the sub stream alone too. From 1,
        // attempts fall on counts 1, 2, 5, 10 and 20, so the gaps grow while a camera stays away.
        if (!IsRetryTime(relay)) {
            ++relay->m_nRetryCount;
            return;
        }
        cv_debug_print("======ReconnectIPC==Camera=Retry(id:%d  name:%s)===retrynum=%d=========\n", relay->m_nIpcID,
                       relay->m_szMainName, relay->m_nRetryCount);
        WriteDebugLog("ReconnectIPC: camera %d (%s) retry %d", relay->m_nIpcID, relay->m_szMainName,
                      relay->m_nRetryCount);
        // Counted before the open, so a failed attempt moves on to the next step; a successful one
        // sets the count back to 1.
        ++relay->m_nRetryCount;
        if (m_pLive)
            m_pLive->DeleteServerMediaSession(relay->m_szMainName);
        cam.mainPublished = false;
        char url[256];
        cv_strncpy(url, relay->m_szMainUrl, sizeof url);
        if (relay->OpenMainStreamVideo(url) == 0) {
            cv_debug_print("====OpenMainStream=SUC==addMediaSession====%d===\n", relay->m_nIpcID);
            relay->m_nRetryCount = 1;
            PublishMain(cam);
            if (relay->m_nOnvifFlag == 1 || relay->m_nOnvifFlag == 2)
                LoadIpcInfoByOnvif(relay);
            ResetMotionForCamera(relay);
            g_DBConfig.DBModifyIpcConnected(relay->m_nIpcID, 1);
            mainResult = 0;
        } else {
            g_DBConfig.DBModifyIpcConnected(relay->m_nIpcID, 0);
            mainResult = -1;
        }
    }
    bool subUp = relay->IsSubVideoOpenSuc() && !relay->IsSubVideoFinish();
    bool reopenSub = !subUp;
    // The sub stream may be up only because it shares the main session. If it has an address of
    // its own that differs from the main one, that address is tested, and a result of 0 gets it
    // reopened separately. The test comes last, so it runs only when the cheaper conditions hold.
    if (subUp && relay->m_pSubVideoSession == &relay->m_MainVideoSession && relay->m_szSubUrl[0] &&
        strcasecmp(relay->m_szSubUrl, relay->m_szMainUrl) != 0 && relay->TestStreamVideo(relay->m_szSubUrl) == 0)
        reopenSub = true;
    // After a successful main reopen this is skipped, because the end of the method reopens the
    // sub stream anyway and it would otherwise be done twice.
    if (reopenSub && mainResult != 0)
        ReopenSub(cam);
    if (mainResult == -1 && (relay->m_nOnvifFlag == 1 || relay->m_nOnvifFlag == 2)) {
        // An ONVIF camera may have been given other stream addresses (a
        // reset, another profile): ask it again and open what it names.
        IpcDevInfo row{};
        if (g_DBConfig.DBGetIpcByID(relay->m_nIpcID, &row) != 0 || GetIPCURLByOnvif(&row) != 0)
            return;
        relay->SetOnvifInfo(row.MIPCType, row.MOnvifIP, row.MOnvifPort);
        if (!IsMakerSeries(row.MModel))
            relay->m_MotionDetector.ForceFrontEndEnable(1);
        relay->SetFrontEndUrl(row.MHttpPort);
        // The addresses the camera reports, with the credentials only.
        std::string mainUrl = strstr(row.MRTSPURL1, "rtsp://")
                                  ? BuildStreamUrl(row.MRTSPURL1, row.MUserName, row.MPassword, false)
                                  : std::string();
        // An address that would not fit the row field is refused rather than cut, because it is
        // copied into cam.row after the open.
        if (mainUrl.empty() || mainUrl.size() >= sizeof row.MRTSPURL1)
            return;
        if (relay->OpenMainStreamVideo(mainUrl.c_str()) != 0) {
            // The address carries the user name and password, so it is redacted before it reaches
            // the log.
            WriteDebugLog("ReconnectIPC: camera %d main stream %s from ONVIF not opened", relay->m_nIpcID,
                          RedactUrl(mainUrl).c_str());
            g_DBConfig.DBModifyIpcConnected(relay->m_nIpcID, 0);
            return;
        }
        relay->m_nRetryCount = 1;
        PublishMain(cam);
        ResetMotionForCamera(relay);
        g_DBConfig.DBModifyIpcConnected(relay->m_nIpcID, 1);
        cv_strncpy(cam.row.MRTSPURL1, mainUrl.c_str(), sizeof cam.row.MRTSPURL1);
        std::string subUrl = strstr(row.MRTSPURL2, "rtsp://")
                                 ? BuildStreamUrl(row.MRTSPURL2, row.MUserName, row.MPassword, false)
                                 : std::string();
        // Without a usable second address the sub stream stays as the earlier steps left it.
        if (!subUrl.empty() && subUrl.size() < sizeof row.MRTSPURL2) {
            if (m_pLive)
                m_pLive->DeleteServerMediaSession(relay->m_szSubName);
            cam.subPublished = false;
            if (relay->OpenSubStreamVideo(subUrl.c_str()) == 0)
                PublishSub(cam);
            cv_strncpy(cam.row.MRTSPURL2, subUrl.c_str(), sizeof cam.row.MRTSPURL2);
        }
        return;
    }
    if (mainResult == 0)
        ReopenSub(cam);   // the sub stream follows the reopened main stream
}

// Works on a snapshot of the cameras and checks for a reload or shutdown before each one, so
// either waits for at most the camera in hand.
int CIPCControlModule::ReconnectIPC()
{
    for (CameraRef &cam : SnapshotCameras()) {
        if (m_bReloadBusy.load())
            break;
        if (!m_bRunning.load()) {
            cv_debug_print("====zero, break of Reconnipc======\n");
            break;
        }
        // Only this camera waits for its open; the timer skips it meanwhile.
        std::unique_lock<std::mutex> work(cam->work);
        // Checked after the lock is gained, since the camera may have been stopped while this
        // thread waited for it.
        if (cam->removed || !cam->relay)
            continue;
        ReconnectCamera(*cam);
        ReleaseWork(*cam, work);
    }
    return 0;
}
