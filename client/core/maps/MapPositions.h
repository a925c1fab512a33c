// What a map canvas reads and writes through the data layers: the icons of a
// server map (camera places in that server's database) and of a group map
// (server places in the client's own database), a drop's icon, a moved
// icon's place, a deleted icon's row, the rights state of a map, and the
// channel a camera icon's pop-up shows.
//
// Places are picture pixels (unzoomed, without the pan offset). Every write
// is checked and reported; a failed read never deletes a row.
//
// Window thread only; the server databases are the frame's shared leases.
#ifndef CLIENTCORE_MAPPOSITIONS_H
#define CLIENTCORE_MAPPOSITIONS_H

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DBRecords.h"
#include "MapRights.h"

namespace clientcore {

class CMySQLConfig;

#define MAP_ICON_SERVER 0
#define MAP_ICON_CAMERA 1

struct MapIconRow {
    int kind = MAP_ICON_CAMERA;
    int id = 0;             // MIPCID of a camera, MNvrID of a server
    int parentId = 0;       // the server of a camera, the group of a server
    std::string address;    // MIPCIP / MNvrIP
    std::string caption;    // MIPCName / MNvrName (UTF-8)
    int x = 0, y = 0;       // the place in picture pixels
};

enum class MapLoad {
    Loaded,
    NotConnected,        // the server's MStatus is not 1
    NoDatabase,
    AccountUnreadable,   // the client's account on the server could not be read
    ReadFailed,
};

// Why a camera icon opens no pop-up.
enum class MapPopupCheck {
    Ready,
    NoServerDb,
    NoChannel,   // no local channel of the camera: only a debug line
    Disabled,    // 500008
};

class CMapPositions {
public:
    using ServerDBOf = std::function<std::shared_ptr<CMySQLConfig>(int serverId, int online)>;
    CMapPositions(CMySQLConfig &local, ServerDBOf serverDb);

    // The icons of a server map in the order their places were stored: the
    // enabled cameras the account may see. Disabled cameras' rows stay.
    MapLoad LoadCameraIcons(int serverId, std::vector<MapIconRow> *out);
    // The icons of a group map. A place of a server the group no longer
    // lists, or whose row is gone, is deleted; a failed read deletes nothing.
    MapLoad LoadServerIcons(int groupId, std::vector<MapIconRow> *out);

    // The icon a drop makes (its place not set): false when the drop is not
    // for this map or its rows cannot be read.
    bool CameraForDrop(int serverId, const NvrChannelRow &channel, MapIconRow *out);
    bool ServerForDrop(int groupId, int serverId, MapIconRow *out);

    // A place written: the row updated, or inserted when there is none. 0, or
    // -1 when it could not be read or written (the server without a
    // database, a failed statement).
    int StoreCamera(int serverId, int ipcId, int x, int y);
    int StoreServer(int groupId, int serverId, int x, int y);
    // 0, or -1 when the row could not be deleted.
    int DeleteCamera(int serverId, int ipcId);
    int DeleteServer(int groupId, int serverId);
    // Empties the server's map picture table: 0, or -1.
    int ClearServerPicture(int serverId);

    // The rights state of an icon of this map (what MapIconMayMove and
    // MapIconDeleteCheck take).
    MapIconRights Rights(bool groupMap, int serverId, bool locked, int cmsAuthority);

    // The local channel and the server's camera row a pop-up shows.
    MapPopupCheck PopupChannel(int serverId, int ipcId, NvrChannelRow *channel, IpcDevInfo *camera);
    // The channel row of a local channel id: false when it cannot be read.
    bool Channel(int channelId, NvrChannelRow *out);

private:
    // The client's account on the server; false when it cannot be read.
    bool ReadAccount(int serverId, CMySQLConfig &server, UserInfo *account, NvrRow *row);

    CMySQLConfig &m_Local;
    ServerDBOf m_ServerDb;
};

} // namespace clientcore

#endif
