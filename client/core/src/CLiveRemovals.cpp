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
            if (!RemoveServer(head.id))
                return;
            break;
        case DEV_DEL_GROUP:
            emit m_Events.liveRemoveDevice(DEV_DEL_GROUP, head.id);
            break;
        default:
            break;
        }
    }
}

void CLiveRemovals::RemoveChannel(int channelId)
{
    emit m_Events.liveRemoveDevice(DEV_DEL_CHANNEL, channelId);
    m_Retries.RemoveRetryInfo(channelId);
    ClientDebugPrint(1, "not built: the live camera manager's DelIpCamera(%d)", channelId);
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
    emit m_Events.liveRemoveDevice(DEV_DEL_SERVER, serverId);
    NvrRow row;
    memset(&row, 0, sizeof row);
    if (m_LocalDb.DBGetNvrInfoByNvrID(serverId, &row) == 0)
        m_Log.WriteLog(LOG_TYPE_OPERATION, LOG_FUN_DELETE, LOG_OBJ_SERVER, row.MNvrName);
    m_LocalDb.DBDeleteNvrChannelByNvrID(serverId);
    m_LocalDb.DBDeleteMapLocationByNvrID(serverId);
    m_LocalDb.DBDeleteNvrInfoByNvrID(serverId);
    m_Databases.UnInitDBInfo(serverId);
    return read;
}

} // namespace clientcore
