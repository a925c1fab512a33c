// What the image panel reads from the databases: the four picture values the
// camera's server last stored for its main stream, and the authority of the
// account the client uses on that server (a released slider reaches the
// camera only when it and the client user may change the server).
#ifndef CLIENTCORE_IMAGESETTINGS_H
#define CLIENTCORE_IMAGESETTINGS_H

#include "DBReadStatus.h"
#include "DBRecords.h"
#include "PtzControlCodes.h"

namespace clientcore {

class CMySQLConfig;

// The four slider positions of the main stream's row, in ImageSlider order;
// all 0 without a row (the panel then shows 0, as the server has nothing).
void ReadImageSettings(CMySQLConfig &server, int ipcId, int values[IMAGE_SLIDERS]);

// MAuthority of the server's user row that the client logs in with (the
// local qmnvr row's MNvrUser); -1 when either row cannot be read, which no
// check lets pass.
int ServerAccountAuthority(CMySQLConfig &local, CMySQLConfig &server, int serverId);

} // namespace clientcore

#endif
