// Shared pieces of the RTSP server's end-to-end tests: one test camera per
// binary, a server on a free port with one user, and the client commands.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "LiveTransmit.h"
#include "RtspTestSource.h"
#include "StreamrelayNames.h"
#include "TestCamera.h"

namespace rtspe2e {

extern const char *const kUser;
extern const char *const kPassword;

// The camera of this test binary, started on first use.
testcam::TestCamera &Camera();

// A started server with kUser on a free port.
std::unique_ptr<CLiveTransmit> StartServer();

std::string Url(int port, const std::string &name, const std::string &user = kUser,
                const std::string &password = kPassword);

struct Run {
    int rc = -1;
    std::string output;
};
// ffmpeg decoding the URL for the seconds (-v error) into "-f null", or into
// the format extra names (to standard output); rc and what it printed.
Run FfmpegDecode(const std::string &url, const std::string &transport, int seconds,
                 const std::vector<std::string> &extra = {});
// ffprobe's codec names of the URL's streams, "video,audio" order as listed.
Run FfprobeCodecs(const std::string &url, const std::string &transport);

// Seconds of the CI size or of the full size (env RTSP_E2E_FULL=1).
bool FullSize();

} // namespace rtspe2e

namespace rtspe2e {

// A plain RTSP connection for requests that real clients would not send
// (a PLAY with a wrong password, a session id from another connection).
class RawRtsp {
public:
    explicit RawRtsp(int port);
    ~RawRtsp();
    bool ok() const { return fd_ >= 0; }
    struct Reply {
        int status = 0;
        std::string headers;
        std::string body;
        std::string Header(const std::string &name) const;
    };
    // Sends method uri with the extra header lines; with user set, answers the
    // last digest challenge seen on this connection.
    Reply Request(const std::string &method, const std::string &uri, const std::string &extra = "",
                  const std::string &user = "", const std::string &password = "");
    std::string realm, nonce;

private:
    int fd_ = -1;
    int cseq_ = 1;
};

} // namespace rtspe2e
