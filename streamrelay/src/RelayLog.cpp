#include "RelayLog.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include "DebugLog.h"
#include "cv_common.h"

void RelayLog(const char* format, ...)
{
    char line[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    cv_debug_print("%s", line);
}

void RelayFileLog(const char* format, ...)
{
    char line[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    WriteDebugLog("%s", line);   // it also sends the line to the debug print
}

std::string UrlForLog(const char* url)
{
    if (url == nullptr)
        return std::string();
    std::string text(url);
    size_t scheme = text.find("://");
    size_t hostStart = scheme == std::string::npos ? 0 : scheme + 3;
    size_t pathStart = text.find_first_of("/?#", hostStart);
    size_t at = text.rfind('@', pathStart == std::string::npos ? std::string::npos : pathStart);
    if (at != std::string::npos && at >= hostStart &&
        (pathStart == std::string::npos || at < pathStart))
        text.erase(hostStart, at + 1 - hostStart);
    // Credentials also travel in query words of some camera pages.
    for (const char* key : {"user=", "pwd=", "password=", "passwd="}) {
        size_t pos = 0;
        while ((pos = text.find(key, pos)) != std::string::npos) {
            if (pos > 0 && text[pos - 1] != '?' && text[pos - 1] != '&') {
                pos += strlen(key);
                continue;
            }
            size_t valueStart = pos + strlen(key);
            size_t valueEnd = text.find('&', valueStart);
            text.replace(valueStart, (valueEnd == std::string::npos ? text.size() : valueEnd) - valueStart,
                         "***");
            pos = valueStart + 3;
        }
    }
    return text;
}

static int64_t MonotonicMs()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (int64_t)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

bool LogRateLimit::Allow(int* pSuppressed)
{
    int64_t now = MonotonicMs();
    int64_t last = m_nLastMs.load();
    if (now - last >= m_nPeriodMs && m_nLastMs.compare_exchange_strong(last, now)) {
        int held = m_nSuppressed.exchange(0);
        if (pSuppressed)
            *pSuppressed = held;
        return true;
    }
    m_nSuppressed.fetch_add(1);
    return false;
}
