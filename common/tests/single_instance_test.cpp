// One instance per data folder: the lock refuses a second holder, a second
// start reaches the first through the socket, and a first that does not answer
// (stopped, hung) keeps the second waiting no longer than it asked.
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>

#include <gtest/gtest.h>

#include "CSingleInstance.h"
#include "PidLock.h"
#include "ProgramServices.h"
#include "TestSupport.h"

namespace {

using Clock = std::chrono::steady_clock;

long ElapsedMs(Clock::time_point since)
{
    return (long)std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count();
}

TEST(SingleInstance, TheLockRefusesASecondHolderUntilTheFirstGoes)
{
    testsupport::TempDir dir("single");
    {
        CSingleInstance first(dir.path(), "deskview");
        ASSERT_EQ(1, first.TakeLock());
        CSingleInstance second(dir.path(), "deskview");
        EXPECT_EQ(0, second.TakeLock());
        CSingleInstance other(dir.path(), "deskhub");
        EXPECT_EQ(1, other.TakeLock()) << "another program's name is another lock";
    }
    CSingleInstance later(dir.path(), "deskview");
    EXPECT_EQ(1, later.TakeLock()) << "the lock goes with its holder";
}

TEST(SingleInstance, ASecondStartAsksTheFirstToComeForward)
{
    testsupport::TempDir dir("single");
    std::atomic<int> requests{0};
    {
        CSingleInstance first(dir.path(), "deskview");
        ASSERT_EQ(1, first.TakeLock());
        ASSERT_EQ(0, first.Listen([&] { requests++; }));
        CSingleInstance second(dir.path(), "deskview");
        EXPECT_EQ(1, second.AskToComeForward(200));
        EXPECT_EQ(1, second.AskToComeForward(200));
        EXPECT_EQ(2, requests.load());
    }
    EXPECT_NE(0, access((dir.path() + "/deskview.sock").c_str(), F_OK)) << "the socket goes with the first";
    CSingleInstance alone(dir.path(), "deskview");
    Clock::time_point start = Clock::now();
    EXPECT_EQ(0, alone.AskToComeForward(200));
    EXPECT_LT(ElapsedMs(start), 100) << "nobody listening answers at once";
}

TEST(SingleInstance, AFirstThatNeverAnswersIsGivenUpAfterTheWait)
{
    // A listening socket nobody accepts on: what a stopped first looks like.
    testsupport::TempDir dir("single");
    CSingleInstance asker(dir.path(), "deskview");
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    struct sockaddr_un addr = {};
    addr.sun_family = AF_UNIX;
    std::string path = asker.SocketPath();
    ASSERT_LT(path.size(), sizeof addr.sun_path);
    memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    ASSERT_EQ(0, bind(fd, (struct sockaddr *)&addr, sizeof addr));
    ASSERT_EQ(0, listen(fd, 4));
    Clock::time_point start = Clock::now();
    EXPECT_EQ(0, asker.AskToComeForward(200));
    long took = ElapsedMs(start);
    EXPECT_GE(took, 190);
    EXPECT_LT(took, 600);
    close(fd);
}

TEST(SingleInstance, TheProgramLockIsHeldForTheProcess)
{
    testsupport::TempDir dir("single");
    ASSERT_EQ(1, TakeSingleInstanceLock(dir.path(), "deskhub"));
    EXPECT_EQ(1, TakeSingleInstanceLock(dir.path(), "deskhub")) << "the holder asking again keeps it";
    CSingleInstance second(dir.path(), "deskhub");
    EXPECT_EQ(0, second.TakeLock());
    // The server's watchdog finds the program by the lock.
    EXPECT_EQ(getpid(), PidLockHolder(dir.path() + "/deskhub.lock"));
}

} // namespace
