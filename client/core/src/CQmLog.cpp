#include "CQmLog.h"

#include <stdio.h>
#include <string.h>
#include <time.h>

#include <string>

#include "CCsConvert.h"
#include "CMySQLConfig.h"
#include "WideText.h"

namespace clientcore {

namespace {

// Copies at most size - 1 bytes, ending at a whole character.
void CopyCut(char *field, size_t size, const char *text)
{
    size_t n = Utf8CutLength(text, strlen(text), size - 1);
    memcpy(field, text, n);
    field[n] = 0;
}

} // namespace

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
    CopyCut(m_szUserName, sizeof m_szUserName, name);
}

int CQmLog::WriteLog(int type, int action, int object, const char *detail, const char *userName)
{
    if (!detail)
        return -1;
    LogInfo row;
    memset(&row, 0, sizeof row);
    row.MLogType = type;
    row.MFun = action;
    row.MObject = object;
    CopyCut(row.MDetail, sizeof row.MDetail, detail);
    if (userName) {
        CopyCut(row.MUsername, sizeof row.MUsername, userName);
    } else {
        std::lock_guard<std::mutex> hold(m_NameLock);
        CopyCut(row.MUsername, sizeof row.MUsername, m_szUserName);
    }
    time_t now = time(NULL);
    struct tm tm;
    localtime_r(&now, &tm);
    snprintf(row.MLogDate, sizeof row.MLogDate, "%4d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
    snprintf(row.MLogTime, sizeof row.MLogTime, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
    return m_Db.DBAddLog(&row) == 0 ? 0 : -1;
}

int CQmLog::WriteLogW(int type, int action, int object, const wchar_t *detail, const wchar_t *userName)
{
    std::string d = detail ? WideToUtf8(detail) : std::string();
    if (!userName)
        return WriteLog(type, action, object, d.c_str(), nullptr);
    std::string u = WideToUtf8(userName);
    return WriteLog(type, action, object, d.c_str(), u.c_str());
}

} // namespace clientcore
