#include "HttpTestCamera.h"

#include <signal.h>

#include <chrono>
#include <sstream>

#include "TestSupport.h"

namespace httptest {

using namespace std::chrono_literals;
using peerclips::AudioKind;
using peerclips::VideoKind;

HttpTestCamera::HttpTestCamera() = default;

HttpTestCamera::~HttpTestCamera()
{
    Stop();
}

std::string HttpTestCamera::Program()
{
    return HTTPCAM_PROGRAM;
}

bool HttpTestCamera::Start(const peerclips::ClipSet &clips)
{
    Stop();
    dir_ = std::make_unique<testsupport::TempDir>("httpcam");
    child_ = std::make_unique<testsupport::ChildProcess>();
    std::vector<std::string> argv = {Program(),
                                     "--clip", "h264=" + clips.Path(VideoKind::H264) + ":640x360:25",
                                     "--clip", "h265=" + clips.Path(VideoKind::H265) + ":480x270:25",
                                     "--audio", "aac=" + clips.Path(AudioKind::Aac),
                                     "--audio", "mulaw=" + clips.Path(AudioKind::Mulaw),
                                     "--audio", "alaw=" + clips.Path(AudioKind::Alaw)};
    const std::string out = *dir_ / "stdout", err = *dir_ / "stderr";
    if (!child_->Start(argv, {{"ASAN_OPTIONS", "detect_leaks=0"}}, out, err)) {
        error_ = "cannot start " + Program();
        return false;
    }
    bool ready = testsupport::WaitFor(
        [&] {
            std::istringstream in(testsupport::ReadFile(out));
            std::string word;
            while (in >> word) {
                if (word == "PORT")
                    in >> port_;
                else if (word == "READY")
                    return true;
            }
            return !child_->Running();
        },
        20s);
    if (!ready || port_ <= 0) {
        error_ = "the HTTP test camera did not start: " + Log();
        Stop();
        return false;
    }
    return true;
}

void HttpTestCamera::Stop()
{
    if (child_ && child_->pid() > 0) {
        kill(child_->pid(), SIGCONT);
        child_->Stop(SIGTERM, 5s);
    }
    child_.reset();
    port_ = 0;
}

bool HttpTestCamera::Kill()
{
    if (!child_ || child_->pid() <= 0)
        return false;
    child_->Stop(SIGKILL, 5s);
    return true;
}

bool HttpTestCamera::Freeze()
{
    return child_ && child_->pid() > 0 && kill(child_->pid(), SIGSTOP) == 0;
}

bool HttpTestCamera::Thaw()
{
    return child_ && child_->pid() > 0 && kill(child_->pid(), SIGCONT) == 0;
}

std::string HttpTestCamera::Log() const
{
    if (!dir_)
        return "";
    return testsupport::ReadFile(*dir_ / "stdout") + testsupport::ReadFile(*dir_ / "stderr");
}

std::string HttpTestCamera::Url(const std::string &video, int audioType, const std::string &fault, int after) const
{
    std::string url = "http://127.0.0.1:" + std::to_string(port_) + "/stream?video=" + video +
                      "&audio=" + std::to_string(audioType);
    if (!fault.empty())
        url += "&fault=" + fault + "&after=" + std::to_string(after);
    return url;
}

} // namespace httptest
