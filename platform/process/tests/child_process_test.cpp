// Companion programs started with an argument array, kept and ended by pid.
#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "ChildProcess.h"
#include "TestSupport.h"

namespace {

TEST(ChildProcess, StartsKeepsAndEndsByPid)
{
    SpawnOptions o;
    o.argv = {"/bin/sleep", "30"};
    pid_t pid = SpawnProcess(o);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(ProcessRunning(pid), 1);
    EXPECT_EQ(EndProcess(pid, 2000), 0);
    // EndProcess has already reaped the child, so waitpid no longer knows it and the answer comes
    // from /proc.
    EXPECT_EQ(ProcessRunning(pid), 0);
    EXPECT_EQ(EndProcess(pid, 100), 0);      // already gone
    EXPECT_EQ(EndProcess(0, 100), -1);
}

TEST(ChildProcess, AProgramThatCannotRunIsAFailedStart)
{
    SpawnOptions o;
    o.argv = {"/nonexistent/program"};
    // Cleared so that ENOENT can only come from the call. The exec fails in the child, which sends
    // its errno back through a pipe.
    errno = 0;
    EXPECT_EQ(SpawnProcess(o), -1);
    EXPECT_EQ(errno, ENOENT);
    o.argv = {"sleep", "1"};                  // not searched on PATH
    EXPECT_EQ(SpawnProcess(o), -1);
    EXPECT_EQ(RunProcess({"/nonexistent/program"}, 1000), -1);
}

TEST(ChildProcess, RunToTheEndWithOutputAndTimeLimit)
{
    std::string out;
    EXPECT_EQ(RunProcess({"/bin/sh", "-c", "echo out; echo err >&2; exit 3"}, 5000, &out), 3);
    // Both streams share one pipe, so the text arrives in the order it was written.
    EXPECT_EQ(out, "out\nerr\n");
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(RunProcess({"/bin/sleep", "30"}, 300), -1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    // A program that leaves a child holding the output still ends the run at the limit.
    EXPECT_EQ(RunProcess({"/bin/sh", "-c", "sleep 30 & exit 0"}, 300), -1);
}

TEST(ChildProcess, OutputFileIsPrivateAndReplaced)
{
    testsupport::TempDir dir("spawn");
    std::string file = dir / "out.log";
    ASSERT_TRUE(testsupport::WriteFile(file, "old content that is longer\n"));
    SpawnOptions o;
    o.argv = {"/bin/sh", "-c", "echo new"};
    o.outputFile = dir / "fresh.log";
    pid_t pid = SpawnProcess(o);
    ASSERT_GT(pid, 0);
    // The shell may be ended before it prints. That does not matter here, since SpawnProcess
    // creates the file before it forks and only the mode is checked.
    ASSERT_EQ(EndProcess(pid, 5000), 0);
    struct stat st;
    ASSERT_EQ(stat(o.outputFile.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    o.outputFile = file;
    pid = SpawnProcess(o);
    ASSERT_GT(pid, 0);
    // Here the program must finish by itself, because its output is compared. The old content was
    // longer than "new", so a missing truncation would leave a tail.
    ASSERT_TRUE(testsupport::WaitFor([&] { return !ProcessRunning(pid); }, std::chrono::seconds(5)));
    EXPECT_EQ(testsupport::ReadFile(file), "new\n");
}

TEST(ChildProcess, ChildGetsNoDescriptorsAndDefaultSignals)
{
    int fd = open("/dev/null", O_RDONLY);    // deliberately without close-on-exec
    // Descriptors 0 to 2 are replaced in the child anyway, so only a number from 3 up tests the
    // closing.
    ASSERT_GE(fd, 3);
    struct sigaction ignore, old;
    memset(&ignore, 0, sizeof ignore);
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &old);
    std::string out;
    // The exit code is that of grep, the last command, so 0 means the SigIgn line was found
    // whether or not the descriptor test succeeded.
    EXPECT_EQ(RunProcess({"/bin/sh", "-c", "test -e /proc/self/fd/" + std::to_string(fd) + " && echo open; "
                                           "grep SigIgn /proc/self/status"}, 5000, &out), 0);
    close(fd);
    sigaction(SIGPIPE, &old, nullptr);
    EXPECT_EQ(out.find("open"), std::string::npos) << out;
    // SIGPIPE is bit 13 (value 0x1000): not ignored in the child.
    size_t at = out.find("SigIgn:");
    ASSERT_NE(at, std::string::npos);
    unsigned long long ignored = strtoull(out.c_str() + at + 7, nullptr, 16);
    EXPECT_EQ(ignored & 0x1000ULL, 0ULL) << out;
}

TEST(ChildProcess, EndWithParentOutlivesTheStartingThreadButNotTheProcess)
{
    // Started from a thread that ends at once: the child runs on.
    pid_t pid = -1;
    std::thread([&] {
        SpawnOptions o;
        o.argv = {"/bin/sleep", "30"};
        o.endWithParent = true;
        pid = SpawnProcess(o);
    }).join();
    ASSERT_GT(pid, 0);
    // Leaves time for a wrongly sent SIGTERM to arrive: the kernel ties the signal to the forking
    // thread, which is why the launcher thread forks instead of the one just joined.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(ProcessRunning(pid), 1);
    EXPECT_EQ(EndProcess(pid, 2000), 0);

    // A process that ends takes such a child with it.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // The forked process has no launcher thread, only a copy of the pointer if one was made.
    // Launcher::Get sees the differing pid and starts a new one.
    pid_t middle = fork();
    if (middle == 0) {
        SpawnOptions o;
        o.argv = {"/bin/sleep", "30"};
        o.endWithParent = true;
        pid_t c = SpawnProcess(o);
        ssize_t n = write(fds[1], &c, sizeof c);
        (void)n;
        _exit(0);
    }
    // With our write end closed, the read below returns 0 instead of blocking if the middle
    // process dies before it writes.
    close(fds[1]);
    pid_t grandchild = -1;
    ASSERT_EQ(read(fds[0], &grandchild, sizeof grandchild), (ssize_t)sizeof grandchild);
    close(fds[0]);
    waitpid(middle, nullptr, 0);
    ASSERT_GT(grandchild, 0);
    // The grandchild is not our child, so its state is read from /proc, where a zombie counts as
    // ended.
    EXPECT_TRUE(testsupport::WaitFor([&] { return !ProcessRunning(grandchild); }, std::chrono::seconds(5)));
}

TEST(ChildProcess, ExecutableFolder)
{
    EXPECT_EQ(ExecutableFolder() + "/process_tests", ExecutablePath());
}

} // namespace
