// The live page's camera objects as the connection check, the view loading
// and the removals use them: one camera per channel id in the live camera
// manager. LiveCameraLayerOf adapts camlink's manager; tests put a fake one
// behind the interface.
//
// A camera pointer stays valid until DelCamera of its id; only the live
// page's workers add and delete, and they delete a camera only after every
// tile has left it and no open of it is in progress.
#ifndef CLIENTCORE_LIVECAMERALAYER_H
#define CLIENTCORE_LIVECAMERALAYER_H

#include <memory>
#include <string>

namespace camlink {
class CIpCameraManager;
}

namespace clientcore {

class ILiveCamera {
public:
    virtual ~ILiveCamera() = default;
    virtual int SetSmoothStream(int mode) = 0;
    virtual bool IsMainVideoOpenSuc() = 0;
    virtual bool IsMainVideoFinish() = 0;
    // Blocks until the stream is open (0) or has failed (-1).
    virtual int OpenMainStreamVideo(const char *url, int renderMode) = 0;
    // The sub stream is a session of its own and open.
    virtual bool IsSubOwnVideoOpen() = 0;
    virtual bool IsSubVideoFinish() = 0;
    virtual int OpenSubStreamVideo(const char *url, int renderMode) = 0;
    // Every recording stopped (mask 7), the display stopped, sub then main closed.
    virtual void CloseStreams() = 0;
    // The page is going: an open in progress gives up at once; opens fail
    // until cleared. Any thread.
    virtual void SetClosing(bool on) = 0;
    // The storage pass's: recording reasons in mask stopped (their file
    // closed with its length); flag 1 blocks every recording start, 0 allows
    // it again; the camera's folder becomes folder/ORV Client/name+id (a local
    // '/' folder, mode 1).
    virtual int StopSaveAvi(int mask) = 0;
    virtual int ResetSaveAvi(int flag) = 0;
    virtual int SetSaveDir(const std::string &folder, int mode) = 0;
};

class ILiveCameraLayer {
public:
    virtual ~ILiveCameraLayer() = default;
    // NULL when the channel has no camera object.
    virtual ILiveCamera *GetCamera(int channelId) = 0;
    // name UTF-8. 0, or -1 when it cannot be made (an existing one is kept: 0).
    virtual int AddCamera(int channelId, const std::string &name, const std::string &ip) = 0;
    virtual int DelCamera(int channelId) = 0;
};

// Over a camlink manager (the live one at run time); manager outlives the layer.
std::unique_ptr<ILiveCameraLayer> LiveCameraLayerOf(camlink::CIpCameraManager *manager);

} // namespace clientcore

#endif
