#include "MapRights.h"

#include "CmsUsers.h"
#include "GroupLists.h"

namespace clientcore {

bool MapIconMayMove(const MapIconRights &r)
{
    if (r.locked || !CmsUserMayChange(r.cmsAuthority))
        return false;
    if (r.groupMap)
        return true;
    return r.serverStatus == 1 && r.serverDb && r.accountRead && ServerAccountMayChange(r.accountAuthority);
}

MapDeleteCheck MapIconDeleteCheck(const MapIconRights &r)
{
    if (!CmsUserMayChange(r.cmsAuthority))
        return MapDeleteCheck::ClientRefused;
    if (r.groupMap)
        return MapDeleteCheck::Allowed;
    if (!r.serverDb)
        return MapDeleteCheck::NoServerDb;
    if (r.serverStatus != 1)
        return MapDeleteCheck::ServerOffline;
    if (!r.accountRead || !ServerAccountMayChange(r.accountAuthority))
        return MapDeleteCheck::AccountRefused;
    return MapDeleteCheck::Allowed;
}

bool MapCameraShown(int accountAuthority, const char *cameraList, int ipcId)
{
    if (accountAuthority <= 1)
        return true;
    return cameraList && IsIDInIDList(cameraList, ipcId) == 1;
}

} // namespace clientcore
