// The one device tree every page shows: groups, the servers of each group in
// list order, each server's channels, with the items' images. Changed by the
// device service, which announces each change on CDeviceEvents, and by the
// live page's device notifications (icons, names, a disabled server's
// channels), whose tree is a view of it; pages read copies.
#ifndef CDEVICEREGISTRY_H
#define CDEVICEREGISTRY_H

#include <mutex>
#include <string>
#include <vector>

#include "DBRecords.h"

namespace clientcore {

class CMySQLConfig;

// Item images, as the trees draw them.
enum DeviceImage {
    IMAGE_SERVER = 0,
    IMAGE_CHANNEL_ON = 1,
    IMAGE_CHANNEL_FAILED = 2,
    IMAGE_CHANNEL_ALARM = 3,
    IMAGE_CHANNEL_OFF = 4,
    IMAGE_GROUP = 7,
};

struct DeviceGroup {
    int id;
    std::string name;
    std::vector<int> servers;        // server ids in list order
};

struct DeviceServer {
    int id;
    std::string name;
    int state;                       // 1 connected, -1 disconnected, 0 disabled
    NvrRow row;                      // its qmnvr row as last read (address, RTSP account)
};

struct DeviceChannel {
    NvrChannelRow row;
    int image;
};

// The image of a new channel item: on or off by its MStatus.
int ChannelImage(const NvrChannelRow &row);

class CDeviceRegistry {
public:
    // Everything from the local database: all groups of all users, their
    // servers and the servers' channels. False when a read failed (what
    // was read stays).
    bool Load(CMySQLConfig &db);

    // ---- changes (the device service's thread) ---------------------------------
    void AddGroup(int groupId, const std::string &name);
    bool RenameGroup(int groupId, const std::string &name);
    bool RemoveGroup(int groupId);
    // Under the first group of that name; false when there is none.
    bool AddServerToGroupNamed(const std::string &groupName, const DeviceServer &server);
    bool RemoveServerFromGroup(int groupId, int serverId);
    bool MoveServer(int serverId, int oldGroupId, int newGroupId);
    bool RenameServer(int serverId, const std::string &name);
    bool SetServerState(int serverId, int state);
    // The server's row read again (a modified server).
    bool SetServerRow(int serverId, const NvrRow &row);
    void AddChannel(const NvrChannelRow &row, int image);
    bool RemoveChannel(int channelId);
    bool SetChannelImage(int channelId, int image);
    // Forgets a server that is in no group any more, with its channels.
    void DropServerIfUngrouped(int serverId);

    // ---- copies for readers -------------------------------------------------------
    std::vector<DeviceGroup> Groups();
    bool Server(int serverId, DeviceServer *out);
    std::vector<DeviceChannel> Channels(int serverId);
    bool Channel(int channelId, DeviceChannel *out);
    // The first group that lists the server, -1 when none does.
    int GroupOfServer(int serverId);

private:
    DeviceServer *FindServerLocked(int serverId);

    std::mutex m_Lock;   // guards the three lists
    std::vector<DeviceGroup> m_Groups;
    std::vector<DeviceServer> m_Servers;
    std::vector<DeviceChannel> m_Channels;
};

} // namespace clientcore

#endif
