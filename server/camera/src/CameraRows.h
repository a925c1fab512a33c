// Camera rows: the comparison of a reload, the change list it gives, the retry
// schedule of a lost stream and the URLs the relay opens. Pure.
#ifndef SERVERCAMERA_CAMERA_ROWS_H
#define SERVERCAMERA_CAMERA_ROWS_H

#include <string>
#include <vector>

#include "CQMLogModule.h"
#include "DBRecords.h"

namespace camera {

// true when every column the relay is started from is byte-equal. The columns
// the server writes itself (MIndex, MIsConnected, MHttpPort, MNetMask) and the
// ones nothing here reads (company, remarks, record path, switches of the
// client) are left out.
bool SameCameraSettings(const IpcDevInfo &a, const IpcDevInfo &b);

struct CameraChange {
    IpcDevInfo row;
    int action;     // 1 start, 0 stop
    int logFun;     // operation-log function: LOG_FUN_DELETE stop, LOG_FUN_ADD start
};

// All stops (former rows changed while enabled, or gone), then all starts
// (new rows changed or added, enabled).
std::vector<CameraChange> DiffCameraLists(const std::vector<IpcDevInfo> &former,
                                          const std::vector<IpcDevInfo> &current);

// The reconnect back-off on a camera's retry counter: 1 when this pass may
// retry; a counter of 31 or more is set back to 1 (and this pass waits).
int IsRetryCount(int *retryCount);

// The URL the relay opens: credentials put in (percent-encoded) unless the URL
// carries some, the scheme added when missing, "?tcp" appended for TCP.
// "" for an empty URL.
std::string BuildStreamUrl(const char *url, const char *user, const char *password, bool tcp);

}  // namespace camera

#endif
