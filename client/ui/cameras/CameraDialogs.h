// The camera dialogs other windows open: the camera sheet for adding and for
// editing one camera, the camera search through the server and a camera's
// video settings. The configuration, live and map pages, the favourites and
// the camera list all go through these. UI thread only; each runs modally.
#ifndef CLIENTUI_CAMERADIALOGS_H
#define CLIENTUI_CAMERADIALOGS_H

class QWidget;

namespace clientcore {
class CMainFrame;
}

namespace clientui {

class CCameraPage;
class CCameraSheet;

// The sheet's page by MIPCType: 1 ONVIF, 0 RTSP, others the maker's own.
enum CameraSheetPage { CAMERA_PAGE_ONVIF, CAMERA_PAGE_RTSP, CAMERA_PAGE_OWN };
CameraSheetPage CameraSheetPageOf(int ipcType);

// A page for the sheet, for the cameras of serverId.
CCameraPage *MakeCameraPage(CameraSheetPage kind, CCameraSheet &sheet, clientcore::CMainFrame &frame, int serverId);

// How a sheet ended: its dialog result and whether a page wrote a camera.
struct CameraSheetOutcome {
    int result = 0;       // QDialog::Accepted or Rejected
    int ipcChanged = 0;
};
// The add sheet: the own-protocol, ONVIF and RTSP pages at 0, 1 and 2, the
// first shown, with Apply.
CameraSheetOutcome RunCameraAddSheet(clientcore::CMainFrame &frame, int serverId, QWidget *parent);
// The edit sheet of one camera: only its type's page, without Apply.
CameraSheetOutcome RunCameraEditSheet(clientcore::CMainFrame &frame, int serverId, int ipcId, int ipcType,
                                      QWidget *parent);

// What follows an edit sheet opened from a page: the server's cameras read
// again and, when the sheet ended with OK or a page wrote the camera, its
// channel updated on the pages and the server told (command 10). channelId
// is the channel the page knows, used when the camera has none yet.
void AnnounceCameraEdit(clientcore::CMainFrame &frame, int serverId, int ipcId, int channelId, bool changed);

// The search for cameras on the server's network; returns when it closed.
void RunCameraSearch(clientcore::CMainFrame &frame, int serverId, QWidget *parent);
// A camera's video and on-screen text settings; returns when it closed.
void RunVideoSetting(clientcore::CMainFrame &frame, int serverId, int ipcId, QWidget *parent);

} // namespace clientui

#endif
