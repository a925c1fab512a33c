/*
 * Finds this host's IPv4 address, waits for one to appear, and tests or resolves given addresses.
 * The interface list from getifaddrs is read afresh on each call, so results follow network
 * changes. Failures give an empty string, false or 0.
 */
#include "HostAddress.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>

namespace {

std::string Dotted(const struct sockaddr *address)
{
    char text[INET_ADDRSTRLEN] = {0};
    inet_ntop(AF_INET, &((const struct sockaddr_in *)address)->sin_addr, text, sizeof text);
    return text;
}

} // namespace

std::string FirstHostAddress(bool allowLoopback)
{
    struct ifaddrs *list = NULL;
    if (getifaddrs(&list) != 0)
        return std::string();
    std::string found, loopback;
    for (struct ifaddrs *a = list; a; a = a->ifa_next) {
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET || !(a->ifa_flags & IFF_UP))
            continue;
        std::string text = Dotted(a->ifa_addr);
        if (a->ifa_flags & IFF_LOOPBACK) {
            if (loopback.empty())
                loopback = text;
            // Loopback is only remembered, so a real address later in the list still wins.
            continue;
        }
        found = text;
        break;
    }
    freeifaddrs(list);
    if (found.empty() && allowLoopback)
        found = loopback;
    return found;
}

// Returns 1 once an address is found, else 0 with *address untouched. The pause comes before each
// try but the first, so 5 tries wait about 400 ms; stop is checked before every try.
int WaitForNetWork(int tries, bool allowLoopback, std::string *address, const std::atomic<bool> *stop)
{
    for (int i = 0; i < tries && !(stop && stop->load()); i++) {
        if (i > 0) {
            struct timespec ts = {0, 100 * 1000 * 1000};
            nanosleep(&ts, NULL);
        }
        std::string found = FirstHostAddress(allowLoopback);
        if (!found.empty()) {
            if (address)
                *address = found;
            return 1;
        }
    }
    return 0;
}

bool IsLoopbackAddress(const char *address)
{
    struct in_addr a;
    if (!address || inet_pton(AF_INET, address, &a) != 1)
        return false;
    return (ntohl(a.s_addr) >> 24) == 127;
}

bool IsThisHostAddress(const char *address)
{
    if (IsLoopbackAddress(address))
        return true;
    struct in_addr wanted;
    if (!address || inet_pton(AF_INET, address, &wanted) != 1)
        return false;
    struct ifaddrs *list = NULL;
    if (getifaddrs(&list) != 0)
        return false;
    bool found = false;
    for (struct ifaddrs *a = list; a && !found; a = a->ifa_next)
        found = a->ifa_addr && a->ifa_addr->sa_family == AF_INET &&
                ((const struct sockaddr_in *)a->ifa_addr)->sin_addr.s_addr == wanted.s_addr;
    freeifaddrs(list);
    return found;
}

std::string ResolveIPv4(const char *nameOrAddress)
{
    if (!nameOrAddress || !*nameOrAddress)
        return std::string();
    struct in_addr a;
    // A dotted address is returned as given, with no name lookup.
    if (inet_pton(AF_INET, nameOrAddress, &a) == 1)
        return nameOrAddress;
    struct addrinfo hints;
    memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_INET;
    // Naming one socket type avoids a repeated result per type; only the first result is used.
    hints.ai_socktype = SOCK_DGRAM;
    struct addrinfo *found = NULL;
    if (getaddrinfo(nameOrAddress, NULL, &hints, &found) != 0 || !found)
        return std::string();
    std::string text = Dotted(found->ai_addr);
    freeaddrinfo(found);
    return text;
}
