// The camera object: its sessions, which of them decodes, the frame pipeline
// and the callbacks, the P2P camera. Recording and snapshots are in
// IpCameraRecording.cpp.
#include "IpCamera.h"

#include <strings.h>

#include <cstring>

#include "CameraClock.h"
#include "CodecNumbers.h"
#include "CameraLog.h"
#include "CamPaths.h"
#include "JpegWriter.h"
#include "QmP2PCamera.h"
#include "P2PSessionTable.h"
#include "UrlRedact.h"

namespace camlink {

namespace {

// Copies at most size - 1 characters and puts the terminator in the last byte itself. A null
// source gives an empty text; size must be at least 1.
void CopyText(char *dst, size_t size, const char *src)
{
    cv_strncpy(dst, src ? src : "", int(size) - 1);
    dst[size - 1] = 0;
}

// Motion action values combine two effects: 1 records, 2 takes snapshots, 3 does both; any other
// value does neither.
bool SnapshotAction(int action)
{
    return action == 2 || action == 3;
}

bool RecordAction(int action)
{
    return action == 1 || action == 3;
}

// The client program's video codec index of a fixed codec number (-1 for a
// closed session or any other codec); the fixed numbers stay everywhere else.
int LaterCodecIndex(int number)
{
    switch (number) {
    case mediacore::kCodecH264:
        return 0;
    case mediacore::kCodecMpeg4:
        return 1;
    case mediacore::kCodecMjpeg:
        return 2;
    case mediacore::kCodecH265:
        return 3;
    default:
        return -1;
    }
}

} // namespace

// The default form is Earlier, so a caller that names no form gets the motion pipeline and the
// audio callback with a sample rate.
CIpCamera::CIpCamera() : CIpCamera(InterfaceForm::Earlier) {}

// The sub pointer starts at the main session, which is how the class expresses "no separate sub
// stream". The frame gate starts open.
CIpCamera::CIpCamera(InterfaceForm form)
    : m_pSubVideoSession(&m_MainVideoSession), m_nId(0), m_nMotionState(0), m_nFrameGate(1),
      m_nSaveAviMaxDuration(1800), m_nSaveAviType(0), m_nSaveAviStartTime(0),
      m_nIndicator(form == InterfaceForm::Later ? -1 : 0), m_pIpcLock(cv_mutex_create()), m_Form(form)
{
    m_szMainUrl[0] = m_szSubUrl[0] = m_szIpAddr[0] = 0;
    for (int i = 0; i < kViewerSlots; i++) {
        m_pViewerUser[i] = nullptr;
        m_pViewerCallBack[i] = nullptr;
    }
    m_MainVideoSession.SetForm(form);
    m_SubSession.SetForm(form);
    m_wszName[0] = 0;
    wcscpy(m_wszSaveDir, L"C:");
    m_wszSnapshotPath[0] = 0;
    m_wszSaveAviPath[0] = 0;
    // Comes last because it hands out this: the texts, receiver slots and session forms are set by
    // then.
    m_TimeManager.Init(this);
}

// Teardown runs from the users of the camera down to what they use: frames are gated off and the
// timer freed first, then recordings stop, then the sessions close. The camera lock goes last
// because the steps before it still take it.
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
    // The session must let go of the P2P camera before the object is deleted, or it would keep a
    // dangling pointer.
    m_MainVideoSession.SetP2PCamera(nullptr);
    delete m_pP2PCamera;
    m_pP2PCamera = nullptr;
    m_bP2P = 0;
    cv_mutex_destroy(m_pIpcLock);
}

void CIpCamera::LogName(char *out, int size) const
{
    CopyText(out, size_t(size), WideToUtf8(Name()).c_str());
}

// Returns a copy made under the name lock, so a concurrent SetName or SetInfo cannot change the
// text while the caller reads it.
std::wstring CIpCamera::Name() const
{
    std::lock_guard<std::mutex> g(m_NameLock);
    return m_wszName;
}

// Without a separate sub stream this is the main session, so the sub queries below answer for the
// main stream then.
CUrlVideoSession *CIpCamera::SubSession()
{
    return static_cast<CUrlVideoSession *>(m_pSubVideoSession.load());
}

bool CIpCamera::HasSeparateSub()
{
    return m_pSubVideoSession.load() != &m_MainVideoSession;
}

bool CIpCamera::IsSubOwnVideoOpen()
{
    return HasSeparateSub() && m_SubSession.IsOpen();
}

void CIpCamera::SetClosing(bool on)
{
    m_MainVideoSession.SetClosing(on);
    m_SubSession.SetClosing(on);
}

// ---- identity and P2P ---------------------------------------------------------

int CIpCamera::SetInfo(int id, const char *name, const char *ip, int p2p)
{
    m_nId = id;
    std::wstring wide = Utf8ToWide(name ? name : "");
    {
        // The conversion to wide text is done before this block, so the name lock covers only the
        // copy.
        std::lock_guard<std::mutex> g(m_NameLock);
        wcsncpy(m_wszName, wide.c_str(), 255);
        // wcsncpy writes no terminator when the name has 255 characters or more, so the last
        // element is set by hand.
        m_wszName[255] = 0;
    }
    CopyText(m_szIpAddr, sizeof m_szIpAddr, ip);
    m_bP2P = p2p ? 1 : 0;
    return 0;
}

// Unlike the other overload, this one takes the name as wide text and leaves the P2P flag as it
// was.
int CIpCamera::SetInfo(int id, const wchar_t *name, const char *ip)
{
    m_nId = id;
    {
        std::lock_guard<std::mutex> g(m_NameLock);
        wcsncpy(m_wszName, name ? name : L"", 255);
        m_wszName[255] = 0;
    }
    CopyText(m_szIpAddr, sizeof m_szIpAddr, ip);
    CAMERA_LOG(" sIpAddr:%s SetInfo start ... ", m_szIpAddr);
    CAMERA_LOG(" SetInfo end ... ");
    return 0;
}

int CIpCamera::SetName(const wchar_t *name)
{
    // A null name is refused and the old one stays, whereas SetInfo turns null into an empty name.
    if (!name)
        return -1;
    IpcLock();
    {
        std::lock_guard<std::mutex> g(m_NameLock);
        wcsncpy(m_wszName, name, 255);
        m_wszName[255] = 0;
    }
    IpcUnLock();
    return 0;
}

int CIpCamera::InitP2pCam(const char *mac, const char *user, const char *password)
{
    std::lock_guard<std::recursive_mutex> g(m_StreamLock);
    // The P2P flag must have been set through SetInfo first; without it nothing is created and the
    // result is still 0. An existing P2P camera is kept, so new credentials go through
    // ReOpenP2pSession.
    if (m_bP2P && !m_pP2PCamera)
        m_pP2PCamera = new CQmP2PCamera(mac, user, password);
    return 0;
}

// Changes the credentials of an existing P2P camera. Equal ones return 0 with the running session
// untouched; different ones close the main session, and the caller has to open the main stream
// again. Returns -1 when InitP2pCam has created no camera.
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
    // The password copy is needed only for the comparison, so it is cleared before either way out.
    memset(oldPassword, 0, sizeof oldPassword);
    if (same)
        return 0;
    // A connect still waiting on the old session gives up at once.
    m_pP2PCamera->AbortConnect();
    std::lock_guard<std::recursive_mutex> g(m_StreamLock);
    // The video session goes before the P2P session it was given, and both are down before the
    // credentials change.
    m_MainVideoSession.VideoFree();
    m_pP2PCamera->CloseSession();
    P2PTableReset(mac ? mac : "");
    m_pP2PCamera->setP2PCamMac(mac);
    m_pP2PCamera->setP2PCamUID("");
    m_pP2PCamera->setP2PCamUsername(user);
    m_pP2PCamera->setP2PCamPassword(password);
    // Withdraws the abort requested above, now that the old session is gone and the new
    // credentials are in place.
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

// A literal nullptr would fit both function pointer overloads equally well and not compile; this
// overload takes it and clears both audio callbacks.
int CIpCamera::SetAudioBufCallBack(std::nullptr_t, void *)
{
    m_AudioCallBack.Set(nullptr, nullptr);
    m_AudioSampleCallBack.Set(nullptr, nullptr);
    return 0;
}

int CIpCamera::SetAudioBufCallBack(AudioSampleCallBack callback, void *user)
{
    m_AudioSampleCallBack.Set(callback, user);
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
    // Held through the whole open, including the connect in VideoInit. CloseMainStreamVideo and
    // ReOpenP2pSession therefore abort a P2P connect before they wait for this lock.
    std::lock_guard<std::recursive_mutex> g(m_StreamLock);
    CAMERA_LOG("OpenMainStreamVideo start url:%s ...",
               m_pP2PCamera ? "(p2p)" : RedactUrl(url ? url : "").c_str());
    if (Later())
        m_TimeManager.Reset();
    else
        m_TimeManager.Reset(true);
    // Recordings of the former stream are ended before its session is freed.
    IpcLock();
    StopSaveAviLocked(SAVE_TYPE_ALL);
    IpcUnLock();
    if (m_pP2PCamera)
        m_MainVideoSession.SetP2PCamera(m_pP2PCamera);
    // An open on a running camera replaces the stream: the old one is freed first, so a failed
    // VideoInit leaves no main stream, while the stored URL is still the former one.
    m_MainVideoSession.VideoFree();
    m_MainVideoSession.SetSmoothStream(m_nSmooth.load());
    if (m_MainVideoSession.VideoInit(this, url ? url : "", outputFormat) != 0) {
        CAMERA_LOG(" OpenMainStreamVideo fail ... ");
        return -1;
    }
    m_nOutputFormat = outputFormat;
    {
        std::lock_guard<std::mutex> u(m_UrlLock);
        CopyText(m_szMainUrl, sizeof m_szMainUrl, url);
    }
    if (Later())
        m_bPolling = true;
    CAMERA_LOG(" OpenMainStreamVideo end suc context:0x%x... ", 1u);
    return 0;
}

// Returns 0 whether or not a separate sub stream came up: on failure or with an unsuitable URL the
// main session serves as sub. IsSingleStream tells the two apart.
int CIpCamera::OpenSubStreamVideo(const char *url, int outputFormat)
{
    std::lock_guard<std::recursive_mutex> g(m_StreamLock);
    if (HasSeparateSub())
        CloseSubStreamVideo();
    // A second connection is made only for a URL of at least 4 characters that differs from the
    // main one, with a main URL known and no P2P. The comparison ignores case, so the main URL in
    // other capitals still shares the main session.
    bool separate = url && strlen(url) >= 4 && m_szMainUrl[0] && strcasecmp(url, m_szMainUrl) != 0 && !m_bP2P;
    if (separate) {
        m_SubSession.SetSmoothStream(m_nSmooth.load());
        if (m_SubSession.VideoInit(this, url, outputFormat) == 0) {
            m_nOutputFormat = outputFormat;
            CopyText(m_szSubUrl, sizeof m_szSubUrl, url);
            // Published only after VideoInit succeeded, so other threads do not pick the sub
            // session while it is being opened.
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
    // Done before taking the stream lock: an open that is waiting for its connect holds that lock,
    // and this call would have to wait it out.
    if (m_pP2PCamera)
        m_pP2PCamera->AbortConnect();
    std::lock_guard<std::recursive_mutex> g(m_StreamLock);
    m_MainVideoSession.VideoFree();
    FreeDetector();
    // Closing also drops the exclusive video callback, so a client that reopens the stream must
    // set it again.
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
    // The pointer goes back to the main session before the sub is freed, so queries that load it
    // from here on no longer reach the session being torn down.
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
    // A zero size makes the next frame in DoVideoBuffer set the detector up again.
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

// Switches decoding of one session, keeping main and sub from decoding together. Returns -1 while
// the main session is closed. With no client taking frames, a choice made through ForceDecode
// overrides the request.
int CIpCamera::SetDecodeEnable(bool main, bool enable)
{
    if (!m_MainVideoSession.IsOpen())
        return -1;
    // Later form: receivers keep the decoding they watch.
    if (Later() && !enable && IsExistCallback())
        return -1;
    CVideoSession *sub = m_pSubVideoSession.load();
    // A request for the sub falls back to the main session when there is no separate one.
    CVideoSession *target = (!main && sub != &m_MainVideoSession) ? sub : &m_MainVideoSession;
    if (enable) {
        CVideoSession *other = target == &m_MainVideoSession ? sub : &m_MainVideoSession;
        // The other session is switched off first. Without a separate sub both names mean the main
        // session, and the switch below turns it on again.
        other->SetDecodeEnbale(0);
    }
    target->SetDecodeEnbale(enable ? 1 : 0);
    if (!m_VideoCallBack.IsSet() && !(Later() && IsExistCallback())) {
        // In both branches the switch-off comes before the switch-on, so when sub and main are the
        // same session it ends up decoding.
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
    // 0 is no force, 1 main, 2 sub; a sub request without a separate sub becomes 1. Only the
    // choice is stored here: SetDecodeEnable applies it to the sessions.
    m_nForcedDecode = !force ? 0 : (main || !HasSeparateSub()) ? 1 : 2;
    return 0;
}

int CIpCamera::StartDisplay(CDisplaySink *dc, int width, int height)
{
    // The source size is the main session's at this moment, so the main stream should be open
    // before the display starts.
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
    // Without this test a shared session would be signalled twice.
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
    // A closed gate drops the frame before display, detection, snapshot and callbacks.
    if (m_nFrameGate.load() == 0)
        return 0;
    if (Later())
        return DoVideoBufferLater(frame, w, h);
    const int format = m_nOutputFormat.load();
    // The displayer draws bottom-up BGR24 of the size it was started with.
    if (format != 1)
        m_Displayer.DisplayVideoBuffer(frame, w, h);

    int r;
    {
        std::lock_guard<std::mutex> g(m_DetectorLock);
        // The detector is built for one picture size, so the first frame after FreeDetector and
        // every change of size set it up anew.
        if (m_nLastFrameWidth == 0 || w != m_nLastFrameWidth || h != m_nLastFrameHeight) {
            m_MotionDetector.Free();
            if (m_MotionDetector.Init(this, w, h, format == 1 ? 1 : 0) != 0)
                CAMERA_LOG("Init Motion Dection Fail...");
            // Stored even when Init failed, so the attempt is not repeated for each frame of the
            // same size.
            m_nLastFrameWidth = w;
            m_nLastFrameHeight = h;
        }
        r = m_MotionDetector.MotionDetectRun(frame, w, h);
    }
    const int action = m_nMotionAction.load();
    // Result 1 can take a snapshot and start a motion recording, unless a manual recording is
    // running; result 2 can only take a snapshot. Both raise the motion count by one.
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
    // Caps the count at 4: with 4 pending, a motion frame makes it 5 and this loop sets it back to
    // 4. A failed exchange reloads state, so a change by another thread is not overwritten.
    int state = m_nMotionState.load();
    while (state >= 5 && !m_nMotionState.compare_exchange_weak(state, 4)) {
    }

    WritePendingSnapshot(frame, w, h, format);

    // A frame taken by the client uses up one motion count, never going below 0: 4 becomes 3. When
    // no client took it and no decoding is forced, the count is dropped altogether.
    if (m_VideoCallBack.Call(this, frame, w, h)) {
        int s = m_nMotionState.load();
        while (s > 0 && !m_nMotionState.compare_exchange_weak(s, s - 1)) {
        }
    } else if (m_nForcedDecode.load() == 0) {
        m_nMotionState = 0;
    }
    return 0;
}

// A pending snapshot is written from this frame; a request that comes in
// meanwhile stays pending for the next one. The later form logs failures only.
void CIpCamera::WritePendingSnapshot(unsigned char *frame, int w, int h, int format)
{
    wchar_t path[256];
    unsigned serial = 0;
    {
        // Path and serial are copied under the lock and the JPEG is written without it, so a new
        // request need not wait for the file.
        std::lock_guard<std::mutex> g(m_SnapLock);
        if (!m_bSnapshotPending)
            return;
        wcscpy(path, m_wszSnapshotPath);
        serial = m_nSnapshotSerial;
    }
    if (!Later())
        CAMERA_LOG(" SaveBmp  Path:%s start ... ", WideToUtf8(path).c_str());
    if (path[0]) {
        // Output format 1 is planar I420; any other is handled as BGR with 3 bytes per pixel.
        int written = format == 1 ? SaveJpegFromI420(frame, path, w, h) : SaveJpegFromBgr(path, frame, w, h, 3);
        if (written < 0 && Later())
            WriteDebugLog("SaveJPG error : %s ", WideToUtf8(path).c_str());
        else if (written < 0)
            CAMLINK_LOG("SaveJPG error : %s ", WideToUtf8(path).c_str());
    }
    {
        std::lock_guard<std::mutex> g(m_SnapLock);
        m_tLastSnapshot = int64_t(CameraNow());
        // Only the request that was read above is cleared, and that also after a failed write or
        // an empty path. If serial 7 was read and the member is 8 by now, the newer path stays for
        // the next frame.
        if (serial == m_nSnapshotSerial) {
            m_bSnapshotPending = 0;
            m_wszSnapshotPath[0] = 0;
        }
    }
    if (!Later())
        CAMERA_LOG(" SaveBmp  end ... ");
}

// The later frame pipeline: the detector is never armed here (nothing calls
// its Init in this form), so no motion step runs; receivers are served under
// the camera lock, the exclusive callback outside it.
int CIpCamera::DoVideoBufferLater(unsigned char *frame, int w, int h)
{
    const int format = m_nOutputFormat.load();
    if (format != 1)
        m_Displayer.DisplayVideoBuffer(frame, w, h);
    {
        std::lock_guard<std::mutex> g(m_DetectorLock);
        m_nLastFrameWidth = w;
        m_nLastFrameHeight = h;
    }

    WritePendingSnapshot(frame, w, h, format);

    if (m_bPolling.load())
        CallReceivers(frame, w, h);

    bool called = false;
    try {
        called = m_VideoCallBack.Call(this, frame, w, h);
    } catch (...) {
        // A client's exception must not end the decoder thread.
        called = true;
    }
    // An exception from the client counts as a delivered frame, so it does not reset the motion
    // state.
    if (!called && m_nForcedDecode.load() == 0)
        m_nMotionState = 0;
    return 0;
}

// Under the camera lock, in slot order. A receiver may add or remove receivers
// of this camera from inside its call (the lock is recursive): a removal then
// empties its slot at once and the gap is closed when the outermost walk ends,
// so the walk never sees the table move under it.
void CIpCamera::CallReceivers(unsigned char *frame, int w, int h)
{
    IpcLock();
    // Counts nested walks, since a receiver may cause another one from inside its call; only the
    // outermost may move slots.
    m_nReceiverWalks++;
    for (int i = 0; i < kViewerSlots; i++) {
        // Taken into locals because the receiver may clear its own slot during the call.
        VideoBufCallBack handler = m_pViewerCallBack[i];
        void *user = m_pViewerUser[i];
        // In a table without gaps the first empty slot is the end; after a removal during the
        // walk, receivers may still follow it.
        if (!handler) {
            if (m_bReceiverGaps)
                continue;
            break;
        }
        if (!user)
            break;
        try {
            handler(this, user, frame, w, h);
        } catch (...) {
        }
    }
    if (--m_nReceiverWalks == 0 && m_bReceiverGaps)
        CompactReceiversLocked();
    IpcUnLock();
}

// Moves the occupied slots to the front in their order: A, empty, C becomes A, C, empty. The
// caller holds the camera lock, and no walk may be running.
void CIpCamera::CompactReceiversLocked()
{
    int to = 0;
    for (int from = 0; from < kViewerSlots; from++) {
        if (!m_pViewerCallBack[from])
            continue;
        m_pViewerCallBack[to] = m_pViewerCallBack[from];
        m_pViewerUser[to] = m_pViewerUser[from];
        to++;
    }
    // Clears the tail, where the receivers that moved forward would otherwise stand a second time.
    for (; to < kViewerSlots; to++) {
        m_pViewerCallBack[to] = nullptr;
        m_pViewerUser[to] = nullptr;
    }
    m_bReceiverGaps = false;
}

int CIpCamera::AddCallback(VideoBufCallBack handler, void *user)
{
    if (!handler)
        return -1;
    IpcLock();
    // Gaps exist only while a walk runs (a removal outside one closes its gap at
    // once). Then a new receiver goes behind the last occupied slot, so the
    // order of the calls stays the order of arrival; only a table full behind
    // a gap fills the gap.
    int slot = -1;
    if (m_bReceiverGaps) {
        int last = kViewerSlots - 1;
        while (last >= 0 && !m_pViewerCallBack[last])
            last--;
        // With A, gap, C the last occupied slot is 2 and the new receiver gets 3. If all slots are
        // empty, last ends at -1 and the slot is 0.
        slot = last + 1;
    }
    if (slot < 0 || slot >= kViewerSlots) {
        slot = -1;
        for (int i = 0; i < kViewerSlots && slot < 0; i++) {
            if (!m_pViewerCallBack[i])
                slot = i;
        }
    }
    if (slot >= 0) {
        m_pViewerCallBack[slot] = handler;
        m_pViewerUser[slot] = user;
    }
    IpcUnLock();
    if (slot < 0)
        CAMERA_LOG("AddCallback: all %d receiver slots are taken, not added", int(kViewerSlots));
    return slot >= 0 ? 0 : -1;
}

// Removes the first receiver registered with this user; one added twice needs two calls. Returns
// -1 when there is none.
int CIpCamera::RemoveCallback(void *user)
{
    int found = -1;
    IpcLock();
    for (int i = 0; i < kViewerSlots; i++) {
        if (m_pViewerCallBack[i] && m_pViewerUser[i] == user) {
            found = i;
            break;
        }
    }
    if (found >= 0) {
        m_pViewerCallBack[found] = nullptr;
        m_pViewerUser[found] = nullptr;
        m_bReceiverGaps = true;
        // The count changes only under the recursive camera lock, so a nonzero value here means
        // this call comes from inside a receiver. The gap is then left for the end of the walk.
        if (m_nReceiverWalks == 0)
            CompactReceiversLocked();
    }
    IpcUnLock();
    return found >= 0 ? 0 : -1;
}

bool CIpCamera::IsExistCallback()
{
    IpcLock();
    bool any = false;
    for (int i = 0; i < kViewerSlots && !any; i++)
        any = m_pViewerCallBack[i] != nullptr;
    IpcUnLock();
    return any;
}

int CIpCamera::SetPolling(bool on)
{
    m_bPolling = on;
    return 0;
}

// The separate sub session if it decodes, else the main one, even when the main one is not
// decoding either.
CVideoSession *CIpCamera::DecodingSession()
{
    CVideoSession *sub = m_pSubVideoSession.load();
    if (sub != &m_MainVideoSession && sub->GetDecodeEnbale() == 1)
        return sub;
    return &m_MainVideoSession;
}

float CIpCamera::getNetRate()
{
    auto *session = static_cast<CUrlVideoSession *>(DecodingSession());
    return session->GetNetRateInfo();
}

// Despite the name it reports the codec of the session that decodes, which may be the sub, as the
// later form's index.
int CIpCamera::GetMainVideoCodec()
{
    return LaterCodecIndex(DecodingSession()->GetVideoCodec());
}

int CIpCamera::SetFrameGate(int on)
{
    m_nFrameGate = on ? 1 : 0;
    return 0;
}

// Takes one off the motion count and stops at 0. The loop repeats with the reloaded value when
// another thread changed the count in between.
int CIpCamera::DecMotionCount()
{
    int s = m_nMotionState.load();
    while (s > 0 && !m_nMotionState.compare_exchange_weak(s, s - 1)) {
    }
    return 0;
}

int CIpCamera::SetRecordState(int state)
{
    m_nIndicator = state;
    return 0;
}

// Returns a copy made under the URL lock, so it stays valid when the main stream is reopened with
// another URL.
std::string CIpCamera::GetMainUrl()
{
    std::lock_guard<std::mutex> g(m_UrlLock);
    return m_szMainUrl;
}

// The form decides which callback is served; the later form's callback is not given the sample
// rate.
int CIpCamera::DoAudioBuffer(CVideoSession *, unsigned short *pcm, int sampleCount, int sampleRate)
{
    if (Later())
        m_AudioSampleCallBack.Call(this, pcm, sampleCount);
    else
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
    // The recording timer works under the camera lock, like the stop of recordings elsewhere; the
    // time manager runs after the lock is released.
    IpcLock();
    OnSaveTimer();
    IpcUnLock();
    m_TimeManager.OnTimer();
    return 0;
}

} // namespace camlink
