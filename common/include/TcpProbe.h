// Whether a TCP port takes a connection: a non-blocking connect that waits a
// bounded time. For the reachability tests of cameras and the database.
#ifndef TCP_PROBE_H
#define TCP_PROBE_H

// 1 when ip (dotted IPv4 text) and port took a connection within timeoutMs, 0
// when not (or ip is not such a text), -1 when no socket could be made. The
// connection is closed at once.
int TcpPortAnswers(const char *ip, int port, int timeoutMs);

#endif
