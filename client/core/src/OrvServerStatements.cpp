// The client's own statements on a server's database "orvserver" (cameras,
// schedules, map icons, recordings, users, ONVIF checks), run on the main
// frame's server objects. The server program owns these tables.
#include <string>

#include "CMySQLConfig.h"
#include "ClientStatements.h"

using namespace dblayer;

namespace clientcore {

namespace {

// qmipc columns by index: 0 MIPCID .. 15 MIndex, 16 MEnable .. 19 MCompany,
// 20 MModel, 21 MNetMask, 22 MRemarks, 23 MIsConnected.
const int kIpcIndex = 15;
const int kIpcEnable = 16;
const int kIpcCompany = 19;
const int kIpcRemarks = 22;
// These last-column constants are inclusive, like the index pairs given to AppendColumns and
// AppendAssignments: kSliceLast = 8 together with a start of 0 reads nine columns.
const int kSliceLast = 8;
const int kUserLast = 4;
const int kCheckLast = 8;

// The columns of the client's record-file lists (MFileType is not read).
const char kRecordFileColumns[] =
    "SELECT MFileID, MFileName, MFilePath, MDuration, MStartDate, MStopDate, MIPCID, MType FROM qmrecordfile";

// A camera's id by a condition, and whether one was found.
int ReadIpcID(CMySqlDatabase &db, const SqlStatement &s, int *found, DBReadStatus *status)
{
    // An id of -1 counts as no camera, so a row whose id really was -1 could not be told from a
    // missing one. The found pointer may be null; status goes to ReadId as it came.
    int id = ReadId(db, s, status);
    if (found)
        *found = id == -1 ? 0 : 1;
    return id;
}

} // namespace

// ---- cameras ---------------------------------------------------------------------------

int CMySQLConfig::DBGetIpcByIPandOnvifPort(const char *address, int onvifPort, IpcDevInfo *row,
                                           DBReadStatus *status)
{
    // Refused before any SQL is built. The status is set here by hand because ReadSingle, which
    // otherwise receives it, is not reached on this path.
    if (!row || !address) {
        SetReadStatus(status, DBReadStatus::Failed);
        return -1;
    }
    // 17 columns: the 16 up to MIndex, and MIsConnected.
    SqlStatement s(m_Database, 2048);
    // MEnable to MRemarks are not in the select, so a caller cannot take those fields of the row
    // as read from the database.
    s.Raw("SELECT ");
    AppendColumns(s, kIpcTable, 0, kIpcIndex);
    s.Raw(", MIsConnected FROM qmipc WHERE MIPCIP = ").Text(address).Raw(" AND MOnvifPort = ").Int(onvifPort);
    // Several cameras may share an address and port. The order puts the lowest MIPCID first, so
    // the pick does not depend on the order in which the server stores its rows.
    s.Raw(" ORDER BY MIPCID");
    int rc = ReadSingle(m_Database, s, kIpcTable, row, status);
    // After a successful read the row carries the address as the caller wrote it, cut to the
    // field's size, whatever spelling the comparison matched.
    if (rc == 0)
        CopyText(row->MIPCIP, sizeof(row->MIPCIP), address);
    return rc;
}

int CMySQLConfig::DBAddIpc(const IpcDevInfo *row)
{
    if (!row)
        return -1;
    // Column 0 is the key MIPCID, so the range starts at 1 and the row's own id is not among the
    // values. The end follows kIpcTable.count, so a column added to that table description is
    // inserted as well.
    return InsertRecordWithKey(m_Database, kIpcTable, row, 1, kIpcTable.count - 1);
}

int CMySQLConfig::DBModifyIpcByID(int id, const IpcDevInfo *row)
{
    if (!row)
        return -1;
    // Every column the camera dialogs edit; not MIndex, MModel, MNetMask nor
    // MIsConnected, which the server keeps.
    SqlStatement s(m_Database, RecordBound(kIpcTable));
    // Three inclusive ranges step over the columns left alone: 1 to 14, then 16 to 19, then 22 by
    // itself. The commas between the ranges are written here; without them the SET list would not
    // parse.
    s.Raw("UPDATE qmipc SET ");
    AppendAssignments(s, kIpcTable, row, 1, kIpcIndex - 1);
    s.Raw(", ");
    AppendAssignments(s, kIpcTable, row, kIpcEnable, kIpcCompany);
    s.Raw(", ");
    AppendAssignments(s, kIpcTable, row, kIpcRemarks, kIpcRemarks);
    s.Raw(" WHERE MIPCID = ").Int(id);
    return RunWrite(m_Database, s);
}

// The result is the camera's id, not its row. With a name used twice the lowest id comes first.
int CMySQLConfig::DBGetIpcByName(const char *name, int *found, DBReadStatus *status)
{
    SqlStatement s(m_Database, 2048);
    s.Raw("SELECT MIPCID FROM qmipc WHERE MIPCName = ").Text(name).Raw(" ORDER BY MIPCID");
    return ReadIpcID(m_Database, s, found, status);
}

// Condition and order are those of DBGetIpcByIPandOnvifPort, so both settle on the same camera for
// the same input; a change to one belongs in the other too.
int CMySQLConfig::DBGetIpcIDByIPandOnvifPort(const char *address, int onvifPort, int *found, DBReadStatus *status)
{
    SqlStatement s(m_Database, 2048);
    s.Raw("SELECT MIPCID FROM qmipc WHERE MIPCIP = ").Text(address).Raw(" AND MOnvifPort = ").Int(onvifPort);
    s.Raw(" ORDER BY MIPCID");
    return ReadIpcID(m_Database, s, found, status);
}

int CMySQLConfig::DBGetIpcEnable(int id, DBReadStatus *status)
{
    SqlStatement s(m_Database);
    s.Raw("SELECT MEnable FROM qmipc WHERE MIPCID = ").Int(id);
    // ReadId serves here to fetch a plain integer, the MEnable value. Elsewhere in these
    // statements its -1 is taken as no row, and -1 is nonzero, so a bare truth test on the result
    // is not enough.
    return ReadId(m_Database, s, status);
}

// The result is a flag, not an id: 1 when at least one row has this camera and stream type. A
// count of 0 and a negative result from ReadId both end as 0, so a failed read has to be told by
// status.
int CMySQLConfig::DBGetIpcInfoIDByIpcIDandStream(int id, int streamType, DBReadStatus *status)
{
    SqlStatement s(m_Database);
    s.Raw("SELECT count(*) FROM qmipcinfo WHERE MIPCID = ").Int(id).Raw(" AND MStreamType = ").Int(streamType);
    return ReadId(m_Database, s, status) > 0 ? 1 : 0;
}

// ---- schedules ---------------------------------------------------------------------------

int CMySQLConfig::DBGetScheduleCount(DBReadStatus *status)
{
    SqlStatement s(m_Database);
    s.Raw("select count(*) from qmschedule");
    return ReadId(m_Database, s, status);
}

int CMySQLConfig::DBGetScheduleIDByName(const char *name, DBReadStatus *status)
{
    SqlStatement s(m_Database, 2048);
    s.Raw("SELECT MScheduleID FROM qmschedule WHERE MScheduleName = ").Text(name).Raw(" ORDER BY MScheduleID");
    return ReadId(m_Database, s, status);
}

// The result is 0 when the link exists and -1 when it does not, so it must be compared with -1 and
// not used as a truth value.
int CMySQLConfig::DBHasIpcSchedule(int ipcId, int scheduleId, DBReadStatus *status)
{
    SqlStatement s(m_Database);
    s.Raw("SELECT MID FROM qmipcschedule WHERE MIPCID = ").Int(ipcId).Raw(" AND MScheduleID = ").Int(scheduleId);
    return ReadId(m_Database, s, status) == -1 ? -1 : 0;
}

// An ipcId of -1 widens the delete to the schedule's links with every camera. The schedule id has
// no such wildcard.
int CMySQLConfig::DBDeleteIpcSchedule(int ipcId, int scheduleId)
{
    SqlStatement s(m_Database);
    s.Raw("DELETE FROM qmipcschedule WHERE MScheduleID = ").Int(scheduleId);
    if (ipcId != -1)
        s.Raw(" AND MIPCID = ").Int(ipcId);
    return RunWrite(m_Database, s);
}

int CMySQLConfig::DBGetTimeSlicesByScheduleIDandWeek(int scheduleId, int week, cv_list_t *list, cv_mutex_t *mutex,
                                                     int *count, DBReadStatus *status)
{
    SqlStatement s(m_Database);
    BeginSelect(s, kTimeSliceTable, 0, kSliceLast);
    // Slices come in the order of their ids, which need not be the order of their times within the
    // day.
    s.Raw(" WHERE MScheduleID = ").Int(scheduleId).Raw(" AND MWeek = ").Int(week).Raw(" ORDER BY MSliceID");
    return ReadList(m_Database, s, kTimeSliceTable, list, mutex, count, status);
}

// A week of -1 drops the day condition and removes the slices of the whole schedule.
int CMySQLConfig::DBDeleteTimeSliceByScheduleID(int scheduleId, int week)
{
    SqlStatement s(m_Database);
    s.Raw("DELETE FROM qmtimeslice WHERE MScheduleID = ").Int(scheduleId);
    if (week != -1)
        s.Raw(" AND MWeek = ").Int(week);
    return RunWrite(m_Database, s);
}

// The camera is the sole condition, so each qmmaplocation row with this MIPCID gets the same
// position.
int CMySQLConfig::DBModifyMapLocationByIpcID(int ipcId, const IpcLocationInfo *position)
{
    if (!position)
        return -1;
    SqlStatement s(m_Database);
    s.Raw("UPDATE qmmaplocation SET MLStartX = ").Int(position->MLStartX).Raw(", MLStartY = ");
    s.Int(position->MLStartY).Raw(" WHERE MIPCID = ").Int(ipcId);
    return RunWrite(m_Database, s);
}

// ---- recordings --------------------------------------------------------------------------

int CMySQLConfig::DBGetRecordFileOfDay(int ipcId, const char *day, int type, cv_list_t *list, DBReadStatus *status)
{
    // Checked first because building a std::string from a null pointer is undefined.
    if (!day) {
        SetReadStatus(status, DBReadStatus::Failed);
        return -1;
    }
    // The day is chosen by the start alone. For "2024-05-01" the bounds are "2024-05-01 00:00:00"
    // and "2024-05-01 23:59:59", so a recording from 23:50 to 00:10 the next day is listed under
    // the first day and not under the second.
    std::string first = std::string(day) + " 00:00:00";
    std::string last = std::string(day) + " 23:59:59";
    SqlStatement s(m_Database, 2048);
    s.Raw(kRecordFileColumns).Raw(" WHERE MIPCID = ").Int(ipcId);
    s.Raw(" AND MStartDate >= ").Text(first.c_str()).Raw(" AND MStartDate <= ").Text(last.c_str());
    // Type 0 stands for no filter. The two queries by time below leave the type condition to
    // AppendRecordType instead, so the filters need not agree.
    if (type != 0)
        s.Raw(" AND MType = ").Int(type);
    s.Raw(" ORDER BY MStartDate");
    return ReadList(m_Database, s, kRecordFileTable, list, NULL, NULL, status);
}

int CMySQLConfig::DBGetRecordFileByDateRange(int ipcId, const char *from, const char *to, int type, cv_list_t *list,
                                             DBReadStatus *status)
{
    SqlStatement s(m_Database, 2048);
    s.Raw(kRecordFileColumns).Raw(" WHERE MIPCID = ").Int(ipcId);
    // A recording must lie wholly inside the range. With 10:00 to 11:00 asked for, one from 09:55
    // to 10:05 is left out.
    s.Raw(" AND MStartDate >= ").Text(from).Raw(" AND MStopDate <= ").Text(to);
    AppendRecordType(s, type);
    s.Raw(" ORDER BY MStartDate");
    return ReadList(m_Database, s, kRecordFileTable, list, NULL, NULL, status);
}

int CMySQLConfig::DBGetRecordFileAtTime(int ipcId, const char *time, int type, RecordFileDBInfo *row,
                                        DBReadStatus *status)
{
    SqlStatement s(m_Database, 2048);
    s.Raw(kRecordFileColumns).Raw(" WHERE MIPCID = ").Int(ipcId);
    // Both ends count as covered. Where one recording stops at 10:10:00 and the next starts there,
    // that moment matches both, and the order by start returns the earlier.
    s.Raw(" AND MStartDate <= ").Text(time).Raw(" AND MStopDate >= ").Text(time);
    AppendRecordType(s, type);
    s.Raw(" ORDER BY MStartDate LIMIT 1");
    return ReadSingle(m_Database, s, kRecordFileTable, row, status);
}

int CMySQLConfig::DBGetRecordFileCovering(int ipcId, const char *time, RecordFileDBInfo *row, DBReadStatus *status)
{
    SqlStatement s(m_Database, 2048);
    s.Raw(kRecordFileColumns).Raw(" WHERE MIPCID = ").Int(ipcId);
    // Both ends are excluded, unlike DBGetRecordFileAtTime: a moment exactly on a recording's
    // start or stop does not match it. There is no type filter either.
    s.Raw(" AND MStartDate < ").Text(time).Raw(" AND MStopDate > ").Text(time);
    s.Raw(" ORDER BY MStartDate LIMIT 1");
    return ReadSingle(m_Database, s, kRecordFileTable, row, status);
}

// ---- users -------------------------------------------------------------------------------

int CMySQLConfig::DBGetAllUser(cv_list_t *list, cv_mutex_t *mutex, int *count, DBReadStatus *status)
{
    SqlStatement s(m_Database, 2048);
    BeginSelect(s, kUserTable, 0, kUserLast);
    s.Raw(" ORDER BY MAuthority, MUserID");
    return ReadList(m_Database, s, kUserTable, list, mutex, count, status);
}

int CMySQLConfig::DBGetUserCount(DBReadStatus *status)
{
    SqlStatement s(m_Database);
    s.Raw("select count(*) from qmuser");
    return ReadId(m_Database, s, status);
}

// ---- ONVIF login checks ------------------------------------------------------------------

int CMySQLConfig::DBAddOnvifCheck(const OnvifCheckInfo *row)
{
    // With the model, which the server's own request leaves out.
    return InsertRecord(m_Database, kOnvifCheckTable, row, 1, kCheckLast);
}

// The columns are the same 1 to 8 as in DBAddOnvifCheck, sent through InsertRecordWithKey. A null
// row ends here with -1.
int CMySQLConfig::DBAddOnvifCheckWithKey(const OnvifCheckInfo *row)
{
    if (!row)
        return -1;
    return InsertRecordWithKey(m_Database, kOnvifCheckTable, row, 1, kCheckLast);
}

int CMySQLConfig::DBGetOnvifCheckByID(int id, OnvifCheckInfo *row, DBReadStatus *status)
{
    if (!row) {
        SetReadStatus(status, DBReadStatus::Failed);
        return -1;
    }
    SqlStatement s(m_Database);
    BeginSelect(s, kOnvifCheckTable, 0, kCheckLast);
    s.Raw(" WHERE MCheckID = ").Int(id);
    return ReadSingle(m_Database, s, kOnvifCheckTable, row, status);
}

int CMySQLConfig::DBDeleteOnvifCheckByID(int id)
{
    return DeleteWhere(m_Database, kOnvifCheckTable, "MCheckID", id);
}

int CMySQLConfig::DBGetOnvifCheckByClientIP(OnvifCheckInfo **rows, const char *clientIp, int *count,
                                            DBReadStatus *status)
{
    SqlStatement s(m_Database, 2048);
    BeginSelect(s, kOnvifCheckTable, 0, kCheckLast);
    s.Raw(" WHERE MClientIP = ").Text(clientIp).Raw(" ORDER BY MCheckID");
    return ReadArray(m_Database, s, kOnvifCheckTable, rows, count, status);
}

// The three counts by client address go through ReadCountOrNone, while the schedule and user
// counts use ReadId, so the two groups need not report an empty or failed read alike.
int CMySQLConfig::DBGetOnvifCheckCount(const char *clientIp, DBReadStatus *status)
{
    SqlStatement s(m_Database, 2048);
    s.Raw("select count(*) from qmonvifcheck where MClientIP = ").Text(clientIp);
    return ReadCountOrNone(m_Database, s, status);
}

int CMySQLConfig::DBGetZeroResultOnvifCheckCount(const char *clientIp, DBReadStatus *status)
{
    SqlStatement s(m_Database, 2048);
    s.Raw("select count(*) from qmonvifcheck where MClientIP = ").Text(clientIp).Raw(" AND MCheckResult = 0");
    return ReadCountOrNone(m_Database, s, status);
}

// Despite the name the result is a count. Rows of this client with another MCheckStatus or with a
// result other than -1 do not contribute.
int CMySQLConfig::DBHasOnvifCheck(const char *clientIp, DBReadStatus *status)
{
    SqlStatement s(m_Database, 2048);
    s.Raw("select count(*) from qmonvifcheck where MClientIP = ").Text(clientIp);
    s.Raw(" AND MCheckStatus = 1 AND MCheckResult = -1");
    return ReadCountOrNone(m_Database, s, status);
}

// Removes the client's checks whatever their status or result, those counted by DBHasOnvifCheck
// included.
int CMySQLConfig::DBDeleteOnvifCheckByClientIP(const char *clientIp)
{
    SqlStatement s(m_Database, 2048);
    s.Raw("DELETE FROM qmonvifcheck WHERE MClientIP = ").Text(clientIp);
    return RunWrite(m_Database, s);
}

} // namespace clientcore
