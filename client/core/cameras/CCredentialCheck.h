// The credential check through the server's qmonvifcheck, as steps: the
// page inserts its requests, then polls them (one Step per 50 ms tick of its
// timer) until none is unchecked or 240 polls have passed, takes the
// answers and deletes its requests. It keeps the MCheckID of every request
// it inserted and touches no other row: requests of another page, another
// client behind the same address or an interrupted earlier add stay as they
// are. Runs on the caller's thread (the UI thread); never blocks beyond one
// statement.
#ifndef CLIENTCORE_CCREDENTIALCHECK_H
#define CLIENTCORE_CCREDENTIALCHECK_H

#include <vector>

#include "DBRecords.h"

namespace clientcore {

class CMySQLConfig;

class CCredentialCheck {
public:
    static constexpr int kMaxPolls = 240;
    static constexpr int kPollMs = 50;

    enum class State {
        Idle,
        Waiting,      // a request is still unchecked
        Answered,     // every request was checked (or could not be read: not accepted)
        TimedOut,     // 240 polls without it
    };

    explicit CCredentialCheck(CMySQLConfig &db) : m_Db(db) {}
    ~CCredentialCheck() { Finish(); }
    CCredentialCheck(const CCredentialCheck &) = delete;
    CCredentialCheck &operator=(const CCredentialCheck &) = delete;

    // Inserts the requests. false when one was not inserted: the check has
    // failed, and the requests it did insert are deleted.
    bool Begin(const std::vector<OnvifCheckInfo> &requests);
    // One poll (the timer's tick): reads the own requests by id.
    State Step();
    State state() const { return m_State; }
    int Polls() const { return m_nPolls; }
    // Once answered: each own request as the server left it, in insert
    // order; a request that could not be read back has MCheckResult -1.
    const std::vector<OnvifCheckInfo> &Answers() const { return m_Answers; }
    // Deletes the own requests (at the end, and on a time-out). Again: nothing.
    void Finish();

private:
    CMySQLConfig &m_Db;
    std::vector<OnvifCheckInfo> m_Answers;   // MCheckID set once inserted
    State m_State = State::Idle;
    int m_nPolls = 0;
};

} // namespace clientcore

#endif
