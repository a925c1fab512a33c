// The client's reads of a server's network storage units (qmnetstorage on
// "orvserver"); the server program writes the table.
#include "CMySQLConfig.h"
#include "ClientStatements.h"

using namespace dblayer;

namespace clientcore {

namespace {

// Index of the last column read, inclusive, so each select here covers columns 0 to 5 and fills a
// whole NasMapInfo.
const int kNasLast = 5;

} // namespace

int CMySQLConfig::DBGetAllNasMap(cv_list_t *list, cv_mutex_t *mutex, int *count, DBReadStatus *status)
{
    SqlStatement s(m_Database);
    BeginSelect(s, kNasMapTable, 0, kNasLast);
    s.Raw(" ORDER BY MNasID");
    return ReadList(m_Database, s, kNasMapTable, list, mutex, count, status);
}

int CMySQLConfig::DBGetNasMapByID(int id, NasMapInfo *row, DBReadStatus *status)
{
    return ReadSingleWhere(m_Database, kNasMapTable, 0, kNasLast, "MNasID", id, row, status);
}

// The unit goes in through Text, as a value and not as raw SQL.
int CMySQLConfig::DBGetNasMapByUnit(const char *unit, NasMapInfo *row, DBReadStatus *status)
{
    SqlStatement s(m_Database, 2048);
    BeginSelect(s, kNasMapTable, 0, kNasLast);
    s.Raw(" WHERE MUnit = ").Text(unit);
    return ReadSingle(m_Database, s, kNasMapTable, row, status);
}

// Looks for a row that uses this path, optionally ignoring one row, so an edited unit does not
// collide with itself. With excludeId 7 the query gains " AND MNasID <> 7"; with -1 every row
// counts.
int CMySQLConfig::DBGetNasMapByPath(const char *path, NasMapInfo *row, int excludeId, DBReadStatus *status)
{
    SqlStatement s(m_Database, 2048);
    BeginSelect(s, kNasMapTable, 0, kNasLast);
    s.Raw(" WHERE MMapPath = ").Text(path);
    // Zero is treated as a real id here; only a negative value turns the exclusion off.
    if (excludeId >= 0)
        s.Raw(" AND MNasID <> ").Int(excludeId);
    return ReadSingle(m_Database, s, kNasMapTable, row, status);
}

} // namespace clientcore
