/*
 * Brings the local database into line with the groups and the servers' own databases at start-up.
 * The order in Run matters: the groups are cleaned first because later steps take their server ids
 * from them, and the databases are opened before accounts and channels are compared. The steps
 * share no state but m_Frame and what they write to the databases. A failed read is told apart
 * from an empty result, so that a lost connection does not wipe servers or channels.
 */
#include "CStartupSync.h"

#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ChannelRows.h"
#include "RowList.h"
#include "CMainFrame.h"
#include "ClientDebugPrint.h"
#include "GroupLists.h"
#include "QmLogRow.h"

namespace clientcore {

namespace {

// The column MIPCIDList holds 1,023 characters.
const size_t kCameraListColumn = 1023;


void Line(const char *what)
{
    ClientDebugPrint(1, "============================%s==========================================", what);
}

} // namespace

void CStartupSync::Run()
{
    CleanGroups();
    Line("init mutual start");
    ConnectServers();
    Line("init mutual stop");
    Line("init SQL start");
    OpenDatabases();
    Line("init SQL stop");
    RemoveUngroupedServers();
    CleanViewerAccounts();
    SyncChannels();
    Line("InitNetWork end 1");
}

void CStartupSync::CleanGroups()
{
    CleanGroupNvrIdList(m_Frame.LocalDB(), CLEAN_GROUPS_ALL, 0, 0);
}

void CStartupSync::ConnectServers()
{
    m_Frame.InitServerMutual(-1);
}

void CStartupSync::OpenDatabases()
{
    m_Frame.InitDBInfo(-1);
}

void CStartupSync::RemoveUngroupedServers()
{
    CMySQLConfig &db = m_Frame.LocalDB();
    // Starts as Failed, so a call that returns without setting it is not taken for an empty
    // result. The other read states here start the same way.
    DBReadStatus groupsRead = DBReadStatus::Failed;
    std::vector<int> grouped = AllGroupServerIds(db, &groupsRead);
    DBReadStatus serversRead = DBReadStatus::Failed;
    std::vector<NvrRow> servers;
    {
        RowList list;
        db.DBGetAllNvrInfo(list.list, &serversRead);
        // The rows are copied out because the list ends with this block.
        servers = list.Rows<NvrRow>();
    }
    // A failed read of the groups looks like no group at all: it removes nothing.
    if (groupsRead == DBReadStatus::Failed || serversRead == DBReadStatus::Failed) {
        ClientDebugPrint(1, "start-up: the groups or servers could not be read; no server removed");
        return;
    }
    for (const NvrRow &server : servers) {
        if (std::find(grouped.begin(), grouped.end(), server.MNvrID) != grouped.end())
            continue;
        m_Frame.Context().QmLog().WriteLog(LOG_TYPE_OPERATION, LOG_FUN_DELETE, LOG_OBJ_SERVER, server.MNvrName);
        // The server's own row goes last. If start-up is interrupted before that, the row is still
        // there and ungrouped, and the next run finishes the removal.
        db.DBDeleteMapLocationByNvrID(server.MNvrID);
        db.DBDeleteFavoritesItemByNvrID(server.MNvrID);
        db.DBDeleteNvrChannelByNvrID(server.MNvrID);
        db.DBDeleteNvrInfoByNvrID(server.MNvrID);
    }
}

// Removes cameras that no longer exist from the list of the account used to log in to each server.
// Only accounts with authority 2 are touched, and servers without an open database are skipped.
void CStartupSync::CleanViewerAccounts()
{
    CMySQLConfig &db = m_Frame.LocalDB();
    for (int id : AllGroupServerIds(db, nullptr)) {
        NvrRow row;
        memset(&row, 0, sizeof row);
        if (db.DBGetNvrInfoByNvrID(id, &row) != 0)
            continue;
        CServerDatabases::Handle server = m_Frame.GetServerDB(id, 0);
        if (!server)
            continue;
        UserInfo account;
        memset(&account, 0, sizeof account);
        if (server->DBGetUserByName(row.MNvrUser, &account) != 0 || account.MAuthority != 2)
            continue;
        std::vector<int> kept;
        bool failed = false;
        for (int ipc : ParseIdList(account.MIPCIDList)) {
            IpcDevInfo camera;
            DBReadStatus st = DBReadStatus::Failed;
            server->DBGetIpcByID(ipc, &camera, &st);
            // One failed read blocks the write for this account, so its list stays as it is until
            // a later start.
            failed = failed || st == DBReadStatus::Failed;
            // Only a definite missing row drops an id: of cameras 3, 5 and 9 with 5 deleted, 3 and
            // 9 remain.
            if (st != DBReadStatus::NoRow)
                kept.push_back(ipc);
        }
        std::string list = JoinIdList(kept);
        if (failed || list == account.MIPCIDList)
            continue;
        // A list that is too long is not cut, since a cut inside an id would name another camera,
        // such as 12 in place of 123.
        if (list.size() > kCameraListColumn) {
            ClientDebugPrint(1, "server %d: a camera list of %zu characters does not fit; not written", id,
                             list.size());
            continue;
        }
        snprintf(account.MIPCIDList, sizeof account.MIPCIDList, "%s", list.c_str());
        server->DBModifyUserByID(account.MUserID, &account);
    }
}

void CStartupSync::SyncChannels()
{
    for (int id : AllGroupServerIds(m_Frame.LocalDB(), nullptr))
        SyncServerChannels(id);
}

// Adds channels for permitted cameras that have none, then deletes channels whose camera is gone
// or no longer allowed. It gives up early wherever a failed read would make the comparison
// unreliable.
void CStartupSync::SyncServerChannels(int serverId)
{
    CMySQLConfig &db = m_Frame.LocalDB();
    NvrRow row;
    memset(&row, 0, sizeof row);
    if (db.DBGetNvrInfoByNvrID(serverId, &row) != 0)
        return;
    CServerDatabases::Handle server = m_Frame.GetServerDB(serverId, 0);
    if (!server) {
        // Its channels and favourites stay; it counts as disconnected until
        // a login answer finds its database open again.
        if (row.MStatus == 1) {
            row.MStatus = -1;
            db.DBModifyNvrInfoByNvrID(serverId, &row);
        }
        return;
    }
    // Only -1 is turned back into 1 now that the database is open; other status values stay.
    if (row.MStatus == -1) {
        row.MStatus = 1;
        db.DBModifyNvrInfoByNvrID(serverId, &row);
    }
    UserInfo account;
    memset(&account, 0, sizeof account);
    DBReadStatus st = DBReadStatus::Failed;
    server->DBGetUserByName(row.MNvrUser, &account, &st);
    // Without the account the permitted cameras are unknown, so no channel is added or deleted.
    if (st != DBReadStatus::Rows)
        return;
    DBReadStatus camerasRead = DBReadStatus::Failed;
    std::vector<IpcDevInfo> cameras;
    {
        RowList list;
        server->DBGetAllIpc(list.list, nullptr, nullptr, &camerasRead);
        cameras = list.Rows<IpcDevInfo>();
    }
    if (camerasRead == DBReadStatus::Failed)
        return;
    bool viewer = IsViewer(account);
    for (const IpcDevInfo &camera : cameras) {
        if (!IsCameraPermitted(account, camera))
            continue;
        DBReadStatus cs = DBReadStatus::Failed;
        // An id of 0 or more means the channel exists. After a failed lookup it might exist too,
        // so adding one could create a duplicate.
        if (db.DBGetNvrChannelIDByIpcIDandNvrID(camera.MIPCID, serverId, &cs) >= 0 || cs == DBReadStatus::Failed)
            continue;
        NvrChannelRow channel = NewChannelRow(db, camera, serverId);
        db.DBAddNvrChannel(&channel);
    }
    // The server has no cameras at all, so the ids left in the account's list refer to nothing.
    if (camerasRead == DBReadStatus::NoRow) {
        account.MIPCIDList[0] = '\0';
        server->DBModifyUserByID(account.MUserID, &account);
    }
    DBReadStatus chs = DBReadStatus::Failed;
    std::vector<NvrChannelRow> channels;
    {
        RowList list;
        db.DBGetNvrChannelsByNvrID(serverId, list.list, &chs);
        channels = list.Rows<NvrChannelRow>();
    }
    if (chs == DBReadStatus::Failed)
        return;
    for (const NvrChannelRow &channel : channels) {
        IpcDevInfo camera;
        // Zeroed so that the fields tested below have defined values even if the read fills in
        // nothing.
        memset(&camera, 0, sizeof camera);
        DBReadStatus cs = DBReadStatus::Failed;
        server->DBGetIpcByID(channel.MNvrIpcID, &camera, &cs);
        if (cs == DBReadStatus::Failed)
            continue;
        // A missing camera always ends its channel. If the server listed cameras, a viewer's
        // channel also goes when the account's list lacks the camera; if it listed none, a camera
        // found after all must be enabled to keep its channel.
        bool gone = cs == DBReadStatus::NoRow;
        if (camerasRead == DBReadStatus::Rows)
            gone = gone || (viewer && !IsIDInIDList(account.MIPCIDList, camera.MIPCID));
        else
            gone = gone || camera.MEnable == 0;
        if (gone) {
            db.DBDeleteNvrChannelByID(channel.MNvrChannelID);
            // Favourites refer to the channel by its id and would otherwise point to a deleted
            // row.
            db.DBDeleteFavoritesItemByChannelID(channel.MNvrChannelID);
        }
    }
}

} // namespace clientcore
