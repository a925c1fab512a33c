// The camera search's statements on a real MariaDB: the found devices in the
// server's order, requests inserted with their keys and read and deleted by
// key only (another request of the same client stays), and the camera row
// with its new key. One database for the suite.
#include <gtest/gtest.h>

#include <string.h>

#include "CameraSearchRules.h"
#include "CameraSearchStatements.h"
#include "ClientDBTest.h"

using namespace clientcore;

namespace {

// Checks the search's statements by writing through one side and reading through the other: raw
// SQL against the reading functions, and the insert functions against a read back. SetUp empties
// the three tables before each test, because rows left by one test would change the counts of the
// next. Found supplies device records, from which the rule functions make check requests and
// camera rows.
class CameraSearchDb : public ClientDBTest {
protected:
    void SetUp() override
    {
        ClientDBTest::SetUp();
        // A fatal failure in the base class returns only from the base's SetUp, so it has to be
        // asked for here before the tables are touched.
        if (HasFatalFailure())
            return;
        Empty({"orvserver.qmonvifsearch", "orvserver.qmonvifcheck", "orvserver.qmipc"});
    }
    static OnvifSearchInfo Found(const char *ip, int port, const char *model)
    {
        OnvifSearchInfo f;
        // Zeroing gives every field that is not set below a defined value. The strcpy calls check
        // no length, so the literals passed in must fit the record's arrays.
        memset(&f, 0, sizeof f);
        strcpy(f.MOnvifIP, ip);
        f.MOnvifPort = port;
        strcpy(f.MModel, model);
        strcpy(f.MMac, "A1:B2:C3:D4:E5:F6");
        return f;
    }
};

TEST_F(CameraSearchDb, FoundDevicesComeInTheServersOrder)
{
    // Starts with a stale element, so the empty result proves that the function clears the vector
    // instead of appending to it.
    std::vector<OnvifSearchInfo> rows = {Found("x", 1, "y")};
    ASSERT_EQ(0, DBGetAllOnvifSearch(server_, &rows));
    EXPECT_TRUE(rows.empty()) << "no device: no row, no failure";
    // Key 9 is inserted before key 4, yet the row of key 4 must come first. The doubled quote is
    // SQL's way to write a single one inside a text.
    db_->Sql("INSERT INTO orvserver.qmonvifsearch (MOnvifID, MOnvifIP, MOnvifPort, MModel, MMac) VALUES "
             "(9, '10.0.0.9', 80, 'Cam''s \"Pro\"', 'AA'), (4, '10.0.0.4', 8899, '', 'BB')");
    ASSERT_EQ(0, DBGetAllOnvifSearch(server_, &rows));
    ASSERT_EQ(2u, rows.size());
    EXPECT_STREQ("10.0.0.4", rows[0].MOnvifIP);
    EXPECT_EQ(8899, rows[0].MOnvifPort);
    EXPECT_STREQ("", rows[0].MModel);
    EXPECT_STREQ("Cam's \"Pro\"", rows[1].MModel);
    EXPECT_STREQ("AA", rows[1].MMac);

    // With the table gone the query really fails. The two rows of the read before must not survive
    // it, or a caller could show them as current. The checks do not stop the test, so the table
    // gets its name back.
    db_->Sql("RENAME TABLE orvserver.qmonvifsearch TO orvserver.qmonvifsearch_away");
    EXPECT_EQ(-1, DBGetAllOnvifSearch(server_, &rows));
    EXPECT_TRUE(rows.empty());
    db_->Sql("RENAME TABLE orvserver.qmonvifsearch_away TO orvserver.qmonvifsearch");
}

TEST_F(CameraSearchDb, RequestsAreReadAndDeletedByTheirKeysOnly)
{
    // The same request is inserted three times, so the rows differ in nothing but their keys, and
    // only a statement that goes by key can tell them apart.
    OnvifCheckInfo mine = MakeSearchCheckRequest("10.0.0.1", Found("10.0.0.5", 80, "M"), "admin", "it's");
    int a = server_.DBAddOnvifCheckWithKey(&mine);
    int b = server_.DBAddOnvifCheckWithKey(&mine);
    // A request of the same client that is not this add's: an earlier one.
    int other = server_.DBAddOnvifCheckWithKey(&mine);
    ASSERT_GT(a, 0);
    ASSERT_GT(b, a);
    ASSERT_GT(other, b);
    // Plays the server's part and answers the second request only.
    db_->Sql("UPDATE orvserver.qmonvifcheck SET MCheckStatus = 1, MCheckResult = 1, MModel = 'Z' WHERE MCheckID = " +
             std::to_string(b));

    std::vector<OnvifCheckInfo> rows;
    // Asked for as b, a but returned as a, b: rows come in key order, so a caller must match them
    // by MCheckID and not by position in its list.
    ASSERT_EQ(0, DBGetOnvifChecksByIDs(server_, {b, a}, &rows));
    ASSERT_EQ(2u, rows.size());
    EXPECT_EQ(a, rows[0].MCheckID);
    EXPECT_STREQ("it's", rows[0].MPassword);
    EXPECT_STREQ("10.0.0.1", rows[0].MClientIP);
    EXPECT_EQ(0, rows[0].MCheckResult);
    EXPECT_EQ(b, rows[1].MCheckID);
    EXPECT_EQ(1, rows[1].MCheckResult);
    EXPECT_STREQ("Z", rows[1].MModel);

    ASSERT_EQ(0, server_.DBDeleteOnvifCheckByID(b));
    // Asking for a deleted key is no failure, there is just one row less.
    ASSERT_EQ(0, DBGetOnvifChecksByIDs(server_, {a, b}, &rows));
    ASSERT_EQ(1u, rows.size());
    EXPECT_EQ(a, rows[0].MCheckID);
    // No keys means success with no rows; it must not turn into a read of the whole table.
    ASSERT_EQ(0, DBGetOnvifChecksByIDs(server_, {}, &rows));
    EXPECT_TRUE(rows.empty());
    // The two left are a and other.
    EXPECT_EQ("2", Scalar("SELECT COUNT(*) FROM orvserver.qmonvifcheck WHERE MClientIP = '10.0.0.1'"));
}

TEST_F(CameraSearchDb, TheCameraRowIsStoredWholeWithItsNewKey)
{
    OnvifCheckInfo check = MakeSearchCheckRequest("10.0.0.1", Found("10.0.0.6", 8899, "RE-Z61A"), "root", "p'w");
    IpcDevInfo row = MakeSearchedCameraRow(check);
    int id = server_.DBAddIpc(&row);
    ASSERT_GT(id, 0);
    IpcDevInfo back;
    memset(&back, 0, sizeof back);
    ASSERT_EQ(0, server_.DBGetIpcByID(id, &back));
    EXPECT_STREQ("10.0.0.6", back.MIPCName);
    EXPECT_EQ(1, back.MIPCType);
    EXPECT_EQ(8899, back.MOnvifPort);
    EXPECT_STREQ("p'w", back.MPassword);
    EXPECT_STREQ("RE-Z61A", back.MModel);
    // The -1 must come back as -1, so the column has to keep negative values.
    EXPECT_EQ(-1, back.MIndex);
    EXPECT_EQ(2, back.MStreamType);
    EXPECT_EQ(1, back.MAlarmFromIPC);
    int found = 0;
    EXPECT_EQ(id, server_.DBGetIpcIDByIPandOnvifPort("10.0.0.6", 8899, &found));
}

} // namespace
