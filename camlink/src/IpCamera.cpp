// The camera object: its sessions, which of them decodes, the frame pipeline
// and the callbacks, the P2P camera. Recording and snapshots are in
// IpCameraRecording.cpp.
#include "IpCamera.h"

#include <strings.h>

#include <cstring>

#include "CameraClock.h"
#include "CameraLog.h"
#include "CamPaths.h"
#include "JpegWriter.h"
#include "QmP2PCamera.h"
#include "P2PSessionTable.h"

namespace camlink {

namespace {

void CopyText(char *dst, size_t size, const char *src)
{
    cv_strncpy(dst, src ? src : "", int(size) - 1);
    dst[size - 1] = 0;
}

bool SnapshotAction(int action)
{
    return action == 2 || action == 3;
}

bool RecordAction(int action)
{
    return action == 1 || action == 3;
}

} // namespace

CIpCamera::CIpCamera()
    : m_pSubVideoSession(&m_MainVideoSession), m_nId(0), m_nMotionState(0), m_nFrameGate(1),
      m_nSaveAviMaxDuration(1800), m_nSaveAviType(0), m_nSaveAviStartTime(0), m_nIndicator(0),
      m_pIpcLock(cv_mutex_create())
{
    m_szMainUrl[0] = m_szSubUrl[0] = m_szIpAddr[0] = 0;
    m_wszName[0] = 0;
    wcscpy(m_wszSaveDir, L"C:");
    m_wszSnapshotPath[0] = 0;
    m_wszSaveAviPath[0] = 0;
    m_TimeManager.Init(this);
}

CIpCamera::~CIpCamera()
{
    m_nFrameGate = 0;
    m_TimeManager.Free();
    IpcLock();
    StopSaveAviLocked(SAVE_TYPE_ALL);
    IpcUnLock();
    StopDisplay();
    CloseSubStreamVideo();
    CloseMainStreamVideo();
    FreeDetector();
    m_MainVideoSession.SetP2PCamera(nullptr);
    delete m_pP2PCamera;
    m_pP2PCamera = nullptr;
    m_bP2P = 0;
    cv_mutex_destroy(m_pIpcLock);
}

void CIpCamera::LogName(char *out, int size) const
{
    CopyText(out, size_t(size), WideToUtf8(m_wszName).c_str());
}

CUrlVideoSession *CIpCamera::SubSession()
{
    return static_cast<CUrlVideoSession *>(m_pSubVideoSession.load());
}

bool CIpCamera::HasSeparateSub()
{
    return m_pSubVideoSession.load() != &m_MainVideoSession;
}

// ---- identity and P2P ---------------------------------------------------------

int CIpCamera::SetInfo(int id, const char *name, const char *ip, int p2p)
{
    m_nId = id;
    std::wstring wide = Utf8ToWide(name ? name : "");
    wcsncpy(m_wszName, wide.c_str(), 255);
    m_wszName[255] = 0;
    CopyText(m_szIpAddr, sizeof m_szIpAddr, ip);
    m_bP2P = p2p ? 1 : 0;
    return 0;
}

int CIpCamera::InitP2pCam(const char *mac, const char *user, const char *password)
{
    std::lock_guard<std::recursive_mutex> g(m_StreamLock);
    if (m_bP2P && !m_pP2PCamera)
        m_pP2PCamera = new CQmP2PCamera(mac, user, password);
    return 0;
}

int CIpCamera::ReOpenP2pSession(const char *mac, const char *user, const char *password)
{
    if (!m_pP2PCamera)
        return -1;
    char oldMac[64], oldUser[64], oldPassword[64];
    m_pP2PCamera->GetMac(oldMac);
    m_pP2PCamera->GetUser(oldUser);
    m_pP2PCamera->GetPassword(oldPassword);
    bool same = strcmp(oldMac, mac ? mac : "") == 0 && strcmp(oldUser, user ? user : "") == 0 &&
                strcmp(oldPassword, password ? password : "") == 0;
    memset(oldPassword, 0, sizeof oldPassword);
    if (same)
        return 0;
    // A connect still waiting on the old session gives up at once.
    m_pP2PCamera->AbortConnect();
    std::lock_guard<std::recursive_mutex> g(m_StreamLock);
    m_MainVideoSession.VideoFree();
    m_pP2PCamera->CloseSession();
    P2PTableReset(mac ? mac : "");
    m_pP2PCamera->setP2PCamMac(mac);
    m_pP2PCamera->setP2PCamUID("");
    m_pP2PCamera->setP2PCamUsername(user);
    m_pP2PCamera->setP2PCamPassword(password);
    m_pP2PCamera->ClearAbort();
    return 0;
}

// ---- callbacks ----------------------------------------------------------------

int CIpCamera::SetVideoBufCallBack(VideoBufCallBack callback, void *user)
{
    m_VideoCallBack.Set(callback, user);
    return 0;
}

int CIpCamera::SetAudioBufCallBack(AudioBufCallBack callback, void *user)
{
    m_AudioCallBack.Set(callback, user);
    return 0;
}

int CIpCamera::SetDataBufCallBack(DataBufCallBack callback, void *user)
{
    m_DataCallBack.Set(callback, user);
    return 0;
}

// ---- streams -------------------------------------------------------------------

int CIpCamera::OpenMainStreamVideo(const char *url, int outputFormat)
{
    std::lock_guard<std::recursive_mutex> g(m_StreamLock);
    CAMERA_LOG("OpenMainStreamVideo start url:%s ...", m_pP2PCamera ? "(p2p)" : (url ? url : ""));
    m_TimeManager.Reset(true);
    IpcLock();
    StopSaveAviLocked(SAVE_TYPE_ALL);
    IpcUnLock();
    if (m_pP2PCamera)
        m_MainVideoSession.SetP2PCamera(m_pP2PCamera);
    m_MainVideoSession.VideoFree();
    m_MainVideoSession.SetSmoothStream(m_nSmooth.load());
    if (m_MainVideoSession.VideoInit(this, url ? url : "", outputFormat) != 0) {
        CAMERA_LOG(" OpenMainStreamVideo fail ... ");
        return -1;
    }
    m_nOutputFormat = outputFormat;
    CopyText(m_szMainUrl, sizeof m_szMainUrl, url);
    CAMERA_LOG(" OpenMainStreamVideo end suc context:0x%x... ", 1u);
    return 0;
}

int CIpCamera::OpenSubStreamVideo(const char *url, int outputFormat)
{
    std::lock_guard<std::recursive_mutex> g(m_StreamLock);
    if (HasSeparateSub())
        CloseSubStreamVideo();
    bool separate = url && strlen(url) >= 4 && m_szMainUrl[0] && strcasecmp(url, m_szMainUrl) != 0 && !m_bP2P;
    if (separate) {
        m_SubSession.SetSmoothStream(m_nSmooth.load());
        if (m_SubSession.VideoInit(this, url, outputFormat) == 0) {
            m_nOutputFormat = outputFormat;
            CopyText(m_szSubUrl, sizeof m_szSubUrl, url);
            m_pSubVideoSession = &m_SubSession;
            CAMERA_LOG("OpenSubStreamVideo end suc ... Context:0x%x", 1u);
            return 0;
        }
        CAMERA_LOG("OpenSubStreamVideo error init to m_MainVideoSession");
    } else {
        CAMERA_LOG("OpenSubStreamVideo break init to m_MainVideoSession");
    }
    m_pSubVideoSession = &m_MainVideoSession;
    return 0;
}

int CIpCamera::CloseMainStreamVideo()
{
    if (m_pP2PCamera)
        m_pP2PCamera->AbortConnect();
    std::lock_guard<std::recursive_mutex> g(m_StreamLock);
    m_MainVideoSession.VideoFree();
    FreeDetector();
    m_VideoCallBack.Set(nullptr, nullptr);
    if (m_pP2PCamera)
        m_pP2PCamera->ClearAbort();
    return 0;
}

int CIpCamera::CloseSubStreamVideo()
{
    std::lock_guard<std::recursive_mutex> g(m_StreamLock);
    if (!HasSeparateSub()) {
        CAMERA_LOG("CloseSubStreamVideo: no separate sub stream");
        return 0;
    }
    m_pSubVideoSession = &m_MainVideoSession;
    m_SubSession.VideoFree();
    m_szSubUrl[0] = 0;
    FreeDetector();
    return 0;
}

void CIpCamera::FreeDetector()
{
    std::lock_guard<std::mutex> g(m_DetectorLock);
    m_MotionDetector.Free();
    m_nLastFrameWidth = m_nLastFrameHeight = 0;
}

bool CIpCamera::IsMainVideoOpenSuc()
{
    return m_MainVideoSession.IsOpen();
}

bool CIpCamera::IsSubVideoOpenSuc()
{
    return SubSession()->IsOpen();
}

bool CIpCamera::IsMainVideoFinish()
{
    return m_MainVideoSession.IsPlayFinish();
}

bool CIpCamera::IsSubVideoFinish()
{
    return SubSession()->IsPlayFinish();
}

bool CIpCamera::IsSingleStream()
{
    return !HasSeparateSub();
}

int CIpCamera::SetDecodeEnable(bool main, bool enable)
{
    if (!m_MainVideoSession.IsOpen())
        return -1;
    CVideoSession *sub = m_pSubVideoSession.load();
    CVideoSession *target = (!main && sub != &m_MainVideoSession) ? sub : &m_MainVideoSession;
    if (enable) {
        CVideoSession *other = target == &m_MainVideoSession ? sub : &m_MainVideoSession;
        other->SetDecodeEnbale(0);
    }
    target->SetDecodeEnbale(enable ? 1 : 0);
    if (!m_VideoCallBack.IsSet()) {
        if (m_nForcedDecode.load() == 1) {
            sub->SetDecodeEnbale(0);
            m_MainVideoSession.SetDecodeEnbale(1);
        } else if (m_nForcedDecode.load() == 2) {
            m_MainVideoSession.SetDecodeEnbale(0);
            sub->SetDecodeEnbale(1);
        }
    }
    return 0;
}

int CIpCamera::ForceDecode(bool force, bool main)
{
    m_nForcedDecode = !force ? 0 : (main || !HasSeparateSub()) ? 1 : 2;
    return 0;
}

int CIpCamera::StartDisplay(CDisplaySink *dc, int width, int height)
{
    m_Displayer.Start(dc, width, height, m_MainVideoSession.GetVideoWidth(), m_MainVideoSession.GetVideoHeight());
    return 0;
}

int CIpCamera::StopDisplay()
{
    m_Displayer.Stop();
    return 0;
}

int CIpCamera::SendVideoCond()
{
    if (m_nSmooth.load() == 0)
        return 0;
    m_MainVideoSession.SendVideoCond();
    CVideoSession *sub = m_pSubVideoSession.load();
    if (sub != &m_MainVideoSession)
        sub->SendVideoCond();
    return 0;
}

int CIpCamera::SetSmoothStream(int mode)
{
    m_nSmooth = mode;
    m_MainVideoSession.SetSmoothStream(mode);
    m_SubSession.SetSmoothStream(mode);
    return 0;
}

int CIpCamera::PbPause()
{
    m_MainVideoSession.PbPause();
    if (HasSeparateSub())
        SubSession()->PbPause();
    return 0;
}

int CIpCamera::PbResume()
{
    m_MainVideoSession.PbResume();
    if (HasSeparateSub())
        SubSession()->PbResume();
    return 0;
}

int CIpCamera::IpcLock()
{
    return cv_mutex_lock(m_pIpcLock);
}

int CIpCamera::IpcUnLock()
{
    return cv_mutex_unlock(m_pIpcLock);
}

int CIpCamera::GetMotionState()
{
    return m_nMotionState.load();
}

int CIpCamera::SetMotionState(int state)
{
    m_nMotionState = state;
    return 0;
}

// ---- frames --------------------------------------------------------------------

int CIpCamera::DoVideoBuffer(CVideoSession *, unsigned char *frame, int w, int h)
{
    if (m_nFrameGate.load() == 0)
        return 0;
    const int format = m_nOutputFormat.load();
    // The displayer draws bottom-up BGR24 of the size it was started with.
    if (format != 1)
        m_Displayer.DisplayVideoBuffer(frame, w, h);

    int r;
    {
        std::lock_guard<std::mutex> g(m_DetectorLock);
        if (m_nLastFrameWidth == 0 || w != m_nLastFrameWidth || h != m_nLastFrameHeight) {
            m_MotionDetector.Free();
            if (m_MotionDetector.Init(this, w, h, format == 1 ? 1 : 0) != 0)
                CAMERA_LOG("Init Motion Dection Fail...");
            m_nLastFrameWidth = w;
            m_nLastFrameHeight = h;
        }
        r = m_MotionDetector.MotionDetectRun(frame, w, h);
    }
    const int action = m_nMotionAction.load();
    if (r == 1) {
        if (SnapshotAction(action) && !m_bSaveBlocked.load())
            SaveImage(SAVE_TYPE_MOTION, m_nMotionSnapCount.load());
        if (!(m_nSaveAviType.load() & SAVE_TYPE_MANUAL) && RecordAction(action))
            StartSaveAvi(SAVE_TYPE_MOTION, nullptr);
        m_nMotionState++;
    } else if (r == 2) {
        m_nMotionState++;
        if (SnapshotAction(action) && !m_bSaveBlocked.load())
            SaveImage(SAVE_TYPE_MOTION, m_nMotionSnapCount.load());
    }
    int state = m_nMotionState.load();
    while (state >= 5 && !m_nMotionState.compare_exchange_weak(state, 4)) {
    }

    // A pending snapshot is written from this frame; a request that comes in
    // meanwhile stays pending for the next one.
    wchar_t path[256];
    unsigned serial = 0;
    bool pending;
    {
        std::lock_guard<std::mutex> g(m_SnapLock);
        pending = m_bSnapshotPending != 0;
        if (pending) {
            wcscpy(path, m_wszSnapshotPath);
            serial = m_nSnapshotSerial;
        }
    }
    if (pending) {
        CAMERA_LOG(" SaveBmp  Path:%s start ... ", WideToUtf8(path).c_str());
        if (path[0]) {
            int written = format == 1 ? SaveJpegFromI420(frame, path, w, h) : SaveJpegFromBgr(path, frame, w, h, 3);
            if (written < 0)
                CAMLINK_LOG("SaveJPG error : %s ", WideToUtf8(path).c_str());
        }
        {
            std::lock_guard<std::mutex> g(m_SnapLock);
            m_tLastSnapshot = int64_t(CameraNow());
            if (serial == m_nSnapshotSerial) {
                m_bSnapshotPending = 0;
                m_wszSnapshotPath[0] = 0;
            }
        }
        CAMERA_LOG(" SaveBmp  end ... ");
    }

    if (m_VideoCallBack.Call(this, frame, w, h)) {
        int s = m_nMotionState.load();
        while (s > 0 && !m_nMotionState.compare_exchange_weak(s, s - 1)) {
        }
    } else if (m_nForcedDecode.load() == 0) {
        m_nMotionState = 0;
    }
    return 0;
}

int CIpCamera::DoAudioBuffer(CVideoSession *, unsigned short *pcm, int sampleCount, int sampleRate)
{
    m_AudioCallBack.Call(this, pcm, sampleCount, sampleRate);
    return 0;
}

int CIpCamera::DoDataBuffer(CVideoSession *, unsigned char *packet)
{
    m_DataCallBack.Call(this, packet);
    return 0;
}

int CIpCamera::DoReverseEvent()
{
    return 0;
}

int CIpCamera::OnTimer()
{
    IpcLock();
    OnSaveTimer();
    IpcUnLock();
    m_TimeManager.OnTimer();
    return 0;
}

} // namespace camlink
