// Whether a camera offers PTZ and is one of the maker's own models: the one
// direct contact of the PTZ pad with a camera, an ONVIF capability and
// device-information query. Its answer decides whether the preset and patrol
// pages ask the server for lists.
#ifndef CLIENTCORE_PTZCAPABILITY_H
#define CLIENTCORE_PTZCAPABILITY_H

#include <string>

struct IpcDevInfo;

namespace clientcore {

struct PtzCapability {
    bool ptz = false;        // the pages ask for preset and patrol lists
    bool ownModel = false;   // the maker's own model (its preset labels)
};

// False for a camera without an ONVIF address: an RTSP camera (type 0), no
// MOnvifIP or no port. Its flags stay cleared and nothing is asked.
bool PtzQueryNeeded(const IpcDevInfo &camera);

// The flags from what the camera said: whether it names a PTZ service,
// whether its device information was read, and its model text.
PtzCapability PtzCapabilityOf(bool ptzService, bool infoRead, const std::string &model);

// An answer later than this is of no use to a selection (and the live page's
// close waits for a query on its way).
#define PTZ_QUERY_CONNECT_MS 2500
#define PTZ_QUERY_TOTAL_MS 5000

// The query itself, through onvifcore: blocks for up to its time-outs (per
// request), so it runs on a worker thread. A camera that does not answer
// gets both flags cleared.
PtzCapability CheckPtzCapability(const IpcDevInfo &camera, int connectMs = PTZ_QUERY_CONNECT_MS,
                                 int totalMs = PTZ_QUERY_TOTAL_MS);

} // namespace clientcore

#endif
