// Monitors (qmmonitor, qmmonitorviewinfo), carousels (qmcarousel), imported
// recordings (qmimport, qmrecordfile), the client's users (qmuser), its log
// (qmlog) and its settings (qmparam) through their statements.
#include "CQmLog.h"
#include "ClientDBTest.h"

using namespace dblayer;

namespace {

class LocalRows : public ClientDBTest {};

// Two rows share index and type, so each lookup has to choose, and the row added first must be the
// one returned.
TEST_F(LocalRows, MonitorsAreFoundByIndexAndTypeFirstRowFirst)
{
    for (const std::string &text : RoundTripTexts()) {
        SCOPED_TRACE(text);
        // Rows of the previous text would have the same index and type and would be found first.
        Empty({"orvclient.qmmonitor"});
        MonitorRow first = {}, second = {};
        Fill(kMonitorTable, &first, text, 0);
        first.MMonitorIndex = 1;
        first.MMonitorType = 2;
        second = first;
        // The second row differs in name and view count, so a lookup that returned it would fail
        // the field comparison.
        SetText(second.MMonitorName, Other(text));
        second.MMonitorViewNum = 99;
        ASSERT_EQ(0, local_.DBAddMonitor(&first));
        ASSERT_EQ(0, local_.DBAddMonitor(&second));
        MonitorRow out = {};
        ASSERT_EQ(0, local_.DBGetMonitorByIndex(1, &out));
        ExpectSameFields(kMonitorTable, &first, &out, 1, 5);
        // The key was given by the database when the row was added; the lookups below must lead to
        // the same one.
        int firstId = out.MMonitorID;
        ASSERT_EQ(0, local_.DBGetMonitorByType(2, &out));
        EXPECT_EQ(firstId, out.MMonitorID);
        ASSERT_EQ(0, local_.DBGetMonitorByTypeAndIndex(2, 1, &out));
        EXPECT_EQ(firstId, out.MMonitorID);
        DBReadStatus st;
        // Index 1 exists but not with type 3, so both conditions have to hold for a match.
        EXPECT_EQ(-1, local_.DBGetMonitorByTypeAndIndex(3, 1, &out, &st));
        EXPECT_EQ(DBReadStatus::NoRow, st);

        // By index: name, role and counts of every monitor of the index.
        MonitorRow role = first;
        // The record carries index 5, but the change by index must not write it: both rows are
        // still counted under index 1 below.
        role.MMonitorIndex = 5;
        role.MMonitorType = 3;
        role.MAlarmViewNum = 16;
        ASSERT_EQ(0, local_.DBModifyMonitorByIndex(1, &role));
        EXPECT_EQ("2", Scalar("SELECT count(*) FROM orvclient.qmmonitor WHERE MMonitorIndex = 1 AND "
                              "MMonitorType = 3 AND MAlarmViewNum = 16"));
        // By id: the index too, of that row only.
        ASSERT_EQ(0, local_.DBModifyMonitorByID(firstId, &role));
        ASSERT_EQ(0, local_.DBGetMonitorByIndex(5, &out));
        EXPECT_EQ(firstId, out.MMonitorID);
        EXPECT_EQ("1", Scalar("SELECT count(*) FROM orvclient.qmmonitor WHERE MMonitorIndex = 1"));
    }
}

TEST_F(LocalRows, PanesOfExtraMonitorsKeepTheirOwnKey)
{
    Empty({"orvclient.qmmonitorviewinfo"});
    // Each record is key, monitor index, position and channel. All three carry the key 555, which
    // the insert has to ignore.
    MonitorViewRow a = {555, 1, 0, 21}, b = {555, 1, 1, 22}, c = {555, 2, 0, 23};
    for (MonitorViewRow *r : {&a, &b, &c})
        ASSERT_EQ(0, local_.DBAddMonitorViewInfo(r));
    // The keys 1, 2, 3 also rely on Empty restarting the table's key counter, not just removing
    // the rows.
    EXPECT_EQ("1,2,3", Scalar("SELECT GROUP_CONCAT(MMonitorViewID ORDER BY MMonitorViewID) FROM "
                              "orvclient.qmmonitorviewinfo"))
        << "the record's key is not written";
    // The channel is the return value itself, so -1 is what tells that the pane has no row.
    EXPECT_EQ(22, local_.DBGetMonitorViewChannelID(1, 1));
    DBReadStatus st;
    EXPECT_EQ(-1, local_.DBGetMonitorViewChannelID(1, 5, &st));
    EXPECT_EQ(DBReadStatus::NoRow, st);
    // Deleting by index takes all panes of monitor 1 and must leave the pane of monitor 2, which
    // has the same position 0.
    ASSERT_EQ(0, local_.DBDeleteMonitorViewInfoByIndex(1));
    EXPECT_EQ(-1, local_.DBGetMonitorViewChannelID(1, 0));
    EXPECT_EQ(23, local_.DBGetMonitorViewChannelID(2, 0));
}

TEST_F(LocalRows, CarouselsRoundTripWithLongChannelLists)
{
    std::string longList;
    // Each entry is four digits and a semicolon, five characters, and is added only while it still
    // fits in 1023. That gives 204 entries, 1020 characters, from "1000;" to "2015;". The numbers
    // all differ, so a cut or shifted list can't compare equal.
    while (longList.size() + 5 <= 1023)
        longList += std::to_string(1000 + longList.size() % 9000) + ";";
    for (const std::string &text : RoundTripTexts()) {
        SCOPED_TRACE(text);
        Empty({"orvclient.qmcarousel"});
        CarouselRow in = {};
        Fill(kCarouselTable, &in, text, 0);
        // Has to come after Fill, which would put its own text in the list.
        SetText(in.MNvrIpcIDList, longList);
        ASSERT_EQ(0, local_.DBAddCarousel(&in));
        int id = local_.DBGetCarouselIDByName(in.MCarouselName);
        ASSERT_GT(id, 0);
        CarouselRow out = {};
        // A sentinel in the key field shows whether the read by id writes it.
        out.MCarouselID = -5;
        ASSERT_EQ(0, local_.DBGetCarouselByID(id, &out));
        ExpectSameFields(kCarouselTable, &in, &out, 1, 4);
        EXPECT_EQ(-5, out.MCarouselID) << "the four columns only";

        CarouselRow changed = {};
        Fill(kCarouselTable, &changed, Other(text), 7);
        // The row to change is chosen by the id argument; the key in the record plays no part.
        ASSERT_EQ(0, local_.DBModifyCarouselByID(id, &changed));
        RowList all;
        ASSERT_EQ(0, local_.DBGetAllCarousel(all.list));
        ASSERT_EQ(1, all.count());
        // Unlike the read by id, the list of all carousels does fill in each row's key.
        EXPECT_EQ(id, all.at<CarouselRow>(0)->MCarouselID);
        ExpectSameFields(kCarouselTable, &changed, all.at<CarouselRow>(0), 1, 4);

        ASSERT_EQ(0, local_.DBDeleteCarouselByID(id));
        DBReadStatus st;
        EXPECT_EQ(-1, local_.DBGetCarouselByID(id, &out, &st));
        // The status says that the -1 comes from a missing row.
        EXPECT_EQ(DBReadStatus::NoRow, st);
    }
}

TEST_F(LocalRows, ImportsRoundTripByIdDeviceAndUser)
{
    for (const std::string &text : RoundTripTexts()) {
        SCOPED_TRACE(text);
        Empty({"orvclient.qmimport"});
        ImportRow in = {};
        Fill(kImportTable, &in, text, 0);
        // Fixed numbers after Fill, so the lookups by device and by user know what to ask for.
        in.MDevID = 41;
        in.MUserID = 2;
        // The imports are written by the playback pages' own statement.
        ASSERT_EQ(0, InsertRecord(local_.Connection(), kImportTable, &in, 1, 6));
        // InsertRecord's result is only checked for success, so the key is read back with SQL. The
        // table was emptied, so the single row is the one just written.
        int id = atoi(Scalar("SELECT MImportID FROM orvclient.qmimport").c_str());
        ImportRow out = {};
        ASSERT_EQ(0, local_.DBGetImportByID(id, &out));
        ExpectSameFields(kImportTable, &in, &out, 1, 6);
        ImportRow byDevice = {};
        ASSERT_EQ(0, local_.DBGetImportByDevID(41, &byDevice));
        EXPECT_EQ(id, byDevice.MImportID);
        ExpectSameFields(kImportTable, &in, &byDevice, 1, 6);
        // The row is stored for user 2, and asking for -1 lists it as well. The MUserID that comes
        // back is the one asked for, so -1 in the second round and not the stored 2.
        for (int user : {2, -1}) {
            RowList list;
            ASSERT_EQ(0, local_.DBGetAllImport(user, list.list));
            ASSERT_EQ(1, list.count());
            EXPECT_EQ(user, list.at<ImportRow>(0)->MUserID);
            EXPECT_STREQ(in.MImpPath, list.at<ImportRow>(0)->MImpPath);
        }
        ImportRow changed = {};
        Fill(kImportTable, &changed, Other(text), 9);
        // DBModifyImportByID finds the row by the key in the record, so it must be set after Fill
        // and before the call.
        changed.MImportID = id;
        ASSERT_EQ(0, local_.DBModifyImportByID(&changed));
        ASSERT_EQ(0, local_.DBGetImportByID(id, &out));
        ExpectSameFields(kImportTable, &changed, &out, 1, 6);
        ASSERT_EQ(0, local_.DBDeleteImportByID(id));
        DBReadStatus st;
        // Asks for the device number the row held last. The old 41 was overwritten by the change
        // and might find nothing even if the delete had failed.
        EXPECT_EQ(-1, local_.DBGetImportByDevID(changed.MDevID, &out, &st));
        EXPECT_EQ(DBReadStatus::NoRow, st);
    }
}

TEST_F(LocalRows, ImportedFilesAtATimeAndWithinMinutesFromIt)
{
    Empty({"orvclient.qmrecordfile"});
    // Camera 41 has two recordings with a gap between them. Recording c belongs to camera 42 and
    // covers the same time, so it appears in a result only if the camera is ignored.
    ASSERT_EQ(0, db_->Sql("INSERT INTO orvclient.qmrecordfile (MFileType, MFileName, MStartDate, MStopDate, "
                          "MIPCID) VALUES "
                          "(1, 'a', '2025-05-01 10:00:00', '2025-05-01 10:10:00', 41),"
                          "(1, 'b', '2025-05-01 10:20:00', '2025-05-01 10:30:00', 41),"
                          "(1, 'c', '2025-05-01 10:00:00', '2025-05-01 11:00:00', 42);"));
    struct {
        const char *time;
        int minutes;
        const char *found;   // "" none
    } fromTime[] = {
        {"2025-05-01 09:55:00", 10, "a"},
        {"2025-05-01 09:55:00", 5, "a"},     // at the bound itself
        {"2025-05-01 09:55:00", 4, ""},
        {"2025-05-01 10:00:01", 30, "b"},    // starts after the time
        {"2025-05-01 10:20:01", 60, ""},
    };
    // The recording must start at or after the time and no later than the minutes allow. From
    // 09:55, 5 minutes reach 10:00:00 and find a, while 4 end at 09:59. From 10:00:01 a has
    // already started, so 30 minutes find b at 10:20.
    for (auto &c : fromTime) {
        SCOPED_TRACE(std::string(c.time) + " +" + std::to_string(c.minutes));
        // Zeroed, so the name compares equal to "" when nothing is found; a name left from an
        // earlier case would fail.
        RecordFileDBInfo row = {};
        DBReadStatus st;
        int rc = local_.DBGetRecordFileFromTime(c.time, 41, c.minutes, &row, &st);
        EXPECT_EQ(*c.found ? 0 : -1, rc);
        EXPECT_EQ(*c.found ? DBReadStatus::Rows : DBReadStatus::NoRow, st);
        EXPECT_STREQ(c.found, row.MFileName);
        if (*c.found)
            EXPECT_EQ(1, row.MFileType);
    }
    struct {
        const char *time;
        const char *found;
    } atTime[] = {
        {"2025-05-01 10:00:00", "a"}, {"2025-05-01 10:10:00", "a"}, {"2025-05-01 10:15:00", ""},
        {"2025-05-01 10:25:00", "b"},
    };
    // Both ends belong to a recording: 10:00:00 and 10:10:00 each find a. 10:15 falls in the gap,
    // and camera 42's recording doesn't fill it.
    for (auto &c : atTime) {
        RecordFileDBInfo row = {};
        EXPECT_EQ(*c.found ? 0 : -1, local_.DBGetRecordFileAtTimeEx(c.time, 41, &row)) << c.time;
        EXPECT_STREQ(c.found, row.MFileName) << c.time;
    }
    ASSERT_EQ(0, local_.DBDeleteRecordFileByIpcID(41));
    EXPECT_EQ("c", Scalar("SELECT GROUP_CONCAT(MFileName) FROM orvclient.qmrecordfile"));
}

TEST_F(LocalRows, ClientUsersByIdAuthorityAndTheLastRowWins)
{
    for (const std::string &text : RoundTripTexts()) {
        SCOPED_TRACE(text);
        Empty({"orvclient.qmuser"});
        ClientUserRow a = {}, b = {};
        Fill(kClientUserTable, &a, text, 0);
        // Different texts and numbers from the first user, so the comparisons below can tell the
        // two rows apart.
        Fill(kClientUserTable, &b, Other(text), 20);
        // The same authority for both, so the lookup by authority matches two rows.
        a.MAuthority = b.MAuthority = 1;
        ASSERT_EQ(0, local_.DBAddCmsUser(&a));
        ASSERT_EQ(0, local_.DBAddCmsUser(&b));
        RowList users;
        int count = 0;
        ASSERT_EQ(0, local_.DBGetAllCmsUserFromDB(users.list, NULL, &count));
        ASSERT_EQ(2, count);
        ExpectSameFields(kClientUserTable, &a, users.at<ClientUserRow>(0), 1, 8);
        int idA = users.at<ClientUserRow>(0)->MUserID, idB = users.at<ClientUserRow>(1)->MUserID;
        // The check by authority takes idB for the last row, which holds only if the keys rise in
        // the order of adding.
        ASSERT_LT(idA, idB);

        ClientUserRow byId = {};
        byId.MUserID = -3;
        ASSERT_EQ(0, local_.DBGetCmsUserByID(idA, &byId));
        ExpectSameFields(kClientUserTable, &a, &byId, 1, 8);
        EXPECT_EQ(-3, byId.MUserID) << "the key is the caller's";
        ClientUserRow byAuthority = {};
        ASSERT_EQ(0, local_.DBGetCmsUserByAuthority(1, &byAuthority));
        EXPECT_EQ(idB, byAuthority.MUserID) << "every row copied: the last one remains";
        ExpectSameFields(kClientUserTable, &b, &byAuthority, 1, 8);

        // Name, password hash, authority and servers; the rest stays.
        ClientUserRow changed = b;
        SetText(changed.MCmsName, "renamed");
        SetText(changed.MCmsPassword, text);
        changed.MAuthority = 2;
        // Must not reach the row: the view count is still a's after the change.
        changed.MViewNum = 77;
        ASSERT_EQ(0, local_.DBModifyCmsUserByID(idA, &changed));
        ASSERT_EQ(0, local_.DBGetCmsUserByID(idA, &byId));
        EXPECT_STREQ("renamed", byId.MCmsName);
        EXPECT_STREQ(text.c_str(), byId.MCmsPassword);
        EXPECT_EQ(2, byId.MAuthority);
        // The server list came along with the change, so it is now b's.
        EXPECT_STREQ(b.MNvrIDList, byId.MNvrIDList);
        EXPECT_EQ(a.MViewNum, byId.MViewNum);
    }
}

TEST_F(LocalRows, LogRowsRoundTrip)
{
    for (const std::string &text : RoundTripTexts()) {
        SCOPED_TRACE(text);
        Empty({"orvclient.qmlog"});
        LogInfo in = {};
        // Date and time are left out of the filling and set by hand, because the lookup needs a
        // known moment.
        Fill(kLogTable, &in, text, 0, {"MLogDate", "MLogTime"});
        SetText(in.MLogDate, "2025-05-01");
        SetText(in.MLogTime, "08:00:00");
        ASSERT_EQ(0, local_.DBAddLog(&in));
        // Start and end are the same second. The row is found only because both bounds are
        // included.
        RowList rows;
        ASSERT_EQ(0, local_.DBGetLogByTime("2025-05-01 08:00:00", "2025-05-01 08:00:00", in.MLogType, rows.list,
                                           NULL, NULL));
        ASSERT_EQ(1, rows.count());
        ExpectSameFields(kLogTable, &in, rows.at<LogInfo>(0), 1, 7);
    }
}

TEST_F(LocalRows, LogRowsBetweenTwoTimesBothIncludedOfOneTypeOrAny)
{
    Empty({"orvclient.qmlog"});
    struct {
        int type;
        // The last row lies at midnight of the next day, which checks that date and time are
        // compared together as one moment.
        const char *date, *time;
    } rows[] = {{0, "2025-05-01", "08:00:00"}, {1, "2025-05-01", "09:00:00"}, {0, "2025-05-01", "10:00:00"},
                {0, "2025-05-02", "00:00:00"}};
    for (auto &r : rows) {
        LogInfo log = {};
        log.MLogType = r.type;
        SetText(log.MDetail, "door 'A'");
        SetText(log.MLogDate, r.date);
        SetText(log.MLogTime, r.time);
        ASSERT_EQ(0, local_.DBAddLog(&log));
    }
    struct {
        const char *from, *to;
        int type;
        int rows;
    } cases[] = {
        {"2025-05-01 08:00:00", "2025-05-01 10:00:00", -1, 3},
        {"2025-05-01 08:00:00", "2025-05-01 10:00:00", 0, 2},
        {"2025-05-01 08:00:00", "2025-05-01 10:00:00", 1, 1},
        {"2025-05-01 08:00:01", "2025-05-01 09:59:59", -1, 1},
        {"2025-05-01 10:00:00", "2025-05-02 00:00:00", 0, 2},
        {"2025-05-03 00:00:00", "2025-05-04 00:00:00", -1, 0},
    };
    // Type -1 takes rows of any type: 08:00 to 10:00 gives 3, of which 2 have type 0 and 1 has
    // type 1. One second less at each end leaves only the row of 09:00. From 10:00 to the next
    // midnight, type 0 gives the two rows on the bounds.
    for (auto &c : cases) {
        SCOPED_TRACE(std::string(c.from) + " .. " + c.to + " type " + std::to_string(c.type));
        RowList list;
        // A sentinel: when no row matches, the call returns -1 and leaves the caller's count
        // alone, so it stays -7 and doesn't become 0.
        int count = -7;
        DBReadStatus st;
        EXPECT_EQ(c.rows ? 0 : -1, local_.DBGetLogByTime(c.from, c.to, c.type, list.list, NULL, &count, &st));
        EXPECT_EQ(c.rows, list.count());
        EXPECT_EQ(c.rows ? c.rows : -7, count);
        EXPECT_EQ(c.rows ? DBReadStatus::Rows : DBReadStatus::NoRow, st);
    }
    int first = atoi(Scalar("SELECT min(MLogID) FROM orvclient.qmlog").c_str());
    ASSERT_EQ(0, local_.DBDeleteLogByID(first));
    EXPECT_EQ("3", Scalar("SELECT count(*) FROM orvclient.qmlog"));
}

TEST_F(LocalRows, OperationLogKeepsTheDetailsQuoteAndTheHeldUser)
{
    Empty({"orvclient.qmlog"});
    clientcore::CQmLog log(local_);
    // The held name is used for entries written without a user of their own, such as the alarm
    // below.
    log.SetUserName("oper'ator");
    EXPECT_EQ(0, log.WriteLog(LOG_TYPE_ALARM, LOG_FUN_DISCONNECT, LOG_OBJ_SERVER, "O'Brien's \\server"));
    // A null detail is stored as an empty text. The user given here takes precedence over the held
    // one, and the wide e with acute comes back as the UTF-8 bytes c3 a9.
    EXPECT_EQ(0, log.WriteLogW(LOG_TYPE_OPERATION, LOG_FUN_LOGIN, LOG_OBJ_NONE, nullptr, L"w\u00e9'"));
    // Refused without writing anything, which is why two rows are expected below and not three.
    EXPECT_EQ(-1, log.WriteLog(0, 0, -1, nullptr));
    RowList rows;
    // The log sets date and time itself, so the range is wide enough for whatever the clock says.
    ASSERT_EQ(0, local_.DBGetLogByTime("2000-01-01 00:00:00", "2999-01-01 00:00:00", -1, rows.list, NULL, NULL));
    ASSERT_EQ(2, rows.count());
    // Both entries can fall in the same second, so they are told apart by type and not by their
    // order.
    LogInfo *alarm = rows.at<LogInfo>(0)->MLogType == 1 ? rows.at<LogInfo>(0) : rows.at<LogInfo>(1);
    LogInfo *login = alarm == rows.at<LogInfo>(0) ? rows.at<LogInfo>(1) : rows.at<LogInfo>(0);
    EXPECT_STREQ("O'Brien's \\server", alarm->MDetail);
    EXPECT_STREQ("oper'ator", alarm->MUsername);
    EXPECT_EQ(1, alarm->MLogType);
    EXPECT_EQ(3, alarm->MFun);
    EXPECT_EQ(2, alarm->MObject);
    // Only the lengths can be checked for a time taken from the clock: ten characters as in
    // 2025-05-01, eight as in 08:00:00.
    EXPECT_EQ(10u, strlen(alarm->MLogDate));
    EXPECT_EQ(8u, strlen(alarm->MLogTime));
    EXPECT_STREQ("", login->MDetail);
    EXPECT_STREQ("w\xc3\xa9'", login->MUsername);
}

TEST_F(LocalRows, SettingsRoundTrip)
{
    for (const std::string &text : RoundTripTexts()) {
        SCOPED_TRACE(text);
        // Each round writes the same setting again, so the new value has to replace the previous
        // one.
        ASSERT_EQ(0, local_.DBSetParam("MDefaultPath", text.c_str()));
        // DBGetParam is given no size, so the caller's buffer must have room for the longest
        // value.
        char value[256] = "";
        ASSERT_EQ(0, local_.DBGetParam("MDefaultPath", value));
        EXPECT_STREQ(text.c_str(), value);
    }
    ASSERT_EQ(0, local_.DBSetParamInt("MViewNum", 16));
    int n = 4;
    ASSERT_EQ(0, local_.DBGetParamInt("MViewNum", &n));
    EXPECT_EQ(16, n);
    // A missing setting leaves the variable alone, so a caller can put its default there before
    // the call.
    int kept = 9;
    DBReadStatus st;
    EXPECT_EQ(-1, local_.DBGetParamInt("MNoSuchSetting", &kept, &st));
    EXPECT_EQ(9, kept);
    EXPECT_EQ(DBReadStatus::NoRow, st);
}

} // namespace
