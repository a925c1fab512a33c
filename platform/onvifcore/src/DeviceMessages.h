// Requests and answers of the device service. Parsers take a parsed answer
// and fill our records; they never trust the camera's sizes or counts.
#ifndef ONVIFCORE_DEVICE_MESSAGES_H
#define ONVIFCORE_DEVICE_MESSAGES_H

#include <time.h>

#include <string>

#include "SoapMessage.h"
#include "onvifcore/OnvifRecords.h"

namespace onvifcore {

// The camera's UTC time; false when the answer has no complete UTC date.
bool ParseSystemDateAndTime(const SoapAnswer &answer, time_t *utc);
bool ParseCapabilities(const SoapAnswer &answer, Qm_Namespace *out);
bool ParseDeviceInformation(const SoapAnswer &answer, Qm_DeviceInfo *out);

struct InterfaceAddress {
    std::string token;
    std::string address;
    int prefix = 0;
};
// The first enabled interface with an IPv4 address (fixed, else from DHCP).
bool ParseNetworkInterfaces(const SoapAnswer &answer, InterfaceAddress *out);
bool ParseDefaultGateway(const SoapAnswer &answer, std::string *gateway);
bool ParseDns(const SoapAnswer &answer, std::string *dns);
// The port of the first enabled HTTP protocol.
bool ParseHttpPort(const SoapAnswer &answer, int *port);

void BuildGetCapabilities(SoapRequest &request);
void BuildSetNetworkInterfaces(SoapRequest &request, const std::string &token, const std::string &address,
                               int prefix);
void BuildSetDefaultGateway(SoapRequest &request, const std::string &gateway);

} // namespace onvifcore

#endif
