// Which local IPv4 address a SIP message names: the source address of the
// route to its peer. Plain socket calls, no SIP stack.
#ifndef VOIPLINK_LOCAL_ADDRESS_H
#define VOIPLINK_LOCAL_ADDRESS_H

#include <string>
#include <vector>

namespace voiplink {

// The numeric IPv4 form of host (a name through the system resolver, so
// /etc/hosts counts). Empty when it does not resolve.
std::string ResolveIPv4(const std::string &host);
// The source address the kernel would use towards peer; empty when no route.
std::string RouteSourceAddress(const std::string &peer);
// The address of the default route; else the first IPv4 address of an up
// interface that is not loopback; else 127.0.0.1 when loopback is up.
// Empty when the machine has no IPv4 address at all.
std::string DefaultLocalAddress();
// Every IPv4 address of an up interface, loopback included, first the given
// one (when it is among them).
std::vector<std::string> LocalAddresses(const std::string &first);

// Marks the IPv4 UDP sockets of this process bound to port close-on-exec:
// the SIP stack opens its sockets without it, and a program the process
// starts would otherwise hold the port after the stack let it go.
void MarkPortCloseOnExec(int port);
void MarkCloseOnExec(int fd);

} // namespace voiplink

#endif
