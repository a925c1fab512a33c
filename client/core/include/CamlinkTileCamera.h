// The one place where the client's tiles meet the camera library: a camera
// and a file player of camlink's later form (the client program's) in the
// shape the tiles call (TileCamera.h), and the wide-name camera creation. The
// library keeps the exclusive callbacks and the 16 receivers itself; clearing
// either waits for a call in progress on another thread.
#ifndef CLIENTCORE_CAMLINKTILECAMERA_H
#define CLIENTCORE_CAMLINKTILECAMERA_H

#include <wchar.h>

#include <memory>

#include "TileCamera.h"

namespace camlink {
class CIpCamera;
class CIpCameraManager;
class CRecordPlayer;
} // namespace camlink

namespace clientcore {

class CamlinkTileCamera : public ITileCamera {
public:
    // camera is not owned and outlives the adapter; made by AddTileCamera (the
    // later form).
    explicit CamlinkTileCamera(camlink::CIpCamera *camera);
    ~CamlinkTileCamera() override;
    CamlinkTileCamera(const CamlinkTileCamera &) = delete;
    CamlinkTileCamera &operator=(const CamlinkTileCamera &) = delete;

    camlink::CIpCamera *Camera() const { return m_pCamera; }
    // The state the server reported for the camera (-1, 2 or 4).
    void SetRecordState(int state);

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
    int GetRecordState() override;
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
    camlink::CIpCamera *m_pCamera;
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
    // Seconds played from the file's start; -1 when not known.
    virtual int CurrentTime() { return -1; }
    virtual int SetVideoBufCallBack(TileVideoCallBack callback, void *user) = 0;
    virtual int SetAudioBufCallBack(TileAudioCallBack callback, void *user) = 0;
    virtual int SetSaveDir(const std::string &folder) = 0;
    virtual int SaveImage() = 0;
};
std::unique_ptr<ITilePlayer> CreateTilePlayer();

// AddIpCamera with a wide display name: a camera of the later form.
camlink::CIpCamera *AddTileCamera(camlink::CIpCameraManager *manager, int id, const wchar_t *name,
                                   const char *ip);

} // namespace clientcore

#endif
