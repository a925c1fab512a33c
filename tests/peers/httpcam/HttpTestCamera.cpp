/*
 * Launches the httpcam program with two video clips and three audio clips and builds stream URLs
 * from the port it reports. The port is 0 before a successful Start and after Stop, so URLs have
 * to be made in between, and made again after a restart.
 */
#include "HttpTestCamera.h"

#include <chrono>

namespace httptest {

using namespace std::chrono_literals;
using peerclips::AudioKind;
using peerclips::VideoKind;

HttpTestCamera::HttpTestCamera() = default;

HttpTestCamera::~HttpTestCamera() = default;

std::string HttpTestCamera::Program()
{
    return HTTPCAM_PROGRAM;
}

bool HttpTestCamera::Start(const peerclips::ClipSet &clips)
{
    const std::vector<std::string> argv = {Program(),
                                           "--clip", "h264=" + clips.Path(VideoKind::H264) + ":640x360:25",
                                           "--clip", "h265=" + clips.Path(VideoKind::H265) + ":480x270:25",
                                           "--audio", "aac=" + clips.Path(AudioKind::Aac),
                                           "--audio", "mulaw=" + clips.Path(AudioKind::Mulaw),
                                           "--audio", "alaw=" + clips.Path(AudioKind::Alaw)};
    // The port is looked up only after READY was seen; httpcam prints PORT ahead of READY, so the
    // number is there by then.
    port_ = process_.Start(argv, "READY", 20s) ? process_.Number("PORT") : 0;
    return port_ > 0;
}

void HttpTestCamera::Stop()
{
    process_.Stop();
    port_ = 0;
}

std::string HttpTestCamera::Url(const std::string &video, int audioType, const std::string &fault, int after) const
{
    std::string url = "http://127.0.0.1:" + std::to_string(port_) + "/stream?video=" + video +
                      "&audio=" + std::to_string(audioType);
    // The frame number matters only to a fault, so it is left out without one. Url("h265", 1,
    // "oversize") ends in "video=h265&audio=1&fault=oversize&after=25".
    if (!fault.empty())
        url += "&fault=" + fault + "&after=" + std::to_string(after);
    return url;
}

} // namespace httptest
