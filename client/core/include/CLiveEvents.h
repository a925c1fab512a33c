// What the live page hears from the core: removals carried out from its
// removal queue and the state of channels whose stream URL was asked for.
#ifndef CLIVEEVENTS_H
#define CLIVEEVENTS_H

#include <QObject>

#include "ClientEventTypes.h"

namespace clientcore {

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
};

} // namespace clientcore

#endif
