// Discovery over the real multicast group: deskhub (with a database of its
// own) in one network namespace, the prober in another, joined by a veth pair
// with routes for 224.0.0.0/4. Root only.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <thread>

#include "DeskhubProcess.h"

using namespace e2e;

namespace {

// Checks deskhub's network behaviour in throwaway network namespaces, where interfaces and routes
// are under the test's control. The first test starts a database and a server in one namespace,
// sends a multicast probe from the other and compares the answer with the server's real address
// and port. The second runs deskhub where only loopback exists and expects it to exit with an
// error. Cleanup hangs on destructors, so it also happens when an assertion ends a test early: the
// server goes first, then the database, then the namespaces.
class Namespaces {
public:
    Namespaces()
    {
        // The pid keeps the names of parallel runs apart. Interface names may have at most 15
        // characters on Linux, hence the short "vda" and "vdb".
        std::string tag = std::to_string(getpid());
        a = "dh-disc-" + tag + "-a";
        b = "dh-disc-" + tag + "-b";
        va = "vda" + tag;
        vb = "vdb" + tag;
        subnet = "10.78." + std::to_string(getpid() % 250) + ".";
        // The order matters: an interface loses its addresses when it changes namespace, so these
        // are set after the move, and a route needs its device to be up. The first command that
        // fails ends the chain and leaves ok false.
        ok = Run({"ip", "netns", "add", a}) && Run({"ip", "netns", "add", b}) &&
             Run({"ip", "link", "add", va, "type", "veth", "peer", "name", vb}) &&
             Run({"ip", "link", "set", va, "netns", a}) && Run({"ip", "link", "set", vb, "netns", b}) &&
             Run({"ip", "-n", a, "addr", "add", subnet + "1/24", "dev", va}) &&
             Run({"ip", "-n", b, "addr", "add", subnet + "2/24", "dev", vb}) &&
             Run({"ip", "-n", a, "link", "set", "lo", "up"}) && Run({"ip", "-n", b, "link", "set", "lo", "up"}) &&
             Run({"ip", "-n", a, "link", "set", va, "up"}) && Run({"ip", "-n", b, "link", "set", vb, "up"}) &&
             Run({"ip", "-n", a, "route", "add", "224.0.0.0/4", "dev", va}) &&
             Run({"ip", "-n", b, "route", "add", "224.0.0.0/4", "dev", vb});
    }
    ~Namespaces()
    {
        // Runs even if the setup stopped halfway, and ignores the result. Deleting a namespace
        // also removes the veth end inside it, and with it the peer.
        testsupport::RunCommand({"ip", "netns", "del", a});
        testsupport::RunCommand({"ip", "netns", "del", b});
    }
    static bool Run(const std::vector<std::string> &argv) { return testsupport::RunCommand(argv) == 0; }

    std::string a, b, va, vb, subnet;
    bool ok = false;
};

// Runs body in a child that entered the namespace; its exit code, -1 on overrun.
int RunIn(const std::string &ns, const std::function<int()> &body, int limitMs)
{
    // setns changes the network of the calling thread, so it is done in a child and the test
    // itself stays in its own namespace.
    pid_t pid = fork();
    if (pid == 0) {
        int fd = open(("/run/netns/" + ns).c_str(), O_RDONLY | O_CLOEXEC);
        // 100 stands apart from the codes the body returns, so a failed entry can be told from a
        // failed probe.
        if (fd < 0 || setns(fd, CLONE_NEWNET) != 0)
            _exit(100);
        // _exit skips the exit handlers and buffered output copied from the parent, which are the
        // parent's to run and flush.
        _exit(body());
    }
    for (int waited = 0; waited < limitMs; waited += 20) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The blocking waitpid after the kill reaps the child, so no zombie is left.
    kill(pid, SIGKILL);
    waitpid(pid, NULL, 0);
    return -1;
}

TEST(DiscoveryNamespaces, ProbeToTheGroupIsAnsweredWithNameAddressAndPort)
{
    if (!testsupport::IsRoot())
        GTEST_SKIP() << "needs root for network namespaces; the unicast probe test covers the answer";
    Namespaces ns;
    ASSERT_TRUE(ns.ok) << "could not build the namespaces";

    // A database inside the server's namespace.
    testsupport::TempDir dbDir("nsdb");
    // The start script, the stop script and deskhub must all get the same folder and port, or they
    // would not mean the same database.
    std::map<std::string, std::string> dbEnv = {{"DESKHUB_DB_DIR", dbDir.path()}, {"DESKHUB_DB_PORT", "23606"}};
    std::string dbScript = testsupport::SourceDir() + "/scripts/db.sh";
    std::string out;
    ASSERT_EQ(testsupport::RunCommand({"ip", "netns", "exec", ns.a, dbScript, "start"}, &out, std::chrono::seconds(120),
                                      dbEnv),
              0)
        << out;
    // Declared before the server, so it is destroyed after it and the database outlives its user.
    struct DbStop {
        std::string a, script;
        std::map<std::string, std::string> env;
        ~DbStop() { testsupport::RunCommand({"ip", "netns", "exec", a, script, "stop"}, nullptr,
                                            std::chrono::seconds(60), env); }
    } dbStop{ns.a, dbScript, dbEnv};

    DeskhubProcess server;
    ASSERT_TRUE(server.Start({{"DESKHUB_DB_DIR", dbDir.path()},
                              {"DESKHUB_DB_PORT", "23606"},
                              {"DESKHUB_DB_PASSWORD", "tqBavrelmox"},
                              {"DESKHUB_DISCOVERY_PORT", "2013"},
                              {"DESKHUB_DISCOVERY_JOIN_GROUP", "1"},
                              {"DESKHUB_ALLOW_LOOPBACK", "0"}},
                             {"ip", "netns", "exec", ns.a}))
        << server.Log();

    testsupport::TempDir answerDir("answer");
    std::string answerFile = answerDir / "answer.bin";
    int rc = RunIn(ns.b, [&] {
        CUdpSocket sock;
        // The port falls in 40000 to 59999: pid 31234 gives 40000 + 11234 = 51234.
        if (sock.Bind(40000 + getpid() % 20000) != 0)
            return 2;
        // UDP may lose a probe or its answer, so up to ten probes are sent, each followed by up to
        // ten receives.
        for (int attempt = 0; attempt < 10; attempt++) {
            sock.SendTo(DISCOVERY_GROUP, DISCOVERY_PORT, "Probe", 5);
            for (int i = 0; i < 10; i++) {
                uint8_t buf[4096];
                char from[32] = {0};
                int n = sock.RecvFrom(buf, sizeof buf, from, NULL);
                if (n > 0 && DatagramCode(buf, n) == SRV_SERVER_INFO) {
                    // The child has only a copy of the parent's memory, so the answer travels back
                    // through a file.
                    testsupport::WriteFile(answerFile, std::string((char *)buf, n));
                    return 0;
                }
            }
        }
        return 3;
    }, 20000);
    ASSERT_EQ(rc, 0) << "no answer to the probe; server log:\n" << server.Log();
    std::string a = testsupport::ReadFile(answerFile);
    // 772 is 4 bytes followed by three text fields of 256 bytes each, which puts the fields at 4,
    // 260 and 516.
    ASSERT_EQ(a.size(), 772u);
    const uint8_t *d = (const uint8_t *)a.data();
    EXPECT_EQ(GetText(d, 772, 4, 256), "Quillmark");
    EXPECT_EQ(GetText(d, 772, 260, 256), ns.subnet + "1");
    EXPECT_EQ(GetText(d, 772, 516, 256), std::to_string(server.port()));
    server.Stop();
}

TEST(NetworkWait, OnlyLoopbackIsAFailedStart)
{
    if (!testsupport::IsRoot())
        GTEST_SKIP() << "needs root for a network namespace with only loopback";
    std::string name = "dh-lo-" + std::to_string(getpid());
    ASSERT_EQ(testsupport::RunCommand({"ip", "netns", "add", name}), 0);
    struct Del {
        std::string n;
        ~Del() { testsupport::RunCommand({"ip", "netns", "del", n}); }
    } del{name};
    // A new namespace has only a loopback interface, and that one starts out down.
    testsupport::RunCommand({"ip", "-n", name, "link", "set", "lo", "up"});
    testsupport::TempDir dir("lo");
    std::string script = dir / "db-start.sh";
    ASSERT_TRUE(testsupport::WriteFile(script, "#!/bin/sh\nexit 0\n"));
    chmod(script.c_str(), 0755);
    testsupport::ChildProcess p;
    ASSERT_TRUE(p.Start({"ip", "netns", "exec", name, DESKHUB_EXE},
                        {{"DESKHUB_DB_SCRIPT", script},
                         {"DESKHUB_NETWORK_WAIT_TRIES", "10"},
                         {"DESKHUB_DATA_DIR", dir / "data"},
                         {"XDG_CONFIG_HOME", dir / "config"},
                         {"ORV_PROGRAM_DIR", dir.path()},
                         {"QT_QPA_PLATFORM", "offscreen"},
                         {"ASAN_OPTIONS", "detect_leaks=0"}},
                        dir / "out.log", dir / "err.log"));
    int status = p.Wait(std::chrono::seconds(30));
    // Rules out an overrun before the macros below take the status apart.
    ASSERT_NE(status, -1);
    // The status is in the raw wait format, where exit code 1 is stored as 256, so it has to be
    // unpacked before comparing.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
    std::string log = testsupport::ReadFile(dir / "ORV_new.log");
    EXPECT_NE(log.find("Network initialization failed!"), std::string::npos) << log;
    EXPECT_NE(log.find("Server Init Failed!"), std::string::npos);
}

} // namespace
