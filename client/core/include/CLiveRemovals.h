// The live page's removal queue (DevForDel records): servers, groups and
// channels the frame has removed, carried out in order with their database
// work. The live page's panes and camera objects hear of each through
// CLiveEvents::liveRemoveDevice.
#ifndef CLIVEREMOVALS_H
#define CLIVEREMOVALS_H

#include <deque>
#include <mutex>

namespace clientcore {

class CLiveEvents;
class CMySQLConfig;
class CQmLog;
class CRetryList;
class CServerDatabases;

enum DevForDelKind {
    DEV_DEL_GROUP = -1,
    DEV_DEL_SERVER = 0,
    DEV_DEL_CHANNEL = 1,
};

struct DevForDel {
    int id;      // channel, server or group id
    int kind;    // DevForDelKind
};

class CLiveRemovals {
public:
    CLiveRemovals(CMySQLConfig &localDb, CServerDatabases &databases, CRetryList &retries, CQmLog &log,
                  CLiveEvents &events);

    // Called by the frame's handlers (the device service).
    void Queue(int id, int kind);
    bool Empty();
    // Carries out the queued removals, head first, until the queue is empty
    // or a server's channels cannot be read (its record is still carried
    // out; the rest waits for the next turn). The live page's worker turn.
    void Serve();

private:
    void RemoveChannel(int channelId);
    // false when the server's channels could not be read.
    bool RemoveServer(int serverId);

    CMySQLConfig &m_LocalDb;
    CServerDatabases &m_Databases;
    CRetryList &m_Retries;
    CQmLog &m_Log;
    CLiveEvents &m_Events;
    std::mutex m_Lock;   // guards m_Queue
    std::deque<DevForDel> m_Queue;
};

} // namespace clientcore

#endif
