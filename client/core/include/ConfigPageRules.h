// The Configuration page's decisions without its window: what the server page
// may show for a server, the tree image of a server's state, and the entries
// of the tree's two menus with their states.
#ifndef CLIENTCORE_CONFIGPAGERULES_H
#define CLIENTCORE_CONFIGPAGERULES_H

#include <vector>

namespace clientcore {

class CMainFrame;

enum class SrvPageState {
    Shown,     // the server's configuration
    Offline,   // 900209 "Server is offline!"
    Refused,   // 900150 "Permission denied."
};

// What is known of a server when its page is shown.
struct SrvPageFacts {
    int status;          // the local row's MStatus (0 when the row cannot be read)
    bool connected;      // the frame holds a connection to the server's database
    bool accountRead;    // the server-side account named MNvrUser was read
    int authority;       // its MAuthority when read
};

// A viewer account, a missing account or a failed read refuses; without a
// connection the server counts as off line (nothing could be read there).
SrvPageState DecideSrvPageState(const SrvPageFacts &facts);
// The facts of one server through the frame (local row, its connection, the
// account on the server). Called on the window thread.
SrvPageFacts ReadSrvPageFacts(CMainFrame &frame, int serverId);

// 0 on line (MStatus 1), 5 off line (-1), 6 switched off (0, and a row that
// could not be read).
int ServerTreeImage(int status);

enum CfgMenuIds {
    ID_CFG_GROUP_ADD = 32847,
    ID_CFG_GROUP_DELETE = 32848,
    ID_CFG_GROUP_RENAME = 32849,
    ID_CFG_SERVER_CONFIG = 32868,
    ID_CFG_CAMERA_ONLINE = 32883,
    ID_CFG_SERVER_INFO = 32873,
    ID_CFG_ENABLE_SERVER = 32870,
    ID_CFG_ENABLE_CAMERAS = 32874,
    ID_CFG_UNABLE_CAMERAS = 32875,
    ID_CFG_PLAY_ALL = 32871,
    ID_CFG_STOP_ALL = 32872,
};

// One entry of a menu, in order; id 0 is a separator.
struct CfgMenuEntry {
    int id;
    const char *text;
    bool enabled;
    bool checked;
};

// The group menu ("CAMERAGROUP") on empty space or on a group.
std::vector<CfgMenuEntry> CfgGroupMenu(bool onGroup);
// The server menu ("LIVEDVRPOPMENU"): status is the server's MStatus as
// stored now, connected whether its database connection is usable.
std::vector<CfgMenuEntry> CfgServerMenu(int status, bool connected);

} // namespace clientcore

#endif
