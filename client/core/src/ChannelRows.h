// What the start-up synchronisation and the reload of a server's cameras
// share: which cameras an account sees, and the channel row a new one gets.
#ifndef CLIENTCORE_CHANNELROWS_H
#define CLIENTCORE_CHANNELROWS_H

#include "DBRecords.h"

namespace clientcore {

class CMySQLConfig;

// At most this many channels are enabled; a camera beyond them comes in off.
enum { MAX_ACTIVE_CHANNELS = 64 };

// A viewer (authority above 1) sees only the cameras of its list.
bool IsViewer(const UserInfo &account);
// An enabled camera the account may see.
bool IsCameraPermitted(const UserInfo &account, const IpcDevInfo &camera);

// The channel row of a camera of the server, enabled while fewer than
// MAX_ACTIVE_CHANNELS are (off when that count cannot be read).
NvrChannelRow NewChannelRow(CMySQLConfig &db, const IpcDevInfo &camera, int serverId);

} // namespace clientcore

#endif
