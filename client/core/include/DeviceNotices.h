// What the pages that change servers and groups tell the rest of the client:
// the frame's device handlers (its device service), each posted, never
// waited for.
#ifndef CLIENTCORE_DEVICENOTICES_H
#define CLIENTCORE_DEVICENOTICES_H

#include <string>

namespace clientcore {

class IDeviceNotices {
public:
    virtual ~IDeviceNotices() = default;
    virtual void AddDevice(int serverId, int groupId) = 0;
    virtual void ModifyDevice(int serverId) = 0;
    virtual void MoveDevice(int serverId, int oldGroupId, int newGroupId) = 0;
    virtual void DeleteDevice(int serverId, int groupId) = 0;      // a server goes
    virtual void AddGroup(int groupId, const std::string &name) = 0;
    virtual void RenameGroup(int groupId, const std::string &name) = 0;
    virtual void DeleteGroup(int groupId) = 0;                     // after its servers
};

} // namespace clientcore

#endif
