// Statements on the local tables of servers (qmnvr) and their channels
// (qmnvrchannel). A server's password is sealed on its way into the table and
// opened on its way out.
#include <string.h>

#include "CMySQLConfig.h"
#include "ClientStatements.h"

using namespace dblayer;

namespace clientcore {

namespace {

// qmnvr: 0 MNvrID, 1 MNvrIP .. 6 MNvrUser, 7 MNvrPassword, 8 MAuthority .. 10 MDevType.
const int kNvrLast = 10;
// Columns 1 to 6 and 8 to 10 are copied straight from the record; column 7, the password, lies
// between them and is written separately in sealed form.
const int kNvrBeforePassword = 6;
const int kNvrAfterPassword = 8;
// qmnvrchannel: 0 MNvrChannelID, 1 MViewIndex .. 9 MAudio (MViewType is not in the record).
const int kChannelLast = 9;

// The same name goes to SealPassword and OpenPassword and also looks up the field in a result row,
// so it must match the column name.
const char kPasswordColumn[] = "MNvrPassword";

// The bound of a server row: every text escaped, the sealed password, words.
const size_t kNvrBound = 2 * sizeof(NvrRow) + 2 * 512 + 2048;

} // namespace

// The stored password of each row read, opened into the record (whole: the
// sealed form is longer than the field).
struct NvrReadContext {
    // Lets the static row callback reach OpenPassword, which needs the configuration object.
    CMySQLConfig *self;
    // Points to the status of the read in progress, so opening a password can report into the same
    // result.
    DBReadStatus *status;
};

// Adds a server without its MNvrID, which is column 0 and stays out of the statement. The password
// is sealed first, and if that fails nothing is written.
int CMySQLConfig::DBAddNvrInfo(const NvrRow *row)
{
    if (!row)
        return -1;
    std::string sealed;
    if (!SealPassword(kPasswordColumn, row->MNvrPassword, &sealed))
        return -1;
    SqlStatement s(m_Database, kNvrBound);
    s.Raw("INSERT INTO qmnvr (");
    AppendColumns(s, kNvrTable, 1, kNvrBeforePassword);
    s.Raw(", MNvrPassword, ");
    AppendColumns(s, kNvrTable, kNvrAfterPassword, kNvrLast);
    s.Raw(") VALUES (");
    // The values must follow the same column ranges and order as the name list above, with the
    // sealed password in the same place.
    AppendValues(s, kNvrTable, row, 1, kNvrBeforePassword);
    s.Raw(", ").Text(sealed.c_str()).Raw(", ");
    AppendValues(s, kNvrTable, row, kNvrAfterPassword, kNvrLast);
    s.Raw(")");
    return RunInsertWithKey(m_Database, s);
}

// Rewrites all columns but the key, so the caller must pass a complete row; the id comes from the
// argument and not from the record.
int CMySQLConfig::DBModifyNvrInfoByNvrID(int id, const NvrRow *row)
{
    if (!row)
        return -1;
    std::string sealed;
    if (!SealPassword(kPasswordColumn, row->MNvrPassword, &sealed))
        return -1;
    SqlStatement s(m_Database, kNvrBound);
    s.Raw("UPDATE qmnvr SET ");
    AppendAssignments(s, kNvrTable, row, 1, kNvrBeforePassword);
    s.Raw(", MNvrPassword = ").Text(sealed.c_str()).Raw(", ");
    AppendAssignments(s, kNvrTable, row, kNvrAfterPassword, kNvrLast);
    s.Raw(" WHERE MNvrID = ").Int(id);
    return RunWrite(m_Database, s);
}

// Called by the read helpers with the current result row, the record being filled and the
// NvrReadContext. A NULL password column leaves the record's field as it was.
void CMySQLConfig::FillNvrPassword(const CMySqlRecordset &rs, void *record, void *context)
{
    NvrReadContext *c = (NvrReadContext *)context;
    const char *stored = rs.GetField(kPasswordColumn);
    if (stored) {
        NvrRow *row = (NvrRow *)record;
        // The destination size is passed along because the opened text goes into a fixed field.
        c->self->OpenPassword(kPasswordColumn, stored, row->MNvrPassword, sizeof(row->MNvrPassword), c->status);
    }
}

int CMySQLConfig::DBGetNvrInfoByNvrID(int id, NvrRow *row, DBReadStatus *status)
{
    // A local status gives the password callback a valid place to report to, whether or not the
    // caller asked for one; it is handed on at the end.
    DBReadStatus st;
    NvrReadContext c = {this, &st};
    SqlStatement s(m_Database);
    BeginSelect(s, kNvrTable, 0, kNvrLast);
    s.Raw(" WHERE MNvrID = ").Int(id);
    int rc = ReadEvery(m_Database, s, kNvrTable, row, &st, FillNvrPassword, &c);
    // The id is set only after a successful read, so a failure does not make the row look like a
    // found server.
    if (rc == 0)
        row->MNvrID = id;
    SetReadStatus(status, st);
    return rc;
}

// Lists the servers in id order and opens each password through the same callback as the single
// read; the context lives on this stack frame, which lasts for the whole ReadList call.
int CMySQLConfig::DBGetAllNvrInfo(cv_list_t *list, DBReadStatus *status)
{
    DBReadStatus st;
    NvrReadContext c = {this, &st};
    SqlStatement s(m_Database);
    BeginSelect(s, kNvrTable, 0, kNvrLast);
    s.Raw(" ORDER BY MNvrID");
    int rc = ReadList(m_Database, s, kNvrTable, list, NULL, NULL, &st, FillNvrPassword, &c);
    SetReadStatus(status, st);
    return rc;
}

int CMySQLConfig::DBGetNvrIDByIP(const char *address, DBReadStatus *status)
{
    SqlStatement s(m_Database, 2048);
    s.Raw("SELECT MNvrID FROM qmnvr WHERE MNvrIP = ").Text(address);
    return ReadId(m_Database, s, status);
}

// Address and port together tell apart servers that share one address; the next method does the
// same with the SQL port.
int CMySQLConfig::DBGetNvrIDByIPandPort(const char *address, int port, DBReadStatus *status)
{
    SqlStatement s(m_Database, 2048);
    s.Raw("SELECT MNvrID FROM qmnvr WHERE MNvrIP = ").Text(address).Raw(" AND MNvrPort = ").Int(port);
    return ReadId(m_Database, s, status);
}

int CMySQLConfig::DBGetNvrIDByIPandSqlPort(const char *address, int sqlPort, DBReadStatus *status)
{
    SqlStatement s(m_Database, 2048);
    s.Raw("SELECT MNvrID FROM qmnvr WHERE MNvrIP = ").Text(address).Raw(" AND MSqlPort = ").Int(sqlPort);
    return ReadId(m_Database, s, status);
}

// Writes columns 1 to 9; column 0, the channel's own id, is left out.
int CMySQLConfig::DBAddNvrChannel(const NvrChannelRow *row)
{
    return InsertRecord(m_Database, kNvrChannelTable, row, 1, kChannelLast);
}

int CMySQLConfig::DBGetNvrChannelIDByIpcIDandNvrID(int ipcId, int nvrId, DBReadStatus *status)
{
    SqlStatement s(m_Database);
    s.Raw("SELECT MNvrChannelID FROM qmnvrchannel WHERE MNvrIpcID = ").Int(ipcId).Raw(" AND MNvrID = ").Int(nvrId);
    return ReadId(m_Database, s, status);
}

// Removes every channel of the server but not the server's row in qmnvr.
int CMySQLConfig::DBDeleteNvrChannelByNvrID(int nvrId)
{
    return DeleteWhere(m_Database, kNvrChannelTable, "MNvrID", nvrId);
}

int CMySQLConfig::DBGetNvrChannelByID(int id, NvrChannelRow *row, DBReadStatus *status)
{
    int rc = ReadEveryWhere(m_Database, kNvrChannelTable, 0, kChannelLast, "MNvrChannelID", id, row, status);
    if (rc == 0)
        row->MNvrChannelID = id;
    return rc;
}

// MViewType lies outside the columns written here, so saving a channel keeps its view type.
int CMySQLConfig::DBModifyNvrChannelByID(int id, const NvrChannelRow *row)
{
    return UpdateRecordWhere(m_Database, kNvrChannelTable, row, 1, kChannelLast, "MNvrChannelID", id);
}

// Reads one server's channels in channel id order. The server id serves both as the filter and as
// the argument given to SetArgumentField for the rows read.
int CMySQLConfig::DBGetNvrChannelsByNvrID(int nvrId, cv_list_t *list, DBReadStatus *status)
{
    ArgumentField server = {&kNvrChannelTable, "MNvrID", nvrId};
    SqlStatement s(m_Database);
    BeginSelect(s, kNvrChannelTable, 0, kChannelLast);
    s.Raw(" WHERE MNvrID = ").Int(nvrId).Raw(" ORDER BY MNvrChannelID");
    return ReadList(m_Database, s, kNvrChannelTable, list, NULL, NULL, status, SetArgumentField, &server);
}

int CMySQLConfig::DBGetAllNvrChannel(cv_list_t *list, DBReadStatus *status)
{
    SqlStatement s(m_Database);
    BeginSelect(s, kNvrChannelTable, 0, kChannelLast);
    s.Raw(" ORDER BY MNvrChannelID");
    return ReadList(m_Database, s, kNvrChannelTable, list, NULL, NULL, status);
}

int CMySQLConfig::DBGetActiveNvrChannelCount(DBReadStatus *status)
{
    SqlStatement s(m_Database);
    // A count without grouping yields one row even when no channel matches, so the single number
    // can be read the way an id is.
    s.Raw("select count(*) from qmnvrchannel where MStatus = 1");
    return ReadId(m_Database, s, status);
}

// The record has no field for the view type, so it is read on its own here and written by the
// method below.
int CMySQLConfig::DBGetNvrChannelViewType(int id, DBReadStatus *status)
{
    SqlStatement s(m_Database);
    s.Raw("SELECT MViewType FROM qmnvrchannel WHERE MNvrChannelID = ").Int(id);
    return ReadId(m_Database, s, status);
}

int CMySQLConfig::DBModifyNvrChannelViewType(int id, int value)
{
    SqlStatement s(m_Database);
    s.Raw("UPDATE qmnvrchannel SET MViewType = ").Int(value).Raw(" WHERE MNvrChannelID = ").Int(id);
    return RunWrite(m_Database, s);
}

} // namespace clientcore
