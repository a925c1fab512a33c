// Statements on the settings table qmparam, the users qmuser, the operation
// log qmlog and the alarm-mail queue qmmailtosend.
#include <string.h>

#include "DBLayer.h"

using namespace dblayer;

namespace {

// Settings texts may be long lists (drives and their space).
const size_t kParamBound = 16384;

} // namespace

int CMySQLConfig::DBGetParam(const char *name, char *value)
{
    SqlStatement s(m_Database);
    s.Raw("SELECT MName, MValue FROM qmparam WHERE MName = ").Text(name);
    if (!s.ok())
        return -1;
    CMySqlRecordset rs(m_Database.QuerySQL(s.sql()));
    if (!rs.GetRow())
        return -1;
    if (value && rs.GetFieldCount() > 1 && rs.GetRow()[1])
        CopyText(value, 256, rs.GetRow()[1]);
    return 0;
}

int CMySQLConfig::DBGetParamInt(const char *name, int *value)
{
    SqlStatement s(m_Database);
    s.Raw("SELECT MValue FROM qmparam WHERE MName = ").Text(name);
    return ReadNumber(m_Database, s, value);
}

int CMySQLConfig::DBSetParam(const char *name, const char *value)
{
    SqlStatement s(m_Database, kParamBound);
    s.Raw("REPLACE INTO qmparam (MName, MValue) VALUES(").Text(name).Raw(", ").Text(value).Raw(")");
    return RunWrite(m_Database, s);
}

int CMySQLConfig::DBSetParamInt(const char *name, int value)
{
    SqlStatement s(m_Database);
    s.Raw("REPLACE INTO qmparam (MName, MValue) VALUES(").Text(name).Raw(", ").Int(value).Raw(")");
    return RunWrite(m_Database, s);
}

int CMySQLConfig::DBSetParamInt(const char *name, const int *value)
{
    if (!value)
        return -1;
    return DBSetParamInt(name, *value);
}

int CMySQLConfig::DBGetAllUser(cv_list_t *list, cv_mutex_t *mutex, int *count)
{
    SqlStatement s(m_Database, 2048);
    s.Raw("SELECT ");
    AppendColumns(s, kUserTable, 0, 4);
    s.Raw(" FROM qmuser");
    return ReadList(m_Database, s, kUserTable, sizeof(UserInfo), list, mutex, count);
}

int CMySQLConfig::DBGetUserByID(int id, UserInfo *out)
{
    SqlStatement s(m_Database, 2048);
    s.Raw("SELECT ");
    AppendColumns(s, kUserTable, 0, 4);
    s.Raw(" FROM qmuser WHERE MUserID = ").Int(id);
    return ReadSingle(m_Database, s, kUserTable, out);
}

int CMySQLConfig::DBGetUserByName(const char *name, UserInfo *out)
{
    if (!name || !out)
        return -1;
    // BINARY: byte for byte. The default collation would match "Admin" and
    // "admin " to "admin".
    SqlStatement s(m_Database, 2048);
    s.Raw("SELECT ");
    AppendColumns(s, kUserTable, 0, 4);
    s.Raw(" FROM qmuser WHERE BINARY MUsername = ").Text(name);
    if (!s.ok())
        return -1;
    CMySqlRecordset rs(m_Database.QuerySQL(s.sql()));
    if (!rs.GetRow())
        return -1;
    const char *stored = rs.GetField("MUsername");
    if (!stored || strcmp(stored, name) != 0)
        return -1;
    ReadRecord(kUserTable, rs, out);
    return 0;
}

int CMySQLConfig::DBModifyUserByID(int id, const UserInfo *info)
{
    if (!info)
        return -1;
    SqlStatement s(m_Database, BoundFor<UserInfo>());
    s.Raw("UPDATE qmuser SET ");
    AppendAssignments(s, kUserTable, info, 1, 4);
    s.Raw(" WHERE MUserID = ").Int(id);
    return RunWrite(m_Database, s);
}

int CMySQLConfig::DBDeleteUserByID(int id)
{
    SqlStatement s(m_Database);
    s.Raw("DELETE FROM qmuser WHERE MUserID = ").Int(id);
    return RunWrite(m_Database, s);
}

int CMySQLConfig::DBAddLog(const LogInfo *info)
{
    if (!info)
        return -1;
    SqlStatement s(m_Database, BoundFor<LogInfo>());
    s.Raw("INSERT INTO qmlog (");
    AppendColumns(s, kLogTable, 1, 7);
    s.Raw(") VALUES (");
    AppendValues(s, kLogTable, info, 1, 7);
    s.Raw(")");
    return RunWrite(m_Database, s);
}

int CMySQLConfig::DBDeleteLogBefore(int type, int days, const char *time)
{
    // Rows whose date and time, joined, come before the bound. Written as a
    // comparison of the date, then the time, against the bound's own date and
    // time texts, so that the type_date index serves it.
    SqlStatement bound(m_Database);
    bound.Raw("date_add(").Text(time).Raw(", interval ").Int(-days).Raw(" day)");
    if (!bound.ok())
        return -1;
    std::string b = bound.sql();
    std::string day = "DATE_FORMAT(" + b + ", '%Y-%m-%d')";
    std::string clock = "DATE_FORMAT(" + b + ", '%H:%i:%s')";
    SqlStatement s(m_Database, 2048);
    s.Raw("DELETE FROM qmlog WHERE MLogType = ").Int(type);
    s.Raw(" AND (MLogDate < ").Raw(day.c_str()).Raw(" OR (MLogDate = ").Raw(day.c_str());
    s.Raw(" AND MLogTime < ").Raw(clock.c_str()).Raw("))");
    return RunWrite(m_Database, s);
}

int CMySQLConfig::DBDeleteLogByID(int id)
{
    SqlStatement s(m_Database);
    s.Raw("DELETE FROM qmlog WHERE MLogID = ").Int(id);
    return RunWrite(m_Database, s);
}

int CMySQLConfig::DBAddMailToSend(const MailToSendInfo *info)
{
    if (!info || Utf8Length(info->MAttachmentPath) > DB_PATH_CHARS)
        return -1;
    SqlStatement s(m_Database, BoundFor<MailToSendInfo>());
    s.Raw("INSERT INTO qmmailtosend (MAttachmentPath, MDelete) VALUES (").Text(info->MAttachmentPath);
    s.Raw(", ").Int(info->MDelete).Raw(")");
    return RunWrite(m_Database, s);
}

int CMySQLConfig::DBGetAllMailToSend(cv_list_t *list)
{
    SqlStatement s(m_Database);
    s.Raw("SELECT MMailID, MAttachmentPath, MDelete FROM qmmailtosend");
    return ReadList(m_Database, s, kMailToSendTable, sizeof(MailToSendInfo), list, NULL, NULL);
}

int CMySQLConfig::DBDeleteMailToSendByID(int id)
{
    SqlStatement s(m_Database);
    s.Raw("DELETE FROM qmmailtosend WHERE MMailID = ").Int(id);
    return RunWrite(m_Database, s);
}

int CMySQLConfig::DBGetMailToSendCount(int *count)
{
    SqlStatement s(m_Database);
    s.Raw("select count(*) from qmmailtosend");
    return ReadNumber(m_Database, s, count);
}

int CMySQLConfig::DBCountMailToSend()
{
    int n = -1;
    if (DBGetMailToSendCount(&n) != 0)
        return -1;
    return n;
}
