/*
 * Takes devices out of the running client: callers queue an id with a kind, and Serve later works
 * the queue off in order on its caller's thread. Two hooks link it to the user interface and the
 * cameras; with no pane hook set, the work goes out as a signal instead. Queue and hooks have a
 * lock each, and neither is held while an entry is handled, so handling one may queue more.
 */
#include "CLiveRemovals.h"

#include <string.h>

#include "RowList.h"
#include "CLiveEvents.h"
#include "CMySQLConfig.h"
#include "CQmLog.h"
#include "CRetryList.h"
#include "CServerDatabases.h"
#include "ClientDebugPrint.h"
#include "QmLogRow.h"

namespace clientcore {

CLiveRemovals::CLiveRemovals(CMySQLConfig &localDb, CServerDatabases &databases, CRetryList &retries, CQmLog &log,
                             CLiveEvents &events)
    : m_LocalDb(localDb), m_Databases(databases), m_Retries(retries), m_Log(log), m_Events(events)
{
}

void CLiveRemovals::Queue(int id, int kind)
{
    std::lock_guard<std::mutex> hold(m_Lock);
    m_Queue.push_back({id, kind});
}

bool CLiveRemovals::Empty()
{
    std::lock_guard<std::mutex> hold(m_Lock);
    return m_Queue.empty();
}

void CLiveRemovals::Serve()
{
    for (;;) {
        DevForDel head;
        {
            std::lock_guard<std::mutex> hold(m_Lock);
            if (m_Queue.empty())
                return;
            head = m_Queue.front();
            m_Queue.pop_front();
        }
        switch (head.kind) {
        case DEV_DEL_CHANNEL:
            RemoveChannel(head.id);
            break;
        case DEV_DEL_SERVER:
            // False means the channel list could not be read: this pass ends, and the entries
            // behind stay queued for the next call.
            if (!RemoveServer(head.id))
                return;
            break;
        case DEV_DEL_GROUP:
            PaneWork(DEV_DEL_GROUP, head.id);
            break;
        default:
            break;
        }
    }
}

void CLiveRemovals::SetHooks(const LiveRemovalHooks &hooks)
{
    std::lock_guard<std::mutex> hold(m_HookLock);
    m_Hooks = hooks;
}

bool CLiveRemovals::ServedByWorkers()
{
    std::lock_guard<std::mutex> hold(m_HookLock);
    return (bool)m_Hooks.paneWork;
}

bool CLiveRemovals::PaneWork(int kind, int id)
{
    std::function<bool(int, int)> work;
    {
        std::lock_guard<std::mutex> hold(m_HookLock);
        // The hook is copied and then run unlocked, because it can wait for the UI thread and
        // would block SetHooks meanwhile.
        work = m_Hooks.paneWork;
    }
    if (!work) {
        // A signal gives no answer back, so the result is false and RemoveChannel keeps the camera
        // object.
        emit m_Events.liveRemoveDevice(kind, id);
        return false;
    }
    return work(kind, id);
}

void CLiveRemovals::RemoveChannel(int channelId)
{
    bool left = PaneWork(DEV_DEL_CHANNEL, channelId);
    m_Retries.RemoveRetryInfo(channelId);
    std::function<void(int)> gone;
    {
        std::lock_guard<std::mutex> hold(m_HookLock);
        gone = m_Hooks.cameraGone;
    }
    // A tile may still draw from the camera until its pane has let it go.
    if (left && gone)
        gone(channelId);
    else
        ClientDebugPrint(1, "live removal: camera of channel %d kept (its panes were not emptied)", channelId);
}

bool CLiveRemovals::RemoveServer(int serverId)
{
    DBReadStatus st = DBReadStatus::Failed;
    bool read;
    {
        RowList channels;
        m_LocalDb.DBGetNvrChannelsByNvrID(serverId, channels.list, &st);
        read = st != DBReadStatus::Failed;
        for (const NvrChannelRow &c : channels.Rows<NvrChannelRow>())
            RemoveChannel(c.MNvrChannelID);
    }
    PaneWork(DEV_DEL_SERVER, serverId);
    NvrRow row;
    memset(&row, 0, sizeof row);
    // The name for the log has to be read before the rows are deleted below; without a row no log
    // entry is written.
    if (m_LocalDb.DBGetNvrInfoByNvrID(serverId, &row) == 0)
        m_Log.WriteLog(LOG_TYPE_OPERATION, LOG_FUN_DELETE, LOG_OBJ_SERVER, row.MNvrName);
    m_LocalDb.DBDeleteNvrChannelByNvrID(serverId);
    m_LocalDb.DBDeleteMapLocationByNvrID(serverId);
    m_LocalDb.DBDeleteNvrInfoByNvrID(serverId);
    m_Databases.UnInitDBInfo(serverId);
    return read;
}

} // namespace clientcore
