// Starts the HTTP frame-stream camera (httpcam) for a test with the H.264 and
// H.265 clips and the three audio kinds of a clip set, and hands out its URLs.
//
//   httptest::HttpTestCamera cam;
//   ASSERT_TRUE(cam.Start(clips)) << cam.error();
//   cam.Url("h265", 1, "oversize")   // http://127.0.0.1:PORT/stream?video=h265&audio=1&fault=oversize
//   cam.Freeze(); cam.Thaw(); cam.Kill();
#pragma once

#include <sys/types.h>

#include <string>

#include "PeerClips.h"
#include "PeerProcess.h"

namespace httptest {

class HttpTestCamera {
public:
    HttpTestCamera();
    ~HttpTestCamera();
    HttpTestCamera(const HttpTestCamera &) = delete;
    HttpTestCamera &operator=(const HttpTestCamera &) = delete;

    // The clips' sizes as MakeClips makes them (H.264 640x360, H.265 480x270, 25 fps).
    bool Start(const peerclips::ClipSet &clips);
    void Stop();
    bool Kill() { return process_.Kill(); }
    bool Freeze() { return process_.Freeze(); }
    bool Thaw() { return process_.Thaw(); }
    int port() const { return port_; }
    const std::string &error() const { return process_.error(); }
    std::string Log() const { return process_.Log(); }

    // audioType: -1 none, 1 AAC, 2 mu-law, 3 A-law; fault "" for none.
    std::string Url(const std::string &video, int audioType = -1, const std::string &fault = "",
                    int after = 25) const;

    static std::string Program();

private:
    peerclips::PeerProcess process_;
    int port_ = 0;
};

} // namespace httptest
