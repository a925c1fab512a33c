/*
 * Cuts the user information out of URLs: RedactUrl treats its whole input as one URL, RedactText
 * walks through running text and treats each URL it meets.
 */
#include "UrlRedact.h"

#include <cstring>

namespace camlink {

std::string RedactUrl(const char *url)
{
    if (!url)
        return "";
    std::string text(url);
    size_t scheme = text.find("://");
    if (scheme == std::string::npos)
        return text;
    size_t start = scheme + 3;
    size_t end = text.find_first_of("?#", start);
    // Searching back from before the query keeps an '@' in a parameter, as in "?to=a@b", from
    // being taken for the end of the user information.
    size_t at = text.rfind('@', end == std::string::npos ? std::string::npos : end - 1);
    // An '@' before the scheme does not count.
    if (at == std::string::npos || at < start)
        return text;
    return text.substr(0, start) + text.substr(at + 1);
}

std::string RedactText(const std::string &text)
{
    std::string out;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t scheme = text.find("://", pos);
        if (scheme == std::string::npos) {
            out += text.substr(pos);
            break;
        }
        size_t start = scheme + 3;
        size_t end = text.find_first_of(" \t\r\n'\"<>", start);
        if (end == std::string::npos)
            end = text.size();
        size_t stop = text.find_first_of("?#", start);
        if (stop == std::string::npos || stop > end)
            stop = end;
        size_t at = stop > start ? text.rfind('@', stop - 1) : std::string::npos;
        out += text.substr(pos, start - pos);
        if (at != std::string::npos && at >= start)
            pos = at + 1;
        else
            pos = start;
        out += text.substr(pos, end - pos);
        // end lies at least three characters past the old pos, so the loop always advances.
        pos = end;
    }
    return out;
}

} // namespace camlink
