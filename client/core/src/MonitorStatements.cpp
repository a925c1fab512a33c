// Statements on the local tables of monitors (qmmonitor, qmmonitorviewinfo),
// carousels (qmcarousel), imported recordings (qmimport, qmrecordfile) and the
// client's own users (qmuser).
#include "CMySQLConfig.h"
#include "ClientStatements.h"

using namespace dblayer;

namespace clientcore {

namespace {

// The last column of each table (the key is column 0).
const int kMonitorLast = 5;
// Updates by monitor number start at this column, so column 1 stays as stored; updates by key
// start at column 1.
const int kMonitorName = 2;
const int kMonitorViewLast = 3;
const int kCarouselLast = 4;
const int kImportLast = 6;
const int kRecordLast = 8;
const int kClientUserLast = 8;

// Monitor rows by one or two of their columns, first row.
int ReadMonitor(CMySqlDatabase &db, const char *column, int value, const char *column2, int value2, MonitorRow *row,
                DBReadStatus *status)
{
    SqlStatement s(db);
    BeginSelect(s, kMonitorTable, 0, kMonitorLast);
    // Without a second column the condition ends here and value2 is ignored.
    s.Raw(" WHERE ").Column(column).Raw(" = ").Int(value);
    if (column2)
        s.Raw(" AND ").Column(column2).Raw(" = ").Int(value2);
    // If several rows match, the lowest key comes first, which makes the answer repeatable.
    s.Raw(" ORDER BY MMonitorID");
    return ReadSingle(db, s, kMonitorTable, row, status);
}

} // namespace

// ---- monitors ----------------------------------------------------------------------

int CMySQLConfig::DBGetMonitorByIndex(int index, MonitorRow *row, DBReadStatus *status)
{
    return ReadMonitor(m_Database, "MMonitorIndex", index, NULL, 0, row, status);
}

int CMySQLConfig::DBGetMonitorByType(int type, MonitorRow *row, DBReadStatus *status)
{
    return ReadMonitor(m_Database, "MMonitorType", type, NULL, 0, row, status);
}

int CMySQLConfig::DBGetMonitorByTypeAndIndex(int type, int index, MonitorRow *row, DBReadStatus *status)
{
    return ReadMonitor(m_Database, "MMonitorType", type, "MMonitorIndex", index, row, status);
}

int CMySQLConfig::DBModifyMonitorByIndex(int index, const MonitorRow *row)
{
    // Addresses rows by number, so it changes every row that carries it; DBModifyMonitorByID
    // changes a single monitor's row.
    return UpdateRecordWhere(m_Database, kMonitorTable, row, kMonitorName, kMonitorLast, "MMonitorIndex", index);
}

// The id argument picks the row, not the key inside the row. CMonitorRolesEdit relies on this call
// also storing the number it sets in MMonitorIndex.
int CMySQLConfig::DBModifyMonitorByID(int id, const MonitorRow *row)
{
    return UpdateRecordWhere(m_Database, kMonitorTable, row, 1, kMonitorLast, "MMonitorID", id);
}

int CMySQLConfig::DBAddMonitor(const MonitorRow *row)
{
    // Starts at column 1: the key is left out, so whatever MMonitorID the row holds is not stored.
    return InsertRecord(m_Database, kMonitorTable, row, 1, kMonitorLast);
}

int CMySQLConfig::DBAddMonitorViewInfo(const MonitorViewRow *row)
{
    return InsertRecord(m_Database, kMonitorViewTable, row, 1, kMonitorViewLast);
}

int CMySQLConfig::DBGetMonitorViewChannelID(int monitorIndex, int viewIndex, DBReadStatus *status)
{
    SqlStatement s(m_Database);
    s.Raw("SELECT MNvrChannelID FROM qmmonitorviewinfo WHERE MMonitorIndex = ").Int(monitorIndex);
    // The order matters when two panes claim the same place: the lower key comes first.
    s.Raw(" AND MMonitorViewIndex = ").Int(viewIndex).Raw(" ORDER BY MMonitorViewID");
    return ReadId(m_Database, s, status);
}

int CMySQLConfig::DBDeleteMonitorViewInfoByIndex(int monitorIndex)
{
    // Removes all panes of the monitor, while DBDeleteMonitorViewInfoBefore spares the newer ones.
    return DeleteWhere(m_Database, kMonitorViewTable, "MMonitorIndex", monitorIndex);
}

int CMySQLConfig::DBAddMonitorViewInfoWithKey(const MonitorViewRow *row)
{
    return InsertRecordWithKey(m_Database, kMonitorViewTable, row, 1, kMonitorViewLast);
}

int CMySQLConfig::DBDeleteMonitorViewInfoByID(int id)
{
    return DeleteWhere(m_Database, kMonitorViewTable, "MMonitorViewID", id);
}

// With firstKept 40, panes 38 and 39 of this monitor go and 40 stays. A caller can thus add a new
// set of panes first and then drop the old set by passing the first new key.
int CMySQLConfig::DBDeleteMonitorViewInfoBefore(int monitorIndex, int firstKept)
{
    SqlStatement s(m_Database);
    s.Raw("DELETE FROM qmmonitorviewinfo WHERE MMonitorIndex = ").Int(monitorIndex);
    s.Raw(" AND MMonitorViewID < ").Int(firstKept);
    return RunWrite(m_Database, s);
}

// ---- carousels -----------------------------------------------------------------------

int CMySQLConfig::DBAddCarousel(const CarouselRow *row)
{
    return InsertRecord(m_Database, kCarouselTable, row, 1, kCarouselLast);
}

int CMySQLConfig::DBGetCarouselByID(int id, CarouselRow *row, DBReadStatus *status)
{
    // Asks for columns 1 to 4, so the key is not among the columns read; the caller already has
    // it.
    return ReadEveryWhere(m_Database, kCarouselTable, 1, kCarouselLast, "MCarouselID", id, row, status);
}

int CMySQLConfig::DBModifyCarouselByID(int id, const CarouselRow *row)
{
    return UpdateRecordWhere(m_Database, kCarouselTable, row, 1, kCarouselLast, "MCarouselID", id);
}

int CMySQLConfig::DBGetAllCarousel(cv_list_t *list, DBReadStatus *status)
{
    SqlStatement s(m_Database);
    BeginSelect(s, kCarouselTable, 0, kCarouselLast);
    // Ordering by key lists the carousels in a stable order from one call to the next.
    s.Raw(" ORDER BY MCarouselID");
    // The two NULLs stand where DBGetAllCmsUserFromDB passes a mutex and a count; this list is
    // filled without either.
    return ReadList(m_Database, s, kCarouselTable, list, NULL, NULL, status);
}

// ---- imported recordings ----------------------------------------------------------------

int CMySQLConfig::DBGetImportByID(int id, ImportRow *row, DBReadStatus *status)
{
    return ReadSingleWhere(m_Database, kImportTable, 1, kImportLast, "MImportID", id, row, status);
}

int CMySQLConfig::DBGetImportByDevID(int devId, ImportRow *row, DBReadStatus *status)
{
    SqlStatement s(m_Database);
    // MDevID is missing from the columns because the caller gave it; it is put into the row below.
    s.Raw("SELECT MImportID, MStartTime, MEndTime, MDevName, MUserID, MImpPath FROM qmimport WHERE MDevID = ");
    s.Int(devId).Raw(" ORDER BY MImportID");
    int rc = ReadSingle(m_Database, s, kImportTable, row, status);
    // Set only after a successful read, so a row without a matching import is not marked with the
    // device.
    if (rc == 0)
        row->MDevID = devId;
    return rc;
}

// A userId of -1 lists the imports of all users; another value limits the list to that user.
int CMySQLConfig::DBGetAllImport(int userId, cv_list_t *list, DBReadStatus *status)
{
    ArgumentField user = {&kImportTable, "MUserID", userId};
    SqlStatement s(m_Database);
    // MUserID is not selected. SetArgumentField gets it from the argument instead, through the
    // local field description, which has to live until ReadList returns.
    s.Raw("SELECT MImportID, MStartTime, MEndTime, MDevName, MDevID, MImpPath FROM qmimport");
    if (userId != -1)
        s.Raw(" WHERE MUserID = ").Int(userId);
    s.Raw(" ORDER BY MImportID");
    return ReadList(m_Database, s, kImportTable, list, NULL, NULL, status, SetArgumentField, &user);
}

int CMySQLConfig::DBModifyImportByID(const ImportRow *row)
{
    // Tested here because the key is taken from the row itself, which a null pointer could not
    // supply.
    if (!row)
        return -1;
    return UpdateRecordWhere(m_Database, kImportTable, row, 1, kImportLast, "MImportID", row->MImportID);
}

int CMySQLConfig::DBDeleteImportByID(int id)
{
    return DeleteWhere(m_Database, kImportTable, "MImportID", id);
}

int CMySQLConfig::DBDeleteRecordFileByIpcID(int devId)
{
    // The device id is matched against MIPCID, the name this table uses for what qmimport calls
    // MDevID.
    return DeleteWhere(m_Database, kRecordFileTable, "MIPCID", devId);
}

int CMySQLConfig::DBAddImport(const ImportRow *row)
{
    // Returns -1 without building a statement, so null never reaches the insert.
    if (!row)
        return -1;
    return InsertRecordWithKey(m_Database, kImportTable, row, 1, kImportLast);
}

int CMySQLConfig::DBAddRecordFile(const RecordFileDBInfo *row)
{
    if (!row)
        return -1;
    return InsertRecord(m_Database, kRecordFileTable, row, 1, kRecordLast);
}

// Deletes every import of the device but leaves its entries in the record file table, which
// DBDeleteRecordFileByIpcID removes.
int CMySQLConfig::DBDeleteImportByDevID(int devId)
{
    return DeleteWhere(m_Database, kImportTable, "MDevID", devId);
}

// Finds the file that covers the time, both ends included. With files from 10:00 to 10:30 and from
// 10:30 to 11:00, the time 10:30 gives the first, since the earlier start wins.
int CMySQLConfig::DBGetRecordFileAtTimeEx(const char *time, int devId, RecordFileDBInfo *row, DBReadStatus *status)
{
    SqlStatement s(m_Database, 2048);
    BeginSelect(s, kRecordFileTable, 0, kRecordLast);
    s.Raw(" WHERE MIPCID = ").Int(devId).Raw(" AND MStartDate <= ").Text(time);
    s.Raw(" AND MStopDate >= ").Text(time).Raw(" ORDER BY MStartDate LIMIT 1");
    // The text is printed only if the statement was built without an error; the read is called
    // either way.
    if (s.ok())
        cv_debug_print("%s\n", s.sql());
    return ReadSingle(m_Database, s, kRecordFileTable, row, status);
}

int CMySQLConfig::DBGetRecordFileFromTime(const char *time, int devId, int minutes, RecordFileDBInfo *row,
                                          DBReadStatus *status)
{
    // The earliest file that starts from the time to the given minutes after it,
    // the minutes added by the database's own date arithmetic.
    SqlStatement s(m_Database, 2048);
    // For 10:00 and 5 minutes, a file starting at 10:00 or 10:05 qualifies. One that started at
    // 9:59 does not, even if it covers 10:00; DBGetRecordFileAtTimeEx finds that one.
    BeginSelect(s, kRecordFileTable, 0, kRecordLast);
    s.Raw(" WHERE MIPCID = ").Int(devId).Raw(" AND MStartDate >= ").Text(time);
    s.Raw(" AND MStartDate <= date_add(").Text(time).Raw(", interval ").Int(minutes).Raw(" minute)");
    s.Raw(" ORDER BY MStartDate LIMIT 1");
    if (s.ok())
        cv_debug_print("%s\n", s.sql());
    return ReadSingle(m_Database, s, kRecordFileTable, row, status);
}

// ---- the client's own users ----------------------------------------------------------------

int CMySQLConfig::DBGetAllCmsUserFromDB(cv_list_t *list, cv_mutex_t *mutex, int *count, DBReadStatus *status)
{
    SqlStatement s(m_Database, 2048);
    BeginSelect(s, kClientUserTable, 0, kClientUserLast);
    s.Raw(" ORDER BY MUserID");
    // The caller's mutex and count go on to ReadList, unlike in the carousel and import lists.
    return ReadList(m_Database, s, kClientUserTable, list, mutex, count, status);
}

int CMySQLConfig::DBGetCmsUserByID(int id, ClientUserRow *row, DBReadStatus *status)
{
    // MUserID itself is not read: the caller keeps the key it asked with.
    return ReadEveryWhere(m_Database, kClientUserTable, 1, kClientUserLast, "MUserID", id, row, status);
}

int CMySQLConfig::DBGetCmsUserByAuthority(int authority, ClientUserRow *row, DBReadStatus *status)
{
    SqlStatement s(m_Database, 2048);
    BeginSelect(s, kClientUserTable, 0, kClientUserLast);
    s.Raw(" WHERE MAuthority = ").Int(authority).Raw(" ORDER BY MUserID");
    int rc = ReadEvery(m_Database, s, kClientUserTable, row, status);
    // On success the field is set to the number asked for, so it agrees with the condition even
    // though the column was read too.
    if (rc == 0)
        row->MAuthority = authority;
    return rc;
}

int CMySQLConfig::DBModifyCmsUserByID(int id, const ClientUserRow *row)
{
    if (!row)
        return -1;
    // The statement's size comes from the table's record bound instead of a fixed number, as the
    // text fields of a row go into it.
    SqlStatement s(m_Database, RecordBound(kClientUserTable));
    // Lists its columns by hand and writes four of them; the other columns of qmuser keep their
    // stored values, so changes to them in the row are not saved here.
    s.Raw("UPDATE qmuser SET MCmsName = ").Text(row->MCmsName).Raw(", MCmsPassword = ").Text(row->MCmsPassword);
    s.Raw(", MAuthority = ").Int(row->MAuthority).Raw(", MNvrIDList = ").Text(row->MNvrIDList);
    s.Raw(" WHERE MUserID = ").Int(id);
    return RunWrite(m_Database, s);
}

} // namespace clientcore
