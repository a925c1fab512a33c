#include "ImageSettings.h"

#include <string.h>

#include "CMySQLConfig.h"
#include "DBLayer.h"

using namespace dblayer;

namespace clientcore {

int DBGetIpcInfoByIpcIDandStreamType(CMySQLConfig &server, int ipcId, int streamType, IpcStreamInfo *out,
                                     DBReadStatus *status)
{
    if (!out) {
        SetReadStatus(status, DBReadStatus::Failed);
        return -1;
    }
    memset(out, 0, sizeof *out);
    CMySqlDatabase &db = server.Connection();
    SqlStatement s(db, RecordBound(kIpcStreamTable));
    BeginSelect(s, kIpcStreamTable, 0, kIpcStreamTable.count - 1);
    s.Raw(" WHERE MIPCID = ").Int(ipcId).Raw(" AND MStreamType = ").Int(streamType).Raw(" ORDER BY MInfoID");
    if (ReadSingle(db, s, kIpcStreamTable, out, status) != 0) {
        // A half-read row is not shown.
        memset(out, 0, sizeof *out);
        return -1;
    }
    return 0;
}

void ReadImageSettings(CMySQLConfig &server, int ipcId, int values[IMAGE_SLIDERS])
{
    IpcStreamInfo row;
    DBGetIpcInfoByIpcIDandStreamType(server, ipcId, 0, &row);
    values[IMAGE_BRIGHTNESS] = row.MBrightness;
    values[IMAGE_CONTRAST] = row.MContrast;
    values[IMAGE_SATURATION] = row.MColorSaturation;
    values[IMAGE_SHARPNESS] = row.MSharpness;
}

int ServerAccountAuthority(CMySQLConfig &local, CMySQLConfig &server, int serverId)
{
    NvrRow nvr;
    memset(&nvr, 0, sizeof nvr);
    UserInfo user;
    memset(&user, 0, sizeof user);
    if (local.DBGetNvrInfoByNvrID(serverId, &nvr) != 0 || server.DBGetUserByName(nvr.MNvrUser, &user) != 0)
        return -1;
    return user.MAuthority;
}

} // namespace clientcore
