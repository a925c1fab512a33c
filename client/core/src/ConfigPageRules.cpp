/*
 * Decides what the configuration pages and tree menus show for a server. ReadSrvPageFacts collects
 * the facts from the local and the server database, and DecideSrvPageState turns them into a state
 * without any database access; the menu functions build entry tables from a status or a selection.
 */
#include "ConfigPageRules.h"

#include <string.h>

#include "CMainFrame.h"
#include "CMySQLConfig.h"
#include "ServerUsers.h"

namespace clientcore {

SrvPageState DecideSrvPageState(const SrvPageFacts &facts)
{
    if (!facts.connected)
        return SrvPageState::Offline;
    // An account that could not be read is treated like a viewer, so a failed read does not open
    // the page.
    if (!facts.accountRead || facts.authority == SERVER_AUTHORITY_VIEWER)
        return SrvPageState::Refused;
    return facts.status == 1 ? SrvPageState::Shown : SrvPageState::Offline;
}

SrvPageFacts ReadSrvPageFacts(CMainFrame &frame, int serverId)
{
    // Starts from the most restrictive facts, so an early return or a failed read leaves values
    // that keep the page closed.
    SrvPageFacts facts = {0, false, false, SERVER_AUTHORITY_VIEWER};
    NvrRow row;
    memset(&row, 0, sizeof row);
    if (frame.LocalDB().DBGetNvrInfoByNvrID(serverId, &row) == 0)
        facts.status = row.MStatus;
    CServerDatabases::Handle server = frame.GetServerDB(serverId, 0);
    if (!server)
        return facts;
    facts.connected = true;
    ServerAccount account;
    facts.accountRead = ReadServerAccount(frame.LocalDB(), *server, serverId, &account, &row);
    if (facts.accountRead)
        facts.authority = account.authority;
    return facts;
}

int ServerTreeImage(int status)
{
    if (status == 0)
        return 6;
    if (status == -1)
        return 5;
    return 0;
}

std::vector<CfgMenuEntry> CfgGroupMenu(bool onGroup)
{
    return {
        {ID_CFG_GROUP_ADD, "&Add", !onGroup, false},
        {ID_CFG_GROUP_DELETE, "&Delete", onGroup, false},
        {ID_CFG_GROUP_RENAME, "&Rename", onGroup, false},
    };
}

std::vector<CfgMenuEntry> CfgServerMenu(int status, bool connected)
{
    // Entries with id 0 and a null text separate the blocks, so code that uses the text must allow
    // for null.
    return {
        {ID_CFG_SERVER_CONFIG, "&Server Config", status == 1, false},
        {ID_CFG_CAMERA_ONLINE, "Camera Online", connected, false},
        {0, nullptr, false, false},
        {ID_CFG_SERVER_INFO, "Server &Infomation", true, false},
        {ID_CFG_ENABLE_SERVER, "&Enable Server", false, status != 0},
        {0, nullptr, false, false},
        {ID_CFG_ENABLE_CAMERAS, "&Enable Cameras", false, false},
        {ID_CFG_UNABLE_CAMERAS, "&Unable Cameras", false, false},
        {0, nullptr, false, false},
        {ID_CFG_PLAY_ALL, "Play All", false, false},
        {ID_CFG_STOP_ALL, "Stop All", false, false},
    };
}

} // namespace clientcore
