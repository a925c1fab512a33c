// A network namespace of the test's own (root only), so that multicast,
// broadcast and neighbour resolution never reach the machine's real network.
#pragma once

#include "TestSupport.h"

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

    // Runs "ip ARGS..." inside the namespace; its exit code.
    int Ip(const std::vector<std::string> &args, std::string *output = nullptr)
    {
        std::vector<std::string> argv = {"ip", "-n", m_name};
        argv.insert(argv.end(), args.begin(), args.end());
        return testsupport::RunCommand(argv, output, std::chrono::seconds(20));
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
            int fd = open(("/run/netns/" + m_name).c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0 || setns(fd, CLONE_NEWNET) != 0)
                _exit(100);
            close(fd);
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
