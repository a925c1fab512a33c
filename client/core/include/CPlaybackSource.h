// What the Playback page reads: the client's own rows (imports, and the
// device registry's groups, servers and channels) and, through the frame's
// shared server handles, each server's cameras and recordings. The page and
// its tree read only through this, so their tables run against a fake and
// the page against the real databases.
//
// Called on the window thread, and by the month search on its own thread
// (RecordsOfDay and the handles only).
#ifndef CLIENTCORE_CPLAYBACKSOURCE_H
#define CLIENTCORE_CPLAYBACKSOURCE_H

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CDeviceRegistry.h"
#include "DBReadStatus.h"
#include "DBRecords.h"

namespace clientcore {

class CMySQLConfig;

class CPlaybackSource {
public:
    virtual ~CPlaybackSource() = default;

    // ---- the client's rows -----------------------------------------------------
    virtual bool Imports(std::vector<ImportRow> *rows) = 0;
    virtual bool ImportByDevID(int devId, ImportRow *row) = 0;
    virtual std::vector<DeviceGroup> Groups() = 0;
    // state: 1 connected, -1 off line, 0 switched off.
    virtual bool Server(int serverId, DeviceServer *out) = 0;
    virtual std::vector<NvrChannelRow> Channels(int serverId) = 0;
    virtual bool Channel(int channelId, NvrChannelRow *out) = 0;
    virtual bool WriteChannel(const NvrChannelRow &row) = 0;

    // ---- a server's rows ---------------------------------------------------------
    // The server has a database object (online: and its state is 1).
    virtual bool HasServerDB(int serverId, bool online) = 0;
    // 0 with the row, -1 when the server has no database or no such camera.
    virtual int ServerCamera(int serverId, int ipcId, IpcDevInfo *out) = 0;
    // The recordings of a day ("YYYY-MM-DD") of one camera, of one MType
    // unless 0, in start order: serverId 0 reads the client's own table (a
    // backup's rows). Rows or NoRow when read; Failed when the server has no
    // database or the query failed.
    virtual DBReadStatus RecordsOfDay(int serverId, int ipcId, const std::string &day, int type,
                                      std::vector<RecordFileDBInfo> *out) = 0;

    // ---- play requests -----------------------------------------------------------
    // The server's qmnvr row as the registry holds it and the address its
    // database object connects to: nothing is read. False without either.
    virtual bool PlayServer(int serverId, NvrRow *row, std::string *host)
    {
        (void)serverId, (void)row, (void)host;
        return false;
    }
    // A backup's record covering a time, and the first one starting from a
    // time to minutes after it (the client's own table).
    virtual bool BackupRecordAt(int devId, const std::string &time, RecordFileDBInfo *out)
    {
        (void)devId, (void)time, (void)out;
        return false;
    }
    virtual bool BackupRecordFrom(int devId, const std::string &time, int minutes, RecordFileDBInfo *out)
    {
        (void)devId, (void)time, (void)minutes, (void)out;
        return false;
    }
};

// The source over the client's database, the device registry and the
// frame's server-database slots.
class CPlaybackData : public CPlaybackSource {
public:
    using ServerDB = std::function<std::shared_ptr<CMySQLConfig>(int serverId, int online)>;
    CPlaybackData(CMySQLConfig &local, CDeviceRegistry &registry, ServerDB serverDb);

    bool Imports(std::vector<ImportRow> *rows) override;
    bool ImportByDevID(int devId, ImportRow *row) override;
    std::vector<DeviceGroup> Groups() override;
    bool Server(int serverId, DeviceServer *out) override;
    std::vector<NvrChannelRow> Channels(int serverId) override;
    bool Channel(int channelId, NvrChannelRow *out) override;
    bool WriteChannel(const NvrChannelRow &row) override;
    bool HasServerDB(int serverId, bool online) override;
    int ServerCamera(int serverId, int ipcId, IpcDevInfo *out) override;
    DBReadStatus RecordsOfDay(int serverId, int ipcId, const std::string &day, int type,
                              std::vector<RecordFileDBInfo> *out) override;
    bool PlayServer(int serverId, NvrRow *row, std::string *host) override;
    bool BackupRecordAt(int devId, const std::string &time, RecordFileDBInfo *out) override;
    bool BackupRecordFrom(int devId, const std::string &time, int minutes, RecordFileDBInfo *out) override;

private:
    CMySQLConfig &m_Local;
    CDeviceRegistry &m_Registry;
    ServerDB m_ServerDB;
};

} // namespace clientcore

#endif
