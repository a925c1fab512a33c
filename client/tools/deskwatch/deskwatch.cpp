// deskwatch PID PROGRAM -USER -HANDOVER
//
// Waits for the process PID (the client that started it) to end, then starts
// PROGRAM once with "-USER" and "-HANDOVER" (the file holding the password,
// which the client reads and deletes) and ends. A client that closes
// normally ends deskwatch first, so only a client that died is started again.
#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

namespace {

// pidfd_open: the end of that very process, whatever reuses its number later.
int OpenPid(pid_t pid)
{
    return (int)syscall(SYS_pidfd_open, pid, 0);
}

void WaitEnd(pid_t pid)
{
    int fd = OpenPid(pid);
    if (fd >= 0) {
        struct pollfd p = {fd, POLLIN, 0};
        while (poll(&p, 1, -1) < 0 && errno == EINTR) {
        }
        close(fd);
        return;
    }
    if (errno == ESRCH)
        return;
    // Kernels without pidfd: look every 200 ms.
    while (kill(pid, 0) == 0 || errno == EPERM) {
        struct timespec t = {0, 200 * 1000000L};
        nanosleep(&t, nullptr);
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 5 || argv[3][0] != '-' || argv[4][0] != '-') {
        fprintf(stderr, "usage: deskwatch PID PROGRAM -USER -HANDOVER\n");
        return 2;
    }
    char *end = nullptr;
    long pid = strtol(argv[1], &end, 10);
    if (!end || *end || pid <= 1) {
        fprintf(stderr, "deskwatch: bad pid %s\n", argv[1]);
        return 2;
    }
    WaitEnd((pid_t)pid);
    char *args[] = {argv[2], argv[3], argv[4], nullptr};
    execv(argv[2], args);
    fprintf(stderr, "deskwatch: cannot start %s: %s\n", argv[2], strerror(errno));
    return 1;
}
