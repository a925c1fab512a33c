/*
 * Decides what a drop on a map or a command from its tree menu may do, without doing it. The
 * caller passes the rights and server state in MapIconRights and gets back an outcome: run, do
 * nothing, or a particular refusal. Two rights are kept apart, that of the client's user and that
 * of the server account, and the client's is tested first. MapMenuDecision looks commands up in
 * the list MapTreeMenuItems builds, so entries and their required rights have one source.
 */
#include "MapPageRules.h"

#include "CmsUsers.h"

namespace clientcore {

namespace {

// A failed or missing account read refuses as a viewer would.
bool AccountMayChange(const MapIconRights &r)
{
    return r.accountRead && ServerAccountMayChange(r.accountAuthority);
}

} // namespace

MapPageOutcome MapDropDecision(const MapIconRights &r, bool inside, LiveNodeKind dragged)
{
    if (!CmsUserMayChange(r.cmsAuthority))
        return MapPageOutcome::ClientRefused;
    // Tested before the position, so a drop outside a locked map still reports Locked.
    if (r.locked)
        return MapPageOutcome::Locked;
    if (!inside)
        return MapPageOutcome::Nothing;
    // A server's map takes cameras and a group map takes servers; the other pairings end in
    // Nothing.
    if (!r.groupMap && dragged == LiveNodeKind::Camera) {
        if (r.serverStatus != 1)
            return MapPageOutcome::ServerOffline;
        if (!r.serverDb)
            return MapPageOutcome::Nothing;
        // The account matters only for cameras: with the server online and its database present,
        // an unread account still gives AccountRefused, while a server dropped on a group map
        // needs the client right alone.
        return AccountMayChange(r) ? MapPageOutcome::Run : MapPageOutcome::AccountRefused;
    }
    if (r.groupMap && dragged == LiveNodeKind::Server)
        return MapPageOutcome::Run;
    return MapPageOutcome::Nothing;
}

std::vector<LiveTreeMenuItem> MapTreeMenuItems(LiveNodeKind kind, int serverState, int channelStatus)
{
    switch (kind) {
    case LiveNodeKind::Server:
        return {{LIVE_CMD_SERVER_CONFIG, "&Server Config", serverState == 1, false, LiveRight::ClientAndServer},
                {LIVE_CMD_SERVER_INFO, "Server &Infomation", true, false, LiveRight::Client},
                {LIVE_CMD_ENABLE_SERVER, "&Enable Server", false, serverState != 0, LiveRight::Client},
                {LIVE_CMD_CAMERA_ONLINE, "Camera Online", false, false, LiveRight::ClientAndServer},
                {LIVE_CMD_SERVER_PLAY_ALL, "Play All", false, false, LiveRight::None},
                {LIVE_CMD_SERVER_STOP_ALL, "Stop All", false, false, LiveRight::None},
                {LIVE_CMD_ENABLE_CAMERAS, "&Enable Cameras", false, false, LiveRight::Client},
                {LIVE_CMD_DISABLE_CAMERAS, "&Unable Cameras", false, false, LiveRight::Client}};
    case LiveNodeKind::Camera:
        return {{LIVE_CMD_BROWSE_WEB, "&Browsing Web", true, false, LiveRight::None},
                {LIVE_CMD_CAMERA_INFO, "&Camera Information", true, false, LiveRight::ClientAndServer},
                {LIVE_CMD_ENABLE_CAMERA, "&Enable", false, channelStatus != 0, LiveRight::Client},
                {LIVE_CMD_STOP_CAMERA, "St&op", false, false, LiveRight::None},
                {LIVE_CMD_PLAY_CAMERA, "&Play", false, false, LiveRight::None}};
    // Kinds other than Server and Camera get the group commands.
    default:
        return {{LIVE_CMD_SERVER_CONFIG, "Server &Management", true, false, LiveRight::Client},
                {LIVE_CMD_SERVER_ONLINE, "&Server Online", true, false, LiveRight::Client},
                {LIVE_CMD_GROUP_PLAY_ALL, "&Play All", false, false, LiveRight::None},
                {LIVE_CMD_GROUP_STOP_ALL, "S&top All", false, false, LiveRight::None}};
    }
}

// MapMenuDecision applies the same test to camera commands, so a command that arrives after the
// server went offline does nothing.
bool MapCameraMenuShown(const MapIconRights &r)
{
    return r.serverStatus == 1 && r.serverDb;
}

MapPageOutcome MapMenuDecision(const MapIconRights &r, LiveNodeKind kind, int command)
{
    if (kind == LiveNodeKind::Camera && !MapCameraMenuShown(r))
        return MapPageOutcome::Nothing;
    const LiveTreeMenuItem *entry = nullptr;
    // The list is rebuilt from the status in r, so a command is judged by that status and not by
    // what an open menu showed. For example, LIVE_CMD_SERVER_CONFIG depends on status 1. The
    // channel status touches the LIVE_CMD_ENABLE_CAMERA entry alone and is taken as 1 here.
    const std::vector<LiveTreeMenuItem> items = MapTreeMenuItems(kind, r.serverStatus, 1);
    for (const LiveTreeMenuItem &item : items)
        if (item.command == command)
            entry = &item;
    if (!entry || !entry->enabled)
        return MapPageOutcome::Nothing;
    // Entries that need no right run before the user is looked at, so LIVE_CMD_BROWSE_WEB works
    // for a user who may not change anything.
    if (entry->right == LiveRight::None)
        return MapPageOutcome::Run;
    if (!CmsUserMayChange(r.cmsAuthority))
        return MapPageOutcome::ClientRefused;
    if (entry->right == LiveRight::Client)
        return MapPageOutcome::Run;
    // Only ClientAndServer is left here, and its client half has already passed.
    return AccountMayChange(r) ? MapPageOutcome::Run : MapPageOutcome::AccountRefused;
}

} // namespace clientcore
