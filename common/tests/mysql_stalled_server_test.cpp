// A database server that stalls (stopped by SIGSTOP, not dead) or answers too
// late: statements fail within the time-out bound instead of holding the
// connection's lock for ever, a connection to another server keeps answering,
// and a write whose answer did not come is never sent a second time.
#include <signal.h>
#include <string.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "CMySqlDatabase.h"
#include "MySqlTestSupport.h"
#include "TestDatabase.h"

using testsupport::TestDatabase;
using Clock = std::chrono::steady_clock;

namespace {

// A read against a stalled server: its answer times out, the reconnection's
// greeting times out. Some slack for a loaded machine.
const auto kReadBound = std::chrono::seconds(2 * DB_IO_TIMEOUT_SECONDS + 3);
const auto kWriteBound = std::chrono::seconds(DB_IO_TIMEOUT_SECONDS + 3);

void MakeTable(const TestDatabase &db)
{
    ASSERT_EQ(0, db.Sql("CREATE DATABASE IF NOT EXISTS stalltest;"
                        "CREATE TABLE IF NOT EXISTS stalltest.t (id INT AUTO_INCREMENT PRIMARY KEY, "
                        "v VARCHAR(64) NULL) ENGINE=Aria CHARACTER SET utf8mb4;"
                        "TRUNCATE TABLE stalltest.t;"));
}

double Seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// Stops the server by its pid until Resume (or the end of the test).
class Stall {
public:
    explicit Stall(int pid) : m_Pid(pid) { m_Stopped = kill(pid, SIGSTOP) == 0; }
    ~Stall() { Resume(); }
    void Resume()
    {
        if (m_Stopped)
            kill(m_Pid, SIGCONT);
        m_Stopped = false;
    }
    bool stopped() const { return m_Stopped; }

private:
    int m_Pid;
    bool m_Stopped;
};

class StalledServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        db_ = &TestDatabase::Shared();
        ASSERT_TRUE(db_->Running()) << "the private MariaDB did not start";
        MakeTable(*db_);
        DBConnectParams p = ParamsFor(*db_, "stalltest");
        ASSERT_TRUE(conn_.Open(&p));
    }
    TestDatabase *db_ = nullptr;
    CMySqlDatabase conn_;
};

TEST_F(StalledServer, ReadFailsWithinTheBoundWhileAnotherServerKeepsAnswering)
{
    TestDatabase other;
    ASSERT_TRUE(other.Start());
    MakeTable(other);
    CMySqlDatabase otherConn;
    DBConnectParams p = ParamsFor(other, "stalltest");
    ASSERT_TRUE(otherConn.Open(&p));
    ASSERT_TRUE(conn_.ExecuteSQL("INSERT INTO t (v) VALUES ('before')"));

    Stall stall(db_->pid());
    ASSERT_TRUE(stall.stopped());
    std::atomic<bool> done{false};
    Clock::duration readTook{};
    std::string readGot;
    std::thread reader([&] {
        auto start = Clock::now();
        readGot = FirstValue(conn_, "SELECT count(*) FROM t");
        readTook = Clock::now() - start;
        done = true;
    });
    // The other server answers at once the whole time the stalled one is waited on.
    int answers = 0;
    double slowest = 0;
    while (!done) {
        auto start = Clock::now();
        EXPECT_EQ("7", FirstValue(otherConn, "SELECT 3 + 4"));
        slowest = std::max(slowest, Seconds(Clock::now() - start));
        ++answers;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    reader.join();
    EXPECT_EQ("<none>", readGot);
    EXPECT_LT(readTook, kReadBound) << Seconds(readTook) << " s";
    EXPECT_GE(answers, 10);
    EXPECT_LT(slowest, 1.0);

    // A write on the stalled server fails within its bound too.
    auto start = Clock::now();
    EXPECT_FALSE(conn_.ExecuteSQL("INSERT INTO t (v) VALUES ('stalled')"));
    EXPECT_LT(Clock::now() - start, kWriteBound) << Seconds(Clock::now() - start) << " s";

    stall.Resume();
    EXPECT_EQ("1", FirstValue(conn_, "SELECT count(*) FROM t WHERE v = 'before'"));
    int id = 0;
    EXPECT_TRUE(conn_.ExecuteInsert("INSERT INTO t (v) VALUES ('after')", &id));
    EXPECT_GT(id, 0);
    // The stalled write may have run once the server went on (it had received
    // it), but never twice; the others ran exactly once.
    EXPECT_EQ("1", db_->Scalar("SELECT count(*) FROM stalltest.t WHERE v = 'after'"));
    EXPECT_EQ("1", db_->Scalar("SELECT count(*) FROM stalltest.t WHERE v = 'before'"));
    EXPECT_GE(1, atoi(db_->Scalar("SELECT count(*) FROM stalltest.t WHERE v = 'stalled'").c_str()));
}

TEST_F(StalledServer, WriteWhoseAnswerTimesOutIsReportedFailedAndNeverSentAgain)
{
    // The server writes the row after 6 s, past the 5 s the answer may take.
    auto start = Clock::now();
    EXPECT_FALSE(conn_.ExecuteSQL("INSERT INTO t (v) SELECT 'slow' FROM DUAL WHERE SLEEP(6) = 0"));
    EXPECT_LT(Clock::now() - start, kWriteBound) << Seconds(Clock::now() - start) << " s";
    ASSERT_TRUE(testsupport::WaitFor([&] { return db_->Scalar("SELECT count(*) FROM stalltest.t") != "0"; },
                                     std::chrono::seconds(10)));
    // The next statements connect anew and work; the slow row is there once.
    EXPECT_TRUE(conn_.ExecuteSQL("INSERT INTO t (v) VALUES ('next')"));
    EXPECT_EQ("1", FirstValue(conn_, "SELECT count(*) FROM t WHERE v = 'slow'"));
    std::this_thread::sleep_for(std::chrono::seconds(7));
    EXPECT_EQ("1", db_->Scalar("SELECT count(*) FROM stalltest.t WHERE v = 'slow'"));
    EXPECT_EQ("1", db_->Scalar("SELECT count(*) FROM stalltest.t WHERE v = 'next'"));
}

} // namespace
