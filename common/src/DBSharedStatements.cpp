/*
 * Offers the named reads and writes for settings, cameras, users, motion, logs and a few related
 * tables. Most functions only choose a table definition, a column range and a key column and pass
 * them to the shared helpers; the others build an SqlStatement, with values going through Text or
 * Int. Inserts and updates start past column 0, so a key held in the record is not written. Reads
 * return -1 for both no row and failure, and status tells them apart.
 */
#include "DBSharedStatements.h"

#include <string.h>

#include "DBLayer.h"

namespace dblayer {

namespace {

// Settings texts may be long lists (drives and their space, sealed passwords).
const size_t kParamBound = 16384;

// The last column of each table (the key is column 0).
const int kIpcLast = 23;
// Inclusive ends: 0 to 4 is five columns. They index the table definitions and must change with
// them when a column is added at the end.
const int kUserLast = 4;
const int kLogLast = 7;
const int kMotionLast = 6;
const int kClientUserLast = 8;

} // namespace

namespace {

// The setting's row: 0 with *isNull telling a NULL MValue, or -1.
int ReadParam(CMySqlDatabase &db, const char *name, std::string *value, bool *isNull, DBReadStatus *status)
{
    SqlStatement s(db);
    s.Raw("SELECT MName, MValue FROM qmparam WHERE MName = ").Text(name);
    CMySqlRecordset rs(RunQuery(db, s, status));
    if (!rs.GetRow())
        return -1;
    *isNull = rs.GetFieldCount() < 2 || !rs.GetRow()[1];
    // Takes the length from the result instead of searching for a zero, so the value is copied
    // whole.
    if (!*isNull)
        value->assign(rs.GetRow()[1], rs.GetLengths()[1]);
    return 0;
}

} // namespace

// The value buffer must hold 256 bytes; longer settings are cut to fit. A NULL setting returns 0
// but leaves the buffer untouched, so preset it if the difference matters.
int GetParam(CMySqlDatabase &db, const char *name, char *value, DBReadStatus *status)
{
    std::string text;
    bool isNull = true;
    if (ReadParam(db, name, &text, &isNull, status) != 0)
        return -1;
    if (value && !isNull)
        CopyText(value, 256, text.c_str());
    return 0;
}

// Has no length limit. Unlike GetParam, it turns a NULL setting into an empty string, overwriting
// what the caller had.
int GetParamText(CMySqlDatabase &db, const char *name, std::string *value, DBReadStatus *status)
{
    std::string text;
    bool isNull = true;
    if (ReadParam(db, name, &text, &isNull, status) != 0)
        return -1;
    if (value)
        *value = text;
    return 0;
}

// Converts with atoi, so a setting that does not start with a number reads as 0; a NULL one leaves
// *value as it was.
int GetParamInt(CMySqlDatabase &db, const char *name, int *value, DBReadStatus *status)
{
    SqlStatement s(db);
    s.Raw("SELECT MValue FROM qmparam WHERE MName = ").Text(name);
    return ReadNumber(db, s, value, status);
}

// REPLACE overwrites an existing setting only if MName is a unique key; otherwise it adds a row. A
// null value is stored as an empty text, not as NULL. The bound covers the whole statement after
// escaping, and a longer one returns -1 with nothing written.
int SetParam(CMySqlDatabase &db, const char *name, const char *value)
{
    SqlStatement s(db, kParamBound);
    s.Raw("REPLACE INTO qmparam (MName, MValue) VALUES(").Text(name).Raw(", ").Text(value).Raw(")");
    return RunWrite(db, s);
}

int SetParamInt(CMySqlDatabase &db, const char *name, int value)
{
    SqlStatement s(db);
    s.Raw("REPLACE INTO qmparam (MName, MValue) VALUES(").Text(name).Raw(", ").Int(value).Raw(")");
    return RunWrite(db, s);
}

int GetIpcByID(CMySqlDatabase &db, int id, IpcDevInfo *out, DBReadStatus *status)
{
    return ReadSingleWhere(db, kIpcTable, 0, kIpcLast, "MIPCID", id, out, status);
}

// An empty table returns -1 with status NoRow, while GetIpcCount returns 0 and a count of 0,
// because count(*) yields a row even then.
int GetAllIpc(CMySqlDatabase &db, cv_list_t *list, cv_mutex_t *mutex, int *count, DBReadStatus *status)
{
    SqlStatement s(db);
    BeginSelect(s, kIpcTable, 0, kIpcLast);
    return ReadList(db, s, kIpcTable, list, mutex, count, status);
}

int GetIpcCount(CMySqlDatabase &db, int *count, DBReadStatus *status)
{
    SqlStatement s(db);
    s.Raw("select count(*) from qmipc");
    return ReadNumber(db, s, count, status);
}

int GetUserByID(CMySqlDatabase &db, int id, UserInfo *out, DBReadStatus *status)
{
    return ReadSingleWhere(db, kUserTable, 0, kUserLast, "MUserID", id, out, status);
}

int GetUserByName(CMySqlDatabase &db, const char *name, UserInfo *out, DBReadStatus *status)
{
    // Set before the argument check, so a null name or out also reports a failure.
    SetReadStatus(status, DBReadStatus::Failed);
    if (!name || !out)
        return -1;
    // BINARY: byte for byte. The default collation would match "Admin" and
    // "admin " to "admin".
    SqlStatement s(db, 2048);
    BeginSelect(s, kUserTable, 0, kUserLast);
    s.Raw(" WHERE BINARY MUsername = ").Text(name);
    // Runs the query directly instead of through ReadSingle, so that out is not filled until the
    // stored name has been compared.
    CMySqlRecordset rs(RunQuery(db, s, status));
    if (!rs.GetRow())
        return -1;
    const char *stored = rs.GetField("MUsername");
    // A row whose name differs in any byte counts as no match: the status goes from Rows back to
    // NoRow and out stays unchanged.
    if (!stored || strcmp(stored, name) != 0) {
        SetReadStatus(status, DBReadStatus::NoRow);
        return -1;
    }
    ReadRecord(kUserTable, rs, out);
    return 0;
}

// Returns the new user's key, or -1; AddMotion, AddLog and AddCmsUser return 0 on success instead.
int AddUser(CMySqlDatabase &db, const UserInfo *info)
{
    return InsertRecordWithKey(db, kUserTable, info, 1, kUserLast);
}

// The id argument picks the row; an id inside info is ignored.
int ModifyUserByID(CMySqlDatabase &db, int id, const UserInfo *info)
{
    return UpdateRecordWhere(db, kUserTable, info, 1, kUserLast, "MUserID", id);
}

int DeleteUserByID(CMySqlDatabase &db, int id)
{
    return DeleteWhere(db, kUserTable, "MUserID", id);
}

int GetMotionByIpcID(CMySqlDatabase &db, int ipcId, MotionInfo *out, DBReadStatus *status)
{
    return ReadSingleWhere(db, kMotionTable, 0, kMotionLast, "MIPCID", ipcId, out, status);
}

int ModifyMotionByIpcID(CMySqlDatabase &db, int ipcId, const MotionInfo *info)
{
    // MBlock onwards: the camera stays the camera.
    return UpdateRecordWhere(db, kMotionTable, info, 2, kMotionLast, "MIPCID", ipcId);
}

// Starts at column 1, which ModifyMotionByIpcID leaves alone, because a new row still has to be
// given its camera.
int AddMotion(CMySqlDatabase &db, const MotionInfo *info)
{
    return InsertRecord(db, kMotionTable, info, 1, kMotionLast);
}

int DeleteAllOnvifSearch(CMySqlDatabase &db)
{
    SqlStatement s(db);
    // In MySQL, TRUNCATE commits implicitly, so it cannot be rolled back, and it restarts the
    // auto-increment counter.
    s.Raw("truncate table qmonvifsearch");
    return RunWrite(db, s);
}

int AddLog(CMySqlDatabase &db, const LogInfo *info)
{
    return InsertRecord(db, kLogTable, info, 1, kLogLast);
}

int DeleteLogByID(CMySqlDatabase &db, int id)
{
    return DeleteWhere(db, kLogTable, "MLogID", id);
}

// Both times are texts of the form 2024-01-31 22:00:00, zero-padded so that comparing them as text
// follows time order. Null becomes an empty text.
int GetLogByTime(CMySqlDatabase &db, const char *from, const char *to, int type, cv_list_t *list, cv_mutex_t *mutex,
                 int *count, DBReadStatus *status)
{
    // The joined date and time from one time to the other, both included. The
    // dates alone bound the rows first, so that the log_date index serves it.
    SqlStatement s(db, 4096);
    BeginSelect(s, kLogTable, 0, kLogLast);
    // With from at 2024-01-31 22:00:00, this keeps all of 31 January; the joined comparison below
    // then drops the row of 21:59:59 that day.
    s.Raw(" WHERE MLogDate >= LEFT(").Text(from).Raw(", 10) AND MLogDate <= LEFT(").Text(to).Raw(", 10)");
    s.Raw(" AND CONCAT(MLogDate, ' ', MLogTime) >= ").Text(from);
    s.Raw(" AND CONCAT(MLogDate, ' ', MLogTime) <= ").Text(to);
    // A negative type means logs of every type.
    if (type >= 0)
        s.Raw(" AND MLogType = ").Int(type);
    return ReadList(db, s, kLogTable, list, mutex, count, status);
}

int AddCmsUser(CMySqlDatabase &db, const ClientUserRow *row)
{
    return InsertRecord(db, kClientUserTable, row, 1, kClientUserLast);
}

int DeleteNvrInfoByNvrID(CMySqlDatabase &db, int id)
{
    return DeleteWhere(db, kNvrTable, "MNvrID", id);
}

int DeleteNvrChannelByID(CMySqlDatabase &db, int id)
{
    return DeleteWhere(db, kNvrChannelTable, "MNvrChannelID", id);
}

// Compares under the column's collation, without the BINARY used in GetUserByName, so names
// differing only in case may match. If several rows match, the first one returned is used.
int GetCarouselIDByName(CMySqlDatabase &db, const char *name, DBReadStatus *status)
{
    SqlStatement s(db, 2048);
    s.Raw("SELECT MCarouselID FROM qmcarousel WHERE MCarouselName = ").Text(name);
    return ReadId(db, s, status);
}

int DeleteCarouselByID(CMySqlDatabase &db, int id)
{
    return DeleteWhere(db, kCarouselTable, "MCarouselID", id);
}

} // namespace dblayer
