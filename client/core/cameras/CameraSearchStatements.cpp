/*
 * Reads the found devices and a chosen set of check requests into vectors. Both queries build
 * their SELECT from a table definition and hand it to ReadRows, which runs it and copies the
 * result.
 */
#include "CameraSearchStatements.h"

#include "DBLayer.h"

using namespace dblayer;

namespace clientcore {

namespace {

// qmonvifsearch: 0 MOnvifID .. 4 MMac; qmonvifcheck: 0 MCheckID .. 8 MCheckResult.
const int kSearchLast = 4;
// These last indexes bound the selected columns and must follow the table definitions.
const int kCheckLast = 8;

template <class R>
int ReadRows(CMySqlDatabase &db, const SqlStatement &s, const TableDef &def, std::vector<R> *rows)
{
    rows->clear();
    R *array = nullptr;
    int count = 0;
    DBReadStatus status = DBReadStatus::Failed;
    if (ReadArray(db, s, def, &array, &count, &status) == 0) {
        rows->assign(array, array + count);
        delete[] array;
    }
    // Status decides, not the return value of ReadArray: a nonzero return with another status
    // gives 0 and an empty vector.
    return status == DBReadStatus::Failed ? -1 : 0;
}

} // namespace

int DBGetAllOnvifSearch(CMySQLConfig &db, std::vector<OnvifSearchInfo> *rows)
{
    if (!rows)
        return -1;
    SqlStatement s(db.Connection());
    BeginSelect(s, kOnvifSearchTable, 0, kSearchLast);
    s.Raw(" ORDER BY MOnvifID");
    return ReadRows(db.Connection(), s, kOnvifSearchTable, rows);
}

int DBGetOnvifChecksByIDs(CMySQLConfig &db, const std::vector<int> &ids, std::vector<OnvifCheckInfo> *rows)
{
    if (!rows)
        return -1;
    rows->clear();
    // MySQL rejects an empty IN list.
    if (ids.empty())
        return 0;
    // An int takes at most 11 characters and its separator 2, so 16 per id is enough.
    SqlStatement s(db.Connection(), 2048 + 16 * ids.size());
    BeginSelect(s, kOnvifCheckTable, 0, kCheckLast);
    s.Raw(" WHERE MCheckID IN (");
    for (size_t i = 0; i < ids.size(); i++) {
        if (i > 0)
            s.Raw(", ");
        s.Int(ids[i]);
    }
    s.Raw(") ORDER BY MCheckID");
    return ReadRows(db.Connection(), s, kOnvifCheckTable, rows);
}

} // namespace clientcore
