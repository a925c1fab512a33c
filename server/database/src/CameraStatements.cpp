// Statements on the camera table qmipc and the stream table qmipcinfo.
#include <string.h>

#include "CMySQLConfig.h"
#include "DBLayer.h"
#include "DBSharedStatements.h"

using namespace dblayer;

namespace {

// qmipc: 0 MIPCID .. 22 MRemarks, 23 MIsConnected.
const int kIpcLast = 23;
// DBModifyIpc stops at this column, so storing a camera's settings leaves MIsConnected (23) as it
// is. That flag is changed by DBModifyIpcConnected and DBResetAllIpcConnected.
const int kIpcRemarks = 22;
// qmipcinfo: 0 MInfoID, 1 MIPCID, 2 MStreamType, 3 MToken .. 17 MOSDTimePos.
const int kStreamLast = 17;
// DBModifyIpcInfo takes the columns from here up to kStreamLast out of the record. Columns 0 and 1
// stay as they are, and MStreamType (2) is written by hand.
const int kStreamToken = 3;
const int kStreamSharpness = 11;

// The integer columns of qmipcinfo that are read and written one at a time.
const char *const kIpcInfoValueColumns[] = {
    "MBrightness",    "MContrast",      "MColorSaturation", "MSharpness",
    "MBrightnessMin", "MBrightnessMax", "MContrastMin",     "MContrastMax",
    "MSaturationMin", "MSaturationMax", "MSharpnessMin",    "MSharpnessMax",
};

// A column name goes into the statement as part of its text, not as a quoted value, so only an
// exact match with the list may pass. The comparison is case-sensitive: "MSharpness" passes,
// "msharpness" does not.
bool IsIpcInfoValueColumn(const char *name)
{
    // strcmp must not be given a null pointer.
    if (!name)
        return false;
    for (const char *c : kIpcInfoValueColumns)
        if (strcmp(c, name) == 0)
            return true;
    return false;
}

} // namespace

int CMySQLConfig::DBGetIpcByID(int id, IpcDevInfo *out)
{
    return dblayer::GetIpcByID(m_Database, id, out);
}

int CMySQLConfig::DBGetAllIpc(cv_list_t *list, cv_mutex_t *mutex, int *count)
{
    return dblayer::GetAllIpc(m_Database, list, mutex, count);
}

int CMySQLConfig::DBGetAllIpcOrderBy(cv_list_t *list, cv_mutex_t *mutex, int *count, const char *column)
{
    // The sort column is named by the caller's code; anything but a column of
    // the table is refused.
    if (!IsColumnOf(kIpcTable, column))
        return -1;
    SqlStatement s(m_Database);
    // The range ends at 22, so the list is read without MIsConnected.
    BeginSelect(s, kIpcTable, 0, kIpcLast - 1);
    s.Raw(" ORDER BY ").Column(column).Raw(" ASC");
    return ReadList(m_Database, s, kIpcTable, list, mutex, count);
}

int CMySQLConfig::DBGetIpcCount(int *count)
{
    return dblayer::GetIpcCount(m_Database, count);
}

// The insert starts at column 1: MIPCID is not taken from the record. Unlike DBModifyIpc it runs
// up to 23, so a new row gets its MIsConnected from the record.
int CMySQLConfig::DBAddIpc(const IpcDevInfo *info)
{
    return InsertRecord(m_Database, kIpcTable, info, 1, kIpcLast);
}

// The row is chosen by the id argument; an MIPCID inside the record plays no part.
int CMySQLConfig::DBModifyIpc(int id, const IpcDevInfo *info)
{
    return UpdateRecordWhere(m_Database, kIpcTable, info, 1, kIpcRemarks, "MIPCID", id);
}

int CMySQLConfig::DBModifyIpcConnected(int id, int value)
{
    SqlStatement s(m_Database);
    s.Raw("UPDATE qmipc SET MIsConnected = ").Int(value).Raw(" WHERE MIPCID = ").Int(id);
    return RunWrite(m_Database, s);
}

int CMySQLConfig::DBModifyIpcIndex(int id, int index)
{
    SqlStatement s(m_Database);
    s.Raw("UPDATE qmipc SET MIndex = ").Int(index).Raw(" WHERE MIPCID = ").Int(id);
    return RunWrite(m_Database, s);
}

int CMySQLConfig::DBModifyIpcHttpPort(int id, int port)
{
    SqlStatement s(m_Database);
    s.Raw("UPDATE qmipc SET MHttpPort = ").Int(port).Raw(" WHERE MIPCID = ").Int(id);
    return RunWrite(m_Database, s);
}

int CMySQLConfig::DBModifyIpcNetMask(int id, const char *mask)
{
    SqlStatement s(m_Database, 2048);
    s.Raw("UPDATE qmipc SET MNetMask = ").Text(mask).Raw(" WHERE MIPCID = ").Int(id);
    return RunWrite(m_Database, s);
}

// The one address is stored twice, as MIPCIP and as MOnvifIP, so both change in a single statement
// and cannot drift apart here.
int CMySQLConfig::DBModifyIpcNetwork(int id, const char *address, const char *mask)
{
    SqlStatement s(m_Database, 4096);
    s.Raw("UPDATE qmipc SET MIPCIP = ").Text(address).Raw(", MOnvifIP = ").Text(address);
    s.Raw(", MNetMask = ").Text(mask).Raw(" WHERE MIPCID = ").Int(id);
    return RunWrite(m_Database, s);
}

// There is no WHERE: every camera row is set to 0.
int CMySQLConfig::DBResetAllIpcConnected()
{
    SqlStatement s(m_Database);
    s.Raw("UPDATE qmipc SET MIsConnected = 0");
    return RunWrite(m_Database, s);
}

// As above without a WHERE; here the value for every row is -1, not 0.
int CMySQLConfig::DBResetAllIpcIndex()
{
    SqlStatement s(m_Database);
    s.Raw("UPDATE qmipc SET MIndex = -1");
    return RunWrite(m_Database, s);
}

// The statement names qmipc alone. The camera's stream rows have their own delete,
// DBDeleteIpcInfoByIpcID.
int CMySQLConfig::DBDeleteIpcByID(int id)
{
    return DeleteWhere(m_Database, kIpcTable, "MIPCID", id);
}

int CMySQLConfig::DBAddIpcInfo(const IpcStreamInfo *info)
{
    return InsertRecord(m_Database, kIpcStreamTable, info, 1, kStreamLast);
}

// A camera may have several stream rows, so the stream type is needed beside the camera's id to
// pick one.
int CMySQLConfig::DBGetIpcInfoByIpcIDandStreamType(int id, int streamType, IpcStreamInfo *out)
{
    SqlStatement s(m_Database);
    BeginSelect(s, kIpcStreamTable, 0, kStreamLast);
    s.Raw(" WHERE MIPCID = ").Int(id).Raw(" AND MStreamType = ").Int(streamType);
    return ReadSingle(m_Database, s, kIpcStreamTable, out);
}

int CMySQLConfig::DBGetIpcInfoByIpcID(int id, IpcStreamInfo **infos, int *count)
{
    // MInfoID through MSharpness: the stream and picture values, no OSD.
    return ReadArrayWhere(m_Database, kIpcStreamTable, 0, kStreamSharpness, "MIPCID", id, infos, count);
}

// The streamType argument finds the row, while info->MStreamType is the new value. With id 5,
// streamType 0 and a record holding 1, the statement sets MStreamType = 1 where MIPCID = 5 and
// MStreamType = 0, and the row is found under type 1 afterwards.
int CMySQLConfig::DBModifyIpcInfo(int id, int streamType, const IpcStreamInfo *info)
{
    if (!info)
        return -1;
    SqlStatement s(m_Database, BoundFor<IpcStreamInfo>());
    // The trailing comma joins this assignment to those for columns 3 to 17 that follow.
    s.Raw("UPDATE qmipcinfo SET MStreamType = ").Int(info->MStreamType).Raw(", ");
    AppendAssignments(s, kIpcStreamTable, info, kStreamToken, kStreamLast);
    s.Raw(" WHERE MIPCID = ").Int(id).Raw(" AND MStreamType = ").Int(streamType);
    return RunWrite(m_Database, s);
}

int CMySQLConfig::DBGetIpcInfoValue(int id, const char *column, int *value)
{
    if (!IsIpcInfoValueColumn(column))
        return -1;
    SqlStatement s(m_Database);
    s.Raw("SELECT ").Column(column).Raw(" FROM qmipcinfo WHERE MIPCID = ").Int(id);
    // Of several stream rows the one with the lowest MInfoID answers, so repeated reads look at
    // the same row.
    s.Raw(" ORDER BY MInfoID LIMIT 1");
    return ReadNumber(m_Database, s, value);
}

// The write has no stream type and no limit: it reaches every stream row of the camera, while
// DBGetIpcInfoValue reads back just the first.
int CMySQLConfig::DBModifyIpcInfoValue(int id, const char *column, int value)
{
    if (!IsIpcInfoValueColumn(column))
        return -1;
    SqlStatement s(m_Database);
    s.Raw("UPDATE qmipcinfo SET ").Column(column).Raw(" = ").Int(value).Raw(" WHERE MIPCID = ").Int(id);
    return RunWrite(m_Database, s);
}

int CMySQLConfig::DBDeleteIpcInfoByIpcID(int id)
{
    return DeleteWhere(m_Database, kIpcStreamTable, "MIPCID", id);
}

// In MySQL a truncate commits implicitly, so it cannot be rolled back as a DELETE could.
int CMySQLConfig::DBClearIpcInfo()
{
    SqlStatement s(m_Database);
    s.Raw("truncate table qmipcinfo");
    return RunWrite(m_Database, s);
}
