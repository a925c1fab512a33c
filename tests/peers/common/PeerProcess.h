// The test peers' way of running a peer program (testsupport::PeerProcess):
// started anew on each Start, ready when it prints a word, and without the
// leak report a peer killed on purpose would otherwise be held up by.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace testsupport {
class PeerProcess;
}

namespace peerclips {

class PeerProcess {
public:
    PeerProcess();
    ~PeerProcess();
    PeerProcess(const PeerProcess &) = delete;
    PeerProcess &operator=(const PeerProcess &) = delete;

    // Starts argv and waits up to limit for the word `ready` on the program's
    // standard output. false with error() set (and the program stopped).
    bool Start(const std::vector<std::string> &argv, const std::string &ready, std::chrono::milliseconds limit);
    // The number the program printed after word ("PORT 4242"); 0 when none.
    int Number(const std::string &word) const;
    void Stop();                      // SIGTERM (after SIGCONT), then SIGKILL
    bool Kill();                      // SIGKILL: no goodbye
    bool Freeze();                    // SIGSTOP
    bool Thaw();                      // SIGCONT
    pid_t pid() const;
    const std::string &error() const { return error_; }
    // The program's output so far (for failure messages).
    std::string Log() const;

private:
    std::unique_ptr<testsupport::PeerProcess> peer_;
    std::string error_;
};

} // namespace peerclips
