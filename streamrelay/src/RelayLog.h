// The relay's log: camera, detector and session lines go to the program's debug
// log file (and the debug print); everything else to the debug print only.
#ifndef STREAMRELAY_RELAY_LOG_H
#define STREAMRELAY_RELAY_LOG_H

#include <stdint.h>

#include <atomic>
#include <string>

// Debug print only.
void RelayLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Debug log file ("ORV_new.log") and the debug print.
void RelayFileLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A URL as it may appear in a log line: the user information removed.
std::string UrlForLog(const char* url);

// Lets one line through per period; counts what it held back. Lock-free so
// that a reader thread and a timer thread may share one.
class LogRateLimit {
public:
    explicit LogRateLimit(int periodMs) : m_nPeriodMs(periodMs) {}
    // True when a line may be written now; *pSuppressed gets the number of
    // lines held back since the last one let through.
    bool Allow(int* pSuppressed = nullptr);

private:
    int m_nPeriodMs;
    std::atomic<int64_t> m_nLastMs{INT64_MIN / 2};
    std::atomic<int> m_nSuppressed{0};
};

#endif
