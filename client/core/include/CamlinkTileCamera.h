// The one place where the client's tiles meet the camera library: a camera
// and a file player of camlink in the form the tiles call (TileCamera.h), and
// the wide-name camera creation. The library in this tree has one video
// callback per camera and no extra-viewer table: the adapter keeps the 16
// extra viewers and the exclusive viewer itself and registers one dispatcher
// with the camera. The library's later interface keeps that table itself;
// moving to it changes this file and its source only.
#ifndef CLIENTCORE_CAMLINKTILECAMERA_H
#define CLIENTCORE_CAMLINKTILECAMERA_H

#include <wchar.h>

#include <atomic>
#include <memory>
#include <mutex>

#include "CallbackSlot.h"
#include "TileCamera.h"

namespace camlink {
class CIpCamera;
class CIpCameraManager;
class CRecordPlayer;
} // namespace camlink

namespace clientcore {

class CamlinkTileCamera : public ITileCamera {
public:
    // camera is not owned and outlives the adapter.
    explicit CamlinkTileCamera(camlink::CIpCamera *camera);
    ~CamlinkTileCamera() override;
    CamlinkTileCamera(const CamlinkTileCamera &) = delete;
    CamlinkTileCamera &operator=(const CamlinkTileCamera &) = delete;

    camlink::CIpCamera *Camera() const { return m_pCamera; }
    // The state the server reported for the camera (-1, 2 or 4).
    void SetRecordState(int state) { m_nRecordState = state; }

    int SetVideoBufCallBack(TileVideoCallBack callback, void *user) override;
    int SetAudioBufCallBack(TileAudioCallBack callback, void *user) override;
    bool HasVideoBufCallBack() override;
    int AddCallback(TileVideoCallBack callback, void *user) override;
    int RemoveCallback(void *user) override;
    bool IsExistCallback() override;
    int SetDecodeEnable(bool main, bool enable) override;
    bool IsSingleStream() override;
    int SetFrameGate(bool on) override;
    bool IsMainVideoFinish() override;
    int GetMotionCount() override;
    bool DecMotionCount() override;
    int GetRecordState() override { return m_nRecordState.load(); }
    int GetCameraId() override;
    std::string GetIpText() override;
    std::string GetMainUrl() override;
    float getNetRate() override;
    int GetMainVideoCodec() override;
    int SetSmoothStream(int mode) override;
    int OpenMainStreamVideo(const char *url, int outputFormat) override;
    int SetSaveDir(const std::string &folder, int mode) override;
    int StartSaveAvi(int type) override;
    int StopSaveAvi(int mask) override;
    int SaveImage(int type, int count) override;

private:
    // Called on the camera's decoder thread for every frame.
    static int DispatchVideo(void *camera, void *self, unsigned char *frame, int width, int height);
    static int DispatchAudio(void *camera, void *self, unsigned short *pcm, int count, int rate);
    // (Re)registers the video dispatcher: a close of the main stream forgets it.
    void Bind();

    camlink::CIpCamera *m_pCamera;
    // The extra viewers' table; held across their calls, so a removal waits
    // for a call in progress. Comes after the library's locks, before a tile's.
    std::recursive_mutex m_ViewerLock;
    struct Viewer {
        TileVideoCallBack callback = nullptr;
        void *user = nullptr;
    };
    Viewer m_Viewers[MAX_EXTRA_VIEWERS];
    int m_nViewers = 0;
    camlink::CallbackSlot<TileVideoCallBack> m_Exclusive;
    camlink::CallbackSlot<TileAudioCallBack> m_Audio;
    std::atomic<int> m_nRecordState{-1};
};

// A local file player in the tiles' callback forms.
class ITilePlayer {
public:
    virtual ~ITilePlayer() = default;
    // outputFormat 1 I420, 0 bottom-up BGR24. 0, or -1 when the file does not play.
    virtual int PlayFile(const char *path, int width, int height, int outputFormat) = 0;
    virtual int Stop() = 0;
    virtual int Pause() = 0;
    virtual int Resume() = 0;
    virtual int SetSpeedLevel(int level) = 0;
    virtual int SeekTime(int seconds) = 0;
    virtual int NextStep(int n, int inSeconds) = 0;
    virtual bool IsPlayFinish() = 0;
    virtual int SetVideoBufCallBack(TileVideoCallBack callback, void *user) = 0;
    virtual int SetAudioBufCallBack(TileAudioCallBack callback, void *user) = 0;
    virtual int SetSaveDir(const std::string &folder) = 0;
    virtual int SaveImage() = 0;
};
std::unique_ptr<ITilePlayer> CreateTilePlayer();

// AddIpCamera with a wide display name (UTF-8 for the library in this tree).
camlink::CIpCamera *AddTileCamera(camlink::CIpCameraManager *manager, int id, const wchar_t *name,
                                   const char *ip);

} // namespace clientcore

#endif
