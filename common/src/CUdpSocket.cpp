#include "CUdpSocket.h"

#include "cv_common.h"

#include <arpa/inet.h>
#include <errno.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

namespace {

const int kRecvWaitMs = 50;
const int kNeighbourWaitMs = 1000;
const int kNeighbourPollMs = 10;
const int kDiscardPort = 9;
// Senders whose local address is remembered; logged-in clients are far fewer.
const size_t kMaxAskedOn = 1024;

uint64_t SenderKey(uint32_t addr, uint16_t port)
{
    return (uint64_t)addr << 16 | port;
}

bool IsBroadcastOrMulticast(const struct in_addr &addr)
{
    uint32_t host = ntohl(addr.s_addr);
    return host == INADDR_BROADCAST || IN_MULTICAST(host);
}

bool ValidPort(int nPort)
{
    return nPort >= 0 && nPort <= 65535;
}

// Fills addr from a dotted address or a host name; NULL or empty is the
// limited broadcast address.
bool ResolveIPv4(const char *szAddr, struct in_addr *addr)
{
    if (!szAddr || !szAddr[0]) {
        addr->s_addr = htonl(INADDR_BROADCAST);
        return true;
    }
    if (inet_pton(AF_INET, szAddr, addr) == 1)
        return true;
    struct addrinfo hints;
    memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    struct addrinfo *res = NULL;
    int rc = getaddrinfo(szAddr, NULL, &hints, &res);
    if (rc != 0 || !res) {
        cv_debug_print("SendTo: resolve %s: %s", szAddr, gai_strerror(rc));
        if (res)
            freeaddrinfo(res);
        return false;
    }
    *addr = ((struct sockaddr_in *)res->ai_addr)->sin_addr;
    freeaddrinfo(res);
    return true;
}

// One datagram's message header with its address and room for the packet
// information of IP_PKTINFO; msg points into the object, so it stays put.
struct PktInfoMessage {
    PktInfoMessage(void *data, size_t len)
    {
        memset(&peer, 0, sizeof peer);
        memset(&control, 0, sizeof control);
        memset(&msg, 0, sizeof msg);
        iov.iov_base = data;
        iov.iov_len = len;
        msg.msg_name = &peer;
        msg.msg_namelen = sizeof peer;
        msg.msg_iov = &iov;
        msg.msg_iovlen = 1;
        msg.msg_control = control;
        msg.msg_controllen = sizeof control;
    }
    PktInfoMessage(const PktInfoMessage &) = delete;
    PktInfoMessage &operator=(const PktInfoMessage &) = delete;

    struct sockaddr_in peer;
    struct iovec iov;
    alignas(struct cmsghdr) char control[CMSG_SPACE(sizeof(struct in_pktinfo))];
    struct msghdr msg;
};

void SleepMs(int ms)
{
    struct timespec ts = {ms / 1000, (long)(ms % 1000) * 1000000L};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

// Looks the address up in the kernel's neighbour table (this process's network
// namespace); true with the six bytes when a complete entry exists.
bool ReadNeighbour(const char *szIpAddr, unsigned char mac[6])
{
    FILE *f = fopen("/proc/net/arp", "re");
    if (!f)
        return false;
    char line[512];
    bool found = false;
    // "IP address  HW type  Flags  HW address  Mask  Device"; the first line is the heading.
    if (fgets(line, sizeof line, f)) {
        while (!found && fgets(line, sizeof line, f)) {
            char ip[64], hw[64];
            unsigned int type = 0, flags = 0;
            if (sscanf(line, "%63s 0x%x 0x%x %63s", ip, &type, &flags, hw) != 4)
                continue;
            if (strcmp(ip, szIpAddr) != 0 || !(flags & 0x2)) // ATF_COM: resolved
                continue;
            unsigned int b[6];
            if (sscanf(hw, "%2x:%2x:%2x:%2x:%2x:%2x", &b[0], &b[1], &b[2], &b[3], &b[4], &b[5]) != 6)
                continue;
            unsigned int any = 0;
            for (int i = 0; i < 6; i++) {
                mac[i] = (unsigned char)b[i];
                any |= b[i];
            }
            found = any != 0;
        }
    }
    fclose(f);
    return found;
}

// A datagram to the host's discard port makes the kernel resolve its address.
void ProvokeResolution(const struct in_addr &addr)
{
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return;
    struct sockaddr_in to;
    memset(&to, 0, sizeof to);
    to.sin_family = AF_INET;
    to.sin_addr = addr;
    to.sin_port = htons(kDiscardPort);
    char byte = 0;
    sendto(fd, &byte, 1, MSG_DONTWAIT, (struct sockaddr *)&to, sizeof to);
    close(fd);
}

} // namespace

CUdpSocket::CUdpSocket() : m_bOpened(0), m_hSocket(-1), m_nPort(0)
{
}

CUdpSocket::~CUdpSocket()
{
    Close();
}

int CUdpSocket::InitWinsock()
{
    return 0;
}

int CUdpSocket::CleanupWinsock()
{
    return 0;
}

int CUdpSocket::Bind(int nPort)
{
    // A second Bind replaces the socket rather than leaking it.
    Close();
    if (!ValidPort(nPort)) {
        cv_debug_print("Unable to bind UDP socket!");
        return -1;
    }
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        cv_debug_print("XServer Unable to initialize WINSOCK, reason: %d", errno);
        return -1;
    }
    struct sockaddr_in local;
    memset(&local, 0, sizeof local);
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    local.sin_port = htons((unsigned short)nPort);
    if (bind(fd, (struct sockaddr *)&local, sizeof local) != 0) {
        int err = errno;
        cv_debug_print("Unable to bind UDP socket!");
        cv_debug_print("bind UDP port %d: %s", nPort, strerror(err));
        close(fd);
        return -1;
    }
    // Each datagram then says which local address it was sent to, so replies
    // can leave from it. Without it replies leave from the address the system
    // picks, as a socket bound to every address always does.
    int on = 1;
    if (setsockopt(fd, IPPROTO_IP, IP_PKTINFO, &on, sizeof on) != 0)
        cv_debug_print("UDP port %d: IP_PKTINFO: %s", nPort, strerror(errno));
    m_hSocket = fd;
    m_nPort = nPort;
    m_bOpened = 1;
    return 0;
}

int CUdpSocket::Close()
{
    if (m_hSocket >= 0) {
        close(m_hSocket);
        m_hSocket = -1;
    }
    ForgetAllLocalAddresses();
    return 0;
}

int CUdpSocket::EnableBroadcast()
{
    if (m_hSocket < 0)
        return -1;
    int on = 1;
    if (setsockopt(m_hSocket, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0) {
        cv_debug_print("EnableBroadcast: %s", strerror(errno));
        return -1;
    }
    return 0;
}

int CUdpSocket::JoinMulticastGroup(const char *szGroup)
{
    if (m_hSocket < 0 || !szGroup)
        return -1;
    struct ip_mreq mreq;
    memset(&mreq, 0, sizeof mreq);
    if (inet_pton(AF_INET, szGroup, &mreq.imr_multiaddr) != 1) {
        cv_debug_print("JoinMulticastGroup: %s is no IPv4 address", szGroup);
        return -1;
    }
    // Any interface: the kernel takes the one its route to the group names.
    mreq.imr_interface.s_addr = htonl(INADDR_ANY);
    if (setsockopt(m_hSocket, IPPROTO_IP, IP_ADD_MEMBERSHIP, &mreq, sizeof mreq) != 0) {
        cv_debug_print("JoinMulticastGroup %s: %s", szGroup, strerror(errno));
        return -1;
    }
    return 0;
}

int CUdpSocket::RecvFrom(void *pBuf, int nBufSize, char *szFromAddr, int *pnFromPort, int nWaitMs)
{
    if (m_hSocket < 0 || nBufSize < 0 || (!pBuf && nBufSize > 0))
        return -1;
    struct pollfd pfd;
    pfd.fd = m_hSocket;
    pfd.events = POLLIN;
    pfd.revents = 0;
    int ready = poll(&pfd, 1, nWaitMs < 0 ? kRecvWaitMs : nWaitMs);
    if (ready == 0 || (ready < 0 && errno == EINTR))
        return 0;
    if (ready < 0)
        return -1;

    PktInfoMessage m(pBuf, (size_t)nBufSize);
    const struct sockaddr_in &from = m.peer;
    struct msghdr &msg = m.msg;
    // MSG_TRUNC makes the call return the datagram's real length, so an
    // over-long one is seen and dropped rather than handed on cut short.
    ssize_t n = recvmsg(m_hSocket, &msg, MSG_TRUNC | MSG_DONTWAIT);
    if (n < 0)
        return (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) ? 0 : -1;
    if (n > nBufSize || (msg.msg_flags & MSG_TRUNC))
        return -1;
    for (struct cmsghdr *c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
        if (c->cmsg_level != IPPROTO_IP || c->cmsg_type != IP_PKTINFO)
            continue;
        struct in_pktinfo info;
        memcpy(&info, CMSG_DATA(c), sizeof info);
        // ipi_spec_dst is the local address a reply should come from: the
        // destination of a unicast datagram, the receiving interface's address
        // for a broadcast or multicast one.
        NoteLocalAddress(from.sin_addr.s_addr, from.sin_port, info.ipi_spec_dst.s_addr);
    }
    if (szFromAddr) {
        char text[INET_ADDRSTRLEN] = {0};
        inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
        snprintf(szFromAddr, 32, "%s", text);
    }
    if (pnFromPort)
        *pnFromPort = ntohs(from.sin_port);
    return (int)n;
}

int CUdpSocket::SendTo(const char *szAddr, int nPort, const void *pData, int nLen)
{
    if (m_hSocket < 0 || !ValidPort(nPort) || nLen < 0 || (!pData && nLen > 0))
        return -1;
    struct sockaddr_in to;
    memset(&to, 0, sizeof to);
    to.sin_family = AF_INET;
    to.sin_port = htons((unsigned short)nPort);
    if (!ResolveIPv4(szAddr, &to.sin_addr))
        return -1;
    ssize_t n = -1;
    uint32_t local = IsBroadcastOrMulticast(to.sin_addr) ? 0 : LocalAddressFor(to.sin_addr.s_addr, to.sin_port);
    if (local != 0) {
        PktInfoMessage m(const_cast<void *>(pData), (size_t)nLen);
        m.peer = to;
        struct cmsghdr *c = CMSG_FIRSTHDR(&m.msg);
        c->cmsg_level = IPPROTO_IP;
        c->cmsg_type = IP_PKTINFO;
        c->cmsg_len = CMSG_LEN(sizeof(struct in_pktinfo));
        struct in_pktinfo info;
        memset(&info, 0, sizeof info);
        // Interface 0: the route to the sender picks it; only the source is fixed.
        info.ipi_spec_dst.s_addr = local;
        memcpy(CMSG_DATA(c), &info, sizeof info);
        n = sendmsg(m_hSocket, &m.msg, 0);
        if (n < 0) {
            char text[INET_ADDRSTRLEN] = {0};
            inet_ntop(AF_INET, &info.ipi_spec_dst, text, sizeof text);
            cv_debug_print("SendTo from %s: %s", text, strerror(errno));
        }
    }
    if (n < 0) {
        // The address may have left the machine since (the system then says
        // the network is unreachable); nothing went out, so this is no
        // duplicate. When the plain send works, the address is what failed.
        n = sendto(m_hSocket, pData, (size_t)nLen, 0, (struct sockaddr *)&to, sizeof to);
        if (local != 0 && n == (ssize_t)nLen)
            ForgetLocalAddress(to.sin_addr.s_addr, to.sin_port);
    }
    if (n != (ssize_t)nLen) {
        char text[INET_ADDRSTRLEN] = {0};
        inet_ntop(AF_INET, &to.sin_addr, text, sizeof text);
        cv_debug_print("SendTo %s:%d: %s", text, nPort, n < 0 ? strerror(errno) : "short send");
        return -1;
    }
    return 0;
}

void CUdpSocket::NoteLocalAddress(uint32_t addr, uint16_t port, uint32_t local)
{
    uint64_t key = SenderKey(addr, port);
    std::lock_guard<std::mutex> hold(m_AskedOnLock);
    auto at = m_AskedOnIndex.find(key);
    if (at != m_AskedOnIndex.end()) {
        at->second->local = local;
        m_AskedOn.splice(m_AskedOn.begin(), m_AskedOn, at->second);
        return;
    }
    if (m_AskedOn.size() >= kMaxAskedOn) {
        m_AskedOnIndex.erase(m_AskedOn.back().sender);
        m_AskedOn.pop_back();
    }
    m_AskedOn.push_front(AskedOn{key, local});
    m_AskedOnIndex[key] = m_AskedOn.begin();
}

uint32_t CUdpSocket::LocalAddressFor(uint32_t addr, uint16_t port)
{
    std::lock_guard<std::mutex> hold(m_AskedOnLock);
    auto at = m_AskedOnIndex.find(SenderKey(addr, port));
    return at == m_AskedOnIndex.end() ? 0 : at->second->local;
}

void CUdpSocket::ForgetLocalAddress(uint32_t addr, uint16_t port)
{
    std::lock_guard<std::mutex> hold(m_AskedOnLock);
    auto at = m_AskedOnIndex.find(SenderKey(addr, port));
    if (at == m_AskedOnIndex.end())
        return;
    m_AskedOn.erase(at->second);
    m_AskedOnIndex.erase(at);
}

void CUdpSocket::ForgetAllLocalAddresses()
{
    std::lock_guard<std::mutex> hold(m_AskedOnLock);
    m_AskedOn.clear();
    m_AskedOnIndex.clear();
}

int GetMacAddr(char *szMac, const char *szIpAddr)
{
    struct in_addr addr;
    if (!szMac || !szIpAddr || inet_pton(AF_INET, szIpAddr, &addr) != 1) {
        cv_debug_print(" SendARP   Error:%d\n", EINVAL);
        return 0;
    }
    // The dotted form the neighbour table prints, whatever the caller wrote.
    char canonical[INET_ADDRSTRLEN] = {0};
    inet_ntop(AF_INET, &addr, canonical, sizeof canonical);

    unsigned char mac[6];
    bool found = ReadNeighbour(canonical, mac);
    uint32_t host = ntohl(addr.s_addr);
    // Loopback, multicast, broadcast and "any" never have a neighbour entry;
    // nothing is sent for them.
    bool resolvable = (host >> 24) != 127 && !IN_MULTICAST(host) && host != INADDR_BROADCAST &&
                      host != INADDR_ANY;
    if (!found && resolvable) {
        ProvokeResolution(addr);
        for (int waited = 0; !found && waited < kNeighbourWaitMs; waited += kNeighbourPollMs) {
            SleepMs(kNeighbourPollMs);
            found = ReadNeighbour(canonical, mac);
        }
    }
    if (!found) {
        cv_debug_print(" SendARP   Error:%d\n", EHOSTUNREACH);
        return 0;
    }
    snprintf(szMac, 256, "%02x:%02x:%02x:%02x:%02x:%02x", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
    cv_debug_print("GetMacAddr:%s by IpAddr", szMac);
    return 0;
}
