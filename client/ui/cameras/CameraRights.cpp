#include "CameraRights.h"

#include <string.h>

#include "CMainFrame.h"
#include "CMySQLConfig.h"
#include "UserRights.h"

namespace clientui {

int MayChangeServerCameras(clientcore::CMainFrame &frame, int serverId, QWidget *parent)
{
    clientcore::CServerDatabases::Handle db = frame.GetServerDB(serverId, 0);
    if (!db)
        return 0;
    NvrRow server;
    memset(&server, 0, sizeof server);
    UserInfo account;
    memset(&account, 0, sizeof account);
    if (frame.LocalDB().DBGetNvrInfoByNvrID(serverId, &server) != 0 ||
        db->DBGetUserByName(server.MNvrUser, &account) != 0)
        account.MAuthority = -1;
    return CheckCmsUserRight(parent) && CheckUserRight(account.MAuthority, parent) ? 1 : 0;
}

} // namespace clientui
