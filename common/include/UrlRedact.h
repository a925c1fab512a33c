// URLs as they may appear in a log line: the user information is removed, so
// that no camera or server password reaches a log, and the credential words of
// a query ("user=", "pwd=", ...) are masked. The one place for this in every
// program and library.
#ifndef COMMON_URL_REDACT_H
#define COMMON_URL_REDACT_H

#include <string>

// "rtsp://u:p@host:554/x" -> "rtsp://host:554/x". The user information ends at
// the last '@' before the path: the last '@' that a host (a name, an address,
// or an IPv6 address in brackets, with an optional port) follows, unless that
// '@' lies in the query or fragment of an earlier such host. A raw password may
// therefore hold '@', '/', ':' or '?' and is removed whole; where the text
// allows two readings the longer cut is taken (a path holding '@' behind user
// information is shortened, a password is never shown). Text without "://" is
// returned as it is; NULL gives "".
std::string RedactUrl(const char *url);
std::string RedactUrl(const std::string &url);

// Any text (a library's log line): every URL in it, up to white space or a
// quote, redacted as above.
std::string RedactText(const std::string &text);

#endif
