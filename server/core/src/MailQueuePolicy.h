// When the mail thread tries the server and each queued row again. A failure
// of the whole server (connection, TLS, AUTH, a 4xx answer) keeps every row
// and backs off; a row the server refuses for itself (5xx to all its
// recipients or to its data) waits on its own, with a growing pause, and after
// kMaxRefusals refusals spread over at least kDropAfterMs it is dropped. No
// clock here: every call gets the time (monotonic milliseconds).
#ifndef SERVERCORE_MAIL_QUEUE_POLICY_H
#define SERVERCORE_MAIL_QUEUE_POLICY_H

#include <stdint.h>

#include <map>
#include <set>
#include <string>

class MailQueuePolicy {
public:
    static constexpr int64_t kFirstServerPauseMs = 2000;
    static constexpr int64_t kMaxServerPauseMs = 300000;          // 5 minutes
    static constexpr int64_t kFirstRowPauseMs = 60000;            // 1 minute
    static constexpr int64_t kMaxRowPauseMs = 3 * 3600 * 1000LL;  // 3 hours
    static constexpr int kMaxRefusals = 8;
    static constexpr int64_t kDropAfterMs = 24 * 3600 * 1000LL;   // a day

    // settings names the server settings the failures were seen with: other
    // settings end the wait at once.
    bool ServerReady(int64_t nowMs, const std::string &settings) const;
    void ServerFailed(int64_t nowMs, const std::string &settings);
    void ServerAnswered();
    int64_t ServerPauseMs() const { return m_ServerPause; }

    bool RowReady(int rowId, int64_t nowMs) const;
    // Counts a refusal; true when the row is to be dropped now.
    bool RowRefused(int rowId, int64_t nowMs);
    void RowDone(int rowId);
    int Refusals(int rowId) const;
    // Forgets the rows that are no longer queued.
    void KeepOnly(const std::set<int> &queued);

private:
    struct Row {
        int refusals = 0;
        int64_t firstRefusal = 0;
        int64_t nextTry = 0;
    };
    std::string m_FailedSettings;
    int64_t m_ServerPause = 0;       // 0: no failure since the last answer
    int64_t m_ServerNextTry = 0;
    std::map<int, Row> m_Rows;
};

#endif
