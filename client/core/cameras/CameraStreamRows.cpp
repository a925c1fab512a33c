#include "CameraStreamRows.h"

#include "CMySQLConfig.h"
#include "DBLayer.h"

using namespace dblayer;

namespace clientcore {

int DBGetIpcInfoByIpcIDandStreamType(CMySQLConfig &db, int ipcId, int streamType, IpcStreamInfo *row,
                                     DBReadStatus *status)
{
    if (!row) {
        SetReadStatus(status, DBReadStatus::Failed);
        return -1;
    }
    SqlStatement s(db.Connection(), 2048);
    s.Raw("SELECT ");
    AppendColumns(s, kIpcStreamTable, 0, kIpcStreamTable.count - 1);
    s.Raw(" FROM qmipcinfo WHERE MIPCID = ").Int(ipcId).Raw(" AND MStreamType = ").Int(streamType);
    s.Raw(" ORDER BY MInfoID");
    return ReadSingle(db.Connection(), s, kIpcStreamTable, row, status);
}

} // namespace clientcore
