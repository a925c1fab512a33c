/*
 * Keeps one record for a camera MAC in a process-wide map, handing copies in and out under a
 * single mutex, so a change to a fetched entry counts only once P2PTablePut stores it whole.
 */
#include "P2PSessionTable.h"

#include <map>
#include <mutex>
#include <vector>

#include "P2PApi.h"

namespace camlink {

namespace {

std::mutex &TableLock()
{
    static std::mutex lock;
    return lock;
}

std::map<std::string, P2PTableEntry> &Table()
{
    static std::map<std::string, P2PTableEntry> table;
    return table;
}

} // namespace

bool P2PTableGet(const std::string &mac, P2PTableEntry *entry)
{
    std::lock_guard<std::mutex> g(TableLock());
    auto it = Table().find(mac);
    if (it == Table().end())
        return false;
    if (entry)
        *entry = it->second;
    return true;
}

bool P2PTableInsert(const std::string &mac)
{
    std::lock_guard<std::mutex> g(TableLock());
    // emplace leaves an existing entry alone, so a known MAC keeps its ids and learnt codecs and
    // the result is false.
    return Table().emplace(mac, P2PTableEntry()).second;
}

void P2PTablePut(const std::string &mac, const P2PTableEntry &entry)
{
    std::lock_guard<std::mutex> g(TableLock());
    Table()[mac] = entry;
}

void P2PTableReset(const std::string &mac)
{
    std::lock_guard<std::mutex> g(TableLock());
    auto it = Table().find(mac);
    if (it != Table().end())
        it->second = P2PTableEntry();
}

void P2PTableRelease()
{
    std::vector<P2PTableEntry> entries;
    {
        std::lock_guard<std::mutex> g(TableLock());
        for (auto &e : Table())
            entries.push_back(e.second);
        // Cleared in the same locked step as the copy, so a second release finds nothing and
        // cannot close the same ids again.
        Table().clear();
    }
    // The layer's calls wait on the network: not under the table lock.
    for (const P2PTableEntry &e : entries) {
        if (e.channelId >= 0)
            avClientStop(e.channelId);
        if (e.sessionId >= 0)
            IOTC_Session_Close(e.sessionId);
    }
}

} // namespace camlink
