// The watchdog hubwatch with a real deskhub: a killed server answers again
// within 5 s, a killed watchdog runs again (once), and a clean stop ends both.
// The test makes itself the reaper of orphans, so the programs that outlive
// their parents are still waited for here.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>

#include <thread>

#include "PeripheryE2E.h"
#include "PidLock.h"

using namespace e2e;

namespace {

// Programs whose command line runs hubwatch on this data folder (to count
// them; nothing is ended by it).
int WatchdogsOf(const std::string &dataFolder)
{
    int n = 0;
    for (const std::string &e : Entries("/proc")) {
        if (e.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::string cmd = testsupport::ReadFile("/proc/" + e + "/cmdline");
        std::string first = cmd.substr(0, cmd.find('\0'));
        std::string second = cmd.size() > first.size() + 1 ? cmd.substr(first.size() + 1) : "";
        second = second.substr(0, second.find('\0'));
        if (first.size() >= 9 && first.compare(first.size() - 9, 9, "/hubwatch") == 0 && second == dataFolder &&
            Alive(atoi(e.c_str())))
            n++;
    }
    return n;
}

void Reap()
{
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
}

TEST(WatchdogE2E, KilledServerAndWatchdogComeBackAndACleanStopEndsBoth)
{
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    FreshServerPort();
    AddUser("watch_admin", "w", 0);
    DeskhubProcess server;
    ASSERT_TRUE(server.Start({{"DESKHUB_WATCHDOG", "1"}})) << server.Log();
    std::string data = server.dir() / "data";
    std::string serverLock = data + "/deskhub.lock", watchLock = data + "/hubwatch.lock";
    ASSERT_TRUE(testsupport::WaitFor([&] { return PidLockHolder(watchLock) > 0; }, std::chrono::seconds(10)))
        << server.Log();
    pid_t watch = PidLockHolder(watchLock);
    EXPECT_EQ(PidLockHolder(serverLock), server.pid());
    int port = server.port();

    // The server killed: a new one answers a login within 5 s.
    auto killed = std::chrono::steady_clock::now();
    kill(server.pid(), SIGKILL);
    server.process().Wait(std::chrono::seconds(5));
    TestClient client;
    bool answered = testsupport::WaitFor(
        [&] {
            // Asked often: a login sent before the new server listens is lost.
            client.Send("127.0.0.1", port, EncodeLogin("watch_admin", "w"));
            return client.ExpectCode({SRV_LOGIN_SUCCESS, SRV_LOGIN_FAIL}, 200) == SRV_LOGIN_SUCCESS &&
                   PidLockHolder(serverLock) != server.pid();
        },
        std::chrono::seconds(10));
    double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - killed).count();
    ASSERT_TRUE(answered) << server.Log();
    printf("the killed server answered again after %.1f s\n", took);
    EXPECT_LE(took, 5.0);
    pid_t second = PidLockHolder(serverLock);
    // The restarted server found the watchdog by its lock: still the one.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_EQ(PidLockHolder(watchLock), watch);
    EXPECT_EQ(WatchdogsOf(data), 1);

    // The watchdog killed: the server starts it again within its 5 s check, once.
    killed = std::chrono::steady_clock::now();
    kill(watch, SIGKILL);
    ASSERT_TRUE(testsupport::WaitFor(
        [&] {
            Reap();
            pid_t p = PidLockHolder(watchLock);
            return p > 0 && p != watch;
        },
        std::chrono::seconds(10)));
    took = std::chrono::duration<double>(std::chrono::steady_clock::now() - killed).count();
    // The check runs every 5 s; the start itself takes a moment more.
    printf("the killed watchdog ran again after %.1f s\n", took);
    EXPECT_LE(took, 5.5);
    pid_t watch2 = PidLockHolder(watchLock);
    std::this_thread::sleep_for(std::chrono::seconds(6));
    EXPECT_EQ(PidLockHolder(watchLock), watch2);
    EXPECT_EQ(WatchdogsOf(data), 1);
    EXPECT_EQ(PidLockHolder(serverLock), second);

    // A clean stop ends the watchdog first; nothing comes back.
    kill(second, SIGTERM);
    EXPECT_TRUE(testsupport::WaitFor(
        [&] {
            Reap();
            return !Alive(second);
        },
        std::chrono::seconds(20)));
    EXPECT_FALSE(Alive(watch2));
    EXPECT_EQ(PidLockHolder(watchLock), 0);
    std::this_thread::sleep_for(std::chrono::seconds(6));
    Reap();
    EXPECT_EQ(PidLockHolder(serverLock), 0);
    EXPECT_EQ(WatchdogsOf(data), 0);

    // Left over after a failure: ended by the pids their locks name.
    for (const std::string &lock : {watchLock, serverLock}) {
        pid_t p = PidLockHolder(lock);
        if (p > 0)
            kill(p, SIGKILL);
    }
    Reap();
}

} // namespace
