// Receiving in the UDP tests: RecvFrom waits 50 ms at a time, a test waits longer.
#pragma once

#include "CUdpSocket.h"

#include <chrono>

// Receives for up to limit; the first non-zero result (0 when nothing came).
inline int RecvWithin(CUdpSocket &s, void *buf, int size, char *from, int *port,
                      std::chrono::milliseconds limit = std::chrono::milliseconds(2000))
{
    auto end = std::chrono::steady_clock::now() + limit;
    int n = 0;
    while (n == 0 && std::chrono::steady_clock::now() < end)
        n = s.RecvFrom(buf, size, from, port);
    return n;
}
