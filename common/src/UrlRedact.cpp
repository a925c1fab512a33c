#include "UrlRedact.h"

#include <cstring>
#include <vector>

namespace {

bool HostChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
           c == '_' || c == '%';
}

bool EndsAuthority(const std::string &text, size_t at)
{
    return at >= text.size() || text[at] == '/' || text[at] == '?' || text[at] == '#';
}

// The end of a host with its optional port starting at from: a name or address,
// or an IPv6 address in brackets, then ":digits". npos when there is no host
// there or something other than the end, '/', '?' or '#' follows it.
// *hasPort tells whether a ':' followed the host.
size_t HostEnd(const std::string &text, size_t from, bool *hasPort = nullptr)
{
    size_t at = from;
    if (at < text.size() && text[at] == '[') {
        size_t close = text.find(']', at);
        if (close == std::string::npos)
            return std::string::npos;
        for (size_t i = at + 1; i < close; ++i)
            if (!HostChar(text[i]) && text[i] != ':')
                return std::string::npos;
        at = close + 1;
    } else {
        while (at < text.size() && HostChar(text[at]))
            ++at;
        if (at == from)
            return std::string::npos;
    }
    if (hasPort)
        *hasPort = at < text.size() && text[at] == ':';
    if (at < text.size() && text[at] == ':') {
        ++at;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9')
            ++at;
    }
    return EndsAuthority(text, at) ? at : std::string::npos;
}

// Where the user information ends (the position of its '@'), or npos.
size_t UserInfoEnd(const std::string &text, size_t start)
{
    // Every '@' that a host follows could end the user information; one that
    // lies in the query or fragment behind the previous such host cannot.
    size_t end = std::string::npos;
    for (size_t at = text.find('@', start); at != std::string::npos; at = text.find('@', at + 1)) {
        if (HostEnd(text, at + 1) == std::string::npos)
            continue;
        if (end != std::string::npos) {
            size_t hostEnd = HostEnd(text, end + 1);
            if (text.find_first_of("?#", hostEnd) < at)
                break;
        }
        end = at;
    }
    if (end == std::string::npos)
        return end;
    // A plain host in front of the first '/' (no user, no ':') means the '@'s
    // belong to the path. A host with a port could also be a user with a
    // numeric password holding '/': the cut is taken then.
    bool hasPort = false;
    size_t first = HostEnd(text, start, &hasPort);
    if (first != std::string::npos && first <= end && !hasPort)
        return std::string::npos;
    return end;
}

// Masks the values of the credential words of a query.
void MaskQueryWords(std::string *text, size_t from)
{
    size_t query = text->find('?', from);
    if (query == std::string::npos)
        return;
    for (const char *key : {"user=", "pwd=", "password=", "passwd="}) {
        size_t len = strlen(key);
        size_t pos = query;
        while ((pos = text->find(key, pos)) != std::string::npos) {
            char before = (*text)[pos - 1];
            if (before != '?' && before != '&') {
                pos += len;
                continue;
            }
            size_t valueStart = pos + len;
            size_t valueEnd = text->find_first_of("&#", valueStart);
            if (valueEnd == std::string::npos)
                valueEnd = text->size();
            text->replace(valueStart, valueEnd - valueStart, "***");
            pos = valueStart + 3;
        }
    }
}

} // namespace

std::string RedactUrl(const std::string &url)
{
    std::string text = url;
    size_t scheme = text.find("://");
    if (scheme == std::string::npos)
        return text;
    size_t start = scheme + 3;
    size_t at = UserInfoEnd(text, start);
    if (at != std::string::npos)
        text.erase(start, at + 1 - start);
    MaskQueryWords(&text, start);
    return text;
}

std::string RedactUrl(const char *url)
{
    return url ? RedactUrl(std::string(url)) : std::string();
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
        // The URL starts at its scheme's first letter and ends at white space or a quote.
        size_t begin = scheme;
        while (begin > pos && ((text[begin - 1] >= 'a' && text[begin - 1] <= 'z') ||
                               (text[begin - 1] >= 'A' && text[begin - 1] <= 'Z')))
            --begin;
        size_t end = text.find_first_of(" \t\r\n'\"<>", scheme + 3);
        if (end == std::string::npos)
            end = text.size();
        out += text.substr(pos, begin - pos);
        out += RedactUrl(text.substr(begin, end - begin));
        pos = end;
    }
    return out;
}
