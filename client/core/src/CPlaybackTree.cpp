/*
 * Keeps the playback device tree in memory: the local root with its backups first, then groups
 * holding servers holding cameras. Parents own their children, while parent links and search
 * results are plain pointers that die with the node. Build fills the tree, UpdateTreeCtrl then
 * patches it from device notifications, and the ticks decide which cameras GetCheckedCameras hands
 * out. A server listed in two groups has a node in each, so updates look up nodes by kind and id
 * and change every match. m_DvrStatusList remembers servers that went off line with their cameras
 * still in the tree, which decides how they come back.
 */
#include "CPlaybackTree.h"

#include <string.h>

#include <algorithm>
#include <functional>

#include "CPlaybackSource.h"

namespace clientcore {

namespace {

// Visits each node before its children. The callback may change a node's fields but must not add
// or remove nodes, since the loops hold iterators into the child vectors.
void Walk(const std::vector<std::unique_ptr<PlayTreeNode>> &nodes, const std::function<void(PlayTreeNode *)> &f)
{
    for (const auto &n : nodes) {
        f(n.get());
        Walk(n->children, f);
    }
}

void SetSubtree(PlayTreeNode *node, bool on)
{
    for (auto &c : node->children) {
        c->checked = on;
        SetSubtree(c.get(), on);
    }
}

} // namespace

CPlaybackTree::CPlaybackTree(CPlaybackSource &source, PlayTreeHost *host) : m_Source(source), m_pHost(host) {}

PlayTreeNode *CPlaybackTree::Add(PlayTreeNode *parent, PlayTreeNode::Kind kind, const std::string &text, int data,
                                 int icon)
{
    auto node = std::make_unique<PlayTreeNode>();
    node->kind = kind;
    node->text = text;
    node->data = data;
    node->icon = icon;
    node->parent = parent;
    // Taken before the move empties the unique_ptr. The node stays at its heap address when the
    // vector grows, so this pointer and the children's parent links hold until the node is erased.
    PlayTreeNode *raw = node.get();
    (parent ? parent->children : m_Roots).push_back(std::move(node));
    return raw;
}

void CPlaybackTree::Build(const std::string &localRootText)
{
    m_Roots.clear();
    m_DvrStatusList.clear();
    // Has to be the first root, because RebuildLocalFiles and SetLocalRootText look for it at
    // index 0.
    Add(nullptr, PlayTreeNode::LocalRoot, localRootText, -1, PLAY_ICON_LOCAL);
    RebuildLocalFiles();
    for (const DeviceGroup &g : m_Source.Groups()) {
        PlayTreeNode *group = Add(nullptr, PlayTreeNode::Group, g.name, g.id, PLAY_ICON_GROUP);
        for (int id : g.servers) {
            DeviceServer s;
            if (!m_Source.Server(id, &s))
                continue;
            // State 0 is off and -1 is off line; any other value gets the normal icon, and just
            // those servers have their cameras loaded here. A server built as off line is not put
            // in m_DvrStatusList, so its first online event takes the path that loads the cameras.
            int icon = s.state == 0 ? PLAY_ICON_SERVER_OFF : s.state == -1 ? PLAY_ICON_SERVER_OFFLINE : PLAY_ICON_SERVER;
            PlayTreeNode *server = Add(group, PlayTreeNode::Server, s.name, id, icon);
            if (icon == PLAY_ICON_SERVER)
                AddCameras(server);
            server->expanded = true;
        }
        group->expanded = true;
    }
}

void CPlaybackTree::RebuildLocalFiles()
{
    if (m_Roots.empty() || m_Roots[0]->kind != PlayTreeNode::LocalRoot)
        return;
    PlayTreeNode *local = m_Roots[0].get();
    local->children.clear();
    std::vector<ImportRow> imports;
    // The result is not checked: after a failed read the root simply shows the rows that arrived,
    // possibly none.
    m_Source.Imports(&imports);
    for (const ImportRow &r : imports) {
        PlayTreeNode *backup = Add(local, PlayTreeNode::Backup, r.MDevName, r.MImportID, PLAY_ICON_BACKUP);
        // The two levels carry different ids: the backup node holds the import id, its span the
        // device id, which GetCheckedCameras later returns.
        Add(backup, PlayTreeNode::Span, std::string(r.MStartTime) + " ~ " + r.MEndTime, r.MDevID, PLAY_ICON_SPAN);
        backup->expanded = true;
    }
    local->expanded = true;
}

void CPlaybackTree::SetLocalRootText(const std::string &text)
{
    if (!m_Roots.empty() && m_Roots[0]->kind == PlayTreeNode::LocalRoot)
        m_Roots[0]->text = text;
}

// Appends without looking for existing nodes, so a server that already has cameras must go through
// RemoveCameras first. New cameras take over the server's tick.
void CPlaybackTree::AddCameras(PlayTreeNode *server)
{
    if (!m_Source.HasServerDB(server->data, false))
        return;
    for (const NvrChannelRow &row : m_Source.Channels(server->data)) {
        IpcDevInfo ipc;
        // Read through the shared handle: a camera the server no longer
        // records (MEnable other than 1) is not shown.
        if (m_Source.ServerCamera(server->data, row.MNvrIpcID, &ipc) != 0 || ipc.MEnable != 1)
            continue;
        PlayTreeNode *cam = Add(server, PlayTreeNode::Camera, ipc.MIPCName, row.MNvrChannelID,
                                row.MStatus == 1 ? PLAY_ICON_CAMERA : PLAY_ICON_CAMERA_OFF);
        cam->row = row;
        cam->checked = server->checked;
    }
}

void CPlaybackTree::RemoveCameras(PlayTreeNode *server)
{
    // Playback is stopped before the nodes are cleared, since the camera ids are read from them.
    // The host may be null.
    for (auto &c : server->children)
        if (m_pHost)
            m_pHost->StopPlayOfIpc(c->row.MNvrIpcID, server->data);
    server->children.clear();
}

// ---- ticks --------------------------------------------------------------------------------

void CPlaybackTree::UpdateAncestors(PlayTreeNode *node)
{
    // Climbs to the root, ticking each parent if at least one of its children is ticked. With two
    // cameras ticked, clearing one leaves the server ticked; clearing the second clears the server
    // too, and then its group unless another server there is ticked.
    for (PlayTreeNode *child = node, *parent = node->parent; parent; child = parent, parent = parent->parent) {
        bool any = child->checked;
        for (auto &c : parent->children)
            any = any || c->checked;
        parent->checked = any;
    }
}

void CPlaybackTree::SetCheck(PlayTreeNode *node, bool on)
{
    if (!node)
        return;
    // The node's own tick must be set first, because UpdateAncestors works upwards from it.
    node->checked = on;
    SetSubtree(node, on);
    UpdateAncestors(node);
}

void CPlaybackTree::ToggleCheck(PlayTreeNode *node)
{
    if (node)
        SetCheck(node, !node->checked);
}

int CPlaybackTree::GetCheckedCount() const
{
    int n = 0;
    Walk(m_Roots, [&](PlayTreeNode *p) {
        // Counts leaves only: a ticked group with one server and two ticked cameras gives 2, not
        // 4.
        if ((p->kind == PlayTreeNode::Camera || p->kind == PlayTreeNode::Span) && p->checked)
            n++;
    });
    return n;
}

std::vector<CameraPair> CPlaybackTree::GetCheckedCameras() const
{
    // Backups are collected apart so that they follow the server cameras, with -1 in place of a
    // server id. Camera 7 ticked on server 3 and a span of device 5 give {3, 7}, {-1, 5}.
    std::vector<CameraPair> out, backups;
    for (const auto &root : m_Roots) {
        if (root->kind == PlayTreeNode::LocalRoot) {
            for (const auto &b : root->children)
                for (const auto &span : b->children)
                    if (span->checked)
                        backups.push_back({-1, span->data});
            continue;
        }
        if (root->data < 1)
            continue;
        for (const auto &server : root->children) {
            DeviceServer s;
            // The state is asked from the source now, not taken from the icon, so ticked cameras
            // of a server that is not in state 1 or has no connection are left out.
            if (!m_Source.Server(server->data, &s) || s.state != 1 || !m_Source.HasServerDB(server->data, true))
                continue;
            for (const auto &cam : server->children)
                if (cam->checked)
                    out.push_back({server->data, cam->row.MNvrIpcID});
        }
    }
    out.insert(out.end(), backups.begin(), backups.end());
    return out;
}

// ---- device events --------------------------------------------------------------------------

std::vector<PlayTreeNode *> CPlaybackTree::Find(PlayTreeNode::Kind kind, int data) const
{
    // Ids are unique at most within a kind, since data holds a group, server, channel, import or
    // device id depending on the node. Hence both are compared.
    std::vector<PlayTreeNode *> out;
    Walk(m_Roots, [&](PlayTreeNode *p) {
        if (p->kind == kind && p->data == data)
            out.push_back(p);
    });
    return out;
}

std::vector<PlayTreeNode *> CPlaybackTree::CamerasOf(PlayTreeNode *server) const
{
    std::vector<PlayTreeNode *> out;
    for (auto &c : server->children)
        out.push_back(c.get());
    return out;
}

void CPlaybackTree::RefreshChannelStatus(PlayTreeNode *cam)
{
    NvrChannelRow row;
    // An unchanged status leaves the icon alone, so an alarm icon survives a repeated report.
    // Otherwise any nonzero status is stored as 1, the value the alarm and icon setters test for.
    if (!m_Source.Channel(cam->row.MNvrChannelID, &row) || row.MStatus == cam->row.MStatus)
        return;
    if (row.MStatus != 0) {
        cam->icon = PLAY_ICON_CAMERA;
        cam->row.MStatus = 1;
    } else {
        cam->icon = PLAY_ICON_CAMERA_OFF;
        cam->row.MStatus = 0;
    }
}

void CPlaybackTree::DropOffline(int serverId)
{
    m_DvrStatusList.erase(std::remove(m_DvrStatusList.begin(), m_DvrStatusList.end(), serverId),
                          m_DvrStatusList.end());
}

// The id is a server id for the server codes and a channel id for the two channel codes, where the
// server is found through the channel's row. Unknown codes are ignored.
void CPlaybackTree::UpdateTreeCtrl(int code, int id)
{
    switch (code) {
    case DEV_NOTIFY_SERVER_CAMERAS_ENABLED:
        for (PlayTreeNode *server : Find(PlayTreeNode::Server, id)) {
            if (!m_Source.HasServerDB(id, false))
                break;
            for (auto &cam : server->children)
                RefreshChannelStatus(cam.get());
        }
        break;
    case DEV_NOTIFY_CHANNEL_ENABLED: {
        NvrChannelRow row;
        if (!m_Source.Channel(id, &row) || !m_Source.HasServerDB(row.MNvrID, false))
            break;
        for (PlayTreeNode *server : Find(PlayTreeNode::Server, row.MNvrID))
            for (auto &cam : server->children)
                if (cam->row.MNvrChannelID == id)
                    RefreshChannelStatus(cam.get());
        break;
    }
    case DEV_NOTIFY_CHANNEL_CHANGED: {
        NvrChannelRow row;
        if (!m_Source.Channel(id, &row) || !m_Source.HasServerDB(row.MNvrID, false))
            break;
        IpcDevInfo ipc;
        if (m_Source.ServerCamera(row.MNvrID, row.MNvrIpcID, &ipc) != 0)
            break;
        // Collected over all matching nodes so that the channel row is written once, even if the
        // server sits in two groups, and not at all when only the name changed.
        bool streamChanged = false;
        for (PlayTreeNode *server : Find(PlayTreeNode::Server, row.MNvrID))
            for (auto &cam : server->children)
                if (cam->row.MNvrIpcID == row.MNvrIpcID) {
                    cam->text = ipc.MIPCName;
                    if (cam->row.MStreamMode != ipc.MStreamType) {
                        cam->row.MStreamMode = ipc.MStreamType;
                        streamChanged = true;
                    }
                }
        if (streamChanged) {
            // The panes' streams follow with the panes' video.
            row.MStreamMode = ipc.MStreamType;
            m_Source.WriteChannel(row);
        }
        break;
    }
    case DEV_NOTIFY_SERVER_OFFLINE: {
        // Every item of the server: one in two groups shows the same state in both.
        std::vector<PlayTreeNode *> items = Find(PlayTreeNode::Server, id);
        // A server without a node is not remembered as off line, so m_DvrStatusList holds only
        // servers whose cameras were in the tree.
        if (items.empty())
            break;
        if (std::find(m_DvrStatusList.begin(), m_DvrStatusList.end(), id) == m_DvrStatusList.end())
            m_DvrStatusList.push_back(id);
        for (PlayTreeNode *server : items) {
            server->icon = PLAY_ICON_SERVER_OFFLINE;
            for (auto &cam : server->children)
                if (cam->row.MStatus != 0)
                    cam->icon = PLAY_ICON_CAMERA_LOST;
        }
        // The first item is enough here: its copies in other groups stand for the same cameras,
        // and each stream needs stopping once.
        for (auto &cam : items[0]->children)
            if (m_pHost)
                m_pHost->StopPlayOfIpc(cam->row.MNvrIpcID, id);
        break;
    }
    case DEV_NOTIFY_SERVER_DISABLED:
        // Forgetting the off-line mark matters because the cameras are removed below: with the
        // mark left, the next online event would only restore the icon and the server would stay
        // empty.
        DropOffline(id);
        for (PlayTreeNode *server : Find(PlayTreeNode::Server, id)) {
            server->icon = PLAY_ICON_SERVER_OFF;
            RemoveCameras(server);
            server->expanded = false;
        }
        break;
    case DEV_NOTIFY_SERVER_ONLINE: {
        std::vector<PlayTreeNode *> items = Find(PlayTreeNode::Server, id);
        if (items.empty())
            break;
        if (std::find(m_DvrStatusList.begin(), m_DvrStatusList.end(), id) != m_DvrStatusList.end()) {
            // Back from off line: the items kept their cameras; their icons
            // come back through the connection reports.
            DropOffline(id);
            for (PlayTreeNode *server : items)
                server->icon = PLAY_ICON_SERVER;
            break;
        }
        for (PlayTreeNode *server : items) {
            server->icon = PLAY_ICON_SERVER;
            DeviceServer s;
            if (!m_Source.Server(id, &s) || !m_Source.HasServerDB(id, false))
                break;
            server->text = s.name;
            // Switched on again: its cameras are built anew.
            RemoveCameras(server);
            AddCameras(server);
            server->expanded = true;
        }
        break;
    }
    case DEV_NOTIFY_SERVER_RENAMED:
        for (const auto &root : m_Roots) {
            if (root->kind != PlayTreeNode::Group)
                continue;
            // An id of -1 updates all servers. The flag carries a failed lookup out of the inner
            // loop, so the whole pass ends there and later servers keep their text.
            bool stop = false;
            for (auto &server : root->children) {
                if (id != -1 && server->data != id)
                    continue;
                DeviceServer s;
                if (!m_Source.Server(server->data, &s) || !m_Source.HasServerDB(server->data, false)) {
                    stop = true;
                    break;
                }
                server->text = s.name;
                server->expanded = true;
            }
            if (stop)
                break;
        }
        break;
    default:
        break;
    }
}

void CPlaybackTree::DeleteCameraFromTree(int channelId)
{
    for (PlayTreeNode *cam : Find(PlayTreeNode::Camera, channelId)) {
        auto &siblings = cam->parent->children;
        // Saved before the erase, which frees cam. The remaining search results stay valid because
        // each node is its own allocation.
        PlayTreeNode *server = cam->parent;
        siblings.erase(std::remove_if(siblings.begin(), siblings.end(),
                                      [cam](const std::unique_ptr<PlayTreeNode> &n) { return n.get() == cam; }),
                       siblings.end());
        // Any remaining child will do to recompute the server and its group: deleting the one
        // ticked camera of two clears the server's tick. With no child left there is nothing to
        // compute from, so the tick is cleared by hand.
        if (!server->children.empty())
            UpdateAncestors(server->children[0].get());
        else {
            server->checked = false;
            UpdateAncestors(server);
        }
    }
}

bool CPlaybackTree::SetCameraAlarmState(int channelId, int on)
{
    bool changed = false;
    for (PlayTreeNode *cam : Find(PlayTreeNode::Camera, channelId)) {
        // Cameras that are not in status 1 keep their icon, and so do those whose server has no
        // connection. True means an icon was assigned, even if it was the same one.
        if (cam->row.MStatus != 1 || !m_Source.HasServerDB(cam->row.MNvrID, true))
            continue;
        cam->icon = on == 1 ? PLAY_ICON_CAMERA_ALARM : PLAY_ICON_CAMERA;
        changed = true;
    }
    return changed;
}

void CPlaybackTree::SetCameraStatusIcon(int channelId, int icon)
{
    for (PlayTreeNode *cam : Find(PlayTreeNode::Camera, channelId)) {
        // Alarm and off icons take precedence over a status icon; the alarm icon goes away through
        // SetCameraAlarmState with a value other than 1, for instance.
        if (cam->row.MStatus != 1 || cam->icon == icon || cam->icon == PLAY_ICON_CAMERA_ALARM ||
            cam->icon == PLAY_ICON_CAMERA_OFF)
            continue;
        cam->icon = icon;
    }
}

} // namespace clientcore
