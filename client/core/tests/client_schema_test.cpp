// The install script of the client's database on a server of its own: every
// table on an empty server, nothing changed by a second run, an old server
// password column widened once with its rows kept, the installed user only
// in a new installation.
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "TestDatabase.h"

using testsupport::TestDatabase;

namespace {

class ClientSchema : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        db_ = new TestDatabase();
        ASSERT_TRUE(db_->Start());
    }
    static void TearDownTestSuite()
    {
        delete db_;
        db_ = nullptr;
    }
    static void Restart()
    {
        ASSERT_TRUE(db_->Stop());
        ASSERT_TRUE(db_->Start());   // runs every script of db/ again
    }
    static std::string Scalar(const std::string &sql) { return db_->Scalar(sql); }
    static TestDatabase *db_;
};
TestDatabase *ClientSchema::db_ = nullptr;

TEST_F(ClientSchema, InstallsEveryClientTableAsAriaInUtf8mb4)
{
    std::string out;
    ASSERT_EQ(0, db_->Sql("SELECT TABLE_NAME, ENGINE, TABLE_COLLATION FROM information_schema.TABLES "
                          "WHERE TABLE_SCHEMA = 'orvclient'",
                          &out));
    std::set<std::string> expected = {"qmcarousel",   "qmfavorites", "qmfavoritesitem", "qmgroup",
                                      "qmimport",     "qmlog",       "qmmaplocation",   "qmmonitor",
                                      "qmmonitorviewinfo", "qmnvr",  "qmnvrchannel",    "qmparam",
                                      "qmrecordfile", "qmuser"};
    std::set<std::string> seen;
    for (const std::string &line : testsupport::LineSet(out)) {
        std::istringstream row(line);
        std::string name, engine, collation;
        row >> name >> engine >> collation;
        seen.insert(name);
        EXPECT_EQ("Aria", engine) << name;
        EXPECT_EQ(0u, collation.find("utf8mb4")) << name;
    }
    EXPECT_EQ(expected, seen);
    EXPECT_EQ("512", Scalar("SELECT CHARACTER_MAXIMUM_LENGTH FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = "
                            "'orvclient' AND TABLE_NAME = 'qmnvr' AND COLUMN_NAME = 'MNvrPassword'"));
    // The reads by favourite, channel, monitor pane and device have an index.
    const char *indexed[][2] = {{"qmfavoritesitem", "MFavoritesID"}, {"qmfavoritesitem", "MChannelID"},
                                {"qmmonitorviewinfo", "MMonitorIndex"}, {"qmmonitor", "MMonitorIndex"},
                                {"qmimport", "MDevID"}, {"qmnvrchannel", "MNvrID"}};
    for (auto &ix : indexed)
        EXPECT_NE("0", Scalar(std::string("SELECT count(*) FROM information_schema.STATISTICS WHERE TABLE_SCHEMA = "
                                          "'orvclient' AND TABLE_NAME = '") +
                              ix[0] + "' AND COLUMN_NAME = '" + ix[1] + "' AND SEQ_IN_INDEX = 1"))
            << ix[0] << "." << ix[1];
    EXPECT_EQ("admin|0|", Scalar("SELECT CONCAT(MCmsName, '|', MAuthority, '|', MCmsPassword) FROM orvclient.qmuser"));
}

TEST_F(ClientSchema, RunningAgainChangesNothing)
{
    ASSERT_EQ(0, db_->Sql("INSERT INTO orvclient.qmgroup (MNvrGroupName) VALUES ('north');"
                          "INSERT INTO orvclient.qmnvr (MNvrIP, MNvrPassword) VALUES ('10.0.0.1', 'enc1:abc');"));
    std::string before = db_->Dump({"--databases", "orvclient"});
    std::string created = Scalar("SELECT CREATE_TIME FROM information_schema.TABLES WHERE TABLE_SCHEMA = "
                                 "'orvclient' AND TABLE_NAME = 'qmnvr'");
    Restart();
    EXPECT_EQ(before, db_->Dump({"--databases", "orvclient"}));
    EXPECT_EQ(created, Scalar("SELECT CREATE_TIME FROM information_schema.TABLES WHERE TABLE_SCHEMA = 'orvclient' "
                              "AND TABLE_NAME = 'qmnvr'"))
        << "the widening is not run on a table that has it";
}

TEST_F(ClientSchema, AnOldPasswordColumnIsWidenedWithItsRows)
{
    ASSERT_EQ(0, db_->Sql("ALTER TABLE orvclient.qmnvr MODIFY MNvrPassword VARCHAR(255) NULL DEFAULT '';"
                          "INSERT INTO orvclient.qmnvr (MNvrIP, MNvrName, MNvrPassword) VALUES "
                          "('10.0.0.2', 'east', 'clear''pw'), ('10.0.0.3', 'west', '');"));
    std::string rows = db_->Dump({"--no-create-info", "orvclient", "qmnvr"});
    Restart();
    EXPECT_EQ("512", Scalar("SELECT CHARACTER_MAXIMUM_LENGTH FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = "
                            "'orvclient' AND TABLE_NAME = 'qmnvr' AND COLUMN_NAME = 'MNvrPassword'"));
    EXPECT_EQ(rows, db_->Dump({"--no-create-info", "orvclient", "qmnvr"}));
    std::string longer(500, 'e');
    EXPECT_EQ(0, db_->Sql("UPDATE orvclient.qmnvr SET MNvrPassword = '" + longer + "' WHERE MNvrName = 'west'"));
    EXPECT_EQ("500", Scalar("SELECT LENGTH(MNvrPassword) FROM orvclient.qmnvr WHERE MNvrName = 'west'"));
}

TEST_F(ClientSchema, TheInstalledUserComesOnlyWithANewInstallation)
{
    ASSERT_EQ(0, db_->Sql("UPDATE orvclient.qmuser SET MCmsName = 'boss';"
                          "INSERT INTO orvclient.qmparam (MName, MValue) VALUES ('MLoginName', 'boss');"));
    Restart();
    EXPECT_EQ("boss", Scalar("SELECT GROUP_CONCAT(MCmsName) FROM orvclient.qmuser"));
    ASSERT_EQ(0, db_->Sql("DELETE FROM orvclient.qmuser"));
    Restart();
    EXPECT_EQ("0", Scalar("SELECT count(*) FROM orvclient.qmuser")) << "an installation with settings is not new";
}

} // namespace
