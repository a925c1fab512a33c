/*
 * Lets one call through per period and reports how many were refused in between.
 */
#include "LogRateLimit.h"

#include "MediaClock.h"

namespace mediacore {

bool LogRateLimit::Allow(int *pSuppressed)
{
    int64_t now = MonotonicMs();
    int64_t last = m_nLastMs.load();
    // Of threads racing past the period check with the same last, one wins the exchange.
    if (now - last >= m_nPeriodMs && m_nLastMs.compare_exchange_strong(last, now)) {
        int held = m_nSuppressed.exchange(0);
        if (pSuppressed)
            *pSuppressed = held;
        return true;
    }
    m_nSuppressed.fetch_add(1);
    return false;
}

} // namespace mediacore
