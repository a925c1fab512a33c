// The live-video and local-playback side of the logins: camlink's cameras and
// players behind the live play and playback exports. The frame calls these with
// no lock of the login table held.
#pragma once

#include "SdkState.h"

namespace camkit {

// Qm_Sdk_Init: takes the camera media library's camera manager; false when
// there is none.
bool LiveMediaStart();

// The watchdog, every 500 ms, for each login with live play on: opens or
// reopens its stream.
void LiveMediaReconnect(const CameraLoginSlot &slot);

// A login was freed (logout, a failed login, an address change, the library's
// end): stops its live play and its player and deletes its camera. slot is the
// login as it was before its slot was zeroed.
void LiveMediaRelease(const CameraLoginSlot &slot);

// Qm_Sdk_Destroy, once the watchdog has stopped: deletes every camera.
void LiveMediaStop();

} // namespace camkit
