/*
 * Holds one testsupport child process, created anew by Start and dropped by Stop. While there is
 * no child, the calls that ask it something answer with false, 0, -1 or an empty string instead of
 * failing. Start stops the previous child first, so one object can be started again and again.
 */
#include "PeerProcess.h"

#include "TestSupport.h"

namespace peerclips {

PeerProcess::PeerProcess() = default;

PeerProcess::~PeerProcess()
{
    Stop();
}

bool PeerProcess::Start(const std::vector<std::string> &argv, const std::string &ready,
                        std::chrono::milliseconds limit)
{
    Stop();
    peer_ = std::make_unique<testsupport::PeerProcess>("peer");
    if (!peer_->Start(argv, {{"ASAN_OPTIONS", "detect_leaks=0"}})) {
        error_ = "cannot start " + argv[0];
        return false;
    }
    if (!peer_->WaitForWord(ready, limit)) {
        // Log reads from the child object, so it has to run before Stop drops that object.
        error_ = argv[0] + " did not start: " + Log();
        Stop();
        return false;
    }
    return true;
}

int PeerProcess::Number(const std::string &word) const
{
    int n = peer_ ? peer_->Number(word) : -1;
    return n > 0 ? n : 0;
}

void PeerProcess::Stop()
{
    if (peer_)
        peer_->Stop();
    peer_.reset();
}

bool PeerProcess::Kill()
{
    return peer_ && peer_->Kill();
}

bool PeerProcess::Freeze()
{
    return peer_ && peer_->Freeze();
}

bool PeerProcess::Thaw()
{
    return peer_ && peer_->Thaw();
}

pid_t PeerProcess::pid() const
{
    return peer_ ? peer_->pid() : -1;
}

std::string PeerProcess::Log() const
{
    return peer_ ? peer_->Output() : "";
}

} // namespace peerclips
