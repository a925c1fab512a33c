// The Map page's drops and tree menus: what each comes to where the
// end-to-end table cannot easily reach (a connected server without a
// database object, a server dropped on a server map, the greyed entries).
#include <gtest/gtest.h>

#include "MapPageRules.h"

using namespace clientcore;

namespace {

// Leaves locked at false. The client authority defaults to 0 here, not to the 1 of MapIconRights,
// so a case names it just where it matters, as the 2 of the Browsing Web row does.
MapIconRights Facts(bool groupMap, int status, bool db, bool read, int account, int cms = 0)
{
    MapIconRights r;
    r.groupMap = groupMap;
    r.cmsAuthority = cms;
    r.serverStatus = status;
    r.serverDb = db;
    r.accountRead = read;
    r.accountAuthority = account;
    return r;
}

} // namespace

TEST(MapPageRules, DropsAndCommandsOutsideTheRightsTable)
{
    using O = MapPageOutcome;
    const MapIconRights good = Facts(false, 1, true, true, 0);
    // Differs from good in more than the database, but status stays 1 and the client authority 0,
    // so neither an offline server nor the client user can explain the Nothing expected of it.
    const MapIconRights noDb = Facts(false, 1, false, false, 2);
    const struct {
        const char *what;
        // The got values are computed while the table is being built, so all decisions have run
        // before the loop compares the first one.
        O got, want;
    } cases[] = {
        {"camera, connected server without a database", MapDropDecision(noDb, true, LiveNodeKind::Camera), O::Nothing},
        {"server dropped on a server map", MapDropDecision(good, true, LiveNodeKind::Server), O::Nothing},
        {"group dropped on a group map", MapDropDecision(Facts(true, 1, true, true, 0), true, LiveNodeKind::Group),
         O::Nothing},
        {"server outside the map", MapDropDecision(Facts(true, 1, true, true, 0), false, LiveNodeKind::Server),
         O::Nothing},
        {"camera menu without a database", MapMenuDecision(noDb, LiveNodeKind::Camera, LIVE_CMD_CAMERA_INFO),
         O::Nothing},
        {"Play All on a server is greyed", MapMenuDecision(good, LiveNodeKind::Server, LIVE_CMD_SERVER_PLAY_ALL),
         O::Nothing},
        {"Enable Server is greyed", MapMenuDecision(good, LiveNodeKind::Server, LIVE_CMD_ENABLE_SERVER), O::Nothing},
        {"Camera Online is greyed", MapMenuDecision(good, LiveNodeKind::Server, LIVE_CMD_CAMERA_ONLINE), O::Nothing},
        {"Play on a camera is greyed", MapMenuDecision(good, LiveNodeKind::Camera, LIVE_CMD_PLAY_CAMERA), O::Nothing},
        {"Stop All on a group is greyed", MapMenuDecision(good, LiveNodeKind::Group, LIVE_CMD_GROUP_STOP_ALL),
         O::Nothing},
        {"a command of another menu", MapMenuDecision(good, LiveNodeKind::Group, LIVE_CMD_CAMERA_INFO), O::Nothing},
        {"Browsing Web needs no right", MapMenuDecision(Facts(false, 1, true, false, 2, 2), LiveNodeKind::Camera,
                                                        LIVE_CMD_BROWSE_WEB),
         O::Run},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.want, c.got) << c.what;
}

TEST(MapPageRules, MenuEntriesShowTheServerAndCameraState)
{
    // "command:e|-" enabled or greyed, "+" checked.
    auto entries = [](LiveNodeKind kind, int server, int channel) {
        // Joins the entries in the order they are returned, so a changed order fails as surely as
        // a changed state. Command 32870, greyed and checked, becomes "32870:-+".
        std::string out;
        for (const LiveTreeMenuItem &e : MapTreeMenuItems(kind, server, channel))
            out += (out.empty() ? "" : " ") + std::to_string(e.command) + (e.enabled ? ":e" : ":-") +
                   (e.checked ? "+" : "");
        return out;
    };
    EXPECT_EQ("32868:e 32873:e 32870:-+ 32883:- 32871:- 32872:- 32874:- 32875:-",
              entries(LiveNodeKind::Server, 1, 1));
    // Against status 1, -1 greys 32868 but keeps the check on 32870. Status 0 below greys 32868 as
    // well and drops the check, so the two offline values are not interchangeable.
    EXPECT_EQ("32868:- 32873:e 32870:-+ 32883:- 32871:- 32872:- 32874:- 32875:-",
              entries(LiveNodeKind::Server, -1, 1));
    EXPECT_EQ("32868:- 32873:e 32870:- 32883:- 32871:- 32872:- 32874:- 32875:-", entries(LiveNodeKind::Server, 0, 1));
    // For a camera the last argument is what varies: 1 checks 32837 and 0 unchecks it, while the
    // enabled entries stay the same in both cases.
    EXPECT_EQ("32841:e 32842:e 32837:-+ 32839:- 32840:-", entries(LiveNodeKind::Camera, 1, 1));
    EXPECT_EQ("32841:e 32842:e 32837:- 32839:- 32840:-", entries(LiveNodeKind::Camera, 1, 0));
    // Both states are 0 here, yet 32868 stays enabled, unlike in the server menu with status 0.
    EXPECT_EQ("32868:e 32869:e 32879:- 32880:-", entries(LiveNodeKind::Group, 0, 0));
}
