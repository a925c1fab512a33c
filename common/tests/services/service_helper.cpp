// Started by the service tests when they need a process of its own:
//   crash KIND [TAG]         install the crash handlers, then die by KIND
//                            (segv, bus, ill, fpe, abort, overflow, thread,
//                            cvoverflow: a stack overflow in a cv_ thread)
//   newhandler               install the handlers, call the new-handler, exit 0 on bad_alloc
//   log THREADS LINES [MAX]  THREADS threads write their LINES log lines at the same moment
//   error ERRNO NAME         ShowLastErrorAndExit(NAME) with errno set to ERRNO
#include "CrashHandler.h"
#include "DebugLog.h"
#include "ErrorBox.h"
#include "cv_common.h"

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <new>
#include <string>
#include <thread>
#include <vector>

static int g_depth;

__attribute__((noinline)) static int Recurse(int n)
{
    volatile char pad[4096];
    pad[0] = (char)n;
    pad[sizeof pad - 1] = (char)n;
    g_depth = n;
    return Recurse(n + 1) + pad[0] + pad[sizeof pad - 1];
}

static void Crash(const std::string &kind)
{
    if (kind == "segv") {
        void *page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        *(volatile int *)page = 1;
    } else if (kind == "bus") {
        char name[] = "/tmp/dh-bus-XXXXXX";
        int fd = mkstemp(name);
        unlink(name);
        void *map = mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, 0);   // beyond the empty file's end
        volatile int v = *(volatile int *)map;
        (void)v;
    } else if (kind == "ill") {
        __builtin_trap();
    } else if (kind == "fpe") {
        raise(SIGFPE);
    } else if (kind == "abort") {
        abort();
    } else if (kind == "overflow") {
        Recurse(0);
    } else if (kind == "thread") {
        std::thread t([] { Crash("segv"); });
        t.join();
    } else if (kind == "cvoverflow") {
        cv_thread_t *t = cv_thread_create(0, [](void *) -> void * { Recurse(0); return nullptr; }, nullptr);
        if (t)
            cv_thread_join(t);
        cv_free(t);
    }
}

int main(int argc, char **argv)
{
    if (argc < 2)
        return 2;
    std::string mode = argv[1];
    if (mode == "crash" && argc >= 3) {
        InstallExceptionHandlers(argc >= 4 ? argv[3] : "[Server print]");
        Crash(argv[2]);
        return 3;   // still alive: the crash did not happen
    }
    if (mode == "newhandler") {
        InstallExceptionHandlers();
        std::new_handler h = std::get_new_handler();
        if (!h)
            return 4;
        try {
            h();
        } catch (const std::bad_alloc &) {
            return 0;
        }
        return 5;
    }
    if (mode == "log" && argc >= 4) {
        int threads = atoi(argv[2]), lines = atoi(argv[3]);
        if (argc >= 5)
            SetDebugLogMaxSize(strtoull(argv[4], nullptr, 10));
        pthread_barrier_t start;
        pthread_barrier_init(&start, nullptr, (unsigned)threads);
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; t++)
            workers.emplace_back([&, t] {
                pthread_barrier_wait(&start);
                for (int i = 0; i < lines; i++)
                    WriteDebugLog("unit %d line %d %s", t, i, std::string(100, (char)('a' + t % 26)).c_str());
            });
        for (auto &w : workers)
            w.join();
        pthread_barrier_destroy(&start);
        return 0;
    }
    if (mode == "error" && argc >= 4) {
        errno = atoi(argv[2]);
        ShowLastErrorAndExit(argv[3]);
    }
    return 2;
}
