#include "LiveMedia.h"

namespace camkit {

// This build of the library has no live play or local playback exports: no
// login ever has live play on or holds a player, so there is no camera to open,
// stop or delete and no camera manager to take.

bool LiveMediaStart()
{
    return true;
}

void LiveMediaReconnect(const CameraLoginSlot &)
{
}

void LiveMediaRelease(const CameraLoginSlot &)
{
}

void LiveMediaStop()
{
}

} // namespace camkit
