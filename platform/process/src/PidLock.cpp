/*
 * Takes an exclusive flock on a file and records the taker's pid in it, so that others can look
 * the holder up. Both sides retry: a lookup briefly holds a shared lock that can block a taker,
 * and a new holder's pid appears only after its lock is won.
 */
#include "PidLock.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <time.h>
#include <unistd.h>

namespace {

void SleepMs(int ms)
{
    struct timespec ts = {0, (long)ms * 1000000L};
    nanosleep(&ts, nullptr);
}

pid_t ReadPid(int fd)
{
    char text[32] = {0};
    ssize_t n = pread(fd, text, sizeof text - 1, 0);
    if (n <= 0)
        return -1;
    char *end = nullptr;
    long pid = strtol(text, &end, 10);
    return (pid > 0 && end != text) ? (pid_t)pid : -1;
}

} // namespace

int PidLockTake(const std::string &path)
{
    // No O_TRUNC: until the lock is won, the text may belong to a live holder.
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return -1;
    // A reader that probes the lock holds it for an instant: try a few times
    // before taking the lock for another process's.
    for (int attempt = 0;; attempt++) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0)
            break;
        if (errno != EWOULDBLOCK || attempt >= 10) {
            int e = errno;
            close(fd);
            errno = e;
            return -1;
        }
        SleepMs(10);
    }
    char text[32];
    int len = snprintf(text, sizeof text, "%d\n", (int)getpid());
    if (ftruncate(fd, 0) != 0 || pwrite(fd, text, (size_t)len, 0) != len) {
        int e = errno;
        close(fd);
        errno = e;
        return -1;
    }
    return fd;
}

pid_t PidLockHolder(const std::string &path)
{
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return 0;
    pid_t holder = 0;
    for (int attempt = 0; attempt < 10; attempt++) {
        // A shared lock is granted only when nobody holds the exclusive one. Any pid left in the
        // file is then stale, so it is not read.
        if (flock(fd, LOCK_SH | LOCK_NB) == 0) {
            flock(fd, LOCK_UN);
            holder = 0;
            break;
        }
        // Held: the holder writes its pid right after taking the lock.
        holder = ReadPid(fd);
        if (holder > 0)
            break;
        SleepMs(10);
    }
    close(fd);
    return holder;
}
