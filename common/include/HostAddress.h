// This computer's IPv4 addresses and name resolution for the two programs.
// The host name's own lookup gives 127.0.1.1 or 127.0.0.1 on Debian, so the
// address comes from the interfaces.
#ifndef HOSTADDRESS_H
#define HOSTADDRESS_H

#include <atomic>
#include <string>

// The first IPv4 address of an interface that is up and not loopback, as
// dotted text; with allowLoopback a loopback address when there is no other.
// "" when there is none.
std::string FirstHostAddress(bool allowLoopback);

// Waits for this computer's address: up to tries looks at the interfaces,
// 100 ms apart (the first at once). 1 with the address in *address, 0 when
// none came or stop was set meanwhile. Both programs call it at start,
// before their databases.
int WaitForNetWork(int tries, bool allowLoopback, std::string *address, const std::atomic<bool> *stop = nullptr);

// True for a dotted IPv4 address of 127.0.0.0/8.
bool IsLoopbackAddress(const char *address);

// True when the dotted IPv4 address is loopback or one of this computer's
// interface addresses (interfaces that are down included).
bool IsThisHostAddress(const char *address);

// A dotted IPv4 address stays as it is; any other non-empty text is looked up
// as a host name and its first IPv4 address given. "" when it does not
// resolve or is empty. May block in the system's resolver: never call it
// under a lock that other threads wait for.
std::string ResolveIPv4(const char *nameOrAddress);

#endif
