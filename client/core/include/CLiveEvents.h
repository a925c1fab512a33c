// What the live page hears from the core: removals carried out from its
// removal queue and the state of channels whose stream URL was asked for.
#ifndef CLIVEEVENTS_H
#define CLIVEEVENTS_H

#include <QObject>

#include "ClientEventTypes.h"

namespace clientcore {

enum LiveStorageState { STORAGE_NO_ROOM = 0, STORAGE_MOVED = 1, STORAGE_ALLOWED = 2 };

class CLiveEvents : public QObject {
    Q_OBJECT
public:
    explicit CLiveEvents(QObject *parent = nullptr);

signals:
    // WM_LIVE_REMOVE_DEVICE: kind 1 a channel, 0 a server, -1 a group.
    void liveRemoveDevice(int kind, int id);
    // WM_LIVE_CHANNEL_STATE: 1 stream running, 2 failed or not reachable.
    void liveChannelState(int state, int channelId);
    // WM_RESTORE_VIEW_STREAM (to the frame): a channel's main stream opened
    // again; extra screens' panes of it choose their stream again.
    void restoreViewStream(int channelId);
    // The alarm screen's: a camera alarmed, or its alarm ended.
    void motionAlarm(int channelId);
    void removePendingAlarm(int channelId);
    // WM_USER+304 from an alarm tile that stopped showing the channel: the
    // live pane of the channel chooses its stream again.
    void alarmTileStopped(int channelId);
    // Sent on the UI thread before a removed channel's camera object goes:
    // the windows that view it let it go now.
    void channelRemoving(int channelId);
    // The storage pass's low-space warning (0x800 on, 0x700 off) for the
    // live toolbar: the record root's drive letter and the threshold in MB.
    void storageWarning(int on, int driveLetter, int thresholdMb);
    // The storage pass stopped and blocked every recording: STORAGE_MOVED
    // when recording moved to another location, STORAGE_NO_ROOM when no
    // location has room; STORAGE_ALLOWED once recording is allowed again.
    void storageRecording(int state);
    // WM_LIVE_REOPEN_STREAMS from a camera page once a camera's video
    // settings closed: the live page reopens its occupied panes' streams.
    void liveReopenStreams();
};

} // namespace clientcore

#endif
