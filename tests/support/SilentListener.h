// A "camera" that accepts TCP connections on loopback and never answers:
// every open of it waits for the opener's time-out.
#pragma once

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

namespace testsupport {

// Listens on a loopback port the kernel picks and accepts connections in a thread of its own,
// without reading or writing on them. The accepted sockets stay open in held_ until destruction,
// so the opener sees neither data nor a close. The constructor returns with the port known and
// listening, and accepted() can be read from other threads meanwhile.
class SilentListener {
public:
    SilentListener()
    {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd_, (sockaddr *)&a, sizeof a);
        listen(fd_, 64);
        socklen_t len = sizeof a;
        // Port 0 was bound, so the number chosen is read back here.
        getsockname(fd_, (sockaddr *)&a, &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] {
            while (run_) {
                pollfd p{fd_, POLLIN, 0};
                if (poll(&p, 1, 100) > 0) {
                    int c = accept(fd_, nullptr, nullptr);
                    if (c >= 0) {
                        held_.push_back(c);
                        accepted_++;
                    }
                }
            }
        });
    }
    ~SilentListener()
    {
        run_ = false;
        // held_ has no lock: only the thread touches it until this join, which takes up to about
        // 100 ms, one poll.
        thread_.join();
        for (int c : held_)
            close(c);
        close(fd_);
    }
    SilentListener(const SilentListener &) = delete;
    SilentListener &operator=(const SilentListener &) = delete;
    int port() const { return port_; }
    // Connections taken so far (opens waiting on it).
    int accepted() const { return accepted_.load(); }

private:
    int fd_ = -1, port_ = 0;
    std::atomic<bool> run_{true};
    std::atomic<int> accepted_{0};
    std::vector<int> held_;
    std::thread thread_;
};

} // namespace testsupport
