/*
 * Holds the open database connections of the servers in a fixed table of slots and hands them out
 * as shared handles. InitDBInfo reopens one server or opens those of the groups, and OpenOne does
 * the connecting with m_Lock released, so a slow server does not block lookups. A handle taken
 * from GetServerDB stays usable after its slot is emptied, because the connection lives until its
 * last holder lets go.
 */
#include "CServerDatabases.h"

#include <string.h>
#include <time.h>

#include "ClientCtrlMsg.h"
#include "ClientDebugPrint.h"
#include "GroupLists.h"

namespace clientcore {

CServerDatabases::CServerDatabases(CMySQLConfig &localDb, CClientCtrlMsgQueue &queue, const ClientDBSettings &settings)
    : m_LocalDb(localDb), m_Queue(queue), m_Settings(settings)
{
}

CServerDatabases::~CServerDatabases()
{
    UnInitDBInfo(-1);
}

CServerDatabases::Handle CServerDatabases::GetServerDB(int serverId, int online)
{
    NvrRow row;
    memset(&row, 0, sizeof row);
    if (m_LocalDb.DBGetNvrInfoByNvrID(serverId, &row) != 0)
        return nullptr;
    // Only online == 1 asks for a server marked connected; with another value the status in the
    // row is ignored.
    if (online == 1 && row.MStatus != 1)
        return nullptr;
    std::lock_guard<std::recursive_mutex> hold(m_Lock);
    for (const Slot &s : m_Slots)
        if (s.db && s.serverId == serverId)
            return s.db;
    return nullptr;
}

int CServerDatabases::GetServerDBIndex(int serverId)
{
    std::lock_guard<std::recursive_mutex> hold(m_Lock);
    for (int i = 0; i < MAX_SLOTS; i++)
        if (m_Slots[i].db && m_Slots[i].serverId == serverId)
            return i;
    return -1;
}

int CServerDatabases::InitDBInfo(int serverId)
{
    if (serverId > 0) {
        // OpenOne does not look for an existing slot of the same server, so the old one must be
        // emptied first or the server would hold two.
        UnInitDBInfo(serverId);
        return OpenOne(serverId, 1);
    }
    int opened = 0;
    // A server that is already open counts as opened, so the result is the number usable
    // afterwards.
    for (int id : AllGroupServerIds(m_LocalDb, nullptr))
        opened += IsOpen(id) ? 1 : OpenOne(id, 2);
    return opened;
}

int CServerDatabases::OpenOne(int serverId, int pass)
{
    {
        // A full table is found before the connection attempt. The slot is not reserved, so the
        // search is repeated once the database is open.
        std::lock_guard<std::recursive_mutex> hold(m_Lock);
        bool free = false;
        for (const Slot &s : m_Slots)
            free = free || !s.db;
        if (!free) {
            ClientDebugPrint(1, "no database slot left for server %d (%d are open)", serverId, (int)MAX_SLOTS);
            return 0;
        }
    }
    NvrRow row;
    memset(&row, 0, sizeof row);
    if (m_LocalDb.DBGetNvrInfoByNvrID(serverId, &row) != 0)
        return 0;
    ClientDebugPrint(1, "=======================Start init Database IP:%s ===============time:%ld===%d===========",
                     row.MNvrIP, (long)time(NULL), pass);
    Handle db = std::make_shared<CMySQLConfig>();
    bool opened = OpenServerDatabase(*db, row.MNvrIP, row.MSqlPort, m_Settings);
    bool placed = false;
    if (opened) {
        std::lock_guard<std::recursive_mutex> hold(m_Lock);
        for (Slot &s : m_Slots)
            if (!s.db) {
                s.serverId = serverId;
                s.db = db;
                placed = true;
                break;
            }
    }
    // This also covers a connection that opened while the last free slot was taken; it closes when
    // db goes out of scope.
    if (!placed) {
        ClientDebugPrint(1, "=======================init Database failed IP:%s ==========time:%ld===%d================",
                         row.MNvrIP, (long)time(NULL), pass);
        ClientCtrlMsg *dead = NewClientCtrlMsg(MSG_CTRL_SERVER_DEAD, row.MNvrIP, row.MNvrPort, serverId, NULL, 0, 0);
        // A push that does not return 0 leaves the message with this function, which has to free
        // it.
        if (dead && m_Queue.PushClientMsg(dead) != 0)
            FreeClientCtrlMsg(dead);
    }
    ClientDebugPrint(1, "=======================End init Database IP:%s ==========time:%ld===%d================",
                     row.MNvrIP, (long)time(NULL), pass);
    return placed ? 1 : 0;
}

int CServerDatabases::UnInitDBInfo(int serverId)
{
    // The connections are let go outside the lock: the last user closes one.
    Handle gone[MAX_SLOTS];
    int found = 0;
    {
        std::lock_guard<std::recursive_mutex> hold(m_Lock);
        // Zero or a negative id matches each occupied slot, which is how the destructor empties
        // the table.
        for (int i = 0; i < MAX_SLOTS; i++)
            if (m_Slots[i].db && (serverId <= 0 || m_Slots[i].serverId == serverId)) {
                gone[found++] = std::move(m_Slots[i].db);
                m_Slots[i].serverId = 0;
            }
    }
    for (int i = 0; i < found; i++)
        gone[i].reset();
    return serverId <= 0 ? 1 : (found ? 1 : 0);
}

} // namespace clientcore
