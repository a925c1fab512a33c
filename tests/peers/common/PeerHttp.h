// The bits of HTTP the test peers speak: the head of a request, a value of its
// query, whole sends. Blocking sockets, bounded waits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace peerclips {

// Reads up to the blank line after the head (at most 8 KiB, waiting at most
// limitMs in all). The request target ("/path?query"), or "" when no GET head came.
std::string ReadGetTarget(int fd, int limitMs, std::string *rawHead = nullptr);
// The value of name in the target's query, or def.
std::string QueryValue(const std::string &target, const std::string &name, const std::string &def = "");
bool SendAll(int fd, const void *data, size_t length);
bool SendAll(int fd, const std::string &text);

} // namespace peerclips
