// The live page's removal queue (DevForDel records): servers, groups and
// channels the frame has removed, carried out in order with their database
// work. While the live page's workers run, the panes' work goes through the
// hooks they set (and a channel's camera object goes once its panes have let
// it go); without hooks each removal is announced through
// CLiveEvents::liveRemoveDevice.
#ifndef CLIVEREMOVALS_H
#define CLIVEREMOVALS_H

#include <deque>
#include <functional>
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

// What the live page's workers do for each removal.
struct LiveRemovalHooks {
    // The panes' and the tree's work for (kind, id), run and waited for on
    // the UI thread; false when it did not run to its end (the page is going).
    std::function<bool(int kind, int id)> paneWork;
    // A channel's panes have let its camera go: the camera object goes.
    std::function<void(int channelId)> cameraGone;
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
    // Set by the live page's workers before their thread starts, cleared
    // (empty hooks) after it has ended.
    void SetHooks(const LiveRemovalHooks &hooks);
    // True while the live page's workers serve the queue (hooks set).
    bool ServedByWorkers();

private:
    void RemoveChannel(int channelId);
    // The panes' work through the hooks, else the announcement; true when done.
    bool PaneWork(int kind, int id);
    // false when the server's channels could not be read.
    bool RemoveServer(int serverId);

    CMySQLConfig &m_LocalDb;
    CServerDatabases &m_Databases;
    CRetryList &m_Retries;
    CQmLog &m_Log;
    CLiveEvents &m_Events;
    std::mutex m_Lock;   // guards m_Queue
    std::deque<DevForDel> m_Queue;
    std::mutex m_HookLock;   // guards m_Hooks
    LiveRemovalHooks m_Hooks;
};

} // namespace clientcore

#endif
