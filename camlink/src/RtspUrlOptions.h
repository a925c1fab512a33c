// RTSP URLs may end in a transport choice ("?tcp", "?udp", "?http", "?multicast",
// also among other options: "?a=1&tcp"). FFmpeg 5.1 no longer reads these from
// the URL, so the engine takes them off and passes FFmpeg's rtsp_transport option.
#pragma once

#include <string>

namespace camlink {

struct RtspUrlOptions {
    std::string url;        // the URL without the transport words
    std::string transport;  // "tcp", "udp", "http", "udp_multicast" or "" (FFmpeg's default)
};

RtspUrlOptions SplitRtspUrlOptions(const std::string &url);

} // namespace camlink
