// The local IPv4 addresses a search probes from: every address of an
// interface that is up and not loopback, in the system's order. (The
// host-name lookup gives a loopback address on these systems.)
#ifndef DEVFINDER_LOCAL_INTERFACES_H
#define DEVFINDER_LOCAL_INTERFACES_H

#include <netinet/in.h>

#include <string>
#include <vector>

namespace devfinder {

struct LocalAddress {
    std::string interfaceName;
    std::string address;           // dotted
    struct in_addr addr;
};

std::vector<LocalAddress> ProbeAddresses();

} // namespace devfinder

#endif
