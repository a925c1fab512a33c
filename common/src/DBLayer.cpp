/*
 * Builds SQL text within a byte bound and moves rows between MySQL results and plain C records
 * described by field tables. SqlStatement gathers the text and remembers the first failure;
 * RunWrite, RunInsertWithKey and RunQuery test that flag before sending anything, so calls can be
 * chained unchecked. Going out, values are read from the record by field offset; coming back,
 * ReadRecord matches result columns by name and stores to the same offsets. The reading functions
 * all go through RunQuery, whose status separates an empty result from a failure where the return
 * value is -1 for both.
 */
#include "DBLayer.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <new>
#include <vector>

#include "WideText.h"

namespace dblayer {

SqlStatement::SqlStatement(CMySqlDatabase &db, size_t bound) : m_Db(db), m_nBound(bound), m_bOk(true)
{
    // Reserves no more than 4096 bytes, so a generous bound costs no memory until the text really
    // grows.
    m_Sql.reserve(bound < 4096 ? bound : 4096);
}

// Once m_bOk is false, later pieces are ignored, so a refused statement cannot become valid again.
// With a bound of 10 and 6 bytes held, 3 more fit (6 + 3 + 1 = 10), while 4 more are refused.
void SqlStatement::Append(const char *text, size_t len)
{
    if (!m_bOk)
        return;
    // The statement and its zero must fit the bound; a cut statement could
    // change the wrong rows, so an over-long one is refused whole.
    if (m_Sql.size() + len + 1 > m_nBound) {
        m_bOk = false;
        cv_debug_print("db statement refused: longer than its %zu-byte bound\n", m_nBound);
        return;
    }
    m_Sql.append(text, len);
}

// The text goes in without escaping, so it must be fixed SQL or a name from a table definition,
// not a value. Null fails the statement, unlike in Text, where it becomes an empty string.
SqlStatement &SqlStatement::Raw(const char *sql)
{
    if (!sql) {
        m_bOk = false;
        return *this;
    }
    Append(sql, strlen(sql));
    return *this;
}

SqlStatement &SqlStatement::Int(int value)
{
    char buf[16];
    int n = snprintf(buf, sizeof(buf), "%d", value);
    Append(buf, (size_t)n);
    return *this;
}

// Adds the value as a quoted, escaped SQL literal.
SqlStatement &SqlStatement::Text(const char *value)
{
    if (!m_bOk)
        return *this;
    if (!value)
        value = "";
    size_t len = strlen(value);
    // The 3 stands for two quotes and the zero. Testing before escaping spares a huge value its
    // double-sized buffer; Append checks the escaped length again.
    if (m_Sql.size() + len + 3 > m_nBound) {     // even unescaped it cannot fit
        m_bOk = false;
        cv_debug_print("db statement refused: longer than its %zu-byte bound\n", m_nBound);
        return *this;
    }
    // In the worst case each byte gains a backslash, plus one for the zero: a 4-byte text needs 9
    // bytes.
    std::vector<char> esc(2 * len + 1);
    if (!m_Db.EscapeString(esc.data(), esc.size(), value)) {
        m_bOk = false;
        return *this;
    }
    Append("'", 1);
    Append(esc.data(), strlen(esc.data()));
    Append("'", 1);
    return *this;
}

// Adds a LIKE pattern that matches texts starting with the prefix. The prefix 5%_ becomes the
// pattern 5\%\_% before Text quotes it; a null or empty prefix becomes a lone %, which matches
// every non-NULL text.
SqlStatement &SqlStatement::LikePrefix(const char *prefix)
{
    if (!m_bOk)
        return *this;
    if (!prefix)
        prefix = "";
    // First for the pattern: backslash, percent and underscore stand for
    // themselves; then the whole as an SQL text, with the percent appended.
    std::string pattern;
    for (const char *p = prefix; *p; ++p) {
        if (*p == '\\' || *p == '%' || *p == '_')
            pattern += '\\';
        pattern += *p;
    }
    pattern += '%';
    return Text(pattern.c_str());
}

// A column name cannot be sent as a quoted value, so it is limited to 1 to 63 ASCII letters,
// digits and underscores. Anything else, such as a space, quote or dot, fails the whole statement.
SqlStatement &SqlStatement::Column(const char *name)
{
    bool plain = name && *name && strlen(name) < 64;
    for (const char *p = name; plain && *p; ++p) {
        char c = *p;
        plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    }
    if (!plain) {
        m_bOk = false;
        return *this;
    }
    Append(name, strlen(name));
    return *this;
}

// ---- tables -------------------------------------------------------------------

bool IsColumnOf(const TableDef &def, const char *name)
{
    if (!name)
        return false;
    for (int i = 0; i < def.count; ++i)
        if (strcmp(def.fields[i].name, name) == 0)
            return true;
    return false;
}

// Both from and to are included and index def.fields directly, so they must lie below def.count.
// If from is greater than to, nothing is added.
void AppendColumns(SqlStatement &s, const TableDef &def, int from, int to)
{
    for (int i = from; i <= to; ++i) {
        if (i > from)
            s.Raw(", ");
        s.Raw(def.fields[i].name);
    }
}

static void AppendValue(SqlStatement &s, const FieldDef &f, const void *record)
{
    const char *base = (const char *)record;
    if (f.kind == FIELD_INT) {
        int v;
        // Copied bytewise, so the record needs no particular alignment or type here.
        memcpy(&v, base + f.offset, sizeof(v));
        s.Int(v);
    } else {
        // A record text is zero-terminated within its array; never read past it.
        const char *text = base + f.offset;
        size_t len = strnlen(text, f.size);
        // No zero was found, so the last byte is given up as if it were the terminator: a 4-byte
        // array holding abcd is sent as abc. This requires f.size to be at least 1.
        if (len == f.size) {
            std::string copy(text, f.size - 1);
            s.Text(copy.c_str());
        } else {
            s.Text(text);
        }
    }
}

void AppendValues(SqlStatement &s, const TableDef &def, const void *record, int from, int to)
{
    for (int i = from; i <= to; ++i) {
        if (i > from)
            s.Raw(", ");
        AppendValue(s, def.fields[i], record);
    }
}

// Gives the SET list of an UPDATE, such as a = 1, b = 'x'.
void AppendAssignments(SqlStatement &s, const TableDef &def, const void *record, int from, int to)
{
    for (int i = from; i <= to; ++i) {
        if (i > from)
            s.Raw(", ");
        s.Raw(def.fields[i].name).Raw(" = ");
        AppendValue(s, def.fields[i], record);
    }
}

// Cuts silently to size - 1 bytes plus the zero. A null value leaves the field as it was rather
// than emptying it.
void CopyText(char *field, size_t size, const char *value)
{
    if (!field || size == 0 || !value)
        return;
    // Never half a UTF-8 character at the end.
    size_t len = Utf8CutLength(value, strlen(value), size - 1);
    memcpy(field, value, len);
    field[len] = 0;
}

// Columns are found by name, so the SELECT may list them in any order. Result columns unknown to
// def are passed over and can be picked up by a RowFill callback.
void ReadRecord(const TableDef &def, const CMySqlRecordset &rs, void *record)
{
    MYSQL_ROW row = rs.GetRow();
    const MYSQL_FIELD *cols = rs.GetFields();
    if (!row || !cols || !record)
        return;
    char *base = (char *)record;
    for (int c = 0; c < rs.GetFieldCount(); ++c) {
        // A NULL cell leaves the field with whatever the record held before, so callers should
        // initialise the record if that matters.
        if (!row[c] || !cols[c].name)
            continue;
        for (int i = 0; i < def.count; ++i) {
            const FieldDef &f = def.fields[i];
            if (strcmp(f.name, cols[c].name) != 0)
                continue;
            if (f.kind == FIELD_INT) {
                int v = atoi(row[c]);
                memcpy(base + f.offset, &v, sizeof(v));
            } else {
                CopyText(base + f.offset, f.size, row[c]);
            }
            break;
        }
    }
}

// ---- result shapes ------------------------------------------------------------

int RunWrite(CMySqlDatabase &db, const SqlStatement &s)
{
    // A refused statement is not sent; the caller sees the same -1 as for a failed one.
    if (!s.ok())
        return -1;
    return db.ExecuteSQL(s.sql()) ? 0 : -1;
}

// Returns the new row's key, not 0, on success.
int RunInsertWithKey(CMySqlDatabase &db, const SqlStatement &s)
{
    if (!s.ok())
        return -1;
    int id = -1;
    if (!db.ExecuteInsert(s.sql(), &id))
        return -1;
    return id;
}

namespace {

// Null selects cv_malloc. A replacement must return memory that cv_free accepts, because
// RemoveRecords releases records with it.
std::atomic<RowAllocator> g_RowAlloc{nullptr};

void *AllocRow(size_t size)
{
    RowAllocator alloc = g_RowAlloc.load();
    return alloc ? alloc(size) : cv_malloc(size);
}

// Takes this call's records out of the list again (a list read that failed
// half-way leaves the caller's list as it was).
void RemoveRecords(cv_list_t *list, cv_mutex_t *mutex, const std::vector<void *> &added)
{
    if (mutex)
        cv_mutex_lock(mutex);
    for (void *rec : added) {
        cv_list_iter_t it;
        // Searched by address, as the list may also hold records from before this call or from
        // other threads. The walk restarts for each record because the iterator ends with a
        // removal.
        for (void *e = cv_list_first(list, &it); e; e = cv_list_next(&it)) {
            if (e == rec) {
                cv_list_remove_current(&it);
                break;
            }
        }
        cv_free(rec);
    }
    if (mutex)
        cv_mutex_unlock(mutex);
}

} // namespace

MYSQL_RES *RunQuery(CMySqlDatabase &db, const SqlStatement &s, DBReadStatus *status)
{
    // Set first, so that each early return below already reports a failure.
    SetReadStatus(status, DBReadStatus::Failed);
    if (!s.ok())
        return NULL;
    MYSQL_RES *res = db.QuerySQL(s.sql());
    if (res)
        SetReadStatus(status, mysql_num_rows(res) > 0 ? DBReadStatus::Rows : DBReadStatus::NoRow);
    return res;
}

// Hands back the previous allocator, so a caller can put it back afterwards.
RowAllocator SetRowAllocator(RowAllocator alloc)
{
    return g_RowAlloc.exchange(alloc);
}

// The first row, or every row in turn, into one record.
static int ReadInto(CMySqlDatabase &db, const SqlStatement &s, const TableDef &def, void *record,
                    DBReadStatus *status, RowFill fill, void *context, bool everyRow)
{
    if (!record) {
        SetReadStatus(status, DBReadStatus::Failed);
        return -1;
    }
    CMySqlRecordset rs(RunQuery(db, s, status));
    // No row means either a failed query or an empty result; status already tells which, and
    // record is untouched.
    if (!rs.GetRow())
        return -1;
    // The recordset already stands on its first row, so reading comes before fetching.
    do {
        ReadRecord(def, rs, record);
        if (fill)
            fill(rs, record, context);
    } while (everyRow && rs.FetchRow());
    return 0;
}

int ReadSingle(CMySqlDatabase &db, const SqlStatement &s, const TableDef &def, void *record, DBReadStatus *status,
               RowFill fill, void *context)
{
    return ReadInto(db, s, def, record, status, fill, context, false);
}

// Each row overwrites the one before, so without a fill callback the record ends with the last
// row's values, except where a NULL cell let an earlier value stand.
int ReadEvery(CMySqlDatabase &db, const SqlStatement &s, const TableDef &def, void *record, DBReadStatus *status,
              RowFill fill, void *context)
{
    return ReadInto(db, s, def, record, status, fill, context, true);
}

// Adds one new record per row to the list. An empty result returns -1 with status NoRow and leaves
// count unchanged, so callers must look at status to tell it from an error.
int ReadList(CMySqlDatabase &db, const SqlStatement &s, const TableDef &def, cv_list_t *list, cv_mutex_t *mutex,
             int *count, DBReadStatus *status, RowFill fill, void *context)
{
    if (!list) {
        SetReadStatus(status, DBReadStatus::Failed);
        return -1;
    }
    CMySqlRecordset rs(RunQuery(db, s, status));
    if (!rs.GetRow())
        return -1;
    std::vector<void *> added;
    // Space is taken up front so that push_back need not allocate after a record has already gone
    // into the list.
    added.reserve((size_t)rs.GetRowCount());
    for (; rs.GetRow(); rs.FetchRow()) {
        void *rec = AllocRow(def.recordSize);
        if (!rec) {
            // A list cut short would look like the whole table to its caller.
            cv_debug_print("db list read: out of memory after %zu rows\n", added.size());
            RemoveRecords(list, mutex, added);
            SetReadStatus(status, DBReadStatus::Failed);
            return -1;
        }
        ReadRecord(def, rs, rec);
        if (fill)
            fill(rs, rec, context);
        // The lock is held for the insertion alone, not while the record is filled, so other
        // threads can use the list during a long read and may see it partly loaded.
        if (mutex)
            cv_mutex_lock(mutex);
        cv_list_insert(list, rec, -1);
        if (mutex)
            cv_mutex_unlock(mutex);
        added.push_back(rec);
    }
    if (count)
        *count = (int)added.size();
    return 0;
}

// A NULL cell still returns 0 but leaves *value alone; an aggregate such as MAX over no rows gives
// exactly that. Callers should preset *value.
int ReadNumber(CMySqlDatabase &db, const SqlStatement &s, int *value, DBReadStatus *status)
{
    CMySqlRecordset rs(RunQuery(db, s, status));
    if (!rs.GetRow() || rs.GetFieldCount() < 1)
        return -1;
    if (value && rs.GetRow()[0])
        *value = atoi(rs.GetRow()[0]);
    return 0;
}

// The preset -1 survives a NULL cell, so -1 covers failure, no row and NULL; with NULL the status
// is still Rows.
int ReadId(CMySqlDatabase &db, const SqlStatement &s, DBReadStatus *status)
{
    int id = -1;
    if (ReadNumber(db, s, &id, status) != 0)
        return -1;
    return id;
}

// Points into the record itself, so it is valid only as long as the record. NULL means the name is
// unknown or the field is not an integer.
int *IntField(const TableDef &def, void *record, const char *name)
{
    for (int i = 0; i < def.count; ++i)
        if (def.fields[i].kind == FIELD_INT && strcmp(def.fields[i].name, name) == 0)
            return (int *)((char *)record + def.fields[i].offset);
    return NULL;
}

// ---- whole-record statements ------------------------------------------------

void BeginSelect(SqlStatement &s, const TableDef &def, int from, int to)
{
    // Ends after the table name, as in SELECT a, b FROM t, so the caller can add its own WHERE.
    s.Raw("SELECT ");
    AppendColumns(s, def, from, to);
    s.Raw(" FROM ").Raw(def.table);
}

// Names and values use the same range, which keeps them paired. Starting at 1 leaves out column 0,
// so the database assigns the key.
static void BuildInsert(SqlStatement &s, const TableDef &def, const void *record, int from, int to)
{
    s.Raw("INSERT INTO ").Raw(def.table).Raw(" (");
    AppendColumns(s, def, from, to);
    s.Raw(") VALUES (");
    AppendValues(s, def, record, from, to);
    s.Raw(")");
}

int InsertRecord(CMySqlDatabase &db, const TableDef &def, const void *record, int from, int to)
{
    if (!record)
        return -1;
    SqlStatement s(db, RecordBound(def));
    BuildInsert(s, def, record, from, to);
    return RunWrite(db, s);
}

int InsertRecordWithKey(CMySqlDatabase &db, const TableDef &def, const void *record, int from, int to)
{
    if (!record)
        return -1;
    SqlStatement s(db, RecordBound(def));
    BuildInsert(s, def, record, from, to);
    return RunInsertWithKey(db, s);
}

int UpdateRecordWhere(CMySqlDatabase &db, const TableDef &def, const void *record, int from, int to,
                      const char *column, int value)
{
    if (!record)
        return -1;
    SqlStatement s(db, RecordBound(def));
    s.Raw("UPDATE ").Raw(def.table).Raw(" SET ");
    AppendAssignments(s, def, record, from, to);
    // A malformed column name fails the entire statement, so an UPDATE cannot go out with its
    // condition missing.
    s.Raw(" WHERE ").Column(column).Raw(" = ").Int(value);
    return RunWrite(db, s);
}

// The table name goes through Raw unchecked and must be a fixed name; only the column name is
// validated.
int DeleteWhere(CMySqlDatabase &db, const char *table, const char *column, int value)
{
    SqlStatement s(db);
    s.Raw("DELETE FROM ").Raw(table).Raw(" WHERE ").Column(column).Raw(" = ").Int(value);
    return RunWrite(db, s);
}

int ReadSingleWhere(CMySqlDatabase &db, const TableDef &def, int from, int to, const char *column, int value,
                    void *record, DBReadStatus *status)
{
    SqlStatement s(db);
    BeginSelect(s, def, from, to);
    s.Raw(" WHERE ").Column(column).Raw(" = ").Int(value);
    return ReadSingle(db, s, def, record, status);
}

int ReadEveryWhere(CMySqlDatabase &db, const TableDef &def, int from, int to, const char *column, int value,
                   void *record, DBReadStatus *status)
{
    SqlStatement s(db);
    BeginSelect(s, def, from, to);
    s.Raw(" WHERE ").Column(column).Raw(" = ").Int(value);
    return ReadEvery(db, s, def, record, status);
}

// Only columns from to to, both included, are selected; other fields of each record keep what the
// allocator left in them.
int ReadListWhere(CMySqlDatabase &db, const TableDef &def, int from, int to, const char *column, int value,
                  cv_list_t *list, cv_mutex_t *mutex, int *count, DBReadStatus *status)
{
    SqlStatement s(db);
    BeginSelect(s, def, from, to);
    s.Raw(" WHERE ").Column(column).Raw(" = ").Int(value);
    return ReadList(db, s, def, list, mutex, count, status);
}

// Counts characters, not bytes, by skipping continuation bytes of the form 10xxxxxx: the bytes C3
// A9 count as one, since A9 & C0 is 80. Null gives 0.
size_t Utf8Length(const char *text)
{
    size_t n = 0;
    for (const unsigned char *p = (const unsigned char *)text; p && *p; ++p)
        if ((*p & 0xC0) != 0x80)
            ++n;
    return n;
}

} // namespace dblayer
