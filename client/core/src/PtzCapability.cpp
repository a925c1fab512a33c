/*
 * Finds out over ONVIF whether a camera can be turned. The services are queried first, and only a
 * camera that lists a PTZ address is asked for its device information. PtzCapabilityOf then weighs
 * the answers without any network access, so its rule can be followed apart from the queries.
 */
#include "PtzCapability.h"

#include <stdio.h>
#include <string.h>

#include "ClientDebugPrint.h"
#include "DBRecords.h"
#include "onvifcore.h"

namespace clientcore {

namespace {

const char kOwnPrefix[] = "RE-Z";

} // namespace

bool PtzQueryNeeded(const IpcDevInfo &camera)
{
    return camera.MIPCType != 0 && camera.MOnvifIP[0] != '\0' && camera.MOnvifPort > 0;
}

PtzCapability PtzCapabilityOf(bool ptzService, bool infoRead, const std::string &model)
{
    PtzCapability c;
    if (!ptzService)
        return c;
    c.ptz = true;
    // compare looks at no more than the model's own length, so a model shorter than the prefix
    // just differs. With no readable model, the PTZ service alone decides.
    if (!infoRead || model.compare(0, strlen(kOwnPrefix), kOwnPrefix) != 0)
        return c;
    c.ownModel = true;
    // The seventh and eighth characters name the kind: only these two turn.
    const std::string kind = model.size() >= 8 ? model.substr(6, 2) : std::string();
    // "RE-Z0061" gives kind "61" and keeps ptz; for these models the kind overrules the service
    // found.
    c.ptz = kind == "61" || kind == "42";
    return c;
}

PtzCapability CheckPtzCapability(const IpcDevInfo &camera, int connectMs, int totalMs)
{
    if (!PtzQueryNeeded(camera))
        return PtzCapability();
    char device[320];
    snprintf(device, sizeof device, "http://%s:%d/onvif/device_service", camera.MOnvifIP, camera.MOnvifPort);
    CDeviceMgr manager(device, camera.MUserName, camera.MPassword);
    manager.SetTimeouts(connectMs, totalMs);
    Qm_Namespace services;
    memset(&services, 0, sizeof services);
    if (manager.GetAllCapability(&services) != 0) {
        ClientDebugPrint(1, "PTZ capability of camera %d: %s %s", camera.MIPCID, device,
                         onvifcore::LastRequestAnswered() ? "refused the query" : "does not answer");
        return PtzCapability();
    }
    if (!services.szPtzUrl[0])
        return PtzCapabilityOf(false, false, "");
    Qm_DeviceInfo info;
    memset(&info, 0, sizeof info);
    const bool read = manager.GetDeviceInfo(&info) == 0;
    // The terminator is forced because szModel is read as a C string next.
    info.szModel[sizeof info.szModel - 1] = '\0';
    return PtzCapabilityOf(true, read, info.szModel);
}

} // namespace clientcore
