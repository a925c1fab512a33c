// The frame's server-database slots: at most 20 open "orvserver" connections,
// one per server id (a server in two groups is opened once), reached by every
// page through GetServerDB.
//
// Handles are shared: GetServerDB hands out a reference, and UnInitDBInfo
// only empties the slot, so a connection that a page still uses is closed
// and deleted when its last user lets go, never under it.
//
// The server-list lock (Lock) guards the slots. Opening a connection takes up
// to 5 s and happens outside it; callers take it around a lookup and the
// statement that follows when they must see a connection that is still in
// its slot (the stream URLs).
#ifndef CSERVERDATABASES_H
#define CSERVERDATABASES_H

#include <memory>
#include <mutex>

#include "CMySQLConfig.h"
#include "ClientSettings.h"

namespace clientcore {

class CClientCtrlMsgQueue;

class CServerDatabases {
public:
    enum { MAX_SLOTS = 20 };
    using Handle = std::shared_ptr<CMySQLConfig>;

    // localDb is g_DBConfig; a failed open reports the server dead on queue.
    CServerDatabases(CMySQLConfig &localDb, CClientCtrlMsgQueue &queue, const ClientDBSettings &settings);
    ~CServerDatabases();
    CServerDatabases(const CServerDatabases &) = delete;
    CServerDatabases &operator=(const CServerDatabases &) = delete;

    // The server's connection or NULL; with online 1 also NULL unless the
    // server's MStatus is 1.
    Handle GetServerDB(int serverId, int online);
    // The slot of the server, -1 when it has none.
    int GetServerDBIndex(int serverId);
    bool IsOpen(int serverId) { return GetServerDBIndex(serverId) >= 0; }

    // serverId: closes its connection and opens it again; 1 opened, 0 not
    // (no free slot, no row, or the open failed: the server is then reported
    // dead). -1 (or 0 and below): every server of every group list; the
    // number opened.
    int InitDBInfo(int serverId);
    // serverId: empties its slot, 1, or 0 when it had none. -1: every slot; 1.
    int UnInitDBInfo(int serverId);

    std::recursive_mutex &Lock() { return m_Lock; }

private:
    int OpenOne(int serverId, int pass);

    CMySQLConfig &m_LocalDb;
    CClientCtrlMsgQueue &m_Queue;
    ClientDBSettings m_Settings;
    std::recursive_mutex m_Lock;   // the server-list lock: guards the slots
    struct Slot {
        int serverId = 0;
        Handle db;
    } m_Slots[MAX_SLOTS];
};

} // namespace clientcore

#endif
