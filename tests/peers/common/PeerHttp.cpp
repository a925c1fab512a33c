/*
 * Small blocking helpers for a peer that answers HTTP on a connected socket: one reads a request
 * head and extracts its target, one looks up query values in that target, and the senders write
 * the reply. The caller keeps ownership of the descriptor.
 */
#include "PeerHttp.h"

#include <poll.h>
#include <sys/socket.h>

#include <chrono>
#include <sstream>

namespace peerclips {

std::string ReadGetTarget(int fd, int limitMs, std::string *rawHead)
{
    using Clock = std::chrono::steady_clock;
    // One deadline covers the whole head, so a client sending a byte at a time cannot extend it.
    const auto end = Clock::now() + std::chrono::milliseconds(limitMs);
    std::string head;
    char buf[2048];
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 8192) {
        int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count());
        pollfd p{fd, POLLIN, 0};
        if (left <= 0 || poll(&p, 1, left) <= 0)
            return "";
        ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
            return "";
        head.append(buf, size_t(n));
    }
    if (rawHead)
        *rawHead = head;
    std::istringstream line(head.substr(0, head.find("\r\n")));
    std::string method, target;
    line >> method >> target;
    return method == "GET" ? target : "";
}

// The first matching pair wins and its value is returned undecoded: "n" in "/v?kind=h264&n=2"
// gives "2", while "n=" gives an empty string, not def.
std::string QueryValue(const std::string &target, const std::string &name, const std::string &def)
{
    size_t q = target.find('?');
    if (q == std::string::npos)
        return def;
    std::istringstream in(target.substr(q + 1));
    std::string pair;
    while (std::getline(in, pair, '&')) {
        size_t eq = pair.find('=');
        if (eq != std::string::npos && pair.compare(0, eq, name) == 0 && eq == name.size())
            return pair.substr(eq + 1);
    }
    return def;
}

bool SendAll(int fd, const void *data, size_t length)
{
    const uint8_t *p = static_cast<const uint8_t *>(data);
    while (length > 0) {
        // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a closed
        // connection into an error return instead of SIGPIPE.
        ssize_t n = send(fd, p, length, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        p += n;
        length -= size_t(n);
    }
    return true;
}

bool SendAll(int fd, const std::string &text)
{
    return SendAll(fd, text.data(), text.size());
}

} // namespace peerclips
