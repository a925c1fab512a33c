/*
 * Bounds the pane index, camera count and file position of a playback request by plain range
 * checks without state.
 */
#include "PlaybackRequest.h"

bool IsSingleViewIndex(int view) { return view >= 0 && view < PLAYBACK_SINGLE_VIEWS; }

bool IsSyncViewIndex(int view) { return view >= 0 && view < PLAYBACK_SYNC_VIEWS; }

int SyncCameraCount(int count)
{
    if (count <= 0)
        return -1;
    return count > PLAYBACK_SYNC_MAX_CAMERAS ? PLAYBACK_SYNC_MAX_CAMERAS : count;
}

bool NeedsSeek(int secondsIntoFile) { return secondsIntoFile >= 5; }
