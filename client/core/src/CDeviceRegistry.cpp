/*
 * Keeps the device tree in memory: groups list server ids, servers carry their rows, and channels
 * refer to their server by MNvrID. Load fills it from the database, while the other methods work
 * on this copy and write nothing back. A server may be in several groups. The public methods take
 * m_Lock and the readers hand out copies, so results stay usable after the lock is released.
 */
#include "CDeviceRegistry.h"

#include <string.h>

#include <algorithm>

#include "RowList.h"
#include "CMySQLConfig.h"
#include "GroupLists.h"

namespace clientcore {

int ChannelImage(const NvrChannelRow &row)
{
    return row.MStatus == 1 ? IMAGE_CHANNEL_ON : IMAGE_CHANNEL_OFF;
}

// Reads everything into local lists first, so that slow database work does not hold the mutex and
// readers cannot see a half-filled tree. False means that at least one read failed; whatever was
// read still replaces the old content.
bool CDeviceRegistry::Load(CMySQLConfig &db)
{
    std::vector<DeviceGroup> groups;
    std::vector<DeviceServer> servers;
    std::vector<DeviceChannel> channels;
    bool ok = true;
    DBReadStatus st = DBReadStatus::Failed;
    {
        RowList list;
        db.DBGetAllGroup(-1, list.list, &st);
        for (const NvrGroupRow &g : list.Rows<NvrGroupRow>())
            groups.push_back({g.MNvrGroupID, g.MNvrGroupName, ParseIdList(g.MNvrIdList)});
    }
    ok = ok && st != DBReadStatus::Failed;
    for (int id : AllGroupServerIds(db, nullptr)) {
        NvrRow row;
        memset(&row, 0, sizeof row);
        if (db.DBGetNvrInfoByNvrID(id, &row, &st) != 0) {
            // An id without a row is skipped, and it counts as an error only if the read itself
            // failed.
            ok = ok && st != DBReadStatus::Failed;
            continue;
        }
        servers.push_back({id, row.MNvrName, row.MStatus, row});
        RowList list;
        db.DBGetNvrChannelsByNvrID(id, list.list, &st);
        ok = ok && st != DBReadStatus::Failed;
        for (const NvrChannelRow &c : list.Rows<NvrChannelRow>())
            channels.push_back({c, ChannelImage(c)});
    }
    // Declared after the lists, so the mutex is released before the old content, now in those
    // lists, is freed.
    std::lock_guard<std::mutex> hold(m_Lock);
    m_Groups.swap(groups);
    m_Servers.swap(servers);
    m_Channels.swap(channels);
    return ok;
}

// The caller must hold m_Lock and may use the pointer only while holding it, since adding or
// erasing a server can invalidate it.
DeviceServer *CDeviceRegistry::FindServerLocked(int serverId)
{
    for (DeviceServer &s : m_Servers)
        if (s.id == serverId)
            return &s;
    return nullptr;
}

void CDeviceRegistry::AddGroup(int groupId, const std::string &name)
{
    std::lock_guard<std::mutex> hold(m_Lock);
    // The id is not checked for duplicates, and the lookups by group id use the first match.
    m_Groups.push_back({groupId, name, {}});
}

bool CDeviceRegistry::RenameGroup(int groupId, const std::string &name)
{
    std::lock_guard<std::mutex> hold(m_Lock);
    for (DeviceGroup &g : m_Groups)
        if (g.id == groupId) {
            g.name = name;
            return true;
        }
    return false;
}

// The servers of the group stay in the tree. Those left without a group go only through
// DropServerIfUngrouped, so their ids must be read before this call.
bool CDeviceRegistry::RemoveGroup(int groupId)
{
    std::lock_guard<std::mutex> hold(m_Lock);
    for (auto it = m_Groups.begin(); it != m_Groups.end(); ++it)
        if (it->id == groupId) {
            m_Groups.erase(it);
            return true;
        }
    return false;
}

// Adding a server again does not list its id twice, but replaces its stored entry with the new
// one. An unknown group name changes nothing.
bool CDeviceRegistry::AddServerToGroupNamed(const std::string &groupName, const DeviceServer &server)
{
    std::lock_guard<std::mutex> hold(m_Lock);
    for (DeviceGroup &g : m_Groups)
        if (g.name == groupName) {
            if (std::find(g.servers.begin(), g.servers.end(), server.id) == g.servers.end())
                g.servers.push_back(server.id);
            if (DeviceServer *s = FindServerLocked(server.id))
                *s = server;
            else
                m_Servers.push_back(server);
            return true;
        }
    return false;
}

// Changes only the id list of this group; the server and its channels stay in the tree.
bool CDeviceRegistry::RemoveServerFromGroup(int groupId, int serverId)
{
    std::lock_guard<std::mutex> hold(m_Lock);
    for (DeviceGroup &g : m_Groups)
        if (g.id == groupId) {
            auto it = std::find(g.servers.begin(), g.servers.end(), serverId);
            if (it == g.servers.end())
                return false;
            g.servers.erase(it);
            return true;
        }
    return false;
}

bool CDeviceRegistry::MoveServer(int serverId, int oldGroupId, int newGroupId)
{
    std::lock_guard<std::mutex> hold(m_Lock);
    DeviceGroup *from = nullptr, *to = nullptr;
    for (DeviceGroup &g : m_Groups) {
        if (!from && g.id == oldGroupId)
            from = &g;
        if (!to && g.id == newGroupId)
            to = &g;
    }
    // Everything is checked before the first change, so a false result leaves the tree as it was.
    if (!from || !to)
        return false;
    auto it = std::find(from->servers.begin(), from->servers.end(), serverId);
    if (it == from->servers.end())
        return false;
    from->servers.erase(it);
    // The target may list the server already: moving 6 from group {5, 6} to group {6} leaves {5}
    // and {6}. A move within one group puts the id at the end.
    if (std::find(to->servers.begin(), to->servers.end(), serverId) == to->servers.end())
        to->servers.push_back(serverId);
    return true;
}

bool CDeviceRegistry::RenameServer(int serverId, const std::string &name)
{
    std::lock_guard<std::mutex> hold(m_Lock);
    DeviceServer *s = FindServerLocked(serverId);
    if (s)
        s->name = name;
    return s != nullptr;
}

// Replaces the row only; the name and state kept beside it have their own setters and do not
// follow the new row.
bool CDeviceRegistry::SetServerRow(int serverId, const NvrRow &row)
{
    std::lock_guard<std::mutex> hold(m_Lock);
    DeviceServer *s = FindServerLocked(serverId);
    if (!s)
        return false;
    s->row = row;
    return true;
}

bool CDeviceRegistry::SetServerState(int serverId, int state)
{
    std::lock_guard<std::mutex> hold(m_Lock);
    DeviceServer *s = FindServerLocked(serverId);
    if (s)
        s->state = state;
    return s != nullptr;
}

void CDeviceRegistry::AddChannel(const NvrChannelRow &row, int image)
{
    std::lock_guard<std::mutex> hold(m_Lock);
    for (DeviceChannel &c : m_Channels)
        if (c.row.MNvrChannelID == row.MNvrChannelID) {
            // A known channel id is replaced in place, which keeps its position in the list.
            c = {row, image};
            return;
        }
    m_Channels.push_back({row, image});
}

bool CDeviceRegistry::RemoveChannel(int channelId)
{
    std::lock_guard<std::mutex> hold(m_Lock);
    for (auto it = m_Channels.begin(); it != m_Channels.end(); ++it)
        if (it->row.MNvrChannelID == channelId) {
            m_Channels.erase(it);
            return true;
        }
    return false;
}

bool CDeviceRegistry::SetChannelImage(int channelId, int image)
{
    std::lock_guard<std::mutex> hold(m_Lock);
    for (DeviceChannel &c : m_Channels)
        if (c.row.MNvrChannelID == channelId) {
            c.image = image;
            return true;
        }
    return false;
}

// Call this after taking a server out of a group. The search and both removals share one lock, so
// no other thread can add the server to a group in between.
void CDeviceRegistry::DropServerIfUngrouped(int serverId)
{
    std::lock_guard<std::mutex> hold(m_Lock);
    for (const DeviceGroup &g : m_Groups)
        if (std::find(g.servers.begin(), g.servers.end(), serverId) != g.servers.end())
            return;
    m_Servers.erase(std::remove_if(m_Servers.begin(), m_Servers.end(),
                                   [&](const DeviceServer &s) { return s.id == serverId; }),
                    m_Servers.end());
    m_Channels.erase(std::remove_if(m_Channels.begin(), m_Channels.end(),
                                    [&](const DeviceChannel &c) { return c.row.MNvrID == serverId; }),
                     m_Channels.end());
}

std::vector<DeviceGroup> CDeviceRegistry::Groups()
{
    std::lock_guard<std::mutex> hold(m_Lock);
    return m_Groups;
}

// A null out makes this a plain test for existence, and out is left untouched if the server is
// unknown.
bool CDeviceRegistry::Server(int serverId, DeviceServer *out)
{
    std::lock_guard<std::mutex> hold(m_Lock);
    DeviceServer *s = FindServerLocked(serverId);
    if (s && out)
        *out = *s;
    return s != nullptr;
}

std::vector<DeviceChannel> CDeviceRegistry::Channels(int serverId)
{
    std::lock_guard<std::mutex> hold(m_Lock);
    std::vector<DeviceChannel> out;
    for (const DeviceChannel &c : m_Channels)
        if (c.row.MNvrID == serverId)
            out.push_back(c);
    return out;
}

bool CDeviceRegistry::Channel(int channelId, DeviceChannel *out)
{
    std::lock_guard<std::mutex> hold(m_Lock);
    for (const DeviceChannel &c : m_Channels)
        if (c.row.MNvrChannelID == channelId) {
            if (out)
                *out = c;
            return true;
        }
    return false;
}

// For a server in several groups the first one in list order is returned, and -1 if no group lists
// it.
int CDeviceRegistry::GroupOfServer(int serverId)
{
    std::lock_guard<std::mutex> hold(m_Lock);
    for (const DeviceGroup &g : m_Groups)
        if (std::find(g.servers.begin(), g.servers.end(), serverId) != g.servers.end())
            return g.id;
    return -1;
}

} // namespace clientcore
