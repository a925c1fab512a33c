// Who may change what on a map: moving an icon, its context menu and
// deleting it. Each rule takes what was read (the server's state, its
// database, the client's account there, the client user's authority, the
// lock) so a table drives it; the canvas and its icons read and ask.
#ifndef CLIENTCORE_MAPRIGHTS_H
#define CLIENTCORE_MAPRIGHTS_H

namespace clientcore {

struct MapIconRights {
    bool groupMap = false;
    bool locked = false;
    int cmsAuthority = 1;         // the logged-in client user's authority
    // Server maps only: the server's local MStatus, whether it has a
    // database object, and the client's account there (read or not).
    int serverStatus = -1;
    bool serverDb = false;
    bool accountRead = false;
    int accountAuthority = 2;
};

// Whether a press on an icon starts a move. Everything that changes a map
// needs a client administrator; a server map also a connected server whose
// account could be read and is no viewer.
bool MapIconMayMove(const MapIconRights &r);

// What the icon menu's Delete finds, in the order it checks.
enum class MapDeleteCheck {
    Allowed,
    ClientRefused,    // 900143 from the client right
    NoServerDb,       // nothing happens
    ServerOffline,    // 900109
    AccountRefused,   // 900143 from the server right (a viewer, or no account read)
};
MapDeleteCheck MapIconDeleteCheck(const MapIconRights &r);

// Whether a camera of a server map is shown to the client's account there:
// an administrator or operator sees every camera, a viewer those of its list.
bool MapCameraShown(int accountAuthority, const char *cameraList, int ipcId);

// The map toolbar's commands (its button ids).
#define MAP_TB_EDIT 32783
#define MAP_TB_DELETE_MAP 32784
#define MAP_TB_ZOOM_IN 32785
#define MAP_TB_ZOOM_OUT 32786
#define MAP_TB_ACTUAL_SIZE 32787
#define MAP_TB_DELETE_ICON 32788

// What a toolbar command finds before it runs, in the order it checks.
enum class MapToolbarCheck {
    Run,
    ClientRefused,    // 900143 from the client right
    Locked,           // 900096
    ServerOffline,    // 900109
    Silent,           // nothing happens (no database; delete icon off line)
    AccountRefused,   // 900143 from the server right (a viewer, or no account read)
};
struct MapToolbarStep {
    MapToolbarCheck check = MapToolbarCheck::Run;
    // Delete map writes its "Delete Map File" row before the server account
    // is tested and before its question.
    bool logRow = false;
};
MapToolbarStep MapToolbarCommandCheck(int command, const MapIconRights &r);

} // namespace clientcore

#endif
