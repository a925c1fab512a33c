// The camera module's walks over the recording index, in key order and in
// batches, through g_DBConfig's statements, with failed reads told apart from
// the end of the table.
#ifndef SERVERCAMERA_RECORD_INDEX_H
#define SERVERCAMERA_RECORD_INDEX_H

#include <string>
#include <vector>

#include "DBRecords.h"

namespace camera {

// Up to limit rows with MFileID above afterId, in key order. 0 (rows may be
// empty at the end of the table), -1 when the query failed.
int ReadRecordRowsAfter(int afterId, int limit, std::vector<RecordFileDBInfo> *rows);

// Up to limit video rows starting at or before bound ("YYYY-MM-DD HH:MM:SS")
// with MFileID above afterId, in key order. 0 or -1 as above.
int ReadVideoRowsAtOrBefore(const std::string &bound, int afterId, int limit,
                            std::vector<RecordFileDBInfo> *rows);

// The number of rows of exactly this stored path; -1 when the query failed.
int CountRowsOfPath(const std::string &storedPath);

// The number of cameras in qmipc; -1 when the query failed.
int CountCameraRows();

// One camera's video rows that start on day ("YYYY-MM-DD"). 0 or -1 as above.
int ReadVideoRowsOfDay(int ipcId, const std::string &day, std::vector<RecordFileDBInfo> *rows);

// true when the database answers a query now: a failed statement then failed
// for a reason of its own, not for an absent database.
bool DatabaseAnswers();

}  // namespace camera

#endif
