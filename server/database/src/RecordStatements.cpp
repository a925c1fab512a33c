// Statements on the recording index qmrecordfile.
#include <string.h>

#include <string>

#include "CMySQLConfig.h"
#include "DBLayer.h"

using namespace dblayer;

namespace {

// qmrecordfile: 0 MFileID, 1 MFileType .. 8 MType.
const int kRecordLast = 8;

// A path that the column could not hold whole is refused: a cut path names
// another file, or none.
bool PathFits(const char *path)
{
    // Null is refused before the length is taken. The length comes from Utf8Length and is held
    // against DB_PATH_CHARS, so a path of exactly that length still passes.
    return path && Utf8Length(path) <= DB_PATH_CHARS;
}

} // namespace

// The record is changed as well as stored: MStopDate is filled in before the insert. A start at
// 23:59:30 with an MDuration of 60 gets a stop time of 00:00:30 on the next day. When the database
// gives no stop time, the caller's MStopDate stays and the insert goes ahead with it.
int CMySQLConfig::DBAddRecordFile(RecordFileDBInfo *info)
{
    if (!info)
        return -1;
    if (!PathFits(info->MFilePath)) {
        cv_debug_print("############[server print] DBAddRecordFile fail, name:%s", info->MFilePath);
        return -1;
    }
    // The database computes the stop time, across midnight and month ends.
    {
        SqlStatement q(m_Database);
        q.Raw("select date_add(").Text(info->MStartDate).Raw(", interval ").Int(info->MDuration).Raw(" second)");
        if (q.ok()) {
            CMySqlRecordset rs(m_Database.QuerySQL(q.sql()));
            // date_add yields NULL for a start text that is no valid date, so the field itself is
            // tested before it is copied. GetRow is called repeatedly here and is relied on to
            // give the same row each time.
            if (rs.GetRow() && rs.GetFieldCount() > 0 && rs.GetRow()[0])
                CopyText(info->MStopDate, sizeof(info->MStopDate), rs.GetRow()[0]);
        }
    }
    cv_debug_print("\n [Record] Add Record File to database:%s\n", info->MFilePath);
    if (InsertRecord(m_Database, kRecordFileTable, info, 1, kRecordLast) != 0) {
        cv_debug_print("\n [Record] Add Record File to database Failed! \n");
        cv_debug_print("############[server print] DBAddRecordFile fail, name:%s", info->MFilePath);
        return -1;
    }
    return 0;
}

// " WHERE NOT EXISTS" a row of the same camera, type and path (through the
// camera_path index): a statement sent again after an answer that never came
// adds nothing when the first one did reach the database.
static void AppendNoSuchPath(SqlStatement &s, const RecordFileDBInfo *info, int fileType)
{
    // The caller must have checked info and its path. FROM DUAL lets a SELECT of plain values
    // carry a WHERE: when the inner SELECT finds a row, the outer one yields none and the INSERT
    // has nothing to add.
    s.Raw(" FROM DUAL WHERE NOT EXISTS (SELECT 1 FROM qmrecordfile WHERE MIPCID = ").Int(info->MIPCID);
    // The type is an argument of its own because DBAddImageFileOnce stores 0 whatever
    // info->MFileType holds.
    s.Raw(" AND MFileType = ").Int(fileType).Raw(" AND MFilePath = ").Text(info->MFilePath).Raw(")");
}

// Start time and duration are not part of the comparison: a second record with the same camera,
// type and path counts as the same file even if its times differ. The caller's MStopDate is filled
// in even when no row is added.
int CMySQLConfig::DBAddRecordFileOnce(RecordFileDBInfo *info)
{
    if (!info || !PathFits(info->MFilePath)) {
        cv_debug_print("############[server print] DBAddRecordFile fail, name:%s", info ? info->MFilePath : "");
        return -1;
    }
    // The stop time from the database, as DBAddRecordFile does; a database
    // that does not answer gets no insert either (its row would lack it).
    {
        SqlStatement q(m_Database);
        q.Raw("select date_add(").Text(info->MStartDate).Raw(", interval ").Int(info->MDuration).Raw(" second)");
        // The result pointer is tested before it is wrapped, so a failed query ends the call,
        // while an answer with a NULL value goes on to the insert.
        MYSQL_RES *res = q.ok() ? m_Database.QuerySQL(q.sql()) : nullptr;
        if (!res)
            return -1;
        CMySqlRecordset rs(res);
        if (rs.GetRow() && rs.GetFieldCount() > 0 && rs.GetRow()[0])
            CopyText(info->MStopDate, sizeof(info->MStopDate), rs.GetRow()[0]);
    }
    SqlStatement s(m_Database, RecordBound(kRecordFileTable));
    s.Raw("INSERT INTO qmrecordfile (");
    // The columns here and the values below must cover the same range, 1 to 8, or values would
    // land in the wrong columns. MFileID, column 0, is in neither.
    AppendColumns(s, kRecordFileTable, 1, kRecordLast);
    s.Raw(") SELECT ");
    AppendValues(s, kRecordFileTable, info, 1, kRecordLast);
    AppendNoSuchPath(s, info, info->MFileType);
    if (RunWrite(m_Database, s) != 0) {
        cv_debug_print("############[server print] DBAddRecordFile fail, name:%s", info->MFilePath);
        return -1;
    }
    return 0;
}

// An image row gets just its type, name, path and camera; the other columns take the table's
// defaults. No stop time is needed, so the database is asked nothing before the insert.
int CMySQLConfig::DBAddImageFileOnce(const RecordFileDBInfo *info)
{
    if (!info || !PathFits(info->MFilePath))
        return -1;
    SqlStatement s(m_Database, BoundFor<RecordFileDBInfo>());
    s.Raw("INSERT INTO qmrecordfile (MFileType, MFileName, MFilePath, MIPCID) SELECT 0, ");
    s.Text(info->MFileName).Raw(", ").Text(info->MFilePath).Raw(", ").Int(info->MIPCID);
    // The type looked for must be the 0 inserted above. With another type the check would miss the
    // earlier row and a repeated statement would add a second one.
    AppendNoSuchPath(s, info, 0);
    int rc = RunWrite(m_Database, s);
    if (rc != 0)
        cv_debug_print("############[server print] DBAddImageFile fail, name:%s", info->MFilePath);
    return rc;
}

int CMySQLConfig::DBGetVideoFilesOfDay(int ipcId, const char *day, cv_list_t *list, cv_mutex_t *mutex, int *count,
                                       DBReadStatus *status)
{
    // The status is set before any check, so a call that returns early reports Failed and not
    // whatever the caller's variable held before.
    SetReadStatus(status, DBReadStatus::Failed);
    // The day must have ten characters, as YYYY-MM-DD has, because a clock time is appended to it.
    // The length is the only thing tested here.
    if (!day || strlen(day) != 10)
        return -1;
    // Through camera_time: one camera's video rows starting on that day.
    std::string from = std::string(day) + " 00:00:00", to = std::string(day) + " 23:59:59";
    // Both ends are included, and only the start time counts: a file begun at 23:58:00 the evening
    // before is not listed, even if it runs past midnight.
    SqlStatement s(m_Database);
    BeginSelect(s, kRecordFileTable, 0, kRecordLast);
    s.Raw(" WHERE MIPCID = ").Int(ipcId).Raw(" AND MFileType = 1 AND MStartDate >= ").Text(from.c_str());
    s.Raw(" AND MStartDate <= ").Text(to.c_str());
    return ReadList(m_Database, s, kRecordFileTable, list, mutex, count, status);
}

int CMySQLConfig::DBAddImageFile(const RecordFileDBInfo *info)
{
    if (!info)
        return -1;
    // The result starts as a failure, so a path that does not fit and a write that fails end in
    // the same log line and return value.
    int rc = -1;
    if (PathFits(info->MFilePath)) {
        SqlStatement s(m_Database, BoundFor<RecordFileDBInfo>());
        s.Raw("INSERT INTO qmrecordfile (MFileType, MFileName, MFilePath, MIPCID) VALUES (0, ");
        s.Text(info->MFileName).Raw(", ").Text(info->MFilePath).Raw(", ").Int(info->MIPCID).Raw(")");
        rc = RunWrite(m_Database, s);
    }
    if (rc != 0)
        cv_debug_print("############[server print] DBAddImageFile fail, name:%s", info->MFilePath);
    return rc;
}

int CMySQLConfig::DBGetRecordFile(RecordFileDBInfo *out)
{
    // Only the oldest row is wanted; the key orders by age.
    SqlStatement s(m_Database);
    // No type is given, so the oldest row may be an image as well as a video.
    BeginSelect(s, kRecordFileTable, 0, kRecordLast);
    s.Raw(" ORDER BY MFileID LIMIT 1");
    int rc = ReadSingle(m_Database, s, kRecordFileTable, out);
    cv_debug_print("[DBGetRecordFile]=1111111=");
    if (rc == 0) {
        // One trace line before each of the nine fields and one after the last.
        static const char marks[] = "23456789AB";
        // Each mark is printed seven times, so the first line is "[DBGetRecordFile]=2222222=". The
        // loop ends at the string's closing zero, after ten lines.
        for (const char *m = marks; *m; ++m)
            cv_debug_print("[DBGetRecordFile]=%c%c%c%c%c%c%c=", *m, *m, *m, *m, *m, *m, *m);
    }
    return rc;
}

// Type 1 is the videos, so image rows are left out. The number of rows here can therefore be lower
// than DBGetRecordFileCount, which counts both.
int CMySQLConfig::DBGetAllRecordFile(cv_list_t *list, cv_mutex_t *mutex, int *count)
{
    return ReadListWhere(m_Database, kRecordFileTable, 0, kRecordLast, "MFileType", 1, list, mutex, count);
}

int CMySQLConfig::DBGetRecordFileByDateRange(const char *from, const char *to, cv_list_t *list, cv_mutex_t *mutex,
                                             int *count)
{
    // Through type_time: the video rows of every camera by start time.
    SqlStatement s(m_Database);
    BeginSelect(s, kRecordFileTable, 0, kRecordLast);
    s.Raw(" WHERE MFileType = 1 AND MStartDate >= ").Text(from).Raw(" AND MStartDate <= ").Text(to);
    return ReadList(m_Database, s, kRecordFileTable, list, mutex, count);
}

// There is no test of the type: the camera's images are listed along with its videos.
int CMySQLConfig::DBGetRecordFileByIpcID(int ipcId, cv_list_t *list, cv_mutex_t *mutex, int *count)
{
    return ReadListWhere(m_Database, kRecordFileTable, 0, kRecordLast, "MIPCID", ipcId, list, mutex, count);
}

int CMySQLConfig::DBGetRecordFileByID(int id, RecordFileDBInfo *out)
{
    return ReadSingleWhere(m_Database, kRecordFileTable, 0, kRecordLast, "MFileID", id, out);
}

int CMySQLConfig::DBGetRecordFileCount(int *count)
{
    SqlStatement s(m_Database);
    s.Raw("select count(*) from qmrecordfile");
    return ReadNumber(m_Database, s, count);
}

int CMySQLConfig::DBGetRecordFileAtTime(const char *time, int ipcId, RecordFileDBInfo *out)
{
    // Through the camera_time index: the latest file of the camera that starts
    // at or before the time, if it covers it.
    SqlStatement s(m_Database);
    BeginSelect(s, kRecordFileTable, 0, kRecordLast);
    s.Raw(" WHERE MIPCID = ").Int(ipcId).Raw(" AND MFileType = 1");
    // Both ends are included: a file that stops exactly at the given time still covers it.
    s.Raw(" AND MStartDate <= ").Text(time).Raw(" AND MStopDate >= ").Text(time);
    // The tests above apply before the limit. For 10:05:00, with one file from 10:00:00 to
    // 10:10:00 and another from 10:04:00 to 10:06:00, the second is taken. Had it stopped at
    // 10:04:30, the first would be the answer.
    s.Raw(" ORDER BY MStartDate DESC LIMIT 1");
    return ReadSingle(m_Database, s, kRecordFileTable, out);
}

// This finds the first video that starts within the span, both ends included: for 10:00:00 and 5
// minutes, one starting from 10:00:00 to 10:05:00. A file begun at 09:59:00 and still running is
// not found here; DBGetRecordFileAtTime finds that one.
int CMySQLConfig::DBGetRecordFileInSpan(const char *time, int ipcId, int minutes, RecordFileDBInfo *out)
{
    SqlStatement s(m_Database);
    BeginSelect(s, kRecordFileTable, 0, kRecordLast);
    s.Raw(" WHERE MIPCID = ").Int(ipcId).Raw(" AND MFileType = 1");
    s.Raw(" AND MStartDate >= ").Text(time);
    s.Raw(" AND MStartDate <= date_add(").Text(time).Raw(", interval ").Int(minutes).Raw(" minute)");
    s.Raw(" ORDER BY MStartDate LIMIT 1");
    return ReadSingle(m_Database, s, kRecordFileTable, out);
}

// Only the index row goes; the file at MFilePath is not touched here.
int CMySQLConfig::DBDeleteRecordFileByID(int id)
{
    return DeleteWhere(m_Database, kRecordFileTable, "MFileID", id);
}

// Reads the index in pages. The caller passes the highest MFileID of one page as afterId for the
// next: with keys 1 to 250 and a limit of 100, the calls use 0, 100 and 200. Since the key marks
// the place and not a row count, rows deleted between calls make no later row be skipped.
int CMySQLConfig::DBGetRecordFilesAfterID(int afterId, int limit, cv_list_t *list, cv_mutex_t *mutex, int *count,
                                          DBReadStatus *status)
{
    SetReadStatus(status, DBReadStatus::Failed);
    if (limit <= 0)
        return -1;
    SqlStatement s(m_Database);
    BeginSelect(s, kRecordFileTable, 0, kRecordLast);
    s.Raw(" WHERE MFileID > ").Int(afterId).Raw(" ORDER BY MFileID LIMIT ").Int(limit);
    return ReadList(m_Database, s, kRecordFileTable, list, mutex, count, status);
}

// Pages as DBGetRecordFilesAfterID does, over videos that start at or before the bound. The order
// is that of the keys and not of the start times, because afterId has to continue from the last
// row read.
int CMySQLConfig::DBGetVideoFilesStartedBy(const char *bound, int afterId, int limit, cv_list_t *list,
                                           cv_mutex_t *mutex, int *count, DBReadStatus *status)
{
    SetReadStatus(status, DBReadStatus::Failed);
    if (!bound || limit <= 0)
        return -1;
    SqlStatement s(m_Database);
    BeginSelect(s, kRecordFileTable, 0, kRecordLast);
    s.Raw(" WHERE MFileType = 1 AND MFileID > ").Int(afterId).Raw(" AND MStartDate <= ").Text(bound);
    s.Raw(" ORDER BY MFileID LIMIT ").Int(limit);
    return ReadList(m_Database, s, kRecordFileTable, list, mutex, count, status);
}

// The count covers every camera and type, so it tells whether other rows still name the same file.
int CMySQLConfig::DBGetRecordFileCountByPath(const char *path, int *count)
{
    if (!PathFits(path))
        return -1;
    // Escaping can turn one byte into two, hence twice the path size; the rest is for the fixed
    // text.
    SqlStatement s(m_Database, 2 * DB_PATH_SIZE + 256);
    s.Raw("select count(*) from qmrecordfile where MFilePath = ").Text(path);
    return ReadNumber(m_Database, s, count);
}

int CMySQLConfig::DBDeleteImageByIpcIDandPath(int ipcId, int fileType, const char *pathPrefix)
{
    if (!PathFits(pathPrefix))
        return -1;
    // In a LIKE pattern a backslash is escaped once for the pattern and once more for the string,
    // so one character may take four.
    SqlStatement s(m_Database, 4 * DB_PATH_SIZE + 1024);
    s.Raw("DELETE FROM qmrecordfile WHERE MIPCID = ").Int(ipcId).Raw(" AND MFileType = ").Int(fileType);
    s.Raw(" AND MFilePath LIKE ").LikePrefix(pathPrefix);
    // The text is printed only when the statement was built without error.
    if (s.ok())
        cv_debug_print("\n [check space] DBDeleteImageByIpcIDandPath:%s\n", s.sql());
    return RunWrite(m_Database, s);
}

// A row must meet every condition to be deleted: camera, type, start time within both ends, and
// path prefix. The stop time is not looked at, so a file that starts inside the range goes even if
// it ends after it.
int CMySQLConfig::DBDeleteRecordByIpcIDandDateRange(int ipcId, const char *from, const char *to, int fileType,
                                                    const char *pathPrefix)
{
    if (!PathFits(pathPrefix))
        return -1;
    SqlStatement s(m_Database, 4 * DB_PATH_SIZE + 2048);
    s.Raw("DELETE FROM qmrecordfile WHERE MIPCID = ").Int(ipcId).Raw(" AND MFileType = ").Int(fileType);
    s.Raw(" AND MStartDate >= ").Text(from).Raw(" AND MStartDate <= ").Text(to);
    s.Raw(" AND MFilePath LIKE ").LikePrefix(pathPrefix);
    if (s.ok())
        cv_debug_print("\n [check space] DBDeleteRecordByIpcIDandDateRange:%s\n", s.sql());
    return RunWrite(m_Database, s);
}
