/*
 * Percent-encodes text byte by byte with upper-case hex digits, either sparing letters, digits and
 * four marks or escaping every byte.
 */
#include "UrlEncode.h"

namespace {
const char kHex[] = "0123456789ABCDEF";
}

std::string PercentEncode(const std::string &text)
{
    std::string out;
    out.reserve(text.size() * 3);
    // The unsigned type keeps the table index within 0 to 15: byte 0xC3 gives 12 and 3, so "%C3".
    for (unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~') {
            out.push_back(char(c));
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
        }
    }
    return out;
}

std::string PercentEncodeEveryByte(const std::string &text)
{
    std::string out;
    out.reserve(text.size() * 3);
    for (unsigned char c : text) {
        out.push_back('%');
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 15]);
    }
    return out;
}
