// The Live page's device tree without its window: the favourites root with
// the saved layouts in front, then the groups, their servers and the
// servers' cameras, each with its icon. It is a view of the device registry:
// what a device notification changes (icons, names, channels) is changed in
// the registry, and the window shows the nodes built from it again.
//
// Window thread only (the registry has its own lock).
#ifndef CLIENTCORE_LIVETREE_H
#define CLIENTCORE_LIVETREE_H

#include <string>
#include <vector>

#include "DBRecords.h"

namespace clientcore {

class CDeviceRegistry;
class CMainFrame;
class CMySQLConfig;

// The 20 x 20 icons of the tree's strip.
enum LiveTreeIcon {
    LIVE_ICON_SERVER = 0,
    LIVE_ICON_CAMERA = 1,
    LIVE_ICON_CAMERA_FAILED = 2,
    LIVE_ICON_CAMERA_ALARM = 3,
    LIVE_ICON_CAMERA_OFF = 4,
    LIVE_ICON_SERVER_OFFLINE = 5,
    LIVE_ICON_SERVER_OFF = 6,
    LIVE_ICON_GROUP = 7,
    LIVE_ICON_FAVORITES = 8,
    LIVE_ICON_FAVORITE = 9,
    LIVE_ICON_FAVORITE_SHOWN = 13,
};

enum class LiveNodeKind { FavoritesRoot = 0, Group = 1, Server = 2, Camera = 3, Favorite = 4 };

struct LiveTreeNode {
    LiveNodeKind kind = LiveNodeKind::Group;
    int id = 0;                  // -1, MNvrGroupID, MNvrID, MNvrChannelID, MFavoritesID
    std::string text;            // UTF-8
    int icon = 0;
    bool expanded = false;       // how a new item opens
    std::vector<LiveTreeNode> children;
};

struct LiveFavorite {
    int id;
    std::string name;
};

// The icon of a server of that MStatus (1 connected, -1 off line, 0 disabled).
int LiveServerIcon(int state);

// Every qmfavorites row of any user, in id order.
std::vector<LiveFavorite> ReadLiveFavorites(CMySQLConfig &db);

// The nodes as the registry holds them now. rootText is "Favorites" in the
// current language; currentFavorite the favourites shown (-1 none). A
// disabled server shows no cameras.
std::vector<LiveTreeNode> BuildLiveTree(CDeviceRegistry &registry, const std::vector<LiveFavorite> &favorites,
                                        int currentFavorite, const std::string &rootText);

// What a device notification does outside the registry: to the page's panes
// (shown and hidden camera views), the other screens and the live cameras.
class ILiveTreeHost {
public:
    virtual ~ILiveTreeHost() = default;
    // The stream type of the channel's pane, -1 when it has none.
    virtual int PaneStreamType(int channelId) = 0;
    // The pane's channel removed, its marks cleared (the favourites items of
    // a channel without any pane stay).
    virtual void ClearPane(int channelId) = 0;
    // The full-screen window and the extra screens let go of the channel.
    virtual void ReleaseElsewhere(int channelId) = 0;
    virtual void SetPaneTitle(int channelId, const std::string &name) = 0;
    // A shown pane starts again on that stream (and listens when audio).
    virtual void RestartPane(int channelId, int streamType, bool audio) = 0;
    // The alarm marks of the channel's panes here and on the extra screens.
    virtual void ClearAlarmMarks(int channelId) = 0;
    // The live camera object of the channel: made, or given a new name.
    virtual void AddCamera(int channelId, const std::string &name, const std::string &ip) = 0;
    virtual void RenameCamera(int channelId, const std::string &name) = 0;
};

// The page's handling of device notifications 1..8 and of the server
// commands that change channel states; the off-line servers it keeps.
class CLiveTreeState {
public:
    CLiveTreeState(CMainFrame &frame, ILiveTreeHost &host) : m_Frame(frame), m_Host(host) {}

    // The page starts: the enabled cameras of servers off line cannot run (icon 2).
    void MarkOfflineServers();
    // Returns true when the tree is to be shown again from the registry.
    bool NotifyDeviceChange(int code, int id);
    // Every channel of the server: MStatus = status, MViewIndex = 0; when
    // enabling, no more than 64 channels end up enabled. The channels changed.
    int SetServerChannelsStatus(int serverId, int status);
    // A camera's MStatus flipped; 500014 (-2) when a 65th would be enabled,
    // -1 when the row cannot be read, else 0 (notification 2 is the caller's).
    int FlipChannelStatus(int channelId);
    // The server's MStatus flipped between 1 and 0 in qmnvr; the new state,
    // -1 when the row cannot be read (the notification is the caller's).
    int FlipServerStatus(int serverId);

    const std::vector<int> &OfflineServers() const { return m_Offline; }

private:
    void ChannelSwitched(const NvrChannelRow &stored);
    void ChannelChanged(int channelId);
    void ServerDisabled(int serverId);
    void ServerOnline(int serverId);
    // The server's channels whose server camera row is enabled (connected
    // servers only; none without a database).
    std::vector<NvrChannelRow> EnabledChannels(int serverId);

    CMainFrame &m_Frame;
    ILiveTreeHost &m_Host;
    std::vector<int> m_Offline;   // DVRConectStatus: servers that went off line
};

// The tree's context menus (their command ids as the menu resources have them).
enum LiveTreeCommand {
    LIVE_CMD_ENABLE_CAMERA = 32837,
    LIVE_CMD_STOP_CAMERA = 32839,
    LIVE_CMD_PLAY_CAMERA = 32840,
    LIVE_CMD_BROWSE_WEB = 32841,
    LIVE_CMD_CAMERA_INFO = 32842,
    LIVE_CMD_SERVER_CONFIG = 32868,        // on a group: "Server Management"
    LIVE_CMD_SERVER_ONLINE = 32869,
    LIVE_CMD_ENABLE_SERVER = 32870,
    LIVE_CMD_SERVER_PLAY_ALL = 32871,
    LIVE_CMD_SERVER_STOP_ALL = 32872,
    LIVE_CMD_SERVER_INFO = 32873,
    LIVE_CMD_ENABLE_CAMERAS = 32874,
    LIVE_CMD_DISABLE_CAMERAS = 32875,
    LIVE_CMD_GROUP_PLAY_ALL = 32879,
    LIVE_CMD_GROUP_STOP_ALL = 32880,
    LIVE_CMD_CAMERA_ONLINE = 32883,
    LIVE_CMD_PLAY_FAVORITES = 32889,
    LIVE_CMD_RENAME_FAVORITES = 32891,
    LIVE_CMD_DELETE_FAVORITES = 32892,
    LIVE_CMD_SAVE_FAVORITES = 32893,
    LIVE_CMD_SAVE_FAVORITES_AS = 32894,
    LIVE_CMD_ADD_FAVORITES = 32895,
    LIVE_CMD_FAVORITES_MANAGEMENT = 32897,
};

// The rights a command needs before it runs.
enum class LiveRight { None, Client, ClientAndServer };

struct LiveTreeMenuItem {
    int command;
    const char *text;          // the English default, with its & mark
    bool enabled;
    bool checked;              // shown with a check mark
    LiveRight right;
};

struct LiveTreeMenuInput {
    LiveNodeKind kind = LiveNodeKind::Group;   // a click on no item is the group menu
    int serverState = 1;                       // the server's MStatus (server and camera items)
    int channelStatus = 1;                     // the camera item's channel MStatus
    bool favoriteShownUnchanged = false;       // the favourites item shown now, with no change since
};

// The menu of an item: the resource's section name and its items in order.
const char *LiveTreeMenuName(LiveNodeKind kind);
std::vector<LiveTreeMenuItem> LiveTreeMenuItems(const LiveTreeMenuInput &in);

// The most channels that may be enabled at once.
#define LIVE_MAX_ENABLED_CHANNELS 64

// "Browsing Web": the address given to the shell, "" when the camera's
// address is not a host name or IPv4 address with an optional port.
std::string LiveWebAddress(const std::string &ip);

} // namespace clientcore

#endif
