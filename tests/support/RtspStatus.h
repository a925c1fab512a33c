// Answers of the RTSP server for tests: the status of its reply to OPTIONS
// (curl) or to DESCRIBE of a name with credentials (ffprobe, which answers the
// digest challenge itself); 200 when ffprobe read the stream, 0 when nothing
// answered.
#pragma once

#include <stdlib.h>

#include <chrono>
#include <string>

#include "TestSupport.h"

namespace testsupport {

inline int RtspStatus(const std::string &method, int port, const std::string &name, const std::string &user = "",
                      const std::string &password = "")
{
    std::string out;
    if (method == "OPTIONS") {
        testsupport::RunCommand({"curl", "-s", "-i", "--max-time", "10",
                                 "rtsp://127.0.0.1:" + std::to_string(port) + "/" + name},
                                &out, std::chrono::seconds(20));
        size_t at = out.rfind("RTSP/1.0 ");
        return at == std::string::npos ? 0 : atoi(out.c_str() + at + 9);
    }
    std::string url = "rtsp://" + user + ":" + password + "@127.0.0.1:" + std::to_string(port) + "/" + name;
    int rc = testsupport::RunCommand({"ffprobe", "-v", "error", "-rtsp_transport", "tcp", "-timeout", "10000000", url},
                                     &out, std::chrono::seconds(20));
    if (rc == 0)
        return 200;
    size_t at = out.find("failed: ");
    return at == std::string::npos ? 0 : atoi(out.c_str() + at + 8);
}

} // namespace testsupport
