// One address's WS-Discovery exchange on gSOAP: a UDP context whose socket is
// bound to the local address, sends the Probe that wsddapi serialises and,
// from the context's send hook, the hand-written one to the multicast group,
// then receives ProbeMatches messages one at a time. Both Probes carry fresh
// MessageIDs. No threads; one object per search.
#ifndef DEVFINDER_PROBE_SEARCH_H
#define DEVFINDER_PROBE_SEARCH_H

#include <stddef.h>

#include <functional>
#include <string>
#include <vector>

#include "LocalInterfaces.h"
#include "ProbeMatchRules.h"

struct soap;

namespace devfinder {

class ProbeSearch {
public:
    ProbeSearch();
    ~ProbeSearch();
    ProbeSearch(const ProbeSearch &) = delete;
    ProbeSearch &operator=(const ProbeSearch &) = delete;

    // Opens a context for the address (receive time-out in seconds) and sends
    // both Probes to 239.255.255.250:3702 (endpoint replaces the group, for
    // tests). false when the send failed.
    bool Send(const LocalAddress &from, int timeoutSeconds, const std::string &endpoint = "");

    // Receives one message: 1 when it was a ProbeMatches (each entry handed to
    // each, in order), 0 on a time-out or anything else.
    int Receive(const std::function<void(const ProbeMatch &)> &each);

    // Makes the next Receive read this datagram instead of the socket (the
    // fuzz target and the parse tests).
    void Feed(const char *data, size_t size, const std::string &from);

    // The MessageIDs of the Probes sent so far.
    const std::vector<std::string> &MessageIds() const { return m_MessageIds; }
    // gSOAP's error of the last failed call.
    int LastError() const { return m_LastError; }
    // The socket the answers come in on (-1 before Send).
    int Socket() const;

private:
    void Reset();
    static int SendWithProbe(struct soap *soap, const char *data, size_t size);
    static size_t ReadFed(struct soap *soap, char *buffer, size_t size);

    struct soap *m_pSoap;
    int (*m_pLibrarySend)(struct soap *, const char *, size_t);
    struct in_addr m_Interface;
    std::string m_ClientAddr;
    std::vector<std::string> m_MessageIds;
    std::string m_Fed;
    std::string m_FedFrom;
    bool m_bFeeding;
    int m_LastError;
};

} // namespace devfinder

#endif
