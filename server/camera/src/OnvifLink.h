// Inside the camera module: how every ONVIF use here reaches a camera, its
// state kept in the module, and the camera's own CGI for the overlay.
#ifndef SERVERCAMERA_ONVIF_LINK_H
#define SERVERCAMERA_ONVIF_LINK_H

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "CIPCControlModule.h"
#include "ClientProtocol.h"
#include "DBRecords.h"
#include "cv_common.h"
#include "onvifcore.h"

// The module's ONVIF state.
struct CIPCControlModule::OnvifState {
    // The PTZ cache: the last camera the PTZ and picture controls connected
    // to, its service addresses and media profile. Control thread only;
    // emptied on a camera change and after any failed call.
    int ptzCameraId = 0;
    Qm_Namespace ptzCaps{};
    Media ptzMedia{};
    // Serialises the replacement of a camera's information rows (the
    // ONVIF-info thread, a camera start and the reconnect pass may load one
    // camera at once).
    std::mutex infoLock;
    // The credential-check worker, started by Init and joined by Uninit.
    cv_thread_t *checkThread = nullptr;
};

namespace camera {

// The device and media services of one camera.
struct OnvifLink {
    std::string deviceUrl, user, password;
    Qm_Namespace caps{};
    std::unique_ptr<CDeviceMgr> device;
    std::unique_ptr<CMedia> media;
};

enum class LinkResult {
    Ok,          // the capabilities were read
    Refused,     // the camera answered, with a fault
    Silent,      // the camera could not be reached or did not answer
};

// CDeviceMgr on the device service address with the credentials and its
// capabilities into link->caps (cleared when they could not be read).
LinkResult ConnectDevice(OnvifLink *link, const std::string &deviceUrl, const char *user, const char *password);

// CMedia on the media service address and Init_Media (an authenticated
// GetProfiles); when that fails, once more on the device service address.
// 0 when one of them succeeded.
int OpenMedia(OnvifLink *link);

// One GET of the camera's CGI for the overlay (agent "qmbrowser", 2.5 s to
// connect and 2.5 s in all, the credentials by HTTP authentication): the body
// (at most maxBytes) into reply. 1 once the transfer could be set up, also when
// it then failed (ok false); -1 when it could not be.
int CameraCgiGet(const std::string &url, const char *user, const char *password, size_t maxBytes,
                 std::string *reply, bool *ok);

// The overlay of the maker's series (a model "RE-Z<n>") through its CGI, for
// an information row of the camera: read into the row (main or sub stream), or
// the request's overlay written and taken into the row once the camera took
// it. 1 once the HTTP transfer was set up (also when it then failed), -1 for
// another camera or when it could not be set up.
int GetMainOsdFromCamera(IpcStreamInfo *info);
int GetSubOsdFromCamera(IpcStreamInfo *info);
int SetOsdToCamera(const VideoEncoderRecord *request, IpcStreamInfo *info);

// An information row's stream fields from a media profile: the encoding
// number, "%d*%d", frame rate, bit rate and the encoder token.
void FillStreamInfoFromEncoder(IpcStreamInfo *info, const Media &profile);

// A value in a query: RFC 3986's unreserved characters stay, every other byte
// becomes %XX (credentials and texts cannot end their value).
std::string QueryValue(const char *text);

} // namespace camera

#endif
