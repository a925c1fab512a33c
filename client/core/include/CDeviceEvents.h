// Changes of the device registry (groups, servers, channels) and the camera
// events that the pages show, as queued signals. Emitted on the
// device-service thread only, in the order the registry changed.
#ifndef CDEVICEEVENTS_H
#define CDEVICEEVENTS_H

#include <QObject>
#include <QString>

#include "ClientEventTypes.h"

namespace clientcore {

class CDeviceEvents : public QObject {
    Q_OBJECT
public:
    explicit CDeviceEvents(QObject *parent = nullptr);

signals:
    void groupAdded(int groupId, QString name);
    void groupRenamed(int groupId, QString name);
    void groupRemoved(int groupId);
    void serverAdded(int groupId, int serverId, QString name);
    void serverRenamed(int serverId, QString name);
    void serverRemoved(int groupId, int serverId);
    void serverMoved(int serverId, int oldGroupId, int newGroupId);
    // image: 1 channel on, 4 off, 2 stream failed, 3 alarm.
    void channelAdded(NvrChannelRow row, int image);
    void channelRemoved(int serverId, int channelId);
    void channelImage(int channelId, int image);
    // The view's device notifications: 3 a channel changed (Live page), 4 a
    // channel was read again (Live, Playback, Map).
    void deviceNotify(int code, int channelId);
    void cameraAlarm(int channelId, int on);                 // WM_CAMERA_ALARM
    void recordState(int channelId, int state);              // WM_RECORD_STATE
    void restoreViewStream(int id);                          // WM_RESTORE_VIEW_STREAM
    // The reload's question: the server's cameras have changed (once per burst).
    void reloadNotice(int serverId, QString text);
    // A server's cameras were read again (the Config page's server page reloads).
    void serverCamerasReloaded(int serverId);
};

} // namespace clientcore

#endif
