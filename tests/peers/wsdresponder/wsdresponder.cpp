// A WS-Discovery responder on gSOAP's wsddapi for the device search tests.
//
//   wsdresponder --config FILE --log FILE
//
// It listens on 239.255.255.250:3702 of its network namespace and answers
// every Probe with one ProbeMatches message per "from" group of the
// configuration, sent from that group's own address, as devices on separate
// hosts do:
//
//   from 10.77.0.11
//   match <endpoint> TAB <types> TAB <scopes> TAB <service addresses>
//   ...
//
// An entry is offered when the Probe asks for no type or for one of the
// entry's types (by local name). A Probe whose MessageID was seen before is
// dropped, as receivers are allowed to. The log gets one line per Probe:
// "PROBE <MessageID> <types or -> <sender>" or "REPEAT <MessageID> ...".
// "READY" goes to standard output once it listens; SIGTERM ends it.
#include <arpa/inet.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "wsddapi.h"

namespace {

struct Entry {
    std::string endpoint, types, scopes, xaddrs;
};
struct Group {
    std::string from;
    std::vector<Entry> entries;
};

std::vector<Group> g_Groups;
std::set<std::string> g_Seen;
std::string g_LogPath;
volatile sig_atomic_t g_Stop = 0;

void Log(const std::string &line)
{
    std::ofstream out(g_LogPath, std::ios::app);
    out << line << "\n";
}

std::vector<std::string> Words(const std::string &text)
{
    std::vector<std::string> words;
    std::istringstream in(text);
    std::string w;
    while (in >> w)
        words.push_back(w);
    return words;
}

std::string LocalName(const std::string &qname)
{
    size_t colon = qname.rfind(':');
    return colon == std::string::npos ? qname : qname.substr(colon + 1);
}

bool Offered(const Entry &entry, const char *types)
{
    std::vector<std::string> wanted = Words(types ? types : "");
    if (wanted.empty())
        return true;
    for (const std::string &have : Words(entry.types))
        for (const std::string &want : wanted)
            if (LocalName(have) == LocalName(want))
                return true;
    return false;
}

bool LoadConfig(const std::string &path)
{
    std::ifstream in(path);
    if (!in)
        return false;
    std::string line;
    while (std::getline(in, line)) {
        if (line.compare(0, 5, "from ") == 0) {
            g_Groups.push_back(Group{line.substr(5), {}});
        } else if (line.compare(0, 6, "match ") == 0 && !g_Groups.empty()) {
            std::vector<std::string> f;
            std::istringstream parts(line.substr(6));
            std::string field;
            while (std::getline(parts, field, '\t'))
                f.push_back(field);
            f.resize(4);
            g_Groups.back().entries.push_back(Entry{f[0], f[1], f[2], f[3]});
        }
    }
    return !g_Groups.empty();
}

void OnStop(int)
{
    g_Stop = 1;
}

} // namespace

soap_wsdd_mode wsdd_event_Probe(struct soap *soap, const char *MessageID, const char *, const char *Types,
                                const char *, const char *, struct wsdd__ProbeMatchesType *)
{
    char peer[INET_ADDRSTRLEN] = {0};
    inet_ntop(AF_INET, &soap->peer.in.sin_addr, peer, sizeof peer);
    int peerPort = ntohs(soap->peer.in.sin_port);
    std::string id = MessageID ? MessageID : "";
    std::string what = id + " " + (Types && *Types ? Types : "-") + " " + peer;
    if (!g_Seen.insert(id).second) {
        Log("REPEAT " + what);
        return SOAP_WSDD_ADHOC;
    }
    Log("PROBE " + what);
    std::string to = "soap.udp://" + std::string(peer) + ":" + std::to_string(peerPort);
    for (const Group &group : g_Groups) {
        struct soap *out = soap_new1(SOAP_IO_UDP);
        soap_set_namespaces(out, namespaces);
        soap_register_plugin(out, soap_wsa);
        out->client_addr = group.from.c_str();   // the answer comes from the device's own address
        struct wsdd__ProbeMatchesType matches;
        soap_wsdd_init_ProbeMatches(out, &matches);
        for (const Entry &e : group.entries)
            if (Offered(e, Types))
                soap_wsdd_add_ProbeMatch(out, &matches, e.endpoint.c_str(), e.types.empty() ? nullptr : e.types.c_str(),
                                         e.scopes.empty() ? nullptr : e.scopes.c_str(), nullptr,
                                         e.xaddrs.empty() ? nullptr : e.xaddrs.c_str(), 1);
        if (matches.__sizeProbeMatch > 0 &&
            soap_wsdd_ProbeMatches(out, to.c_str(), soap_wsa_rand_uuid(out), MessageID, nullptr, &matches) != SOAP_OK)
            Log("SENDFAIL " + group.from + " " + std::to_string(out->error));
        soap_destroy(out);
        soap_end(out);
        soap_free(out);
    }
    return SOAP_WSDD_ADHOC;
}

void wsdd_event_Hello(struct soap *, unsigned int, const char *, unsigned int, const char *, const char *,
                      const char *, const char *, const char *, const char *, const char *, unsigned int)
{
}
void wsdd_event_Bye(struct soap *, unsigned int, const char *, unsigned int, const char *, const char *, const char *,
                    const char *, const char *, const char *, const char *, unsigned int *)
{
}
void wsdd_event_ProbeMatches(struct soap *, unsigned int, const char *, unsigned int, const char *, const char *,
                             struct wsdd__ProbeMatchesType *)
{
}
soap_wsdd_mode wsdd_event_Resolve(struct soap *, const char *, const char *, const char *,
                                  struct wsdd__ResolveMatchType *)
{
    return SOAP_WSDD_ADHOC;
}
void wsdd_event_ResolveMatches(struct soap *, unsigned int, const char *, unsigned int, const char *, const char *,
                               struct wsdd__ResolveMatchType *)
{
}

int main(int argc, char **argv)
{
    std::string config;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (strcmp(argv[i], "--config") == 0)
            config = argv[i + 1];
        else if (strcmp(argv[i], "--log") == 0)
            g_LogPath = argv[i + 1];
    }
    if (!LoadConfig(config) || g_LogPath.empty()) {
        fprintf(stderr, "usage: wsdresponder --config FILE --log FILE\n");
        return 2;
    }
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = OnStop;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);

    struct soap *soap = soap_new1(SOAP_IO_UDP);
    soap_set_namespaces(soap, namespaces);
    soap_register_plugin(soap, soap_wsa);
    soap->bind_flags = SO_REUSEADDR;
    if (!soap_valid_socket(soap_bind(soap, nullptr, 3702, 100))) {
        soap_print_fault(soap, stderr);
        return 1;
    }
    struct ip_mreq group;
    group.imr_multiaddr.s_addr = inet_addr("239.255.255.250");
    group.imr_interface.s_addr = htonl(INADDR_ANY);
    if (setsockopt(soap->master, IPPROTO_IP, IP_ADD_MEMBERSHIP, &group, sizeof group) != 0) {
        perror("join 239.255.255.250");
        return 1;
    }
    printf("READY\n");
    fflush(stdout);
    while (!g_Stop)
        soap_wsdd_listen(soap, 1);   // returns after a second without a message
    soap_destroy(soap);
    soap_end(soap);
    soap_free(soap);
    return 0;
}
