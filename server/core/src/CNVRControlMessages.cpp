// The control-message dispatch of CNVRControl, the user refresh, the queued
// record-file deletion and the server port change.
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "CClientMutualModule.h"
#include "CIPCControlModule.h"
#include "CMySQLConfig.h"
#include "CNVRControl.h"
#include "CPlayBackModule.h"
#include "CQMLogModule.h"
#include "CRegistryHelper.h"
#include "DebugLog.h"
#include "DriveMap.h"
#include "LiveTransmit.h"
#include "ServerSettings.h"
#include "StreamrelayNames.h"

// Takes one client request at a time, finds the client it came from and hands the work to the
// camera, client, playback or database side, then frees the request's payload. Most answers go
// back to the client from inside the dispatch; the return code only tells the caller whether the
// request was carried out. File deletions and camera-info requests are merely queued under
// m_hQueueMutex, and DeleteQueuedRecordFiles later drains the deletion queue. A user change
// compares the database with the list in memory, adjusts RTSP users and logged-in clients, and
// then swaps the lists. A port change binds the new socket before it stores anything.
std::string CNVRControl::CameraName(int nIPCID)
{
    IpcDevInfo info;
    memset(&info, 0, sizeof info);
    if (g_DBConfig.DBGetIpcByID(nIPCID, &info) != 0)
        return std::string();
    return info.MIPCName;
}

// Works on a copy of the client's record, looked up by the id in the message. If the client is no
// longer known, no entry is written and the caller is not told, so a log entry cannot hold up the
// command itself.
void CNVRControl::LogForClient(const SrvCtrlMsg *msg, int function, int object, const char *detail)
{
    CltInfo client;
    if (!m_pClientMutual || m_pClientMutual->CopyClientByID(msg->nClientID, &client) != 0)
        return;
    g_LogModule.WriteLog(LOG_TYPE_OPERATION, function, object, detail,
                         LogUserText(client.szUser, client.szIP).c_str());
}

// The message stays the caller's, but its pData is freed here and set to NULL, whatever the
// command was. A case that needs data after the return must therefore copy it. A null message
// returns -1 before anything is touched.
int CNVRControl::ProcessCtrlMessage(SrvCtrlMsg *msg)
{
    if (!msg)
        return -1;
    cv_debug_print("[Server]ProcessCtrlMessage Start: MSG Command = %d IPCID = %d", msg->nCommand, msg->nIPCID);
    int rc = 0;
    CltInfo client;
    // A copy of the client record is taken once, so the cases need not look into the client
    // module's own list for the name and address. Where a case tests found, an unknown client
    // makes it do nothing, and rc stays 0.
    bool found = m_pClientMutual && m_pClientMutual->CopyClientByID(msg->nClientID, &client) == 0;
    CClientMutualModule *clients = m_pClientMutual;
    CIPCControlModule *cameras = m_IPCControl;

    switch (msg->nCommand) {
    case SRV_CTRL_USERS_CHANGED:
        if (found)
            rc = RefreshUserList(client.szUser, client.szIP);
        break;
    case SRV_CTRL_CAMERAS_CHANGED:
        cv_debug_print("============IPC=CHANGE==================\n");
        if (found) {
            // The camera module reads the new rows before the reload flag is set and the clients
            // are told, so that nobody is sent to fetch a camera list the server has not loaded
            // itself.
            cameras->GetNewIPCFromDataBase(client.szUser, client.szIP);
            g_DBConfig.DBSetParamInt("MIPCReload", 1);
            clients->SendIpcChangedToOthers(msg->nClientID);
        }
        break;
    case SRV_CTRL_SCHEDULES_CHANGED:
        if (found) {
            LogForClient(msg, LOG_FUN_MODIFY, LOG_OBJ_SCHEDULE, "");
            cameras->AddScheduleToCamera();
            g_DBConfig.DBSetParamInt("MScheduleReload", 1);
        }
        break;
    case SRV_CTRL_ALARM_SETTINGS_CHANGED:
        if (found) {
            LogForClient(msg, LOG_FUN_MODIFY, LOG_OBJ_MOTION_ALARM, "");
            cameras->AddMotionScheduleToCamera();
            g_DBConfig.DBSetParamInt("MAlarmReload", 1);
        }
        break;
    case SRV_CTRL_CAMERA_CONTROL:
        if (found && msg->pData) {
            const IpcControlPayload *p = (const IpcControlPayload *)msg->pData;
            LogForClient(msg, LOG_FUN_PTZ, LOG_OBJ_CAMERA, CameraName(msg->nIPCID).c_str());
            cameras->ControlIpc(msg->nIPCID, p->nAction, p->nValue, p->szParam);
        }
        break;
    case SRV_CTRL_PTZ_LIST:
        if (found && msg->pData) {
            const PtzListPayload *p = (const PtzListPayload *)msg->pData;
            LogForClient(msg, LOG_FUN_PTZ, LOG_OBJ_CAMERA, CameraName(msg->nIPCID).c_str());
            if (p->nKind == PTZ_KIND_PRESETS) {
                // The array is static and still holds the entries of the previous request. Each
                // one is reset to token -1 and an empty name first, because all 255 are sent and
                // no count tells the client how many the camera filled.
                static PresetEntry entries[255];
                for (PresetEntry &e : entries) {
                    e.nToken = -1;
                    e.szName[0] = '\0';
                }
                // The client gets an answer in both cases: the full array with result 0, or result
                // -1 with a NULL list of length 0.
                if (cameras->GetPtzPresets(msg->nIPCID, entries, 255) == 0)
                    clients->SendPresetList(msg->nClientID, 0, entries, 255);
                else
                    clients->SendPresetList(msg->nClientID, -1, NULL, 0);
            } else if (p->nKind == PTZ_KIND_TOURS) {
                TourEntry tours[MAX_TOURS];
                memset(tours, 0, sizeof tours);
                // Zeroing alone would leave token 0 in the slots the camera does not fill. They
                // are marked -1 instead, since the whole array of MAX_TOURS entries is sent.
                for (TourEntry &t : tours)
                    t.nToken = -1;
                if (cameras->GetPresetTours(msg->nIPCID, tours, MAX_TOURS) == 0)
                    clients->SendTourList(msg->nClientID, 0, tours, MAX_TOURS);
                else
                    clients->SendTourList(msg->nClientID, -1, NULL, 0);
            }
        }
        break;
    case SRV_CTRL_TOUR_POINTS:
        if (msg->pData) {
            char name[64];
            // The payload is a single int, the tour number: 3 asks the camera for "Tour_3". The
            // add and modify commands below build the name in the same way, so a tour written
            // there is found here under its number.
            snprintf(name, sizeof name, "Tour_%d", *(const int *)msg->pData);
            TourPoint points[MAX_TOUR_POINTS];
            // Unused points keep -1 in all three fields, because the array goes out at its full
            // length of MAX_TOUR_POINTS.
            for (TourPoint &p : points)
                p = TourPoint{-1, -1, -1};
            if (cameras->GetPresetTour(msg->nIPCID, name, points, MAX_TOUR_POINTS) == 0)
                clients->SendTourPoints(msg->nClientID, 0, points, MAX_TOUR_POINTS);
            else
                clients->SendTourPoints(msg->nClientID, -1, NULL, 0);
        }
        break;
    case SRV_CTRL_MODIFY_PRESET_TOUR:
    case SRV_CTRL_ADD_PRESET_TOUR:
        if (found && msg->pData) {
            const PresetTourPayload *p = (const PresetTourPayload *)msg->pData;
            char name[64];
            snprintf(name, sizeof name, "Tour_%d", p->nTour);
            // Adding and modifying share one payload and one reply and differ only in the camera
            // call. Whatever nonzero code the camera module returns, the client sees -1.
            int r = msg->nCommand == SRV_CTRL_MODIFY_PRESET_TOUR ? cameras->ModifyPresetTour(msg->nIPCID, name, p->points, p->nCount)
                                       : cameras->AddPresetTour(msg->nIPCID, name, p->points, p->nCount);
            clients->SendSetTourResult(msg->nClientID, r == 0 ? 0 : -1);
        }
        break;
    case SRV_CTRL_SMTP_TEST:
        SendTestMail();
        break;
    case SRV_CTRL_CAMERA_INFO:
        // Only the camera id is queued and no reply is sent from here. The mutex is the same one
        // that guards the record-file deletion list, so it is held just for the append.
        cv_mutex_lock(m_hQueueMutex);
        m_IpcInfoList.push_back(msg->nIPCID);
        cv_mutex_unlock(m_hQueueMutex);
        break;
    case SRV_CTRL_SET_VIDEO_ENCODER:
        cv_debug_print("============IPCINFO=CHANGE==================\n");
        if (found && msg->pData) {
            LogForClient(msg, LOG_FUN_MODIFY_IPC_INFO, LOG_OBJ_CAMERA, CameraName(msg->nIPCID).c_str());
            int r = cameras->SetVideoEncoder(msg->nIPCID, (const VideoEncoderRecord *)msg->pData);
            clients->SendVideoEncoderResult(msg->nClientID, r == 0 ? 0 : -1);
        }
        break;
    case SRV_CTRL_SET_CAMERA_NETWORK:
        cv_debug_print("============NET=CHANGE==================\n");
        if (found && msg->pData) {
            const IpcNetworkPayload *p = (const IpcNetworkPayload *)msg->pData;
            LogForClient(msg, LOG_FUN_MODIFY_IPC_NETWORK, LOG_OBJ_CAMERA, CameraName(msg->nIPCID).c_str());
            int r = cameras->SetIpcNetwork(msg->nIPCID, p->szAddress, p->szMask, p->szGateway);
            clients->SendIpcNetworkResult(msg->nClientID, r == 0 ? 0 : -1);
        }
        break;
    case SRV_CTRL_OPEN_PLAYBACK:
        if (msg->pData) {
            const OpenPlaybackPayload *p = (const OpenPlaybackPayload *)msg->pData;
            // The return value is the player slot when it is zero or more, and it is sent together
            // with the view number the client asked for. A negative value sends no message at all;
            // the failure shows only in rc.
            int slot = m_PlayBackModule->SinglePlayFile(msg->nClientID, p);
            if (slot >= 0)
                clients->SendPlaybackOpened(msg->nClientID, p->nView, slot);
            else
                rc = -1;
        } else {
            rc = -1;
        }
        break;
    case SRV_CTRL_OPEN_SYNC_PLAYBACK:
        if (msg->pData) {
            int count = 0;
            PlaybackEntry result[MAX_SYNC_CAMERAS];
            // Cleared beforehand so that entries the playback module leaves alone go out as zeros
            // and not as stack contents.
            memset(result, 0, sizeof result);
            if (m_PlayBackModule->SyncPlayFile(msg->nClientID, (const SyncPlaybackPayload *)msg->pData, &count,
                                               result) == 0)
                clients->SendSyncPlaybackOpened(msg->nClientID, count, result);
            else
                rc = -1;
        } else {
            rc = -1;
        }
        break;
    case SRV_CTRL_DELETE_RECORD_FILE:
        if (msg->pData) {
            // The file is not deleted here. The id is copied into a heap entry because pData is
            // freed at the end of this call; the queue owns the entry until
            // DeleteQueuedRecordFiles frees it.
            FileForDel *f = (FileForDel *)cv_malloc(sizeof(FileForDel));
            if (f) {
                f->nFileID = *(const int *)msg->pData;
                cv_mutex_lock(m_hQueueMutex);
                m_FileDelList.push_back(f);
                cv_mutex_unlock(m_hQueueMutex);
            }
        }
        break;
    case SRV_CTRL_PLAYBACK_CONTROL:
        if (msg->pData) {
            const PlaybackCtrlPayload *p = (const PlaybackCtrlPayload *)msg->pData;
            // The two calls take their arguments in a different order: the synchronous one wants
            // the action before the view, the single one the view before the action.
            if (p->nSync)
                m_PlayBackModule->SYNCPlayBackCtrl(msg->nClientID, p->nAction, p->nView);
            else
                m_PlayBackModule->SinglePlayBackCtrl(msg->nClientID, p->nView, p->nAction);
        } else {
            rc = -1;
        }
        break;
    case SRV_CTRL_DEVICE_SEARCH:
        // The whole message is passed, not just its payload. pData is freed as soon as this switch
        // is left, so a search that goes on longer cannot rely on it.
        cameras->SearchDevice(msg);
        break;
    case SRV_CTRL_PARTITION_SCAN:
        // PartitionScan stores its text under MTotalDir, and the client is told that name only
        // once the store has succeeded. A failed scan sends nothing and leaves rc at 0.
        if (PartitionScan() == 0)
            clients->SendPartitionScanDone(msg->nClientID, "MTotalDir");
        break;
    case SRV_CTRL_NAS_OPERATION:
        if (msg->pData)
            OnNasMap(msg->nClientID, (const NasMapPayload *)msg->pData);
        else
            rc = -1;
        break;
    case SRV_CTRL_SAVE_DIR_CHANGED:
        cameras->SetSaveDir();
        cameras->RestartMailer();
        break;
    case SRV_CTRL_SET_SERVER_PORT:
        if (msg->pData)
            rc = SetServerPort(*(const int *)msg->pData, msg->nClientID);
        else
            rc = -1;
        break;
    case SRV_CTRL_DDNS_CHANGED:
        RunDDNS(0);
        break;
    case SRV_CTRL_SET_AUTOLOGIN:
        if (msg->pData)
            SetAutoLogin(msg->nClientID, (const AutoLoginPayload *)msg->pData);
        else
            rc = -1;
        break;
    case SRV_CTRL_GET_AUTOLOGIN:
        GetAutoLogin(msg->nClientID);
        break;
    case SRV_CTRL_LOGICAL_DRIVES: {
        std::u16string drives = DriveLogicalStrings();
        // The list with every string's terminator; the zero-filled field ends it.
        int length = (int)drives.size() + 1;
        // The extra character is the terminator that c_str() has after size(), so a text of 7
        // characters is sent as 8. A longer list is cut to the size of the message field.
        if (length > DRIVE_LIST_CHARS)
            length = DRIVE_LIST_CHARS;
        clients->SendLogicalDrives(msg->nClientID, drives.c_str(), length);
        break;
    }
    case SRV_CTRL_PLAYBACK_TIME:
        if (msg->pData) {
            const PlaybackTimePayload *p = (const PlaybackTimePayload *)msg->pData;
            clients->SendPlaybackTime(msg->nClientID, p->nSync, p->nView, p->szTime, p->nSpeed);
        }
        break;
    case SRV_CTRL_PLAYBACK_END:
        if (msg->pData)
            clients->SendPlaybackStop(msg->nClientID, *(const int *)msg->pData);
        break;
    case SRV_CTRL_CLIENT_GONE:
        if (found)
            LogForClient(msg, LOG_FUN_DISCONNECT, LOG_OBJ_USER, "");
        // Runs even if the client's record is already gone; the id alone is enough to remove its
        // players. Only the log entry needs the record.
        m_PlayBackModule->DelPlayerByClientID(msg->nClientID);
        break;
    default:
        break;
    }

    cv_free(msg->pData);
    msg->pData = NULL;
    if (rc == 0)
        cv_debug_print("[Server]ProcessCtrlMessage End Success: MSG Command = %d IPCID = %d", msg->nCommand,
                       msg->nIPCID);
    else
        cv_debug_print("[Server]ProcessCtrlMessage End: MSG Command = %d IPCID = %d", msg->nCommand, msg->nIPCID);
    return rc;
}

// Reads all users into a new list, compares it with m_pUserList in two passes and then puts it in
// place of the old one. The name and address passed in are those of the client that made the
// change and serve only for the log.
int CNVRControl::RefreshUserList(const char *szUser, const char *szIP)
{
    cv_list_t *fresh = (cv_list_t *)cv_malloc(sizeof(cv_list_t));
    cv_mutex_t *freshMutex = cv_mutex_create();
    int count = 0;
    // If the list, its mutex or the query fails, -1 is returned with m_pUserList, the RTSP users
    // and the logged-in clients just as they were.
    if (!fresh || !freshMutex || g_DBConfig.DBGetAllUser(fresh, freshMutex, &count) != 0) {
        if (fresh)
            cv_list_free(fresh);
        cv_mutex_destroy(freshMutex);
        return -1;
    }
    cv_mutex_lock(freshMutex);
    // The query has finished by now, so readers of the user list wait only for the comparison and
    // the swap, not for the database.
    cv_mutex_lock(m_hUserListMutex);

    auto same = [](const UserInfo *a, const UserInfo *b) {
        return strcmp(a->MUsername, b->MUsername) == 0 && strcmp(a->MPassword, b->MPassword) == 0;
    };
    cv_list_iter_t oldIt, newIt;
    // First pass, over the old users. Suppose row 7 keeps its name but gets a new password: it
    // matches by id but is not the same, so its RTSP user is removed and its clients are dropped
    // without a deletion entry in the log. The second pass then adds it with the new password.
    for (UserInfo *o = (UserInfo *)cv_list_first(m_pUserList, &oldIt); o; o = (UserInfo *)cv_list_next(&oldIt)) {
        UserInfo *match = NULL;
        for (UserInfo *n = (UserInfo *)cv_list_first(fresh, &newIt); n; n = (UserInfo *)cv_list_next(&newIt))
            if (n->MUserID == o->MUserID) {
                match = n;
                break;
            }
        if (match && same(match, o)) {
            // A viewer made an administrator, or the reverse, logs in again so
            // that the rights of its entry follow the row.
            if (match->MAuthority != o->MAuthority && m_pClientMutual)
                m_pClientMutual->RemoveClientsByUser(o->MUsername);
            continue;
        }
        if (!match)
            g_LogModule.WriteLog(LOG_TYPE_OPERATION, LOG_FUN_DELETE, LOG_OBJ_USER, o->MUsername,
                                 LogUserText(szUser, szIP).c_str());
        // Reached for deleted and for changed users alike. The old name is used on purpose: after
        // a rename, the RTSP user and the logged-in clients are still known under it.
        g_LiveTransmit.DelRTSPUser(o->MUsername);
        if (m_pClientMutual)
            m_pClientMutual->RemoveClientsByUser(o->MUsername);
    }
    // Deletions ran first; a user is unchanged only as the same row (MUserID)
    // with the same name and password. One deleted and added again under its
    // old name and password is a new row: its RTSP user, removed above with the
    // old row, is entered again.
    for (UserInfo *n = (UserInfo *)cv_list_first(fresh, &newIt); n; n = (UserInfo *)cv_list_next(&newIt)) {
        bool unchanged = false;
        for (UserInfo *o = (UserInfo *)cv_list_first(m_pUserList, &oldIt); o; o = (UserInfo *)cv_list_next(&oldIt))
            if (o->MUserID == n->MUserID && same(n, o)) {
                unchanged = true;
                break;
            }
        if (!unchanged)
            g_LiveTransmit.AddRTSPUser(n->MUsername, n->MPassword);
    }
    // The pointer changes while m_hUserListMutex is held, and the old list is freed only after the
    // unlock; a reader that takes the mutex sees one complete list or the other. The new list is
    // guarded by m_hUserListMutex from here on, so the mutex it was filled under can go.
    cv_list_t *old = m_pUserList;
    m_pUserList = fresh;
    cv_mutex_unlock(m_hUserListMutex);
    cv_mutex_unlock(freshMutex);
    cv_list_free(old);
    cv_mutex_destroy(freshMutex);
    return 0;
}

// Works through the queue until it is empty. The lock is held only to look at the head and to
// remove it, so ProcessCtrlMessage can go on adding files while the database and the disk are
// busy.
void CNVRControl::DeleteQueuedRecordFiles()
{
    for (;;) {
        cv_mutex_lock(m_hQueueMutex);
        int id = m_FileDelList.empty() ? -1 : m_FileDelList.front()->nFileID;
        // Emptiness is kept in a flag of its own because the id comes from a client and could
        // itself be -1; testing the id would end the loop with entries still waiting.
        bool empty = m_FileDelList.empty();
        cv_mutex_unlock(m_hQueueMutex);
        if (empty)
            return;

        RecordFileDBInfo row;
        memset(&row, 0, sizeof row);
        // The camera module deletes only paths of the recording layout below
        // a storage unit: the row is a client's to write.
        if (g_DBConfig.DBGetRecordFileByID(id, &row) == 0 && m_IPCControl &&
            m_IPCControl->DeleteIndexedFile(row) == 0)
            WriteDebugLog("record file %d: %s not deleted, row kept", id, row.MFilePath);

        // The head is removed only after the work and whatever its outcome. A file that cannot be
        // deleted, or an id without a row, is thus tried once and does not block those behind it.
        // New entries go to the back, so the front is still the one handled above, provided a
        // single thread runs this loop.
        cv_mutex_lock(m_hQueueMutex);
        if (!m_FileDelList.empty()) {
            cv_free(m_FileDelList.front());
            m_FileDelList.pop_front();
        }
        cv_mutex_unlock(m_hQueueMutex);
    }
}

// Returns 0 without changing anything when the client is unknown, and -1 when the new port could
// not be bound. The bind comes before the registry and the database, so a port that fails is never
// stored and a restart does not pick it up.
int CNVRControl::SetServerPort(int nPort, int nClientID)
{
    CltInfo client;
    if (!m_pClientMutual || m_pClientMutual->CopyClientByID(nClientID, &client) != 0)
        return 0;
    char detail[32];
    // The port as decimal text serves both the log and the registry value. The longest int takes
    // 11 characters, so 32 bytes are enough.
    snprintf(detail, sizeof detail, "%d", nPort);
    g_LogModule.WriteLog(LOG_TYPE_OPERATION, LOG_FUN_SERVER_PORT, LOG_OBJ_SERVER, detail,
                         LogUserText(client.szUser, client.szIP).c_str());
    // The port bound at this moment, needed for the way back if the new one fails.
    int previous = m_pClientMutual->GetPort();
    if (m_pClientMutual->ResetPort(nPort) != 0) {
        WriteDebugLog("=========ResetPort=failed============\n");
        // A module left without its socket would answer no client: take the
        // previous port again, and until that binds say so as a failed start
        // does and keep trying.
        if (m_pClientMutual->ResetPort(previous) != 0) {
            WriteDebugLog("client module: neither port %d nor the previous port %d could be bound; no client is "
                          "served; port %d is tried again every 10 s",
                          nPort, previous, previous);
            ShowServerMessage(L"100101", L"Server Init Failed!\n", L"100103", L"Error\n");
            m_pClientMutual->RetryPortEvery(previous, 10000);
        }
        return -1;
    }
    // From here previous holds the stored port and no longer the one asked of the client module.
    // It has to be read before DBSetParamInt below overwrites it.
    g_DBConfig.DBGetParamInt("MServerPort", &previous);
    // No firewall rule to change here.
    CRegistryHelper::SetValue(HKEY_LOCAL_MACHINE, SERVER_SETTINGS_KEY, "ServerPort", detail,
                              (uint32_t)strlen(detail) + 1, REG_SZ);
    m_pClientMutual->SendServerPortChangedToAll(0, previous);
    g_DBConfig.DBSetParamInt("MServerPort", nPort);
    return 0;
}
