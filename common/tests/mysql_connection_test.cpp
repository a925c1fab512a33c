// The MySQL connection against a real MariaDB: reconnection after a server
// restart, the one retry of a failing query, the record set's edge cases.
#include <signal.h>
#include <string.h>

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "CMySqlDatabase.h"
#include "MySqlTestSupport.h"
#include "TestDatabase.h"

using testsupport::TestDatabase;

namespace {

// Stops the server by its pid and waits for the process to go, then starts it.
void RestartByPid(TestDatabase &db)
{
    // The assertions here return from this helper only, so the calling test goes on after a
    // failure.
    int pid = db.pid();
    ASSERT_GT(pid, 0);
    ASSERT_EQ(0, kill(pid, SIGTERM));
    // Signal 0 delivers nothing and only asks whether the process exists. The wait keeps the new
    // server from starting while the old one is still shutting down.
    ASSERT_TRUE(testsupport::WaitFor([&] { return kill(pid, 0) != 0; }, std::chrono::seconds(30)));
    ASSERT_TRUE(db.Start());
    ASSERT_NE(db.pid(), pid) << "a new server process";
}

// All tests share one server, while each gets its own conn_ and an emptied table. Results are
// mostly checked through db_, which does not depend on the connection under test.
class MySqlConnection : public ::testing::Test {
protected:
    void SetUp() override
    {
        db_ = &TestDatabase::Shared();
        ASSERT_TRUE(db_->Running()) << "the private MariaDB did not start";
        ASSERT_EQ(0, db_->Sql("CREATE DATABASE IF NOT EXISTS conntest;"
                              "CREATE TABLE IF NOT EXISTS conntest.t (id INT AUTO_INCREMENT PRIMARY KEY, "
                              "v VARCHAR(255) NULL, u INT NULL UNIQUE) CHARACTER SET utf8mb4;"
                              "TRUNCATE TABLE conntest.t;"));
        DBConnectParams p = ParamsFor(*db_, "conntest");
        ASSERT_TRUE(conn_.Open(&p));
    }
    TestDatabase *db_ = nullptr;
    CMySqlDatabase conn_;
};

TEST_F(MySqlConnection, QueryAfterServerRestartSucceedsByReconnectAndRetry)
{
    // Proves that the connection worked before the restart, so the next query has to discover that
    // its session is gone, connect again and repeat itself.
    EXPECT_EQ("1", FirstValue(conn_, "SELECT 1"));
    RestartByPid(*db_);
    EXPECT_EQ("42", FirstValue(conn_, "SELECT 41 + 1"));
}

TEST_F(MySqlConnection, WriteAfterServerRestartRunsExactlyOnce)
{
    ASSERT_TRUE(conn_.ExecuteSQL("INSERT INTO t (v) VALUES ('before')"));
    RestartByPid(*db_);
    int id = 0;
    ASSERT_TRUE(conn_.ExecuteInsert("INSERT INTO t (v) VALUES ('after')", &id));
    EXPECT_GT(id, 0);
    // One row shows that the retry did not write twice. The comparison after it shows that the key
    // handed back belongs to the row that was stored.
    EXPECT_EQ("1", db_->Scalar("SELECT count(*) FROM conntest.t WHERE v = 'after'"));
    EXPECT_EQ(std::to_string(id), db_->Scalar("SELECT id FROM conntest.t WHERE v = 'after'"));
}

TEST_F(MySqlConnection, SyntaxErrorGivesNullAfterOneReconnectAndRetry)
{
    // The server gives each session its own id, so a changed id proves a new connection and an
    // equal one proves that the old was kept.
    std::string before = FirstValue(conn_, "SELECT CONNECTION_ID()");
    EXPECT_EQ(nullptr, conn_.QuerySQL("SELEC nothing FROM"));
    EXPECT_NE(0, conn_.GetErrorNo());
    // The failed query connected again once; the new connection works.
    std::string after = FirstValue(conn_, "SELECT CONNECTION_ID()");
    EXPECT_NE("<none>", after);
    EXPECT_NE(before, after);
}

// Global because the log sink is a plain function without a context argument. It needs no atomic:
// the other thread's lines are counted before its join, and the count is read after it.
int g_reconnectLines = 0;
void CountReconnects(const char *line)
{
    // Tied to the wording of the log line; with another text the count would stay 0.
    if (strstr(line, "SQL ReConnect Start"))
        g_reconnectLines++;
}

// A failed query connects again unless this very thread's worker was stopped.
TEST_F(MySqlConnection, AStoppedWorkersFailedQueryIsNotTriedAgain)
{
    // A run value of 0 means stopped. In the last case the flag is 0 too, but the query runs on a
    // thread that did not open the scope, so it still connects again once.
    struct Case {
        int run;
        bool otherThread;
        int reconnects;
    } cases[] = {{1, false, 1}, {0, false, 0}, {0, true, 1}};
    conn_.SetLogSink(CountReconnects);
    for (const Case &c : cases) {
        g_reconnectLines = 0;
        std::atomic<int> run{c.run};
        // Starts as a non-null dummy that is never dereferenced, so a null afterwards proves that
        // the query really answered.
        MYSQL_RES *res = reinterpret_cast<MYSQL_RES *>(1);
        {
            // Applies to the thread that creates it and ends with this block. It is given the
            // address of run, which is therefore declared outside the block.
            CMySqlDatabase::GiveUpWhenStopped scope(&run);
            if (c.otherThread)
                std::thread([&] { res = conn_.QuerySQL("SELEC nothing FROM"); }).join();
            else
                res = conn_.QuerySQL("SELEC nothing FROM");
        }
        EXPECT_EQ(nullptr, res) << c.run;
        EXPECT_EQ(g_reconnectLines, c.reconnects) << c.run << " " << c.otherThread;
        // Outside the scope the next query connects again as before.
        EXPECT_EQ("1", FirstValue(conn_, "SELECT 1"));
    }
    conn_.SetLogSink(nullptr);
}

TEST_F(MySqlConnection, FailedWriteThatIsNotALostConnectionIsNotRetried)
{
    ASSERT_TRUE(conn_.ExecuteSQL("INSERT INTO t (v, u) VALUES ('one', 7)"));
    std::string before = FirstValue(conn_, "SELECT CONNECTION_ID()");
    EXPECT_FALSE(conn_.ExecuteSQL("INSERT INTO t (v, u) VALUES ('two', 7)"));   // duplicate key
    EXPECT_FALSE(conn_.ExecuteSQL("UPDATE nosuchtable SET x = 1"));
    // The same session id means that neither failure led to a reconnection. A failed read does
    // reconnect, even for a syntax error.
    EXPECT_EQ(before, FirstValue(conn_, "SELECT CONNECTION_ID()"));
    EXPECT_EQ("1", db_->Scalar("SELECT count(*) FROM conntest.t"));
}

TEST_F(MySqlConnection, InsertGivesItsOwnKey)
{
    int a = -1, b = -1;
    ASSERT_TRUE(conn_.ExecuteInsert("INSERT INTO t (v) VALUES ('a')", &a));
    ASSERT_TRUE(conn_.ExecuteInsert("INSERT INTO t (v) VALUES ('b')", &b));
    EXPECT_EQ(a + 1, b);
    EXPECT_EQ("b", db_->Scalar("SELECT v FROM conntest.t WHERE id = " + std::to_string(b)));
}

TEST_F(MySqlConnection, EscapedTextRoundTripsWithFourByteCharacters)
{
    // The sequence that begins with 0xf0 is four bytes long in UTF-8. It survives only if table
    // and connection both use utf8mb4, as the three-byte utf8 of MySQL cannot hold it.
    const char *texts[] = {"it's", "back\\slash", "100%_done", "caf\xc3\xa9 \xe6\x91\x84\xe5\x83\x8f \xf0\x9f\x93\xb7",
                           "x'); DROP TABLE t; --", "\"double\"\nnew line"};
    for (const char *text : texts) {
        char esc[512];
        ASSERT_TRUE(conn_.EscapeString(esc, sizeof(esc), text)) << text;
        std::string sql = std::string("INSERT INTO t (v) VALUES ('") + esc + "')";
        int id = 0;
        ASSERT_TRUE(conn_.ExecuteInsert(sql.c_str(), &id)) << text;
        std::string q = "SELECT v FROM t WHERE id = " + std::to_string(id);
        EXPECT_EQ(text, FirstValue(conn_, q.c_str()));
    }
    char small[4];
    EXPECT_FALSE(conn_.EscapeString(small, sizeof(small), "a'b"));   // needs 5 bytes
    // Text that does not fit leaves an empty string and not a cut-off escape that could be pasted
    // into a statement.
    EXPECT_STREQ("", small);
    // Needs exactly four bytes: a, the backslash, the quote and the terminator.
    EXPECT_TRUE(conn_.EscapeString(small, sizeof(small), "a'"));
    EXPECT_STREQ("a\\'", small);
}

TEST_F(MySqlConnection, ThreadsShareTheConnection)
{
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t) {
        // t is captured by value because the loop changes it while the threads run; the rest is
        // shared by reference and outlives them through the joins.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i) {
                // The number is unique to thread and round, for example 3007 for thread 3 in round
                // 7, so a result that reached the wrong thread is noticed.
                std::string sql = "SELECT " + std::to_string(t * 1000 + i);
                if (FirstValue(conn_, sql.c_str()) != std::to_string(t * 1000 + i))
                    ++wrong;
                int id;
                std::string ins = "INSERT INTO t (v) VALUES ('" + std::to_string(t) + "')";
                if (!conn_.ExecuteInsert(ins.c_str(), &id))
                    ++wrong;
            }
        });
    }
    for (auto &th : threads)
        th.join();
    EXPECT_EQ(0, wrong.load());
    // Four threads with 50 inserts each.
    EXPECT_EQ("200", db_->Scalar("SELECT count(*) FROM conntest.t"));
}

TEST_F(MySqlConnection, WrongPasswordFailsToOpen)
{
    DBConnectParams p = ParamsFor(*db_, "orvserver");
    strcpy(p.szPassword, "not-the-password");
    CMySqlDatabase other;
    EXPECT_FALSE(other.Open(&p));
    // After a failed Open, statements report failure in their usual way, so a caller needs no
    // separate check first.
    EXPECT_EQ(nullptr, other.QuerySQL("SELECT 1"));
    EXPECT_FALSE(other.ExecuteSQL("DO 1"));
}

TEST(MySqlConnectionNeverOpened, StatementsFailWithoutConnectingAnywhere)
{
    // No Open: a reconnection with empty parameters would go to the client
    // library's defaults (the local socket, the operating-system user).
    CMySqlDatabase never;
    EXPECT_EQ(nullptr, never.QuerySQL("SELECT 1"));
    EXPECT_FALSE(never.ExecuteSQL("DO 1"));
    EXPECT_FALSE(never.Reconnect());
    EXPECT_EQ(0, never.GetErrorNo()) << "no connection was attempted";
}

TEST(MySqlRecordset, NullResultHasNoRowAndNoCounts)
{
    CMySqlRecordset rs(nullptr);
    EXPECT_EQ(nullptr, rs.GetRow());
    EXPECT_EQ(0, rs.GetRowCount());
    EXPECT_EQ(0, rs.GetFieldCount());
    EXPECT_EQ(0, rs.FetchRow());
    EXPECT_EQ(nullptr, rs.GetField("anything"));
    int loops = 0;
    // The usual loop over a record set: with no result the body does not run, for a
    // default-constructed set as well.
    for (CMySqlRecordset empty; empty.GetRow(); empty.FetchRow())
        ++loops;
    EXPECT_EQ(0, loops);
}

TEST_F(MySqlConnection, RecordsetWalksRowsAndNamesColumnsExactly)
{
    CMySqlRecordset rs(conn_.QuerySQL("SELECT 1 AS MName, NULL AS MValue UNION ALL SELECT 2, 'x'"));
    // The record set stands on its first row as soon as it is constructed. FetchRow moves on and
    // answers 1 while there is a row, then 0, after which GetRow and GetField give null.
    ASSERT_NE(nullptr, rs.GetRow());
    EXPECT_EQ(2, rs.GetRowCount());
    EXPECT_EQ(2, rs.GetFieldCount());
    EXPECT_STREQ("1", rs.GetField("MName"));
    // Column names are matched with their case, although MySQL itself ignores case in them.
    EXPECT_EQ(nullptr, rs.GetField("mname"));
    EXPECT_EQ(nullptr, rs.GetField("MNAME"));
    EXPECT_EQ(nullptr, rs.GetField("MValue"));   // SQL NULL
    EXPECT_EQ(nullptr, rs.GetField("Missing"));
    EXPECT_EQ(1, rs.FetchRow());
    EXPECT_STREQ("2", rs.GetField("MName"));
    EXPECT_STREQ("x", rs.GetField("MValue"));
    EXPECT_EQ(0, rs.FetchRow());
    EXPECT_EQ(nullptr, rs.GetRow());
    EXPECT_EQ(nullptr, rs.GetField("MName"));
}

} // namespace

TEST_F(MySqlConnection, ATransactionScopeWritesWholeOrNothingAndNeverReconnectsInside)
{
    // Counts through db_ and not through conn_, so rows that conn_ has written but not committed
    // are not counted.
    auto count = [&](const char *v) {
        return db_->Scalar(std::string("SELECT count(*) FROM conntest.t WHERE v = '") + v + "'");
    };
    {
        CMySqlDatabase::TransactionScope scope(conn_);
        ASSERT_TRUE(scope.Ok());
        EXPECT_TRUE(conn_.ExecuteSQL("INSERT INTO t (v, u) VALUES ('a', 1)"));
        EXPECT_TRUE(conn_.ExecuteSQL("INSERT INTO t (v) VALUES ('b')"));
        EXPECT_TRUE(scope.Commit());
    }
    EXPECT_EQ("1", count("a"));
    EXPECT_EQ("1", count("b"));
    {
        // A failed statement fails the scope: nothing after it runs, nothing of it stays.
        CMySqlDatabase::TransactionScope scope(conn_);
        EXPECT_TRUE(conn_.ExecuteSQL("INSERT INTO t (v) VALUES ('c')"));
        // The value 1 in the unique column u was committed with row a in the block above, so this
        // is a duplicate key.
        EXPECT_FALSE(conn_.ExecuteSQL("INSERT INTO t (v, u) VALUES ('dup', 1)"));
        EXPECT_FALSE(scope.Ok());
        // Valid by itself, and refused only because the scope has already failed. Run after a
        // rollback, it would be stored alone.
        EXPECT_FALSE(conn_.ExecuteSQL("INSERT INTO t (v) VALUES ('d')"));
        EXPECT_FALSE(scope.Commit());
    }
    {
        // Leaves the block without Commit, so the destructor has to roll the row back.
        CMySqlDatabase::TransactionScope scope(conn_);
        EXPECT_TRUE(conn_.ExecuteSQL("INSERT INTO t (v) VALUES ('uncommitted')"));
    }
    for (const char *v : {"c", "d", "uncommitted"})
        EXPECT_EQ("0", count(v)) << v;
    {
        // The connection dies inside: the server rolled back, and nothing runs again elsewhere.
        CMySqlDatabase::TransactionScope scope(conn_);
        EXPECT_TRUE(conn_.ExecuteSQL("INSERT INTO t (v) VALUES ('e')"));
        const std::string id = FirstValue(conn_, "SELECT CONNECTION_ID()");
        // Sent over the other connection. Ending the session makes the server discard its open
        // transaction, and row e with it.
        ASSERT_EQ(0, db_->Sql("KILL CONNECTION " + id));
        // Outside a scope a lost connection is replaced and the write repeated. Here that would
        // store f without e, so the statement fails instead, and so does the read after it.
        EXPECT_FALSE(conn_.ExecuteSQL("INSERT INTO t (v) VALUES ('f')"));
        EXPECT_EQ(nullptr, conn_.QuerySQL("SELECT 1"));
        EXPECT_FALSE(scope.Commit());
    }
    EXPECT_EQ("0", count("e"));
    EXPECT_EQ("0", count("f"));
    // Outside a scope the next statement connects again.
    EXPECT_TRUE(conn_.ExecuteSQL("INSERT INTO t (v) VALUES ('g')"));
    EXPECT_EQ("1", count("g"));
}
