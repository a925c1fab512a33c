/*
 * Lets one instance per folder and name run, and lets a later start ask the running one to come
 * forward. Listen belongs after a TakeLock that returned 1, as it removes any socket file at its
 * path; a start that got 0 can use AskToComeForward. The two sides exchange one line each, read by
 * ReadLine under a deadline. Serve runs on its own thread until the stop pipe wakes it, so
 * StopListening must not be called from the request callback, which that thread executes.
 */
#include "CSingleInstance.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include "PidLock.h"
#include "cv_common.h"

namespace {

const char kRequest[] = "come-forward\n";
const char kAnswer[] = "ok\n";
// A request that does not arrive whole within this time is dropped, so a
// silent peer cannot hold the listener.
const int kRequestWaitMs = 200;

// Monotonic, so a change of the system clock neither stretches nor cuts a deadline.
long long NowMs()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (long long)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

bool SocketAddress(const std::string &path, struct sockaddr_un *addr)
{
    memset(addr, 0, sizeof *addr);
    addr->sun_family = AF_UNIX;
    // The path must fit together with its NUL: with the 108 bytes of Linux, 107 characters at the
    // longest.
    if (path.size() >= sizeof addr->sun_path)
        return false;
    memcpy(addr->sun_path, path.c_str(), path.size() + 1);
    return true;
}

// Reads until the text ends with a line break, the deadline passes or the
// peer closes; true when a whole line came.
bool ReadLine(int fd, long long deadline, std::string *line)
{
    char buf[64];
    while (line->size() < 64) {
        // Worked out afresh on each pass, so interrupted polls and a line arriving in pieces share
        // one deadline.
        int left = (int)(deadline - NowMs());
        if (left <= 0)
            return false;
        struct pollfd p = {fd, POLLIN, 0};
        int r = poll(&p, 1, left);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false;
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0)
            return false;
        line->append(buf, (size_t)n);
        if (!line->empty() && line->back() == '\n')
            return true;
    }
    return false;
}

} // namespace

CSingleInstance::CSingleInstance(const std::string &folder, const std::string &name)
    : m_Folder(folder), m_Name(name), m_nLockFd(-1), m_nListenFd(-1), m_StopPipe{-1, -1}
{
}

CSingleInstance::~CSingleInstance()
{
    // The thread goes first, since it uses the pipe. The lock goes last: the socket file is
    // removed while the name is still ours, not after a successor has bound it.
    StopListening();
    for (int fd : m_StopPipe)
        if (fd >= 0)
            close(fd);
    if (m_nLockFd >= 0)
        close(m_nLockFd);
}

void CSingleInstance::StopListening()
{
    if (m_Thread.joinable()) {
        char c = 1;
        ssize_t n = write(m_StopPipe[1], &c, 1);
        (void)n;
        m_Thread.join();
    }
    // Only an instance that listens removes the socket file, so a second start that ends leaves
    // the first one's in place.
    if (m_nListenFd >= 0) {
        close(m_nListenFd);
        m_nListenFd = -1;
        unlink(SocketPath().c_str());
    }
}

int CSingleInstance::TakeLock()
{
    if (m_nLockFd >= 0)
        return 1;
    std::string path = m_Folder + "/" + m_Name + ".lock";
    // The holder's pid goes into the file: a watchdog finds the program by it.
    int fd = PidLockTake(path);
    if (fd >= 0) {
        m_nLockFd = fd;
        return 1;
    }
    if (errno == EWOULDBLOCK)
        return 0;
    cv_debug_print("open lock file %s: %s", path.c_str(), strerror(errno));
    return 1;   // no lock possible: do not refuse to run
}

int CSingleInstance::Listen(std::function<void()> onRequest)
{
    // A second call while listening keeps the first callback and still returns 0.
    if (m_Thread.joinable())
        return 0;
    struct sockaddr_un addr;
    std::string path = SocketPath();
    if (!SocketAddress(path, &addr)) {
        cv_debug_print("the socket path %s is too long: a second start cannot reach this one", path.c_str());
        return -1;
    }
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    // Whoever holds the lock owns the name: a socket file left by a killed
    // instance is stale.
    unlink(path.c_str());
    if (bind(fd, (struct sockaddr *)&addr, sizeof addr) != 0 || listen(fd, 8) != 0 ||
        pipe2(m_StopPipe, O_CLOEXEC) != 0) {
        cv_debug_print("listen on %s: %s", path.c_str(), strerror(errno));
        close(fd);
        return -1;
    }
    chmod(path.c_str(), 0600);
    // Serve reads these fields without a lock, so they are set before its thread starts.
    m_nListenFd = fd;
    m_OnRequest = std::move(onRequest);
    m_Thread = std::thread([this] { Serve(); });
    return 0;
}

void CSingleInstance::Serve()
{
    for (;;) {
        struct pollfd p[2] = {{m_nListenFd, POLLIN, 0}, {m_StopPipe[0], POLLIN, 0}};
        int r = poll(p, 2, -1);
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0 || (p[1].revents & POLLIN))
            return;
        if (!(p[0].revents & POLLIN))
            continue;
        int peer = accept4(m_nListenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (peer < 0)
            continue;
        std::string line;
        // Peers are served one at a time, and the answer waits for the callback: a slow one can
        // outlast the asker's wait.
        if (ReadLine(peer, NowMs() + kRequestWaitMs, &line) && line == kRequest) {
            if (m_OnRequest)
                m_OnRequest();
            // The asker may have given up and closed its end; without MSG_NOSIGNAL, SIGPIPE could
            // end the program.
            ssize_t n = send(peer, kAnswer, sizeof kAnswer - 1, MSG_NOSIGNAL);
            (void)n;
        }
        close(peer);
    }
}

int CSingleInstance::AskToComeForward(int waitMs) const
{
    // waitMs covers connecting, sending and reading together: of 500 ms, 100 spent connecting
    // leave 400 for the rest.
    long long deadline = NowMs() + waitMs;
    struct sockaddr_un addr;
    if (!SocketAddress(SocketPath(), &addr))
        return 0;
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return 0;
    int answered = 0;
    if (connect(fd, (struct sockaddr *)&addr, sizeof addr) == 0 || errno == EINPROGRESS || errno == EAGAIN) {
        struct pollfd p = {fd, POLLOUT, 0};
        int left = (int)(deadline - NowMs());
        if (left > 0 && poll(&p, 1, left) == 1 && (p.revents & POLLOUT) &&
            send(fd, kRequest, sizeof kRequest - 1, MSG_NOSIGNAL) == (ssize_t)(sizeof kRequest - 1)) {
            std::string line;
            answered = ReadLine(fd, deadline, &line) && line == kAnswer;
        }
    }
    close(fd);
    return answered;
}
