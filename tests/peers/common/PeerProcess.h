// A test peer program run for a test: started with an argument array, its
// output kept in a folder of its own, what it prints when it is ready read
// back, and stopped by its pid (SIGSTOP and SIGCONT make a peer that falls
// silent and wakes again).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace testsupport {
class ChildProcess;
class TempDir;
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
    std::unique_ptr<testsupport::TempDir> dir_;
    std::unique_ptr<testsupport::ChildProcess> child_;
    std::string error_;
};

} // namespace peerclips
