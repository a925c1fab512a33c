#include "PeerProcess.h"

#include <signal.h>

#include <sstream>

#include "TestSupport.h"

namespace peerclips {

using namespace std::chrono_literals;

PeerProcess::PeerProcess() = default;

PeerProcess::~PeerProcess()
{
    Stop();
}

bool PeerProcess::Start(const std::vector<std::string> &argv, const std::string &ready,
                        std::chrono::milliseconds limit)
{
    Stop();
    dir_ = std::make_unique<testsupport::TempDir>("peer");
    child_ = std::make_unique<testsupport::ChildProcess>();
    // The peers are built with the sanitizers too; a peer killed on purpose
    // must not be held up by a leak report.
    if (!child_->Start(argv, {{"ASAN_OPTIONS", "detect_leaks=0"}}, *dir_ / "stdout", *dir_ / "stderr")) {
        error_ = "cannot start " + argv[0];
        return false;
    }
    bool started = testsupport::WaitFor(
        [&] {
            std::istringstream in(testsupport::ReadFile(*dir_ / "stdout"));
            std::string word;
            while (in >> word) {
                if (word == ready)
                    return true;
            }
            return !child_->Running();
        },
        limit);
    if (!started || !child_->Running()) {
        error_ = argv[0] + " did not start: " + Log();
        Stop();
        return false;
    }
    return true;
}

int PeerProcess::Number(const std::string &word) const
{
    if (!dir_)
        return 0;
    std::istringstream in(testsupport::ReadFile(*dir_ / "stdout"));
    std::string w;
    int n = 0;
    while (in >> w) {
        if (w == word && in >> n)
            return n;
    }
    return 0;
}

void PeerProcess::Stop()
{
    if (child_ && child_->pid() > 0) {
        kill(child_->pid(), SIGCONT);   // a stopped peer cannot act on SIGTERM
        child_->Stop(SIGTERM, 5s);
    }
    child_.reset();
}

bool PeerProcess::Kill()
{
    if (!child_ || child_->pid() <= 0)
        return false;
    child_->Stop(SIGKILL, 5s);
    return true;
}

bool PeerProcess::Freeze()
{
    return child_ && child_->pid() > 0 && kill(child_->pid(), SIGSTOP) == 0;
}

bool PeerProcess::Thaw()
{
    return child_ && child_->pid() > 0 && kill(child_->pid(), SIGCONT) == 0;
}

pid_t PeerProcess::pid() const
{
    return child_ ? child_->pid() : -1;
}

std::string PeerProcess::Log() const
{
    if (!dir_)
        return "";
    return testsupport::ReadFile(*dir_ / "stdout") + testsupport::ReadFile(*dir_ / "stderr");
}

} // namespace peerclips
