/*
 * Reads picture values and an account's authority out of database rows, through connections the
 * caller passes in; nothing is kept between calls.
 */
#include "ImageSettings.h"

#include <string.h>

#include "CMySQLConfig.h"
#include "CameraStreamRows.h"
#include "DBLayer.h"

using namespace dblayer;

namespace clientcore {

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
    // The local row comes first because its MNvrUser is the key of the server lookup; when that
    // read fails, || skips the lookup.
    if (local.DBGetNvrInfoByNvrID(serverId, &nvr) != 0 || server.DBGetUserByName(nvr.MNvrUser, &user) != 0)
        return -1;
    return user.MAuthority;
}

} // namespace clientcore
