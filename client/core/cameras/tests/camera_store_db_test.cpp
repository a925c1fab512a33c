// The camera list's delete and the RTSP page's writes on a real MariaDB: one
// transaction over the six camera tables (a failing statement leaves every
// table as it was), the RTSP row added and edited, names unique.
#include <gtest/gtest.h>

#include "CameraListRules.h"
#include "ClientDBTest.h"
#include "RtspSourceRules.h"

using namespace clientcore;

namespace {

// Runs the camera writes and the delete against real tables and judges them by what is left there.
// This list drives the clean-up, the row count and the dump alike, so a table missing from it
// would be neither emptied nor checked. AddCamera gives a camera one row in each table, RowsOf
// counts them, and DumpCameraTables turns the contents into text that can be compared before and
// after a failed delete. The RTSP tests add and edit through the page's own functions and read the
// row back.
const char *kCameraTables[] = {"qmipc", "qmalarm", "qmipcinfo", "qmmaplocation", "qmmotion", "qmipcschedule"};

class CameraStoreDb : public ClientDBTest {
protected:
    void SetUp() override
    {
        ClientDBTest::SetUp();
        for (const char *t : kCameraTables)
            ASSERT_EQ(0, db_->Sql(std::string("TRUNCATE TABLE orvserver.") + t));
        // Covers a trigger left behind by a run that was cut off. TRUNCATE fires no DELETE
        // triggers, so the loop above works even with one in place.
        db_->Sql("DROP TRIGGER IF EXISTS orvserver.refuse_motion_delete");
    }
    void TearDown() override
    {
        // Also runs after a test that stopped early at an ASSERT; otherwise the trigger would make
        // later deletes fail for no visible reason.
        db_->Sql("DROP TRIGGER IF EXISTS orvserver.refuse_motion_delete");
        ClientDBTest::TearDown();
    }
    // A camera with a row in each of the other five tables.
    int AddCamera(const std::string &name)
    {
        RtspFields f;
        f.name = name;
        f.primary = "rtsp://127.0.0.1/" + name;
        int id = 0;
        // EXPECT and not ASSERT, because fatal assertions need a function that returns void. If
        // the add fails, id stays 0 and the test's own count of rows shows it.
        EXPECT_EQ(RtspWrite::Done, AddRtspSource(server_, nullptr, f, &id, nullptr));
        std::string s = std::to_string(id);
        // Five statements in a single call. Together with the qmipc row from AddRtspSource they
        // make the six rows that the tests count on.
        EXPECT_EQ(0, db_->Sql("INSERT INTO orvserver.qmalarm (MIPCID) VALUES (" + s + ");" +
                              "INSERT INTO orvserver.qmipcinfo (MIPCID) VALUES (" + s + ");" +
                              "INSERT INTO orvserver.qmmaplocation (MIPCID) VALUES (" + s + ");" +
                              "INSERT INTO orvserver.qmmotion (MIPCID) VALUES (" + s + ");" +
                              "INSERT INTO orvserver.qmipcschedule (MScheduleID, MIPCID) VALUES (1, " + s + ")"));
        return id;
    }
    int RowsOf(int id)
    {
        int n = 0;
        for (const char *t : kCameraTables)
            n += atoi(Scalar(std::string("SELECT count(*) FROM orvserver.") + t + " WHERE MIPCID = " +
                             std::to_string(id))
                          .c_str());
        return n;
    }
    // Data only, without table definitions, and limited to the listed tables, so two dumps differ
    // only if the stored contents do.
    std::string DumpCameraTables()
    {
        std::vector<std::string> what = {"--no-create-info", "orvserver"};
        what.insert(what.end(), std::begin(kCameraTables), std::end(kCameraTables));
        return db_->Dump(what);
    }
};

TEST_F(CameraStoreDb, DeleteTakesEveryRowOfTheSelectedCamerasOnly)
{
    // The fourth camera is the control: it is not in the delete's list and must keep all six rows.
    int a = AddCamera("a"), b = AddCamera("b"), c = AddCamera("c"), kept = AddCamera("kept");
    ASSERT_EQ(6, RowsOf(a));
    std::string what;
    ASSERT_TRUE(DeleteCameras(server_, {a, b, c}, &what)) << what;
    for (int id : {a, b, c})
        EXPECT_EQ(0, RowsOf(id)) << id;
    EXPECT_EQ(6, RowsOf(kept));
}

TEST_F(CameraStoreDb, AFailingDeleteLeavesEveryTableAsItWas)
{
    int a = AddCamera("a"), b = AddCamera("b"), c = AddCamera("c");
    // Makes the delete in qmmotion fail for real, for any row. The cameras also have rows in the
    // other five tables, and none of those may be lost.
    ASSERT_EQ(0, db_->Sql("CREATE TRIGGER orvserver.refuse_motion_delete BEFORE DELETE ON orvserver.qmmotion "
                          "FOR EACH ROW SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'kept'"));
    const std::string before = DumpCameraTables();
    // Guards the comparison below: two empty dumps would be equal too and would prove nothing.
    ASSERT_NE(std::string::npos, before.find("INSERT INTO `qmipc`"));
    std::string what;
    EXPECT_FALSE(DeleteCameras(server_, {a, b, c}, &what));
    // The text names the step that failed, for the message to the user.
    EXPECT_EQ("its motion settings (qmmotion)", what);
    EXPECT_EQ(before, DumpCameraTables());
    // The connection goes on working after the rollback.
    db_->Sql("DROP TRIGGER orvserver.refuse_motion_delete");
    EXPECT_TRUE(DeleteCameras(server_, {a}, &what)) << what;
    EXPECT_EQ(0, RowsOf(a));
}

TEST_F(CameraStoreDb, RtspNamesAreUniqueAddressesNot)
{
    RtspFields f;
    f.name = "gate";
    f.primary = "rtsp://127.0.0.1/same";
    int first = 0, second = 0;
    ASSERT_EQ(RtspWrite::Done, AddRtspSource(server_, nullptr, f, &first, nullptr));
    // Nothing changed since the first add, so both name and address repeat. With a new name and
    // the same address the next add passes, which shows that the name alone decides.
    EXPECT_EQ(RtspWrite::Duplicate, AddRtspSource(server_, nullptr, f, &second, nullptr));
    f.name = "yard";
    ASSERT_EQ(RtspWrite::Done, AddRtspSource(server_, nullptr, f, &second, nullptr));
    EXPECT_EQ("2", Scalar("SELECT count(*) FROM orvserver.qmipc WHERE MRTSPURL1 = 'rtsp://127.0.0.1/same'"));
    // An edit may keep its own name, not take another's.
    EXPECT_EQ(RtspWrite::Done, ModifyRtspSource(server_, nullptr, second, f, nullptr));
    f.name = "gate";
    EXPECT_EQ(RtspWrite::Duplicate, ModifyRtspSource(server_, nullptr, second, f, nullptr));
}

TEST_F(CameraStoreDb, AnEditMakesTheCameraAnRtspSourceAndKeepsWhatTheServerOwns)
{
    // Starts as an ONVIF camera whose flags, ports and texts are not at their defaults. A zero or
    // empty text found after the edit was therefore written by the edit, and a value still there
    // was kept by it.
    ASSERT_EQ(0, db_->Sql("INSERT INTO orvserver.qmipc (MIPCName, MIPCType, MIPCIP, MHttpPort, MOnvifIP, MOnvifPort, "
                          "MUserName, MPassword, MAlarmOn, MAlarmFromIPC, MRecordOn, MIndex, MCompany, MModel, "
                          "MNetMask, MIsConnected) VALUES ('cam', 1, '10.0.0.7', 8080, '10.0.0.7', 80, 'admin', "
                          "'st''ored', 1, 1, 1, 4, 'ONVIF Device', 'M-1', '255.255.255.0', 1)"));
    int id = atoi(Scalar("SELECT MIPCID FROM orvserver.qmipc WHERE MIPCName = 'cam'").c_str());
    RtspFields f;
    f.name = "cam it's";
    f.user = "viewer";
    f.primary = "rtsp://10.0.0.7/main";
    f.secondary = "rtsp://";
    // The typed password is empty here. The flag tells the edit to leave the stored one alone
    // instead of overwriting it with nothing.
    f.keepStoredPassword = true;
    ASSERT_EQ(RtspWrite::Done, ModifyRtspSource(server_, nullptr, id, f, nullptr));
    IpcDevInfo row = {};
    ASSERT_EQ(0, server_.DBGetIpcByID(id, &row));
    EXPECT_STREQ("cam it's", row.MIPCName);
    EXPECT_EQ(0, row.MIPCType);
    EXPECT_STREQ("", row.MIPCIP);
    EXPECT_STREQ("", row.MOnvifIP);
    EXPECT_EQ(0, row.MHttpPort);
    EXPECT_EQ(0, row.MOnvifPort);
    // The alarm and record flags go from 1 to 0: they were set for the ONVIF camera and do not
    // carry over to an RTSP source.
    EXPECT_EQ(0, row.MAlarmOn);
    EXPECT_EQ(0, row.MAlarmFromIPC);
    EXPECT_EQ(0, row.MRecordOn);
    EXPECT_STREQ("RTSP Server", row.MCompany);
    EXPECT_STREQ("st'ored", row.MPassword);        // the stored one, never shown
    EXPECT_STREQ("", row.MRTSPURL2);
    // Kept from the old row. BuildRtspRow gives index 0 for an add, so an edit must not write such
    // a row over the stored one as a whole.
    EXPECT_EQ(4, row.MIndex);
    EXPECT_STREQ("M-1", row.MModel);
    EXPECT_STREQ("255.255.255.0", row.MNetMask);
    EXPECT_EQ(1, row.MIsConnected);
    // With the flag off the typed password replaces the stored one. The other fields repeat the
    // first edit, which also shows that saving twice is no duplicate.
    f.keepStoredPassword = false;
    f.password = "new";
    ASSERT_EQ(RtspWrite::Done, ModifyRtspSource(server_, nullptr, id, f, nullptr));
    ASSERT_EQ(0, server_.DBGetIpcByID(id, &row));
    EXPECT_STREQ("new", row.MPassword);
}

} // namespace
