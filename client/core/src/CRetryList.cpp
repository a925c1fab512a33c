/*
 * Keeps one retry count per channel behind a single mutex and answers, from a fixed schedule of
 * counts, whether a retry is due now.
 */
#include "CRetryList.h"

namespace clientcore {

namespace {
const int kLiveDue[] = {0, 1, 2, 5, 10, 20};
const int kPlaybackDue[] = {0, 1, 2, 5, 10, 20, 50, 110, 470, 1190};
} // namespace

const RetrySchedule kLiveRetries = {kLiveDue, 6, CRetryList::MAX_RETRY_COUNT, 1};
const RetrySchedule kPlaybackRetries = {kPlaybackDue, 10, 1200, 0};

// A negative count is due at once. Otherwise only listed counts are due: with kLiveDue, 5 is due,
// 6 to 9 are not, and 10 is again.
int IsRetryDue(int count, const RetrySchedule &schedule)
{
    if (count < 0)
        return 1;
    for (int i = 0; i < schedule.dueCount; i++)
        if (schedule.due[i] == count)
            return 1;
    return 0;
}

int CRetryList::GetRetryNum(int channelId)
{
    if (channelId < m_Schedule.firstId)
        return 0;
    std::lock_guard<std::mutex> hold(m_Lock);
    // emplace leaves an existing count alone and enters a new channel with 0, so a later
    // SetRetryNum finds it.
    return m_Counts.emplace(channelId, 0).first->second;
}

int CRetryList::SetRetryNum(int channelId, int count)
{
    std::lock_guard<std::mutex> hold(m_Lock);
    auto it = m_Counts.find(channelId);
    if (it == m_Counts.end())
        return 0;
    // A count past maxCount starts over at 0, which runs through the due list again.
    it->second = count > m_Schedule.maxCount ? 0 : count;
    return 1;
}

int CRetryList::AddRetryInfo(int channelId, int count)
{
    std::lock_guard<std::mutex> hold(m_Lock);
    m_Counts[channelId] = count;
    return 1;
}

int CRetryList::RemoveRetryInfo(int channelId)
{
    std::lock_guard<std::mutex> hold(m_Lock);
    return m_Counts.erase(channelId) ? 1 : 0;
}

void CRetryList::ClearRetryInfo()
{
    std::lock_guard<std::mutex> hold(m_Lock);
    m_Counts.clear();
}

int CRetryList::Count()
{
    std::lock_guard<std::mutex> hold(m_Lock);
    return (int)m_Counts.size();
}

} // namespace clientcore
