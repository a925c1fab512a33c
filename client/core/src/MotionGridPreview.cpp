/*
 * Lends one camera at a time to a preview, using its main stream if that is already running and
 * otherwise opening it on a worker thread. Take first ends the previous loan through Leave, then
 * returns a tile camera that may not have a picture yet; m_bReady tells when the streams are open.
 * Leave joins the worker before it touches the streams, and closes only what this object opened
 * and nobody else shows.
 */
#include "MotionGridPreview.h"

#include <QString>

#include "CLiveConnect.h"
#include "CamlinkTileCamera.h"
#include "ClientDebugPrint.h"
#include "IpCamera.h"
#include "IpCameraManager.h"

namespace clientcore {

CMotionGridPreview::CMotionGridPreview(camlink::CIpCameraManager *manager) : m_pManager(manager) {}

CMotionGridPreview::~CMotionGridPreview()
{
    Leave();
}

ITileCamera *CMotionGridPreview::Take(int channelId, const std::string &name, const std::string &ip,
                                      std::function<std::string()> url, int renderMode, int smoothMode,
                                      std::function<std::string()> subUrl)
{
    // Also joins an earlier opener: assigning a new thread to m_Opener while it is still joinable
    // would terminate the program.
    Leave();
    if (!m_pManager)
        return nullptr;
    camlink::CIpCamera *camera = m_pManager->GetIpCamera(channelId);
    if (!camera)
        camera = AddTileCamera(m_pManager, channelId, QString::fromUtf8(name.c_str()).toStdWString().c_str(),
                               ip.c_str());
    if (!camera)
        return nullptr;
    m_nChannel = channelId;
    m_pCamera = camera;
    m_pTileCamera.reset(new CamlinkTileCamera(camera));
    // The live page's open stream is used as it is; a stream that ended is
    // opened again here, as one that never was.
    if (camera->IsMainVideoOpenSuc() && !camera->IsMainVideoFinish()) {
        m_bReady = true;
        return m_pTileCamera.get();
    }
    // Set before the worker starts, so Leave runs its closing calls even if the opening failed
    // halfway.
    m_bOpenedHere = true;
    m_bSubHere = subUrl != nullptr;
    camera->SetSmoothStream(smoothMode);
    // The worker gets a pointer to m_bReady and the raw camera pointer, so both must outlive it;
    // the join in Leave, which the destructor also calls, ensures this for m_bReady.
    std::atomic<bool> *ready = &m_bReady;
    m_Opener = std::thread([camera, channelId, url, subUrl, renderMode, ready] {
        const std::string text = url ? url() : std::string();
        // On this return and the next one m_bReady stays false, although the caller already holds
        // the tile camera.
        if (text.empty() || text.size() > LIVE_URL_MAX_BYTES) {
            ClientDebugPrint(1, "preview: channel %d has no main stream URL that can be opened", channelId);
            return;
        }
        if (camera->OpenMainStreamVideo(text.c_str(), renderMode) != 0) {
            ClientDebugPrint(1, "preview: channel %d: the main stream does not open", channelId);
            return;
        }
        if (subUrl) {
            // An over-long sub URL leaves the camera on its main stream.
            const std::string sub = subUrl();
            camera->OpenSubStreamVideo(sub.size() > LIVE_URL_MAX_BYTES ? "" : sub.c_str(), renderMode);
        }
        *ready = true;
    });
    return m_pTileCamera.get();
}

void CMotionGridPreview::Leave()
{
    if (!m_pCamera)
        return;
    if (m_Opener.joinable()) {
        // The closing mark is up only while the join waits; it is taken down again because the
        // camera stays in the manager and can be opened later.
        m_pCamera->SetClosing(true);
        m_Opener.join();
        m_pCamera->SetClosing(false);
    }
    // A live pane that binds the camera meanwhile registers a callback: the
    // stream is the live page's then and stays.
    if (m_bOpenedHere && !m_pCamera->HasVideoBufCallBack() && !m_pCamera->IsExistCallback()) {
        // Display stops first, then the sub stream closes if one was asked for, and the main
        // stream goes last.
        m_pCamera->StopDisplay();
        if (m_bSubHere)
            m_pCamera->CloseSubStreamVideo();
        m_pCamera->CloseMainStreamVideo();
        ClientDebugPrint(1, "preview: channel %d closed, nobody else shows it", m_nChannel);
    }
    m_pTileCamera.reset();
    m_pCamera = nullptr;
    m_nChannel = 0;
    m_bOpenedHere = false;
    m_bSubHere = false;
    m_bReady = false;
}

} // namespace clientcore
