/*
 * Splits an RTSP URL's query at each '&', takes out the transport words and rebuilds the URL from
 * the rest in order.
 */
#include "RtspUrlOptions.h"

#include <vector>

namespace camlink {

RtspUrlOptions SplitRtspUrlOptions(const std::string &url)
{
    RtspUrlOptions out{url, ""};
    if (url.compare(0, 7, "rtsp://") != 0)
        return out;
    size_t q = url.rfind('?');
    if (q == std::string::npos)
        return out;
    std::vector<std::string> kept;
    size_t start = q + 1;
    // The last word leaves start at size + 1, which ends the loop; start == size is still valid
    // for substr and gives an empty word.
    while (start <= url.size()) {
        size_t end = url.find('&', start);
        if (end == std::string::npos)
            end = url.size();
        std::string word = url.substr(start, end - start);
        // If several transport words appear, the last one wins.
        if (word == "tcp" || word == "udp" || word == "http")
            out.transport = word;
        else if (word == "multicast")
            out.transport = "udp_multicast";
        else if (!word.empty())
            kept.push_back(word);
        start = end + 1;
    }
    out.url = url.substr(0, q);
    // "?a=1&tcp&b=2" becomes "?a=1&b=2"; with nothing kept, the '?' goes too.
    for (size_t i = 0; i < kept.size(); i++)
        out.url += (i == 0 ? "?" : "&") + kept[i];
    return out;
}

} // namespace camlink
