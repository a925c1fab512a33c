/*
 * Answers whether a server's cameras may be changed: a missing database object refuses at once,
 * and the account check runs only if the client user has passed.
 */
#include "CameraRights.h"

#include "CMainFrame.h"
#include "CMySQLConfig.h"
#include "ImageSettings.h"
#include "UserRights.h"

namespace clientui {

int MayChangeServerCameras(clientcore::CMainFrame &frame, int serverId, QWidget *parent)
{
    clientcore::CServerDatabases::Handle db = frame.GetServerDB(serverId, 0);
    if (!db)
        return 0;
    return CheckCmsUserRight(parent) &&
                   CheckUserRight(clientcore::ServerAccountAuthority(frame.LocalDB(), *db, serverId), parent)
               ? 1
               : 0;
}

} // namespace clientui
