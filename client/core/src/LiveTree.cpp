#include "LiveTree.h"

#include <ctype.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "CDeviceRegistry.h"
#include "CMainFrame.h"
#include "CMySQLConfig.h"
#include "ClientDebugPrint.h"
#include "RowList.h"

namespace clientcore {

int LiveServerIcon(int state)
{
    if (state == 0)
        return LIVE_ICON_SERVER_OFF;
    if (state == -1)
        return LIVE_ICON_SERVER_OFFLINE;
    return LIVE_ICON_SERVER;
}

std::vector<LiveFavorite> ReadLiveFavorites(CMySQLConfig &db)
{
    std::vector<LiveFavorite> out;
    RowList list;
    db.DBGetAllFavorites(-1, list.list);
    for (const FavoritesRow &f : list.Rows<FavoritesRow>())
        out.push_back({f.MFavoritesID, f.MFavoritesName});
    std::sort(out.begin(), out.end(), [](const LiveFavorite &a, const LiveFavorite &b) { return a.id < b.id; });
    return out;
}

std::vector<LiveTreeNode> BuildLiveTree(CDeviceRegistry &registry, const std::vector<LiveFavorite> &favorites,
                                        int currentFavorite, const std::string &rootText)
{
    std::vector<LiveTreeNode> roots;
    LiveTreeNode favRoot{LiveNodeKind::FavoritesRoot, -1, rootText, LIVE_ICON_FAVORITES, true, {}};
    for (const LiveFavorite &f : favorites)
        favRoot.children.push_back({LiveNodeKind::Favorite, f.id, f.name,
                                    f.id == currentFavorite ? LIVE_ICON_FAVORITE_SHOWN : LIVE_ICON_FAVORITE, false,
                                    {}});
    roots.push_back(std::move(favRoot));
    for (const DeviceGroup &group : registry.Groups()) {
        LiveTreeNode g{LiveNodeKind::Group, group.id, group.name, LIVE_ICON_GROUP, true, {}};
        for (int serverId : group.servers) {
            DeviceServer server;
            if (!registry.Server(serverId, &server))
                continue;
            LiveTreeNode s{LiveNodeKind::Server, serverId, server.name, LiveServerIcon(server.state), true, {}};
            if (server.state != 0)
                for (const DeviceChannel &c : registry.Channels(serverId))
                    s.children.push_back({LiveNodeKind::Camera, c.row.MNvrChannelID, c.row.MNvrIpcName, c.image,
                                          false, {}});
            g.children.push_back(std::move(s));
        }
        roots.push_back(std::move(g));
    }
    return roots;
}

// ---- notifications ----------------------------------------------------------------------------

std::vector<NvrChannelRow> CLiveTreeState::EnabledChannels(int serverId)
{
    std::vector<NvrChannelRow> out;
    RowList list;
    m_Frame.LocalDB().DBGetNvrChannelsByNvrID(serverId, list.list);
    std::lock_guard<std::recursive_mutex> hold(m_Frame.Databases().Lock());
    CServerDatabases::Handle db = m_Frame.GetServerDB(serverId, 1);
    if (!db)
        return out;
    for (const NvrChannelRow &c : list.Rows<NvrChannelRow>()) {
        IpcDevInfo camera;
        memset(&camera, 0, sizeof camera);
        if (db->DBGetIpcByID(c.MNvrIpcID, &camera) == 0 && camera.MEnable == 1)
            out.push_back(c);
    }
    return out;
}

// A channel row read again after its MStatus may have changed (1 and 2).
void CLiveTreeState::ChannelSwitched(const NvrChannelRow &stored)
{
    CDeviceRegistry &registry = m_Frame.Registry();
    NvrChannelRow row;
    memset(&row, 0, sizeof row);
    if (m_Frame.LocalDB().DBGetNvrChannelByID(stored.MNvrChannelID, &row) != 0)
        return;
    const int id = row.MNvrChannelID;
    bool disabled = false;
    if ((row.MStatus == 1) != (stored.MStatus == 1)) {
        NvrChannelRow copy = stored;
        m_Frame.Retries().SetRetryNum(id, 0);
        if (row.MStatus == 1) {
            copy.MStatus = 1;
            registry.AddChannel(copy, LIVE_ICON_CAMERA);
            m_Host.AddCamera(id, row.MNvrIpcName, row.MNvrIpcIp);
        } else {
            copy.MStatus = 0;
            registry.AddChannel(copy, LIVE_ICON_CAMERA_OFF);
            disabled = true;
        }
    }
    m_Host.ReleaseElsewhere(id);
    if (m_Host.PaneStreamType(id) < 0) {
        ClientDebugPrint(1, "=====NOTIFY:View is NULL.====");
        return;
    }
    if (disabled)
        m_Host.ClearPane(id);
    else
        m_Host.SetPaneTitle(id, row.MNvrIpcName);
}

void CLiveTreeState::ChannelChanged(int channelId)
{
    CDeviceRegistry &registry = m_Frame.Registry();
    DeviceChannel changed;
    if (!registry.Channel(channelId, &changed))
        return;
    for (const DeviceChannel &c : registry.Channels(changed.row.MNvrID)) {
        if (c.row.MNvrIpcID != changed.row.MNvrIpcID)
            continue;
        IpcDevInfo camera;
        memset(&camera, 0, sizeof camera);
        {
            std::lock_guard<std::recursive_mutex> hold(m_Frame.Databases().Lock());
            CServerDatabases::Handle db = m_Frame.GetServerDB(c.row.MNvrID, 1);
            if (!db || db->DBGetIpcByID(c.row.MNvrIpcID, &camera) != 0)
                continue;
        }
        const int id = c.row.MNvrChannelID;
        NvrChannelRow row = c.row;
        const int paneStream = m_Host.PaneStreamType(id);
        if (paneStream < 0)
            ClientDebugPrint(1, "=====NOTIFY:View is NULL.====");
        if (paneStream >= 0 && row.MStreamMode != camera.MStreamType) {
            row.MStreamMode = camera.MStreamType;
            m_Host.RestartPane(id, camera.MStreamType, row.MAudio != 0);
        }
        snprintf(row.MNvrIpcName, sizeof row.MNvrIpcName, "%s", camera.MIPCName);
        m_Frame.LocalDB().DBModifyNvrChannelByID(id, &row);
        registry.AddChannel(row, c.image);
        if (paneStream >= 0)
            m_Host.SetPaneTitle(id, camera.MIPCName);
        m_Host.RenameCamera(id, camera.MIPCName);
    }
}

void CLiveTreeState::ServerDisabled(int serverId)
{
    CDeviceRegistry &registry = m_Frame.Registry();
    m_Frame.UnInitServerMutual(serverId);
    m_Offline.erase(std::remove(m_Offline.begin(), m_Offline.end(), serverId), m_Offline.end());
    registry.SetServerState(serverId, 0);
    for (const DeviceChannel &c : registry.Channels(serverId)) {
        const int id = c.row.MNvrChannelID;
        m_Host.ReleaseElsewhere(id);
        m_Frame.Retries().SetRetryNum(id, 0);
        // The channel's favourites items stay: loading skips disabled channels.
        if (m_Host.PaneStreamType(id) >= 0)
            m_Host.ClearPane(id);
        registry.RemoveChannel(id);
    }
    SetServerChannelsStatus(serverId, 0);
}

void CLiveTreeState::ServerOnline(int serverId)
{
    CDeviceRegistry &registry = m_Frame.Registry();
    m_Frame.InitServerMutual(serverId);
    registry.SetServerState(serverId, 1);
    auto offline = std::find(m_Offline.begin(), m_Offline.end(), serverId);
    if (offline != m_Offline.end()) {
        // Back after going off line: the frame rebuilds its cameras.
        m_Offline.erase(offline);
        m_Frame.Devices().ReloadDevInfo(serverId);
        return;
    }
    NvrRow server;
    memset(&server, 0, sizeof server);
    if (m_Frame.LocalDB().DBGetNvrInfoByNvrID(serverId, &server) == 0) {
        registry.SetServerRow(serverId, server);
        registry.RenameServer(serverId, server.MNvrName);
    }
    for (const NvrChannelRow &c : EnabledChannels(serverId))
        registry.AddChannel(c, ChannelImage(c));
}

void CLiveTreeState::MarkOfflineServers()
{
    CDeviceRegistry &registry = m_Frame.Registry();
    for (const DeviceGroup &g : registry.Groups())
        for (int serverId : g.servers) {
            DeviceServer server;
            if (!registry.Server(serverId, &server) || server.state != -1)
                continue;
            for (const DeviceChannel &c : registry.Channels(serverId))
                if (c.image == LIVE_ICON_CAMERA)
                    registry.SetChannelImage(c.row.MNvrChannelID, LIVE_ICON_CAMERA_FAILED);
        }
}

bool CLiveTreeState::NotifyDeviceChange(int code, int id)
{
    CDeviceRegistry &registry = m_Frame.Registry();
    switch (code) {
    case 1:
        for (const DeviceChannel &c : registry.Channels(id))
            ChannelSwitched(c.row);
        return true;
    case 2: {
        DeviceChannel c;
        if (registry.Channel(id, &c))
            ChannelSwitched(c.row);
        return true;
    }
    case 4:
        ChannelChanged(id);
        return true;
    case 5:
        if (std::find(m_Offline.begin(), m_Offline.end(), id) == m_Offline.end())
            m_Offline.push_back(id);
        registry.SetServerState(id, -1);
        for (const DeviceChannel &c : registry.Channels(id)) {
            if (c.row.MStatus != 1)
                continue;
            registry.SetChannelImage(c.row.MNvrChannelID, LIVE_ICON_CAMERA_FAILED);
            m_Host.ClearAlarmMarks(c.row.MNvrChannelID);
        }
        return true;
    case 6:
        ServerDisabled(id);
        return true;
    case 7:
        ServerOnline(id);
        return true;
    case 8: {
        std::vector<int> servers;
        for (const DeviceGroup &g : registry.Groups())
            for (int s : g.servers)
                if (id == -1 || s == id)
                    servers.push_back(s);
        for (int s : servers) {
            NvrRow row;
            memset(&row, 0, sizeof row);
            if (m_Frame.LocalDB().DBGetNvrInfoByNvrID(s, &row) == 0)
                registry.RenameServer(s, row.MNvrName);
        }
        return true;
    }
    default:
        return true;   // 3 and unknown codes: a repaint
    }
}

int CLiveTreeState::SetServerChannelsStatus(int serverId, int status)
{
    CMySQLConfig &db = m_Frame.LocalDB();
    RowList list;
    if (db.DBGetNvrChannelsByNvrID(serverId, list.list) != 0)
        return -1;
    int changed = 0;
    for (NvrChannelRow row : list.Rows<NvrChannelRow>()) {
        if (status == 1 && row.MStatus != 1 && db.DBGetActiveNvrChannelCount() >= LIVE_MAX_ENABLED_CHANNELS)
            break;
        row.MStatus = status;
        row.MViewIndex = 0;
        if (db.DBModifyNvrChannelByID(row.MNvrChannelID, &row) == 0)
            changed++;
    }
    return changed;
}

int CLiveTreeState::FlipChannelStatus(int channelId)
{
    CMySQLConfig &db = m_Frame.LocalDB();
    NvrChannelRow row;
    memset(&row, 0, sizeof row);
    if (db.DBGetNvrChannelByID(channelId, &row) != 0)
        return -1;
    if (row.MStatus == 0 && db.DBGetActiveNvrChannelCount() >= LIVE_MAX_ENABLED_CHANNELS)
        return -2;
    row.MStatus = row.MStatus == 0 ? 1 : 0;
    return db.DBModifyNvrChannelByID(channelId, &row) == 0 ? 0 : -1;
}

int CLiveTreeState::FlipServerStatus(int serverId)
{
    CMySQLConfig &db = m_Frame.LocalDB();
    NvrRow row;
    memset(&row, 0, sizeof row);
    if (db.DBGetNvrInfoByNvrID(serverId, &row) != 0)
        return -1;
    row.MStatus = row.MStatus != 0 ? 0 : 1;
    return db.DBModifyNvrInfoByNvrID(serverId, &row) == 0 ? row.MStatus : -1;
}

// ---- menus ----------------------------------------------------------------------------------------

const char *LiveTreeMenuName(LiveNodeKind kind)
{
    switch (kind) {
    case LiveNodeKind::FavoritesRoot:
        return "LIVEFAVGROUPPOPMENU";
    case LiveNodeKind::Favorite:
        return "LIVEFAVORITESPOPMENU";
    case LiveNodeKind::Server:
        return "LIVEDVRPOPMENU";
    case LiveNodeKind::Camera:
        return "LIVEDEVICEPOPMENU";
    default:
        return "LIVEGROUPPOPMENU";
    }
}

std::vector<LiveTreeMenuItem> LiveTreeMenuItems(const LiveTreeMenuInput &in)
{
    const bool online = in.serverState == 1;
    switch (in.kind) {
    case LiveNodeKind::FavoritesRoot:
        return {{LIVE_CMD_ADD_FAVORITES, "&Add To Favorites", true, false, LiveRight::Client},
                {LIVE_CMD_FAVORITES_MANAGEMENT, "Favorites &Management", true, false, LiveRight::Client}};
    case LiveNodeKind::Favorite:
        return {{LIVE_CMD_PLAY_FAVORITES, "&Play Favorites", true, false, LiveRight::None},
                {LIVE_CMD_RENAME_FAVORITES, "Re&name Favorites", true, false, LiveRight::Client},
                {LIVE_CMD_DELETE_FAVORITES, "&Delete Favorites", true, false, LiveRight::Client},
                {LIVE_CMD_SAVE_FAVORITES, "&Save Favorites", !in.favoriteShownUnchanged, false, LiveRight::Client},
                {LIVE_CMD_SAVE_FAVORITES_AS, "Save &As...", true, false, LiveRight::Client}};
    case LiveNodeKind::Server:
        return {{LIVE_CMD_SERVER_CONFIG, "&Server Config", online, false, LiveRight::ClientAndServer},
                {LIVE_CMD_CAMERA_ONLINE, "Camera Online", online, false, LiveRight::ClientAndServer},
                {LIVE_CMD_SERVER_INFO, "Server &Infomation", true, false, LiveRight::Client},
                {LIVE_CMD_ENABLE_SERVER, "&Enable Server", true, in.serverState != 0, LiveRight::Client},
                {LIVE_CMD_ENABLE_CAMERAS, "&Enable Cameras", online, false, LiveRight::Client},
                {LIVE_CMD_DISABLE_CAMERAS, "&Unable Cameras", online, false, LiveRight::Client},
                {LIVE_CMD_SERVER_PLAY_ALL, "Play All", online, false, LiveRight::None},
                {LIVE_CMD_SERVER_STOP_ALL, "Stop All", online, false, LiveRight::None}};
    case LiveNodeKind::Camera:
        return {{LIVE_CMD_ENABLE_CAMERA, "&Enable", online, in.channelStatus != 0, LiveRight::Client},
                {LIVE_CMD_PLAY_CAMERA, "&Play", online, false, LiveRight::None},
                {LIVE_CMD_STOP_CAMERA, "St&op", online, false, LiveRight::None},
                {LIVE_CMD_BROWSE_WEB, "&Browsing Web", true, false, LiveRight::None},
                {LIVE_CMD_CAMERA_INFO, "&Camera Information", online, false, LiveRight::ClientAndServer}};
    default:
        return {{LIVE_CMD_SERVER_CONFIG, "Server &Management", true, false, LiveRight::None},
                {LIVE_CMD_SERVER_ONLINE, "&Server Online", true, false, LiveRight::Client},
                {LIVE_CMD_GROUP_PLAY_ALL, "&Play All", true, false, LiveRight::None},
                {LIVE_CMD_GROUP_STOP_ALL, "S&top All", true, false, LiveRight::None}};
    }
}

// ---- Browsing Web ------------------------------------------------------------------------------

namespace {

bool HostLabel(const std::string &label)
{
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-')
        return false;
    for (unsigned char ch : label)
        if (!isalnum(ch) && ch != '-')
            return false;
    return true;
}

} // namespace

std::string LiveWebAddress(const std::string &ip)
{
    std::string host = ip;
    const size_t colon = ip.find(':');
    if (colon != std::string::npos) {
        const std::string port = ip.substr(colon + 1);
        if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos ||
            atoi(port.c_str()) < 1 || atoi(port.c_str()) > 65535)
            return "";
        host = ip.substr(0, colon);
    }
    if (host.empty() || host.size() > 253)
        return "";
    // Dotted labels; an all-digit form must be a whole IPv4 address.
    std::vector<std::string> labels;
    size_t start = 0;
    while (true) {
        const size_t dot = host.find('.', start);
        labels.push_back(host.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
        if (dot == std::string::npos)
            break;
        start = dot + 1;
    }
    const bool numeric = host.find_first_not_of("0123456789.") == std::string::npos;
    if (numeric) {
        if (labels.size() != 4)
            return "";
        for (const std::string &l : labels)
            if (l.empty() || l.size() > 3 || atoi(l.c_str()) > 255)
                return "";
    } else {
        for (const std::string &l : labels)
            if (!HostLabel(l))
                return "";
    }
    return "http://" + ip;
}

} // namespace clientcore
