// Statements on the network drives qmnetstorage, the ONVIF login tests
// qmonvifcheck, the device search results qmonvifsearch, the e-map tables
// qmmap and qmmaplocation, and the few on tables of the client's database.
#include "CMySQLConfig.h"
#include "DBLayer.h"
#include "DBSharedStatements.h"

using namespace dblayer;

namespace {

// The last column of each table (the key is column 0).
const int kNasLast = 5;
// Counting from MCheckID at 0, index 5 is MPassword, so an insert up to this bound writes
// MClientIP to MPassword and leaves the model, the status and the result to the table's defaults.
const int kCheckPassword = 5;   // qmonvifcheck: MModel follows
const int kSearchLast = 4;
const int kLocationLast = 3;
// Nine columns, 0 to 8: the seven that DBGetCmsUserByNameAndPassword selects, plus MCmsName and
// MCmsPassword.
const int kClientUserLast = 8;

} // namespace

int CMySQLConfig::DBAddNasMap(const NasMapInfo *info)
{
    return InsertRecordWithKey(m_Database, kNasMapTable, info, 1, kNasLast);
}

// The row is chosen by the id argument alone. The range starts at column 1, so a key held in info
// is not written and cannot renumber the row.
int CMySQLConfig::DBModifyNasMapByID(int id, const NasMapInfo *info)
{
    return UpdateRecordWhere(m_Database, kNasMapTable, info, 1, kNasLast, "MNasID", id);
}

int CMySQLConfig::DBGetNasMapByID(int id, NasMapInfo *out)
{
    return ReadSingleWhere(m_Database, kNasMapTable, 0, kNasLast, "MNasID", id, out);
}

int CMySQLConfig::DBGetNasMapByUnit(const char *unit, NasMapInfo *out)
{
    SqlStatement s(m_Database, 2048);
    BeginSelect(s, kNasMapTable, 0, kNasLast);
    s.Raw(" WHERE MUnit = ").Text(unit);
    return ReadSingle(m_Database, s, kNasMapTable, out);
}

// Looks for a share already mapped at this path. When a row is being edited, passing its own key
// keeps it from being reported as its own duplicate.
int CMySQLConfig::DBGetNasMapByPath(const char *path, NasMapInfo *out, int excludeID)
{
    SqlStatement s(m_Database, 2048);
    BeginSelect(s, kNasMapTable, 0, kNasLast);
    s.Raw(" WHERE MMapPath = ").Text(path);
    // A negative excludeID means no exclusion. With 4 the statement ends in "AND MNasID <> 4"; 0
    // counts as a key and is excluded too.
    if (excludeID >= 0)
        s.Raw(" AND MNasID <> ").Int(excludeID);
    return ReadSingle(m_Database, s, kNasMapTable, out);
}

int CMySQLConfig::DBGetAllNasMap(cv_list_t *list, cv_mutex_t *mutex, int *count)
{
    SqlStatement s(m_Database);
    BeginSelect(s, kNasMapTable, 0, kNasLast);
    return ReadList(m_Database, s, kNasMapTable, list, mutex, count);
}

// Writes MMapped alone, so the connection details of the share stay as stored, unlike
// DBModifyNasMapByID, which rewrites columns 1 to 5.
int CMySQLConfig::DBModifyNasMapMapped(int id, int value)
{
    SqlStatement s(m_Database);
    s.Raw("UPDATE qmnetstorage SET MMapped = ").Int(value).Raw(" WHERE MNasID = ").Int(id);
    return RunWrite(m_Database, s);
}

int CMySQLConfig::DBDeleteNasMapByID(int id)
{
    return DeleteWhere(m_Database, kNasMapTable, "MNasID", id);
}

int CMySQLConfig::DBAddOnvifCheck(const OnvifCheckInfo *info)
{
    // A request as the client queues it, without a model.
    return InsertRecordWithKey(m_Database, kOnvifCheckTable, info, 1, kCheckPassword);
}

// Uses the same condition as DBGetAllPendingOnvifCheck; change both together, or the count no
// longer fits the rows returned.
int CMySQLConfig::DBGetPendingOnvifCheckCount(int *count)
{
    SqlStatement s(m_Database);
    s.Raw("select count(*) from qmonvifcheck WHERE MCheckStatus = 0");
    return ReadNumber(m_Database, s, count);
}

// The columns are named one by one because MModel is left out, so the records returned here carry
// no model from the table.
int CMySQLConfig::DBGetAllPendingOnvifCheck(OnvifCheckInfo **checks, int *count)
{
    SqlStatement s(m_Database);
    s.Raw("SELECT MCheckID, MClientIP, MOnvifIP, MOnvifPort, MUsername, MPassword, MCheckStatus, MCheckResult");
    s.Raw(" FROM qmonvifcheck WHERE MCheckStatus = 0");
    return ReadArray(m_Database, s, kOnvifCheckTable, checks, count);
}

// Status and result are set in one statement. The row leaves the pending set in the same step that
// stores its result, so no reader finds a finished check with an old result.
int CMySQLConfig::DBModifyOnvifCheckResult(int id, int result)
{
    SqlStatement s(m_Database);
    s.Raw("UPDATE qmonvifcheck SET MCheckStatus = 1, MCheckResult = ").Int(result);
    s.Raw(" WHERE MCheckID = ").Int(id);
    return RunWrite(m_Database, s);
}

// Leaves MCheckStatus alone, so storing a model does not take a request off the pending list; only
// DBModifyOnvifCheckResult does that here.
int CMySQLConfig::DBModifyOnvifCheckModel(int id, const char *model)
{
    SqlStatement s(m_Database, 2048);
    s.Raw("UPDATE qmonvifcheck SET MModel = ").Text(model).Raw(" WHERE MCheckID = ").Int(id);
    return RunWrite(m_Database, s);
}

int CMySQLConfig::DBDeleteOnvifCheckByID(int id)
{
    return DeleteWhere(m_Database, kOnvifCheckTable, "MCheckID", id);
}

int CMySQLConfig::DBDeleteAllOnvifSearch()
{
    return dblayer::DeleteAllOnvifSearch(m_Database);
}

int CMySQLConfig::DBAddOnvifSearch(const OnvifSearchInfo *info)
{
    return InsertRecord(m_Database, kOnvifSearchTable, info, 1, kSearchLast);
}

int CMySQLConfig::DBGetAllOnvifSearch(cv_list_t *list, cv_mutex_t *mutex, int *count)
{
    SqlStatement s(m_Database);
    BeginSelect(s, kOnvifSearchTable, 0, kSearchLast);
    return ReadList(m_Database, s, kOnvifSearchTable, list, mutex, count);
}

int CMySQLConfig::DBGetOnvifSearchByID(int id, OnvifSearchInfo *out)
{
    return ReadSingleWhere(m_Database, kOnvifSearchTable, 0, kSearchLast, "MOnvifID", id, out);
}

int CMySQLConfig::DBModifyOnvifSearchByID(int id, const OnvifSearchInfo *info)
{
    return UpdateRecordWhere(m_Database, kOnvifSearchTable, info, 1, kSearchLast, "MOnvifID", id);
}

int CMySQLConfig::DBDeleteOnvifSearchByID(int id)
{
    return DeleteWhere(m_Database, kOnvifSearchTable, "MOnvifID", id);
}

// TRUNCATE commits implicitly in MySQL and cannot be rolled back. It empties qmmap only; the
// camera positions in qmmaplocation stay.
int CMySQLConfig::DBClearMap()
{
    SqlStatement s(m_Database);
    s.Raw("truncate table qmmap");
    return RunWrite(m_Database, s);
}

// Treats qmmap as a table of one row: LIMIT 1 has no ORDER BY, so with several rows the choice
// would be up to the server. The buffer behind name must hold 256 bytes.
int CMySQLConfig::DBGetMapFileName(char *name)
{
    SqlStatement s(m_Database);
    s.Raw("SELECT MFileName FROM qmmap LIMIT 1");
    CMySqlRecordset rs(m_Database.QuerySQL(s.sql()));
    if (!rs.GetRow())
        return -1;
    // A NULL column leaves the caller's buffer as it was but still returns 0, so the buffer should
    // hold a usable value beforehand. A null name turns the call into a test for a row.
    if (name && rs.GetRow()[0])
        CopyText(name, 256, rs.GetRow()[0]);
    return 0;
}

// Has no WHERE, so it changes all rows of qmmap, and it inserts none: on an empty table there is
// nothing to update and no name is stored.
int CMySQLConfig::DBModifyMapFileName(const char *name)
{
    SqlStatement s(m_Database, 2048);
    s.Raw("UPDATE qmmap SET MFileName = ").Text(name);
    return RunWrite(m_Database, s);
}

int CMySQLConfig::DBAddIpcMapLocation(const IpcLocationInfo *info)
{
    return InsertRecord(m_Database, kIpcLocationTable, info, 1, kLocationLast);
}

int CMySQLConfig::DBGetAllIpcMapLocation(cv_list_t *list, cv_mutex_t *mutex, int *count)
{
    SqlStatement s(m_Database);
    BeginSelect(s, kIpcLocationTable, 0, kLocationLast);
    return ReadList(m_Database, s, kIpcLocationTable, list, mutex, count);
}

int CMySQLConfig::DBGetMapLocationByID(int id, IpcLocationInfo *out)
{
    return ReadSingleWhere(m_Database, kIpcLocationTable, 0, kLocationLast, "MLocationID", id, out);
}

// Searches by the camera's key, not by the key of the location row; DBGetMapLocationByID takes the
// latter. Both are plain ints, so the compiler will not catch a mix-up.
int CMySQLConfig::DBGetMapLocationByIpcID(int ipcId, IpcLocationInfo *out)
{
    return ReadSingleWhere(m_Database, kIpcLocationTable, 0, kLocationLast, "MIPCID", ipcId, out);
}

int CMySQLConfig::DBModifyMapLocationByID(int id, const IpcLocationInfo *info)
{
    return UpdateRecordWhere(m_Database, kIpcLocationTable, info, 1, kLocationLast, "MLocationID", id);
}

// Removes all positions stored for the camera, while DBDeleteMapLocationByID removes the one row
// with that key.
int CMySQLConfig::DBDeleteMapLocationByIpcID(int ipcId)
{
    return DeleteWhere(m_Database, kIpcLocationTable, "MIPCID", ipcId);
}

int CMySQLConfig::DBDeleteMapLocationByID(int id)
{
    return DeleteWhere(m_Database, kIpcLocationTable, "MLocationID", id);
}

// ---- tables of the client's database ------------------------------------------

int CMySQLConfig::DBAddCmsUser(const ClientUserRow *row)
{
    return dblayer::AddCmsUser(m_Database, row);
}

// Rewrites columns 1 to 8, name and password included. Pass a complete row, since fields left
// empty in it replace the stored values.
int CMySQLConfig::DBModifyCmsUserByID(int id, const ClientUserRow *row)
{
    return UpdateRecordWhere(m_Database, kClientUserTable, row, 1, kClientUserLast, "MUserID", id);
}

// BINARY compares byte for byte, so "Admin" does not match "admin" and a trailing blank counts.
// Null arguments, a statement that could not be built and a missing match all return -1, and out
// is not written in these cases.
int CMySQLConfig::DBGetCmsUserByNameAndPassword(const char *name, const char *password, ClientUserRow *out)
{
    if (!name || !password || !out)
        return -1;
    SqlStatement s(m_Database, 4096);
    s.Raw("SELECT MUserID, MAuthority, MViewNum, MLastLoginTime, MLastQuitTime, MLoginTime, MNvrIDList");
    s.Raw(" FROM qmuser WHERE BINARY MCmsName = ").Text(name).Raw(" AND BINARY MCmsPassword = ").Text(password);
    // The query is sent directly here, so a statement that did not fit has to be stopped before
    // its text reaches the server.
    if (!s.ok())
        return -1;
    CMySqlRecordset rs(m_Database.QuerySQL(s.sql()));
    if (!rs.GetRow())
        return -1;
    // The select leaves out the name and password, so they are filled from the arguments, which
    // the byte comparison has just shown to equal the stored ones.
    CopyText(out->MCmsName, sizeof(out->MCmsName), name);
    CopyText(out->MCmsPassword, sizeof(out->MCmsPassword), password);
    // The recordset already stands on its first row, so FetchRow comes at the end of each pass. If
    // several rows match, the last one read stays in out.
    for (; rs.GetRow(); rs.FetchRow())
        ReadRecord(kClientUserTable, rs, out);
    return 0;
}

// The key itself is the return value, so callers must not test for 0 as success the way they do
// with the methods that fill a record.
int CMySQLConfig::DBGetCmsUserIDByNameAndPassword(const char *name, const char *password)
{
    SqlStatement s(m_Database, 4096);
    s.Raw("SELECT MUserID FROM qmuser WHERE BINARY MCmsName = ").Text(name);
    s.Raw(" AND BINARY MCmsPassword = ").Text(password);
    return ReadId(m_Database, s);
}

int CMySQLConfig::DBGetNvrIDByIP(const char *address)
{
    SqlStatement s(m_Database, 2048);
    s.Raw("SELECT MNvrID FROM qmnvr WHERE MNvrIP = ").Text(address);
    return ReadId(m_Database, s);
}

// This method and the three after it only pass on m_Database and their argument. The SQL sits in
// the dblayer functions, where a change also reaches their other callers.
int CMySQLConfig::DBDeleteNvrInfoByNvrID(int id)
{
    return dblayer::DeleteNvrInfoByNvrID(m_Database, id);
}

int CMySQLConfig::DBDeleteNvrChannelByID(int id)
{
    return dblayer::DeleteNvrChannelByID(m_Database, id);
}

int CMySQLConfig::DBGetCarouselIDByName(const char *name)
{
    return dblayer::GetCarouselIDByName(m_Database, name);
}

int CMySQLConfig::DBDeleteCarouselByID(int id)
{
    return dblayer::DeleteCarouselByID(m_Database, id);
}
