// A real deskhub process for the end-to-end tests: its own data, config and
// log folders, a private database (the test binary's shared one unless it is
// given another), free ports, stopped by its pid. Test programs define
// DESKHUB_EXE.
#pragma once

#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "ClientProtocol.h"
#include "ProtocolClient.h"
#include "RtspStatus.h"
#include "TestDatabase.h"
#include "TestSupport.h"

namespace e2e {

inline testsupport::TestDatabase &Db()
{
    return testsupport::TestDatabase::Shared();
}

using testsupport::AddUser;
using testsupport::Quote;

// Reads a field such as "VmHWM" (kB) from /proc/<pid>/status; -1 when absent.
inline long ProcStatusKb(pid_t pid, const char *field)
{
    std::string status = testsupport::ReadFile("/proc/" + std::to_string(pid) + "/status");
    size_t at = status.find(std::string(field) + ":");
    if (at == std::string::npos)
        return -1;
    return atol(status.c_str() + at + strlen(field) + 1);
}

// A client of the protocol on a free port of 127.0.0.1 (or of any address).
class TestClient : public testsupport::ProtocolClient {
public:
    // A request that only a logged-in client gets an answer to.
    bool IsServed(const std::string &host, int serverPort)
    {
        Send(host, serverPort, EncodeCodeOnly(CLT_GET_LOGICAL_DRIVES));
        return !Expect({SRV_LOGICAL_DRIVES}, 1500).empty();
    }
};

class DeskhubProcess {
public:
    explicit DeskhubProcess(const testsupport::TestDatabase &db = Db()) : db_(db), dir_("deskhub") {}
    ~DeskhubProcess() { Stop(); }

    // Starts deskhub on the private database; true once it answers logins.
    // prefix runs it under another program (ip netns exec NAME).
    bool Start(const std::map<std::string, std::string> &extra = {}, const std::vector<std::string> &prefix = {},
               bool waitForPort = true)
    {
        discoveryPort_ = testsupport::FreePort();
        rtspPort_ = testsupport::FreePort();
        ftpPort_ = testsupport::FreePort();
        std::map<std::string, std::string> env = {
            {"DESKHUB_RTSP_PORT", std::to_string(rtspPort_)},
            {"DESKHUB_DB_HOST", "127.0.0.1"},
            {"DESKHUB_DISCOVERY_PORT", std::to_string(discoveryPort_)},
            {"DESKHUB_DISCOVERY_JOIN_GROUP", "0"},
            {"DESKHUB_ALLOW_LOOPBACK", "1"},
            {"DESKHUB_NETWORK_WAIT_TRIES", "20"},
            {"DESKHUB_DATA_DIR", dir_ / "data"},
            {"XDG_CONFIG_HOME", dir_ / "config"},
            {"ORV_PROGRAM_DIR", dir_.path()},
            {"QT_QPA_PLATFORM", "offscreen"},
            {"ASAN_OPTIONS", "detect_leaks=0"},
            // A test that ends the server by force does not want it back;
            // the watchdog's own tests turn it on.
            {"DESKHUB_WATCHDOG", "0"},
            {"DESKHUB_FTP_PORT", std::to_string(ftpPort_)},
        };
        // A database that does not answer is started by the program through
        // the script: in this database's folder, on its port.
        for (const auto &e : db_.ScriptEnv())
            env[e.first] = e.second;
        for (const auto &e : extra)
            env[e.first] = e.second;
        discoveryPort_ = atoi(env["DESKHUB_DISCOVERY_PORT"].c_str());
        rtspPort_ = atoi(env["DESKHUB_RTSP_PORT"].c_str());
        ftpPort_ = atoi(env["DESKHUB_FTP_PORT"].c_str());
        std::vector<std::string> argv = prefix;
        argv.push_back(DESKHUB_EXE);
        if (!proc_.Start(argv, env, dir_ / "stdout.log", dir_ / "stderr.log"))
            return false;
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
        port_ = atoi(log.c_str() + at + strlen("server started: protocol port "));
        return port_ > 0;
    }
    int Stop()
    {
        if (proc_.pid() <= 0)
            return -1;
        return proc_.Stop(SIGTERM, std::chrono::seconds(20));
    }
    // True once its FTP service (hubftp) takes connections, within 20 s.
    bool WaitForFtp() const
    {
        return testsupport::WaitFor([&] { return testsupport::PortAccepts(ftpPort_); }, std::chrono::seconds(20));
    }
    std::string Log() const { return testsupport::ReadFile(dir_ / "ORV_new.log"); }
    pid_t pid() const { return proc_.pid(); }
    int port() const { return port_; }
    int discoveryPort() const { return discoveryPort_; }
    int rtspPort() const { return rtspPort_; }
    int ftpPort() const { return ftpPort_; }
    const testsupport::TempDir &dir() const { return dir_; }
    testsupport::ChildProcess &process() { return proc_; }
    const testsupport::TestDatabase &db() const { return db_; }

private:
    const testsupport::TestDatabase &db_;
    testsupport::TempDir dir_;
    testsupport::ChildProcess proc_;
    int port_ = 0;
    int discoveryPort_ = 0;
    int rtspPort_ = 0;
    int ftpPort_ = 0;
};

using testsupport::RtspStatus;

// Gives the server of db a free protocol port before it starts.
inline void FreshServerPort(const testsupport::TestDatabase &db = Db())
{
    db.Sql("REPLACE INTO orvserver.qmparam (MName, MValue) VALUES ('MServerPort', '" +
             std::to_string(testsupport::FreePort()) + "')");
}

} // namespace e2e
