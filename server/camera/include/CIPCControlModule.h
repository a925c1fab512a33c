// The server's camera module: keeps every enabled camera of qmipc relayed and
// published ("main<index>", "sub<index>"), records by schedule and alarm,
// indexes the recorded files, keeps the storage units within their limits,
// reports alarms and recording states to the clients, and follows camera
// changes and lost streams.
//
// Threads (all started by Init, joined by Uninit):
//   timer thread     - every 50 ms the relay timers of the cameras; at 2 s and
//                      4 s of every 5-s cycle the status report
//   reconnect thread - every 5 s the reconnect pass (off the timer thread, so a
//                      dead camera's open never stalls the others)
//   check thread     - every 50 ms the disk check
//   ONVIF checks     - every second the pending credential checks
//   length thread    - every second the record length and the camera changes
//   deletion thread  - every 60 s the timed deletion
//
// Lock order: module lock, then a camera's work lock, then the camera list
// lock, then the change-queue lock. The module lock is held only to list or
// unlist a camera, never through a stream's open: a camera is opened under its
// own work lock. The timer thread only tries a camera's work lock: a camera
// being opened, reopened, reloaded or stopped skips its timer work for that
// tick, and a schedule reload waits for no open (RequestReload).
#ifndef SERVERCAMERA_CIPCCONTROLMODULE_H
#define SERVERCAMERA_CIPCCONTROLMODULE_H

#include <stdint.h>
#include <time.h>
#include <wchar.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "SrvCtrlMsg.h"
#include "DBRecords.h"
#include "StreamrelayNames.h"
#include "cv_common.h"

class CNVRControl;
namespace camera {
class RecordRowWriter;
}

#define IPC_MAX_RELAYED 36

// The notices of the notify hook: the alarm senders' control types and the
// recording state.
enum CameraNotice {
    CAMERA_NOTICE_RECORD_STATE = 0,                     // with a RecordState
    CAMERA_NOTICE_ALARM_START = SRV_CTRL_ALARM_START,
    CAMERA_NOTICE_ALARM_STOP = SRV_CTRL_ALARM_STOP,
};

// What the module tells the server around it. Every hook may be empty: notices
// are then skipped (as when the server has no client module yet), log rows
// are written through the operation log module.
struct CameraModuleHooks {
    // A CameraNotice; state is the RecordState of a recording-state notice.
    std::function<void(int code, int ipcId, int state)> notify;
    // An alarm row: source 1 the camera's own alarm input, 0 motion.
    std::function<void(const char *cameraName, int source)> alarmLog;
    // An operation row (type 0, object 1 camera): fun 9 started, 10 stopped.
    std::function<void(int fun, const char *detail, const char *user)> operationLog;
    // A device search of this client ended (found or not).
    std::function<void(int clientId)> searchFinished;
};

// Free megabytes of a storage unit ("E:"); below 0 when it cannot be measured.
using CameraFreeSpaceFn = std::function<double(const std::string &unit)>;

// The camera module's rule for a stored path that a row any client may write
// names: a file may be read or deleted for it only when it lies in the
// recording and snapshot layout below a mapped unit
// ("E:\ORV Server\<camera>\QM_Record\<day>\<file>", or IMAGE for snapshots).
bool IsRecordingStoredPath(const char *storedPath);

struct CameraChangeItem {
    IpcDevInfo *pRow;    // heap copy owned by the item
    int nAction;         // 1 start, 0 stop
};

struct StartedIndexEntry {
    int MIPCID;
    int MIndex;
};

class CIPCControlModule {
public:
    explicit CIPCControlModule(CNVRControl *pOwner);
    virtual ~CIPCControlModule();
    CIPCControlModule(const CIPCControlModule &) = delete;
    CIPCControlModule &operator=(const CIPCControlModule &) = delete;

    // ---- wiring, before Init ----
    void SetHooks(const CameraModuleHooks &hooks);
    // The RTSP server the cameras are published on; NULL publishes nothing.
    void SetLiveTransmit(CLiveTransmit *pLive);
    // Replaces the statvfs measurement (tests).
    void SetFreeSpaceFunction(const CameraFreeSpaceFn &fn);

    // ---- lifecycle ----
    int Init();      // -1 when already initialised
    int Uninit();    // -1 when not initialised

    // ---- cameras ----
    int StartStreamrelay(IpcDevInfo *pRow);
    int StartStreamrelayAfterChange(IpcDevInfo *pRow);
    int StopStreamrelay(IpcDevInfo *pRow);
    int FindAvailablePort();
    int ResetIndexInDataBase();
    int GetRelayedCount();
    CStreamrelayManager *GetRelayManager() { return m_pRelayManager; }

    // ---- schedules (control types 2 and 3) ----
    int AddScheduleToCamera();
    int ResetScheduleForCamera(CStreamrelay *pCamera);
    int AddMotionScheduleToCamera();
    int ResetMotionForCamera(CStreamrelay *pCamera);

    // ---- recorded files ----
    // Called by the relay with each closed AVI file / written JPEG (local path).
    static int AVICallBack(CStreamrelay *pCamera, const wchar_t *pPath);
    static int ImageCallBack(CStreamrelay *pCamera, const wchar_t *pPath);
    // Both add nothing that is there already, so a write sent again after a
    // failure never gives a second row.
    int RecordFileIntoDataBase(RecordFileDBInfo *pRow);
    int AddMailToSend(const char *pText, int nDelete);
    // Finishes the recordings a killed server left open and drops the rows
    // whose file is gone; run by Init before any camera starts.
    int RecoverInterruptedRecordings();
    // Indexes the finished recordings (named with their length) last changed
    // before `before` that have no row: rows a stop left unwritten. Run once
    // after the start on the timed-deletion thread. The number indexed, -1
    // when the database did not answer.
    int IndexRecordingsWithoutRow(time_t before);
    // Waits up to ms until the queued index, mail and alarm rows are written:
    // 0, or -1 when some still wait.
    int WaitRecordRows(int ms);

    // ---- storage ----
    int SetSaveDir();              // control type 22
    int CheckDiskSpace();
    int CheckRecordFileCount();
    int AutoDelFile();
    int AutoDeleteDirectoryW(const char *pStoredPath);
    int RemoveDirDirectly(const char *pStoredPath);
    int RemoveDirIfEmpty(const char *pLocalFolder);
    int CheckTimedDeletion();
    // A client's deletion of one indexed file (control type 16): only a path
    // of the recording layout below a storage unit is deleted; the row goes
    // when the file is gone. 1 the row went, 0 it stays.
    int DeleteIndexedFile(const RecordFileDBInfo &row);
    int RestartMailer();
    // The current save unit ("E:").
    std::string GetCurrentSaveDir();
    // Free MB of a unit by the module's measurement (statvfs or the injected one).
    double FreeSpaceMB(const std::string &unit);

    // ---- reports ----
    int ReportCameraStatus();

    // ---- changes and reconnect ----
    int GetNewIPCFromDataBase(const char *pUser, const char *pAddress);
    int ComparisonBetweenNewAndOld(const char *pUser, const char *pAddress);
    void ProcessCameraChanges();
    int ReconnectIPC();
    int IsRetryTime(CStreamrelay *pCamera);

    // ---- ONVIF cameras: stream addresses, information rows, settings ----
    // Fills the row's stream URLs and HTTP port from the camera (a camera
    // start and the reconnect pass); -1 when its media service is not reached.
    int GetIPCURLByOnvif(IpcDevInfo *pRow);
    // Replaces the camera's qmipcinfo rows with what the camera reports; the
    // rows stay as they were unless everything could be read.
    int LoadIpcInfoByOnvif(CStreamrelay *pCamera);
    int LoadIpcInfoByOnvif(int nIPCID);
    int SetVideoEncoder(int nIPCID, const VideoEncoderRecord *rec);            // control type 11
    int SetIpcNetwork(int nIPCID, const char *szAddress, const char *szMask,   // control type 12
                      const char *szGateway);

    // ---- device search and credential checks ----
    int SearchDevice(const SrvCtrlMsg *msg);                                    // control type 18
    // One pass over the pending qmonvifcheck rows (the check worker, every second).
    int ChkOvf();
    // 0 when the camera's media service accepts the credentials; its model
    // (when it tells it) into szModel.
    int CheckOnvifInfo(const char *szIP, int nPort, const char *szUser, const char *szPassword, char *szModel,
                       int nModelSize);

    // ---- PTZ and picture controls (control thread only) ----
    int ControlIpc(int nIPCID, int nAction, int nValue, const char *szParam);
    int GetPtzPresets(int nIPCID, PresetEntry *entries, int nCapacity);
    int GetPresetTours(int nIPCID, TourEntry *entries, int nCapacity);
    int GetPresetTour(int nIPCID, const char *szTourName, TourPoint *points, int nCapacity);
    int ModifyPresetTour(int nIPCID, const char *szTourName, const TourPoint *points, int nCount);
    int AddPresetTour(int nIPCID, const char *szTourName, const TourPoint *points, int nCount);

    int GetRecordLength() const { return m_nRecordLength.load(); }

private:
    struct Camera;
    using CameraRef = std::shared_ptr<Camera>;

    static void *TimerThreadEntry(void *self);
    static void *ReconnectThreadEntry(void *self);
    static void *CheckThreadEntry(void *self);
    static void *RecordLengthThreadEntry(void *self);
    static void *TimedDeletionThreadEntry(void *self);
    void ReIPCCtrlCheckThread();
    void ReconnectThread();
    void IPCCtrlCheckThread();
    void RecordLengthThread();
    void TimedDeletionThread();
    bool Tick();   // one 50 ms tick; false once stopping

    struct OnvifState;
    struct PtzSession;
    static void *OnvifCheckThreadEntry(void *self);
    void OnvifCheckThread();
    // Reads the camera row and connects the PTZ and imaging objects, through
    // the PTZ cache: -1 no such camera, 1 the camera does not answer, 0 ready.
    int ConnectPtz(int nIPCID, PtzSession *s);
    void ForgetPtzCamera();
    int MovePtzFocus(PtzSession &s, int nValue);
    int SetPicture(PtzSession &s, int nAction, int nValue);
    // CreatePresetTour and ModifyPresetTour (add) or ModifyPresetTour alone.
    int WritePresetTour(int nIPCID, const char *szTourName, const TourPoint *points, int nCount, bool add);

    std::vector<CameraRef> SnapshotCameras();
    CameraRef FindCamera(int ipcId);
    void RunRelayTimers();
    void ApplySaveState(Camera &cam);
    void SetSaveState(const std::string &unit, bool blocked);
    void ReconnectCamera(Camera &cam);
    // A camera's start in two steps: listed with its work lock taken (under
    // the module lock), then its streams opened and published under the work
    // lock alone, so a dead camera's opens hold up nothing but itself.
    CameraRef RegisterCamera(const IpcDevInfo *pRow, std::unique_lock<std::mutex> *work);
    void OpenAndPublish(Camera &cam, IpcDevInfo *pRow);
    // Schedule reloads of a camera (RELOAD_* bits): carried out at once when
    // its work lock is free, else by the thread that holds it, when it lets
    // go (ReleaseWork) or at the next reconnect pass.
    void RequestReload(Camera &cam, int bits);
    void RunPendingReloads(Camera &cam);   // the work lock held
    void ReleaseWork(Camera &cam, std::unique_lock<std::mutex> &work);
    void PublishMain(Camera &cam);
    void PublishSub(Camera &cam);
    // Unpublishes the sub stream, reopens it and publishes it again.
    void ReopenSub(Camera &cam);
    int LoadTimedSlots(CStreamrelay *pCamera);
    int LoadAlarmSlots(CStreamrelay *pCamera);
    void AddStartedIndex(int ipcId, int index);
    int TakeStartedIndex(int ipcId, int *index);
    void QueueChange(const IpcDevInfo &row, int action);
    void WriteOperationLog(int fun, const char *detail, const char *user);
    // Queued to the row writer: called on the timer thread.
    void WriteAlarmLog(const char *name, int source);
    void QueueRowWrite(std::function<bool()> write);
    void Notify(int code, int ipcId, int state);
    // 1 the row went (with its file when there was one), 0 it stays.
    int DeleteRowAndFile(const RecordFileDBInfo &row, int64_t *freedBytes);
    void DeleteStaleRowsOfDay(const RecordFileDBInfo &row);
    int DropRowsOfMissingFiles();
    std::vector<std::string> ConfiguredUnits();
    int FinishInterruptedFile(const std::string &localPath, const std::string &storedPath);

    // members in the Part's order where they have one
    std::atomic<int> m_nRecordLength;
    // Orders the record length's changes and their UpdateRecordLength calls
    // with the call of a camera's start. Taken before the relay manager's lock.
    std::mutex m_RecordLengthLock;
    CNVRControl *m_pOwner;
    std::atomic<int> m_bRunning;
    CStreamrelayManager *m_pRelayManager;
    std::recursive_mutex m_ModuleLock;
    std::atomic<int> m_nTimedDeletion;
    std::atomic<int> m_nKeepDays;
    cv_list_t *m_pCameraRows;
    cv_mutex_t *m_hCameraRowsLock;
    cv_list_t *m_pNewCameraRows;
    cv_mutex_t *m_hNewCameraRowsLock;
    cv_thread_t *m_pThreads[5];
    int m_bInit;
    std::recursive_mutex m_StorageLock;
    std::atomic<int> m_bReloadBusy;
    cv_list_t *m_pChangeQueue;
    cv_mutex_t *m_hChangeQueueLock;
    std::vector<StartedIndexEntry> m_StartedIndexes;

    // the relayed cameras as this module started them
    std::mutex m_CameraListLock;
    std::vector<CameraRef> m_Cameras;

    // where and whether the cameras record; m_nSaveGeneration counts changes
    std::mutex m_SaveStateLock;
    std::string m_szSaveUnit;
    bool m_bSaveBlocked;
    std::atomic<int> m_nSaveGeneration;

    CameraModuleHooks m_Hooks;
    CLiveTransmit *m_pLive;
    CameraFreeSpaceFn m_FreeSpace;
    std::atomic<int> m_nLastRowCount;
    bool m_bMailerNoticeGiven;
    int m_nDeleteCursor;          // AutoDelFile goes on above this key (storage lock)
    int m_nAutoDeleteBackoff;     // ticks to wait after a run that freed nothing
    std::unique_ptr<OnvifState> m_pOnvif;   // PTZ cache, check worker (OnvifLink.h)
    // The rows the cameras' callbacks and reports queue (RecordRowWriter.h).
    std::unique_ptr<camera::RecordRowWriter> m_pRowWriter;
    time_t m_tStarted;            // when Init ran: older files are a past run's
};

#endif
