// The qmipcinfo rows of a server's camera as the video settings read them:
// one stream's row (what the server last read from the camera). The server
// program writes the table; the client only reads it.
#ifndef CLIENTCORE_CAMERASTREAMROWS_H
#define CLIENTCORE_CAMERASTREAMROWS_H

#include "DBReadStatus.h"
#include "DBRecords.h"

namespace clientcore {

class CMySQLConfig;

// The camera's row of the stream type (0 primary, 1 secondary): 0 with the
// record filled, -1 with it all zero when there is none or the read failed.
int DBGetIpcInfoByIpcIDandStreamType(CMySQLConfig &db, int ipcId, int streamType, IpcStreamInfo *row,
                                     DBReadStatus *status = nullptr);

} // namespace clientcore

#endif
