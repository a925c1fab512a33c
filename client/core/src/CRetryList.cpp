#include "CRetryList.h"

namespace clientcore {

int IsRetryDue(int count)
{
    switch (count) {
    case 0:
    case 1:
    case 2:
    case 5:
    case 10:
    case 20:
        return 1;
    default:
        return count < 0 ? 1 : 0;
    }
}

int CRetryList::GetRetryNum(int channelId)
{
    if (channelId < 1)
        return 0;
    std::lock_guard<std::mutex> hold(m_Lock);
    return m_Counts.emplace(channelId, 0).first->second;
}

int CRetryList::SetRetryNum(int channelId, int count)
{
    std::lock_guard<std::mutex> hold(m_Lock);
    auto it = m_Counts.find(channelId);
    if (it == m_Counts.end())
        return 0;
    it->second = count > MAX_RETRY_COUNT ? 0 : count;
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
