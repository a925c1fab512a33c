// Statements on the settings table qmparam, the users qmuser, the operation
// log qmlog and the alarm-mail queue qmmailtosend.
#include <string.h>

#include "CMySQLConfig.h"
#include "DBLayer.h"
#include "DBSharedStatements.h"

using namespace dblayer;

namespace {

// Settings texts may be long lists (drives and their space).
const size_t kParamBound = 16384;

const int kUserLast = 4;
const int kLogLast = 7;

} // namespace

int CMySQLConfig::DBGetParam(const char *name, char *value)
{
    return dblayer::GetParam(m_Database, name, value);
}

int CMySQLConfig::DBGetParamInt(const char *name, int *value)
{
    return dblayer::GetParamInt(m_Database, name, value);
}

int CMySQLConfig::DBSetParam(const char *name, const char *value)
{
    return dblayer::SetParam(m_Database, name, value);
}

int CMySQLConfig::DBSetParamInt(const char *name, int value)
{
    return dblayer::SetParamInt(m_Database, name, value);
}

int CMySQLConfig::DBAddParam(const char *name, const char *value)
{
    // A plain insert: a name that has a row already is refused.
    SqlStatement s(m_Database, kParamBound);
    // There is no lookup beforehand: the insert itself fails when the name is taken, so two
    // callers adding the same name at once cannot both succeed. DBSetParam is the call for a name
    // that may exist.
    s.Raw("INSERT INTO qmparam (MName, MValue) VALUES(").Text(name).Raw(", ").Text(value).Raw(")");
    return RunInsertWithKey(m_Database, s);
}

// The overload for callers that hold a pointer: null is refused, anything else goes on to the
// overload that takes a plain int. A literal 0 as second argument picks the int overload, not this
// one.
int CMySQLConfig::DBSetParamInt(const char *name, const int *value)
{
    if (!value)
        return -1;
    return DBSetParamInt(name, *value);
}

int CMySQLConfig::DBGetAllUser(cv_list_t *list, cv_mutex_t *mutex, int *count)
{
    SqlStatement s(m_Database, 2048);
    BeginSelect(s, kUserTable, 0, kUserLast);
    return ReadList(m_Database, s, kUserTable, list, mutex, count);
}

int CMySQLConfig::DBGetUserByID(int id, UserInfo *out)
{
    return dblayer::GetUserByID(m_Database, id, out);
}

int CMySQLConfig::DBGetUserByName(const char *name, UserInfo *out)
{
    return dblayer::GetUserByName(m_Database, name, out);
}

int CMySQLConfig::DBAddUser(const UserInfo *info)
{
    return dblayer::AddUser(m_Database, info);
}

int CMySQLConfig::DBModifyUserByID(int id, const UserInfo *info)
{
    return dblayer::ModifyUserByID(m_Database, id, info);
}

int CMySQLConfig::DBDeleteUserByID(int id)
{
    return dblayer::DeleteUserByID(m_Database, id);
}

// A second name for DBDeleteUserByID: the id is the same key in both.
int CMySQLConfig::DBDeleteUserByUserID(int id)
{
    return DBDeleteUserByID(id);
}

int CMySQLConfig::DBAddLog(const LogInfo *info)
{
    return dblayer::AddLog(m_Database, info);
}

int CMySQLConfig::DBGetLogByID(int id, LogInfo *out)
{
    return ReadSingleWhere(m_Database, kLogTable, 0, kLogLast, "MLogID", id, out);
}

// The date, time and type columns are part of the range 1 to 7, so the record must be complete.
int CMySQLConfig::DBModifyLogByID(int id, const LogInfo *info)
{
    return UpdateRecordWhere(m_Database, kLogTable, info, 1, kLogLast, "MLogID", id);
}

int CMySQLConfig::DBGetLogByTime(const char *from, const char *to, cv_list_t *list, cv_mutex_t *mutex, int *count)
{
    return dblayer::GetLogByTime(m_Database, from, to, -1, list, mutex, count);
}

// With days 30 the bound lies 30 days before the given time. Only rows of the given type are
// deleted.
int CMySQLConfig::DBDeleteLogBefore(int type, int days, const char *time)
{
    // Rows whose date and time, joined, come before the bound. Written as a
    // comparison of the date, then the time, against the bound's own date and
    // time texts, so that the type_date index serves it.
    SqlStatement bound(m_Database);
    // The bound is kept as an SQL expression and worked out by the database; the sign is turned
    // here, so 30 becomes an interval of -30 days.
    bound.Raw("date_add(").Text(time).Raw(", interval ").Int(-days).Raw(" day)");
    if (!bound.ok())
        return -1;
    // A copy of the text, as the expression is used in both the day and the clock below.
    std::string b = bound.sql();
    std::string day = "DATE_FORMAT(" + b + ", '%Y-%m-%d')";
    std::string clock = "DATE_FORMAT(" + b + ", '%H:%i:%s')";
    SqlStatement s(m_Database, 2048);
    // Rows of earlier days go whole; on the bound's own day the clock decides. With a bound at
    // 12:00:00, a row of that day at 11:59:59 is deleted and one at 12:00:00 stays.
    s.Raw("DELETE FROM qmlog WHERE MLogType = ").Int(type);
    s.Raw(" AND (MLogDate < ").Raw(day.c_str()).Raw(" OR (MLogDate = ").Raw(day.c_str());
    s.Raw(" AND MLogTime < ").Raw(clock.c_str()).Raw("))");
    return RunWrite(m_Database, s);
}

int CMySQLConfig::DBDeleteLogByID(int id)
{
    return dblayer::DeleteLogByID(m_Database, id);
}

// A path too long for the column is refused, since a cut path would not lead to the attachment.
// MMailID is not among the inserted columns.
int CMySQLConfig::DBAddMailToSend(const MailToSendInfo *info)
{
    if (!info || Utf8Length(info->MAttachmentPath) > DB_PATH_CHARS)
        return -1;
    SqlStatement s(m_Database, BoundFor<MailToSendInfo>());
    s.Raw("INSERT INTO qmmailtosend (MAttachmentPath, MDelete) VALUES (").Text(info->MAttachmentPath);
    s.Raw(", ").Int(info->MDelete).Raw(")");
    return RunWrite(m_Database, s);
}

int CMySQLConfig::DBAddMailToSendOnce(const MailToSendInfo *info)
{
    if (!info || Utf8Length(info->MAttachmentPath) > DB_PATH_CHARS)
        return -1;
    // The path is written twice, once as a value and once in the check, hence twice the bound.
    SqlStatement s(m_Database, 2 * BoundFor<MailToSendInfo>());
    s.Raw("INSERT INTO qmmailtosend (MAttachmentPath, MDelete) SELECT ").Text(info->MAttachmentPath);
    // A mail counts as queued already only if both path and MDelete agree; the same path with
    // another MDelete gets a row of its own.
    s.Raw(", ").Int(info->MDelete).Raw(" FROM DUAL WHERE NOT EXISTS (SELECT 1 FROM qmmailtosend WHERE ");
    s.Raw("MAttachmentPath = ").Text(info->MAttachmentPath).Raw(" AND MDelete = ").Int(info->MDelete).Raw(")");
    return RunWrite(m_Database, s);
}

// No mutex is handed on, so the caller must keep other threads away from the list. The count is
// not reported either.
int CMySQLConfig::DBGetAllMailToSend(cv_list_t *list)
{
    SqlStatement s(m_Database);
    BeginSelect(s, kMailToSendTable, 0, 2);
    return ReadList(m_Database, s, kMailToSendTable, list, NULL, NULL);
}

int CMySQLConfig::DBDeleteMailToSendByID(int id)
{
    return DeleteWhere(m_Database, kMailToSendTable, "MMailID", id);
}

// As a truncate this commits implicitly in MySQL and cannot be rolled back.
int CMySQLConfig::DBClearMailToSend()
{
    SqlStatement s(m_Database);
    s.Raw("truncate table qmmailtosend");
    return RunWrite(m_Database, s);
}

int CMySQLConfig::DBGetMailToSendCount(int *count)
{
    SqlStatement s(m_Database);
    s.Raw("select count(*) from qmmailtosend");
    return ReadNumber(m_Database, s, count);
}

// Returns the count itself, with -1 for a failed read, so that 0 can only mean an empty queue.
int CMySQLConfig::DBCountMailToSend()
{
    int n = -1;
    if (DBGetMailToSendCount(&n) != 0)
        return -1;
    return n;
}
