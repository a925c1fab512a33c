/*
 * Runs one worker thread that takes server ids from a queue and refreshes each server's cached map
 * picture. Refresh adds ids and wakes the thread; Run looks up the endpoint, calls RefreshMapCache
 * without holding the lock and emits Done for each id it took. The queue, the busy flag and the
 * stop flag are shared under that lock.
 */
#include "CMapLoader.h"

#include <algorithm>

#include <QDir>

#include "ClientDebugPrint.h"

namespace clientcore {

CMapLoader::CMapLoader(EndpointOf endpoint, std::string folder, QObject *parent)
    : QObject(parent), m_Endpoint(std::move(endpoint)), m_Folder(std::move(folder))
{
    m_Thread = std::thread([this] { Run(); });
}

CMapLoader::~CMapLoader()
{
    {
        std::lock_guard<std::recursive_mutex> hold(m_Lock);
        // Queued servers are dropped without a Done; one already taken is finished before join
        // returns.
        m_bStop = true;
        m_Queue.clear();
    }
    m_Wake.notify_all();
    m_Thread.join();
}

void CMapLoader::Refresh(int serverId)
{
    {
        std::lock_guard<std::recursive_mutex> hold(m_Lock);
        // An id that Run has taken is no longer in the queue, so asking during its fetch queues
        // another pass.
        if (std::find(m_Queue.begin(), m_Queue.end(), serverId) == m_Queue.end())
            m_Queue.push_back(serverId);
    }
    m_Wake.notify_all();
}

std::string CMapLoader::CachePath(const std::string &host, int port) const
{
    return m_Folder + "/" + MapCacheFileName(host, port);
}

bool CMapLoader::Idle()
{
    std::lock_guard<std::recursive_mutex> hold(m_Lock);
    return m_Queue.empty() && !m_bBusy;
}

void CMapLoader::Run()
{
    for (;;) {
        int serverId = 0;
        {
            std::unique_lock<std::recursive_mutex> hold(m_Lock);
            m_Wake.wait(hold, [this] { return m_bStop || !m_Queue.empty(); });
            if (m_bStop)
                return;
            serverId = m_Queue.front();
            m_Queue.pop_front();
            // Set in the same hold as the pop, so Idle cannot find the queue empty and the flag
            // still clear in between.
            m_bBusy = true;
        }
        MapDbEndpoint db;
        // Stays Failed, with an empty path, when there is no endpoint; Done still goes out.
        int result = static_cast<int>(MapFetch::Failed);
        std::string path;
        if (m_Endpoint && m_Endpoint(serverId, &db)) {
            if (!QDir().mkpath(QString::fromStdString(m_Folder)))
                ClientDebugPrint(1, "Fail to Create Image File Path.");
            path = CachePath(db.host, db.port);
            std::string error;
            MapFetch fetch = RefreshMapCache(db, path, &error);
            if (fetch == MapFetch::Failed)
                ClientDebugPrint(1, "map picture of server %d: %s", serverId, error.c_str());
            result = static_cast<int>(fetch);
        }
        // Posted before the loader counts as idle: an idle loader has no
        // answer still to come.
        emit Done(serverId, result, QString::fromStdString(path));
        {
            std::lock_guard<std::recursive_mutex> hold(m_Lock);
            m_bBusy = false;
        }
    }
}

} // namespace clientcore
