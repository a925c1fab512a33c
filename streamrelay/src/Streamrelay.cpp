/*
 * Runs one camera: it opens the main and sub streams, publishes them to viewers, and decides when
 * recordings and snapshots begin and end. Requests from callers, the timer and motion detection
 * leave wanted bits in m_nSaveAviType; the timer tick compares them with the open file and starts,
 * rolls or stops it. Snapshots are asked for by path and written by the next decoded picture in
 * DoVideoBuffer. The recording state is guarded by m_hIpcMutex, which the methods take again while
 * holding it, so it has to be re-entrant; the snapshot state has m_hSnapMutex. Without a sub
 * stream of its own, the sub pointer refers to the main session.
 */
#include "Streamrelay.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>

#include <string>

#include "RelayClock.h"
#include "RelayLog.h"
#include "RelayPaths.h"
#include "StreamrelayManager.h"
#include "UrlEncode.h"
#include "WideText.h"

namespace streamrelay {

// Process-wide counter of snapshot names.
static std::atomic<int> g_ImageCounter{0};

// Null becomes an empty string, and text that is too long is cut to size - 1 characters.
static void CopyText(char* dst, size_t size, const char* src)
{
    snprintf(dst, size, "%s", src ? src : "");
}

static void CopyWide(wchar_t* dst, size_t size, const wchar_t* src)
{
    if (src == nullptr)
        src = L"";
    // wcsncpy writes no terminator when the source fills the space, so the last element is set by
    // hand. size must be at least 1.
    wcsncpy(dst, src, size - 1);
    dst[size - 1] = 0;
}

// Together with RecordMode this splits the motion modes: 1 and 6 take pictures, 0 and 7 record, 2
// to 5 do both. The initial mode 8 does neither.
static bool SnapshotMode(int mode)
{
    return mode >= 1 && mode <= 6;
}

static bool RecordMode(int mode)
{
    return mode == 0 || (mode >= 2 && mode <= 5) || mode == 7;
}

void CStreamrelay::InitMembers()
{
    m_bFrontEndAlarm = 0;
    m_nWidth = m_nHeight = 0;
    // Pointing at the main session is how "no sub stream of its own" is expressed;
    // CloseSubStreamVideo compares with this address to know whether there is something to delete.
    m_pSubVideoSession = &m_MainVideoSession;
    m_hIpcMutex = cv_mutex_create();
    m_hSnapMutex = cv_mutex_create();
    m_szMainUrl[0] = m_szSubUrl[0] = 0;
    m_nIpcID = -1;
    m_wszName[0] = 0;
    m_szIP[0] = 0;
    // Does not begin with a slash, so GetAviPath and GetImagePath refuse to work until SetSaveDir
    // has set a folder.
    CopyWide(m_wszSaveDir, 256, L"C:");
    m_nAlarmCount = 0;
    m_nMotionSaveType = 8;
    m_nMotionRecordSec = 5;
    m_nMotionSnapCount = 1;
    m_tLastSnapshot = 0;
    m_bSnapshotPending = 0;
    m_nSnapshotsLeft = 0;
    m_wszSnapshotPath[0] = 0;
    m_nSnapshotType = 0;
    m_bAlive = 1;
    m_bMidnight = 0;
    m_bSaveBlocked = 0;
    m_nSaveAviMaxDuration = 1800;
    m_nSaveAviType = 0;
    m_nSaveAviStartTime = 0;
    m_wszSaveFile[0] = 0;
    m_pVideoUser = nullptr;
    m_VideoCallBack = nullptr;
    m_pAudioUser = nullptr;
    m_AudioCallBack = nullptr;
    m_szUser[0] = m_szPassword[0] = 0;
    m_szMainName[0] = m_szSubName[0] = 0;
    m_nIndex = 0;
    m_SaveSucCallBack = nullptr;
    m_pSaveSucUser = nullptr;
    m_tLastAlarm = 0;
    m_nOnvifFlag = m_nOnvifValue = 0;
    m_szOnvifText[0] = 0;
    m_SaveImageCallBack = nullptr;
    m_pSaveImageUser = nullptr;
    m_nRetryCount = 1;
    m_szFrontEndUrl[0] = 0;
    m_bSMTPEnable = 0;
    m_nRecorderFailures = 0;
    m_nRollType = 0;
    m_tRollAsked = 0;
    m_bRolling = 0;
    // Comes last because it hands this object out, and the members should have their values by
    // then.
    m_TimeManager.Init(this);
}

CStreamrelay::CStreamrelay()
{
    InitMembers();
}

CStreamrelay::CStreamrelay(int nIpcID, const char* pMainName, const char* pSubName, int nIndex,
                           const wchar_t* pName, const char* pIP, const char* pUser, const char* pPassword)
{
    // Has to run before the copies below, since it clears the same fields.
    InitMembers();
    m_nIpcID = nIpcID;
    CopyText(m_szMainName, sizeof(m_szMainName), pMainName);
    CopyText(m_szSubName, sizeof(m_szSubName), pSubName);
    m_nIndex = nIndex;
    CopyWide(m_wszName, 256, pName);
    CopyText(m_szIP, sizeof(m_szIP), pIP);
    CopyText(m_szUser, sizeof(m_szUser), pUser);
    CopyText(m_szPassword, sizeof(m_szPassword), pPassword);
}

CStreamrelay::~CStreamrelay()
{
    // From here on DoVideoBuffer returns at once. The schedule goes next so that it cannot start a
    // file again, and then the open file is finished while its session still exists; the save
    // callback may therefore run inside the destructor. The mutexes go last because the calls
    // before them still lock.
    m_bAlive = 0;
    m_TimeManager.Free();
    StopSaveAvi(RECORD_ALL);
    StopDisplay();
    CloseSubStreamVideo();
    CloseMainStreamVideo();
    m_MotionDetector.Free();
    cv_mutex_destroy(m_hSnapMutex);
    cv_mutex_destroy(m_hIpcMutex);
}

int CStreamrelay::IpcLock()
{
    return cv_mutex_lock(m_hIpcMutex);
}

int CStreamrelay::IpcUnLock()
{
    return cv_mutex_unlock(m_hIpcMutex);
}

int CStreamrelay::LogName(char* pText, int nSize)
{
    // Leaves an empty name in the buffer should the conversion write nothing.
    pText[0] = 0;
    return Widechar_2_Multibyte(0, m_wszName, pText, nSize, 0);
}

// Works inside member functions alone, as it uses LogName and m_nIpcID. The format must be a
// string literal, because it is joined to the prefix at compile time.
#define CAMERA_LOG(format, ...)                                                   \
    do {                                                                          \
        char cameraName[256];                                                     \
        LogName(cameraName, sizeof(cameraName));                                  \
        RelayFileLog("Camera(id:%d  name:%s) " format, m_nIpcID, cameraName, ##__VA_ARGS__); \
    } while (0)

// ---- streams ---------------------------------------------------------------

CVideoSession* CStreamrelay::SessionOf(int nStream)
{
    // Stream 0 is the main one, and any other number means the sub stream, which may be the main
    // session again.
    return nStream == 0 ? &m_MainVideoSession : m_pSubVideoSession;
}

int CStreamrelay::InitTransmitFrom(CTransmitSession* pTransmit, CVideoSession* pSession, int nStreamType)
{
    // One buffer serves all cameras, so the lock is held until Init has taken the data. Cameras
    // that open at the same moment publish one after the other.
    static unsigned char extra[TRANSMIT_MAX_EXTRADATA];
    static std::mutex extraMutex;
    std::lock_guard<std::mutex> lock(extraMutex);
    int length = 0;
    // Missing extradata is no failure here: the stream is published with length 0. Missing audio
    // parameters are likewise passed over below.
    if (pSession->GetExtraData(extra, &length, sizeof(extra)) < 0)
        length = 0;
    pTransmit->Free();
    if (pTransmit->Init(this, nStreamType, pSession->GetVideoCodec(), pSession->GetAudioCodec(), extra, length) < 0)
        return -1;
    int rate = 0, channels = 0, configLen = 0;
    unsigned char config[TRANSMIT_MAX_AUDIO_CONFIG];
    if (pSession->GetAudioParameters(&rate, &channels, config, &configLen) == 0)
        pTransmit->SetAudioParameters(rate, channels, config, configLen);
    // Viewers fetch their data through this callback, with the camera given to Init as the owner.
    // It is set once everything else about the stream is in place.
    pTransmit->SetGetDataCallBack(CameraGetDataCallback);
    return 0;
}

int CStreamrelay::OpenMainStreamVideo(const char* pUrl)
{
    if (pUrl == nullptr)
        return -1;
    std::string shown = RedactUrl(pUrl);
    CAMERA_LOG(" OpenMainStreamVideo url:%s  start ... ", shown.c_str());
    // A reopen keeps the on-demand and schedule recordings wanted, so the
    // first tick after the open starts the next file; the open file ends here.
    int keep = m_nSaveAviType.load() & (RECORD_MANUAL | RECORD_SCHEDULE);
    if (!(keep & RECORD_SCHEDULE))
        m_TimeManager.Reset(1);
    StopSaveAvi(RECORD_ALL);
    if (keep) {
        IpcLock();
        m_nSaveAviType = m_nSaveAviType.load() | keep;
        IpcUnLock();
    }
    // The transmit session reads from the video session through the callback, so it has to go
    // first.
    m_MainTransmit.Free();
    m_MainVideoSession.VideoFree();
    // Stored before the open and kept if that fails, so SubUrlQualifies compares against the last
    // main URL asked for.
    CopyText(m_szMainUrl, sizeof(m_szMainUrl), pUrl);
    if (m_MainVideoSession.VideoInit(this, pUrl) < 0) {
        CAMERA_LOG(" OpenMainStreamVideo fail ... ");
        return -1;
    }
    if (InitTransmitFrom(&m_MainTransmit, &m_MainVideoSession, TRANSMIT_STREAM_MAIN) < 0) {
        CAMERA_LOG(" OpenMainStreamVideo fail ... (stream cannot be published)");
        return -1;
    }
    CAMERA_LOG(" OpenMainStreamVideo end suc context:0x%lx... ", (unsigned long)(uintptr_t)m_MainVideoSession.GetContext());
    return 0;
}

// A sub stream gets its own session when its URL has at least four characters, a main URL is set,
// and the two differ by more than upper and lower case. Otherwise the camera would be read twice
// for the same pictures.
static bool SubUrlQualifies(const char* pUrl, const char* pMainUrl)
{
    return pUrl != nullptr && strlen(pUrl) > 3 && pMainUrl[0] != 0 && strcasecmp(pUrl, pMainUrl) != 0;
}

int CStreamrelay::OpenSubStreamVideo(const char* pUrl)
{
    if (SubUrlQualifies(pUrl, m_szMainUrl)) {
        CopyText(m_szSubUrl, sizeof(m_szSubUrl), pUrl);
        CloseSubStreamVideo();
        CUrlVideoSession* session = new CUrlVideoSession();
        if (session->VideoInit(this, pUrl) == 0) {
            // The pointer is changed once the session is open, so SessionOf never hands out one
            // that is still opening.
            m_pSubVideoSession = session;
            if (InitTransmitFrom(&m_SubTransmit, session, TRANSMIT_STREAM_SUB) < 0)
                return -1;
            CAMERA_LOG("OpenSubStreamVideo end suc ... Context:0x%lx", (unsigned long)(uintptr_t)session->GetContext());
            return 0;
        }
        delete session;
        m_pSubVideoSession = &m_MainVideoSession;
        CAMERA_LOG("OpenSubStreamVideo error init to m_MainVideoSession");
    } else {
        m_pSubVideoSession = &m_MainVideoSession;
        CAMERA_LOG("OpenSubStreamVideo break init to m_MainVideoSession");
    }
    // Without its own session the sub stream is published from the main one. The result is then 0
    // although the sub URL failed, so callers cannot tell the two apart by it.
    if (!m_MainVideoSession.IsInit())
        return -1;
    return InitTransmitFrom(&m_SubTransmit, &m_MainVideoSession, TRANSMIT_STREAM_SUB);
}

int CStreamrelay::TestStreamVideo(const char* pUrl)
{
    if (!SubUrlQualifies(pUrl, m_szMainUrl))
        return -1;
    // Opens the stream in a session of its own and drops it again. The running streams are
    // untouched, and the call blocks for as long as the open takes.
    CUrlVideoSession scratch;
    if (scratch.VideoInit(this, pUrl) < 0)
        return -1;
    scratch.VideoFree();
    return 0;
}

int CStreamrelay::CloseMainStreamVideo()
{
    // A file open on this stream is finished and reported before it closes.
    StopSaveAvi(RECORD_ALL);
    m_MainTransmit.Free();
    m_MainVideoSession.VideoFree();
    m_MotionDetector.Free();
    // The owner must set its picture callback again after a close. OpenMainStreamVideo does not
    // come through here, so the callback survives a reopen. The zeroed size makes the next picture
    // set up motion detection afresh.
    m_VideoCallBack = nullptr;
    m_nWidth = m_nHeight = 0;
    return 0;
}

int CStreamrelay::CloseSubStreamVideo()
{
    m_SubTransmit.Free();
    if (m_pSubVideoSession != nullptr && m_pSubVideoSession != &m_MainVideoSession) {
        CVideoSession* session = m_pSubVideoSession;
        // The pointer goes back to the main session before the old one is freed, so a new lookup
        // does not get a session that is being taken down.
        m_pSubVideoSession = &m_MainVideoSession;
        session->VideoFree();
        delete session;
        CAMERA_LOG("CloseSubStreamVideo end ... ");
    } else {
        m_pSubVideoSession = &m_MainVideoSession;
        CAMERA_LOG("CloseSubStreamVideo break ... ");
    }
    return 0;
}

bool CStreamrelay::IsMainVideoOpenSuc()
{
    return m_MainVideoSession.IsInit() != 0;
}

bool CStreamrelay::IsSubVideoOpenSuc()
{
    // Without its own session this reports the state of the main stream; IsSubVideoFinish does the
    // same.
    return m_pSubVideoSession != nullptr && m_pSubVideoSession->IsInit() != 0;
}

bool CStreamrelay::IsMainVideoFinish()
{
    return m_MainVideoSession.IsReaderFinished() != 0;
}

bool CStreamrelay::IsSubVideoFinish()
{
    return m_pSubVideoSession != nullptr && m_pSubVideoSession->IsReaderFinished() != 0;
}

int CStreamrelay::SetDecodeEnable(int bMain, int bEnable)
{
    if (!m_MainVideoSession.IsInit())
        return -1;
    // With two sessions, switching one on switches the other off, so one of them is decoded at a
    // time; switching off touches the named one alone. With a shared session the else branch
    // handles both cases: it may switch that session off and then on again, so the order of the
    // two calls matters.
    if (!bMain && m_pSubVideoSession != &m_MainVideoSession) {
        if (bEnable)
            m_MainVideoSession.SetDecodeEnbale(0);
        m_pSubVideoSession->SetDecodeEnbale(bEnable);
    } else {
        if (bEnable && m_pSubVideoSession)
            m_pSubVideoSession->SetDecodeEnbale(0);
        m_MainVideoSession.SetDecodeEnbale(bEnable);
    }
    return 0;
}

int CStreamrelay::StartDisplay(void* pDC, int nWidth, int nHeight)
{
    return m_VideoDisplayer.Start(pDC, nWidth, nHeight, m_MainVideoSession.GetVideoWidth(),
                                  m_MainVideoSession.GetVideoHeight());
}

int CStreamrelay::StopDisplay()
{
    return m_VideoDisplayer.Stop();
}

int CStreamrelay::GetExtraData(int nStream, unsigned char* pBuffer, int* pLength)
{
    CVideoSession* session = SessionOf(nStream);
    // The buffer must hold TRANSMIT_MAX_EXTRADATA bytes, as that is the limit passed on, whatever
    // the caller has allocated.
    return session ? session->GetExtraData(pBuffer, pLength, TRANSMIT_MAX_EXTRADATA) : -1;
}

int CStreamrelay::GetAVDataFromList(int nStream, int nMediaKind, _av_data* pData, uint32_t* pCursor)
{
    CVideoSession* session = SessionOf(nStream);
    return session ? session->GetAVDataFromList(nMediaKind, pData, pCursor) : -1;
}

int CStreamrelay::CheckSerialIfTooQuick(int nStream, int nMediaKind, uint32_t* pCursor)
{
    CVideoSession* session = SessionOf(nStream);
    return session ? session->CheckSerialIfTooQuick(nMediaKind, pCursor) : -1;
}

int CStreamrelay::SetSerialAtFirst(int nStream, int nMediaKind, uint32_t* pCursor)
{
    CVideoSession* session = SessionOf(nStream);
    return session ? session->SetSerialAtFirst(nMediaKind, pCursor) : -1;
}

// Returns 0 when pData was filled and -1 when there is nothing to send yet or the arguments are
// null. A viewer's first call just places its cursor; later calls fetch when CheckSerialIfTooQuick
// gives a value above 0.
int CameraGetDataCallback(void* pOwner, int nStreamType, _av_data* pData, int nMediaKind, uint32_t* pCursor)
{
    CStreamrelay* camera = (CStreamrelay*)pOwner;
    if (camera == nullptr || pCursor == nullptr || pData == nullptr)
        return -1;
    int stream = nStreamType == TRANSMIT_STREAM_MAIN ? 0 : 1;
    if (*pCursor == RELAY_CURSOR_UNSET) {
        // Positioning delivers nothing: the record says so with no payload.
        pData->nLength = 0;
        pData->pData = nullptr;
        return camera->SetSerialAtFirst(stream, nMediaKind, pCursor);
    }
    if (camera->CheckSerialIfTooQuick(stream, nMediaKind, pCursor) > 0)
        return camera->GetAVDataFromList(stream, nMediaKind, pData, pCursor) >= 0 ? 0 : -1;
    return -1;
}

// ---- recording and snapshots ----------------------------------------------

int CStreamrelay::SetSaveDir(const wchar_t* pFolder)
{
    if (pFolder == nullptr || pFolder[0] == 0)
        return -1;
    std::wstring folder = CameraFolderPath(pFolder, RELAY_PRODUCT_FOLDER, m_wszName, m_nIpcID);
    // m_wszSaveDir has 256 elements including the terminator, so 255 characters are the longest
    // that fit. Refusing is better than cutting, which would name another folder.
    if (folder.empty() || folder.size() >= 256) {
        CAMERA_LOG("SetSaveDir folder too long, refused");
        return -1;
    }
    CreateDirectoryPath(folder);
    // The lock covers the change of the folder name and not the creation on disk, which may be
    // slow. A file that is already open keeps its path.
    IpcLock();
    CopyWide(m_wszSaveDir, 256, folder.c_str());
    IpcUnLock();
    return 0;
}

int CStreamrelay::GetAviPath(wchar_t* pPath, int nType)
{
    if (pPath == nullptr)
        return -1;
    // pPath needs 512 elements. It is emptied first, so it holds no old path after a failure.
    pPath[0] = 0;
    std::wstring cameraFolder = m_wszSaveDir;
    if (cameraFolder.empty() || cameraFolder[0] != L'/') {
        // The limiter is static and so shared by all cameras: one such line a minute for the whole
        // process.
        static LogRateLimit folderLog(60000);
        if (folderLog.Allow())
            CAMERA_LOG("GetAviPath: no save folder set (%ls), nothing recorded", m_wszSaveDir);
        return -1;
    }
    struct tm local;
    RelayLocalTime(RelayNow(), &local);
    std::wstring day = RecordDayFolderPath(cameraFolder, local);
    std::wstring path = RecordFilePath(day, m_wszName, m_nIpcID, local, nType);
    if (path.empty() || path.size() > 511) {
        CAMERA_LOG("GetAviPath: path too long, refused");
        return -1;
    }
    if (!CreateDirectoryPath(day)) {
        CAMERA_LOG("Create path:%s Failed......", PathToUtf8(day).c_str());
        return -1;
    }
    CopyWide(pPath, 512, path.c_str());
    return 0;
}

int CStreamrelay::GetImagePath(wchar_t* pPath, int nType)
{
    if (pPath == nullptr)
        return -1;
    pPath[0] = 0;
    std::wstring cameraFolder = m_wszSaveDir;
    if (cameraFolder.empty() || cameraFolder[0] != L'/')
        return -1;
    struct tm local;
    RelayLocalTime(RelayNow(), &local);
    std::wstring folder = ImageFolderPath(cameraFolder, nType, local);
    if (!CreateDirectoryPath(folder))
        CAMERA_LOG("Create path:%s Failed......", PathToUtf8(folder).c_str());
    // The counter gives each call its own number, also when two cameras take a picture in the same
    // second. A folder that could not be created is just logged above; the write then fails in
    // DoVideoBuffer and is not reported as saved.
    std::wstring path = ImageFilePath(folder, m_wszName, local, nType, g_ImageCounter.fetch_add(1));
    if (path.empty() || path.size() > 255) {
        CAMERA_LOG("GetImagePath: path too long, refused");
        return -1;
    }
    CopyWide(pPath, 256, path.c_str());
    return 0;
}

// Ends the open file, whatever opened it, and starts a new one for nType. It returns -1 when no
// file was opened, yet the type stays wanted. Whether a file is open shows in m_nSaveAviStartTime,
// which is set on success alone.
int CStreamrelay::StartSaveAvi(int nType)
{
    IpcLock();
    m_nRollType = 0;
    StopSaveAvi(nType);
    wchar_t path[512];
    int havePath = GetAviPath(path, nType);
    // A motion recording joins a wanted schedule instead of replacing it: the bits become alarm
    // plus schedule. When the motion part ends, the schedule bit is left with no file open, and
    // the next tick asks the schedule again.
    int wanted = nType | (m_nSaveAviType.load() & ~RECORD_ALARM);
    // While saving is blocked the wish is recorded but no file is opened; the ticks after the
    // block is lifted carry it out.
    if (m_bSaveBlocked) {
        m_nSaveAviType = wanted;
        IpcUnLock();
        return -1;
    }
    // The open file's name must fit m_wszSaveFile whole: a file whose name
    // is lost is never renamed nor reported.
    if (havePath == 0 && wcslen(path) >= 256) {
        CAMERA_LOG("StartSaveAvi path too long for the recording record, refused");
        havePath = -1;
    }
    std::string path8 = havePath == 0 ? PathToUtf8(path) : std::string();
    // The recorder keeps the path in 512 bytes. 255 wide characters can need up to 1020 bytes in
    // UTF-8, so the encoded length is checked separately.
    if (havePath == 0 && path8.size() <= 511 && m_MainVideoSession.StartSaveAvi(path8.c_str()) == 0) {
        m_nSaveAviType = wanted;
        m_nSaveAviStartTime = (int64_t)RelayNow();
        CopyWide(m_wszSaveFile, 256, path);
        m_nRecorderFailures = 0;
        IpcUnLock();
        CAMERA_LOG("m_nSaveAviType:%d StartSaveAvi successfully end ... ", m_nSaveAviType.load());
        return 0;
    }
    // The wanted type stays, so the next tick tries again; the log says so
    // once, then at most every 10 s.
    // The wanted type stays and every tick tries again; the schedule is not
    // reset, since its re-announcement would roll the file that a later retry
    // opens.
    m_nSaveAviType = wanted;
    static LogRateLimit failLog(10000);
    int held = 0;
    m_nRecorderFailures++;
    if (m_nRecorderFailures == 1 || failLog.Allow(&held))
        CAMERA_LOG("StartSaveAvi error File:%s... (failure %d)", path8.c_str(), m_nRecorderFailures);
    IpcUnLock();
    return -1;
}

// Finishes the open file whichever type opened it and clears the bits in nMask, and the alarm bit
// as well. Stopping the schedule during an on-demand recording thus ends the file, but the
// on-demand bit stays and the next tick opens another. Returns -1 when the file did not close
// cleanly.
int CStreamrelay::StopSaveAvi(int nMask)
{
    IpcLock();
    m_nRollType = 0;
    // State and duration are read before the stop, because afterwards no file is open and the
    // session has nothing left to report.
    bool failed = m_MainVideoSession.IsSaveAviFailed() != 0;
    bool wasSaving = failed || m_MainVideoSession.IsSaving() != 0;
    int duration = wasSaving ? m_MainVideoSession.GetSaveAviDurationSec() : 0;
    // During a roll the packets held since the key frame must outlive the stop, since the next
    // file begins with them.
    int stopped = m_bRolling ? m_MainVideoSession.StopSaveAviForRoll() : m_MainVideoSession.StopSaveAvi();
    // A file that did not close cleanly is still renamed and reported: it is
    // readable up to where the writing stopped.
    int result = 0;
    if (wasSaving && stopped != 0) {
        CAMERA_LOG("StopSaveAvi: %s was %s", PathToUtf8(m_wszSaveFile).c_str(),
                   failed ? "closed by a failed write (the unit is full or failing)" : "not closed cleanly");
        result = -1;
    }
    int64_t start = m_nSaveAviStartTime.load();
    // A file still being written is finished and reported even when a block
    // (ResetSaveAvi) cleared its start time: otherwise it is never indexed.
    if (wcslen(m_wszSaveFile) > 8 && (start > 0 || wasSaving)) {
        if (duration <= 0 && start > 0)
            duration = (int)(RelayNow() - start);
        if (duration > 10000)
            CAMERA_LOG("Duration(%d) is wrong..", duration);
        std::wstring oldPath = m_wszSaveFile;
        std::wstring newPath = ClosedRecordPath(oldPath, duration);
        int result = rename(PathToUtf8(oldPath).c_str(), PathToUtf8(newPath).c_str());
        // Saved at once, because the log call that follows may change errno.
        int err = errno;
        CAMERA_LOG("StopSaveAvi type:%d RenameResult:%d ... ", nMask, result);
        // The server indexes and later deletes the file by this name: it must
        // be the name the file really has.
        std::wstring reported = newPath;
        if (result != 0) {
            CAMERA_LOG("StopSaveAvi rename of %s failed: %s; the file keeps its name",
                       PathToUtf8(oldPath).c_str(), strerror(err));
            reported = oldPath;
        }
        // Cleared before the callback, so a stop made from inside it finds no name and does not
        // rename or report the file twice. The callback runs with the recording lock held and must
        // not wait for a thread that needs it.
        m_wszSaveFile[0] = 0;
        if (m_SaveSucCallBack)
            m_SaveSucCallBack(this, reported.c_str());
    }
    m_nSaveAviType = m_nSaveAviType.load() & ~(nMask | RECORD_ALARM);
    m_nSaveAviStartTime = 0;
    IpcUnLock();
    return result;
}

// Blocking does not close the file here. It clears the start time, so the next tick sees an
// overdue recording and stops it; StopSaveAvi still reports it because the session says it is
// saving. A pending roll takes one tick more.
int CStreamrelay::ResetSaveAvi(int bFlag)
{
    IpcLock();
    if (bFlag) {
        m_nSaveAviStartTime = 0;
        m_bSaveBlocked = 1;
        m_TimeManager.Reset(0);
    } else {
        m_bSaveBlocked = 0;
    }
    IpcUnLock();
    return 1;
}

int CStreamrelay::NotifyAutoSave(int bOn)
{
    // Switching on while a file is open ends that file and begins a new one, so repeated calls cut
    // the recording into pieces.
    return bOn ? StartSaveAvi(RECORD_SCHEDULE) : StopSaveAvi(RECORD_SCHEDULE);
}

// Writes nothing itself: it leaves a path for the next decoded picture, so no image appears while
// decoding is off. A second request before that picture replaces the first path.
int CStreamrelay::SaveImage(int nType, int nCount)
{
    if (m_bSaveBlocked)
        return -1;
    wchar_t path[256];
    if (GetImagePath(path, nType) < 0)
        return -1;
    cv_mutex_lock(m_hSnapMutex);
    CopyWide(m_wszSnapshotPath, 256, path);
    m_bSnapshotPending = 1;
    if (nCount > m_nSnapshotsLeft)
        m_nSnapshotType = nType;
    m_tLastSnapshot = (int64_t)RelayNow();
    // With nCount 3 and none left, 2 remain. The timer then calls with 1: the larger of 1 and 2,
    // less one, leaves 1, and the next call leaves 0, which makes three pictures. A follow-up
    // never exceeds what is left, so it keeps the type of the first request.
    m_nSnapshotsLeft = (nCount > m_nSnapshotsLeft ? nCount : m_nSnapshotsLeft) - 1;
    cv_mutex_unlock(m_hSnapMutex);
    return 0;
}

// Ends the open file at the stream's next key frame and opens the next one
// with it; with no file being written the new file starts at once.
int CStreamrelay::RollSaveAvi(int nType, int64_t tNow)
{
    // Needs the recording lock held by the caller. A return of 0 on the waiting path means the
    // roll was asked for, not done; OnSaveTimer completes it. Asking again while one waits
    // replaces its type and restarts its ten seconds.
    if (m_nSaveAviStartTime.load() <= 0 || m_MainVideoSession.ArmSaveAviSplit() != 0)
        return StartSaveAvi(nType);
    m_nRollType = nType;
    m_tRollAsked = tNow;
    return 0;
}

int CStreamrelay::OnSaveTimer(time_t tNow, const struct tm* pLocal)
{
    bool split = false;
    if (m_bMidnight) {
        // The flag stays up until hour, minute and second are all above zero, 01:01:01 at the
        // earliest, so several ticks within second 00:00:00 split the file once.
        if (pLocal->tm_hour != 0 && pLocal->tm_min != 0 && pLocal->tm_sec != 0)
            m_bMidnight = 0;
    } else if (pLocal->tm_hour == 0 && pLocal->tm_min == 0 && pLocal->tm_sec == 0) {
        m_bMidnight = 1;
        split = true;
    }
    // A failed write closed the open file: it is finished and reported now;
    // the wanted on-demand and schedule recordings start a new file below.
    if (m_nSaveAviStartTime.load() > 0 && m_MainVideoSession.IsSaveAviFailed())
        StopSaveAvi(0);
    int type = m_nSaveAviType.load();
    int64_t start = m_nSaveAviStartTime.load();
    int64_t now = (int64_t)tNow;
    // If the clock is set back from 12:00 to 11:00, age becomes -3600 and would need an extra hour
    // to reach the limit. Such a file is ended at once instead.
    bool clockBack = start > 0 && now < start;
    int64_t age = now - start;
    if (m_nRollType != 0) {
        // A roll waits for the key frame that starts the next file; without
        // one for 10 s (a stalled stream) the file is rolled at once.
        int64_t waited = now - m_tRollAsked;
        // The file was ended some other way, so there is nothing left to roll.
        if (start <= 0) {
            m_nRollType = 0;
        } else if (m_MainVideoSession.IsSaveAviSplitReady() || waited >= 10 || waited < 0) {
            int rollType = m_nRollType;
            // Tells the StopSaveAvi inside StartSaveAvi to keep the held packets. It is cleared
            // right after, so that ordinary stops drop them.
            m_bRolling = 1;
            StartSaveAvi(rollType);
            m_bRolling = 0;
        }
    } else if (type & RECORD_MANUAL) {
        if (age > m_nSaveAviMaxDuration || clockBack || split)
            RollSaveAvi(RECORD_MANUAL, now);
    } else if (type & RECORD_ALARM) {
        // With the initial 5 seconds the file is closed at the first tick where its age is 6 or
        // more. The schedule bit, if set, takes over on a later tick.
        if (age > m_nMotionRecordSec || clockBack || split)
            StopSaveAvi(RECORD_ALARM);
    } else if (type & RECORD_SCHEDULE) {
        // With no file open (a failed start, a reopen) the schedule decides
        // again, so a slot that ended meanwhile does not start a file.
        if (start <= 0)
            NotifyAutoSave(m_TimeManager.CheckAutoSaveTime() ? 1 : 0);
        else if (split)
            RollSaveAvi(RECORD_SCHEDULE, now);
        else if ((age > m_nSaveAviMaxDuration || clockBack) && m_TimeManager.CheckAutoSaveTime())
            RollSaveAvi(RECORD_SCHEDULE, now);   // a new segment while the schedule holds
        else if (age > m_nSaveAviMaxDuration || clockBack)
            StopSaveAvi(RECORD_SCHEDULE);
    }
    cv_mutex_lock(m_hSnapMutex);
    // The test for another second spaces follow-up pictures at least one clock second apart. The
    // lock is released before SaveImage, which takes it itself.
    bool followUp = m_nSnapshotsLeft > 0 && m_tLastSnapshot > 0 && now != m_tLastSnapshot;
    int snapType = m_nSnapshotType;
    cv_mutex_unlock(m_hSnapMutex);
    if (followUp)
        SaveImage(snapType, 1);
    return 0;
}

int CStreamrelay::OnTimer()
{
    time_t now = RelayNow();
    struct tm local;
    // One clock reading serves both forms of the time, so the midnight test and the file ages
    // agree. The schedule's own timer runs after the lock is released.
    RelayLocalTime(now, &local);
    IpcLock();
    OnSaveTimer(now, &local);
    IpcUnLock();
    m_TimeManager.OnTimer();
    return 0;
}

int CStreamrelay::SetPreSave(int nSeconds)
{
    return m_MainVideoSession.SetPreSave(nSeconds);
}

int CStreamrelay::AddAutoSaveTime(const _record_time_t* pSlot)
{
    return m_TimeManager.AddAutoSaveTime(pSlot);
}

int CStreamrelay::AddMotionSaveTime(const _record_time_t* pSlot)
{
    return m_TimeManager.AddMotionSaveTime(pSlot);
}

int CStreamrelay::ResetAutoSaveTime()
{
    return m_TimeManager.ResetAutoSaveTime();
}

int CStreamrelay::ResetMotionSaveTime()
{
    return m_TimeManager.ResetMotionSaveTime();
}

// ---- detection settings -----------------------------------------------------

int CStreamrelay::SetMotionSaveType(int nMode, int nSnapCount, int nRecordSec)
{
    m_nMotionSaveType = nMode;
    m_nMotionSnapCount = nSnapCount;
    m_nMotionRecordSec = nRecordSec;
    // The detector's pause between alarms is the longer of the two jobs: 3 pictures and 5 seconds
    // give 5, so a new alarm does not arrive while the last one is still being served.
    m_MotionDetector.SetNotifySpaceTime(nSnapCount > nRecordSec ? nSnapCount : nRecordSec);
    return 0;
}

int CStreamrelay::SetMotionSpaceTime(int nSeconds)
{
    return m_MotionDetector.SetDetectSpaceTime(nSeconds);
}

int CStreamrelay::SetMotionDetectLevel(int nLevel)
{
    return m_MotionDetector.SetDetectLevel(nLevel);
}

int CStreamrelay::SetMotionDetectMap(const unsigned char* pMap)
{
    return m_MotionDetector.SetDetectMap(pMap);
}

int CStreamrelay::SetTriggerEnable(int bAlarmInput, int bMotion, int bCameraMotion)
{
    m_MotionDetector.SetFrontEndEnable(bAlarmInput, bCameraMotion);
    m_MotionDetector.SetMotionEnable(bMotion);
    return 0;
}

int CStreamrelay::NotifyMotionSave(int bOn)
{
    // Switches detection itself; the motion file is started by DoVideoBuffer when the detector
    // reports.
    return m_MotionDetector.SetDetectEnable(bOn);
}

int CStreamrelay::SetSMTPEnable(int bOn)
{
    m_bSMTPEnable = bOn;
    return 0;
}

int CStreamrelay::SetOnvifInfo(int nFlag, const char* pText, int nValue)
{
    m_nOnvifFlag = nFlag;
    CopyText(m_szOnvifText, sizeof(m_szOnvifText), pText);
    m_nOnvifValue = nValue;
    return 0;
}

int CStreamrelay::SetFrontEndUrl(int nHttpPort)
{
    // Encoded because a character such as @ or : in a user name or password would otherwise split
    // the URL in the wrong place.
    std::string user = PercentEncode(m_szUser), password = PercentEncode(m_szPassword);
    char url[1024];
    snprintf(url, sizeof(url), "http://%s:%s@%s:%d/vb.htm?language=ie&getalarmstatus&user=%s&pwd=%s", user.c_str(),
             password.c_str(), m_szIP, nHttpPort, user.c_str(), password.c_str());
    // A URL that does not fit is refused and the previous one stays. The log line leaves the URL
    // out because it holds the password.
    if (strlen(url) >= sizeof(m_szFrontEndUrl)) {
        CAMERA_LOG("SetFrontEndUrl: alarm URL too long, refused");
        return -1;
    }
    // Kept here as well as sent, since DoVideoBuffer passes it to the detector each time it sets
    // the detector up again.
    CopyText(m_szFrontEndUrl, sizeof(m_szFrontEndUrl), url);
    m_MotionDetector.SendFrontEndUrl(m_szFrontEndUrl);
    return 0;
}

int CStreamrelay::SetVideoBufCallBack(VideoBufCallBack callback, void* pUser)
{
    m_pVideoUser = pUser;
    m_VideoCallBack = callback;
    return 0;
}

int CStreamrelay::SetAudioBufCallBack(AudioBufCallBack callback, void* pUser)
{
    m_pAudioUser = pUser;
    m_AudioCallBack = callback;
    return 0;
}

int CStreamrelay::SetSaveSucCallBack(SaveFileCallBack callback, void* pUser)
{
    m_pSaveSucUser = pUser;
    // StopSaveAvi makes the call, on whichever thread ended the file and with the recording lock
    // held.
    m_SaveSucCallBack = callback;
    return 0;
}

int CStreamrelay::SetSaveImageCallBack(SaveFileCallBack callback, void* pUser)
{
    m_pSaveImageUser = pUser;
    m_SaveImageCallBack = callback;
    return 0;
}

// ---- frames ------------------------------------------------------------------

int CStreamrelay::DoVideoBuffer(CVideoSession*, unsigned char* pBuffer, int nWidth, int nHeight)
{
    if (!m_bAlive.load())
        return 0;
    m_VideoDisplayer.DisplayVideoBuffer(pBuffer, nWidth, nHeight);
    // The detector is built for one picture size. It is set up again when the size changes, and
    // also after a close, which frees it and zeroes the stored size.
    if (m_nWidth != nWidth || m_nHeight != nHeight || !m_MotionDetector.IsInit()) {
        CAMERA_LOG(" m_nWidth(%d) != width(%d) || m_nHeight(%d) != height(%d) ... ", m_nWidth.load(), nWidth, m_nHeight.load(),
                   nHeight);
        m_MotionDetector.Free();
        if (m_MotionDetector.Init(this, nWidth, nHeight, m_szFrontEndUrl) < 0)
            CAMERA_LOG("Init Motion Dection Fail...");
        m_nWidth = nWidth;
        m_nHeight = nHeight;
    }
    int result = m_MotionDetector.MotionDetectRun(pBuffer, nWidth, nHeight, &m_bFrontEndAlarm);
    int mode = m_nMotionSaveType;
    // Result 1 may take pictures and also record, while result 2 takes pictures alone. An
    // on-demand recording is left running, as it already covers the event.
    if (result == 1) {
        if (SnapshotMode(mode))
            SaveImage(RECORD_ALARM, m_nMotionSnapCount);
        if (!(m_nSaveAviType.load() & RECORD_MANUAL) && RecordMode(mode)) {
            // A file being written (schedule, or the last motion) hands over
            // to the motion file at the next key frame, keeping every frame.
            IpcLock();
            RollSaveAvi(RECORD_ALARM, (int64_t)RelayNow());
            IpcUnLock();
        }
        m_nAlarmCount++;
    } else if (result == 2) {
        m_nAlarmCount++;
        if (SnapshotMode(mode))
            SaveImage(RECORD_ALARM, m_nMotionSnapCount);
    }
    // Comes after the detection, so a snapshot it has just asked for is made from this same
    // picture. The request is taken and cleared under the lock, while the slow file write happens
    // outside it and does not hold up the timer.
    cv_mutex_lock(m_hSnapMutex);
    bool pending = m_bSnapshotPending != 0;
    std::wstring path = m_wszSnapshotPath;
    m_bSnapshotPending = 0;
    m_wszSnapshotPath[0] = 0;
    cv_mutex_unlock(m_hSnapMutex);
    if (pending) {
        std::string shown = PathToUtf8(path);
        CAMERA_LOG(" SaveBmp  Path:%s data=0x%lx, width=%d, height=%d  start ... ", shown.c_str(),
                   (unsigned long)(uintptr_t)pBuffer, nWidth, nHeight);
        int written = path.empty() ? -1 : SaveJpegFile(pBuffer, path.c_str(), nWidth, nHeight, 3);
        cv_mutex_lock(m_hSnapMutex);
        // Moves the time to the end of the write, so the next follow-up is spaced from the
        // finished picture.
        m_tLastSnapshot = (int64_t)RelayNow();
        cv_mutex_unlock(m_hSnapMutex);
        CAMERA_LOG(" SaveBmp  Path:%s end (%d) ... ", shown.c_str(), written);
        // The owner hears of a snapshot just when the file was written; a failure shows in the log
        // line alone.
        if (written == 0 && m_SaveImageCallBack)
            m_SaveImageCallBack(this, path.c_str());
    }
    if (m_VideoCallBack)
        m_VideoCallBack(this, m_pVideoUser, pBuffer, nWidth, nHeight);
    return 0;
}

int CStreamrelay::DoAudioBuffer(CVideoSession*, unsigned short* pSamples, int nCount)
{
    if (m_AudioCallBack)
        m_AudioCallBack(this, m_pAudioUser, pSamples, nCount);
    return 0;
}

int CStreamrelay::DoReverseEvent()
{
    return 0;
}

} // namespace streamrelay
