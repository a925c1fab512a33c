// Recording and snapshots of a camera: the three reasons sharing the main
// session's one AVI writer, the 1800 s segments, the motion tail, the
// schedule's files, the names, the rename that puts the length into a closed
// file's name, and snapshot requests with their follow-ups.
#include "IpCamera.h"

#include <errno.h>
#include <stdio.h>

#include <algorithm>
#include <cstring>

#include "CameraClock.h"
#include "CameraLog.h"
#include "CamPaths.h"
#include "LogRateLimit.h"
#include "StreamContext.h"

namespace camlink {

namespace {

// Snapshot file names count up across the library.
std::atomic<int> g_SnapshotCounter{0};

constexpr int64_t kRetryLogPeriodMs = 10000;

// The timer step retries a refused start every 50 ms: the path lines once per 10 s.
mediacore::LogRateLimit g_PathLog{int(kRetryLogPeriodMs)};

void CopyWide(wchar_t *dst, const std::wstring &src)
{
    wcsncpy(dst, src.c_str(), 255);
    dst[255] = 0;
}

bool IsFolder(const std::wstring &path)
{
    return FindFirstMatchingFile(path.c_str());
}

} // namespace

// Callers raise m_nStartFailures first, so the first failure of a run logs at once and later ones
// only when 10 s have passed since the last line. With a retry every 50 ms that is about one line
// in 200 failures.
bool CIpCamera::RetryLogDue()
{
    int64_t now = EngineNowMs();
    if (m_nStartFailures > 1 && now - m_nLastRetryLogMs < kRetryLogPeriodMs)
        return false;
    m_nLastRetryLogMs = now;
    return true;
}

// ---- folders and names -----------------------------------------------------------

int CIpCamera::SetSaveDir(const char *dir)
{
    if (!dir || dir[0] != '/') {
        CAMERA_LOG("SetSaveDir:%s break ... (not a folder path)", dir ? dir : "");
        return -1;
    }
    std::wstring folder;
    if (BuildCameraFolder(Utf8ToWide(dir), CAMLINK_PRODUCT_FOLDER, Name(), m_nId, &folder) != 0) {
        CAMERA_LOG("SetSaveDir:%s break ... (path too long)", dir);
        return -1;
    }
    return SetSaveDirFolder(folder, dir);
}

int CIpCamera::SetSaveDir(const wchar_t *dir, int mode)
{
    const std::string narrow = WideToUtf8(dir ? dir : L"");
    if (!dir || dir[0] != L'/') {
        CAMERA_LOG("SetSaveDir:%s break ... (not a folder path)", narrow.c_str());
        return -1;
    }
    std::wstring folder;
    // Mode 1 gives the folder builder the camera's id as well as its name; in other modes only the
    // name goes in, so the id cannot keep two cameras of the same name apart.
    int built = mode == 1 ? BuildCameraFolder(dir, CAMLINK_CLIENT_PRODUCT_FOLDER, Name(), m_nId, &folder)
                          : BuildNamedCameraFolder(dir, CAMLINK_CLIENT_PRODUCT_FOLDER, Name(), &folder);
    if (built != 0) {
        CAMERA_LOG("SetSaveDir:%s break ... (path too long)", narrow.c_str());
        return -1;
    }
    return SetSaveDirFolder(folder, narrow.c_str());
}

int CIpCamera::SetSaveDirFolder(const std::wstring &folder, const char *logDir)
{
    // Success is judged by looking for the folder afterwards, and only then is it stored, so a
    // failure leaves the previous folder in use.
    CreateDirectoryPath(folder.c_str());
    if (!IsFolder(folder)) {
        CAMERA_LOG("SetSaveDir:%s break ... (%s: %s)", logDir, WideToUtf8(folder).c_str(), strerror(errno));
        return -1;
    }
    IpcLock();
    CopyWide(m_wszSaveDir, folder);
    IpcUnLock();
    return 0;
}

int CIpCamera::GetSaveDir(wchar_t *out)
{
    IpcLock();
    wcscpy(out, m_wszSaveDir);
    IpcUnLock();
    return 0;
}

int CIpCamera::GetSaveAviPath(wchar_t *out)
{
    IpcLock();
    wcscpy(out, m_wszSaveAviPath);
    IpcUnLock();
    return 0;
}

int CIpCamera::GetAviPath(wchar_t *out, int type)
{
    out[0] = 0;
    wchar_t dir[256];
    // GetSaveDir takes IpcLock, which StartSaveAvi already holds on this path, so that lock has to
    // allow re-entry by the same thread.
    GetSaveDir(dir);
    std::wstring cameraFolder = dir;
    if (cameraFolder.empty() || cameraFolder[0] != L'/') {
        if (g_PathLog.Allow())
            CAMERA_LOG("GetAviPath: no save folder set (%s), nothing recorded", WideToUtf8(cameraFolder).c_str());
        return -1;
    }
    CreateDirectoryPath(cameraFolder.c_str());
    struct tm local;
    CameraLocalTime(CameraNow(), &local);
    std::wstring day, file;
    if (BuildRecordFolder(cameraFolder, local, &day) != 0 ||
        BuildRecordFile(day, Name(), m_nId, local, type, &file) != 0) {
        if (g_PathLog.Allow())
            CAMERA_LOG("GetAviPath: the path would pass %d characters, refused", int(kCamPathMax));
        return -1;
    }
    CreateDirectoryPath(day.c_str());
    CopyWide(out, file);
    return 0;
}

int CIpCamera::GetImagePath(wchar_t *out, int type)
{
    out[0] = 0;
    wchar_t dir[256];
    GetSaveDir(dir);
    std::wstring cameraFolder = dir;
    if (cameraFolder.empty() || cameraFolder[0] != L'/') {
        CAMERA_LOG("GetImagePath: no save folder set (%s), no snapshot", WideToUtf8(cameraFolder).c_str());
        return -1;
    }
    CreateDirectoryPath(cameraFolder.c_str());
    struct tm local;
    CameraLocalTime(CameraNow(), &local);
    std::wstring folder, file;
    if (BuildImageFolder(cameraFolder, type, local, &folder) != 0 ||
        BuildImageFile(folder, Name(), local, type, g_SnapshotCounter.fetch_add(1), &file) != 0) {
        CAMERA_LOG("GetImagePath: the path would pass %d characters, refused", int(kCamPathMax));
        return -1;
    }
    CreateDirectoryPath(folder.c_str());
    if (!IsFolder(folder))
        CAMERA_LOG("Create path:%s Failed......", WideToUtf8(folder).c_str());
    CopyWide(out, file);
    return 0;
}

// ---- files ---------------------------------------------------------------------

bool CIpCamera::CloseRecordLocked()
{
    // Callers hold IpcLock. Only a recorded path with a start time counts as an open file; without
    // one the writer is still stopped, but nothing is renamed and no failure is reported.
    const bool open = wcslen(m_wszSaveAviPath) > 8 && m_nSaveAviStartTime.load() > 0;
    const int duration = m_MainVideoSession.GetSaveAviDurationSec();
    const int rc = m_MainVideoSession.StopSaveAvi();
    // A writer whose session was closed meanwhile finished its file itself.
    const bool failed = open && rc != 0 && m_MainVideoSession.IsOpen();
    if (open) {
        const int64_t start = m_nSaveAviStartTime.exchange(0);
        // The writer's own duration is preferred; if it has none, the clock gives the length plus
        // one second: started at 1000 and closed at 1060 gives 61. A length over 10000 is logged
        // but still used.
        int length = duration > 0 ? duration : int(CameraNow() - start) + 1;
        if (length > 10000)
            CAMERA_LOG("Duration(%d) is wrong..", length);
        std::wstring closed;
        const std::wstring path = m_wszSaveAviPath;
        // A name that is too long or a failed rename costs only the length in the name; neither
        // counts as a failed close.
        if (BuildClosedRecordName(path, length, &closed) != 0) {
            CAMERA_LOG("StopSaveAvi: the closed name of %s would be too long; the file keeps its name",
                       WideToUtf8(path).c_str());
        } else if (rename(WideToUtf8(path).c_str(), WideToUtf8(closed).c_str()) != 0) {
            CAMERA_LOG("StopSaveAvi: rename of %s failed: %s; the file keeps its name", WideToUtf8(path).c_str(),
                       strerror(errno));
        }
        m_wszSaveAviPath[0] = 0;
    }
    // The flag outlives this call: a failed close is reported by the next StopSaveAvi unless a
    // successful start clears it first.
    if (failed)
        m_bWriterFailed = 1;
    return failed;
}

// Closes the current file whatever the mask. Reasons outside the mask, motion excepted, stay set
// with start time 0: with manual and auto active, stopping manual leaves auto, and the next
// OnSaveTimer tries a new file for it.
int CIpCamera::StopSaveAviLocked(int mask)
{
    bool failed = CloseRecordLocked();
    // Every stop ends the motion reason, and its indicator bit with it (a motion
    // file closed by another reason's stop would otherwise stay lit). The later
    // form leaves the indicator to the client.
    if (!Later()) {
        int indicator = m_nIndicator.load() & ~SAVE_TYPE_MOTION;
        if (mask & SAVE_TYPE_AUTO)
            indicator &= ~SAVE_TYPE_AUTO;
        m_nIndicator = indicator;
    }
    m_nSaveAviType = m_nSaveAviType.load() & ~(mask | SAVE_TYPE_MOTION);
    m_nSaveAviStartTime = 0;
    return failed ? -1 : 0;
}

int CIpCamera::StopSaveAvi(int mask)
{
    IpcLock();
    StopSaveAviLocked(mask);
    // Reads the flag instead of the call's result, so that an earlier failed close is reported
    // too, once, and then forgotten.
    int r = m_bWriterFailed ? -1 : 0;
    m_bWriterFailed = 0;
    IpcUnLock();
    return r;
}

int CIpCamera::StartSaveAvi(int type)
{
    return StartSaveAvi(type, nullptr);
}

int CIpCamera::StartSaveAvi(int type, const char *path)
{
    IpcLock();
    int r = StartSaveAviLocked(type, path);
    IpcUnLock();
    return r;
}

int CIpCamera::StartSaveAviLocked(int type, const char *path)
{
    // Closes the running file and drops motion, which then counts only if type asks for it. With
    // auto and motion active, a manual start ends up with manual and auto.
    StopSaveAviLocked(type);
    wchar_t file[256];
    int havePath;
    // A given path serves this one start; the timer's later retries and segments pass null and get
    // a generated name.
    if (path && *path) {
        std::wstring wide = Utf8ToWide(path);
        havePath = wide.size() <= kCamPathMax ? 0 : -1;
        if (havePath == 0)
            CopyWide(file, wide);
        else
            CAMERA_LOG("StartSaveAvi: the path passes %d characters, refused", int(kCamPathMax));
    } else {
        havePath = GetAviPath(file, type);
    }
    // The reasons stay when no file starts, so the timer step tries again.
    const int wanted = type | (m_nSaveAviType.load() & ~SAVE_TYPE_MOTION);
    // While blocked, the reasons are still noted, so the timer can start manual or auto recording
    // again after ResetSaveAvi(0).
    if (m_bSaveBlocked.load()) {
        m_nSaveAviType = wanted;
        m_nStartFailures++;
        if (RetryLogDue())
            CAMERA_LOG("StartSaveAvi type:%d refused: recording is blocked", type);
        return -1;
    }
    std::string utf8 = havePath == 0 ? WideToUtf8(file) : std::string();
    if (havePath == 0 && m_MainVideoSession.StartSaveAvi(utf8.c_str()) == 0) {
        if (!Later()) {
            int indicator = m_nIndicator.load();
            if (type & SAVE_TYPE_MOTION)
                indicator |= SAVE_TYPE_MOTION;
            if (type & SAVE_TYPE_AUTO)
                indicator |= SAVE_TYPE_AUTO;
            m_nIndicator = indicator;
        }
        m_nSaveAviType = wanted;
        m_nSaveAviStartTime = int64_t(CameraNow());
        CopyWide(m_wszSaveAviPath, file);
        m_nStartFailures = 0;
        m_bWriterFailed = 0;
        CAMERA_LOG("m_nSaveAviType:%d StartSaveAvi successfully end ... ", wanted);
        return 0;
    }
    // The first failure of a run resets the schedule (both states off, the ticks
    // restarted); the retries every 50 ms that follow leave it be and log once per 10 s.
    if (++m_nStartFailures == 1) {
        if (Later())
            m_TimeManager.Reset();
        else
            m_TimeManager.Reset(true);
    }
    m_nSaveAviType = wanted;
    if (RetryLogDue())
        CAMERA_LOG("StartSaveAvi error File:%s... (failure %d)", utf8.c_str(), m_nStartFailures);
    return -1;
}

void CIpCamera::OnWriterStoppedLocked()
{
    CAMERA_LOG("the AVI writer stopped by itself (a failed write); %s is closed",
               WideToUtf8(m_wszSaveAviPath).c_str());
    // Manual and auto stay set, so OnSaveTimer tries a new file for them in the same step; motion
    // ends with the file.
    CloseRecordLocked();
    m_nSaveAviType = m_nSaveAviType.load() & ~SAVE_TYPE_MOTION;
    if (!Later())
        m_nIndicator = m_nIndicator.load() & ~SAVE_TYPE_MOTION;
}

int CIpCamera::ResetSaveAvi(int flag)
{
    IpcLock();
    // A nonzero flag closes the file and blocks; zero only lifts the block. The reasons in
    // m_nSaveAviType are left as they are, so the timer can take manual or auto recording up
    // again.
    if (flag) {
        // The file is closed and named with its length before the state goes
        // (in both forms: left to the next timer step it would lose its length).
        CloseRecordLocked();
        m_nSaveAviStartTime = 0;
        m_bSaveBlocked = 1;
        if (Later())
            m_TimeManager.Reset();
        else
            m_TimeManager.Reset(false);
    } else {
        m_bSaveBlocked = 0;
    }
    IpcUnLock();
    return 1;
}

int CIpCamera::SetPreSave(int seconds)
{
    if (Later())
        return -1; // the later engine keeps no pre-recording
    m_MainVideoSession.SetPreSave(seconds);
    return 0;
}

// One reason is served per step, manual before motion before auto, so the short motion limit does
// not end a file that manual also holds.
int CIpCamera::OnSaveTimer()
{
    IpcLock();
    const int64_t now = int64_t(CameraNow());
    int64_t start = m_nSaveAviStartTime.load();
    if (start > 0 && m_wszSaveAviPath[0] && !m_MainVideoSession.IsSaving()) {
        OnWriterStoppedLocked();
        start = 0;
    }
    const int type = m_nSaveAviType.load();
    const int64_t age = now - start;
    // After the clock is set back the age is negative and would pass no limit until the clock
    // caught up: start 5000 and now 4000 give -1000. This test ends such a file at once.
    const bool clockBack = now < start;
    if (type & SAVE_TYPE_MANUAL) {
        // With a limit of 1800 the change comes at age 1801. Start time 0, meaning no file, makes
        // the age the whole clock value and so leads to a start as well.
        if (age > m_nSaveAviMaxDuration.load() || clockBack)
            StartSaveAviLocked(SAVE_TYPE_MANUAL, nullptr);
    } else if (type & SAVE_TYPE_MOTION) {
        if (age > m_nMotionRecordSec.load() || clockBack)
            StopSaveAviLocked(SAVE_TYPE_MOTION);
    } else if (type & SAVE_TYPE_AUTO) {
        // Without a file one is started directly; at the end of a segment the schedule decides
        // whether a new one follows or recording stops.
        if (start == 0)
            StartSaveAviLocked(SAVE_TYPE_AUTO, nullptr);
        else if (age > m_nSaveAviMaxDuration.load() || clockBack)
            NotifyAutoSave(m_TimeManager.CheckAutoSaveTime() ? 1 : 0);
    }
    bool followUp;
    int snapType;
    {
        // The lock is released before SaveImage, which takes it again; a std::mutex may not be
        // locked twice by one thread. Times are whole seconds, so a follow-up waits for the clock
        // second to change.
        std::lock_guard<std::mutex> g(m_SnapLock);
        followUp = m_nSnapshotsLeft > 0 && m_tLastSnapshot > 0 && now - m_tLastSnapshot > 0 && !m_bSaveBlocked.load();
        snapType = m_nSnapshotType;
    }
    if (followUp)
        SaveImage(snapType, 1);
    IpcUnLock();
    return 0;
}

// ---- snapshots and motion -------------------------------------------------------

int CIpCamera::SaveImage(int type, int count)
{
    // Only files a request; no image is written here. A newer request replaces the path of one
    // still pending.
    wchar_t path[256];
    if (GetImagePath(path, type) != 0)
        return -1;
    // Locked after GetImagePath, which takes IpcLock: OnSaveTimer holds IpcLock before m_SnapLock,
    // and the reverse order here could deadlock.
    std::lock_guard<std::mutex> g(m_SnapLock);
    wcscpy(m_wszSnapshotPath, path);
    m_bSnapshotPending = 1;
    m_nSnapshotSerial++;
    // A follow-up passes count 1 and keeps the type of the running series. A request for 3 leaves
    // 2, and follow-ups take that to 1 and 0, three requests in all; a request no larger than what
    // is left uses up one of the series.
    if (m_nSnapshotsLeft < count)
        m_nSnapshotType = type;
    m_tLastSnapshot = int64_t(CameraNow());
    m_nSnapshotsLeft = std::max(count, m_nSnapshotsLeft) - 1;
    return 0;
}

int CIpCamera::NotifyAutoSave(int on)
{
    IpcLock();
    if (on)
        StartSaveAviLocked(SAVE_TYPE_AUTO, nullptr);
    else
        StopSaveAviLocked(SAVE_TYPE_AUTO);
    IpcUnLock();
    return 0;
}

int CIpCamera::NotifyMotionSave(int on)
{
    // Switches the detector, not the writer; a motion file already running is ended by
    // OnSaveTimer.
    std::lock_guard<std::mutex> g(m_DetectorLock);
    m_MotionDetector.SetDetectEnable(on);
    return 0;
}

int CIpCamera::SetMotionSaveType(int action, int snapshotCount, int recordSeconds)
{
    m_nMotionAction = action;
    m_nMotionSnapCount = snapshotCount;
    m_nMotionRecordSec = recordSeconds;
    std::lock_guard<std::mutex> g(m_DetectorLock);
    // Follow-up snapshots come at most one a second, so the larger value spaces notifications by
    // about the length of the series or recording: 5 snapshots and 10 seconds give 10.
    m_MotionDetector.SetNotifySpaceTime(std::max(snapshotCount, recordSeconds));
    return 0;
}

int CIpCamera::SetMotionSpaceTime(int seconds)
{
    // Sets the pause in testing after a hit, separate from the notification gap. The detector
    // takes no lock of its own, so its callers hold m_DetectorLock.
    std::lock_guard<std::mutex> g(m_DetectorLock);
    return m_MotionDetector.SetDetectSpaceTime(seconds);
}

int CIpCamera::SetMotionDetectLevel(int level)
{
    std::lock_guard<std::mutex> g(m_DetectorLock);
    return m_MotionDetector.SetDetectLevel(level);
}

int CIpCamera::SetMotionDetectMap(unsigned char *map)
{
    std::lock_guard<std::mutex> g(m_DetectorLock);
    return m_MotionDetector.SetDetectMap(map);
}

int CIpCamera::AddAutoSaveTime(_record_time_t *slot)
{
    return m_TimeManager.AddAutoSaveTime(slot);
}

int CIpCamera::ResetAutoSaveTime()
{
    return m_TimeManager.ResetAutoSaveTime();
}

int CIpCamera::AddMotionSaveTime(_record_time_t *slot)
{
    return m_TimeManager.AddMotionSaveTime(slot);
}

int CIpCamera::ResetMotionSaveTime()
{
    return m_TimeManager.ResetMotionSaveTime();
}

} // namespace camlink
