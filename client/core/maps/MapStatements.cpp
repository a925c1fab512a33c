// The client's statements on the map positions: camera icons in a server's
// qmmaplocation, server icons of the group maps in the local one, and the
// server's map picture table.
#include "CMySQLConfig.h"
#include "ClientStatements.h"

using namespace dblayer;

namespace clientcore {

namespace {

// Upper column bounds for BeginSelect and, for cameras, InsertRecord; they have to stay in step
// with the column tables passed beside them.
const int kIpcLocationLast = 3;
const int kNvrLocationLast = 4;

} // namespace

// ---- camera icons on a server's map -------------------------------------------------

int CMySQLConfig::DBGetAllIpcMapLocation(cv_list_t *list, DBReadStatus *status)
{
    SqlStatement s(m_Database);
    BeginSelect(s, kIpcLocationTable, 0, kIpcLocationLast);
    s.Raw(" ORDER BY MLocationID");
    return ReadList(m_Database, s, kIpcLocationTable, list, NULL, NULL, status);
}

int CMySQLConfig::DBGetMapLocationByIpcID(int ipcId, IpcLocationInfo *row, DBReadStatus *status)
{
    SqlStatement s(m_Database);
    BeginSelect(s, kIpcLocationTable, 0, kIpcLocationLast);
    // Should a camera have several rows, the order makes the lowest MLocationID come first, so
    // repeated reads meet the same row.
    s.Raw(" WHERE MIPCID = ").Int(ipcId).Raw(" ORDER BY MLocationID");
    return ReadSingle(m_Database, s, kIpcLocationTable, row, status);
}

int CMySQLConfig::DBAddIpcMapLocation(const IpcLocationInfo *row)
{
    if (!row)
        return -1;
    // Starts at column 1 while the selects start at 0, so what the row holds for column 0 is not
    // sent. No existing row is looked for here; a caller that wants one row per camera has to
    // check first.
    return InsertRecord(m_Database, kIpcLocationTable, row, 1, kIpcLocationLast);
}

int CMySQLConfig::DBDeleteMapLocationByIpcID(int ipcId)
{
    return DeleteWhere(m_Database, kIpcLocationTable, "MIPCID", ipcId);
}

int CMySQLConfig::DBClearMap()
{
    // Has no WHERE, so every picture row goes, however many there are; the icon places in
    // qmmaplocation stay.
    SqlStatement s(m_Database);
    s.Raw("DELETE FROM qmmap");
    return RunWrite(m_Database, s);
}

// ---- server icons on a group's map ---------------------------------------------------

int CMySQLConfig::DBGetNvrMapLocationByGroupAndNvr(int groupId, int nvrId, NvrLocationRow *row,
                                                   DBReadStatus *status)
{
    SqlStatement s(m_Database);
    BeginSelect(s, kNvrLocationTable, 0, kNvrLocationLast);
    // Both ids are needed, because one server can have a place on several group maps.
    s.Raw(" WHERE MGroupID = ").Int(groupId).Raw(" AND MNVRID = ").Int(nvrId).Raw(" ORDER BY MLocationID");
    return ReadSingle(m_Database, s, kNvrLocationTable, row, status);
}

int CMySQLConfig::DBModifyNvrMapLocationByGroupAndNvr(int groupId, int nvrId, const NvrLocationRow *row)
{
    if (!row)
        return -1;
    SqlStatement s(m_Database);
    // Writes the two coordinates and nothing else from the row; the ids that pick the target come
    // from the arguments, so ids inside the row are ignored.
    s.Raw("UPDATE qmmaplocation SET MLStartX = ").Int(row->MLStartX).Raw(", MLStartY = ").Int(row->MLStartY);
    s.Raw(" WHERE MGroupID = ").Int(groupId).Raw(" AND MNVRID = ").Int(nvrId);
    return RunWrite(m_Database, s);
}

int CMySQLConfig::DBDeleteMapLocationByGroupAndNvr(int groupId, int nvrId)
{
    SqlStatement s(m_Database);
    s.Raw("DELETE FROM qmmaplocation WHERE MGroupID = ").Int(groupId).Raw(" AND MNVRID = ").Int(nvrId);
    return RunWrite(m_Database, s);
}

} // namespace clientcore
