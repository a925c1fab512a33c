// Checks of the fields a playback request or control carries. A request names
// a client's pane (view index), never a player slot: the slot is the server's.
#ifndef PLAYBACK_REQUEST_H
#define PLAYBACK_REQUEST_H

// Panes a client may play in: 16 single, 4 synchronised.
#define PLAYBACK_SINGLE_VIEWS 16
#define PLAYBACK_SYNC_VIEWS 4
// Cameras one synchronised request may carry.
#define PLAYBACK_SYNC_MAX_CAMERAS 4

bool IsSingleViewIndex(int view);
bool IsSyncViewIndex(int view);
// The number of entries of a synchronised request to act on: above 4 is taken
// as 4; 0 or below gives -1 (the request is refused and not answered).
int SyncCameraCount(int count);

// Whether a player is sought for a position this many seconds into its file.
// The file reader lands a seek on a 5 s multiple of at least 5 s, so a
// position in the first 5 s plays from the file's start instead.
bool NeedsSeek(int secondsIntoFile);

#endif
