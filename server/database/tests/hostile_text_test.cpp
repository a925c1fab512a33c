// Text from outside stays text: a camera name and a user name made to break
// out of their quotes are stored and matched as plain text, and user names are
// compared byte for byte.
#include "db_test_support.h"

namespace {

// Each test feeds one kind of difficult input through the public methods and then looks at the
// tables with separate SQL, so that a wrong effect on the database is seen and not just a wrong
// return code.
class HostileText : public DatabaseTest {};

TEST_F(HostileText, CameraNameThatEndsTheStatementIsStoredAsText)
{
    Empty({"qmipc"});
    IpcDevInfo cam = {};
    // Unescaped, this would close the quote and bracket of the INSERT, add a second statement and
    // comment out the rest.
    const char *name = "x'); DROP TABLE qmipc; --";
    SetText(cam.MIPCName, name);
    // The backslash before the quote matters: if only the quote were escaped, the two backslashes
    // would pair up and the quote would end the text.
    SetText(cam.MModel, "a\\' OR 1=1 #");
    ASSERT_EQ(0, cfg_.DBAddIpc(&cam));
    EXPECT_EQ("1", Scalar("SELECT count(*) FROM orvserver.qmipc"));
    // Compared in hex, so quoting and escaping in the client's output cannot blur the result.
    EXPECT_EQ(Hex(name), Scalar("SELECT HEX(MIPCName) FROM orvserver.qmipc"));
    IpcDevInfo got = {};
    ASSERT_EQ(0, cfg_.DBGetIpcByID(atoi(Scalar("SELECT MIPCID FROM orvserver.qmipc").c_str()), &got));
    EXPECT_STREQ(name, got.MIPCName);
    EXPECT_STREQ("a\\' OR 1=1 #", got.MModel);
}

TEST_F(HostileText, UserNameThatIsAlwaysTrueMatchesOnlyItself)
{
    Empty({"qmuser"});
    ASSERT_EQ(0, db_->Sql("INSERT INTO orvserver.qmuser (MUsername, MPassword) VALUES ('admin', 'pw1'), "
                          "('operator', 'pw2')"));
    UserInfo u = {};
    EXPECT_EQ(-1, cfg_.DBGetUserByName("' OR '1'='1", &u));
    EXPECT_EQ(-1, cfg_.DBGetUserByName("admin' -- ", &u));
    EXPECT_EQ(-1, cfg_.DBGetUserByName("%", &u));
    // Three failed lookups have left the record as it was.
    EXPECT_EQ(0, u.MUserID);

    // Now a user really has that name, and the lookup refused above finds this row and no other.
    ASSERT_EQ(0, db_->Sql("INSERT INTO orvserver.qmuser (MUsername, MPassword) VALUES ('\\' OR \\'1\\'=\\'1', 'pw3')"));
    ASSERT_EQ(0, cfg_.DBGetUserByName("' OR '1'='1", &u));
    EXPECT_STREQ("' OR '1'='1", u.MUsername);
    EXPECT_STREQ("pw3", u.MPassword);
}

TEST_F(HostileText, UsersDifferingInCaseLogInWithTheirOwnPasswords)
{
    Empty({"qmuser"});
    ASSERT_EQ(0, db_->Sql("INSERT INTO orvserver.qmuser (MUsername, MPassword) VALUES ('Admin', 'upper'), "
                          "('admin', 'lower')"));
    struct {
        const char *name;
        int found;
        const char *password;
    } cases[] = {
        {"Admin", 0, "upper"},
        {"admin", 0, "lower"},
        {"ADMIN", -1, ""},
        {"admin ", -1, ""},      // trailing blank: the default collation would match it
        {"admi", -1, ""},
        {"", -1, ""},
    };
    for (auto &c : cases) {
        // A new record for each case, so the empty password expected after a failed lookup cannot
        // be left over from the one before.
        UserInfo u = {};
        EXPECT_EQ(c.found, cfg_.DBGetUserByName(c.name, &u)) << "'" << c.name << "'";
        EXPECT_STREQ(c.password, u.MPassword) << "'" << c.name << "'";
        if (c.found == 0)
            EXPECT_STREQ(c.name, u.MUsername);
    }
}

TEST_F(HostileText, ColumnNamesFromCallersAreCheckedAgainstTheTable)
{
    Empty({"qmipc", "qmipcinfo"});
    RowList list;
    int count = 5;
    ASSERT_EQ(0, db_->Sql("INSERT INTO orvserver.qmipc (MIPCName) VALUES ('a')"));
    EXPECT_EQ(-1, cfg_.DBGetAllIpcOrderBy(list.list, NULL, &count, "MIPCID; DELETE FROM qmipc"));
    // The match is exact: even a real column in the wrong case is refused, although MySQL itself
    // would accept it.
    EXPECT_EQ(-1, cfg_.DBGetAllIpcOrderBy(list.list, NULL, &count, "mipcid"));
    EXPECT_EQ(5, count);
    ASSERT_EQ(0, db_->Sql("INSERT INTO orvserver.qmipcinfo (MIPCID, MBrightness) VALUES (1, 40)"));
    int value = 7;
    // MToken is a field of the stream record but not one of the image settings, so belonging to
    // the table is not enough.
    EXPECT_EQ(-1, cfg_.DBGetIpcInfoValue(1, "MToken", &value));
    // Placed in an UPDATE as it stands, this name would set two columns; the 40 read below shows
    // that nothing ran.
    EXPECT_EQ(-1, cfg_.DBModifyIpcInfoValue(1, "MBrightness = 0, MContrast", 1));
    EXPECT_EQ(7, value);
    EXPECT_EQ("40", Scalar("SELECT MBrightness FROM orvserver.qmipcinfo"));
    EXPECT_EQ("1", Scalar("SELECT count(*) FROM orvserver.qmipc"));
}

TEST_F(HostileText, StatementsLongerThanTheirBoundAreRefusedAndRunNowhere)
{
    Empty({"qmipc"});
    ASSERT_EQ(0, db_->Sql("INSERT INTO orvserver.qmipc (MIPCName, MNetMask) VALUES ('a', '255.255.255.0')"));
    int id = atoi(Scalar("SELECT MIPCID FROM orvserver.qmipc").c_str());
    // Quotes are the worst case, since escaping makes each of them longer than one byte.
    std::string huge(5000, '\'');
    EXPECT_EQ(-1, cfg_.DBModifyIpcNetMask(id, huge.c_str()));
    EXPECT_EQ("255.255.255.0", Scalar("SELECT MNetMask FROM orvserver.qmipc"));
    std::string longName(40000, 'k');
    EXPECT_EQ(-1, cfg_.DBSetParam(longName.c_str(), "v"));
    // A refused read keeps the caller's default, so code that fills in a default first can go on
    // with it.
    char value[256] = "default";
    EXPECT_EQ(-1, cfg_.DBGetParam(longName.c_str(), value));
    EXPECT_STREQ("default", value);
}

} // namespace
