// Lifecycle, threads, the start and stop of one camera, and the save state the
// cameras record with.
#include "CIPCControlModule.h"

#include <string.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "CMySQLConfig.h"
#include "CQMLogModule.h"
#include "CameraModuleInternal.h"
#include "CameraRows.h"
#include "DebugLog.h"
#include "DriveMap.h"
#include "LiveTransmit.h"
#include "OnvifLink.h"
#include "RecordRowWriter.h"
#include "Streamrelay.h"
#include "StreamrelayManager.h"
#include "StreamrelayNames.h"
#include "UrlRedact.h"
#include "WideText.h"
#include "camkit.h"

using namespace camera;

namespace {

// Releases a queue item together with the row copy it owns. The row goes first, because its
// pointer lives in the item.
void FreeChangeItem(void *element)
{
    CameraChangeItem *item = (CameraChangeItem *)element;
    if (item) {
        cv_free(item->pRow);
        cv_free(item);
    }
}

}  // namespace

// Only members and the camera SDK are set up here; lists, locks and threads wait for Init, which
// leaves room to wire the hooks in between. An SDK that fails to start is logged and does not stop
// the module.
CIPCControlModule::CIPCControlModule(CNVRControl *pOwner)
    : m_nRecordLength(0), m_pOwner(pOwner), m_bRunning(0), m_pRelayManager(nullptr), m_nTimedDeletion(0),
      m_nKeepDays(0), m_pCameraRows(nullptr), m_hCameraRowsLock(nullptr), m_pNewCameraRows(nullptr),
      m_hNewCameraRowsLock(nullptr), m_pThreads{}, m_bInit(0), m_bReloadBusy(0), m_pChangeQueue(nullptr),
      m_hChangeQueueLock(nullptr), m_bSaveBlocked(false), m_nSaveGeneration(0), m_pLive(nullptr),
      m_nLastRowCount(0), m_bMailerNoticeGiven(false), m_nDeleteCursor(0), m_nAutoDeleteBackoff(0),
      m_pOnvif(new OnvifState()), m_pRowWriter(new RecordRowWriter()), m_tStarted(0)
{
    // The camera SDK serves the maker's cameras' stream settings.
    if (Qm_Sdk_Init() != 0)
        WriteDebugLog("CIPCControlModule: the camera SDK did not start");
}

CIPCControlModule::~CIPCControlModule()
{
    Qm_Sdk_Destroy();
    Uninit();
}

// A plain copy without a lock: the module's threads read the hooks, so this has to happen before
// Init starts them.
void CIPCControlModule::SetHooks(const CameraModuleHooks &hooks)
{
    m_Hooks = hooks;
}

void CIPCControlModule::SetLiveTransmit(CLiveTransmit *pLive)
{
    m_pLive = pLive;
}

void CIPCControlModule::SetFreeSpaceFunction(const CameraFreeSpaceFn &fn)
{
    m_FreeSpace = fn;
}

double CIPCControlModule::FreeSpaceMB(const std::string &unit)
{
    return m_FreeSpace ? m_FreeSpace(unit) : MeasureFreeMB(unit);
}

// Prepares parameters, lists, locks and the relay manager, then the threads, which use all of
// these. No camera is opened here: ResetIndexInDataBase only queues the starts, and the record
// length thread works the queue off through ProcessCameraChanges.
int CIPCControlModule::Init()
{
    if (m_bInit)
        return -1;
    int value = 0;
    // A missing, unreadable or non-positive length becomes 30 minutes and is written back, so the
    // database shows the value in use.
    if (g_DBConfig.DBGetParamInt("MRecordLength", &value) != 0 || value <= 0) {
        value = 30;
        g_DBConfig.DBSetParamInt("MRecordLength", value);
    }
    m_nRecordLength = value;
    value = 0;
    // Only a failed read is replaced here, since 0 is a valid value and means that timed deletion
    // is off.
    if (g_DBConfig.DBGetParamInt("MEnableTimedDeletion", &value) != 0) {
        value = 0;
        g_DBConfig.DBSetParamInt("MEnableTimedDeletion", 0);
    }
    m_nTimedDeletion = value;
    value = 0;
    if (g_DBConfig.DBGetParamInt("MKeepRecordDays", &value) != 0 || value <= 0) {
        value = 120;
        g_DBConfig.DBSetParamInt("MKeepRecordDays", value);
    }
    m_nKeepDays = value;

    m_pCameraRows = (cv_list_t *)cv_malloc(sizeof(cv_list_t));
    cv_list_init(m_pCameraRows);
    m_hCameraRowsLock = cv_mutex_create();
    m_pNewCameraRows = nullptr;
    m_hNewCameraRowsLock = cv_mutex_create();
    m_pChangeQueue = (cv_list_t *)cv_malloc(sizeof(cv_list_t));
    cv_list_init(m_pChangeQueue);
    m_hChangeQueueLock = cv_mutex_create();
    m_StartedIndexes.clear();
    m_pRelayManager = new CStreamrelayManager();
    // Taken before any camera can record, so that IndexRecordingsWithoutRow can tell the files of
    // earlier runs from those of this one.
    m_tStarted = time(nullptr);

    // Before any camera records: what a killed run left open.
    RecoverInterruptedRecordings();

    // Needs the row list, the change queue and both their locks, all created above.
    ResetIndexInDataBase();
    g_DBConfig.DBResetAllIpcConnected();

    // Must be set before the threads are created: their loops test it and would end at once on 0.
    m_bRunning = 1;
    m_bReloadBusy = 0;
    // Chooses the save unit before the timer thread runs, so the first ApplySaveState already
    // finds it.
    SetSaveDir();

    m_pThreads[0] = cv_thread_create(0, TimerThreadEntry, this);
    m_pThreads[1] = cv_thread_create(0, ReconnectThreadEntry, this);
    m_pThreads[2] = cv_thread_create(0, CheckThreadEntry, this);
    m_pThreads[3] = cv_thread_create(0, RecordLengthThreadEntry, this);
    m_pThreads[4] = cv_thread_create(0, TimedDeletionThreadEntry, this);
    m_pOnvif->checkThread = cv_thread_create(0, OnvifCheckThreadEntry, this);
    m_bInit = 1;
    WriteDebugLog("CIPCControlModule Init: record length %d min, timed deletion %d, keep %d days",
                  m_nRecordLength.load(), m_nTimedDeletion.load(), m_nKeepDays.load());
    return 0;
}

// Takes things down in reverse dependency: the module's threads, the cameras, the row writer, then
// the lists and the manager. Once the threads are joined none of them can touch the lists, which
// is why these are freed without their locks.
int CIPCControlModule::Uninit()
{
    if (!m_bInit)
        return -1;
    m_bRunning = 0;
    // Reconnect first: it may be inside an open that the others do not wait for.
    const int order[] = {1, 0, 2, 3, 4};
    for (int i : order) {
        if (m_pThreads[i]) {
            cv_thread_join(m_pThreads[i]);
            cv_free(m_pThreads[i]);
            m_pThreads[i] = nullptr;
        }
    }
    // Within one camera time-out of the check that runs.
    if (m_pOnvif->checkThread) {
        cv_thread_join(m_pOnvif->checkThread);
        cv_free(m_pOnvif->checkThread);
        m_pOnvif->checkThread = nullptr;
    }
    // Unpublish and delete every camera before the manager goes.
    std::vector<CameraRef> cameras;
    {
        // The list is emptied in one step and walked afterwards without its lock. Holding that
        // lock while taking a camera's work lock would turn the lock order round.
        std::lock_guard<std::mutex> lock(m_CameraListLock);
        cameras.swap(m_Cameras);
    }
    for (CameraRef &cam : cameras) {
        std::lock_guard<std::mutex> work(cam->work);
        // A thread that still holds a reference to this camera sees the flag and leaves it alone.
        cam->removed = true;
        if (m_pLive) {
            // The sessions were given pointers to the relay's transmit members, so they have to go
            // before DelIpCamera deletes the relay.
            m_pLive->DeleteServerMediaSession(SessionName("main", cam->index).c_str());
            m_pLive->DeleteServerMediaSession(SessionName("sub", cam->index).c_str());
        }
        // The relay is deleted and its pointer cleared under both locks, so code that checks
        // cam->relay under either one finds a live relay or null.
        std::lock_guard<std::mutex> life(cam->life);
        m_pRelayManager->DelIpCamera(cam->id);
        cam->relay = nullptr;
    }
    // The rows the last files left; an absent database gets a few seconds.
    m_pRowWriter->Stop(5000);
    cv_list_free(m_pCameraRows);
    m_pCameraRows = nullptr;
    cv_mutex_destroy(m_hCameraRowsLock);
    if (m_pNewCameraRows)
        cv_list_free(m_pNewCameraRows);
    m_pNewCameraRows = nullptr;
    cv_mutex_destroy(m_hNewCameraRowsLock);
    // The queue items own a second allocation, their row copy, which a plain list free would leave
    // behind.
    cv_list_special_free(m_pChangeQueue, FreeChangeItem);
    m_pChangeQueue = nullptr;
    cv_mutex_destroy(m_hChangeQueueLock);
    m_StartedIndexes.clear();
    delete m_pRelayManager;
    m_pRelayManager = nullptr;
    m_bInit = 0;
    return 0;
}

// ---- threads ------------------------------------------------------------------

bool CIPCControlModule::Tick()
{
    std::this_thread::yield();
    // The threads count their intervals in these ticks: 20 are about 1 s, 100 about 5 s and 1200
    // about 60 s. The work done between ticks adds to that, so the periods are minimums. Sleeping
    // before the test lets a stop be noticed within about 50 ms.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return m_bRunning.load() != 0;
}

void *CIPCControlModule::TimerThreadEntry(void *self)
{
    ((CIPCControlModule *)self)->ReIPCCtrlCheckThread();
    return nullptr;
}

void *CIPCControlModule::ReconnectThreadEntry(void *self)
{
    ((CIPCControlModule *)self)->ReconnectThread();
    return nullptr;
}

void *CIPCControlModule::CheckThreadEntry(void *self)
{
    ((CIPCControlModule *)self)->IPCCtrlCheckThread();
    return nullptr;
}

void *CIPCControlModule::RecordLengthThreadEntry(void *self)
{
    ((CIPCControlModule *)self)->RecordLengthThread();
    return nullptr;
}

void *CIPCControlModule::TimedDeletionThreadEntry(void *self)
{
    ((CIPCControlModule *)self)->TimedDeletionThread();
    return nullptr;
}

void CIPCControlModule::ReIPCCtrlCheckThread()
{
    int counter = 0;
    while (m_bRunning) {
        RunRelayTimers();
        ++counter;
        // Ticks 40 and 80 are 2 s and 4 s into the cycle. With the reset at 100, the next report
        // after tick 80 follows 60 ticks, or 3 s, later.
        if (counter == 40 || counter == 80)
            ReportCameraStatus();
        if (counter >= 100)
            counter = 0;
        if (!Tick())
            break;
    }
    cv_debug_print("QMNVRServer====ReIPCCtrlCheckThread=exit===\n");
}

void CIPCControlModule::ReconnectThread()
{
    int counter = 0;
    // Ticking first puts the first pass 5 s after the start, and a stop seen by Tick ends the loop
    // before another reconnect begins.
    while (Tick()) {
        if (++counter < 100)
            continue;
        counter = 0;
        ReconnectIPC();
    }
}

void CIPCControlModule::IPCCtrlCheckThread()
{
    int counter = 0;
    while (m_bRunning) {
        // Runs before the first tick, so the storage is checked as soon as the thread starts.
        CheckDiskSpace();
        ++counter;
        // The row count is a table scan: once a minute is enough.
        if (counter % 1200 == 0) {
            CheckRecordFileCount();
            counter = 0;
        }
        if (!Tick())
            break;
    }
    cv_debug_print("QMNVRServer====IPCCtrlCheckThread=exit===\n");
}

void CIPCControlModule::RecordLengthThread()
{
    int counter = 0;
    while (Tick()) {
        if (++counter < 20)
            continue;
        counter = 0;
        int minutes = 0;
        // A failed read or a non-positive value leaves the current length as it is; the database
        // is asked before the lock is taken.
        if (g_DBConfig.DBGetParamInt("MRecordLength", &minutes) == 0 && minutes > 0) {
            // Comparison, store and update form one step. Otherwise a camera being registered
            // could read the old length and apply it after the new one.
            std::lock_guard<std::mutex> length(m_RecordLengthLock);
            if (minutes != m_nRecordLength.load()) {
                m_nRecordLength = minutes;
                m_pRelayManager->UpdateRecordLength(minutes);
            }
        }
        // Has to stay outside the lock above: starting a camera takes m_RecordLengthLock in
        // RegisterCamera, and a std::mutex must not be locked twice by one thread.
        ProcessCameraChanges();
    }
}

void CIPCControlModule::TimedDeletionThread()
{
    // Rows a killed run left without their file, and files a stopped run left
    // without their row; this thread is idle at start, and the disk check must
    // not wait for a walk over the whole index.
    DropRowsOfMissingFiles();
    // The start time is the cut-off, so files this run is still writing are left out.
    IndexRecordingsWithoutRow(m_tStarted);
    int counter = 0;
    while (Tick()) {
        if (++counter < 1200)
            continue;
        counter = 0;
        int enabled = 0;
        // When the database does not answer, deletion counts as disabled for this round, so
        // nothing is deleted on an unknown setting.
        if (g_DBConfig.DBGetParamInt("MEnableTimedDeletion", &enabled) != 0)
            enabled = 0;
        m_nTimedDeletion = enabled;
        if (!enabled)
            continue;
        int days = 0;
        // A bad value falls back to 120 days and never becomes a limit of zero days, which would
        // reach every recording.
        if (g_DBConfig.DBGetParamInt("MKeepRecordDays", &days) != 0 || days <= 0)
            days = 120;
        m_nKeepDays = days;
        CheckTimedDeletion();
    }
}

// ---- the camera list ------------------------------------------------------------

std::vector<CIPCControlModule::CameraRef> CIPCControlModule::SnapshotCameras()
{
    // The copy shares ownership, so callers can walk it without the list lock. A camera may be
    // stopped meanwhile; callers therefore test removed and relay again once they hold its work
    // lock.
    std::lock_guard<std::mutex> lock(m_CameraListLock);
    return m_Cameras;
}

// Returns a shared reference, or null when the id is not relayed. The camera can be stopped right
// after the list lock is dropped, but its Camera object stays valid for the caller.
CIPCControlModule::CameraRef CIPCControlModule::FindCamera(int ipcId)
{
    std::lock_guard<std::mutex> lock(m_CameraListLock);
    for (CameraRef &cam : m_Cameras)
        if (cam->id == ipcId)
            return cam;
    return nullptr;
}

int CIPCControlModule::GetRelayedCount()
{
    std::lock_guard<std::mutex> lock(m_CameraListLock);
    return (int)m_Cameras.size();
}

void CIPCControlModule::RunRelayTimers()
{
    // Each camera's timer work, except for a camera whose streams another
    // thread is opening or closing right now: it catches up on the next tick.
    for (CameraRef &cam : SnapshotCameras()) {
        if (cam->removed || !cam->work.try_lock())
            continue;
        // Tested a second time because StopStreamrelay may have run between the first test and the
        // lock, leaving relay null.
        if (!cam->removed && cam->relay) {
            // Comes before OnTimer, so the relay's timer work already uses the current unit and
            // the current permission to record.
            ApplySaveState(*cam);
            cam->relay->OnTimer();
        }
        cam->work.unlock();
    }
}

// Only stores the wanted state and raises the generation; each camera takes it over in
// ApplySaveState. An unchanged state returns early, so repeated calls with the same values do not
// disturb running recordings.
void CIPCControlModule::SetSaveState(const std::string &unit, bool blocked)
{
    std::lock_guard<std::mutex> lock(m_SaveStateLock);
    if (unit == m_szSaveUnit && blocked == m_bSaveBlocked)
        return;
    if (unit != m_szSaveUnit)
        WriteDebugLog("[check space]=======Set save dir======%s=========", unit.c_str());
    if (blocked != m_bSaveBlocked)
        WriteDebugLog("[check space]=======recording %s on %s=========", blocked ? "stopped" : "allowed",
                      unit.c_str());
    m_szSaveUnit = unit;
    m_bSaveBlocked = blocked;
    // Raised under the lock that guards unit and flag, so a reader of all three never pairs a new
    // generation with old values.
    ++m_nSaveGeneration;
}

std::string CIPCControlModule::GetCurrentSaveDir()
{
    std::lock_guard<std::mutex> lock(m_SaveStateLock);
    return m_szSaveUnit;
}

// Brings one camera to the current save state; the caller holds its work lock. The generation
// number makes the usual call cheap: when nothing has changed since the last one, it returns after
// the comparison.
void CIPCControlModule::ApplySaveState(Camera &cam)
{
    std::string unit;
    bool blocked;
    int generation;
    {
        std::lock_guard<std::mutex> lock(m_SaveStateLock);
        unit = m_szSaveUnit;
        blocked = m_bSaveBlocked;
        generation = m_nSaveGeneration.load();
    }
    if (cam.appliedGeneration == generation || !cam.relay)
        return;
    // Marked as applied before the unit is examined, so an unusable unit stops the recording once
    // and not on every tick. Recording is tried again after the next change of the save state.
    cam.appliedGeneration = generation;
    CStreamrelay *relay = cam.relay;
    // A unit that is not mapped, missing or not mounted is never written into.
    std::string folder = unit.size() == 2 ? DriveFolder(unit[0]) : std::string();
    // An empty unit ends up here as well, since its folder stays empty.
    if (blocked || folder.empty() || !UnitReachable(unit)) {
        relay->StopSaveAvi(RECORD_ALL);
        relay->ResetSaveAvi(1);
        // Forgetting the unit makes the next usable state set the folder again, even when it is
        // the same unit.
        cam.appliedUnit.clear();
        return;
    }
    // True only for a change between two usable units, as from "E:" to "F:". At a camera's start,
    // or after a block, appliedUnit is empty and this stays false.
    bool moved = !cam.appliedUnit.empty() && cam.appliedUnit != unit;
    if (cam.appliedUnit != unit) {
        relay->SetSaveDir(Utf8ToWide(folder).c_str());
        cam.appliedUnit = unit;
    }
    relay->ResetSaveAvi(0);
    // A schedule file on the unit left behind goes on in a new file on this one.
    if (moved && relay->m_nSaveAviStartTime.load() > 0 && relay->m_nSaveAviType.load() == RECORD_SCHEDULE)
        relay->StartSaveAvi(RECORD_SCHEDULE);
}

// ---- one camera -----------------------------------------------------------------

void CIPCControlModule::PublishMain(Camera &cam)
{
    // The flag is set only when the server accepted the session; without a live server the camera
    // is relayed and recorded but not published.
    if (m_pLive && m_pLive->AddServerMediaSession(&cam.relay->m_MainTransmit, cam.relay->m_szMainName) == 0)
        cam.mainPublished = true;
}

void CIPCControlModule::PublishSub(Camera &cam)
{
    if (m_pLive && m_pLive->AddServerMediaSession(&cam.relay->m_SubTransmit, cam.relay->m_szSubName) == 0)
        cam.subPublished = true;
}

// Returns 0 once the camera is listed, even when its streams did not open, because the reconnect
// pass goes on trying. A result of -1 means a null row, no relay manager or a camera that is
// relayed already.
int CIPCControlModule::StartStreamrelay(IpcDevInfo *pRow)
{
    if (!pRow || !m_pRelayManager)
        return -1;
    // Declared outside the block below, so the camera's work lock outlives the module lock and
    // covers the opening.
    std::unique_lock<std::mutex> work;
    CameraRef cam;
    {
        std::lock_guard<std::recursive_mutex> moduleLock(m_ModuleLock);
        cam = RegisterCamera(pRow, &work);
    }
    if (!cam)
        return -1;
    OpenAndPublish(*cam, pRow);
    // A plain unlock would leave schedule reloads requested during the opening waiting for the
    // next reconnect pass.
    ReleaseWork(*cam, work);
    return 0;
}

CIPCControlModule::CameraRef CIPCControlModule::RegisterCamera(const IpcDevInfo *pRow, std::unique_lock<std::mutex> *work)
{
    std::string mainName = SessionName("main", pRow->MIndex), subName = SessionName("sub", pRow->MIndex);
    std::wstring name = Utf8ToWide(pRow->MIPCName);
    CStreamrelay *relay = m_pRelayManager->AddCamera(pRow->MIPCID, mainName.c_str(), subName.c_str(), pRow->MIndex,
                                                     name.c_str(), pRow->MIPCIP, pRow->MUserName, pRow->MPassword);
    // AddCamera is what guards against duplicates: without a relay nothing is listed, and the
    // caller's work lock stays empty.
    if (!relay) {
        WriteDebugLog("StartStreamrelay(id:%d  name:%s) refused: the camera is relayed already", pRow->MIPCID,
                      pRow->MIPCName);
        return nullptr;
    }
    CameraRef cam = std::make_shared<Camera>();
    cam->id = pRow->MIPCID;
    cam->index = pRow->MIndex;
    cam->relay = relay;
    *work = std::unique_lock<std::mutex>(cam->work);
    {
        // The work lock is already held, so a thread that finds the new camera in the list cannot
        // use its relay before the opening is over.
        std::lock_guard<std::mutex> lock(m_CameraListLock);
        m_Cameras.push_back(cam);
    }
    {
        // Read and applied in one step with the record length thread's
        // changes, so a start never applies a length that a change replaced.
        std::lock_guard<std::mutex> length(m_RecordLengthLock);
        m_pRelayManager->UpdateRecordLength(m_nRecordLength.load());
    }
    return cam;
}

// Opens and publishes both streams with the work lock held by the caller. The row is changed on
// the way: its stream addresses may come from the camera, then get the credentials added, and the
// result is kept in cam.row.
void CIPCControlModule::OpenAndPublish(Camera &cam, IpcDevInfo *pRow)
{
    CStreamrelay *relay = cam.relay;
    // Has to run before the URLs are built below, since it may replace the addresses they are
    // built from.
    if (pRow->MIPCType == 1 || pRow->MIPCType == 2)
        GetIPCURLByOnvif(pRow);
    if (pRow->MIPCType == 1 || pRow->MIPCType == 2)
        relay->SetOnvifInfo(1, pRow->MOnvifIP, pRow->MOnvifPort);
    // Both callbacks are in place before any stream opens, so the first file that is closed is
    // already reported.
    relay->SetSaveSucCallBack(AVICallBack, this);
    relay->SetSaveImageCallBack(ImageCallBack, this);
    int series = 0;
    // "RE-Z12" gives series 12 and leaves the detector as it is; "RE-Z0" or a model of another
    // form forces the front end on.
    if (sscanf(pRow->MModel, "RE-Z%d", &series) != 1 || series < 1)
        relay->m_MotionDetector.ForceFrontEndEnable(1);
    relay->SetFrontEndUrl(pRow->MHttpPort);
    // Sets the recording folder before the schedules are loaded, as these can start a recording.
    ApplySaveState(cam);

    std::string mainUrl = BuildStreamUrl(pRow->MRTSPURL1, pRow->MUserName, pRow->MPassword, pRow->MProtocol == 1);
    std::string subUrl = BuildStreamUrl(pRow->MRTSPURL2, pRow->MUserName, pRow->MPassword, pRow->MProtocol == 1);
    // A URL is refused, never cut: a cut one would open something else.
    if (mainUrl.size() >= sizeof pRow->MRTSPURL1) {
        WriteDebugLog("StartStreamrelay(id:%d  name:%s) main URL with its credentials is too long, not opened",
                      pRow->MIPCID, pRow->MIPCName);
        mainUrl.clear();
    }
    if (subUrl.size() >= sizeof pRow->MRTSPURL2) {
        WriteDebugLog("StartStreamrelay(id:%d  name:%s) sub URL with its credentials is too long, not opened",
                      pRow->MIPCID, pRow->MIPCName);
        subUrl.clear();
    }
    cv_strncpy(pRow->MRTSPURL1, mainUrl.c_str(), sizeof pRow->MRTSPURL1);
    // Schedules, motion settings and the connected mark depend on the main stream alone. They are
    // set only after it has opened.
    if (!mainUrl.empty() && relay->OpenMainStreamVideo(mainUrl.c_str()) == 0) {
        PublishMain(cam);
        ResetScheduleForCamera(relay);
        ResetMotionForCamera(relay);
        g_DBConfig.DBModifyIpcConnected(pRow->MIPCID, 1);
    } else {
        // The URL carries the camera's password by now, so it goes into the log only in its
        // redacted form.
        WriteDebugLog("StartStreamrelay(id:%d  name:%s) main stream %s not opened; the reconnect pass retries",
                      pRow->MIPCID, pRow->MIPCName, RedactUrl(mainUrl).c_str());
    }
    cv_strncpy(pRow->MRTSPURL2, subUrl.c_str(), sizeof pRow->MRTSPURL2);
    // Tried whether or not the main stream opened, so one failed stream does not cost the other.
    if (relay->OpenSubStreamVideo(subUrl.c_str()) == 0)
        PublishSub(cam);
    // Copied last, so the kept row holds the addresses as they were used above, credentials
    // included.
    cam.row = *pRow;
}

int CIPCControlModule::StartStreamrelayAfterChange(IpcDevInfo *pRow)
{
    if (!pRow || !m_pRelayManager)
        return -1;
    std::unique_lock<std::mutex> work;
    CameraRef cam;
    {
        // The index is taken and the camera listed with it in one hold of the
        // module lock; the streams open after it.
        std::lock_guard<std::recursive_mutex> moduleLock(m_ModuleLock);
        int index = FindAvailablePort();
        if (index < 1) {
            cv_debug_print("StartStreamrelayAfterChange(id:%d) no free index of %d\n", pRow->MIPCID,
                           IPC_MAX_RELAYED);
            WriteDebugLog("StartStreamrelayAfterChange(id:%d  name:%s) failed: all %d indexes in use", pRow->MIPCID,
                          pRow->MIPCName, IPC_MAX_RELAYED);
            return -1;
        }
        pRow->MIndex = index;
        // Only the index is the server's: the rest of this row was read when the
        // change was seen, and a client may have edited the camera since.
        g_DBConfig.DBModifyIpcIndex(pRow->MIPCID, index);
        cam = RegisterCamera(pRow, &work);
    }
    if (cam) {
        OpenAndPublish(*cam, pRow);
        ReleaseWork(*cam, work);
    }
    return 0;
}

// Unlists the camera first, so no new snapshot contains it, then waits for its work lock and
// removes sessions and relay. Threads with an older snapshot are held off by the removed flag and
// the null relay.
int CIPCControlModule::StopStreamrelay(IpcDevInfo *pRow)
{
    if (!pRow || !m_pRelayManager)
        return -1;
    std::lock_guard<std::recursive_mutex> moduleLock(m_ModuleLock);
    CameraRef cam;
    {
        std::lock_guard<std::mutex> lock(m_CameraListLock);
        for (size_t i = 0; i < m_Cameras.size(); ++i) {
            if (m_Cameras[i]->id == pRow->MIPCID) {
                cam = m_Cameras[i];
                m_Cameras.erase(m_Cameras.begin() + i);
                break;
            }
        }
    }
    // The listed camera's index counts, since its sessions were published under it; the row may
    // carry another one by now.
    int index = cam ? cam->index : pRow->MIndex;
    if (!cam) {
        if (m_pLive) {
            m_pLive->DeleteServerMediaSession(SessionName("main", index).c_str());
            m_pLive->DeleteServerMediaSession(SessionName("sub", index).c_str());
        }
        return m_pRelayManager->DelIpCamera(pRow->MIPCID);
    }
    // Set before waiting for the work lock, so the timer thread skips the camera from now on.
    cam->removed = true;
    // Waits out a reopen or a timer tick of this camera.
    std::lock_guard<std::mutex> work(cam->work);
    if (m_pLive) {
        m_pLive->DeleteServerMediaSession(SessionName("main", index).c_str());
        m_pLive->DeleteServerMediaSession(SessionName("sub", index).c_str());
    }
    std::lock_guard<std::mutex> life(cam->life);
    int rc = m_pRelayManager->DelIpCamera(pRow->MIPCID);
    cam->relay = nullptr;
    // A stopped camera is not connected (the row may be gone already).
    g_DBConfig.DBModifyIpcConnected(pRow->MIPCID, 0);
    return rc;
}

// Returns the lowest index no listed camera uses, or -1 when all are taken: with 1, 2 and 4 in use
// it gives 3. A caller that means to use the index must hold the module lock until the camera is
// listed, or two starts could get the same one.
int CIPCControlModule::FindAvailablePort()
{
    std::lock_guard<std::mutex> lock(m_CameraListLock);
    for (int index = 1; index <= IPC_MAX_RELAYED; ++index) {
        bool used = false;
        for (CameraRef &cam : m_Cameras)
            used = used || cam->index == index;
        if (!used)
            return index;
    }
    return -1;
}

// Numbers the enabled cameras from 1 in the order of their ids and queues a start for each, up to
// IPC_MAX_RELAYED. When the rows cannot be read it returns -1 and queues nothing.
int CIPCControlModule::ResetIndexInDataBase()
{
    g_DBConfig.DBResetAllIpcIndex();
    cv_mutex_lock(m_hCameraRowsLock);
    cv_list_free(m_pCameraRows);
    m_pCameraRows = (cv_list_t *)cv_malloc(sizeof(cv_list_t));
    cv_list_init(m_pCameraRows);
    int count = 0;
    if (g_DBConfig.DBGetAllIpcOrderBy(m_pCameraRows, nullptr, &count, "MIPCID") != 0) {
        cv_mutex_unlock(m_hCameraRowsLock);
        return -1;
    }
    int next = 0;
    cv_list_iter_t iter;
    for (IpcDevInfo *row = (IpcDevInfo *)cv_list_first(m_pCameraRows, &iter); row;
         row = (IpcDevInfo *)cv_list_next(&iter)) {
        // A disabled camera takes no number: of three rows with the middle one disabled, the last
        // gets index 2.
        if (!row->MEnable)
            continue;
        if (next + 1 > IPC_MAX_RELAYED) {
            cv_debug_print("=========ResetIndexInDataBase=====nIndex > %d break================\n", IPC_MAX_RELAYED);
            WriteDebugLog("ResetIndexInDataBase: more than %d enabled cameras, the rest is not relayed",
                          IPC_MAX_RELAYED);
            break;
        }
        row->MIndex = ++next;
        QueueChange(*row, 1);
    }
    cv_mutex_unlock(m_hCameraRowsLock);
    return 0;
}

// Queues its own heap copy of the row, because the caller's row belongs to a list that can be
// freed before the change is carried out. The item owns the copy from then on.
void CIPCControlModule::QueueChange(const IpcDevInfo &row, int action)
{
    CameraChangeItem *item = (CameraChangeItem *)cv_malloc(sizeof(CameraChangeItem));
    IpcDevInfo *copy = (IpcDevInfo *)cv_malloc(sizeof(IpcDevInfo));
    // When either allocation fails, the other is released and the change is dropped, so the queue
    // never holds an item without its row.
    if (!item || !copy) {
        cv_free(item);
        cv_free(copy);
        return;
    }
    *copy = row;
    item->pRow = copy;
    item->nAction = action;
    cv_mutex_lock(m_hChangeQueueLock);
    cv_list_insert(m_pChangeQueue, item, -1);
    cv_mutex_unlock(m_hChangeQueueLock);
}

// Overwrites the index of an id it knows, which keeps at most one entry per camera for
// TakeStartedIndex to find.
void CIPCControlModule::AddStartedIndex(int ipcId, int index)
{
    for (StartedIndexEntry &e : m_StartedIndexes) {
        if (e.MIPCID == ipcId) {
            e.MIndex = index;
            return;
        }
    }
    m_StartedIndexes.push_back({ipcId, index});
}

// Hands an entry out once: it is removed when found. With -1 the caller's index is left untouched.
int CIPCControlModule::TakeStartedIndex(int ipcId, int *index)
{
    for (size_t i = 0; i < m_StartedIndexes.size(); ++i) {
        if (m_StartedIndexes[i].MIPCID == ipcId) {
            *index = m_StartedIndexes[i].MIndex;
            m_StartedIndexes.erase(m_StartedIndexes.begin() + i);
            return 0;
        }
    }
    return -1;
}

// ---- notices and log rows -------------------------------------------------------

void CIPCControlModule::Notify(int code, int ipcId, int state)
{
    if (m_Hooks.notify)
        m_Hooks.notify(code, ipcId, state);
}

void CIPCControlModule::WriteAlarmLog(const char *name, int source)
{
    // Written once, never again: a log row lost to an outage is not worth a
    // second row after an answer that never came.
    std::string text = name ? name : "";
    // The write runs later on another thread, so the name is captured as a string of its own; the
    // caller's pointer may be gone by then.
    QueueRowWrite([this, text, source] {
        if (m_Hooks.alarmLog)
            m_Hooks.alarmLog(text.c_str(), source);
        else
            g_LogModule.WriteAlarmLog(text.c_str(), source == 1 ? 1 : 0);
        return true;
    });
}

void CIPCControlModule::WriteOperationLog(int fun, const char *detail, const char *user)
{
    // The hook replaces the log module and does not add to it. Unlike an alarm row, this one is
    // written at once on the calling thread.
    if (m_Hooks.operationLog) {
        m_Hooks.operationLog(fun, detail, user);
        return;
    }
    g_LogModule.WriteLog(LOG_TYPE_OPERATION, fun, LOG_OBJ_CAMERA, detail ? detail : "", user ? user : "");
}
