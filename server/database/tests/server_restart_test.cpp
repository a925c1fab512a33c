// The database server stopped and started again between two statements: the
// next query and the next write both succeed, and nothing is written twice.
#include <signal.h>

#include "db_test_support.h"

namespace {

class ServerRestart : public DatabaseTest {
protected:
    // The ASSERT macros return from a void function, so a failed one ends this helper while the
    // calling test goes on.
    void RestartByPid()
    {
        int pid = db_->pid();
        // kill() with 0 or a negative pid signals a process group, so the pid is checked before
        // use.
        ASSERT_GT(pid, 0);
        ASSERT_EQ(0, kill(pid, SIGTERM));
        // Signal 0 delivers nothing and just asks whether the pid exists. The old process must be
        // gone before Start() runs.
        ASSERT_TRUE(testsupport::WaitFor([&] { return kill(pid, 0) != 0; }, std::chrono::seconds(30)));
        ASSERT_TRUE(db_->Start());
    }
    LogInfo Entry(const char *detail)
    {
        LogInfo log = {};
        log.MLogType = 0;
        SetText(log.MDetail, detail);
        SetText(log.MUsername, "admin");
        SetText(log.MLogDate, "2025-05-01");
        SetText(log.MLogTime, "08:00:00");
        return log;
    }
};

TEST_F(ServerRestart, QueryThenWriteSucceedAfterARestart)
{
    Empty({"qmlog"});
    char value[256] = "";
    ASSERT_EQ(0, cfg_.DBGetParam("MServerPort", value));
    RestartByPid();
    char again[256] = "";
    // cfg_ is not opened again, so this read meets the connection of the stopped server.
    EXPECT_EQ(0, cfg_.DBGetParam("MServerPort", again));
    EXPECT_STREQ(value, again);
    LogInfo log = Entry("after restart");
    EXPECT_EQ(0, cfg_.DBAddLog(&log));
    EXPECT_EQ("1", Scalar("SELECT count(*) FROM orvserver.qmlog WHERE MDetail = 'after restart'"));
}

TEST_F(ServerRestart, WriteFirstAfterARestartRunsOnceAndGivesItsKey)
{
    Empty({"qmnetstorage", "qmlog"});
    LogInfo log = Entry("before");
    ASSERT_EQ(0, cfg_.DBAddLog(&log));
    RestartByPid();
    NasMapInfo nas = {};
    SetText(nas.MUnit, "Z:");
    SetText(nas.MMapPath, "\\\\nas\\share");
    // The insert is the first statement after the restart. Had it been sent twice, the count below
    // would be 2.
    int id = cfg_.DBAddNasMap(&nas);
    EXPECT_GT(id, 0);
    EXPECT_EQ("1", Scalar("SELECT count(*) FROM orvserver.qmnetstorage"));
    EXPECT_EQ(std::to_string(id), Scalar("SELECT MNasID FROM orvserver.qmnetstorage"));
    NasMapInfo got = {};
    EXPECT_EQ(0, cfg_.DBGetNasMapByID(id, &got));
    EXPECT_STREQ("Z:", got.MUnit);
    // The row written before the restart is still there.
    EXPECT_EQ("1", Scalar("SELECT count(*) FROM orvserver.qmlog"));
}

} // namespace
