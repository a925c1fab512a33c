/*
 * Keeps two separate backoffs: one for the whole server, tied to the settings it failed with, and
 * one per row id. The Ready calls only compare the given time with a stored one. Failures move
 * that time on, and an answer or a finished row wipes the state, so the next failure starts again
 * at the shortest pause.
 */
#include "MailQueuePolicy.h"

#include <iterator>

bool MailQueuePolicy::ServerReady(int64_t nowMs, const std::string &settings) const
{
    return m_ServerPause == 0 || settings != m_FailedSettings || nowMs >= m_ServerNextTry;
}

void MailQueuePolicy::ServerFailed(int64_t nowMs, const std::string &settings)
{
    // Failures in a row with the same settings wait 2, 4, 8 ... 256, then 300 seconds.
    if (m_ServerPause == 0 || settings != m_FailedSettings)
        m_ServerPause = kFirstServerPauseMs;
    else if (m_ServerPause < kMaxServerPauseMs)
        m_ServerPause = m_ServerPause * 2 > kMaxServerPauseMs ? kMaxServerPauseMs : m_ServerPause * 2;
    m_FailedSettings = settings;
    m_ServerNextTry = nowMs + m_ServerPause;
}

void MailQueuePolicy::ServerAnswered()
{
    m_ServerPause = 0;
    m_FailedSettings.clear();
}

bool MailQueuePolicy::RowReady(int rowId, int64_t nowMs) const
{
    auto it = m_Rows.find(rowId);
    return it == m_Rows.end() || nowMs >= it->second.nextTry;
}

bool MailQueuePolicy::RowRefused(int rowId, int64_t nowMs)
{
    Row &r = m_Rows[rowId];
    if (r.refusals == 0)
        r.firstRefusal = nowMs;
    r.refusals++;
    // Both limits must hold: eight prompt refusals span only about two hours (1+2+...+64 minutes),
    // so such a row keeps waiting.
    if (r.refusals >= kMaxRefusals && nowMs - r.firstRefusal >= kDropAfterMs) {
        m_Rows.erase(rowId);
        return true;
    }
    int64_t pause = kFirstRowPauseMs;
    for (int i = 1; i < r.refusals && pause < kMaxRowPauseMs; i++)
        pause *= 2;
    r.nextTry = nowMs + (pause > kMaxRowPauseMs ? kMaxRowPauseMs : pause);
    return false;
}

void MailQueuePolicy::RowDone(int rowId)
{
    m_Rows.erase(rowId);
}

int MailQueuePolicy::Refusals(int rowId) const
{
    auto it = m_Rows.find(rowId);
    return it == m_Rows.end() ? 0 : it->second.refusals;
}

void MailQueuePolicy::KeepOnly(const std::set<int> &queued)
{
    for (auto it = m_Rows.begin(); it != m_Rows.end();)
        it = queued.count(it->first) ? std::next(it) : m_Rows.erase(it);
}
