// Network namespaces of the test's own (root only), so that multicast,
// broadcast and neighbour resolution never reach the machine's real network:
// one namespace, or two joined by a veth pair (VethPair).
#pragma once

#include "TestSupport.h"

#include <ctype.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

class NetNamespace {
public:
    // Creates the namespace with its loopback up; ok() tells whether that worked.
    NetNamespace()
    {
        static std::atomic<int> counter{0};
        m_name = "cvcommon-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
        m_ok = testsupport::RunCommand({"ip", "netns", "add", m_name}) == 0;
        if (m_ok)
            m_ok = Ip({"link", "set", "lo", "up"}) == 0;
    }
    ~NetNamespace()
    {
        if (!m_name.empty())
            testsupport::RunCommand({"ip", "netns", "del", m_name});
    }
    NetNamespace(const NetNamespace &) = delete;
    NetNamespace &operator=(const NetNamespace &) = delete;

    bool ok() const { return m_ok; }
    const std::string &name() const { return m_name; }

    // The prefix of a command that runs inside the namespace.
    std::vector<std::string> Exec() const { return {"ip", "netns", "exec", m_name}; }

    // Runs "ip ARGS..." inside the namespace; its exit code.
    int Ip(const std::vector<std::string> &args, std::string *output = nullptr)
    {
        std::vector<std::string> argv = {"ip", "-n", m_name};
        argv.insert(argv.end(), args.begin(), args.end());
        return testsupport::RunCommand(argv, output, std::chrono::seconds(20));
    }

    // Moves the calling thread into the namespace: the threads, sockets and
    // processes it makes afterwards are there. False when it could not.
    bool Enter() const
    {
        int fd = open(("/run/netns/" + m_name).c_str(), O_RDONLY | O_CLOEXEC);
        bool entered = fd >= 0 && setns(fd, CLONE_NEWNET) == 0;
        if (fd >= 0)
            close(fd);
        return entered;
    }

    // Runs body in a forked child that has entered the namespace; the body's
    // return value is the child's exit code. -1 when the child could not run or
    // overran the limit (it is then killed by its pid).
    int Run(const std::function<int()> &body, std::chrono::milliseconds limit = std::chrono::seconds(20))
    {
        pid_t pid = fork();
        if (pid < 0)
            return -1;
        if (pid == 0) {
            if (!Enter())
                _exit(100);
            int rc = body();
            fflush(stderr);
            _exit(rc);
        }
        int status = 0;
        auto end = std::chrono::steady_clock::now() + limit;
        while (waitpid(pid, &status, WNOHANG) != pid) {
            if (std::chrono::steady_clock::now() >= end) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    std::string m_name;
    bool m_ok = false;
};

// Two namespaces joined by a veth pair: side A holds "<subnet>.1/24", side B
// "<subnet>.2/24", both with loopback up and a route for multicast, so a
// multicast sent in one reaches the other and nothing else.
class VethPair {
public:
    explicit VethPair(const std::string &subnet = "10.77.0")
        : m_Subnet(subnet)
    {
        static std::atomic<int> counter{0};
        // The names are checked inside each namespace only.
        std::string tag = std::to_string(getpid() % 100000) + "x" + std::to_string(counter++);
        m_DevA = "va" + tag;
        m_DevB = "vb" + tag;
        m_ok = a.ok() && b.ok() &&
               testsupport::RunCommand({"ip", "link", "add", m_DevA, "netns", a.name(), "type", "veth", "peer",
                                        "name", m_DevB, "netns", b.name()}) == 0 &&
               a.Ip({"addr", "add", AddressA() + "/24", "dev", m_DevA}) == 0 &&
               b.Ip({"addr", "add", AddressB() + "/24", "dev", m_DevB}) == 0 &&
               a.Ip({"link", "set", m_DevA, "up"}) == 0 && b.Ip({"link", "set", m_DevB, "up"}) == 0 &&
               a.Ip({"route", "add", "224.0.0.0/4", "dev", m_DevA}) == 0 &&
               b.Ip({"route", "add", "224.0.0.0/4", "dev", m_DevB}) == 0;
    }
    bool ok() const { return m_ok; }
    std::string AddressA() const { return m_Subnet + ".1"; }
    std::string AddressB() const { return m_Subnet + ".2"; }
    std::string Subnet() const { return m_Subnet; }
    const std::string &DeviceA() const { return m_DevA; }
    const std::string &DeviceB() const { return m_DevB; }
    // One more address on side A's end (several hosts answering from one namespace).
    bool AddAddressA(const std::string &address) { return a.Ip({"addr", "add", address + "/24", "dev", m_DevA}) == 0; }
    // The hardware address side A's end answers ARP with, "AA:BB:CC:DD:EE:FF".
    std::string MacA()
    {
        std::string out;
        a.Ip({"-o", "link", "show", m_DevA}, &out);
        size_t at = out.find("link/ether ");
        std::string mac = at == std::string::npos ? "" : out.substr(at + 11, 17);
        for (char &c : mac)
            c = (char)toupper((unsigned char)c);
        return mac;
    }

    NetNamespace a, b;

private:
    std::string m_Subnet, m_DevA, m_DevB;
    bool m_ok = false;
};
