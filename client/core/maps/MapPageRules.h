// What the Map page's drops and tree menus do, decided from what was read
// (the client user's authority, the lock, the server's state, its database
// and the client's account there) so a table drives them; the page reads,
// asks and shows. The menus' entries are the live tree's commands.
#ifndef CLIENTCORE_MAPPAGERULES_H
#define CLIENTCORE_MAPPAGERULES_H

#include <vector>

#include "LiveTree.h"
#include "MapRights.h"

namespace clientcore {

// The outcome of a drop or a menu command, in the order the checks run.
enum class MapPageOutcome {
    Run,              // the drop lands, the command runs
    Nothing,          // nothing happens (outside the map, wrong kind, greyed, no database)
    ClientRefused,    // 900143 from the client right
    Locked,           // 900096 "The map is locked!"
    ServerOffline,    // 900109 "Fail! Connect server error..."
    AccountRefused,   // 900143 from the server right (a viewer, or no account read)
};

// The facts of a drop: r.groupMap is what the canvas shows, r's server
// fields are those of the dragged camera's server; inside: the release
// point lies in the canvas.
MapPageOutcome MapDropDecision(const MapIconRights &r, bool inside, LiveNodeKind dragged);

// The map page's menu of an item: only the entries the page carries out are
// enabled (the others are greyed), Enable shows the state as a check mark.
// serverState: the server's local MStatus; channelStatus the camera's.
std::vector<LiveTreeMenuItem> MapTreeMenuItems(LiveNodeKind kind, int serverState, int channelStatus);
// A camera's menu is shown only while its server is connected with a database.
bool MapCameraMenuShown(const MapIconRights &r);
// What a chosen command does: r's server fields are those of the item's server.
MapPageOutcome MapMenuDecision(const MapIconRights &r, LiveNodeKind kind, int command);

} // namespace clientcore

#endif
