// The camera the motion grid page and a camera's video settings show: the
// live camera manager's camera of the channel, used as it is when its main
// stream is open already (the live page's), else made when missing and its
// main stream (and, when asked, its sub stream) opened here, on a worker so
// the page stays live. Leaving the camera closes the streams opened here
// unless another viewer (a live pane) has taken the camera since, so a
// camera the page only looked at does not decode on after it.
//
// Threads: the UI thread calls every operation; the open runs on the
// preview's own worker, joined at Leave (an open in progress gives up first).
#ifndef CLIENTCORE_MOTIONGRIDPREVIEW_H
#define CLIENTCORE_MOTIONGRIDPREVIEW_H

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace camlink {
class CIpCamera;
class CIpCameraManager;
} // namespace camlink

namespace clientcore {

class CamlinkTileCamera;
class ITileCamera;

class CMotionGridPreview {
public:
    // manager: the live camera manager; it outlives the preview.
    explicit CMotionGridPreview(camlink::CIpCameraManager *manager);
    ~CMotionGridPreview();
    CMotionGridPreview(const CMotionGridPreview &) = delete;
    CMotionGridPreview &operator=(const CMotionGridPreview &) = delete;

    // Leaves the camera before, then takes the channel's. url is called on
    // the worker (building a camera's own URL may ask the camera) and gives
    // the main stream's URL with its credentials, empty when none can be
    // built. subUrl, when given, likewise for the sub stream, opened after
    // the main one. The camera for the tile, NULL without a manager or when
    // the camera cannot be made.
    ITileCamera *Take(int channelId, const std::string &name, const std::string &ip,
                      std::function<std::string()> url, int renderMode, int smoothMode,
                      std::function<std::string()> subUrl = nullptr);
    // The tile has left the camera already (its callbacks are gone).
    void Leave();

    int ChannelId() const { return m_nChannel; }
    // The main stream was opened (or is being opened) by the page.
    bool OpenedHere() const { return m_bOpenedHere; }
    // The streams are open: the main one was at Take, or the worker has
    // opened what it was asked to (the tile starts its video again then).
    bool Ready() const { return m_bReady.load(); }

private:
    camlink::CIpCameraManager *m_pManager;
    int m_nChannel = 0;
    camlink::CIpCamera *m_pCamera = nullptr;
    std::unique_ptr<CamlinkTileCamera> m_pTileCamera;
    bool m_bOpenedHere = false;
    bool m_bSubHere = false;
    std::atomic<bool> m_bReady{false};
    std::thread m_Opener;
};

} // namespace clientcore

#endif
