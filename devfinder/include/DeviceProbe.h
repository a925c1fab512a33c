// The WS-Discovery exchange beneath the device search, for the camera SDK's
// own LAN search: Probes from every local address and the ProbeMatches
// entries as they arrive, with the rules both searches read an entry by.
// Both libraries share this one build of the gSOAP code.
#ifndef DEVFINDER_DEVICE_PROBE_H
#define DEVFINDER_DEVICE_PROBE_H

#include <stddef.h>

#include <functional>
#include <string>

#include "CDevfinder.h"

namespace devfinder {

// One entry of a ProbeMatches message as received.
struct ProbeMatch {
    std::string xaddrs;
    std::string endpoint;
    std::string types;             // QNames, the ONVIF network namespace as "dn:"
    std::string scopes;
    bool hasScopes = false;
    std::string from;              // dotted address the message came from
};

// True when the types list holds NetworkVideoTransmitter of the ONVIF
// network namespace (as "dn:" or with the namespace written out).
DEVFINDER_API bool IsVideoTransmitter(const std::string &types);

// The device's dotted address and port from its service addresses: the
// routable one after a link-local first one, the answer's sender when the
// address is not dotted IPv4 or all zeros, port 80 when none or not positive.
DEVFINDER_API void ServiceAddress(const std::string &xaddrs, const std::string &from, std::string *address,
                                  int *port);

// The text after the ONVIF scope "onvif://www.onvif.org/<key>" up to white
// space or the end, at most max characters; "" when the scope is missing.
DEVFINDER_API std::string ScopeWord(const std::string &scopes, const char *key, size_t max);

// One search on a thread of the caller's: both Probes (fresh MessageIDs) from
// every up, non-loopback IPv4 address (one that cannot send is skipped and
// logged), then ProbeMatches from all of them as they come. A receive fails
// when no message came on any address within timeoutSeconds, or when what
// came was no ProbeMatches; the search ends after maxFailed failed receives
// (in all, not per address) or when more() - asked before every receive -
// says no. each gets every entry of a message, in order. 0 when a ProbeMatches
// came, -1 otherwise.
DEVFINDER_API int ProbeEveryAddress(int timeoutSeconds, int maxFailed, const std::function<bool()> &more,
                                    const std::function<void(const ProbeMatch &)> &each);

} // namespace devfinder

#endif
