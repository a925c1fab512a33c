/*
 * Gathers what playback needs from three places: the local database, the device registry and the
 * servers' own databases, reached through a callback that hands out a shared connection or null.
 * List queries run into a RowList, whose rows are then appended to the caller's vector. Where a
 * method reports a status, a missing server connection gives the same failure value as a failed
 * query.
 */
#include "CPlaybackSource.h"

#include <string.h>

#include "CMySQLConfig.h"
#include "RowList.h"

namespace clientcore {

CPlaybackData::CPlaybackData(CMySQLConfig &local, CDeviceRegistry &registry, ServerDB serverDb)
    : m_Local(local), m_Registry(registry), m_ServerDB(std::move(serverDb))
{
}

bool CPlaybackData::Imports(std::vector<ImportRow> *rows)
{
    RowList list;
    // Starting at Failed covers a list without a handle: the query is skipped and the method
    // returns false. Rows are appended, so whatever the vector already holds stays.
    DBReadStatus status = DBReadStatus::Failed;
    if (list.list)
        m_Local.DBGetAllImport(-1, list.list, &status);
    for (const ImportRow &r : list.Rows<ImportRow>())
        rows->push_back(r);
    return status != DBReadStatus::Failed;
}

bool CPlaybackData::ImportByDevID(int devId, ImportRow *row)
{
    memset(row, 0, sizeof *row);
    return m_Local.DBGetImportByDevID(devId, row) == 0;
}

std::vector<DeviceGroup> CPlaybackData::Groups()
{
    return m_Registry.Groups();
}

bool CPlaybackData::Server(int serverId, DeviceServer *out)
{
    return m_Registry.Server(serverId, out);
}

std::vector<NvrChannelRow> CPlaybackData::Channels(int serverId)
{
    std::vector<NvrChannelRow> rows;
    for (const DeviceChannel &c : m_Registry.Channels(serverId))
        rows.push_back(c.row);
    return rows;
}

bool CPlaybackData::Channel(int channelId, NvrChannelRow *out)
{
    DeviceChannel c;
    if (!m_Registry.Channel(channelId, &c))
        return false;
    *out = c.row;
    return true;
}

bool CPlaybackData::WriteChannel(const NvrChannelRow &row)
{
    return m_Local.DBModifyNvrChannelByID(row.MNvrChannelID, &row) == 0;
}

bool CPlaybackData::HasServerDB(int serverId, bool online)
{
    // The callback may be unset, so it is tested first. The handle it returns is dropped at once:
    // true only says a connection was there at that moment, and a later read has to fetch its own.
    return m_ServerDB && m_ServerDB(serverId, online ? 1 : 0) != nullptr;
}

int CPlaybackData::ServerCamera(int serverId, int ipcId, IpcDevInfo *out)
{
    // The handle keeps the connection alive while it is read, even when the
    // frame empties the slot meanwhile.
    std::shared_ptr<CMySQLConfig> db = m_ServerDB ? m_ServerDB(serverId, 0) : nullptr;
    if (!db)
        return -1;
    memset(out, 0, sizeof *out);
    return db->DBGetIpcByID(ipcId, out) == 0 ? 0 : -1;
}

DBReadStatus CPlaybackData::RecordsOfDay(int serverId, int ipcId, const std::string &day, int type,
                                         std::vector<RecordFileDBInfo> *out)
{
    // Declared outside the branch because target is just a borrowed pointer: db must hold the
    // server's connection until the query below has run. Server 0 selects the local database,
    // which needs no handle.
    std::shared_ptr<CMySQLConfig> db;
    CMySQLConfig *target = &m_Local;
    if (serverId != 0) {
        db = m_ServerDB ? m_ServerDB(serverId, 1) : nullptr;
        if (!db)
            return DBReadStatus::Failed;
        target = db.get();
    }
    RowList list;
    DBReadStatus status = DBReadStatus::Failed;
    if (list.list)
        target->DBGetRecordFileOfDay(ipcId, day.c_str(), type, list.list, &status);
    for (const RecordFileDBInfo &r : list.Rows<RecordFileDBInfo>())
        out->push_back(r);
    return status;
}

bool CPlaybackData::PlayServer(int serverId, NvrRow *row, std::string *host)
{
    DeviceServer s;
    std::shared_ptr<CMySQLConfig> db = m_ServerDB ? m_ServerDB(serverId, 0) : nullptr;
    if (!db || !m_Registry.Server(serverId, &s))
        return false;
    *row = s.row;
    *host = db->Host();
    // An empty host counts as failure although row and host are already written, so callers must
    // go by the return value.
    return !host->empty();
}

bool CPlaybackData::BackupRecordAt(int devId, const std::string &time, RecordFileDBInfo *out)
{
    memset(out, 0, sizeof *out);
    return m_Local.DBGetRecordFileAtTimeEx(time.c_str(), devId, out) == 0;
}

bool CPlaybackData::BackupRecordFrom(int devId, const std::string &time, int minutes, RecordFileDBInfo *out)
{
    memset(out, 0, sizeof *out);
    return m_Local.DBGetRecordFileFromTime(time.c_str(), devId, minutes, out) == 0;
}

} // namespace clientcore
