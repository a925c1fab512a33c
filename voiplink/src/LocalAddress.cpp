/*
 * Finds the IPv4 addresses this host can use and keeps sockets from leaking into executed
 * programs. Lookups return dotted text, with an empty string meaning that nothing was found.
 * DefaultLocalAddress asks the kernel's routing through RouteSourceAddress and checks the answer
 * against the interfaces that are up, which LocalAddresses also lists. MarkPortCloseOnExec finds
 * sockets by local port and hands each match to MarkCloseOnExec.
 */
#include "LocalAddress.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

namespace voiplink {

std::string ResolveIPv4(const std::string &host)
{
    if (host.empty())
        return "";
    struct addrinfo hints;
    memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_INET;
    // Naming one socket type keeps getaddrinfo from repeating each address per type. Only the
    // first result is used.
    hints.ai_socktype = SOCK_DGRAM;
    struct addrinfo *res = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &res) != 0 || !res)
        return "";
    char text[INET_ADDRSTRLEN] = {0};
    const sockaddr_in *a = reinterpret_cast<const sockaddr_in *>(res->ai_addr);
    inet_ntop(AF_INET, &a->sin_addr, text, sizeof text);
    freeaddrinfo(res);
    return text;
}

std::string RouteSourceAddress(const std::string &peer)
{
    sockaddr_in dst;
    memset(&dst, 0, sizeof dst);
    dst.sin_family = AF_INET;
    dst.sin_port = htons(5060);
    // Accepts dotted IPv4 text only; a host name gives an empty result, so it has to go through
    // ResolveIPv4 first.
    if (inet_pton(AF_INET, peer.c_str(), &dst.sin_addr) != 1)
        return "";
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return "";
    // A connected UDP socket sends nothing; the kernel only picks the route.
    std::string out;
    sockaddr_in src;
    socklen_t len = sizeof src;
    if (connect(fd, reinterpret_cast<sockaddr *>(&dst), sizeof dst) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr *>(&src), &len) == 0 && src.sin_addr.s_addr != 0) {
        char text[INET_ADDRSTRLEN] = {0};
        inet_ntop(AF_INET, &src.sin_addr, text, sizeof text);
        out = text;
    }
    close(fd);
    return out;
}

static std::vector<std::pair<std::string, bool>> UpAddresses()
{
    std::vector<std::pair<std::string, bool>> out;   // address, loopback
    struct ifaddrs *list = nullptr;
    if (getifaddrs(&list) != 0)
        return out;
    for (struct ifaddrs *i = list; i; i = i->ifa_next) {
        // ifa_addr may be null for an interface without an address, so it is tested before the
        // family is read.
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || !(i->ifa_flags & IFF_UP))
            continue;
        char text[INET_ADDRSTRLEN] = {0};
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in *>(i->ifa_addr)->sin_addr, text, sizeof text);
        out.emplace_back(text, (i->ifa_flags & IFF_LOOPBACK) != 0);
    }
    freeifaddrs(list);
    return out;
}

std::string DefaultLocalAddress()
{
    // A public address finds the default route (nothing is sent to it).
    std::string viaDefault = RouteSourceAddress("8.8.8.8");
    auto up = UpAddresses();
    if (!viaDefault.empty()) {
        // The routed address counts only if an interface that is up carries it; otherwise the
        // choice falls to the first non-loopback address.
        for (auto &a : up)
            if (a.first == viaDefault)
                return viaDefault;
    }
    for (auto &a : up)
        if (!a.second)
            return a.first;
    for (auto &a : up)
        if (a.first == "127.0.0.1")
            return a.first;
    return up.empty() ? "" : up.front().first;
}

std::vector<std::string> LocalAddresses(const std::string &first)
{
    std::vector<std::string> out;
    auto up = UpAddresses();
    for (auto &a : up)
        if (a.first == first)
            out.push_back(a.first);
    for (auto &a : up)
        if (std::find(out.begin(), out.end(), a.first) == out.end())
            out.push_back(a.first);
    return out;
}

void MarkCloseOnExec(int fd)
{
    // A negative descriptor or a failed F_GETFD both end as -1, which makes the call do nothing.
    int flags = fd >= 0 ? fcntl(fd, F_GETFD) : -1;
    if (flags >= 0 && !(flags & FD_CLOEXEC))
        fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
}

void MarkPortCloseOnExec(int port)
{
    DIR *d = opendir("/proc/self/fd");
    if (!d)
        return;
    while (struct dirent *e = readdir(d)) {
        char *end = nullptr;
        long fd = strtol(e->d_name, &end, 10);
        // Skips "." and "..", which aren't numbers, and the descriptor that this directory scan
        // itself uses.
        if (!end || *end || fd < 0 || fd == dirfd(d))
            continue;
        struct stat st;
        sockaddr_in a;
        socklen_t len = sizeof a;
        // The port is compared in host byte order, and the family is checked before sin_port is
        // trusted as an IPv4 port.
        if (fstat((int)fd, &st) != 0 || !S_ISSOCK(st.st_mode) ||
            getsockname((int)fd, reinterpret_cast<sockaddr *>(&a), &len) != 0 || a.sin_family != AF_INET ||
            ntohs(a.sin_port) != port)
            continue;
        int type = 0;
        socklen_t tlen = sizeof type;
        // A TCP socket can share the port number, so only datagram sockets are marked.
        if (getsockopt((int)fd, SOL_SOCKET, SO_TYPE, &type, &tlen) == 0 && type == SOCK_DGRAM)
            MarkCloseOnExec((int)fd);
    }
    closedir(d);
}

} // namespace voiplink
