// The camera list's rules without widgets: the cells of a camera's row, the
// texts of a network change, and the delete of the selected cameras.
#ifndef CLIENTCORE_CAMERALISTRULES_H
#define CLIENTCORE_CAMERALISTRULES_H

#include <string>
#include <vector>

#include "DBRecords.h"

namespace clientcore {

class CMySQLConfig;

// An IPv4 host: four dotted decimal parts (inet_pton), not 0.0.0.0 nor
// 255.255.255.255, first and fourth part not 0, no part 255.
bool IsValidHostAddress(const char *text);
// Four dotted decimal parts, not 0.0.0.0 nor 255.255.255.255 (the gateway's check).
bool IsValidMaskAddress(const char *text);
// The prefix length of a netmask of contiguous ones (1..31), else -1.
int NetmaskPrefix(const char *text);

// The type cell: 0 "RTSP Server", 1 "ONVIF Device", others "QMSP Device".
const char *CameraTypeText(int ipcType);

enum class NetworkCheck {
    Ok,
    Empty,        // a text is empty: nothing happens
    BadAddress,   // 900147
    BadMask,      // 900148
    BadGateway,   // 900149
};
// The texts as read at the click, trimmed; on Ok they are what goes out.
struct NetworkTexts {
    std::string address, netmask, gateway;
};
NetworkCheck CheckNetworkTexts(NetworkTexts *texts);


// Deletes the cameras' rows from qmipc, qmalarm, qmipcinfo, qmmaplocation,
// qmmotion and qmipcschedule in one transaction: all of them, or nothing
// (false, what names the step that failed). Recordings stay.
bool DeleteCameras(CMySQLConfig &db, const std::vector<int> &ipcIds, std::string *what);

} // namespace clientcore

#endif
