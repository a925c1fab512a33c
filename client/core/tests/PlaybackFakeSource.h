// An in-memory source for the Playback page's tables: groups, servers with
// their state and database, channels, the servers' cameras and their
// recordings, and reads that fail on demand.
#pragma once

#include <stdio.h>
#include <string.h>

#include <atomic>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "CPlaybackSource.h"
#include "PlaybackTime.h"

// Answers the Playback page's reads and writes from plain containers that a test fills through the
// Add methods or directly. The pair (server, ipc) is the key to both cameras and recordings, and
// channel rows carry the same two numbers. For backups the pair is 0 and the device id. Whether a
// server can be read depends on three things set apart from each other: its entry in databases,
// its state and its place in failing. The containers have no lock, so they are filled before
// another thread reads them.
class PlaybackFakeSource : public clientcore::CPlaybackSource {
public:
    std::vector<ImportRow> imports;
    std::vector<clientcore::DeviceGroup> groups;
    std::map<int, clientcore::DeviceServer> servers;
    std::map<int, std::vector<NvrChannelRow>> channels;   // by server
    std::map<std::pair<int, int>, IpcDevInfo> cameras;    // (server, ipc)
    std::set<int> databases;                              // servers with a database object
    // (server, ipc) -> rows; server 0 is the client's own table.
    std::map<std::pair<int, int>, std::vector<RecordFileDBInfo>> records;
    std::set<int> failing;                                // servers whose reads fail
    std::atomic<int> recordReads{0};

    // ---- building --------------------------------------------------------------
    void AddServer(int id, const std::string &name, int state = 1, bool db = true)
    {
        // Adding an id again replaces the server, but db = false does not take back an earlier
        // entry in databases.
        servers[id] = clientcore::DeviceServer{id, name, state};
        if (db)
            databases.insert(id);
    }
    void AddGroup(int id, const std::string &name, std::vector<int> ids)
    {
        // The ids are not checked against servers, so a group can name a server that does not
        // exist.
        groups.push_back(clientcore::DeviceGroup{id, name, std::move(ids)});
    }
    // A channel (id = server * 100 + ipc) and its camera on the server.
    void AddCamera(int server, int ipc, const std::string &name, int status = 1, int enable = 1)
    {
        NvrChannelRow row;
        // The row is a plain struct without initial values; the zeros make unset fields read as 0
        // or empty text.
        memset(&row, 0, sizeof row);
        // Server 2 with camera 5 gives channel 205. Camera numbers stay below 100, since server 1
        // with camera 105 would give 205 as well.
        row.MNvrChannelID = server * 100 + ipc;
        row.MNvrIpcID = ipc;
        row.MNvrID = server;
        row.MStatus = status;
        snprintf(row.MNvrIpcName, sizeof row.MNvrIpcName, "%s", name.c_str());
        // Adding the same pair twice leaves two channel rows but one camera, the later one.
        channels[server].push_back(row);
        IpcDevInfo cam;
        memset(&cam, 0, sizeof cam);
        cam.MIPCID = ipc;
        cam.MEnable = enable;
        snprintf(cam.MIPCName, sizeof cam.MIPCName, "%s", name.c_str());
        cameras[{server, ipc}] = cam;
    }
    void AddImport(int importId, int devId, const std::string &name, const std::string &folder)
    {
        ImportRow r;
        memset(&r, 0, sizeof r);
        r.MImportID = importId;
        r.MDevID = devId;
        snprintf(r.MDevName, sizeof r.MDevName, "%s", name.c_str());
        // The imports share one span of two hours; a test that needs another changes the row in
        // imports afterwards.
        snprintf(r.MStartTime, sizeof r.MStartTime, "2024-03-05 07:00:00");
        snprintf(r.MEndTime, sizeof r.MEndTime, "2024-03-05 09:00:00");
        snprintf(r.MImpPath, sizeof r.MImpPath, "%s", folder.c_str());
        imports.push_back(r);
    }
    void AddRecord(int server, int ipc, const std::string &startDate, const std::string &name, int type)
    {
        RecordFileDBInfo r;
        memset(&r, 0, sizeof r);
        // File ids count from 1 within each (server, ipc) pair, so two cameras can have the same
        // id. The lookup also creates the pair's empty list on first use.
        r.MFileID = (int)records[{server, ipc}].size() + 1;
        r.MIPCID = ipc;
        r.MType = type;
        snprintf(r.MStartDate, sizeof r.MStartDate, "%s", startDate.c_str());
        snprintf(r.MFileName, sizeof r.MFileName, "%s", name.c_str());
        snprintf(r.MFilePath, sizeof r.MFilePath, "E:\\ORV Server\\%s", name.c_str());
        records[{server, ipc}].push_back(r);
    }

    // ---- the source --------------------------------------------------------------
    bool Imports(std::vector<ImportRow> *rows) override
    {
        *rows = imports;
        return true;
    }
    bool ImportByDevID(int devId, ImportRow *row) override
    {
        // The first import with this device id wins. On a miss the row is zeroed, so the caller
        // does not go on with old contents.
        for (const ImportRow &r : imports)
            if (r.MDevID == devId) {
                *row = r;
                return true;
            }
        memset(row, 0, sizeof *row);
        return false;
    }
    std::vector<clientcore::DeviceGroup> Groups() override { return groups; }
    bool Server(int id, clientcore::DeviceServer *out) override
    {
        auto s = servers.find(id);
        if (s == servers.end())
            return false;
        *out = s->second;
        return true;
    }
    // An unknown server gives an empty list, and operator[] leaves an empty entry for it in the
    // map.
    std::vector<NvrChannelRow> Channels(int server) override { return channels[server]; }
    bool Channel(int channelId, NvrChannelRow *out) override
    {
        for (auto &s : channels)
            for (NvrChannelRow &r : s.second)
                if (r.MNvrChannelID == channelId) {
                    *out = r;
                    return true;
                }
        return false;
    }
    NvrChannelRow *ChannelRow(int channelId)
    {
        // The pointer leads into the server's vector, so a test can change the row in place; it
        // holds until AddCamera appends to that server again.
        for (auto &s : channels)
            for (NvrChannelRow &r : s.second)
                if (r.MNvrChannelID == channelId)
                    return &r;
        return nullptr;
    }
    bool WriteChannel(const NvrChannelRow &row) override
    {
        // The whole row is replaced where it stands. An unknown channel id gives false and adds
        // nothing, and a changed MNvrID does not move the row to another server's list.
        NvrChannelRow *r = ChannelRow(row.MNvrChannelID);
        if (r)
            *r = row;
        return r != nullptr;
    }
    bool HasServerDB(int id, bool online) override
    {
        // For a server with a database and state 0 the answer is true with online false, and false
        // with online true.
        auto s = servers.find(id);
        if (!databases.count(id) || s == servers.end())
            return false;
        return !online || s->second.state == 1;
    }
    int ServerCamera(int server, int ipc, IpcDevInfo *out) override
    {
        // The state is not looked at: an offline server's cameras can still be read while it has
        // an entry in databases.
        auto c = cameras.find({server, ipc});
        if (!databases.count(server) || c == cameras.end())
            return -1;
        *out = c->second;
        return 0;
    }
    DBReadStatus RecordsOfDay(int server, int ipc, const std::string &day, int type,
                              std::vector<RecordFileDBInfo> *out) override
    {
        // Counted before the checks, so failed reads are in the number too.
        recordReads++;
        // Server 0 needs no database entry and no state, but it can be put in failing like the
        // others.
        if (failing.count(server) || (server != 0 && !HasServerDB(server, true)))
            return DBReadStatus::Failed;
        auto found = records.find({server, ipc});
        if (found == records.end())
            return DBReadStatus::NoRow;
        // The first ten characters of the start are the day, as in "2024-03-05"; type 0 takes
        // recordings of every type.
        for (const RecordFileDBInfo &r : found->second)
            if (strncmp(r.MStartDate, day.c_str(), 10) == 0 && (type == 0 || r.MType == type))
                out->push_back(r);
        // The status is read from out, which is appended to and not cleared, so the caller passes
        // it in empty.
        return out->empty() ? DBReadStatus::NoRow : DBReadStatus::Rows;
    }

    // ---- play requests ------------------------------------------------------------
    // A backup's record with its stop (the client's own table, server 0).
    void AddBackupRecord(int dev, const std::string &start, const std::string &stop, const std::string &name)
    {
        AddRecord(0, dev, start, name, 1);
        // AddRecord has just appended this row with an empty stop; without a stop BackupRecordAt
        // would not match it.
        RecordFileDBInfo &r = records[{0, dev}].back();
        snprintf(r.MStopDate, sizeof r.MStopDate, "%s", stop.c_str());
    }
    std::string host = "127.0.0.1";
    bool PlayServer(int id, NvrRow *row, std::string *out) override
    {
        // The state does not matter here: an offline server with a database entry still gives its
        // row and host.
        auto s = servers.find(id);
        if (s == servers.end() || !databases.count(id))
            return false;
        *row = s->second.row;
        *out = host;
        return true;
    }
    bool BackupRecordAt(int dev, const std::string &time, RecordFileDBInfo *out) override
    {
        // Times written as "2024-03-05 07:00:00" sort as text in the order of time. Both ends
        // count: when one record stops and the next starts at 07:10:00, that time gives the one
        // added first.
        for (const RecordFileDBInfo &r : records[{0, dev}])
            if (time >= r.MStartDate && time <= r.MStopDate) {
                *out = r;
                return true;
            }
        return false;
    }
    bool BackupRecordFrom(int dev, const std::string &time, int minutes, RecordFileDBInfo *out) override
    {
        char until[256];
        // The window is handed on in seconds; a time that cannot be moved on gives false and
        // leaves out as it was.
        if (DateTimeIncrease(time.c_str(), minutes * 60, until) != 0)
            return false;
        const RecordFileDBInfo *best = nullptr;
        // Finds the earliest start in the window, both ends included, whatever the order of
        // adding. On equal starts the strict comparison keeps the one added first.
        for (const RecordFileDBInfo &r : records[{0, dev}])
            if (time <= r.MStartDate && r.MStartDate <= std::string(until) &&
                (!best || std::string(r.MStartDate) < best->MStartDate))
                best = &r;
        if (best)
            *out = *best;
        return best != nullptr;
    }
};
