/*
 * Walks the system's interface list and copies the usable IPv4 entries into LocalAddress values;
 * the result is empty when the list cannot be read.
 */
#include "LocalInterfaces.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>

namespace devfinder {

std::vector<LocalAddress> ProbeAddresses()
{
    std::vector<LocalAddress> out;
    struct ifaddrs *list = nullptr;
    if (getifaddrs(&list) != 0)
        return out;
    for (struct ifaddrs *a = list; a; a = a->ifa_next) {
        // An entry may carry no address at all, so the null test must come before the family is
        // read.
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET || !(a->ifa_flags & IFF_UP) ||
            (a->ifa_flags & IFF_LOOPBACK))
            continue;
        LocalAddress local;
        local.interfaceName = a->ifa_name ? a->ifa_name : "";
        local.addr = reinterpret_cast<struct sockaddr_in *>(a->ifa_addr)->sin_addr;
        char text[INET_ADDRSTRLEN] = {0};
        inet_ntop(AF_INET, &local.addr, text, sizeof text);
        local.address = text;
        out.push_back(local);
    }
    // The entries were copied by value, so nothing in the result points into the freed list.
    freeifaddrs(list);
    return out;
}

} // namespace devfinder
