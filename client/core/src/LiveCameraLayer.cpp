/*
 * Puts the camera library behind the ILiveCamera and ILiveCameraLayer interfaces. The layer finds
 * cameras by channel id in the manager and wraps each in a small adapter that forwards the calls.
 * Adapters are cached per channel under a lock, and a cached one is replaced when the manager
 * returns a different camera for its channel.
 */
#include "LiveCameraLayer.h"

#include <map>
#include <mutex>

#include <QString>

#include "IpCamera.h"
#include "IpCameraManager.h"

namespace clientcore {

namespace {

// Holds a plain pointer and does not own the camera, so it must not be used once the manager has
// deleted that camera.
class CamlinkLiveCamera : public ILiveCamera {
public:
    explicit CamlinkLiveCamera(camlink::CIpCamera *camera) : m_pCamera(camera) {}
    int SetSmoothStream(int mode) override { return m_pCamera->SetSmoothStream(mode); }
    bool IsMainVideoOpenSuc() override { return m_pCamera->IsMainVideoOpenSuc(); }
    bool IsMainVideoFinish() override { return m_pCamera->IsMainVideoFinish(); }
    int OpenMainStreamVideo(const char *url, int renderMode) override
    {
        return m_pCamera->OpenMainStreamVideo(url, renderMode);
    }
    bool IsSubOwnVideoOpen() override { return m_pCamera->IsSubOwnVideoOpen(); }
    bool IsSubVideoFinish() override { return m_pCamera->IsSubVideoFinish(); }
    int OpenSubStreamVideo(const char *url, int renderMode) override
    {
        return m_pCamera->OpenSubStreamVideo(url, renderMode);
    }
    void CloseStreams() override
    {
        // Recording and display are stopped while the streams they draw on are still open; then
        // the sub stream is closed, and the main stream last.
        m_pCamera->StopSaveAvi(camlink::SAVE_TYPE_ALL);
        m_pCamera->StopDisplay();
        m_pCamera->CloseSubStreamVideo();
        m_pCamera->CloseMainStreamVideo();
    }
    void SetClosing(bool on) override { m_pCamera->SetClosing(on); }
    int StopSaveAvi(int mask) override { return m_pCamera->StopSaveAvi(mask); }
    int ResetSaveAvi(int flag) override { return m_pCamera->ResetSaveAvi(flag); }
    int SetSaveDir(const std::string &folder, int mode) override
    {
        // The folder is taken as UTF-8 and handed over as a wide string, which keeps non-ASCII
        // folder names intact.
        return m_pCamera->SetSaveDir(QString::fromStdString(folder).toStdWString().c_str(), mode);
    }

private:
    camlink::CIpCamera *m_pCamera;
};

class CamlinkLiveCameraLayer : public ILiveCameraLayer {
public:
    explicit CamlinkLiveCameraLayer(camlink::CIpCameraManager *manager) : m_pManager(manager) {}

    // The layer owns the returned adapter. The pointer ends with DelCamera, or with a later
    // GetCamera that finds the camera gone or replaced, so callers should ask again rather than
    // keep it.
    ILiveCamera *GetCamera(int channelId) override
    {
        std::lock_guard<std::mutex> hold(m_Lock);
        camlink::CIpCamera *camera = m_pManager ? m_pManager->GetIpCamera(channelId) : nullptr;
        if (!camera) {
            m_Adapters.erase(channelId);
            return nullptr;
        }
        auto &slot = m_Adapters[channelId];
        // A channel can be deleted and added again in the manager; comparing the pointers keeps an
        // adapter from forwarding to the former camera.
        if (!slot.adapter || slot.camera != camera) {
            slot.camera = camera;
            slot.adapter.reset(new CamlinkLiveCamera(camera));
        }
        return slot.adapter.get();
    }

    int AddCamera(int channelId, const std::string &name, const std::string &ip) override
    {
        if (!m_pManager)
            return -1;
        // A channel that already exists counts as success, and its name and address stay as they
        // were.
        if (m_pManager->GetIpCamera(channelId))
            return 0;
        std::wstring wide = QString::fromUtf8(name.c_str()).toStdWString();
        return m_pManager->AddIpCamera(channelId, wide.c_str(), ip.c_str()) ? 0 : -1;
    }

    int DelCamera(int channelId) override
    {
        {
            // The adapter goes before its camera, so the cache does not hold one for a deleted
            // camera. The lock is released before the manager is called.
            std::lock_guard<std::mutex> hold(m_Lock);
            m_Adapters.erase(channelId);
        }
        return m_pManager ? m_pManager->DelIpCamera(channelId) : -1;
    }

private:
    struct Slot {
        camlink::CIpCamera *camera = nullptr;
        std::unique_ptr<CamlinkLiveCamera> adapter;
    };
    // Not owned. It may be null: lookups then give null, and adding or deleting gives -1.
    camlink::CIpCameraManager *m_pManager;
    std::mutex m_Lock;   // guards m_Adapters
    std::map<int, Slot> m_Adapters;
};

} // namespace

std::unique_ptr<ILiveCameraLayer> LiveCameraLayerOf(camlink::CIpCameraManager *manager)
{
    return std::make_unique<CamlinkLiveCameraLayer>(manager);
}

} // namespace clientcore
