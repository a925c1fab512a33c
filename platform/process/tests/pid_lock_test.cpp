// Lock files that name the process holding them.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "ChildProcess.h"
#include "PidLock.h"
#include "TestSupport.h"

namespace {

TEST(PidLock, HolderIsFoundByTheLockAndFreedByItsEnd)
{
    testsupport::TempDir dir("pidlock");
    std::string path = dir / "x.lock";
    EXPECT_EQ(PidLockHolder(path), 0);            // no file yet

    // Another process takes it.
    int ready[2];
    // The pipe makes the parent wait until the child has tried the lock. Without it the checks
    // below could run before the child holds the file.
    ASSERT_EQ(pipe(ready), 0);
    pid_t child = fork();
    if (child == 0) {
        int fd = PidLockTake(path);
        char c = fd >= 0 ? 'y' : 'n';
        ssize_t n = write(ready[1], &c, 1);
        (void)n;
        // The child has to stay alive here, because the end of a process closes its descriptors
        // and would free the lock too early.
        pause();
        _exit(0);
    }
    close(ready[1]);
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    close(ready[0]);
    ASSERT_EQ(c, 'y');
    EXPECT_EQ(PidLockHolder(path), child);
    EXPECT_EQ(PidLockTake(path), -1);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Its end frees the lock although its pid stays in the file.
    kill(child, SIGKILL);
    // SIGKILL takes effect asynchronously; only after the wait is it certain that the child and
    // its lock are gone.
    waitpid(child, nullptr, 0);
    EXPECT_EQ(PidLockHolder(path), 0);
    int fd = PidLockTake(path);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(PidLockHolder(path), getpid());
    EXPECT_EQ(testsupport::ReadFile(path), std::to_string(getpid()) + "\n");
    close(fd);
    EXPECT_EQ(PidLockHolder(path), 0);
}

TEST(PidLock, HeldLockWithoutPidIsNotFree)
{
    testsupport::TempDir dir("pidlock");
    std::string path = dir / "bare.lock";
    ASSERT_TRUE(testsupport::WriteFile(path, ""));
    // flock(1) holds it without writing a pid.
    SpawnOptions o;
    // With --no-fork the spawned process turns into the sleep itself, so ending that one pid
    // leaves no second process holding the lock.
    o.argv = {"/usr/bin/flock", "--no-fork", path, "/bin/sleep", "30"};
    pid_t pid = SpawnProcess(o);
    ASSERT_GT(pid, 0);
    // The spawn may return before the lock is taken, so the test polls until the holder is no
    // longer 0.
    ASSERT_TRUE(testsupport::WaitFor([&] { return PidLockHolder(path) != 0; }, std::chrono::seconds(5)));
    EXPECT_EQ(PidLockHolder(path), -1);
    EndProcess(pid, 1000);
}

} // namespace
