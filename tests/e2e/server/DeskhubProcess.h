// A real deskhub process for the end-to-end tests: its own data, config and
// log folders, the private database, free ports, stopped by its pid.
#pragma once

#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "CUdpSocket.h"
#include "ClientProtocol.h"
#include "RtspStatus.h"
#include "TestDatabase.h"
#include "TestSupport.h"

namespace e2e {

// Gives the end-to-end tests the two sides of a conversation: a deskhub child process and a
// protocol client to talk to it. DeskhubProcess builds an environment from free ports, a private
// folder and the shared test database, launches the program and learns its protocol port from the
// log. A test then passes that port to a TestClient, which sends datagrams and picks the answers
// out by code. Settings kept in the database, such as the one FreshServerPort writes, have to be
// in place before Start.
inline testsupport::TestDatabase &Db()
{
    return testsupport::TestDatabase::Shared();
}

using testsupport::AddUser;
using testsupport::Quote;

// Reads a field such as "VmHWM" (kB) from /proc/<pid>/status; -1 when absent.
inline long ProcStatusKb(pid_t pid, const char *field)
{
    // Finds "field:" and converts what follows. atol skips the blanks and stops at the unit, so
    // "VmHWM:   5120 kB" gives 5120.
    std::string status = testsupport::ReadFile("/proc/" + std::to_string(pid) + "/status");
    size_t at = status.find(std::string(field) + ":");
    if (at == std::string::npos)
        return -1;
    return atol(status.c_str() + at + strlen(field) + 1);
}

// A client of the protocol on a free port of 127.0.0.1 (or of any address).
class TestClient {
public:
    TestClient()
    {
        // Another process can take the port between FreePort and Bind, so up to 20 ports are
        // tried. port_ holds the last one tried.
        for (int i = 0; i < 20 && !bound_; i++) {
            port_ = testsupport::FreePort();
            bound_ = sock_.Bind(port_) == 0;
        }
    }
    // The thread must be joined before the members go: it uses sock_, and destroying a joinable
    // std::thread ends the program.
    ~TestClient() { StopKeepAlive(); }
    int port() const { return port_; }
    // Sends CLT_LIVENESS every 3 s from a thread of its own, as a client does,
    // so long waits in a test do not outlast the server's silence limit.
    void KeepAlive(const std::string &host, int serverPort)
    {
        // Ends an earlier thread first, since assigning to a std::thread that is still joinable
        // terminates the process.
        StopKeepAlive();
        alive_ = true;
        keeper_ = std::thread([this, host, serverPort] {
            while (alive_) {
                Send(host, serverPort, EncodeCodeOnly(CLT_LIVENESS));
                // The 3 s pause is cut into 60 slices of 50 ms, so StopKeepAlive does not have to
                // wait out a whole pause.
                for (int i = 0; i < 60 && alive_; i++)
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        });
    }
    void StopKeepAlive()
    {
        alive_ = false;
        if (keeper_.joinable())
            keeper_.join();
    }
    void Send(const std::string &host, int serverPort, const Datagram &d)
    {
        sock_.SendTo(host.c_str(), serverPort, d.data(), (int)d.size());
    }
    void SendBytes(const std::string &host, int serverPort, const void *p, int n)
    {
        sock_.SendTo(host.c_str(), serverPort, p, n);
    }
    // Returns the first datagram whose code is in codes, or an empty one when the budget runs out.
    // Datagrams with other codes are dropped, so a later Expect cannot find them.
    Datagram Expect(std::vector<int> codes, int ms = 3000)
    {
        // The budget is counted in passes, not by a clock: each pass costs 50, whether or not
        // something arrived. The default of 3000 allows 60 passes.
        for (int waited = 0; waited < ms; waited += 50) {
            uint8_t buf[65536];
            int n = sock_.RecvFrom(buf, sizeof buf, NULL, NULL);
            if (n <= 0)
                continue;
            int code = DatagramCode(buf, n);
            for (int c : codes)
                if (c == code)
                    return Datagram(buf, buf + n);
        }
        return Datagram();
    }
    // Returns the code of the server's answer, or 0 when none came, so callers compare it with
    // SRV_LOGIN_SUCCESS.
    int Login(const std::string &host, int serverPort, const std::string &user, const std::string &password)
    {
        Send(host, serverPort, EncodeLogin(user.c_str(), password.c_str()));
        Datagram d = Expect({SRV_LOGIN_SUCCESS, SRV_LOGIN_FAIL});
        return d.empty() ? 0 : DatagramCode(d.data(), (int)d.size());
    }
    // A request that only a logged-in client gets an answer to.
    bool IsServed(const std::string &host, int serverPort)
    {
        // Silence is what tells a client that is not logged in, so a false result takes the full
        // budget of 1500, or 30 passes.
        Send(host, serverPort, EncodeCodeOnly(CLT_GET_LOGICAL_DRIVES));
        return !Expect({SRV_LOGICAL_DRIVES}, 1500).empty();
    }

private:
    CUdpSocket sock_;
    int port_ = 0;
    bool bound_ = false;
    // Atomic because the test's thread clears it while the keeper thread polls it.
    std::atomic<bool> alive_{false};
    std::thread keeper_;
};

class DeskhubProcess {
public:
    // dir_ is declared before proc_ and so outlives it; the destructor stops the process before
    // either is destroyed.
    DeskhubProcess() : dir_("deskhub") {}
    ~DeskhubProcess() { Stop(); }

    // Starts deskhub on the private database; true once it answers logins.
    // prefix runs it under another program (ip netns exec NAME).
    bool Start(const std::map<std::string, std::string> &extra = {}, const std::vector<std::string> &prefix = {},
               bool waitForPort = true)
    {
        discoveryPort_ = testsupport::FreePort();
        rtspPort_ = testsupport::FreePort();
        std::map<std::string, std::string> env = {
            {"DESKHUB_RTSP_PORT", std::to_string(rtspPort_)},
            {"DESKHUB_DB_HOST", "127.0.0.1"},
            {"DESKHUB_DB_PORT", std::to_string(Db().port())},
            {"DESKHUB_DB_PASSWORD", Db().password()},
            {"DESKHUB_DISCOVERY_PORT", std::to_string(discoveryPort_)},
            {"DESKHUB_DISCOVERY_JOIN_GROUP", "0"},
            {"DESKHUB_ALLOW_LOOPBACK", "1"},
            {"DESKHUB_NETWORK_WAIT_TRIES", "20"},
            {"DESKHUB_DATA_DIR", dir_ / "data"},
            {"XDG_CONFIG_HOME", dir_ / "config"},
            {"ORV_PROGRAM_DIR", dir_.path()},
            {"QT_QPA_PLATFORM", "offscreen"},
            {"ASAN_OPTIONS", "detect_leaks=0"},
        };
        for (const auto &e : extra)
            env[e.first] = e.second;
        // Read back from the merged map, because extra may have replaced the free ports chosen
        // above. With "2013" passed for DESKHUB_DISCOVERY_PORT, discoveryPort() returns 2013.
        discoveryPort_ = atoi(env["DESKHUB_DISCOVERY_PORT"].c_str());
        rtspPort_ = atoi(env["DESKHUB_RTSP_PORT"].c_str());
        // The prefix comes first, so {"ip", "netns", "exec", NAME} makes ip the program that is
        // started and deskhub its argument.
        std::vector<std::string> argv = prefix;
        argv.push_back(DESKHUB_EXE);
        if (!proc_.Start(argv, env, dir_ / "stdout.log", dir_ / "stderr.log"))
            return false;
        // Without the wait port_ is not set here; the caller has to use ReadPort once the server
        // has logged its port.
        if (!waitForPort)
            return true;
        return testsupport::WaitFor([&] { return Log().find("server started: protocol port") != std::string::npos; },
                                    std::chrono::seconds(30)) &&
               ReadPort();
    }
    bool ReadPort()
    {
        std::string log = Log();
        size_t at = log.find("server started: protocol port ");
        if (at == std::string::npos)
            return false;
        // Converts the digits right after the marker text: "protocol port 4321" gives 4321. A
        // result of 0 counts as not found.
        port_ = atoi(log.c_str() + at + strlen("server started: protocol port "));
        return port_ > 0;
    }
    int Stop()
    {
        // With no pid there is nothing to signal. This matters because the destructor also runs
        // for a server that was never started.
        if (proc_.pid() <= 0)
            return -1;
        return proc_.Stop(SIGTERM, std::chrono::seconds(20));
    }
    std::string Log() const { return testsupport::ReadFile(dir_ / "ORV_new.log"); }
    pid_t pid() const { return proc_.pid(); }
    int port() const { return port_; }
    int discoveryPort() const { return discoveryPort_; }
    int rtspPort() const { return rtspPort_; }
    const testsupport::TempDir &dir() const { return dir_; }
    testsupport::ChildProcess &process() { return proc_; }

private:
    testsupport::TempDir dir_;
    testsupport::ChildProcess proc_;
    int port_ = 0;
    int discoveryPort_ = 0;
    int rtspPort_ = 0;
};

using testsupport::RtspStatus;

// Gives the server a free protocol port before it starts.
inline void FreshServerPort()
{
    Db().Sql("REPLACE INTO orvserver.qmparam (MName, MValue) VALUES ('MServerPort', '" +
             std::to_string(testsupport::FreePort()) + "')");
}

} // namespace e2e
