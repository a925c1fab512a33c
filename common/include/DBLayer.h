// The database layer both programs build their statements on: the bounded
// statement builder, the one reader per table (a map from column names to record
// fields), and the result shapes.
#ifndef DBLAYER_H
#define DBLAYER_H

#include <stddef.h>

#include <new>
#include <string>

#include "CMySqlDatabase.h"
#include "DBReadStatus.h"
#include "DBRecords.h"
#include "cv_common.h"

namespace dblayer {

// Builds one statement within a bound. Texts are escaped by the connection;
// numbers are written as numbers; a column name must be a plain identifier. Once
// anything does not fit or is refused, ok() is false and the statement is not run.
class SqlStatement {
public:
    // bound: the buffer size the statement must fit, its zero included.
    SqlStatement(CMySqlDatabase &db, size_t bound = 1024);

    SqlStatement &Raw(const char *sql);
    SqlStatement &Int(int value);
    SqlStatement &Text(const char *value);           // '...' escaped
    SqlStatement &LikePrefix(const char *prefix);    // '...%' escaped for LIKE, then for SQL
    SqlStatement &Column(const char *name);          // bare identifier, checked

    bool ok() const { return m_bOk; }
    const char *sql() const { return m_Sql.c_str(); }

private:
    void Append(const char *text, size_t len);

    CMySqlDatabase &m_Db;
    size_t m_nBound;
    std::string m_Sql;
    bool m_bOk;
};

// The bound for a statement that carries a record: room for every byte of it
// escaped, and the statement's own words.
template <class R>
constexpr size_t BoundFor()
{
    return 2 * sizeof(R) + 2048;
}

// ---- tables -------------------------------------------------------------------

enum FieldKind { FIELD_INT, FIELD_TEXT };

struct FieldDef {
    const char *name;
    FieldKind kind;
    size_t offset;
    size_t size;    // bytes of a text field
};

struct TableDef {
    const char *table;
    const FieldDef *fields;   // in column order; fields[0] is the key (where there is one)
    int count;
    size_t recordSize;        // bytes of the table's record
};

extern const TableDef kIpcTable;
extern const TableDef kIpcStreamTable;
extern const TableDef kScheduleTable;
extern const TableDef kTimeSliceTable;
extern const TableDef kIpcScheduleTable;
extern const TableDef kEventTable;
extern const TableDef kActionTable;
extern const TableDef kMotionTable;
extern const TableDef kAlarmTable;
extern const TableDef kSmtpTable;
extern const TableDef kRecordFileTable;
extern const TableDef kLogTable;
extern const TableDef kMailToSendTable;
extern const TableDef kNasMapTable;
extern const TableDef kOnvifCheckTable;
extern const TableDef kOnvifSearchTable;
extern const TableDef kUserTable;
extern const TableDef kIpcLocationTable;
extern const TableDef kClientUserTable;
// The client's own tables.
extern const TableDef kNvrTable;
extern const TableDef kNvrChannelTable;
extern const TableDef kNvrGroupTable;
extern const TableDef kFavoritesTable;
extern const TableDef kFavoritesItemTable;
extern const TableDef kNvrLocationTable;
extern const TableDef kMonitorTable;
extern const TableDef kMonitorViewTable;
extern const TableDef kCarouselTable;
extern const TableDef kImportTable;

// True when name is one of the table's columns (exact case).
bool IsColumnOf(const TableDef &def, const char *name);

// "a, b, c" of the fields [from, to].
void AppendColumns(SqlStatement &s, const TableDef &def, int from, int to);
// "v1, v2, v3" of the record's fields [from, to].
void AppendValues(SqlStatement &s, const TableDef &def, const void *record, int from, int to);
// "a = v1, b = v2" of the record's fields [from, to].
void AppendAssignments(SqlStatement &s, const TableDef &def, const void *record, int from, int to);

// Fills the record from the current row: each column whose name is a field of
// the table and whose value is not NULL (integers with atoi, texts cut to the
// field less one byte, at a character boundary).
void ReadRecord(const TableDef &def, const CMySqlRecordset &rs, void *record);

// Copies a column text into a field of size bytes, cut at a character boundary.
void CopyText(char *field, size_t size, const char *value);

// ---- result shapes ------------------------------------------------------------
// Each read also reports, through status when given, whether the statement
// answered with rows, without one, or failed.

int RunWrite(CMySqlDatabase &db, const SqlStatement &s);
int RunInsertWithKey(CMySqlDatabase &db, const SqlStatement &s);
// Runs a read: the stored result with status Rows or NoRow, or NULL with Failed.
MYSQL_RES *RunQuery(CMySqlDatabase &db, const SqlStatement &s, DBReadStatus *status);

// Called for every row a read copies, once the row's columns are in the record
// (a column the map cannot copy whole, a field the read sets from its argument).
typedef void (*RowFill)(const CMySqlRecordset &rs, void *record, void *context);

// The first row into the record: 0, or -1 when there is none or it failed.
int ReadSingle(CMySqlDatabase &db, const SqlStatement &s, const TableDef &def, void *record,
               DBReadStatus *status = nullptr, RowFill fill = nullptr, void *context = nullptr);
// Every row into the same record, so the last one remains: 0, or -1.
int ReadEvery(CMySqlDatabase &db, const SqlStatement &s, const TableDef &def, void *record,
              DBReadStatus *status = nullptr, RowFill fill = nullptr, void *context = nullptr);
// One cv_malloc'ed record per row appended to the list (each append under the
// mutex when given), *count set when there was a row: 0, or -1 with the list as
// it was (no row, a failed query, or memory that ran out half-way).
int ReadList(CMySqlDatabase &db, const SqlStatement &s, const TableDef &def, cv_list_t *list, cv_mutex_t *mutex,
             int *count, DBReadStatus *status = nullptr, RowFill fill = nullptr, void *context = nullptr);
// The first column of the first row as a number; -1 when there is no row.
int ReadNumber(CMySqlDatabase &db, const SqlStatement &s, int *value, DBReadStatus *status = nullptr);
// The first column of the first row (a key, a count), or -1 when there is none.
int ReadId(CMySqlDatabase &db, const SqlStatement &s, DBReadStatus *status = nullptr);

// The allocation of a list read's records; tests make it fail part-way.
typedef void *(*RowAllocator)(size_t size);
// Returns the one it replaces; NULL restores cv_malloc.
RowAllocator SetRowAllocator(RowAllocator alloc);

template <class R>
int ReadArray(CMySqlDatabase &db, const SqlStatement &s, const TableDef &def, R **out, int *count,
              DBReadStatus *status = nullptr)
{
    SetReadStatus(status, DBReadStatus::Failed);
    if (!s.ok() || !out)
        return -1;
    MYSQL_RES *res = db.QuerySQL(s.sql());
    if (!res)
        return -1;
    CMySqlRecordset rs(res);
    if (!rs.GetRow() || rs.GetRowCount() <= 0) {
        SetReadStatus(status, DBReadStatus::NoRow);
        return -1;
    }
    R *rows = new (std::nothrow) R[rs.GetRowCount()]();
    if (!rows)
        return -1;
    int n = 0;
    for (; rs.GetRow() && n < rs.GetRowCount(); rs.FetchRow())
        ReadRecord(def, rs, &rows[n++]);
    *out = rows;
    if (count)
        *count = n;
    SetReadStatus(status, DBReadStatus::Rows);
    return 0;
}

// ---- whole-record statements ------------------------------------------------
// Each names the columns [from, to] of the table; the key column is fields[0].

// The bound of a statement that carries one record of the table.
inline size_t RecordBound(const TableDef &def)
{
    return 2 * def.recordSize + 2048;
}

// "SELECT <columns> FROM <table>"; the caller appends its condition.
void BeginSelect(SqlStatement &s, const TableDef &def, int from, int to);
// INSERT of the record's columns: a write (0 / -1), or the new key (or -1).
int InsertRecord(CMySqlDatabase &db, const TableDef &def, const void *record, int from, int to);
int InsertRecordWithKey(CMySqlDatabase &db, const TableDef &def, const void *record, int from, int to);
// UPDATE of the record's columns where column equals value: a write.
int UpdateRecordWhere(CMySqlDatabase &db, const TableDef &def, const void *record, int from, int to,
                      const char *column, int value);
// DELETE of the rows where column equals value: a write.
int DeleteWhere(CMySqlDatabase &db, const char *table, const char *column, int value);
inline int DeleteWhere(CMySqlDatabase &db, const TableDef &def, const char *column, int value)
{
    return DeleteWhere(db, def.table, column, value);
}
// The columns of the first row where column equals value: a single-row read.
int ReadSingleWhere(CMySqlDatabase &db, const TableDef &def, int from, int to, const char *column, int value,
                    void *record, DBReadStatus *status = nullptr);
// The same over every such row, the last one remaining.
int ReadEveryWhere(CMySqlDatabase &db, const TableDef &def, int from, int to, const char *column, int value,
                   void *record, DBReadStatus *status = nullptr);
// The columns of every row where column equals value: a list read.
int ReadListWhere(CMySqlDatabase &db, const TableDef &def, int from, int to, const char *column, int value,
                  cv_list_t *list, cv_mutex_t *mutex, int *count, DBReadStatus *status = nullptr);
// The same rows as an array read.
template <class R>
int ReadArrayWhere(CMySqlDatabase &db, const TableDef &def, int from, int to, const char *column, int value,
                   R **out, int *count, DBReadStatus *status = nullptr)
{
    SqlStatement s(db);
    BeginSelect(s, def, from, to);
    s.Raw(" WHERE ").Column(column).Raw(" = ").Int(value);
    return ReadArray(db, s, def, out, count, status);
}
// An integer field of a record, by the field's name (tests and generic code).
int *IntField(const TableDef &def, void *record, const char *name);

// UTF-8 characters of a text (bytes that do not continue a character).
size_t Utf8Length(const char *text);

} // namespace dblayer

#endif
