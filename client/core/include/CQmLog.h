// The operation log: rows of qmlog in the client's own database for user
// actions and server events, shown by the log viewers; the codes are those of
// QmLogRow.h.
#ifndef CQMLOG_H
#define CQMLOG_H

#include <mutex>

#include "QmLogRow.h"

namespace clientcore {

class CMySQLConfig;

class CQmLog {
public:
    // Rows go into db (the client's own database); db outlives this object.
    explicit CQmLog(CMySQLConfig &db);
    virtual ~CQmLog();

    // Called on any thread. detail and userName are UTF-8; a NULL userName
    // takes the held name. 0 written, -1 for a NULL detail or a failed insert.
    int WriteLog(int type, int action, int object, const char *detail, const char *userName = nullptr);
    // The same from wide texts; a NULL detail is an empty one.
    int WriteLogW(int type, int action, int object, const wchar_t *detail, const wchar_t *userName = nullptr);
    // Set by the login; keeps at most 63 characters; NULL keeps the held name.
    void SetUserName(const char *name);

private:
    CMySQLConfig &m_Db;
    std::mutex m_NameLock;   // guards m_szUserName
    char m_szUserName[64];
};

} // namespace clientcore

#endif
