// The client's two camera managers (live panes and playback panes) and the
// 2 ms pacing of the live one, as the program's start and exit make and end
// them. The start-up calls StartCameraManagers before any camera or player is
// made; the exit calls StopCameraManagers after the frame's threads are gone.
#ifndef CLIENTCORE_CAMERAMANAGERS_H
#define CLIENTCORE_CAMERAMANAGERS_H

namespace camlink {
class CIpCameraManager;
}

namespace clientcore {

// Start-up steps 8 and 9: sets the library's process-wide form for this
// program, makes the live manager and then the playback manager, and starts the
// 2 ms timer that calls SendVideoCond on the live manager. 0; -1 when they
// exist already or the timer does not start (the managers are removed again).
int StartCameraManagers();

// Exit steps 1 and 2: stops the timer, deletes every live camera and then
// every playback camera, then both managers. Safe when nothing was started.
void StopCameraManagers();

// NULL before the start and after the exit.
camlink::CIpCameraManager *LiveCameraManager();
camlink::CIpCameraManager *PlayCameraManager();

// The local settings' smooth mode, applied to the live cameras.
void ApplySmoothMode(int mode);

} // namespace clientcore

#endif
