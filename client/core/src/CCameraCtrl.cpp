/*
 * Runs one video tile: it binds a camera or a local file player, receives frames through static
 * callbacks and hands the picture with its overlays to the painter. Frames enter HandleFrame,
 * which writes them into m_Slot under m_Lock; PreparePaint takes them out and works out
 * rectangles, texts, icons and status. A resize only records a stream request, which a later live
 * frame carries out. Sound goes from OnAudioFrame to a mixer source under its own m_AudioLock.
 * Callbacks are set and cleared with m_Lock released, because HandleFrame takes that mutex from
 * inside a callback.
 */
#include "CCameraCtrl.h"

#include <string.h>
#include <time.h>

#include "CAudioCamera.h"
#include "CAudioSwitch.h"
#include "CClientContext.h"
#include "CamlinkTileCamera.h"
#include "ClientDebugPrint.h"
#include "DriveMap.h"
#include "WideText.h"

namespace clientcore {

namespace {

// The process-wide values the tiles read; their defaults without a context.
double ZoomFactor()
{
    CClientContext *c = CClientContext::Get();
    return c ? c->dZoomFactor.load() : 1.0;
}

int ShowStreamInfo()
{
    CClientContext *c = CClientContext::Get();
    return c ? c->bShowStreamInfo.load() : 1;
}

int SmoothMode()
{
    CClientContext *c = CClientContext::Get();
    return c ? c->nSmoothMode.load() : 0;
}

const uint32_t kTitleColour = 0xff00ff00;
const uint32_t kStreamInfoColour = 0xff00eb00;

// Copies each wchar_t into one char32_t, which gives whole code points where wchar_t is 32 bits
// wide, as on Linux.
std::u32string ToU32(const std::string &utf8)
{
    const std::wstring w = Utf8ToWide(utf8);
    return std::u32string(w.begin(), w.end());
}

} // namespace

CCameraCtrl::CCameraCtrl(int renderMode, CAudioSwitch *mixer, QObject *parent)
    : QObject(parent), m_nRenderMode(renderMode ? 1 : 0), m_pMixer(mixer)
{
    // The grid holds characters, not numbers: '0' is an unmarked cell and '1' a marked one.
    memset(m_Grid, '0', sizeof m_Grid);
}

CCameraCtrl::~CCameraCtrl()
{
    // Clearing the flags first makes a callback that still arrives drop its data. The camera's
    // callbacks are then cleared before the picture, the player and the audio source go away.
    m_bActive = 0;
    m_bListen = 0;
    if (ITileCamera *camera = m_pCamera.load()) {
        camera->SetVideoBufCallBack(nullptr, nullptr);
        camera->SetAudioBufCallBack(nullptr, nullptr);
        // An extra viewer's registration goes too: its callback names this tile.
        camera->RemoveCallback(this);
    }
    FreeGdiRender();
    m_bGridShown = 0;
    StopPlayFile();
    RemoveAudioSource();
}

// ---- binding ---------------------------------------------------------------

void CCameraCtrl::RegisterExclusive(ITileCamera *camera)
{
    // The tile passes itself as the user pointer, which the static callbacks cast back to
    // CCameraCtrl.
    camera->SetVideoBufCallBack(&CCameraCtrl::OnVideoFrame, this);
    camera->SetAudioBufCallBack(&CCameraCtrl::OnAudioFrame, this);
}

// An exclusive attach needs a camera and registers its callbacks at once. A shared attach
// registers nothing here, since AddVideoCallback does that later, and it accepts a null camera,
// which StartVideo and AddVideoCallback check for.
int CCameraCtrl::AttachCamera(const char *url, ITileCamera *camera, int shared)
{
    if (!url || (!shared && !camera))
        return -1;
    {
        std::lock_guard<std::recursive_mutex> g(m_Lock);
        m_nZoomRefWidth = m_nClientWidth;
        m_nZoomRefHeight = m_nClientHeight;
        m_pCamera = camera;
        m_bActive = 1;
        m_nStatus = 1;
        m_bReconnecting = 0;
    }
    // Done after the mutex is released: registering enters the camera, and the lock order is
    // camera first, then tile.
    if (!shared)
        RegisterExclusive(camera);
    m_nAttachTime = int64_t(time(nullptr));
    emit statusChanged();
    return 0;
}

int CCameraCtrl::AddVideoCallback()
{
    ITileCamera *camera;
    {
        std::lock_guard<std::recursive_mutex> g(m_Lock);
        m_nZoomRefWidth = m_nClientWidth;
        m_nZoomRefHeight = m_nClientHeight;
        m_bActive = 1;
        m_nStatus = 1;
        m_bReconnecting = 0;
        camera = m_pCamera;
    }
    if (camera) {
        // Removed first, so that a repeated call does not register this tile twice.
        camera->RemoveCallback(this);
        camera->AddCallback(&CCameraCtrl::OnVideoFrame, this);
    }
    m_nAttachTime = int64_t(time(nullptr));
    emit statusChanged();
    return 0;
}

void CCameraCtrl::StartVideo(int streamMode, int shared)
{
    ITileCamera *camera;
    {
        std::lock_guard<std::recursive_mutex> g(m_Lock);
        m_nStreamMode = streamMode;
        camera = m_pCamera;
    }
    if (!camera)
        return;
    // The gate is shut during the setup and opened as the last step, once the decoder, the chosen
    // stream and the callback are in place.
    camera->SetFrameGate(false);
    const bool main = ChooseMainStream(streamMode, m_nClientWidth, camera->IsSingleStream());
    camera->SetDecodeEnable(main, true);
    {
        // The tile knows which stream it chose: a resize on the same side of
        // the width rule asks for no switch.
        std::lock_guard<std::recursive_mutex> g(m_Lock);
        // 1 stands for the main stream and 2 for the other one, in m_nCurrentStream as well as in
        // m_nSwitchRequest, where 0 means that no switch is wanted.
        m_nCurrentStream = main ? 1 : 2;
        m_nSwitchRequest = 0;
    }
    if (!shared)
        RegisterExclusive(camera);
    else
        AddVideoCallback();
    m_bFilePlay = 0;
    camera->SetFrameGate(true);
}

// Null means either no camera or an inactive tile, so after DetachCamera or StopPlayFile the Stop
// methods do nothing until the tile is made active again.
ITileCamera *CCameraCtrl::BoundActiveCamera()
{
    std::lock_guard<std::recursive_mutex> g(m_Lock);
    return m_bActive ? m_pCamera.load() : nullptr;
}

void CCameraCtrl::StopExclusive(ITileCamera *camera, int streamMode)
{
    camera->SetDecodeEnable(ChooseMainStream(streamMode, m_nClientWidth, camera->IsSingleStream()), false);
    // ReleaseStoppedPicture relies on these clears: it empties the slot on the condition that no
    // further frame can fill it again.
    camera->SetVideoBufCallBack(nullptr, nullptr);
    camera->SetAudioBufCallBack(nullptr, nullptr);
}

void CCameraCtrl::ReleaseStoppedPicture(bool reconnecting, bool listening)
{
    // The callbacks were cleared before: those clears returned after any call
    // in progress, so no frame of the camera reaches the tile any more.
    {
        std::lock_guard<std::recursive_mutex> g(m_Lock);
        m_bPictureOpen = 0;
        // HandleFrame sets status 0 with the first picture, so an exclusive tile moves to 2 only
        // if it had shown one, and a tile still at 1 stays there. On the shared path
        // RemoveVideoCallback has just set 0, so that tile gets 2 as well.
        if (m_nStatus == 0)
            m_nStatus = 2;
        m_Slot.Clear();
        if (reconnecting)
            m_bReconnecting = 1;
    }
    if (listening)
        RemoveAudioSource();
    emit statusChanged();
}

void CCameraCtrl::StopVideo(int streamMode, int shared)
{
    ITileCamera *camera = BoundActiveCamera();
    if (!camera)
        return;
    if (shared) {
        RemoveVideoCallback();
        if (!camera->HasVideoBufCallBack() && !camera->IsExistCallback())
            camera->SetDecodeEnable(true, false);
    } else {
        StopExclusive(camera, streamMode);
    }
    // A shared viewer registers no audio callback with the camera, so its stop leaves the audio
    // source alone.
    ReleaseStoppedPicture(false, !shared);
}

// Differs from an exclusive StopVideo in setting m_bReconnecting, which PreparePaint passes on to
// StatusText. AttachCamera and AddVideoCallback clear it again.
void CCameraCtrl::StopForReconnect(int streamMode)
{
    ITileCamera *camera = BoundActiveCamera();
    if (!camera)
        return;
    StopExclusive(camera, streamMode);
    ReleaseStoppedPicture(true, true);
}

void CCameraCtrl::RemoveVideoCallback()
{
    ITileCamera *camera = m_pCamera;
    if (!camera)
        return;
    camera->RemoveCallback(this);
    m_nStatus = 0;
    // Other viewers may still use this camera, so both streams are turned off only when no
    // exclusive and no shared callback is left.
    if (!camera->HasVideoBufCallBack() && !camera->IsExistCallback()) {
        camera->SetDecodeEnable(true, false);
        camera->SetDecodeEnable(false, false);
    }
}

// The callbacks are cleared and both streams stopped before Unbind drops the pointer, because
// afterwards the tile has no way to reach the camera.
int CCameraCtrl::DetachCamera()
{
    m_bActive = 0;
    if (ITileCamera *camera = m_pCamera.load()) {
        camera->SetVideoBufCallBack(nullptr, nullptr);
        camera->SetAudioBufCallBack(nullptr, nullptr);
        camera->SetDecodeEnable(true, false);
        camera->SetDecodeEnable(false, false);
    }
    return Unbind();
}

// Other tiles may be fed by the same camera, so only this tile's registration is removed and the
// exclusive callbacks stay as they are.
int CCameraCtrl::DetachSharedCamera()
{
    m_bActive = 0;
    RemoveVideoCallback();
    return Unbind();
}

// Returns the result of FreeGdiRender, so -1 means that no picture was open; the camera is unbound
// either way.
int CCameraCtrl::Unbind()
{
    {
        std::lock_guard<std::recursive_mutex> g(m_Lock);
        m_pCamera = nullptr;
    }
    const int r = FreeGdiRender();
    m_bGridShown = 0;
    m_nStatus = 0;
    emit statusChanged();
    return r;
}

// Closes the picture once: after the first call m_bPictureOpen is 0, and further calls return -1
// until HandleFrame opens a picture again. That early return also skips RemoveAudioSource, which
// is why the destructor calls it separately.
int CCameraCtrl::FreeGdiRender()
{
    {
        std::lock_guard<std::recursive_mutex> g(m_Lock);
        if (!m_bPictureOpen)
            return -1;
        m_bPictureOpen = 0;
        m_Slot.Clear();
    }
    RemoveAudioSource();
    return 0;
}

void CCameraCtrl::RemoveAudioSource()
{
    // Keeps OnAudioFrame from writing to the source while it is being taken out of the mixer. A
    // second call finds a null pointer and does nothing.
    std::lock_guard<std::mutex> g(m_AudioLock);
    if (m_pAudioSource && m_pMixer)
        m_pMixer->RemoveSource(m_pAudioSource->SlotIndex());
    m_pAudioSource = nullptr;
}

bool CCameraCtrl::IsMainVideoFinish()
{
    ITileCamera *camera = m_pCamera;
    return camera ? camera->IsMainVideoFinish() : false;
}

int CCameraCtrl::EnableAudio(int on)
{
    // Only the flag changes here; the next sound callback creates, wakes or silences the mixer
    // source accordingly.
    m_bListen = on ? 1 : 0;
    return m_bListen;
}

int CCameraCtrl::SetCameraName(const char *utf8Name)
{
    std::u32string title = ToU32(utf8Name ? utf8Name : "");
    // Cut after the conversion, so that the limit counts characters rather than UTF-8 bytes and
    // cannot split one.
    if (title.size() > 511)
        title.resize(511);
    m_Title = title;
    return 1;
}

int CCameraCtrl::SetHideStatusText(int flag)
{
    m_bHideStatus = flag;
    return 1;
}

// The tile may have been bound to another camera meanwhile, so a call for any camera but the
// current one is ignored.
void CCameraCtrl::RecheckStream(ITileCamera *camera)
{
    if (camera && camera == m_pCamera.load() && !camera->IsSingleStream())
        RequestStreamForWidth(m_nClientWidth);
}

// ---- recording and snapshots ---------------------------------------------------

bool CCameraCtrl::PicturePath()
{
    // Render mode 1 passes without an open picture, while mode 0 must have received a frame first.
    return m_nRenderMode == 1 || m_bPictureOpen;
}

// Turns the given folder into a local path, and an empty result means that it was refused. A drive
// path such as "D:\x" goes through the drive map if D is writable, and "/home/a" is taken as it
// stands, while "a/b" is refused because it is not absolute.
std::string CCameraCtrl::LocalFolder(const wchar_t *folder) const
{
    const std::string text = WideToUtf8(folder);
    if (text.size() >= 2 && text[1] == ':') {
        // A drive letter: only a mapped one that can be written into.
        if (!DriveIsWritable(text[0]))
            return std::string();
        return DriveToLocalPath(text);
    }
    // The test looks at characters and not at path parts, so "/a..b" is refused just like
    // "/a/../b".
    return !text.empty() && text[0] == '/' && text.find("..") == std::string::npos ? text : std::string();
}

int CCameraCtrl::StartSaveAvi(const wchar_t *url, const wchar_t *folder, int recordType, int folderMode)
{
    ITileCamera *camera = m_pCamera;
    if (!camera || !url || !folder || !m_bActive || !PicturePath())
        return -1;
    const std::string narrowUrl = WideToUtf8(url);
    if (narrowUrl.size() > 255)
        return -1;   // refused: a cut address would name another stream
    const std::string local = LocalFolder(folder);
    if (local.empty())
        return -1;
    // The address is used only if the camera has no main stream address yet; otherwise the
    // existing stream is kept and the given one is not applied.
    if (camera->GetMainUrl().empty()) {
        camera->SetSmoothStream(SmoothMode());
        camera->OpenMainStreamVideo(narrowUrl.c_str(), m_nRenderMode);
    }
    if (camera->SetSaveDir(local, folderMode) != 0)
        return -1;
    m_bRecording = 1;
    return camera->StartSaveAvi(recordType);
}

int CCameraCtrl::StopSaveAvi(int typeMask)
{
    ITileCamera *camera = m_pCamera;
    if (!camera)
        return -1;
    m_bRecording = 0;
    return camera->StopSaveAvi(typeMask);
}

// Source 0 takes the picture from the camera and 1 from the file player; any other value returns 0
// before the remaining checks. The type, the count and the folder mode apply to the camera only.
int CCameraCtrl::SaveImage(const wchar_t *folder, int snapshotType, int count, int folderMode, int source)
{
    if (source != 0 && source != 1)
        return 0;
    if (!folder || !m_bActive || !PicturePath())
        return -1;
    const std::string local = LocalFolder(folder);
    if (local.empty())
        return -1;
    if (source == 0) {
        ITileCamera *camera = m_pCamera;
        if (!camera || camera->SetSaveDir(local, folderMode) != 0)
            return -1;
        return camera->SaveImage(snapshotType, count);
    }
    if (!m_pPlayer || m_pPlayer->SetSaveDir(local) != 0)
        return -1;
    return m_pPlayer->SaveImage();
}

// ---- local file play ---------------------------------------------------------

int CCameraCtrl::PlayFile(const char *path, int startSeconds)
{
    if (!path)
        return -1;
    // Sound stays off for the file until EnableAudio is called again.
    m_bListen = 0;
    if (!m_pPlayer)
        m_pPlayer = CreateTilePlayer();
    // The player object is kept from an earlier play, so that play must end before the callbacks
    // and the file are replaced.
    m_pPlayer->Stop();
    // Set before the play begins, because OnPlayVideoFrame drops the frames of an inactive tile.
    m_bActive = 1;
    m_bFilePlay = 1;
    m_pPlayer->SetVideoBufCallBack(&CCameraCtrl::OnPlayVideoFrame, this);
    m_pPlayer->SetAudioBufCallBack(&CCameraCtrl::OnAudioFrame, this);
    const int r = m_pPlayer->PlayFile(path, m_nClientWidth, m_nClientHeight, m_nRenderMode);
    // A player that failed to open plays nothing and never finishes by itself.
    m_bPlayFailed = r != 0;
    if (r != 0)
        return r;
    if (startSeconds >= 1)
        m_pPlayer->SeekTime(startSeconds);
    return 0;
}

int CCameraCtrl::StopPlayFile()
{
    if (!m_pPlayer)
        return -1;
    m_pPlayer->Stop();
    // Its destructor waits for a callback in progress, which may want the tile mutex.
    std::unique_ptr<ITilePlayer> player = std::move(m_pPlayer);
    player.reset();
    m_bPlayFailed = 0;
    m_bActive = 0;
    // Done once the player is gone, so that no late frame can open the picture again.
    FreeGdiRender();
    m_bGridShown = 0;
    emit statusChanged();
    return 0;
}

int CCameraCtrl::PausePlayFile()
{
    return m_pPlayer ? m_pPlayer->Pause() : -1;
}

int CCameraCtrl::ResumePlayFile()
{
    return m_pPlayer ? m_pPlayer->Resume() : -1;
}

int CCameraCtrl::SetPlaySpeedLevel(int level)
{
    return m_pPlayer ? m_pPlayer->SetSpeedLevel(level) : -1;
}

int CCameraCtrl::SeekPlayTime(int seconds)
{
    return m_pPlayer ? m_pPlayer->SeekTime(seconds) : -1;
}

void CCameraCtrl::PlayNextStep()
{
    if (m_pPlayer)
        m_pPlayer->NextStep(1, 0);
}

int CCameraCtrl::PlayPosition()
{
    return m_pPlayer ? m_pPlayer->CurrentTime() : -1;
}

bool CCameraCtrl::IsPlayFinish()
{
    if (!m_pPlayer || m_bPlayFailed)
        return true;
    return m_pPlayer->IsPlayFinish();
}

// ---- placement -------------------------------------------------------------------

void CCameraCtrl::OnSize(int width, int height)
{
    m_nClientWidth = width;
    m_nClientHeight = height;
    // A camera with one stream shows its main stream at every width: no switch
    // (and no 10 dropped frames) for it.
    ITileCamera *camera = m_pCamera;
    if (camera && m_nStreamMode == STREAM_BY_WIDTH && !camera->IsSingleStream())
        RequestStreamForWidth(width);
}

// Records a switch only when the wanted stream differs from the current one. With stream 2
// running, a width of MAIN_STREAM_MIN_WIDTH or more requests 1, and a smaller width adds no
// request. HandleFrame carries the request out with a live frame.
void CCameraCtrl::RequestStreamForWidth(int width)
{
    std::lock_guard<std::recursive_mutex> g(m_Lock);
    if (m_nStreamMode != STREAM_BY_WIDTH)
        return;
    if (width >= MAIN_STREAM_MIN_WIDTH) {
        if (m_nCurrentStream != 1)
            m_nSwitchRequest = 1;
    } else if (m_nCurrentStream != 2) {
        m_nSwitchRequest = 2;
    }
}

// The client size is stored along with the point, because ComputeZoomCrop applies the point only
// while the tile still has that size.
void CCameraCtrl::SetZoomPoint(int x, int y, int referenceWidth, int referenceHeight)
{
    m_nZoomX = x;
    m_nZoomY = y;
    m_nZoomRefWidth = referenceWidth;
    m_nZoomRefHeight = referenceHeight;
}

int CCameraCtrl::GetDisplayRect(TileRect *out)
{
    const SlotFrame &f = m_Slot.Current();
    return clientcore::GetDisplayRect(m_nAspectMode, m_nClientWidth, m_nClientHeight, f.width, f.height, out);
}

void CCameraCtrl::ComputeZoomCrop()
{
    if (!m_bZoomActive)
        return;
    const SlotFrame &f = m_Slot.Current();
    const double factor = ZoomFactor();
    // Without magnification the crop is the whole frame, whatever size the point was taken in.
    if (factor == 1.0) {
        m_Crop = CropRect{0, 0, f.width, f.height};
        return;
    }
    // A point taken in another client size keeps the previous crop until the
    // live page takes a new one.
    if (m_nClientWidth != m_nZoomRefWidth || m_nClientHeight != m_nZoomRefHeight)
        return;
    clientcore::ComputeZoomCrop(m_nAspectMode, m_nClientWidth, m_nClientHeight, f.width, f.height, factor, m_nZoomX,
                                m_nZoomY, &m_Crop);
}

// ---- motion grid -----------------------------------------------------------------

void CCameraCtrl::SetMotionDetect(int shown, const char *grid)
{
    m_bGridShown = shown;
    // A null grid changes only the visibility and keeps the cells. Otherwise GRID_CELLS bytes are
    // read, so the caller must supply at least that many; a terminator is not needed.
    if (grid)
        memcpy(m_Grid, grid, GRID_CELLS);
}

void CCameraCtrl::FillMotionGrid(int on)
{
    memset(m_Grid, on ? '1' : '0', GRID_CELLS);
}

std::string CCameraCtrl::MotionGrid() const
{
    // The length is passed because the cells are stored without a terminator.
    return std::string(m_Grid, GRID_CELLS);
}

void CCameraCtrl::GridMouseDown(int x, int y)
{
    if (!m_bGridShown)
        return;
    m_bDragging = true;
    m_nDragX = x;
    m_nDragY = y;
}

void CCameraCtrl::GridMouseMove(int x, int y)
{
    // Without a picture or a client size there is no display rectangle to map the mouse position
    // onto.
    if (!m_bGridShown || !m_bDragging || !PicturePath() || m_nClientWidth <= 0 || m_nClientHeight <= 0)
        return;
    TileRect picture;
    GetDisplayRect(&picture);
    // Each move passes the rectangle from the press point to the pointer, not just the step since
    // the last move.
    MarkGridRect(m_Grid, picture, m_nDragX, m_nDragY, x, y);
}

void CCameraCtrl::GridMouseUp(int x, int y)
{
    if (!m_bGridShown || !m_bDragging)
        return;
    // The release point is handled as a last move while m_bDragging is still set, since
    // GridMouseMove ignores calls without it. Only then are the marks committed and the change
    // announced.
    GridMouseMove(x, y);
    m_bDragging = false;
    CommitGridMarks(m_Grid);
    emit motionGridChanged();
}

// ---- painting ------------------------------------------------------------------------

TilePaintInfo CCameraCtrl::PreparePaint(int64_t nowMs)
{
    TilePaintInfo p;
    const SlotFrame &f = m_Slot.Take();
    p.clientWidth = m_nClientWidth;
    p.clientHeight = m_nClientHeight;
    p.picture = !f.Empty();
    // A repaint of the same frame is not counted, so the rate follows new pictures and not paint
    // calls: three paints of sequence 7 count once.
    if (p.picture && f.sequence != m_nLastShownSequence) {
        m_nLastShownSequence = f.sequence;
        m_nShown++;
        m_FrameRate.Count(nowMs);
    }
    ITileCamera *camera = m_pCamera;
    const TileRect client{0, 0, p.clientWidth, p.clientHeight};
    // Full screen stretches the whole frame over the client area and leaves out the aspect mode,
    // the zoom and the grid.
    if (m_bFullScreen) {
        p.display = client;
        p.source = CropRect{0, 0, f.width, f.height};
    } else {
        p.displayResult = clientcore::GetDisplayRect(m_nAspectMode, p.clientWidth, p.clientHeight, f.width,
                                                     f.height, &p.display);
        if (m_bZoomActive && p.picture) {
            ComputeZoomCrop();
            p.source = m_Crop;
        } else {
            p.source = CropRect{0, 0, f.width, f.height};
        }
        if (m_bGridShown) {
            p.grid = true;
            p.gridCells.assign(m_Grid, GRID_CELLS);
        }
    }
    if (p.picture)
        p.source = EvenSourceRect(p.source, f.width, f.height);
    // PlayFile leaves a bound camera in place, so a camera pointer alone does not show that the
    // picture comes from it.
    const bool live = camera && !m_bFilePlay;
    p.fullRange = live && f.format == FRAME_I420 && camera->GetMainVideoCodec() == 2;

    // The overlay items, set again for this size at every paint.
    const TileRect titleBox{5, 5, p.clientWidth - 1, p.clientHeight - 1};
    m_Texts.ClearList(0);
    m_Texts.SetText(m_bFullScreen ? 3 : 2, m_Title, titleBox, 0, kTitleColour, -1, 0);
    if (ShowStreamInfo() && live && p.picture) {
        const StreamInfoLines s = MakeStreamInfo(p.display, camera->GetMainVideoCodec(), m_FrameRate.Fps(), f.width,
                                                 f.height, camera->getNetRate());
        static const int kList[StreamInfoLines::COUNT] = {4, 2, 3, 1};   // codec, resolution, rate, bitrate
        for (int i = 0; i < StreamInfoLines::COUNT; i++)
            m_Texts.SetText(4, ToU32(s.text[i]), s.box[i], 0, kStreamInfoColour, TEXT_FONT_SMALL, kList[i]);
    } else {
        // The title is in list 0 and stays; the stream lines use the lists from 1 up and would
        // otherwise remain from an earlier paint.
        for (int list = 1; list < TextItemLists::LIST_COUNT; list++)
            m_Texts.ClearList(list);
    }
    p.texts = m_Texts.InDrawOrder();

    if (p.picture) {
        // -1 stands for no record state, as for a file or a tile without a camera.
        const int flags = TileIconFlags(m_bAlarm, live ? camera->GetRecordState() : -1);
        PlaceTileIcons(p.display, flags, &p.bell, &p.record);
    }
    TileStatusView v;
    v.filePlay = m_bFilePlay;
    v.hideStatus = m_bHideStatus;
    v.pictureShown = p.picture;
    v.active = m_bActive;
    v.status = m_nStatus;
    v.reconnecting = m_bReconnecting;
    p.status = StatusText(v);
    return p;
}

// ---- frames ------------------------------------------------------------------------------

void CCameraCtrl::HandleFrame(unsigned char *frame, int width, int height, bool live)
{
    // After a switch the next 10 frames are dropped (they may still be of the old size).
    if (m_nSkip.fetch_sub(1) >= 1)
        return;
    // Stays null for a frame of the file player, which ends the method once the picture is stored.
    ITileCamera *camera = nullptr;
    int switchTo = 0;
    {
        std::lock_guard<std::recursive_mutex> g(m_Lock);
        // The callbacks read this flag without the mutex, so the tile may have been stopped since
        // then.
        if (!m_bActive)
            return;
        if (!m_Slot.Write(frame, width, height, m_nRenderMode))
            return;
        if (!m_bPictureOpen) {
            m_bPictureOpen = 1;
            m_nStatus = 0;
        }
        if (live) {
            camera = m_pCamera;
            if (camera && m_nSwitchRequest) {
                switchTo = m_nSwitchRequest;
                m_nCurrentStream = switchTo;
                m_nSkip = 10;
            } else {
                // The skip counter is lowered at every call, so it is reset here to keep it from
                // running ever further down. After a switch sets 10, ten calls see 10 down to 1
                // and return, and the eleventh sees 0 and gets this far.
                m_nSkip = -1;
            }
            m_nSwitchRequest = 0;
        }
    }
    if (!camera)
        return;
    // Calls into the camera with the tile mutex released (lock order: camera, tile).
    if (switchTo)
        camera->SetDecodeEnable(switchTo == 1, true);
    // The count may change after it is read, so the alarm is raised only if the decrement succeeds
    // as well.
    if (camera->GetMotionCount() > 0 && camera->DecMotionCount()) {
        ClientDebugPrint(1, "=====Alarm IP:%s====", camera->GetIpText().c_str());
        emit motionAlarm(camera->GetCameraId());
    }
}

// The second argument is the tile pointer given at registration, so a tile must be unregistered
// before it is destroyed.
int CCameraCtrl::OnVideoFrame(void *camera, void *tile, unsigned char *frame, int width, int height)
{
    CCameraCtrl *self = static_cast<CCameraCtrl *>(tile);
    if (!camera || !self || !self->m_bActive)
        return 0;
    self->HandleFrame(frame, width, height, true);
    return 0;
}

// Passes live as false, so that a file frame neither carries out a stream switch nor raises a
// motion alarm of a bound camera.
int CCameraCtrl::OnPlayVideoFrame(void *player, void *tile, unsigned char *frame, int width, int height)
{
    CCameraCtrl *self = static_cast<CCameraCtrl *>(tile);
    if (!player || !self || !self->m_bActive)
        return 0;
    self->HandleFrame(frame, width, height, false);
    return 0;
}

// Serves cameras and the file player alike, because the first argument is not used. The first call
// while listening only creates the source; samples are written from the next call on.
int CCameraCtrl::OnAudioFrame(void *, void *tile, unsigned short *samples, int count)
{
    CCameraCtrl *self = static_cast<CCameraCtrl *>(tile);
    if (!self)
        return 0;
    std::lock_guard<std::mutex> g(self->m_AudioLock);
    if (!self->m_bListen) {
        // The source is silenced but kept, so that listening again needs no new mixer slot.
        if (self->m_pAudioSource)
            self->m_pAudioSource->SetActive(false);
        return 0;
    }
    if (self->m_pAudioSource) {
        self->m_pAudioSource->SetActive(true);
        // The count is in 16-bit samples and the length passed on is in bytes: 160 samples make
        // 320.
        if (samples && count > 0)
            self->m_pAudioSource->Write(samples, count * 2);
        return 0;
    }
    if (!self->m_pMixer)
        return 0;
    const int slot = self->m_pMixer->FindFreeSlot();
    if (slot < 0)
        return 0;
    CAudioCamera *source = new CAudioCamera(self->m_pMixer, slot);
    source->SetActive(true);
    const int stored = self->m_pMixer->AddSource(source);
    if (stored < 0) {
        delete source;   // every slot was taken meanwhile: the tile does not listen
        return 0;
    }
    // Another tile may have taken the slot found above, so the index that AddSource reports
    // replaces it. RemoveAudioSource later frees the slot by this index.
    source->SetSlotIndex(stored);
    self->m_pAudioSource = source;
    return 0;
}

} // namespace clientcore
