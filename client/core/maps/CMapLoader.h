// The map loader: one thread that brings the servers' map pictures into the
// cache folder, so the window thread never waits on a server's database.
// The viewer asks for every connected server when it starts and for a
// server each time its map is selected; the loader compares the server's
// picture with the cache file, fetches it on a difference and tells the
// viewer (Done, queued to the thread the loader lives in).
//
// The server's host and port are copied under the frame's slot lock by the
// endpoint function, on the loader's thread.
#ifndef CLIENTCORE_CMAPLOADER_H
#define CLIENTCORE_CMAPLOADER_H

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include <QObject>

#include "MapPictureStore.h"

namespace clientcore {

class CMapLoader : public QObject {
    Q_OBJECT

public:
    // false when the server has no database connection now.
    using EndpointOf = std::function<bool(int serverId, MapDbEndpoint *out)>;
    // folder: the map folder the cache files are kept in.
    CMapLoader(EndpointOf endpoint, std::string folder, QObject *parent = nullptr);
    // Waits for the exchange under way (bounded by its time-outs).
    ~CMapLoader() override;

    // Brings the server's cache file in line (a server asked for twice
    // before its turn is done once).
    void Refresh(int serverId);
    // The cache file of a server's database endpoint.
    std::string CachePath(const std::string &host, int port) const;
    // True when nothing is queued or under way and every Done is posted.
    bool Idle();

signals:
    // result: a MapFetch; path: the server's cache file.
    void Done(int serverId, int result, QString path);

private:
    void Run();

    EndpointOf m_Endpoint;
    std::string m_Folder;
    std::recursive_mutex m_Lock;   // guards the queue and the two flags
    std::condition_variable_any m_Wake;
    std::deque<int> m_Queue;
    bool m_bBusy = false;
    bool m_bStop = false;
    std::thread m_Thread;
};

} // namespace clientcore

#endif
