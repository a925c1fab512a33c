#include "DebugLog.h"

#include "AppPaths.h"
#include "DebugLogFormat.h"
#include "DebugOutput.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <string>

namespace {

const uint64_t kDefaultMaxSize = 64ull << 20;

std::atomic<uint64_t> g_maxSize{0};

struct LogPaths {
    bool settled = false;
    std::string current;   // ORV_new.log
    std::string previous;  // ORV_old.log
    std::string overflow;  // ORV_new.log.1
};

// Settled once per process at the first line; cvcommon is one shared library per
// process, so every caller in the process sees the same rotation.
const LogPaths &Paths()
{
    static const LogPaths paths = [] {
        LogPaths p;
        std::string dir = GetProgramDirectory();
        if (dir.empty())
            return p;
        p.current = dir + "/ORV_new.log";
        p.previous = dir + "/ORV_old.log";
        p.overflow = p.current + ".1";
        unlink(p.previous.c_str());
        rename(p.current.c_str(), p.previous.c_str());
        p.settled = true;
        const char *env = getenv("ORV_LOG_MAX_BYTES");
        if (env && *env && g_maxSize.load() == 0) {
            char *end = nullptr;
            unsigned long long v = strtoull(env, &end, 10);
            if (end && *end == '\0' && v > 0)
                g_maxSize.store(v);
        }
        return p;
    }();
    return paths;
}

uint64_t MaxSize()
{
    uint64_t v = g_maxSize.load();
    return v ? v : kDefaultMaxSize;
}

// Moving the full file aside and opening the new one happen under one lock, so
// two threads at the limit cannot both move a file and lose the older part.
std::mutex g_sizeLock;

int OpenForLine(const LogPaths &p, size_t lineLength)
{
    std::lock_guard<std::mutex> hold(g_sizeLock);
    int fd = open(p.current.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return -1;
    struct stat st;
    if (fstat(fd, &st) == 0 && st.st_size > 0 && (uint64_t)st.st_size + lineLength > MaxSize()) {
        close(fd);
        rename(p.current.c_str(), p.overflow.c_str());
        fd = open(p.current.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    }
    return fd;
}

} // namespace

size_t FormatDebugLogLine(char *out, const struct tm &local, int millis, const char *format, va_list ap)
{
    char stamp[64];
    snprintf(stamp, sizeof stamp, "%d-%02d-%02d %02d:%02d:%02d:%03d", local.tm_year + 1900, local.tm_mon + 1,
             local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, millis);
    char message[1024];
    message[0] = '\0';
    if (format)
        vsnprintf(message, sizeof message, format, ap);
    int n = snprintf(out, kDebugLogLineSize, "%s[debug]=====%s=====\n", stamp, message);
    if (n < 0) {
        out[0] = '\0';
        return 0;
    }
    size_t len = (size_t)n;
    if (len >= kDebugLogLineSize) {
        // A cut line still ends with its line break, so the next one starts on a
        // line of its own.
        len = kDebugLogLineSize - 1;
        out[len - 1] = '\n';
        out[len] = '\0';
    }
    return len;
}

int WriteDebugLog(const char *format, ...)
{
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    struct tm local;
    localtime_r(&now.tv_sec, &local);
    char line[kDebugLogLineSize];
    va_list ap;
    va_start(ap, format);
    size_t len = FormatDebugLogLine(line, local, (int)(now.tv_nsec / 1000000), format, ap);
    va_end(ap);

    DebugOutputWrite(line, len);

    const LogPaths &p = Paths();
    if (!p.settled)
        return -1;
    int fd = OpenForLine(p, len);
    if (fd < 0)
        return 0;   // the line is lost, as with a file that cannot be opened
    ssize_t w;
    do {
        w = write(fd, line, len);
    } while (w < 0 && errno == EINTR);
    close(fd);
    return 0;
}

void SetDebugLogMaxSize(uint64_t bytes)
{
    g_maxSize.store(bytes);
}
