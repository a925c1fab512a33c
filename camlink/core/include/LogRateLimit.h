// A log line that may be written at most once per period, for failures that
// repeat on every packet or tick.
#pragma once

#include <atomic>
#include <cstdint>

namespace mediacore {

// Lets one line through per period; counts what it held back. Lock-free so that
// a reader thread and a timer thread may share one.
class LogRateLimit {
public:
    explicit LogRateLimit(int periodMs) : m_nPeriodMs(periodMs) {}
    // True when a line may be written now; *pSuppressed gets the number of
    // lines held back since the last one let through.
    bool Allow(int *pSuppressed = nullptr);

private:
    int m_nPeriodMs;
    std::atomic<int64_t> m_nLastMs{INT64_MIN / 2};
    std::atomic<int> m_nSuppressed{0};
};

} // namespace mediacore
