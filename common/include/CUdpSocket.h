// The thin IPv4 UDP socket of the client/server protocol, and the neighbour
// lookup that finds a LAN host's hardware address.
#ifndef CUDPSOCKET_H
#define CUDPSOCKET_H

#include <stdint.h>

#include <list>
#include <mutex>
#include <unordered_map>

// One thread may receive while others send. The only shared state is the table
// of the local addresses senders asked on, under its own lock; the socket calls
// themselves take no lock. Close must not run while another thread is inside
// RecvFrom: owners stop their receiving thread first.
//
// The socket is bound to every local address, yet a reply must leave from the
// address its request was sent to: peers tell servers apart by the reply's
// source, and one machine may hold several servers or one server several
// addresses. So RecvFrom notes each sender's local address and SendTo to that
// sender gives it as the source.
class CUdpSocket {
public:
    CUdpSocket();
    ~CUdpSocket();

    CUdpSocket(const CUdpSocket &) = delete;
    CUdpSocket &operator=(const CUdpSocket &) = delete;

    // Kept for callers written against a socket library that must be started;
    // there is nothing to start here. Both return 0.
    static int InitWinsock();
    static int CleanupWinsock();

    // Binds a new socket to every local address at nPort (host order). No
    // address reuse: a taken port fails, and the caller may try another port
    // on the same object. 0, or -1.
    int Bind(int nPort);

    // Closes the socket when there is one; returns 0.
    int Close();

    // Allows sending to broadcast addresses. 0, or -1 without a socket.
    int EnableBroadcast();

    // Joins a group (dotted IPv4) on the interface the route to the group
    // names. 0, or -1 without a socket or when the system refuses.
    int JoinMulticastGroup(const char *szGroup);

    // Waits at most nWaitMs (50 by default, 0 not at all) for one datagram.
    // Its length (0 when none came), or -1 without a socket, on a receive
    // error, or when the datagram was longer than nBufSize (it is dropped).
    // szFromAddr (32 bytes) and pnFromPort get the sender's dotted address and
    // host-order port; either may be NULL. The address the datagram was sent
    // to is noted for replies to that sender (see SendTo).
    int RecvFrom(void *pBuf, int nBufSize, char *szFromAddr, int *pnFromPort, int nWaitMs = 50);

    // Sends one datagram. szAddr is a dotted address or a host name (first
    // IPv4 address); NULL or empty means 255.255.255.255, which needs
    // EnableBroadcast. 0, or -1 without a socket, when the name does not
    // resolve, or when the send fails. A datagram to an address and port that
    // RecvFrom last heard from leaves from the local address that sender
    // asked on; broadcast and other destinations leave from the address the
    // system picks.
    int SendTo(const char *szAddr, int nPort, const void *pData, int nLen);

    // 1 once a Bind has succeeded; closing does not reset it.
    int IsOpened() const { return m_bOpened; }

private:
    // Called from RecvFrom: remembers that sender asked on local (all three in
    // network order).
    void NoteLocalAddress(uint32_t addr, uint16_t port, uint32_t local);
    // Called from SendTo: the local address addr:port asked on, 0 when unknown.
    uint32_t LocalAddressFor(uint32_t addr, uint16_t port);
    void ForgetLocalAddress(uint32_t addr, uint16_t port);
    void ForgetAllLocalAddresses();

    struct AskedOn {
        uint64_t sender;                    // address << 16 | port, network order
        uint32_t local;
    };

    int m_bOpened;
    int m_hSocket;                          // -1: no socket (0 is a valid descriptor)
    int m_nPort;                            // of the last successful Bind

    // Guards the two below; held only around table work, never across a
    // system call.
    std::mutex m_AskedOnLock;
    // Most recently heard sender first; at most 1024 entries (kMaxAskedOn), so a
    // flood of strangers cannot grow it.
    std::list<AskedOn> m_AskedOn;
    std::unordered_map<uint64_t, std::list<AskedOn>::iterator> m_AskedOnIndex;
};

// Writes the hardware address of szIpAddr (dotted IPv4) as
// "%02x:%02x:%02x:%02x:%02x:%02x" into szMac (256 bytes), read from the
// neighbour table after a datagram to the host's discard port has made the
// system resolve it. Waits about a second at most. When there is no entry the
// output stays untouched. Returns 0.
int GetMacAddr(char *szMac, const char *szIpAddr);

#endif
