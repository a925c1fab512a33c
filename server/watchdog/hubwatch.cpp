// hubwatch: the server's watchdog. It holds its own lock file (with its pid,
// so that deskhub finds and ends it by that lock) and starts deskhub again,
// with the same arguments and environment, when deskhub's single-instance
// lock falls free.
//
//   hubwatch DATA_FOLDER -- PROGRAM [ARGUMENTS...]
//
// DATA_FOLDER holds deskhub.lock (the server's) and hubwatch.lock (ours). A
// second hubwatch on the same folder ends at once. SIGTERM ends it; it never
// ends deskhub.
#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "PidLock.h"

namespace {

volatile sig_atomic_t g_Stop = 0;

void OnSignal(int)
{
    g_Stop = 1;
}

// A start is given this long to take the lock before another is tried.
const std::chrono::seconds kStartGrace(60);
// Never more than one start in this time (a server that ends at once).
const std::chrono::seconds kMinInterval(5);
const int kPollMs = 200;

} // namespace

int main(int argc, char **argv)
{
    if (argc < 4 || strcmp(argv[2], "--") != 0) {
        fprintf(stderr, "usage: hubwatch DATA_FOLDER -- PROGRAM [ARGUMENTS...]\n");
        return 2;
    }
    std::string folder = argv[1];
    std::vector<std::string> command(argv + 3, argv + argc);
    std::string serverLock = folder + "/deskhub.lock";

    int own = PidLockTake(folder + "/hubwatch.lock");
    if (own < 0) {
        if (errno == EWOULDBLOCK)
            return 0;   // another watchdog keeps this server
        fprintf(stderr, "hubwatch: lock %s/hubwatch.lock: %s\n", folder.c_str(), strerror(errno));
        return 1;
    }

    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);

    pid_t started = 0;
    auto lastStart = std::chrono::steady_clock::now() - kMinInterval;
    while (!g_Stop) {
        // The servers started here are our children: reap those that ended.
        while (waitpid(-1, nullptr, WNOHANG) > 0) {
        }
        auto now = std::chrono::steady_clock::now();
        if (PidLockHolder(serverLock) == 0) {
            bool starting = started > 0 && ProcessRunning(started) && now - lastStart < kStartGrace;
            if (!starting && now - lastStart >= kMinInterval) {
                SpawnOptions o;
                o.argv = command;
                o.keepOutput = true;
                started = SpawnProcess(o);
                lastStart = now;
                if (started < 0)
                    fprintf(stderr, "hubwatch: start %s: %s\n", command[0].c_str(), strerror(errno));
                else
                    fprintf(stderr, "hubwatch: %s was not running; started it again (pid %d)\n", command[0].c_str(),
                            (int)started);
            }
        }
        struct timespec ts = {0, kPollMs * 1000000L};
        nanosleep(&ts, nullptr);
    }
    close(own);
    return 0;
}
