// The client's own statements on a server's database "orvserver": cameras,
// schedules, map icons, recordings, users, motion settings and ONVIF checks.
#include "ClientDBTest.h"

using namespace dblayer;

namespace {

// The client's statements run through server_ against the database orvserver, on rows put there by
// raw SQL, by AddCamera or by the calls under test. Each test empties its tables first, then
// reads, changes or deletes some rows and checks that the neighbouring rows stayed as they were.
// Return values follow no single pattern: some checks for existence answer 0 for found, others 1,
// and a count may be -1 when nothing matches, so the expected numbers here record what callers
// must compare with.
class ServerDatabase : public ClientDBTest {
protected:
    // Cameras are written by the server's own statements; the test writes them
    // through the same column map.
    int AddCamera(const IpcDevInfo &cam)
    {
        // The write starts at column 1, so MIPCID is left to the database and the value in cam is
        // not used.
        EXPECT_EQ(0, InsertRecord(server_.Connection(), kIpcTable, &cam, 1, 23));
        // The largest id is taken as the row just written, which holds as long as ids rise and
        // nothing else inserts cameras meanwhile.
        return atoi(Scalar("SELECT max(MIPCID) FROM orvserver.qmipc").c_str());
    }
};

TEST_F(ServerDatabase, CameraEditChangesExactlyItsRowEvenWithTextsOfQuotes)
{
    Empty({"orvserver.qmipc"});
    IpcDevInfo a = {}, b = {};
    Fill(kIpcTable, &a, "cam a", 100);
    Fill(kIpcTable, &b, "cam b", 200);
    int idA = AddCamera(a);
    int idB = AddCamera(b);
    IpcDevInfo quotes = {};
    // Text made of nothing but quotes is the hardest case for a statement: each one doubles in
    // length when escaped, and a single one missed would end the string early.
    Fill(kIpcTable, &quotes, std::string(255, '\''), 300);
    ASSERT_EQ(0, server_.DBModifyIpcByID(idA, &quotes));

    IpcDevInfo gotA = {}, gotB = {};
    ASSERT_EQ(0, server_.DBGetIpcByID(idA, &gotA));
    ASSERT_EQ(0, server_.DBGetIpcByID(idB, &gotB));
    // Camera b must come through unchanged, which shows that the update is limited to the id it
    // was given.
    ExpectSameFields(kIpcTable, &b, &gotB, 1, 23);
    // The edited columns; the server keeps MIndex, MModel, MNetMask, MIsConnected.
    ExpectSameFields(kIpcTable, &quotes, &gotA, 1, 23, {"MIndex", "MModel", "MNetMask", "MIsConnected"});
    // The reverse of the check above: the names listed here are skipped, so the columns left to
    // compare with the first values are the four that the server keeps.
    ExpectSameFields(kIpcTable, &a, &gotA, 0, 23,
                     {"MIPCID", "MIPCName", "MIPCType", "MRTSPURL1", "MRTSPURL2", "MIPCIP", "MHttpPort", "MOnvifIP",
                      "MOnvifPort", "MUserName", "MPassword", "MAlarmOn", "MAlarmFromIPC", "MRecordOn", "MRecordPath",
                      "MEnable", "MStreamType", "MProtocol", "MCompany", "MRemarks"});
    EXPECT_EQ(2, server_.DBGetIpcCount());
    RowList all;
    int count = 0;
    // The status pointer may be NULL when the caller only wants the row count.
    ASSERT_EQ(0, server_.DBGetAllIpc(all.list, NULL, &count));
    EXPECT_EQ(2, count);
}

TEST_F(ServerDatabase, CamerasByAddressNameAndEnable)
{
    for (const std::string &text : RoundTripTexts()) {
        SCOPED_TRACE(text);
        Empty({"orvserver.qmipc"});
        IpcDevInfo cam = {};
        Fill(kIpcTable, &cam, text, 0);
        // Known values replace the filled ones, so that port 8081 below is sure to miss and the
        // enable and connected flags are sure to be 1.
        cam.MOnvifPort = 8080;
        cam.MEnable = 1;
        cam.MIsConnected = 1;
        int id = AddCamera(cam);
        // The zeroed record matters: MRemarks and MProtocol must still be empty and 0 after the
        // read, since this lookup does not fetch them.
        IpcDevInfo got = {};
        ASSERT_EQ(0, server_.DBGetIpcByIPandOnvifPort(cam.MIPCIP, 8080, &got));
        // 17 columns: up to MIndex, and MIsConnected; the rest stays as the caller had it.
        ExpectSameFields(kIpcTable, &cam, &got, 0, 15, {"MIPCID"});
        EXPECT_EQ(id, got.MIPCID);
        EXPECT_EQ(1, got.MIsConnected);
        EXPECT_STREQ("", got.MRemarks);
        EXPECT_EQ(0, got.MProtocol);
        // A start value that is neither 0 nor 1 shows that the call writes found itself, 1 on a
        // hit and 0 on a miss.
        int found = -5;
        EXPECT_EQ(id, server_.DBGetIpcByName(cam.MIPCName, &found));
        EXPECT_EQ(1, found);
        EXPECT_EQ(id, server_.DBGetIpcIDByIPandOnvifPort(cam.MIPCIP, 8080, &found));
        EXPECT_EQ(1, found);
        DBReadStatus st;
        EXPECT_EQ(-1, server_.DBGetIpcIDByIPandOnvifPort(cam.MIPCIP, 8081, &found, &st));
        EXPECT_EQ(0, found);
        EXPECT_EQ(DBReadStatus::NoRow, st);
        EXPECT_EQ(-1, server_.DBGetIpcByIPandOnvifPort(cam.MIPCIP, 8081, &got, &st));
        EXPECT_EQ(DBReadStatus::NoRow, st);
        EXPECT_EQ(1, server_.DBGetIpcEnable(id));
        // The table holds one camera, so id + 1 does not exist. The answer is -1 because 0 would
        // read as a disabled camera.
        EXPECT_EQ(-1, server_.DBGetIpcEnable(id + 1, &st));
        EXPECT_EQ(DBReadStatus::NoRow, st);
    }
}

TEST_F(ServerDatabase, StreamRowsAnswerOneOrZeroNeverAnId)
{
    Empty({"orvserver.qmipcinfo"});
    // MInfoID is 40 so that returning the row's id instead of a plain yes would be seen at once.
    ASSERT_EQ(0, db_->Sql("INSERT INTO orvserver.qmipcinfo (MInfoID, MIPCID, MStreamType) VALUES (40, 3, 1)"));
    // One exact match, then the right camera with the wrong stream, then the right stream with the
    // wrong camera: both values have to match.
    struct {
        int camera, stream, answer;
    } cases[] = {{3, 1, 1}, {3, 0, 0}, {4, 1, 0}};
    for (auto &c : cases)
        EXPECT_EQ(c.answer, server_.DBGetIpcInfoIDByIpcIDandStream(c.camera, c.stream))
            << c.camera << "/" << c.stream;
}

TEST_F(ServerDatabase, SchedulesTheirCameraLinksAndPeriods)
{
    Empty({"orvserver.qmschedule", "orvserver.qmipcschedule", "orvserver.qmtimeslice"});
    // Schedule 6 shares camera 1 and also has a period of its own, so every delete for schedule 5
    // has a neighbour that must survive.
    ASSERT_EQ(0, db_->Sql("INSERT INTO orvserver.qmschedule (MScheduleID, MScheduleName) VALUES (5, 'it''s night');"
                          "INSERT INTO orvserver.qmipcschedule (MScheduleID, MIPCID) VALUES (5, 1), (5, 2), (6, 1);"
                          "INSERT INTO orvserver.qmtimeslice (MScheduleID, MWeek, MStartHour, MStopHour) VALUES "
                          "(5, 1, 8, 9), (5, 1, 18, 19), (5, 2, 8, 9), (6, 1, 0, 1);"));
    EXPECT_EQ(1, server_.DBGetScheduleCount());
    EXPECT_EQ(5, server_.DBGetScheduleIDByName("it's night"));
    EXPECT_EQ(-1, server_.DBGetScheduleIDByName("day"));
    // The camera comes first and the schedule second, and 0 means that the link exists. Camera 2
    // is linked to schedule 5 but not to 6.
    EXPECT_EQ(0, server_.DBHasIpcSchedule(2, 5));
    DBReadStatus st;
    EXPECT_EQ(-1, server_.DBHasIpcSchedule(2, 6, &st));
    EXPECT_EQ(DBReadStatus::NoRow, st);

    RowList monday;
    int count = 0;
    ASSERT_EQ(0, server_.DBGetTimeSlicesByScheduleIDandWeek(5, 1, monday.list, NULL, &count));
    ASSERT_EQ(2, count);
    // The second period is the one starting at 18, so the list must keep the two periods of one
    // day apart and in this order.
    EXPECT_EQ(18, monday.at<TimeSliceInfo>(1)->MStartHour);
    EXPECT_EQ(19, monday.at<TimeSliceInfo>(1)->MStopHour);
    // A given week day removes only that day's periods: of four rows, the two of schedule 5 on day
    // 1 go.
    ASSERT_EQ(0, server_.DBDeleteTimeSliceByScheduleID(5, 1));
    EXPECT_EQ("2", Scalar("SELECT count(*) FROM orvserver.qmtimeslice"));
    EXPECT_EQ("0", Scalar("SELECT count(*) FROM orvserver.qmtimeslice WHERE MScheduleID = 5 AND MWeek = 1"));
    // -1 as the week day means every day, which removes the last period of schedule 5 and leaves
    // the one of schedule 6.
    ASSERT_EQ(0, server_.DBDeleteTimeSliceByScheduleID(5, -1));
    EXPECT_EQ("1", Scalar("SELECT count(*) FROM orvserver.qmtimeslice"));

    ASSERT_EQ(0, server_.DBDeleteIpcSchedule(1, 5));
    EXPECT_EQ("2", Scalar("SELECT count(*) FROM orvserver.qmipcschedule"));
    // -1 works the same way for the camera: all remaining links of schedule 5 go, and camera 1
    // stays linked to schedule 6.
    ASSERT_EQ(0, server_.DBDeleteIpcSchedule(-1, 5));
    EXPECT_EQ("6:1", Scalar("SELECT CONCAT(MScheduleID, ':', MIPCID) FROM orvserver.qmipcschedule"));
}

TEST_F(ServerDatabase, CameraIconsMove)
{
    Empty({"orvserver.qmmaplocation"});
    ASSERT_EQ(0, db_->Sql("INSERT INTO orvserver.qmmaplocation (MIPCID, MLStartX, MLStartY) VALUES (3, 1, 2), (4, 5, 6)"));
    // Only the last two numbers, 70 and 80, are the new position. The row is picked by the camera
    // id passed in the call, so the leading zeros do no harm.
    IpcLocationInfo at = {0, 0, 70, 80};
    ASSERT_EQ(0, server_.DBModifyMapLocationByIpcID(3, &at));
    // Both rows are read as one string, which shows that camera 3 moved and camera 4 stayed at 5,
    // 6.
    EXPECT_EQ("3:70:80,4:5:6", Scalar("SELECT GROUP_CONCAT(CONCAT(MIPCID, ':', MLStartX, ':', MLStartY) ORDER BY "
                                      "MIPCID) FROM orvserver.qmmaplocation"));
}

TEST_F(ServerDatabase, RecordingsOfADayARangeAndATimeByTypeCode)
{
    Empty({"orvserver.qmrecordfile"});
    // Camera 3: a plain recording (MType 1), a motion one (2), an alarm one (4), one of the next day.
    ASSERT_EQ(0, db_->Sql("INSERT INTO orvserver.qmrecordfile (MFileType, MFileName, MStartDate, MStopDate, "
                          "MIPCID, MType) VALUES "
                          "(1, 'plain', '2025-05-01 08:00:00', '2025-05-01 08:30:00', 3, 1),"
                          "(1, 'motion', '2025-05-01 09:00:00', '2025-05-01 09:30:00', 3, 2),"
                          "(1, 'alarm', '2025-05-01 23:59:59', '2025-05-02 00:10:00', 3, 4),"
                          "(1, 'next', '2025-05-02 00:00:00', '2025-05-02 00:30:00', 3, 1),"
                          "(1, 'other', '2025-05-01 09:00:00', '2025-05-01 09:30:00', 4, 2);"));
    // Names are joined in the order of the list, so each comparison also checks the sorting, and
    // an empty list gives an empty string.
    auto names = [](RowList &list) {
        std::string out;
        for (int i = 0; i < list.count(); ++i)
            out += std::string(i ? "," : "") + list.at<RecordFileDBInfo>(i)->MFileName;
        return out;
    };
    // A day takes recordings by their start: the alarm one starts at 23:59:59 and counts although
    // it ends the next day, while the one starting at midnight does not. In the range, type 2
    // finds nothing because the alarm recording starts long after 09:30:00.
    struct {
        int type;
        const char *ofDay, *inRange;
    } cases[] = {
        {0, "plain,motion,alarm", "plain,motion"},
        {1, "plain", "motion"},        // of a day the type is the MType; in a range 1 means motion (MType 2)
        {2, "motion", ""},             // ... and 2 means alarm (MType 4)
        {4, "alarm", ""},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.type);
        RowList day, range;
        DBReadStatus st;
        int rc = server_.DBGetRecordFileOfDay(3, "2025-05-01", c.type, day.list, &st);
        // An empty expected text stands for no rows, and then the call must answer -1 instead of
        // 0.
        EXPECT_EQ(*c.ofDay ? 0 : -1, rc);
        EXPECT_EQ(c.ofDay, names(day));
        rc = server_.DBGetRecordFileByDateRange(3, "2025-05-01 08:00:00", "2025-05-01 09:30:00", c.type, range.list,
                                                &st);
        EXPECT_EQ(*c.inRange ? 0 : -1, rc);
        EXPECT_EQ(*c.inRange ? DBReadStatus::Rows : DBReadStatus::NoRow, st);
        EXPECT_EQ(c.inRange, names(range));
    }
    RowList day;
    ASSERT_EQ(0, server_.DBGetRecordFileOfDay(3, "2025-05-01", 0, day.list));
    // The rows were stored with MFileType 1, so a 0 here means that the column was not fetched;
    // callers cannot rely on it.
    EXPECT_EQ(0, day.at<RecordFileDBInfo>(0)->MFileType) << "not read by the lists";

    // The type codes are those of the range read, 1 for motion and 2 for alarm. At 00:05:00 both
    // the alarm recording and the next day's plain one are running, and type 2 must pick the
    // alarm. 08:45:00 falls in the gap between two recordings.
    struct {
        const char *time;
        int type;
        const char *found;
    } atTime[] = {{"2025-05-01 09:10:00", 0, "motion"}, {"2025-05-01 09:10:00", 1, "motion"},
                  {"2025-05-01 09:10:00", 2, ""},       {"2025-05-02 00:05:00", 2, "alarm"},
                  {"2025-05-01 08:45:00", 0, ""}};
    for (auto &c : atTime) {
        // A fresh zeroed row for every case, so that after a miss the file name is still empty and
        // not left over from the case before.
        RecordFileDBInfo row = {};
        EXPECT_EQ(*c.found ? 0 : -1, server_.DBGetRecordFileAtTime(3, c.time, c.type, &row)) << c.time;
        EXPECT_STREQ(c.found, row.MFileName) << c.time << " type " << c.type;
    }
}

TEST_F(ServerDatabase, ServerUsersRoundTrip)
{
    for (const std::string &text : RoundTripTexts()) {
        SCOPED_TRACE(text);
        Empty({"orvserver.qmuser"});
        UserInfo admin = {}, viewer = {};
        Fill(kUserTable, &viewer, text, 0);
        viewer.MAuthority = 2;
        SetText(admin.MUsername, "admin");
        admin.MAuthority = 0;
        ASSERT_EQ(0, server_.DBAddUser(&viewer));
        // The administrator is added second but has the lower authority number, so its first place
        // in the list below can only come from the sorting.
        ASSERT_EQ(0, server_.DBAddUser(&admin));
        EXPECT_EQ(2, server_.DBGetUserCount());
        EXPECT_EQ(0, server_.DBHasUserByName(viewer.MUsername));
        DBReadStatus st;
        // A trailing space makes a different name. Many SQL collations ignore trailing spaces when
        // they compare, so a plain equality test could wrongly find this user.
        EXPECT_EQ(-1, server_.DBHasUserByName((std::string(viewer.MUsername) + " ").c_str(), &st));
        EXPECT_EQ(DBReadStatus::NoRow, st);
        UserInfo got = {};
        ASSERT_EQ(0, server_.DBGetUserByName(viewer.MUsername, &got));
        ExpectSameFields(kUserTable, &viewer, &got, 1, 4);
        RowList all;
        int count = 0;
        ASSERT_EQ(0, server_.DBGetAllUser(all.list, NULL, &count));
        ASSERT_EQ(2, count);
        EXPECT_STREQ("admin", all.at<UserInfo>(0)->MUsername) << "ordered by authority";

        // Starting from the row as read keeps the name and authority unchanged, so the update
        // alters only the password.
        UserInfo changed = got;
        SetText(changed.MPassword, Other(text));
        ASSERT_EQ(0, server_.DBModifyUserByID(got.MUserID, &changed));
        ASSERT_EQ(0, server_.DBGetUserByID(got.MUserID, &got));
        EXPECT_STREQ(Other(text).c_str(), got.MPassword);
        ASSERT_EQ(0, server_.DBDeleteUserByID(got.MUserID));
        EXPECT_EQ(-1, server_.DBGetUserByID(got.MUserID, &got, &st));
        EXPECT_EQ(DBReadStatus::NoRow, st);
    }
}

TEST_F(ServerDatabase, MotionSettingsRoundTrip)
{
    Empty({"orvserver.qmmotion"});
    MotionInfo in = {};
    in.MIPCID = 3;
    std::string grid(768, '0');
    // Two cells are set, one near the start and the very last of the 768, so that text cut short
    // or shifted on its way through the database is noticed.
    grid[5] = grid[767] = '1';
    SetText(in.MBlock, grid);
    in.MMotionGap = 2;
    in.MLevel = 7;
    ASSERT_EQ(0, server_.DBAddMotion(&in));
    MotionInfo out = {};
    ASSERT_EQ(0, server_.DBGetMotionByIpcID(3, &out));
    ExpectSameFields(kMotionTable, &in, &out, 1, 6);
    in.MLevel = 9;
    // One cell and the level change while cell 767 stays set, which shows that the update writes
    // the whole grid again.
    in.MBlock[5] = '0';
    ASSERT_EQ(0, server_.DBModifyMotionByIpcID(3, &in));
    ASSERT_EQ(0, server_.DBGetMotionByIpcID(3, &out));
    ExpectSameFields(kMotionTable, &in, &out, 1, 6);
}

TEST_F(ServerDatabase, OnvifChecksOfAClientAndTheirCounts)
{
    Empty({"orvserver.qmonvifcheck", "orvserver.qmonvifsearch"});
    // No rows of the client: every count is -1.
    DBReadStatus st;
    EXPECT_EQ(-1, server_.DBGetOnvifCheckCount("10.0.0.5", &st));
    EXPECT_EQ(DBReadStatus::NoRow, st);
    EXPECT_EQ(-1, server_.DBGetZeroResultOnvifCheckCount("10.0.0.5"));
    EXPECT_EQ(-1, server_.DBHasOnvifCheck("10.0.0.5"));
    // On a miss the row pointer stays null, so there is nothing to free, and the count pointer may
    // be null as well.
    OnvifCheckInfo *none = nullptr;
    EXPECT_EQ(-1, server_.DBGetOnvifCheckByClientIP(&none, "10.0.0.5", nullptr, &st));
    EXPECT_EQ(nullptr, none);
    EXPECT_EQ(DBReadStatus::NoRow, st);

    for (const std::string &text : RoundTripTexts()) {
        SCOPED_TRACE(text);
        Empty({"orvserver.qmonvifcheck"});
        OnvifCheckInfo a = {}, b = {};
        Fill(kOnvifCheckTable, &a, text, 0);
        SetText(a.MClientIP, "10.0.0.5");
        a.MCheckStatus = 0;
        a.MCheckResult = 0;
        // The second check differs only in status and result. With results 0 and -1, the total
        // count must be 2 and the zero-result count 1.
        b = a;
        b.MCheckStatus = 1;
        b.MCheckResult = -1;
        ASSERT_EQ(0, server_.DBAddOnvifCheck(&a));
        ASSERT_EQ(0, server_.DBAddOnvifCheck(&b));
        OnvifCheckInfo *rows = nullptr;
        int count = 0;
        ASSERT_EQ(0, server_.DBGetOnvifCheckByClientIP(&rows, "10.0.0.5", &count));
        ASSERT_EQ(2, count);
        ExpectSameFields(kOnvifCheckTable, &a, &rows[0], 1, 8);
        EXPECT_STREQ(text.c_str(), rows[1].MModel) << "the client's request carries the model";
        // The read hands over an array made with new[], which the caller owns and must release
        // with delete[].
        delete[] rows;
        EXPECT_EQ(2, server_.DBGetOnvifCheckCount("10.0.0.5"));
        EXPECT_EQ(1, server_.DBGetZeroResultOnvifCheckCount("10.0.0.5"));
        // Found is 1 here, although two rows match, so it is a yes and not a count.
        // DBHasUserByName and DBHasIpcSchedule answer 0 for found, so the calls cannot be tested
        // alike.
        EXPECT_EQ(1, server_.DBHasOnvifCheck("10.0.0.5"));
        ASSERT_EQ(0, server_.DBDeleteOnvifCheckByClientIP("10.0.0.5"));
        // With its last rows deleted the client is back to -1, not 0, just as before any check was
        // stored.
        EXPECT_EQ(-1, server_.DBGetOnvifCheckCount("10.0.0.5"));
    }
    ASSERT_EQ(0, db_->Sql("INSERT INTO orvserver.qmonvifsearch (MOnvifIP) VALUES ('10.0.0.9')"));
    ASSERT_EQ(0, server_.DBDeleteAllOnvifSearch());
    EXPECT_EQ("0", Scalar("SELECT count(*) FROM orvserver.qmonvifsearch"));
}

} // namespace
