// How one ProbeMatch entry becomes a device record: which entries count, the
// address and port from the service addresses, the UUID, and the name, model,
// versions and MAC from the scopes. Pure functions; the ARP lookup is given.
#ifndef DEVFINDER_PROBE_MATCH_RULES_H
#define DEVFINDER_PROBE_MATCH_RULES_H

#include <functional>
#include <string>

#include "CDevfinder.h"
#include "DeviceProbe.h"

namespace devfinder {

// The namespace of the network video transmitter type.
extern const char kOnvifNetworkNs[];

// The endpoint address without "urn:uuid:" (up to white space), at most 63.
std::string EndpointUuid(const std::string &endpoint);

struct ScopeValues {
    std::string mac;               // "AA:BB:..." when the scope holds 12 hex digits, else empty
    bool macGiven = false;         // a MAC scope was there (valid or not)
    std::string name, model, softwareVersion, hardwareVersion;
};
ScopeValues ReadScopes(const std::string &scopes);

// Twelve hex digits, separators ':', '-', '.' left out, as "AA:BB:CC:DD:EE:FF";
// false for anything else.
bool MacFromScope(const std::string &value, std::string *mac);

// Fills a record from an entry (the address part already decided): false when
// the entry is not kept (no scopes). arp gives "AA:BB:..." of an address or "".
bool FillRecord(const ProbeMatch &match, const std::string &address, int port,
                const std::function<std::string(const std::string &)> &arp, QmDeviceList *record);

} // namespace devfinder

#endif
