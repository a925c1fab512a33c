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
    size_t at = text.rfind('@', end == std::string::npos ? std::string::npos : end - 1);
    if (at == std::string::npos || at < start)
        return text;
    return text.substr(0, start) + text.substr(at + 1);
}

} // namespace camlink
