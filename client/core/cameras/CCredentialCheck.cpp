/*
 * Inserts a batch of check requests, polls until each has a result or the poll limit is reached,
 * and deletes them by the ids it kept. Begin fills m_Answers and Step overwrites its entries with
 * the rows read back. Finish empties it, so the answers must be taken before Finish or another
 * Begin.
 */
#include "CCredentialCheck.h"

#include "CMySQLConfig.h"

namespace clientcore {

bool CCredentialCheck::Begin(const std::vector<OnvifCheckInfo> &requests)
{
    Finish();
    m_State = State::Idle;
    m_nPolls = 0;
    for (const OnvifCheckInfo &r : requests) {
        int id = m_Db.DBAddOnvifCheckWithKey(&r);
        if (id <= 0) {
            Finish();
            return false;
        }
        m_Answers.push_back(r);
        m_Answers.back().MCheckID = id;
        m_Answers.back().MCheckResult = 0;
    }
    m_State = State::Waiting;
    return true;
}

CCredentialCheck::State CCredentialCheck::Step()
{
    if (m_State != State::Waiting)
        return m_State;
    m_nPolls++;
    bool unchecked = false;
    for (OnvifCheckInfo &a : m_Answers) {
        if (a.MCheckResult != 0)
            continue;
        OnvifCheckInfo row = {};
        DBReadStatus status = DBReadStatus::Failed;
        if (m_Db.DBGetOnvifCheckByID(a.MCheckID, &row, &status) != 0) {
            // Gone or unreadable: not accepted.
            a.MCheckResult = -1;
            continue;
        }
        const int id = a.MCheckID;
        a = row;
        // Finish deletes by this id, so it must survive the copy of the row.
        a.MCheckID = id;
        if (a.MCheckResult == 0)
            unchecked = true;
    }
    // Tested before the limit: a last result that arrives on poll 240 still gives Answered.
    if (!unchecked)
        m_State = State::Answered;
    else if (m_nPolls >= kMaxPolls)
        m_State = State::TimedOut;
    return m_State;
}

void CCredentialCheck::Finish()
{
    for (const OnvifCheckInfo &a : m_Answers)
        m_Db.DBDeleteOnvifCheckByID(a.MCheckID);
    m_Answers.clear();
}

} // namespace clientcore
