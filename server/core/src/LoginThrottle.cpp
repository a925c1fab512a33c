/*
 * Keeps, for each address, its recent failures, the end of its slow-down and the time of its last
 * answer. Failed starts or extends the slow-down, Admit consumes the one answer allowed per
 * spacing, and Slowed makes the same test without recording anything. Callers must pass times from
 * one clock that does not run backwards.
 */
#include "LoginThrottle.h"

#include <utility>

bool LoginThrottle::Slowed(const std::string &address, int64_t nowMs) const
{
    auto it = m_Entries.find(address);
    if (it == m_Entries.end() || nowMs >= it->second.slowUntil)
        return false;
    // With a spacing of 1000 and an answer at 5000, a login at 5999 is held back and one at 6000
    // is not. A lastAnswer of -1 means none yet.
    return it->second.lastAnswer >= 0 && nowMs - it->second.lastAnswer < m_Limits.spacingMs;
}

bool LoginThrottle::Admit(const std::string &address, int64_t nowMs)
{
    auto it = m_Entries.find(address);
    if (it == m_Entries.end() || nowMs >= it->second.slowUntil)
        return true;
    Entry &e = it->second;
    if (e.lastAnswer >= 0 && nowMs - e.lastAnswer < m_Limits.spacingMs)
        return false;
    e.lastAnswer = nowMs;
    return true;
}

void LoginThrottle::Failed(const std::string &address, int64_t nowMs)
{
    // Only a new address needs room; a known one reuses its entry.
    if (m_Entries.size() >= m_Limits.addresses && m_Entries.find(address) == m_Entries.end())
        Forget(nowMs);
    Entry &e = m_Entries[address];
    e.failures.push_back(nowMs);
    while (!e.failures.empty() && nowMs - e.failures.front() >= m_Limits.windowMs)
        e.failures.pop_front();
    // Only the newest failures matter for the limit, so the list stays short under a flood.
    while ((int)e.failures.size() > m_Limits.failures)
        e.failures.pop_front();
    if ((int)e.failures.size() >= m_Limits.failures) {
        if (nowMs >= e.slowUntil)
            e.lastAnswer = nowMs;   // the failure just answered counts as this second's answer
        e.slowUntil = nowMs + m_Limits.slowForMs;
    }
}

void LoginThrottle::Forget(int64_t nowMs)
{
    // Addresses neither slowed nor with a failure in the window go first;
    // while the table is still full, the one longest quiet, a slowed one last.
    for (auto it = m_Entries.begin(); it != m_Entries.end();) {
        const Entry &e = it->second;
        bool recent = !e.failures.empty() && nowMs - e.failures.back() < m_Limits.windowMs;
        if (nowMs >= e.slowUntil && !recent)
            it = m_Entries.erase(it);
        else
            ++it;
    }
    while (m_Entries.size() >= m_Limits.addresses && !m_Entries.empty()) {
        auto victim = m_Entries.begin();
        // false sorts before true, so addresses not slowed go first, and among equals the one with
        // the oldest last failure.
        auto quiet = [&](const Entry &e) {
            int64_t last = e.failures.empty() ? 0 : e.failures.back();
            return std::make_pair(nowMs < e.slowUntil, last);
        };
        for (auto it = m_Entries.begin(); it != m_Entries.end(); ++it)
            if (quiet(it->second) < quiet(victim->second))
                victim = it;
        m_Entries.erase(victim);
    }
}
