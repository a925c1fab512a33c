// Percent-encoding of a value that goes into a URL (user information, a query
// value): every byte outside RFC 3986's unreserved set becomes %XX, so no
// value can end its field or change what the URL says. The one place for it.
#ifndef COMMON_URL_ENCODE_H
#define COMMON_URL_ENCODE_H

#include <string>

std::string PercentEncode(const std::string &text);
// Every byte as %XX, unreserved ones too: how the maker's camera CGI takes a
// password in its query.
std::string PercentEncodeEveryByte(const std::string &text);

#endif
