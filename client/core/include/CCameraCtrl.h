// The video tile without its widget: the binding to a camera (exclusive or
// extra viewer) or to a local file player, the frame callbacks, the stream
// switch by width, the motion flash, listening, manual recording and
// snapshots, the connection-status states, and what a surface needs to paint
// (display rectangle, zoom crop, overlay items, icons, motion grid). The tile
// widget of client/ui owns one and paints what PreparePaint says.
//
// Threads: the UI thread (every operation unless told otherwise); the camera
// library's decoder or player thread (OnVideoFrame, OnPlayVideoFrame,
// OnAudioFrame); the live page's worker (StopForReconnect).
//
// Locks, in this order: the camera's (the library holds it around extra
// viewers' calls), then the tile mutex (recursive), then the audio lock
// (leaf). No call into a camera or a player is made with the tile mutex held:
// clearing a callback waits for a call in progress, which may be waiting for
// the tile mutex.
#ifndef CLIENTCORE_CCAMERACTRL_H
#define CLIENTCORE_CCAMERACTRL_H

#include <stdint.h>
#include <wchar.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include <QObject>

#include "FrameSlot.h"
#include "TileCamera.h"
#include "TileGeometry.h"
#include "TileOverlay.h"

class CAudioCamera;
class CAudioSwitch;

namespace clientcore {

class ITilePlayer;

// What a surface paints for one frame, computed on the UI thread.
struct TilePaintInfo {
    int clientWidth = 0, clientHeight = 0;
    bool picture = false;          // a frame is shown
    TileRect display;              // where the picture goes
    int displayResult = 0;         // 1: bars left and right
    CropRect source;               // the part of the frame drawn (even, clamped)
    bool fullRange = false;        // full-range YUV (MJPEG)
    std::vector<TextItem> texts;   // in drawing order
    IconPlace bell, record;
    bool grid = false;
    std::string gridCells;         // GRID_CELLS characters when grid
    std::string status;            // painted at (w / 2 - 16, h / 4) when not empty
};

class CCameraCtrl : public QObject {
    Q_OBJECT

public:
    // renderMode 1: the GL surface (frames asked for as I420); 0: the raster
    // surface (bottom-up BGR24). mixer: the listening mixer, NULL for none.
    explicit CCameraCtrl(int renderMode, CAudioSwitch *mixer = nullptr, QObject *parent = nullptr);
    ~CCameraCtrl() override;
    CCameraCtrl(const CCameraCtrl &) = delete;
    CCameraCtrl &operator=(const CCameraCtrl &) = delete;

    int RenderMode() const { return m_nRenderMode; }

    // ---- binding and live video ---------------------------------------------
    int AttachCamera(const char *url, ITileCamera *camera, int shared);
    int AddVideoCallback();
    void StartVideo(int streamMode, int shared);
    void StopVideo(int streamMode, int shared);
    // Also from the live page's worker thread.
    void StopForReconnect(int streamMode);
    void RemoveVideoCallback();
    int DetachCamera();
    int DetachSharedCamera();
    // Releases the picture and the listening source: 0, or -1 when no picture was open.
    int FreeGdiRender();
    bool IsMainVideoFinish();
    int EnableAudio(int on);
    int SetCameraName(const char *utf8Name);
    int SetHideStatusText(int flag);
    void SetAlarmState(int flag) { m_bAlarm = flag ? 1 : 0; }
    void RecheckStream(ITileCamera *camera);
    ITileCamera *Camera() const { return m_pCamera.load(); }

    // ---- recording and snapshots (folders in drive form "E:\..." or local '/') --
    int StartSaveAvi(const wchar_t *url, const wchar_t *folder, int recordType, int folderMode);
    int StopSaveAvi(int typeMask);
    // source 0 the live camera, 1 the played file.
    int SaveImage(const wchar_t *folder, int snapshotType, int count, int folderMode, int source);

    // ---- local file play ---------------------------------------------------
    int PlayFile(const char *path, int startSeconds);
    int StopPlayFile();
    int PausePlayFile();
    int ResumePlayFile();
    int SetPlaySpeedLevel(int level);
    int SeekPlayTime(int seconds);
    void PlayNextStep();
    bool IsPlayFinish();
    // The player's seconds from the file's start; -1 without a player.
    int PlayPosition();

    // ---- placement, set by the owning pane and the live page ---------------
    // The size handler: stores the client size and requests the stream that
    // suits it in stream mode 2.
    void OnSize(int width, int height);
    void SetAspectMode(int mode) { m_nAspectMode = mode; }
    int AspectMode() const { return m_nAspectMode; }
    void SetFullScreen(int flag) { m_bFullScreen = flag ? 1 : 0; }
    // The zoom point in client coordinates, with the client size it was taken in.
    void SetZoomPoint(int x, int y, int referenceWidth, int referenceHeight);
    void SetZoomActive(int on) { m_bZoomActive = on ? 1 : 0; }
    int GetDisplayRect(TileRect *out);
    // Updates the crop while zoom is active.
    void ComputeZoomCrop();
    CropRect ZoomCrop() const { return m_Crop; }

    // ---- motion grid -------------------------------------------------------
    void SetMotionDetect(int shown, const char *grid);
    void FillMotionGrid(int on);
    std::string MotionGrid() const;
    void GridMouseDown(int x, int y);
    void GridMouseMove(int x, int y);
    // Emits motionGridChanged at the end of a drag.
    void GridMouseUp(int x, int y);

    // ---- painting (UI thread) ----------------------------------------------
    FrameSlot &Slot() { return m_Slot; }
    // Takes the newest frame from the slot and says how to paint it; nowMs
    // counts a newly shown frame in the frame-rate window.
    TilePaintInfo PreparePaint(int64_t nowMs);
    const SlotFrame &CurrentFrame() const { return m_Slot.Current(); }
    uint64_t FramesShown() const { return m_nShown; }
    int Status() const { return m_nStatus.load(); }
    int Reconnecting() const { return m_bReconnecting.load(); }
    int Active() const { return m_bActive.load(); }

    // ---- callbacks of the camera library ------------------------------------
    static int OnVideoFrame(void *camera, void *tile, unsigned char *frame, int width, int height);
    static int OnPlayVideoFrame(void *player, void *tile, unsigned char *frame, int width, int height);
    static int OnAudioFrame(void *source, void *tile, unsigned short *samples, int count);

signals:
    // The camera reported motion (one per flashed frame); from the decoder thread.
    void motionAlarm(int cameraId);
    // A drag over the motion grid ended.
    void motionGridChanged();
    // The status changed: the owner repaints (from any thread).
    void statusChanged();

private:
    void HandleFrame(unsigned char *frame, int width, int height, bool live);
    // The camera while the tile is bound and active, else NULL.
    ITileCamera *BoundActiveCamera();
    // The exclusive viewer's stop: the stream's decoding off, both callbacks cleared.
    void StopExclusive(ITileCamera *camera, int streamMode);
    // The end of both detaches: camera forgotten, picture released, grid off, status 0.
    int Unbind();
    // After a stop: the picture released, status 0 becomes 2.
    void ReleaseStoppedPicture(bool reconnecting, bool listening);
    void RegisterExclusive(ITileCamera *camera);
    void RemoveAudioSource();
    void RequestStreamForWidth(int width);
    std::string LocalFolder(const wchar_t *folder) const;
    bool PicturePath();

    const int m_nRenderMode;
    CAudioSwitch *const m_pMixer;

    std::recursive_mutex m_Lock;               // the tile mutex
    std::atomic<ITileCamera *> m_pCamera{nullptr};
    std::unique_ptr<ITilePlayer> m_pPlayer;    // UI thread only
    std::atomic<int> m_bPlayFailed{0};
    std::atomic<int> m_bActive{0};
    std::atomic<int> m_nStreamMode{0};
    int m_nCurrentStream = 0;                  // under m_Lock
    int m_nSwitchRequest = 0;                  // under m_Lock
    std::atomic<int> m_nSkip{-1};
    std::atomic<int> m_bFilePlay{0};
    std::atomic<int64_t> m_nAttachTime{0};
    std::atomic<int> m_nStatus{1};
    std::atomic<int> m_bReconnecting{0};
    std::atomic<int> m_bHideStatus{0};
    std::atomic<int> m_bAlarm{0};
    std::atomic<int> m_bRecording{0};
    std::atomic<int> m_bPictureOpen{0};        // a frame reached the slot since the last release
    std::atomic<int> m_bListen{0};
    std::atomic<int> m_nClientWidth{0}, m_nClientHeight{0};

    // UI thread only.
    std::u32string m_Title;
    int m_nAspectMode = 0;
    int m_bFullScreen = 0;
    int m_bZoomActive = 0;
    int m_nZoomX = 0, m_nZoomY = 0, m_nZoomRefWidth = 0, m_nZoomRefHeight = 0;
    CropRect m_Crop;
    int m_bGridShown = 0;
    char m_Grid[GRID_CELLS];
    bool m_bDragging = false;
    int m_nDragX = 0, m_nDragY = 0;
    FrameRateWindow m_FrameRate;
    uint64_t m_nLastShownSequence = 0;
    uint64_t m_nShown = 0;
    TextItemLists m_Texts;

    FrameSlot m_Slot;

    std::mutex m_AudioLock;                    // guards m_pAudioSource
    CAudioCamera *m_pAudioSource = nullptr;
};

} // namespace clientcore

#endif
