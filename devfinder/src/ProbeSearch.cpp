/*
 * Carries a WS-Discovery exchange over one gSOAP context. Send sets the context up, puts
 * SendWithProbe in place of its send function and has wsddapi serialise a Probe; the hook passes
 * that on and adds the hand-written one. Receive then reads one message per call and hands out its
 * entries as ProbeMatch copies. The static hooks find the object through soap->user, so Send or
 * Feed must set it before any traffic.
 */
#include "ProbeSearch.h"

#include <arpa/inet.h>
#include <string.h>

#include "ProbeMessage.h"
#include "cv_common.h"
#include "wsddapi.h"

namespace devfinder {

namespace {
const char kGroup[] = "soap.udp://239.255.255.250:3702";
}

ProbeSearch::ProbeSearch() : m_pSoap(nullptr), m_pLibrarySend(nullptr), m_bFeeding(false), m_LastError(0)
{
    memset(&m_Interface, 0, sizeof m_Interface);
}

ProbeSearch::~ProbeSearch()
{
    Reset();
}

void ProbeSearch::Reset()
{
    if (!m_pSoap)
        return;
    // The order matters: C++ objects first, then the remaining managed data, then the context that
    // owns both.
    soap_destroy(m_pSoap);
    soap_end(m_pSoap);
    soap_free(m_pSoap);
    m_pSoap = nullptr;
}

int ProbeSearch::SendWithProbe(struct soap *soap, const char *data, size_t size)
{
    ProbeSearch *self = static_cast<ProbeSearch *>(soap->user);
    // Output that is not UDP, or has no peer address set, passes through unchanged.
    if (!(soap->omode & SOAP_IO_UDP) || soap->peerlen == 0)
        return self->m_pLibrarySend(soap, data, size);
    // gSOAP's own Probe first (its result does not decide), then ours, which
    // names the type: some devices answer only a Probe that does.
    self->m_pLibrarySend(soap, data, size);
    std::string id = NewMessageId();
    // Noted before sending, so the list also holds the id of a Probe whose send fails.
    self->m_MessageIds.push_back(id);
    std::string probe = HandWrittenProbe(id);
    cv_debug_print("%s", probe.c_str());
    // This result goes back to gSOAP, so the hand-written Probe decides whether the send
    // succeeded.
    return self->m_pLibrarySend(soap, probe.data(), probe.size());
}

bool ProbeSearch::Send(const LocalAddress &from, int timeoutSeconds, const std::string &endpoint)
{
    // A repeated Send starts on a new context, while m_MessageIds goes on growing.
    Reset();
    m_bFeeding = false;
    m_pSoap = soap_new1(SOAP_IO_UDP);
    if (!m_pSoap)
        return false;
    soap_set_namespaces(m_pSoap, namespaces);
    soap_register_plugin(m_pSoap, soap_wsa);
    m_pSoap->user = this;
    m_pSoap->recv_timeout = timeoutSeconds;
    m_pSoap->send_timeout = timeoutSeconds;
    m_pSoap->connect_timeout = timeoutSeconds;
    // Out of this address's interface, and the answers back to it.
    m_Interface = from.addr;
    // gSOAP keeps only the pointer, so the address lives in a member and not in a local variable;
    // the same holds for m_ClientAddr below.
    m_pSoap->ipv4_multicast_if = reinterpret_cast<char *>(&m_Interface);
    // A TTL of 1 keeps the Probes on the local link.
    m_pSoap->ipv4_multicast_ttl = 1;
    m_ClientAddr = from.address;
    m_pSoap->client_addr = m_ClientAddr.c_str();
    // Saved before the hook is installed; the other way round the hook would call itself without
    // end.
    m_pLibrarySend = m_pSoap->fsend;
    m_pSoap->fsend = SendWithProbe;
    std::string id = NewMessageId();
    m_MessageIds.push_back(id);
    // Types and scopes are empty here, so this Probe is open to any kind of device.
    int rc = soap_wsdd_Probe(m_pSoap, SOAP_WSDD_ADHOC, SOAP_WSDD_TO_TS, endpoint.empty() ? kGroup : endpoint.c_str(),
                             id.c_str(), nullptr, "", "", nullptr);
    if (rc != SOAP_OK) {
        m_LastError = m_pSoap->error;
        return false;
    }
    return true;
}

int ProbeSearch::Socket() const
{
    return m_pSoap && soap_valid_socket(m_pSoap->socket) ? (int)m_pSoap->socket : -1;
}

size_t ProbeSearch::ReadFed(struct soap *soap, char *buffer, size_t size)
{
    ProbeSearch *self = static_cast<ProbeSearch *>(soap->user);
    // Hands over at most size bytes and drops them, so a long datagram arrives over several calls
    // and 0 marks its end.
    size_t n = self->m_Fed.size() < size ? self->m_Fed.size() : size;
    memcpy(buffer, self->m_Fed.data(), n);
    self->m_Fed.erase(0, n);
    return n;
}

void ProbeSearch::Feed(const char *data, size_t size, const std::string &from)
{
    // Works without a Send before it: the context made here has no send hook and is only read
    // from.
    if (!m_pSoap) {
        m_pSoap = soap_new1(SOAP_IO_UDP);
        soap_set_namespaces(m_pSoap, namespaces);
        soap_register_plugin(m_pSoap, soap_wsa);
        m_pSoap->user = this;
    }
    m_pSoap->frecv = ReadFed;
    m_Fed.assign(data, size);
    m_FedFrom = from;
    m_bFeeding = true;
}

int ProbeSearch::Receive(const std::function<void(const ProbeMatch &)> &each)
{
    if (!m_pSoap)
        return 0;
    struct __wsdd__ProbeMatches res;
    soap_default___wsdd__ProbeMatches(m_pSoap, &res);
    int rc = soap_recv___wsdd__ProbeMatches(m_pSoap, &res);
    int received = 0;
    if (rc == SOAP_OK) {
        received = 1;
        std::string from = m_FedFrom;
        // The socket's peer is the sender of a real message; a fed one has no peer, so the address
        // given to Feed stands.
        if (!m_bFeeding && m_pSoap->peer.addr.sa_family == AF_INET) {
            char text[INET_ADDRSTRLEN] = {0};
            inet_ntop(AF_INET, &m_pSoap->peer.in.sin_addr, text, sizeof text);
            from = text;
        }
        const wsdd__ProbeMatchesType *matches = res.wsdd__ProbeMatches;
        // A ProbeMatches without entries still counts as received; each is then not called.
        for (int i = 0; matches && matches->ProbeMatch && i < matches->__sizeProbeMatch; i++) {
            const wsdd__ProbeMatchType &entry = matches->ProbeMatch[i];
            ProbeMatch m;
            m.xaddrs = entry.XAddrs ? entry.XAddrs : "";
            m.endpoint = entry.wsa__EndpointReference.Address ? entry.wsa__EndpointReference.Address : "";
            m.types = entry.Types ? entry.Types : "";
            m.hasScopes = entry.Scopes && entry.Scopes->__item;
            m.scopes = m.hasScopes ? entry.Scopes->__item : "";
            m.from = from;
            each(m);
        }
    } else {
        m_LastError = m_pSoap->error;
    }
    // Frees the parsed message only after its entries were copied and handed out. The context
    // stays for the next Receive.
    soap_destroy(m_pSoap);
    soap_end(m_pSoap);
    return received;
}

} // namespace devfinder
