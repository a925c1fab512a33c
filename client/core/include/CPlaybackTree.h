// The Playback page's device tree without its window: "Local File" with the
// imported backups and their spans, then the groups with their servers and
// the cameras each server records; the items' icons and ticks; the device
// events 1..8 and the camera icons. The window shows it and passes clicks
// back. Window thread only.
#ifndef CLIENTCORE_CPLAYBACKTREE_H
#define CLIENTCORE_CPLAYBACKTREE_H

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "DBRecords.h"

namespace clientcore {

class CPlaybackSource;

// Item icons (the tree's 20 x 20 strip).
enum PlayTreeIcon {
    PLAY_ICON_SERVER = 0,
    PLAY_ICON_CAMERA = 1,
    PLAY_ICON_CAMERA_LOST = 2,
    PLAY_ICON_CAMERA_ALARM = 3,
    PLAY_ICON_CAMERA_OFF = 4,
    PLAY_ICON_SERVER_OFFLINE = 5,
    PLAY_ICON_SERVER_OFF = 6,
    PLAY_ICON_GROUP = 7,
    PLAY_ICON_LOCAL = 10,
    PLAY_ICON_BACKUP = 11,
    PLAY_ICON_SPAN = 12,
};

// The device events of the main view.
enum {
    DEV_NOTIFY_SERVER_CAMERAS_ENABLED = 1,
    DEV_NOTIFY_CHANNEL_ENABLED = 2,
    DEV_NOTIFY_LIVE_RESERVED = 3,
    DEV_NOTIFY_CHANNEL_CHANGED = 4,
    DEV_NOTIFY_SERVER_OFFLINE = 5,
    DEV_NOTIFY_SERVER_DISABLED = 6,
    DEV_NOTIFY_SERVER_ONLINE = 7,
    DEV_NOTIFY_SERVER_RENAMED = 8,
};

struct PlayTreeNode {
    enum Kind { LocalRoot, Backup, Span, Group, Server, Camera };
    Kind kind = Group;
    std::string text;          // UTF-8
    int data = 0;              // -1, MImportID, MDevID, MNvrGroupID, MNvrID, MNvrChannelID
    int icon = 0;
    bool checked = false;
    bool expanded = false;
    NvrChannelRow row{};       // camera items: the cached channel row
    PlayTreeNode *parent = nullptr;
    std::vector<std::unique_ptr<PlayTreeNode>> children;
};

// {server id, camera id}; a backup is {-1, MDevID}.
using CameraPair = std::pair<int, int>;

// What the tree's events do to the panes.
class PlayTreeHost {
public:
    virtual ~PlayTreeHost() = default;
    // Every pane showing that camera of that server stops.
    virtual void StopPlayOfIpc(int ipcId, int serverId) = 0;
};

class CPlaybackTree {
public:
    CPlaybackTree(CPlaybackSource &source, PlayTreeHost *host);

    // Builds the tree (InitTreeCtrl); localRootText is "Local File" in the
    // current language.
    void Build(const std::string &localRootText);
    const std::vector<std::unique_ptr<PlayTreeNode>> &Roots() const { return m_Roots; }
    void SetLocalRootText(const std::string &text);
    // The backups and their spans under "Local File", read again (after an
    // import or a delete).
    void RebuildLocalFiles();

    // A click on the item's label or box: the item toggles, its descendants
    // follow, its ancestors are brought up to date.
    void ToggleCheck(PlayTreeNode *node);
    void SetCheck(PlayTreeNode *node, bool on);

    int GetCheckedCount() const;
    // Ticked cameras of servers that are on line with a database, then
    // ticked backups as {-1, MDevID}; only groups with an id of 1 or more.
    std::vector<CameraPair> GetCheckedCameras() const;

    void UpdateTreeCtrl(int code, int id);
    // All camera items of that channel go (a server in two groups has two).
    void DeleteCameraFromTree(int channelId);
    bool SetCameraAlarmState(int channelId, int on);
    void SetCameraStatusIcon(int channelId, int icon);

    // Servers that went off line (m_DvrStatusList).
    const std::vector<int> &OfflineServers() const { return m_DvrStatusList; }

    // Items of one kind and data, in tree order (tests and the window).
    std::vector<PlayTreeNode *> Find(PlayTreeNode::Kind kind, int data) const;
    std::vector<PlayTreeNode *> CamerasOf(PlayTreeNode *server) const;

private:
    PlayTreeNode *Add(PlayTreeNode *parent, PlayTreeNode::Kind kind, const std::string &text, int data, int icon);
    void AddCameras(PlayTreeNode *server);
    void RemoveCameras(PlayTreeNode *server);
    void RefreshChannelStatus(PlayTreeNode *camera);
    void UpdateAncestors(PlayTreeNode *node);
    void DropOffline(int serverId);

    CPlaybackSource &m_Source;
    PlayTreeHost *m_pHost;
    std::vector<std::unique_ptr<PlayTreeNode>> m_Roots;
    std::vector<int> m_DvrStatusList;
};

} // namespace clientcore

#endif
