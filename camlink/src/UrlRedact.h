// Log text of a URL: the user information ("user:password@") is removed so that
// no credential reaches a log line.
#pragma once

#include <string>

namespace camlink {

// "rtsp://u:p@host:554/x" -> "rtsp://host:554/x". Everything between "://" and the
// last '@' before the query is dropped, so a password holding '/' or '@' is removed
// whole; text without "://" is returned as it is.
std::string RedactUrl(const char *url);

// Any text (a library's log line): the user information of every URL in it is
// removed; a URL ends at white space or a quote.
std::string RedactText(const std::string &text);

} // namespace camlink
