/*
 * Joins place rows with camera, server and group rows to make map icons, and writes places back.
 * Camera places live in the server's own database, reached through the m_ServerDb callback on each
 * call; server places live in m_Local. Methods that need a server database give their failure
 * value when the callback is unset or returns null. Reads keep "no such row" apart from "read
 * failed" through DBReadStatus, because only the first may lead to an insert or to the deletion of
 * a stale place.
 */
#include "MapPositions.h"

#include "CMySQLConfig.h"
#include "GroupLists.h"
#include "RowList.h"

namespace clientcore {

namespace {

// Address and caption are copied into strings, so the icon outlives the records they came from. A
// drop leaves x and y at 0.
MapIconRow Icon(int kind, int id, int parentId, const char *address, const char *caption, int x = 0, int y = 0)
{
    MapIconRow icon;
    icon.kind = kind;
    icon.id = id;
    icon.parentId = parentId;
    icon.address = address;
    icon.caption = caption;
    icon.x = x;
    icon.y = y;
    return icon;
}

} // namespace

// local is kept by reference and must outlive this object.
CMapPositions::CMapPositions(CMySQLConfig &local, ServerDBOf serverDb) : m_Local(local), m_ServerDb(std::move(serverDb))
{
}

// Both outputs are blanked first, so a failed read leaves no data of an earlier server in them.
// The account name comes from the local row, the account itself from the server's database.
bool CMapPositions::ReadAccount(int serverId, CMySQLConfig &server, UserInfo *account, NvrRow *row)
{
    *row = NvrRow();
    *account = UserInfo();
    if (m_Local.DBGetNvrInfoByNvrID(serverId, row) != 0)
        return false;
    return server.DBGetUserByName(row->MNvrUser, account) == 0;
}

// Checks in order: the local row's status, the database, the account. Any result but Loaded leaves
// out empty.
MapLoad CMapPositions::LoadCameraIcons(int serverId, std::vector<MapIconRow> *out)
{
    out->clear();
    NvrRow server = {};
    if (m_Local.DBGetNvrInfoByNvrID(serverId, &server) != 0 || server.MStatus != 1)
        return MapLoad::NotConnected;
    std::shared_ptr<CMySQLConfig> db = m_ServerDb ? m_ServerDb(serverId, 0) : nullptr;
    if (!db)
        return MapLoad::NoDatabase;
    // An account that cannot be read is no administrator: no camera is shown.
    UserInfo account = {};
    if (db->DBGetUserByName(server.MNvrUser, &account) != 0)
        return MapLoad::AccountUnreadable;
    RowList places;
    DBReadStatus status = DBReadStatus::Failed;
    // No stored places is a normal empty map, so NoRow counts as Loaded.
    if (db->DBGetAllIpcMapLocation(places.list, &status) != 0)
        return status == DBReadStatus::NoRow ? MapLoad::Loaded : MapLoad::ReadFailed;
    for (const IpcLocationInfo &place : places.Rows<IpcLocationInfo>()) {
        if (!MapCameraShown(account.MAuthority, account.MIPCIDList, place.MIPCID))
            continue;
        // A failed read is skipped like a disabled camera; only its icon is missing and its place
        // row stays.
        if (db->DBGetIpcEnable(place.MIPCID) != 1)
            continue;
        IpcDevInfo camera = {};
        if (db->DBGetIpcByID(place.MIPCID, &camera) != 0)
            continue;
        out->push_back(Icon(MAP_ICON_CAMERA, place.MIPCID, serverId, camera.MIPCIP, camera.MIPCName, place.MLStartX,
                            place.MLStartY));
    }
    return MapLoad::Loaded;
}

// Deletes rows while it reads: a place goes when the group's list lacks its server, or when the
// server's row is reported as absent.
MapLoad CMapPositions::LoadServerIcons(int groupId, std::vector<MapIconRow> *out)
{
    out->clear();
    // Without the group's list no place can be judged stale.
    NvrGroupRow group = {};
    if (m_Local.DBGetGroupByID(groupId, &group) != 0)
        return MapLoad::ReadFailed;
    RowList places;
    DBReadStatus status = DBReadStatus::Failed;
    if (m_Local.DBGetNvrMapLocationsByGroupID(places.list, NULL, NULL, groupId, &status) != 0)
        return status == DBReadStatus::NoRow ? MapLoad::Loaded : MapLoad::ReadFailed;
    for (const NvrLocationRow &place : places.Rows<NvrLocationRow>()) {
        if (!IsIDInIDList(group.MNvrIdList, place.MNVRID)) {
            m_Local.DBDeleteMapLocationByGroupAndNvr(groupId, place.MNVRID);
            continue;
        }
        NvrRow server = {};
        // Starts as Failed so that only an explicit NoRow from the read can lead to the deletion
        // below.
        DBReadStatus found = DBReadStatus::Failed;
        if (m_Local.DBGetNvrInfoByNvrID(place.MNVRID, &server, &found) != 0) {
            if (found == DBReadStatus::NoRow)
                m_Local.DBDeleteMapLocationByGroupAndNvr(groupId, place.MNVRID);
            continue;
        }
        out->push_back(Icon(MAP_ICON_SERVER, place.MNVRID, groupId, server.MNvrIP, server.MNvrName, place.MLStartX,
                            place.MLStartY));
    }
    return MapLoad::Loaded;
}

// The icon takes the camera's id, MNvrIpcID, not the id of the channel that was dragged, because
// places are stored per camera. A channel of another server is refused before any database is
// asked.
bool CMapPositions::CameraForDrop(int serverId, const NvrChannelRow &channel, MapIconRow *out)
{
    if (channel.MNvrID != serverId)
        return false;
    std::shared_ptr<CMySQLConfig> db = m_ServerDb ? m_ServerDb(serverId, 0) : nullptr;
    IpcDevInfo camera = {};
    if (!db || db->DBGetIpcByID(channel.MNvrIpcID, &camera) != 0)
        return false;
    *out = Icon(MAP_ICON_CAMERA, channel.MNvrIpcID, channel.MNvrID, camera.MIPCIP, camera.MIPCName);
    return true;
}

// Membership is checked here because LoadServerIcons would delete the place of an unlisted server
// at the next load.
bool CMapPositions::ServerForDrop(int groupId, int serverId, MapIconRow *out)
{
    NvrGroupRow group = {};
    if (m_Local.DBGetGroupByID(groupId, &group) != 0 || !IsIDInIDList(group.MNvrIdList, serverId))
        return false;
    NvrRow server = {};
    if (m_Local.DBGetNvrInfoByNvrID(serverId, &server) != 0)
        return false;
    *out = Icon(MAP_ICON_SERVER, server.MNvrID, groupId, server.MNvrIP, server.MNvrName);
    return true;
}

// Looks the row up first, then updates or inserts. After a failed lookup neither runs: the row may
// exist, and an insert could give the camera a second place.
int CMapPositions::StoreCamera(int serverId, int ipcId, int x, int y)
{
    std::shared_ptr<CMySQLConfig> db = m_ServerDb ? m_ServerDb(serverId, 0) : nullptr;
    if (!db)
        return -1;
    IpcLocationInfo place = {0, ipcId, x, y};
    IpcLocationInfo stored = {};
    DBReadStatus status = DBReadStatus::Failed;
    if (db->DBGetMapLocationByIpcID(ipcId, &stored, &status) == 0)
        return db->DBModifyMapLocationByIpcID(ipcId, &place);
    return status == DBReadStatus::NoRow ? db->DBAddIpcMapLocation(&place) : -1;
}

// The same steps as StoreCamera, in the client's own database and keyed by group and server
// together.
int CMapPositions::StoreServer(int groupId, int serverId, int x, int y)
{
    NvrLocationRow place = {0, groupId, serverId, x, y};
    NvrLocationRow stored = {};
    DBReadStatus status = DBReadStatus::Failed;
    if (m_Local.DBGetNvrMapLocationByGroupAndNvr(groupId, serverId, &stored, &status) == 0)
        return m_Local.DBModifyNvrMapLocationByGroupAndNvr(groupId, serverId, &place);
    return status == DBReadStatus::NoRow ? m_Local.DBAddNvrMapLocation(&place) : -1;
}

int CMapPositions::DeleteCamera(int serverId, int ipcId)
{
    std::shared_ptr<CMySQLConfig> db = m_ServerDb ? m_ServerDb(serverId, 0) : nullptr;
    return db ? db->DBDeleteMapLocationByIpcID(ipcId) : -1;
}

int CMapPositions::DeleteServer(int groupId, int serverId)
{
    return m_Local.DBDeleteMapLocationByGroupAndNvr(groupId, serverId);
}

int CMapPositions::ClearServerPicture(int serverId)
{
    std::shared_ptr<CMySQLConfig> db = m_ServerDb ? m_ServerDb(serverId, 0) : nullptr;
    return db ? db->DBClearMap() : -1;
}

// For a group map the server fields keep their defaults, as its icons are stored locally. For a
// server map each fact is read on its own, so a missing database still leaves the status filled.
MapIconRights CMapPositions::Rights(bool groupMap, int serverId, bool locked, int cmsAuthority)
{
    MapIconRights r;
    r.groupMap = groupMap;
    r.locked = locked;
    r.cmsAuthority = cmsAuthority;
    if (groupMap)
        return r;
    std::shared_ptr<CMySQLConfig> db = m_ServerDb ? m_ServerDb(serverId, 0) : nullptr;
    NvrRow server = {};
    if (m_Local.DBGetNvrInfoByNvrID(serverId, &server) == 0)
        r.serverStatus = server.MStatus;
    r.serverDb = db != nullptr;
    if (db) {
        UserInfo account = {};
        r.accountRead = ReadAccount(serverId, *db, &account, &server);
        // An unreadable account gets 2 here, and accountRead tells it from an account that really
        // has that value.
        r.accountAuthority = r.accountRead ? account.MAuthority : 2;
    }
    return r;
}

// Once the server's database is there, the local channel alone decides the result. It is found by
// camera and server together, and an id of 0 or less means there is none. Disabled still returns
// the filled channel row.
MapPopupCheck CMapPositions::PopupChannel(int serverId, int ipcId, NvrChannelRow *channel, IpcDevInfo *camera)
{
    *channel = NvrChannelRow();
    *camera = IpcDevInfo();
    std::shared_ptr<CMySQLConfig> db = m_ServerDb ? m_ServerDb(serverId, 0) : nullptr;
    if (!db)
        return MapPopupCheck::NoServerDb;
    db->DBGetIpcByID(ipcId, camera);
    int channelId = m_Local.DBGetNvrChannelIDByIpcIDandNvrID(ipcId, serverId);
    if (channelId <= 0 || m_Local.DBGetNvrChannelByID(channelId, channel) != 0)
        return MapPopupCheck::NoChannel;
    return channel->MStatus == 0 ? MapPopupCheck::Disabled : MapPopupCheck::Ready;
}

bool CMapPositions::Channel(int channelId, NvrChannelRow *out)
{
    *out = NvrChannelRow();
    return m_Local.DBGetNvrChannelByID(channelId, out) == 0;
}

} // namespace clientcore
