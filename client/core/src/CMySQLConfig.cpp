// The access object itself: open and close, the caller's own statements, the
// sealing of stored passwords, and the statements shared with the server
// program, which are written once in the common database layer.
#include "CMySQLConfig.h"

#include <stdlib.h>
#include <string.h>

#include "ClientDebugPrint.h"
#include "ClientStatements.h"
#include "DBLayer.h"
#include "DBSharedStatements.h"

using namespace dblayer;

namespace clientcore {

namespace {

// The connection's reconnection lines go to the text log too.
void ReconnectLine(const char *line)
{
    // The line goes in as an argument of "%s" and not as the format itself, so a percent sign in a
    // server's message is printed and not interpreted.
    ClientDebugPrint(1, "%s", line);
}

// The settings kept sealed like a server's password.
bool IsSealedSetting(const char *name)
{
    // DBGetParam and DBSetParam both ask here, so a name added to this test is sealed on writing
    // and opened on reading together. The match is exact, and a null name counts as an ordinary
    // setting.
    return name && strcmp(name, "MLoginPassword") == 0;
}

} // namespace

CMySQLConfig::CMySQLConfig() : m_nPort(0), m_bOpened(false)
{
    memset(m_szHost, 0, sizeof(m_szHost));
    memset(&m_Params, 0, sizeof(m_Params));
    // The sink is set in the constructor, ahead of any Open, so lines from the first connection
    // attempt already have somewhere to go.
    m_Database.SetLogSink(ReconnectLine);
}

CMySQLConfig::~CMySQLConfig()
{
    // Open gave the database a pointer to m_Params, so the connection is closed before that block
    // is zeroed.
    Close();
    memset(&m_Params, 0, sizeof(m_Params));
}

// While the connection is open, a second call returns true without looking at its arguments, so
// changing the host or user takes a Close first. After a failed connect, m_szHost, m_nPort and
// m_Params hold the attempted values but m_bOpened stays false, so the next call tries from the
// start.
bool CMySQLConfig::Open(const char *host, const char *database, const char *portText, const char *user,
                        const char *password)
{
    if (m_bOpened)
        return true;
    DBConnectParams p;
    // The parameters are filled into a local block, so one that is too long leaves the members as
    // they were.
    if (!FillConnectParams(&p, host, database, portText, user, password)) {
        ClientDebugPrint(1, "db open: a connection parameter is longer than its field");
        return false;
    }
    cv_strncpy(m_szHost, host, sizeof(m_szHost));
    m_nPort = p.nPort;
    // The database is given the address of the member, which lives as long as this object, and not
    // of the local block, which ends with this call.
    m_Params = p;
    memset(&p, 0, sizeof(p));
    if (!m_Database.Open(&m_Params))
        return false;
    m_bOpened = true;
    return true;
}

void CMySQLConfig::Close()
{
    // The exchange reads and clears the flag in one step, so of two callers that close at once
    // just one reaches m_Database.Close. It also makes a repeated Close, such as the destructor's,
    // do nothing.
    if (!m_bOpened.exchange(false))
        return;
    m_Database.Close();
}

bool CMySQLConfig::DBExecSql(const char *sql)
{
    return sql && m_Database.ExecuteSQL(sql);
}

// MySQL keeps this number per connection, so ask on the object that did the insert and before it
// inserts again. The result is -1 when no row could be read and 0 when the value is NULL or no
// number was generated.
int CMySQLConfig::DBGetLastInsertID(DBReadStatus *status)
{
    SqlStatement s(m_Database);
    s.Raw("select LAST_INSERT_ID()");
    CMySqlRecordset rs(RunQuery(m_Database, s, status));
    if (!rs.GetRow())
        return -1;
    return rs.GetRow()[0] ? atoi(rs.GetRow()[0]) : 0;
}

// ---- sealed passwords -------------------------------------------------------------

bool CMySQLConfig::SealPassword(const char *column, const char *clear, std::string *sealed)
{
    // A null password is sealed as an empty one. The column name is bound into the sealed text, so
    // reading must pass the same name.
    if (m_Seal.Seal(column, clear ? clear : "", sealed))
        return true;
    ClientDebugPrint(1, "db: %s not written: the password key is missing or refused", column);
    return false;
}

// The field must have room for at least one byte, since the failure path writes a terminator. A
// value stored without the seal prefix comes through unchanged, so rows still in clear text stay
// readable.
void CMySQLConfig::OpenPassword(const char *column, const char *stored, char *field, size_t size,
                                DBReadStatus *status)
{
    std::string clear;
    if (m_Seal.Open(column, stored, &clear)) {
        CopyText(field, size, clear.c_str());
        return;
    }
    // The row stays as it is; the caller sees an empty password and is told.
    field[0] = 0;
    SetReadStatus(status, DBReadStatus::CannotOpen);
    ClientDebugPrint(1, "db: a stored %s cannot be opened (no key, or another key)", column);
}

// ---- settings --------------------------------------------------------------------

int CMySQLConfig::DBGetParam(const char *name, char *value, DBReadStatus *status)
{
    if (!IsSealedSetting(name))
        return GetParam(m_Database, name, value, status);
    // Read whole: the sealed form is longer than the caller's 256 bytes.
    std::string stored;
    if (GetParamText(m_Database, name, &stored, status) != 0)
        return -1;
    if (value)
        OpenPassword(name, stored.c_str(), value, 256, status);
    // The result is 0 even when the password could not be opened; the status alone tells that case
    // from an empty password. With a null value the call just reports whether the setting could be
    // read.
    return 0;
}

int CMySQLConfig::DBGetParamInt(const char *name, int *value, DBReadStatus *status)
{
    return GetParamInt(m_Database, name, value, status);
}

// When sealing fails the function leaves before SetParam, so the clear password is not written and
// the former row stays.
int CMySQLConfig::DBSetParam(const char *name, const char *value)
{
    if (!IsSealedSetting(name))
        return SetParam(m_Database, name, value);
    std::string sealed;
    if (!SealPassword(name, value, &sealed))
        return -1;
    return SetParam(m_Database, name, sealed.c_str());
}

int CMySQLConfig::DBSetParamInt(const char *name, int value)
{
    return SetParamInt(m_Database, name, value);
}

int CMySQLConfig::DBSetParamInt(const char *name, const int *value)
{
    return value ? SetParamInt(m_Database, name, *value) : -1;
}

// ---- statements shared with the server program -------------------------------------

int CMySQLConfig::DBDeleteNvrInfoByNvrID(int id)
{
    // This and the other plain forwarders hand back the shared function's code as it is.
    // DBGetIpcCount and DBAddUser translate theirs.
    return DeleteNvrInfoByNvrID(m_Database, id);
}

int CMySQLConfig::DBDeleteNvrChannelByID(int id)
{
    return DeleteNvrChannelByID(m_Database, id);
}

int CMySQLConfig::DBGetCarouselIDByName(const char *name, DBReadStatus *status)
{
    return GetCarouselIDByName(m_Database, name, status);
}

int CMySQLConfig::DBDeleteCarouselByID(int id)
{
    return DeleteCarouselByID(m_Database, id);
}

int CMySQLConfig::DBAddCmsUser(const ClientUserRow *row)
{
    return AddCmsUser(m_Database, row);
}

int CMySQLConfig::DBAddLog(const LogInfo *row)
{
    return AddLog(m_Database, row);
}

int CMySQLConfig::DBDeleteLogByID(int id)
{
    return DeleteLogByID(m_Database, id);
}

int CMySQLConfig::DBGetLogByTime(const char *from, const char *to, int type, cv_list_t *list, cv_mutex_t *mutex,
                                 int *count, DBReadStatus *status)
{
    return GetLogByTime(m_Database, from, to, type, list, mutex, count, status);
}

int CMySQLConfig::DBGetIpcByID(int id, IpcDevInfo *row, DBReadStatus *status)
{
    return GetIpcByID(m_Database, id, row, status);
}

int CMySQLConfig::DBGetAllIpc(cv_list_t *list, cv_mutex_t *mutex, int *count, DBReadStatus *status)
{
    return GetAllIpc(m_Database, list, mutex, count, status);
}

int CMySQLConfig::DBGetIpcCount(DBReadStatus *status)
{
    int n = -1;
    // The count comes back through a pointer and the outcome as a code. Both are folded into one
    // number, where -1 means failure and 0 is a real count.
    return GetIpcCount(m_Database, &n, status) == 0 ? n : -1;
}

int CMySQLConfig::DBGetUserByID(int id, UserInfo *row, DBReadStatus *status)
{
    return GetUserByID(m_Database, id, row, status);
}

int CMySQLConfig::DBGetUserByName(const char *name, UserInfo *row, DBReadStatus *status)
{
    return GetUserByName(m_Database, name, row, status);
}

// The answer is the lookup's own code, the same that DBGetUserByName gives for this name, and not
// a true or false value. The row is a throwaway buffer.
int CMySQLConfig::DBHasUserByName(const char *name, DBReadStatus *status)
{
    UserInfo row;
    memset(&row, 0, sizeof(row));
    return GetUserByName(m_Database, name, &row, status);
}

int CMySQLConfig::DBAddUser(const UserInfo *row)
{
    // AddUser reports success with a positive number. It becomes 0 here, so callers cannot get
    // that number from this method.
    return AddUser(m_Database, row) > 0 ? 0 : -1;
}

int CMySQLConfig::DBModifyUserByID(int id, const UserInfo *row)
{
    return ModifyUserByID(m_Database, id, row);
}

int CMySQLConfig::DBDeleteUserByID(int id)
{
    return DeleteUserByID(m_Database, id);
}

int CMySQLConfig::DBGetMotionByIpcID(int ipcId, MotionInfo *row, DBReadStatus *status)
{
    return GetMotionByIpcID(m_Database, ipcId, row, status);
}

int CMySQLConfig::DBModifyMotionByIpcID(int ipcId, const MotionInfo *row)
{
    return ModifyMotionByIpcID(m_Database, ipcId, row);
}

int CMySQLConfig::DBAddMotion(const MotionInfo *row)
{
    return AddMotion(m_Database, row);
}

int CMySQLConfig::DBDeleteAllOnvifSearch()
{
    return DeleteAllOnvifSearch(m_Database);
}

} // namespace clientcore
