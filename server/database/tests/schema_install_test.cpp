// The install scripts of db/: on an empty server they make the twenty tables of
// "orvserver" and the client tables, with the installed rows; run again on an
// installed server they change nothing.
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "TestDatabase.h"

using testsupport::TestDatabase;

namespace {

// One database server is started for the whole suite and examined with SQL, mostly through
// information_schema. Starting it runs the install scripts, so a test that stops and starts it
// sees what they do to a database already in use. Data outlives the restart and is shared by the
// tests, so a change made in one is still there in the next. The check of installed settings
// therefore has to come before the test that alters the save directory and the administrator;
// GoogleTest runs them in the order written unless told to shuffle.
std::string Dump(const TestDatabase &db)
{
    return db.Dump({"--databases", "orvserver", "orvclient"});
}

// A set forgets order and repeats, so results can be compared without sorting the query.
std::set<std::string> Lines(const std::string &text)
{
    return testsupport::LineSet(text);
}

class SchemaInstall : public ::testing::Test {
protected:
    // GoogleTest calls this once before the first test and not before each one, which is why the
    // pointer it fills is static.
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
    static TestDatabase *db_;
};
TestDatabase *SchemaInstall::db_ = nullptr;

TEST_F(SchemaInstall, MakesTheTwentyTablesInUtf8mb4AriaButTheClientSaved)
{
    std::string out;
    // Each result line holds three words without blanks, so the stream extraction below can split
    // it into name, engine and collation.
    ASSERT_EQ(0, db_->Sql("SELECT TABLE_NAME, ENGINE, TABLE_COLLATION FROM information_schema.TABLES "
                          "WHERE TABLE_SCHEMA = 'orvserver' ORDER BY TABLE_NAME",
                          &out));
    std::set<std::string> expected = {
        "qmaction",     "qmalarm",      "qmevent",       "qmipc",        "qmipcinfo",
        "qmipcschedule", "qmlog",       "qmmailtosend",  "qmmap",        "qmmaplocation",
        "qmmotion",     "qmnetstorage", "qmonvifcheck",  "qmonvifsearch", "qmparam",
        "qmrecordfile", "qmschedule",   "qmsmtp",        "qmtimeslice",  "qmuser"};
    std::set<std::string> seen;
    for (const std::string &line : Lines(out)) {
        std::istringstream row(line);
        std::string name, engine, collation;
        row >> name >> engine >> collation;
        seen.insert(name);
        // Saves of several statements need ROLLBACK, which Aria ignores.
        // The camera tables too: a delete of cameras spans six of them.
        static const std::set<std::string> kInnoDb = {
            "qmaction", "qmalarm",    "qmevent", "qmipc",  "qmipcinfo",  "qmipcschedule", "qmmaplocation",
            "qmmotion", "qmparam",    "qmschedule", "qmsmtp", "qmtimeslice"};
        // Twelve of the twenty tables are in the set and must be InnoDB; a name outside it, such
        // as qmlog, must be Aria. Moving a table to the other engine means changing the set too.
        EXPECT_EQ(kInnoDb.count(name) ? "InnoDB" : "Aria", engine) << name;
        // Position 0 means the collation begins with utf8mb4, so utf8mb4_general_ci would pass as
        // well as utf8mb4_bin.
        EXPECT_EQ(0u, collation.find("utf8mb4")) << name;
    }
    // Comparing whole sets reports a missing table as well as an unexpected one.
    EXPECT_EQ(expected, seen);
}

TEST_F(SchemaInstall, EveryColumnHasADefaultOrAllowsNull)
{
    std::string out;
    // The query picks columns that an INSERT would have to name: not nullable, without a default
    // and not numbered by the server. Inserts elsewhere in these tests depend on there being none,
    // for example the one that gives a camera only its MIPCName. Columns called MName are exempt.
    // Each row returned is a full schema.table.column name, so a failure tells which column is at
    // fault.
    ASSERT_EQ(0, db_->Sql("SELECT CONCAT(TABLE_SCHEMA, '.', TABLE_NAME, '.', COLUMN_NAME) FROM "
                          "information_schema.COLUMNS WHERE TABLE_SCHEMA IN ('orvserver', 'orvclient') "
                          "AND IS_NULLABLE = 'NO' AND COLUMN_DEFAULT IS NULL "
                          "AND EXTRA NOT LIKE '%auto_increment%' AND COLUMN_NAME <> 'MName'",
                          &out));
    EXPECT_EQ("", out);
    // Date-time columns are DATETIME NULL; the path holds 1024 characters.
    EXPECT_EQ("datetime YES", db_->Scalar("SELECT CONCAT(DATA_TYPE, ' ', IS_NULLABLE) FROM information_schema.COLUMNS "
                                          "WHERE TABLE_SCHEMA = 'orvserver' AND TABLE_NAME = 'qmrecordfile' "
                                          "AND COLUMN_NAME = 'MStopDate'"));
    EXPECT_EQ("1024", db_->Scalar("SELECT CHARACTER_MAXIMUM_LENGTH FROM information_schema.COLUMNS "
                                  "WHERE TABLE_SCHEMA = 'orvserver' AND TABLE_NAME = 'qmrecordfile' "
                                  "AND COLUMN_NAME = 'MFilePath'"));
}

TEST_F(SchemaInstall, InstallsTheSettingsTheAdministratorAndTheMailAccount)
{
    // The settings are stored as text, numbers included, so the expected values are strings.
    struct { const char *key, *value; } rows[] = {
        {"MServerPort", "33606"}, {"MSaveDir", "C:"},          {"MDirFreeSpace", "2048"},
        {"MRecordLength", "30"},  {"MKeepRecordDays", "120"},   {"MEnableTimedDeletion", "0"},
        {"MServerName", "Quillmark"}, {"MAutoDeleteFile", "0"}, {"MAlarmLogSaveDay", "0"},
        {"MEventLogSaveDay", "0"}, {"MDDNSOn", "0"},
    };
    for (auto &r : rows)
        EXPECT_EQ(r.value, db_->Scalar(std::string("SELECT MValue FROM orvserver.qmparam WHERE MName = '") +
                                       r.key + "'"))
            << r.key;
    EXPECT_EQ("1", db_->Scalar("SELECT count(*) FROM orvserver.qmuser"));
    EXPECT_EQ("admin|", db_->Scalar("SELECT CONCAT(MUsername, '|', MPassword) FROM orvserver.qmuser"));
    // The mail account is read and written by key 1, so the installed row must have exactly that
    // key.
    EXPECT_EQ("1", db_->Scalar("SELECT MSMTPID FROM orvserver.qmsmtp"));
}

TEST_F(SchemaInstall, MakesTheClientTables)
{
    std::string out;
    // Names such as qmlog, qmparam and qmuser exist in both databases, so the filter on the schema
    // is needed.
    ASSERT_EQ(0, db_->Sql("SELECT TABLE_NAME FROM information_schema.TABLES WHERE TABLE_SCHEMA = 'orvclient'", &out));
    std::set<std::string> expected = {"qmcarousel",   "qmfavorites",  "qmfavoritesitem",   "qmgroup",
                                      "qmimport",     "qmlog",        "qmmaplocation",     "qmmonitor",
                                      "qmmonitorviewinfo", "qmnvr",   "qmnvrchannel",      "qmparam",
                                      "qmrecordfile", "qmuser"};
    EXPECT_EQ(expected, Lines(out));
}

TEST_F(SchemaInstall, RunningAgainChangesNothing)
{
    // Rows of an operator: a changed setting, a renamed administrator, a camera.
    ASSERT_EQ(0, db_->Sql("UPDATE orvserver.qmparam SET MValue = 'D:;E:' WHERE MName = 'MSaveDir';"
                          "UPDATE orvserver.qmuser SET MUsername = 'boss', MPassword = 'secret';"
                          "INSERT INTO orvserver.qmipc (MIPCName) VALUES ('door');"));
    // Taken after the operator's changes, so the dump to compare with already contains them.
    std::string before = Dump(*db_);
    // Two empty or broken dumps would also be equal. Finding a known table and the new camera
    // first proves that the dump has content.
    ASSERT_NE(std::string::npos, before.find("CREATE TABLE `qmrecordfile`"));
    ASSERT_NE(std::string::npos, before.find("'door'"));
    ASSERT_TRUE(db_->Stop());
    ASSERT_TRUE(db_->Start());   // runs every script of db/ again
    std::string after = Dump(*db_);
    // The dump holds definitions and rows, so a reset setting, a repeated row or an altered column
    // would each make the texts differ.
    EXPECT_EQ(before, after);
    // The administrator is now called "boss". A script that looked for the name "admin" before
    // inserting would not find it and would add a second user.
    EXPECT_EQ("1", db_->Scalar("SELECT count(*) FROM orvserver.qmuser"));
    EXPECT_EQ("D:;E:", db_->Scalar("SELECT MValue FROM orvserver.qmparam WHERE MName = 'MSaveDir'"));
}

TEST_F(SchemaInstall, AnInstallationWithoutTheLaterIndexesGetsThem)
{
    const char *indexes[][2] = {{"qmrecordfile", "camera_path"}, {"qmrecordfile", "type_time"}, {"qmlog", "log_date"}};
    // Dropping the indexes imitates an installation that never had them. DROP INDEX fails on an
    // unknown index, so this step also proves that the first start created them.
    for (auto &ix : indexes)
        ASSERT_EQ(0, db_->Sql(std::string("DROP INDEX ") + ix[1] + " ON orvserver." + ix[0]));
    ASSERT_TRUE(db_->Stop());
    ASSERT_TRUE(db_->Start());
    // STATISTICS has one row for each column of an index, so an index over two columns counts 2.
    // That is why the test asks for anything but "0".
    for (auto &ix : indexes)
        EXPECT_NE("0", db_->Scalar(std::string("SELECT count(*) FROM information_schema.STATISTICS WHERE "
                                               "TABLE_SCHEMA = 'orvserver' AND TABLE_NAME = '") +
                                   ix[0] + "' AND INDEX_NAME = '" + ix[1] + "'"))
            << ix[1];
}

TEST_F(SchemaInstall, AnOlderAriaScheduleTableBecomesInnoDbWithItsRows)
{
    // The row is inserted while the table is Aria, so it has to pass through the conversion at the
    // next start.
    ASSERT_EQ(0, db_->Sql("ALTER TABLE orvserver.qmtimeslice ENGINE=Aria;"
                          "INSERT INTO orvserver.qmtimeslice (MScheduleID, MWeek, MStopHour) VALUES (77, 2, 24)"));
    ASSERT_TRUE(db_->Stop());
    ASSERT_TRUE(db_->Start());
    EXPECT_EQ("InnoDB", db_->Scalar("SELECT ENGINE FROM information_schema.TABLES WHERE TABLE_SCHEMA = 'orvserver' "
                                    "AND TABLE_NAME = 'qmtimeslice'"));
    EXPECT_EQ("1", db_->Scalar("SELECT count(*) FROM orvserver.qmtimeslice WHERE MScheduleID = 77 AND MStopHour = 24"));
    // The server is shared, so the row is taken out again for the tests that follow.
    db_->Sql("DELETE FROM orvserver.qmtimeslice WHERE MScheduleID = 77");
}

} // namespace

namespace {

// An installation from before the client saved its settings whole: its Aria
// settings and mail tables become InnoDB at the next start, rows kept.
TEST_F(SchemaInstall, AnInstallationWithAriaSettingsGetsThemTransactional)
{
    // REPLACE works whether or not the setting is already there, so the test does not depend on
    // the installed rows.
    ASSERT_EQ(0, db_->Sql("REPLACE INTO orvserver.qmparam (MName, MValue) VALUES ('MHostName', 'kept.example.org')"));
    for (const char *table : {"qmparam", "qmsmtp"})
        ASSERT_EQ(0, db_->Sql(std::string("ALTER TABLE orvserver.") + table + " ENGINE=Aria"));
    ASSERT_TRUE(db_->Stop());
    ASSERT_TRUE(db_->Start());
    for (const char *table : {"qmparam", "qmsmtp"})
        EXPECT_EQ("InnoDB", db_->Scalar(std::string("SELECT ENGINE FROM information_schema.TABLES WHERE "
                                                    "TABLE_SCHEMA = 'orvserver' AND TABLE_NAME = '") +
                                        table + "'"))
            << table;
    // The table must change its engine without the value being lost or set back by the scripts.
    EXPECT_EQ("kept.example.org", db_->Scalar("SELECT MValue FROM orvserver.qmparam WHERE MName = 'MHostName'"));
    // Exactly one row: the account survived the conversion, and the scripts did not add it again.
    EXPECT_EQ("1", db_->Scalar("SELECT count(*) FROM orvserver.qmsmtp WHERE MSMTPID = 1"));
}

// An installation whose camera tables are Aria: they become InnoDB at the
// next start, their rows kept, so a delete of cameras can roll back.
TEST_F(SchemaInstall, AnInstallationWithAriaCameraTablesGetsThemTransactional)
{
    // These five belong to the InnoDB tables that the first test expects of a new installation.
    static const char *kTables[] = {"qmipc", "qmalarm", "qmipcinfo", "qmmaplocation", "qmmotion"};
    // A fixed key ties the camera to its motion row and lets both be found after the restart,
    // whatever other cameras the shared server holds.
    ASSERT_EQ(0, db_->Sql("INSERT INTO orvserver.qmipc (MIPCID, MIPCName) VALUES (4711, 'kept camera');"
                          "INSERT INTO orvserver.qmmotion (MIPCID, MLevel) VALUES (4711, 3)"));
    // The rows are already in place, so they are carried to Aria here and back to InnoDB at the
    // next start.
    for (const char *table : kTables)
        ASSERT_EQ(0, db_->Sql(std::string("ALTER TABLE orvserver.") + table + " ENGINE=Aria"));
    ASSERT_TRUE(db_->Stop());
    ASSERT_TRUE(db_->Start());
    for (const char *table : kTables)
        EXPECT_EQ("InnoDB", db_->Scalar(std::string("SELECT ENGINE FROM information_schema.TABLES WHERE "
                                                    "TABLE_SCHEMA = 'orvserver' AND TABLE_NAME = '") +
                                        table + "'"))
            << table;
    EXPECT_EQ("kept camera", db_->Scalar("SELECT MIPCName FROM orvserver.qmipc WHERE MIPCID = 4711"));
    EXPECT_EQ("3", db_->Scalar("SELECT MLevel FROM orvserver.qmmotion WHERE MIPCID = 4711"));
    db_->Sql("DELETE FROM orvserver.qmipc WHERE MIPCID = 4711; DELETE FROM orvserver.qmmotion WHERE MIPCID = 4711");
}

} // namespace
