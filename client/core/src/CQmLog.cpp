/*
 * Writes user actions to the log table, using the stored user name when the caller passes none.
 * The wide-character variant converts to UTF-8 and goes through WriteLog.
 */
#include "CQmLog.h"

#include <string.h>

#include <string>

#include "CMySQLConfig.h"
#include "DBLayer.h"
#include "WideText.h"

namespace clientcore {

CQmLog::CQmLog(CMySQLConfig &db) : m_Db(db)
{
    memset(m_szUserName, 0, sizeof m_szUserName);
}

CQmLog::~CQmLog() {}

void CQmLog::SetUserName(const char *name)
{
    if (!name)
        return;
    std::lock_guard<std::mutex> hold(m_NameLock);
    dblayer::CopyText(m_szUserName, sizeof m_szUserName, name);
}

int CQmLog::WriteLog(int type, int action, int object, const char *detail, const char *userName)
{
    if (!detail)
        return -1;
    LogInfo row;
    if (userName) {
        FillLogRow(&row, type, action, object, detail, userName);
    } else {
        // The stored name is read under the lock SetUserName writes it with; the lock is released
        // before the database call, so a slow insert does not block a name change.
        std::lock_guard<std::mutex> hold(m_NameLock);
        FillLogRow(&row, type, action, object, detail, m_szUserName);
    }
    return m_Db.DBAddLog(&row) == 0 ? 0 : -1;
}

int CQmLog::WriteLogW(int type, int action, int object, const wchar_t *detail, const wchar_t *userName)
{
    // A null detail becomes empty text and is still logged, whereas WriteLog rejects null.
    std::string d = detail ? WideToUtf8(detail) : std::string();
    if (!userName)
        return WriteLog(type, action, object, d.c_str(), nullptr);
    std::string u = WideToUtf8(userName);
    return WriteLog(type, action, object, d.c_str(), u.c_str());
}

} // namespace clientcore
