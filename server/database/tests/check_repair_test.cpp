// The check-and-repair thread: a table whose data file was damaged is found by
// CHECK TABLE and repaired within one checking pass.
#include <sys/stat.h>
#include <unistd.h>

#include <set>

#include "db_test_support.h"

namespace {

class CheckAndRepair : public DatabaseTest {
protected:
    void SetUp() override
    {
        db_ = &testsupport::TestDatabase::Shared();
        ASSERT_TRUE(db_->Running());
        cfg_.SetCheckPace(20, 2);   // a checking pass every ~0.2 s
        ASSERT_TRUE(Open(cfg_, "orvserver"));
    }
    std::string CheckAnswer(const std::string &table)
    {
        std::string out;
        db_->Sql("CHECK TABLE orvserver." + table, &out);
        // The last row carries the verdict.
        auto end = out.find_last_not_of('\n');
        auto start = out.rfind('\n', end);
        std::string row = out.substr(start == std::string::npos ? 0 : start + 1, end - (start == std::string::npos ? 0 : start + 1) + 1);
        return row.substr(row.rfind('\t') + 1);
    }
};

TEST_F(CheckAndRepair, RepairsATableWhoseDataFileWasCut)
{
    Empty({"qmlog"});
    std::string rows;
    for (int i = 0; i < 2000; ++i)
        rows += std::string(i ? "," : "") + "(1, 2, 3, 'entry " + std::to_string(i) + "', 'admin', '2025-01-01', '10:00:00')";
    ASSERT_EQ(0, db_->Sql("INSERT INTO orvserver.qmlog (MLogType, MFun, MObject, MDetail, MUsername, MLogDate, "
                          "MLogTime) VALUES " + rows));
    ASSERT_EQ("OK", CheckAnswer("qmlog"));

    // Damage the table while no check thread runs, and see that it is damaged.
    cfg_.Close();
    ASSERT_EQ(0, db_->Sql("FLUSH TABLES"));
    std::string file = db_->dataDir() + "/orvserver/qmlog.MAD";
    struct stat st;
    ASSERT_EQ(0, stat(file.c_str(), &st)) << file;
    ASSERT_EQ(0, truncate(file.c_str(), st.st_size / 3));
    ASSERT_NE("OK", CheckAnswer("qmlog"));

    ASSERT_TRUE(Open(cfg_, "orvserver"));
    int passes = cfg_.CheckPassCount();
    // Within one whole checking pass after the damage the table is whole again.
    ASSERT_TRUE(testsupport::WaitFor([&] { return cfg_.CheckPassCount() >= passes + 2; }, std::chrono::seconds(30)));
    EXPECT_EQ("OK", CheckAnswer("qmlog"));
    EXPECT_EQ(0, cfg_.CheckTable("qmlog"));
}

TEST_F(CheckAndRepair, CheckTableAnswers)
{
    EXPECT_EQ(0, cfg_.CheckTable("qmipc"));
    // The InnoDB schedule tables answer OK too, so the check never repairs them.
    EXPECT_EQ(0, cfg_.CheckTable("qmschedule"));
    EXPECT_EQ(0, cfg_.CheckTable("qmtimeslice"));
    EXPECT_EQ(2, cfg_.CheckTable("qmnosuchtable"));
    EXPECT_EQ(-1, cfg_.CheckTable(nullptr));
    EXPECT_EQ(-1, cfg_.CheckTable("qmipc; DROP TABLE qmipc"));
    EXPECT_EQ("0", Scalar("SELECT count(*) FROM orvserver.qmipc WHERE 0") );
}

TEST_F(CheckAndRepair, ListsTheTwentyTables)
{
    char names[DB_TABLE_SLOTS][DB_TABLE_NAME_SIZE];
    memset(names, 0, sizeof(names));
    cfg_.ListTables(names);
    std::set<std::string> seen;
    for (auto &n : names)
        seen.insert(n);
    EXPECT_EQ(20u, seen.size());
    EXPECT_TRUE(seen.count("qmrecordfile"));
    EXPECT_FALSE(seen.count(""));
}

TEST_F(CheckAndRepair, OpenTwiceAndCloseTwice)
{
    EXPECT_TRUE(Open(cfg_, "orvserver"));     // already open: nothing else happens
    auto start = std::chrono::steady_clock::now();
    cfg_.Close();
    EXPECT_FALSE(cfg_.IsOpen());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    cfg_.Close();
    EXPECT_FALSE(cfg_.IsOpen());
}

} // namespace
