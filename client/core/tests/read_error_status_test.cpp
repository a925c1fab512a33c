// Every read tells a failure apart from "no row": a stalled database gives
// Failed within the time-out bound while another database keeps answering, a
// list read that runs out of memory half-way is a failure, and after the
// database goes on or restarts every row is there once. Inserts from two
// threads on one connection each get the key of their own row.
#include <signal.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <sstream>
#include <thread>

#include "ClientDBTest.h"

using namespace dblayer;
using Clock = std::chrono::steady_clock;

namespace {

// A first read against a stalled server: its answer and the reconnection's
// greeting time out; later reads only connect. Slack for a loaded machine.
const auto kFirstReadBound = std::chrono::seconds(2 * DB_IO_TIMEOUT_SECONDS + 3);

// Adds no set-up of its own: each test empties the tables it relies on.
class ReadErrorStatus : public ClientDBTest {};

TEST_F(ReadErrorStatus, EveryKindOfReadTellsFailureFromNoRow)
{
    // The tables the reads below go to. With them empty, a working connection must report that
    // there is no row, which is the answer a failure could be mistaken for.
    Empty({"orvclient.qmnvr", "orvclient.qmnvrchannel", "orvclient.qmgroup", "orvclient.qmmonitor",
           "orvclient.qmcarousel", "orvclient.qmimport", "orvclient.qmuser", "orvclient.qmlog"});
    CMySQLConfig closed;   // never opened: every statement fails
    RowList l1, l2, l3, l4;
    NvrRow nvr;
    MonitorRow monitor;
    CarouselRow carousel;
    ClientUserRow user;
    char buffer[64];
    struct {
        const char *what;
        // The connection is a parameter, so the very same read runs once on the closed connection
        // and once on the working one.
        std::function<int(CMySQLConfig &, DBReadStatus *)> read;
        // What the status must be on the empty tables. It is NoRow except for the count, because a
        // COUNT query returns a row even when the number in it is 0.
        DBReadStatus onEmpty;
    } reads[] = {
        {"single row", [&](CMySQLConfig &c, DBReadStatus *st) { return c.DBGetNvrInfoByNvrID(1, &nvr, st); },
         DBReadStatus::NoRow},
        {"first row", [&](CMySQLConfig &c, DBReadStatus *st) { return c.DBGetMonitorByIndex(1, &monitor, st); },
         DBReadStatus::NoRow},
        {"all rows", [&](CMySQLConfig &c, DBReadStatus *st) { return c.DBGetCarouselByID(1, &carousel, st); },
         DBReadStatus::NoRow},
        {"list", [&](CMySQLConfig &c, DBReadStatus *st) { return c.DBGetAllNvrInfo(l1.list, st); },
         DBReadStatus::NoRow},
        {"list with count", [&](CMySQLConfig &c,
                                DBReadStatus *st) { return c.DBGetAllCmsUserFromDB(l2.list, NULL, NULL, st); },
         DBReadStatus::NoRow},
        {"list of a server", [&](CMySQLConfig &c, DBReadStatus *st) { return c.DBGetNvrChannelsByNvrID(1, l3.list, st); },
         DBReadStatus::NoRow},
        {"log list", [&](CMySQLConfig &c, DBReadStatus *st) {
             return c.DBGetLogByTime("2000-01-01 00:00:00", "2100-01-01 00:00:00", -1, l4.list, NULL, NULL, st);
         }, DBReadStatus::NoRow},
        {"id lookup", [&](CMySQLConfig &c, DBReadStatus *st) { return c.DBGetGroupIDByName("x", st); },
         DBReadStatus::NoRow},
        {"count", [&](CMySQLConfig &c, DBReadStatus *st) {
             int n = c.DBGetGroupCount(st);   // 0 on the empty table, -1 on failure
             // Turns the count's good answer of 0 into the -1 the loop expects from the other
             // reads. Any other number passes through and fails the check, and a real failure is
             // told apart by the status.
             return n == 0 ? -1 : n;
         }, DBReadStatus::Rows},
        {"setting", [&](CMySQLConfig &c, DBReadStatus *st) { return c.DBGetParam("MNone", buffer, st); },
         DBReadStatus::NoRow},
        {"joined lists", [&](CMySQLConfig &c, DBReadStatus *st) {
             buffer[0] = 0;
             return c.DBGetAllGroupNvrIdList(buffer, sizeof buffer, st);
         }, DBReadStatus::NoRow},
        {"user by authority", [&](CMySQLConfig &c, DBReadStatus *st) { return c.DBGetCmsUserByAuthority(0, &user, st); },
         DBReadStatus::NoRow},
    };
    for (auto &r : reads) {
        SCOPED_TRACE(r.what);
        // Set beforehand to something other than the expected answer, here and again before the
        // second read, so a read that never writes its status is caught.
        DBReadStatus st = DBReadStatus::Rows;
        EXPECT_EQ(-1, r.read(closed, &st));
        EXPECT_EQ(DBReadStatus::Failed, st);
        st = DBReadStatus::Failed;
        EXPECT_EQ(-1, r.read(local_, &st));
        EXPECT_EQ(r.onEmpty, st);
    }
}

TEST_F(ReadErrorStatus, AListReadOutOfMemoryHalfWayIsAFailureAndLeavesTheList)
{
    Empty({"orvclient.qmnvrchannel"});
    ASSERT_EQ(0, db_->Sql("INSERT INTO orvclient.qmnvrchannel (MNvrIpcID, MNvrID) VALUES (1,1),(2,1),(3,1),(4,1),(5,1)"));
    // Static, so the allocator lambda can reach it without a capture.
    static std::atomic<int> allocations;
    allocations = 0;
    // The first three allocations succeed and the fourth returns null, so the read of five rows
    // breaks off after three.
    RowAllocator previous = SetRowAllocator([](size_t size) -> void * {
        return ++allocations > 3 ? nullptr : cv_malloc(size);
    });
    RowList list;
    // An item the caller had in the list before the read. It shows that the clean-up takes out the
    // read's own rows and not the whole list.
    void *callers = cv_malloc(8);
    cv_list_insert(list.list, callers, -1);
    DBReadStatus st;
    int rc = local_.DBGetNvrChannelsByNvrID(1, list.list, &st);
    // Put back before the first check, so that no failed assertion can leave the test program with
    // an allocator that returns null.
    SetRowAllocator(previous);
    EXPECT_EQ(-1, rc);
    EXPECT_EQ(DBReadStatus::Failed, st);
    ASSERT_EQ(1, list.count()) << "the three rows read before the failure are taken out again";
    EXPECT_EQ(callers, cv_list_get(list.list, 0));
    // With memory to spare the same read gives all five.
    ASSERT_EQ(0, local_.DBGetNvrChannelsByNvrID(1, list.list, &st));
    // The caller's item and the five rows.
    EXPECT_EQ(6, list.count());
}

TEST_F(ReadErrorStatus, AStalledDatabaseFailsReadsInTimeAndAnotherKeepsAnswering)
{
    Empty({"orvclient.qmgroup", "orvclient.qmnvr"});
    NvrGroupRow group = {};
    SetText(group.MNvrGroupName, "before");
    ASSERT_GT(local_.DBAddGroup(&group), 0);
    // A second database process with its own connection, which must not notice that the first one
    // stands still.
    testsupport::TestDatabase other;
    ASSERT_TRUE(other.Start());
    CMySQLConfig otherDB;
    std::string port = std::to_string(other.port());
    ASSERT_TRUE(otherDB.Open("127.0.0.1", "orvserver", port.c_str(), "root", other.password().c_str()));

    int pid = db_->pid();
    // SIGSTOP suspends the process without closing its sockets, so the client sees no error, just
    // silence, and has to rely on its time-outs.
    ASSERT_EQ(0, kill(pid, SIGSTOP));
    std::atomic<bool> done{false};
    // Filled by the reader thread and looked at after join, so neither map needs a lock.
    std::map<std::string, DBReadStatus> status;
    std::map<std::string, double> took;
    // The stalled reads run on a thread of their own, because the main thread must query the other
    // database during that same time.
    std::thread reader([&] {
        NvrRow nvr = {};
        RowList list;
        std::pair<const char *, std::function<int(DBReadStatus *)>> reads[] = {
            {"single", [&](DBReadStatus *st) { return local_.DBGetNvrInfoByNvrID(1, &nvr, st); }},
            {"list", [&](DBReadStatus *st) { return local_.DBGetAllNvrInfo(list.list, st); }},
            {"count", [&](DBReadStatus *st) { return local_.DBGetGroupCount(st); }},
        };
        for (auto &r : reads) {
            auto start = Clock::now();
            // Starts as Rows, so a Failed found later was written by the read.
            DBReadStatus st = DBReadStatus::Rows;
            r.second(&st);
            took[r.first] = std::chrono::duration<double>(Clock::now() - start).count();
            status[r.first] = st;
        }
        done = true;
    });
    double slowest = 0;
    int answers = 0;
    while (!done) {
        auto start = Clock::now();
        // The number itself does not matter; -1 would mean that the read failed.
        EXPECT_NE(-1, otherDB.DBGetIpcCount());
        slowest = std::max(slowest, std::chrono::duration<double>(Clock::now() - start).count());
        ++answers;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    // The reads must be over before SIGCONT, or the last of them could be answered after all and
    // not fail.
    reader.join();
    kill(pid, SIGCONT);
    for (auto &s : status) {
        EXPECT_EQ(DBReadStatus::Failed, s.second) << s.first;
        EXPECT_LT(took[s.first], std::chrono::duration<double>(kFirstReadBound).count()) << s.first;
    }
    EXPECT_LT(slowest, 1.0);
    // With a pause of 200 ms after each query, ten answers cover about two seconds of the stall.
    EXPECT_GE(answers, 10);

    // Going on: the next query and write succeed; each row is there once.
    DBReadStatus st;
    // No reopening by the test: the connection that just failed has to recover by itself.
    EXPECT_EQ(1, local_.DBGetGroupCount(&st));
    EXPECT_EQ(DBReadStatus::Rows, st);
    SetText(group.MNvrGroupName, "after");
    EXPECT_GT(local_.DBAddGroup(&group), 0);
    EXPECT_EQ("before,after", Scalar("SELECT GROUP_CONCAT(MNvrGroupName ORDER BY MNvrGroupID) FROM orvclient.qmgroup"));
}

TEST_F(ReadErrorStatus, AfterARestartTheNextQueryAndWriteSucceedOnce)
{
    Empty({"orvclient.qmgroup"});
    NvrGroupRow group = {};
    SetText(group.MNvrGroupName, "before");
    ASSERT_GT(local_.DBAddGroup(&group), 0);
    // Kept from before the restart, since the wait below asks for the old process.
    int pid = db_->pid();
    ASSERT_EQ(0, kill(pid, SIGTERM));
    // Signal 0 delivers nothing and just asks whether the process exists, so the wait ends once
    // the old server is gone and its port and data files are free.
    ASSERT_TRUE(testsupport::WaitFor([&] { return kill(pid, 0) != 0; }, std::chrono::seconds(30)));
    ASSERT_TRUE(db_->Start());
    // The write first: the connection is found dead before it is sent.
    SetText(group.MNvrGroupName, "after");
    EXPECT_GT(local_.DBAddGroup(&group), 0);
    // Two rows: the write was neither lost with the dead connection nor sent twice on the new one.
    EXPECT_EQ(2, local_.DBGetGroupCount());
    EXPECT_EQ("before,after", Scalar("SELECT GROUP_CONCAT(MNvrGroupName ORDER BY MNvrGroupID) FROM orvclient.qmgroup"));
}

TEST_F(ReadErrorStatus, TwoThreadsAddingRowsGetTheKeysOfTheirOwnRows)
{
    Empty({"orvclient.qmgroup"});
    const int kRows = 1000;
    // One map per thread, so the threads share nothing but the connection under test.
    std::map<int, std::string> keys[2];
    std::thread threads[2];
    for (int t = 0; t < 2; ++t)
        threads[t] = std::thread([&, t] {
            for (int i = 0; i < kRows; ++i) {
                NvrGroupRow row = {};
                std::string name = "t" + std::to_string(t) + "-" + std::to_string(i);
                SetText(row.MNvrGroupName, name);
                // Files the name under the key that came back. If two inserts got the same key, or
                // several got -1, they would fall on one entry and the map would end up smaller
                // than kRows.
                keys[t][local_.DBAddGroup(&row)] = name;
            }
        });
    for (auto &th : threads)
        th.join();
    std::string out;
    ASSERT_EQ(0, db_->Sql("SELECT MNvrGroupID, MNvrGroupName FROM orvclient.qmgroup", &out));
    std::map<int, std::string> stored;
    std::istringstream in(out);
    // One row per line with a tab between key and name: "17", tab, "t0-3" is stored as 17 and
    // "t0-3".
    for (std::string line; std::getline(in, line);) {
        size_t tab = line.find('\t');
        stored[atoi(line.substr(0, tab).c_str())] = line.substr(tab + 1);
    }
    EXPECT_EQ(2u * kRows, stored.size());
    for (auto &k : keys) {
        EXPECT_EQ((size_t)kRows, k.size()) << "distinct keys";
        // A key handed to the wrong thread shows up here as the other thread's name, and a key not
        // in the table as an empty one.
        for (auto &kv : k)
            EXPECT_EQ(kv.second, stored[kv.first]) << "key " << kv.first;
    }
}

} // namespace
