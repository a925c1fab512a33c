// One program per user: a lock file "<name>.lock" in the program's data folder
// is taken with flock (the lock goes with the process, however it ends) and
// names the holder's pid, and the first instance listens on a local socket
// "<name>.sock" beside it, where a second start asks it to come forward. The folder is the user's own (0700), so
// only the user's own programs reach the socket.
#ifndef CSINGLEINSTANCE_H
#define CSINGLEINSTANCE_H

#include <atomic>
#include <functional>
#include <string>
#include <thread>

class CSingleInstance {
public:
    CSingleInstance(const std::string &folder, const std::string &name);
    // Stops listening, removes the socket and gives the lock up.
    ~CSingleInstance();
    CSingleInstance(const CSingleInstance &) = delete;
    CSingleInstance &operator=(const CSingleInstance &) = delete;

    // 1 when this is the only instance (the lock is held until the object
    // goes), 0 when another process holds it. A lock file that cannot be made
    // does not stop the program: 1.
    int TakeLock();
    // The first instance: serves come-forward requests on the socket. onRequest
    // runs on the listening thread (post it to the window's thread). 0, or -1
    // when the socket cannot be made (the program runs on; a second start then
    // only exits).
    int Listen(std::function<void()> onRequest);
    // A second start: asks the first to come forward and waits at most waitMs
    // for its answer, whatever the first does (a stopped or hung first gives no
    // answer). 1 when it answered, 0 otherwise.
    int AskToComeForward(int waitMs) const;
    // Ends the serving (the thread joined, the socket removed) while the lock
    // stays: before what onRequest reaches goes.
    void StopListening();

    std::string SocketPath() const { return m_Folder + "/" + m_Name + ".sock"; }

private:
    void Serve();

    std::string m_Folder;
    std::string m_Name;
    int m_nLockFd;
    int m_nListenFd;
    int m_StopPipe[2];
    std::function<void()> m_OnRequest;
    std::thread m_Thread;   // owned; started by Listen, joined by the destructor
};

#endif
