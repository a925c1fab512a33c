// Captures every packet on the loopback interface while it lives (a raw packet
// socket: needs root; ok() is false otherwise), so a test can tell what
// crossed the wire. Header only.
#pragma once

#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

// Sniffs loopback from a thread that the constructor starts and Stop() joins. The thread appends a
// copy of what it receives to packets_ under lock_, and Holds and Count read the list under the
// same lock, so they work during the capture and after it. Without a socket no thread starts and
// the list stays empty, so test ok() first; it also turns false after Stop().
class LoopbackCapture {
public:
    LoopbackCapture()
    {
        fd_ = socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, htons(ETH_P_ALL));
        if (fd_ < 0)
            return;
        sockaddr_ll ll{};
        ll.sll_family = AF_PACKET;
        ll.sll_protocol = htons(ETH_P_ALL);
        ll.sll_ifindex = int(if_nametoindex("lo"));
        if (bind(fd_, reinterpret_cast<sockaddr *>(&ll), sizeof ll) != 0) {
            close(fd_);
            fd_ = -1;
            return;
        }
        int size = 16 * 1024 * 1024;
        // Gives a burst room to queue between two reads; the kernel may grant less than asked.
        setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
        thread_ = std::thread([this] { Run(); });
    }
    ~LoopbackCapture() { Stop(); }
    LoopbackCapture(const LoopbackCapture &) = delete;
    LoopbackCapture &operator=(const LoopbackCapture &) = delete;

    bool ok() const { return fd_ >= 0; }

    // Ends the capture; what was seen stays.
    void Stop()
    {
        stop_ = true;
        // Join before closing, since Run uses fd_ until it ends. A second call finds no thread and
        // fd_ at -1, so the destructor may follow an explicit Stop().
        if (thread_.joinable())
            thread_.join();
        if (fd_ >= 0)
            close(fd_);
        fd_ = -1;
    }

    // Some captured packet holds text.
    bool Holds(const std::string &text)
    {
        std::lock_guard<std::mutex> g(lock_);
        for (const auto &p : packets_) {
            // The match is within one packet: text split over two is not found.
            if (std::search(p.begin(), p.end(), text.begin(), text.end()) != p.end())
                return true;
        }
        return false;
    }

    size_t Count()
    {
        std::lock_guard<std::mutex> g(lock_);
        return packets_.size();
    }

private:
    void Run()
    {
        std::vector<uint8_t> buf(70000);
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            // The 20 ms limit lets the loop see stop_ on a silent interface.
            if (poll(&p, 1, 20) <= 0)
                continue;
            ssize_t n = recv(fd_, buf.data(), buf.size(), 0);
            if (n > 0) {
                std::lock_guard<std::mutex> g(lock_);
                packets_.emplace_back(buf.begin(), buf.begin() + n);
            }
        }
    }

    int fd_ = -1;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::mutex lock_;
    std::vector<std::vector<uint8_t>> packets_;
};

} // namespace testsupport
