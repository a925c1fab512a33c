#include "RecordIndex.h"

#include "CMySQLConfig.h"
#include "cv_common.h"

namespace camera {

// A list read gives -1 both for no row and for a failed query; a count on the
// same connection tells the two apart (a live connection answers it).
bool DatabaseAnswers()
{
    int n = 0;
    return g_DBConfig.DBGetIpcCount(&n) == 0;
}

namespace {

// Moves the rows of a list read into rows: 0, or -1 when the read failed.
// The read itself tells no row from a failure: a probe asked afterwards
// would take a read that failed in a stall for the end of the rows once the
// database answers again.
template <class Read>
int ReadRows(Read read, std::vector<RecordFileDBInfo> *rows)
{
    rows->clear();
    cv_list_t *list = (cv_list_t *)cv_malloc(sizeof(cv_list_t));
    if (!list)
        return -1;
    cv_list_init(list);
    int count = 0;
    DBReadStatus status = DBReadStatus::Failed;
    int rc = read(list, &count, &status);
    cv_list_iter_t it;
    for (void *e = cv_list_first(list, &it); e; e = cv_list_next(&it))
        rows->push_back(*(const RecordFileDBInfo *)e);
    cv_list_free(list);
    if (rc != 0) {
        rows->clear();
        return status == DBReadStatus::NoRow ? 0 : -1;
    }
    return 0;
}

}  // namespace

int ReadRecordRowsAfter(int afterId, int limit, std::vector<RecordFileDBInfo> *rows)
{
    return ReadRows([&](cv_list_t *list, int *count, DBReadStatus *status) {
        return g_DBConfig.DBGetRecordFilesAfterID(afterId, limit, list, nullptr, count, status);
    }, rows);
}

int ReadVideoRowsAtOrBefore(const std::string &bound, int afterId, int limit,
                            std::vector<RecordFileDBInfo> *rows)
{
    return ReadRows([&](cv_list_t *list, int *count, DBReadStatus *status) {
        return g_DBConfig.DBGetVideoFilesStartedBy(bound.c_str(), afterId, limit, list, nullptr, count, status);
    }, rows);
}

int ReadVideoRowsOfDay(int ipcId, const std::string &day, std::vector<RecordFileDBInfo> *rows)
{
    return ReadRows([&](cv_list_t *list, int *count, DBReadStatus *status) {
        return g_DBConfig.DBGetVideoFilesOfDay(ipcId, day.c_str(), list, nullptr, count, status);
    }, rows);
}

int CountRowsOfPath(const std::string &storedPath)
{
    int n = 0;
    return g_DBConfig.DBGetRecordFileCountByPath(storedPath.c_str(), &n) == 0 ? n : -1;
}

int CountCameraRows()
{
    int n = 0;
    return g_DBConfig.DBGetIpcCount(&n) == 0 ? n : -1;
}

}  // namespace camera
