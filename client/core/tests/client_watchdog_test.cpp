// The client's watchdog: deskwatch started by the live page's worker starts
// the client again, logged in, once the client has died; the password travels
// in a private hand-over file, never on a command line or in an environment;
// a normal close leaves neither deskwatch nor the file.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "CLiveWatchdog.h"
#include "TestSupport.h"

using namespace clientcore;

namespace {

// A stand-in for the client to watch: sleeps until killed.
pid_t StartClient()
{
    pid_t pid = fork();
    if (pid == 0) {
        execlp("sleep", "sleep", "60", (char *)nullptr);
        _exit(127);
    }
    return pid;
}

std::string ProcText(pid_t pid, const char *what)
{
    std::string text = testsupport::ReadFile("/proc/" + std::to_string(pid) + "/" + what);
    for (char &c : text)
        if (c == '\0')
            c = ' ';
    return text;
}

bool Exists(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

const char *kPassword = "Secr3t-handover";

} // namespace

TEST(ClientWatchdog, ADeadClientIsStartedOnceLoggedInAndANormalCloseLeavesNothing)
{
    testsupport::TempDir dir("watch");
    // The client started again: writes down its arguments and takes the file.
    std::string program = dir.path() + "/client.sh";
    ASSERT_TRUE(testsupport::WriteFile(program, "#!/bin/sh\nf=\"${2#-}\"\ncat \"$f\" > " + dir.path() +
                                                    "/password\nrm -f \"$f\"\nprintf '%s\\n' \"$@\" > " +
                                                    dir.path() + "/args.tmp\nmv " + dir.path() + "/args.tmp " +
                                                    dir.path() + "/args\n"));
    ASSERT_EQ(0, chmod(program.c_str(), 0700));

    pid_t client = StartClient();
    LiveWatchdogOptions o;
    o.watchdog = DESKWATCH_PROGRAM;
    o.client = program;
    o.folder = dir.path();
    o.watched = client;
    std::string file;
    {
        CLiveWatchdog watchdog(o);
        ASSERT_EQ(0, watchdog.LaunchWatchdog("op", kPassword));
        pid_t pid = watchdog.Pid();
        ASSERT_GT(pid, 0);
        ASSERT_EQ(0, watchdog.LaunchWatchdog("op", kPassword));
        EXPECT_EQ(pid, watchdog.Pid()) << "a running watchdog is not started twice";
        ASSERT_TRUE(testsupport::WaitFor([&] { return ProcText(pid, "cmdline").find("-op") != std::string::npos; },
                                         std::chrono::seconds(5)));
        std::string cmdline = ProcText(pid, "cmdline");
        EXPECT_EQ(std::string::npos, cmdline.find(kPassword)) << cmdline;
        EXPECT_EQ(std::string::npos, ProcText(pid, "environ").find(kPassword));
        file = cmdline.substr(cmdline.rfind(" -") + 2);
        file = file.substr(0, file.find(' '));
        struct stat st;
        ASSERT_EQ(0, stat(file.c_str(), &st)) << file;
        EXPECT_EQ(0600u, st.st_mode & 0777);

        kill(client, SIGKILL);
        waitpid(client, nullptr, 0);
        ASSERT_TRUE(testsupport::WaitFor([&] { return Exists(dir.path() + "/args"); }, std::chrono::seconds(5)));
        EXPECT_EQ("-op\n-" + file + "\n", testsupport::ReadFile(dir.path() + "/args"));
        EXPECT_EQ(kPassword, testsupport::ReadFile(dir.path() + "/password"));
        EXPECT_TRUE(testsupport::WaitFor([&] { return watchdog.Pid() < 0; }, std::chrono::seconds(5)))
            << "the client started again runs on its own";
    }

    // A normal close: the watchdog ends and its file goes; the client's end starts nothing.
    unlink((dir.path() + "/args").c_str());
    client = StartClient();
    o.watched = client;
    pid_t pid;
    {
        CLiveWatchdog watchdog(o);
        ASSERT_EQ(0, watchdog.LaunchWatchdog("op", kPassword));
        pid = watchdog.Pid();
        ASSERT_GT(pid, 0);
        watchdog.Stop();
        EXPECT_EQ(-1, watchdog.Pid());
    }
    EXPECT_NE(0, kill(pid, 0)) << "no deskwatch left";
    kill(client, SIGKILL);
    waitpid(client, nullptr, 0);
    EXPECT_EQ(0, testsupport::CountEntries(dir.path()) - 2) << "only the stand-in and its password file stay";
    EXPECT_FALSE(Exists(dir.path() + "/args"));
    EXPECT_EQ(-1, CLiveWatchdog(o).LaunchWatchdog("", kPassword)) << "no user, no watchdog";
}
