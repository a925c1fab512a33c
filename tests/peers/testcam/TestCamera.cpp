#include "TestCamera.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "TestSupport.h"

namespace testcam {

using namespace std::chrono_literals;

TestCamera::TestCamera() = default;

TestCamera::~TestCamera()
{
    Stop();
}

std::string TestCamera::Script()
{
    return TESTCAM_SCRIPT;
}

bool TestCamera::Start(const Options &options)
{
    Stop();
    peer_ = std::make_unique<testsupport::PeerProcess>("testcam");
    std::vector<std::string> argv = {"/usr/bin/python3", Script(), "--port", "0"};
    if (!options.user.empty() && !options.password.empty()) {
        argv.insert(argv.end(), {"--user", options.user, "--password", options.password, "--auth", options.auth});
    }
    char still[32];
    snprintf(still, sizeof still, "%.3f", options.stillAfter);
    argv.insert(argv.end(), {"--still-after", still});
    for (const auto &f : options.files)
        argv.insert(argv.end(), {"--file", f});
    if (options.loops > 1)
        argv.insert(argv.end(), {"--loops", std::to_string(options.loops)});
    if (!peer_->Start(argv, {{"GST_DEBUG", "1"}})) {
        error_ = "cannot start " + Script();
        return false;
    }
    port_ = peer_->WaitForPort(30s);
    if (port_ <= 0) {
        error_ = "test camera did not report its port: " + Log();
        Stop();
        return false;
    }
    return true;
}

void TestCamera::Stop()
{
    peer_.reset();
    port_ = 0;
}

bool TestCamera::Running()
{
    return peer_ && peer_->Running();
}

bool TestCamera::Freeze()
{
    return peer_ && peer_->Freeze();
}

bool TestCamera::Thaw()
{
    return peer_ && peer_->Thaw();
}

pid_t TestCamera::pid() const
{
    return peer_ ? peer_->pid() : -1;
}

std::string TestCamera::Log() const
{
    return peer_ ? peer_->Output() : "";
}

std::string TestCamera::Url(const std::string &mount, const std::string &user, const std::string &password) const
{
    std::string auth;
    if (!user.empty())
        auth = user + ":" + password + "@";
    return "rtsp://" + auth + "127.0.0.1:" + std::to_string(port_) + "/" + mount;
}

} // namespace testcam
