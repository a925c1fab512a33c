#include "TestCamera.h"

#include <signal.h>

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
    dir_ = std::make_unique<testsupport::TempDir>("testcam");
    child_ = std::make_unique<testsupport::ChildProcess>();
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
    const std::string out = *dir_ / "stdout", err = *dir_ / "stderr";
    if (!child_->Start(argv, {{"GST_DEBUG", "1"}}, out, err)) {
        error_ = "cannot start " + Script();
        return false;
    }
    port_ = testsupport::WaitForPortLine(*child_, out, 30s);
    if (port_ <= 0) {
        error_ = "test camera did not report its port: " + Log();
        Stop();
        return false;
    }
    return true;
}

void TestCamera::Stop()
{
    if (child_ && child_->pid() > 0) {
        kill(child_->pid(), SIGCONT); // a frozen camera cannot act on SIGTERM
        child_->Stop(SIGTERM, 5s);
    }
    child_.reset();
    port_ = 0;
}

bool TestCamera::Running()
{
    return child_ && child_->Running();
}

bool TestCamera::Freeze()
{
    return child_ && child_->pid() > 0 && kill(child_->pid(), SIGSTOP) == 0;
}

bool TestCamera::Thaw()
{
    return child_ && child_->pid() > 0 && kill(child_->pid(), SIGCONT) == 0;
}

pid_t TestCamera::pid() const
{
    return child_ ? child_->pid() : -1;
}

std::string TestCamera::Log() const
{
    if (!dir_)
        return "";
    return testsupport::ReadFile(*dir_ / "stdout") + testsupport::ReadFile(*dir_ / "stderr");
}

std::string TestCamera::Url(const std::string &mount, const std::string &user, const std::string &password) const
{
    std::string auth;
    if (!user.empty())
        auth = user + ":" + password + "@";
    return "rtsp://" + auth + "127.0.0.1:" + std::to_string(port_) + "/" + mount;
}

} // namespace testcam
