/*
 * Decides from plain values what may be done on a map; it reads nothing itself, so the caller has
 * to fill MapIconRights with current state. In the checks that take it, a refused client user
 * stops every change, a group map skips the account test, and a server map must also pass status,
 * database and account. A returned reason is the first obstacle met, so reordering the tests
 * changes what the caller is told.
 */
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
    // Tested before the status, so a server that is offline and has no database object gives
    // NoServerDb, not ServerOffline.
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

MapToolbarStep MapToolbarCommandCheck(int command, const MapIconRights &r)
{
    MapToolbarStep step;
    auto stop = [&step](MapToolbarCheck check) {
        step.check = check;
        return step;
    };
    switch (command) {
    case MAP_TB_ZOOM_IN:
    case MAP_TB_ZOOM_OUT:
    case MAP_TB_ACTUAL_SIZE:
        return step;
    case MAP_TB_EDIT:
    case MAP_TB_DELETE_MAP:
    case MAP_TB_DELETE_ICON:
        break;
    default:
        return stop(MapToolbarCheck::Silent);
    }
    if (!CmsUserMayChange(r.cmsAuthority))
        return stop(MapToolbarCheck::ClientRefused);
    if (r.locked)
        return stop(MapToolbarCheck::Locked);
    if (command == MAP_TB_DELETE_MAP) {
        if (!r.groupMap && r.serverStatus != 1)
            return stop(MapToolbarCheck::ServerOffline);
        // Set before the remaining tests, so a later Silent or AccountRefused still carries it,
        // while the offline refusal above does not.
        step.logRow = true;
    }
    if (r.groupMap)
        return step;
    if (!r.serverDb)
        return stop(MapToolbarCheck::Silent);
    if (r.serverStatus != 1)
        return stop(command == MAP_TB_DELETE_ICON ? MapToolbarCheck::Silent : MapToolbarCheck::ServerOffline);
    if (!r.accountRead || !ServerAccountMayChange(r.accountAuthority))
        return stop(MapToolbarCheck::AccountRefused);
    return step;
}

} // namespace clientcore
