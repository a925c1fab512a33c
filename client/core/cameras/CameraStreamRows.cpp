/*
 * Reads the stream information of one camera and stream type into a caller's record. The record is
 * zeroed before the query and again on failure, so the caller sees either a row that was read or
 * zeros.
 */
#include "CameraStreamRows.h"

#include <string.h>

#include "CMySQLConfig.h"
#include "DBLayer.h"

using namespace dblayer;

namespace clientcore {

int DBGetIpcInfoByIpcIDandStreamType(CMySQLConfig &db, int ipcId, int streamType, IpcStreamInfo *row,
                                     DBReadStatus *status)
{
    if (!row) {
        // Set here because ReadSingle, which otherwise receives the status, is not reached.
        SetReadStatus(status, DBReadStatus::Failed);
        return -1;
    }
    memset(row, 0, sizeof *row);
    SqlStatement s(db.Connection(), RecordBound(kIpcStreamTable));
    BeginSelect(s, kIpcStreamTable, 0, kIpcStreamTable.count - 1);
    s.Raw(" WHERE MIPCID = ").Int(ipcId).Raw(" AND MStreamType = ").Int(streamType).Raw(" ORDER BY MInfoID");
    if (ReadSingle(db.Connection(), s, kIpcStreamTable, row, status) != 0) {
        // A half-read row is not shown.
        memset(row, 0, sizeof *row);
        return -1;
    }
    return 0;
}

} // namespace clientcore
