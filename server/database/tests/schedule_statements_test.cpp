// Schedules, their periods and camera links, events, actions, motion and
// alarm rows, as the camera module walks them.
#include <functional>
#include <set>

#include "db_test_support.h"

namespace {

// Rows go in through cfg_ and come back either through cfg_ or as one text value from plain SQL,
// each test starting with the seven tables below emptied. The key an add returns is carried into
// the next row, so an event's key ends up in its action and in the schedule. Reads take three
// forms: a struct filled in place, a RowList, and an array that the test must release with
// delete[]. A lookup without rows answers -1, and the tests preset pointers and counts with odd
// values to see that such a lookup leaves them alone.
class ScheduleStatements : public DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        // Starting without rows lets the tests use fixed keys such as 11 or 5 and expect exact
        // totals. The mail table is not emptied, so the mail test overwrites row 1 instead of
        // adding one.
        Empty({"qmschedule", "qmtimeslice", "qmipcschedule", "qmevent", "qmaction", "qmmotion", "qmalarm"});
    }
};

TEST_F(ScheduleStatements, AlarmScheduleIsLinkedThroughTheKeysTheAddsReturn)
{
    // The leading 0 holds the place of the key, which the add returns. The flags are joined bit by
    // bit: 2 | 4 is stored as 6 and 1 | 2 | 4 as 7.
    EventInfo ev = {0, 2 | 4, 1 | 2 | 4};
    int eventId = cfg_.DBAddEvent(&ev);
    ASSERT_GT(eventId, 0);
    EventInfo gotEv = {};
    ASSERT_EQ(0, cfg_.DBGetEventByID(eventId, &gotEv));
    EXPECT_EQ(eventId, gotEv.MEventID);
    EXPECT_EQ(6, gotEv.MTriggerValue);
    EXPECT_EQ(7, gotEv.MActionValue);

    ActionInfo act = {0, eventId, 2, 3, 30, 5};
    int actionId = cfg_.DBAddAction(&act);
    ASSERT_GT(actionId, 0);
    ActionInfo gotAct = {};
    // The stored gap is 2, so a read that filled this field would replace the 99. Code that needs
    // the gap cannot take it from this lookup.
    gotAct.MActionGap = 99;
    ASSERT_EQ(0, cfg_.DBGetActionByEventID(eventId, &gotAct));
    EXPECT_EQ(actionId, gotAct.MActionID);
    EXPECT_EQ(eventId, gotAct.MEventID);
    EXPECT_EQ(99, gotAct.MActionGap);      // not read
    EXPECT_EQ(3, gotAct.MImageNum);
    EXPECT_EQ(30, gotAct.MFileDuration);
    EXPECT_EQ(5, gotAct.MFilePreSave);

    ScheduleInfo sch = {};
    SetText(sch.MScheduleName, "nights");
    SetText(sch.MRangeStart, "2025-01-01");
    SetText(sch.MRangeStop, "2025-12-31");
    sch.MEnable = 1;
    sch.MAlarmOrRcd = 0;
    sch.MEventID = eventId;
    int schId = cfg_.DBAddSchedule(&sch);
    ASSERT_GT(schId, 0);
    // The same struct is added a second time: an equal name is no obstacle, and the new row gets
    // the next key.
    int secondId = cfg_.DBAddSchedule(&sch);
    EXPECT_EQ(schId + 1, secondId);

    ScheduleInfo gotSch = {};
    ASSERT_EQ(0, cfg_.DBGetScheduleByID(schId, &gotSch));
    EXPECT_EQ(eventId, gotSch.MEventID);
    RowList all;
    int count = 0;
    ASSERT_EQ(0, cfg_.DBGetAllSchedule(all.list, NULL, &count));
    EXPECT_EQ(2, count);

    // Both schedules still carry this event key, and the deletes must succeed all the same. The
    // action is removed by the event's key, not by its own.
    ASSERT_EQ(0, cfg_.DBDeleteActionByEventID(eventId));
    ASSERT_EQ(0, cfg_.DBDeleteEventByID(eventId));
    EXPECT_EQ(-1, cfg_.DBGetActionByEventID(eventId, &gotAct));
    EXPECT_EQ(-1, cfg_.DBGetEventByID(eventId, &gotEv));
    ASSERT_EQ(0, cfg_.DBDeleteScheduleByID(secondId));
    EXPECT_EQ(-1, cfg_.DBGetScheduleByID(secondId, &gotSch));
}

TEST_F(ScheduleStatements, SlicesAndLinksComeAsArrays)
{
    // Seconds and minutes differ between the samples, and one runs to the last second of the day,
    // 23:59:59.
    struct { int week, h1, m1, s1, h2, m2, s2; } slices[] = {
        {0, 0, 0, 0, 23, 59, 59}, {3, 8, 30, 0, 17, 0, 0}, {6, 22, 0, 0, 23, 59, 59}};
    for (auto &s : slices) {
        // No schedule row 11 exists, as the set-up emptied that table, so a slice can be added
        // without its parent.
        TimeSliceInfo t = {0, 11, s.week, s.h1, s.m1, s.s1, s.h2, s.m2, s.s2};
        ASSERT_EQ(0, cfg_.DBAddTimeSlice(&t));
    }
    // A slice of another schedule, with week 1: if the read ignored its key, the count would be 4
    // and not 3.
    TimeSliceInfo other = {0, 12, 1, 1, 1, 1, 2, 2, 2};
    ASSERT_EQ(0, cfg_.DBAddTimeSlice(&other));

    TimeSliceInfo *got = nullptr;
    int count = 0;
    ASSERT_EQ(0, cfg_.DBGetTimeSlicesByScheduleID(11, &got, &count));
    ASSERT_EQ(3, count);
    // The rows may come in any order, so the weeks are gathered in a set. Three rows that give {0,
    // 3, 6} mean each week came exactly once.
    std::set<int> weeks;
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(11, got[i].MScheduleID);
        EXPECT_GT(got[i].MSliceID, 0);
        weeks.insert(got[i].MWeek);
        if (got[i].MWeek == 3) {
            EXPECT_EQ(8, got[i].MStartHour);
            EXPECT_EQ(30, got[i].MStartMinute);
            EXPECT_EQ(17, got[i].MStopHour);
        }
    }
    EXPECT_EQ((std::set<int>{0, 3, 6}), weeks);
    // The read hands the array over to its caller, who must release it with the array form of
    // delete.
    delete[] got;

    // After the leading 0 come the schedule and then the camera: camera 5 is linked to schedules
    // 11 and 12, camera 6 to 11.
    IpcScheduleInfo links[] = {{0, 11, 5}, {0, 12, 5}, {0, 11, 6}};
    for (auto &l : links)
        ASSERT_EQ(0, cfg_.DBAddIpcSchedule(&l));
    IpcScheduleInfo *mine = nullptr;
    ASSERT_EQ(0, cfg_.DBGetIpcSchedulesByIpcID(5, &mine, &count));
    ASSERT_EQ(2, count);
    EXPECT_EQ(5, mine[0].MIPCID);
    EXPECT_EQ(5, mine[1].MIPCID);
    // 11 + 12 = 23 in either order, whereas one link returned twice would give 22 or 24.
    EXPECT_EQ(23, mine[0].MScheduleID + mine[1].MScheduleID);
    delete[] mine;
}

TEST_F(ScheduleStatements, NothingFoundAllocatesNothing)
{
    // The address 0x1 is only compared, never followed. Unlike a null start value, it also reveals
    // a read that sets the pointer to null when it finds nothing.
    IpcScheduleInfo *links = reinterpret_cast<IpcScheduleInfo *>(0x1);
    TimeSliceInfo *slices = reinterpret_cast<TimeSliceInfo *>(0x1);
    int count = 77;
    EXPECT_EQ(-1, cfg_.DBGetIpcSchedulesByIpcID(404, &links, &count));
    EXPECT_EQ(-1, cfg_.DBGetTimeSlicesByScheduleID(404, &slices, &count));
    EXPECT_EQ(reinterpret_cast<IpcScheduleInfo *>(0x1), links);
    EXPECT_EQ(reinterpret_cast<TimeSliceInfo *>(0x1), slices);
    EXPECT_EQ(77, count);
    RowList list;
    EXPECT_EQ(-1, cfg_.DBGetAllSchedule(list.list, NULL, &count));
    EXPECT_EQ(0, list.count());
    EXPECT_EQ(77, count);
}

TEST_F(ScheduleStatements, MotionGridIsStoredWhole)
{
    // 32 by 24 cells make 768 characters. The first run of 24 begins "011011" and the next
    // "110110", so a lost or shifted character changes the comparison.
    std::string grid;
    for (int x = 0; x < 32; ++x)
        for (int y = 0; y < 24; ++y)
            grid += (x + y) % 3 ? '1' : '0';
    ASSERT_EQ(768u, grid.size());
    MotionInfo m = {};
    m.MIPCID = 8;
    SetText(m.MBlock, grid);
    m.MMotionGap = 2;
    m.MLevel = 50;
    m.MImageNum = 1;
    m.MFileDuration = 20;
    ASSERT_EQ(0, cfg_.DBAddMotion(&m));
    MotionInfo got = {};
    ASSERT_EQ(0, cfg_.DBGetMotionByIpcID(8, &got));
    EXPECT_EQ(grid, std::string(got.MBlock));
    EXPECT_EQ(50, got.MLevel);
}

TEST_F(ScheduleStatements, DeletingACamerasRowsLeavesTheOthers)
{
    // Camera 1 has two alarm rows, so the delete by camera must take more than one row.
    ASSERT_EQ(0, db_->Sql("INSERT INTO orvserver.qmalarm (MIPCID, MSMTPOn) VALUES (1, 1), (1, 0), (2, 1);"
                          "INSERT INTO orvserver.qmmotion (MIPCID) VALUES (1), (2);"));
    ASSERT_EQ(0, cfg_.DBDeleteAlarmByIpcID(1));
    ASSERT_EQ(0, cfg_.DBDeleteMotionByIpcID(1));
    // GROUP_CONCAT joins the cameras that are left: a forgotten row of camera 1 would give "1,2"
    // or "2,1" instead of "2".
    EXPECT_EQ("2", Scalar("SELECT GROUP_CONCAT(MIPCID) FROM orvserver.qmalarm"));
    EXPECT_EQ("2", Scalar("SELECT GROUP_CONCAT(MIPCID) FROM orvserver.qmmotion"));
}

TEST_F(ScheduleStatements, MailAccountRowOneIsReadAndWritten)
{
    SmtpInfo s = {};
    SetText(s.MSenderAddr, "cam@example.org");
    // The text is p'w\d. Both the quote and the backslash have a meaning inside an SQL string, so
    // the value comes back unchanged only if the statement carries them as data.
    SetText(s.MSenderPwd, "p'w\\d");
    SetText(s.MSMTPServer, "smtp.example.org");
    s.MSMTPPort = 587;
    // A body of 511 characters must return whole, so neither the column nor the struct field may
    // cut it shorter.
    SetText(s.MMailBodyInfo, std::string(511, 'b'));
    SetText(s.MRecieverAddr, "a@example.org;b@example.org");
    s.MEncryType = 2;
    s.MAttachmentType = 11;
    ASSERT_EQ(0, cfg_.DBModifySmtpByID(1, &s));
    SmtpInfo got = {};
    ASSERT_EQ(0, cfg_.DBGetSmtpByID(1, &got));
    EXPECT_STREQ("p'w\\d", got.MSenderPwd);
    EXPECT_EQ(std::string(511, 'b'), std::string(got.MMailBodyInfo));
    EXPECT_EQ(587, got.MSMTPPort);
    EXPECT_EQ(11, got.MAttachmentType);
    // Only row 1 is expected to exist; asking for another account is a failed lookup.
    EXPECT_EQ(-1, cfg_.DBGetSmtpByID(2, &got));
}

// The list forms of a schedule's slices and links, the array of a camera's
// motion rows: each against the rows of its own key only, and -1 with nothing
// handed out for a key without rows.
TEST_F(ScheduleStatements, ListAndArrayFormsHoldOnlyTheirKeysRows)
{
    // The hours and minutes left out of the braces become zero, so the week alone tells the slices
    // of one schedule apart.
    for (TimeSliceInfo t : {TimeSliceInfo{0, 21, 1}, TimeSliceInfo{0, 21, 2}, TimeSliceInfo{0, 22, 3}})
        ASSERT_EQ(0, cfg_.DBAddTimeSlice(&t));
    for (IpcScheduleInfo l : {IpcScheduleInfo{0, 21, 5}, IpcScheduleInfo{0, 21, 6}, IpcScheduleInfo{0, 22, 5}})
        ASSERT_EQ(0, cfg_.DBAddIpcSchedule(&l));
    for (int camera : {5, 5, 6}) {
        MotionInfo m = {};
        m.MIPCID = camera;
        SetText(m.MBlock, std::string(768, camera == 5 ? '1' : '0'));
        ASSERT_EQ(0, cfg_.DBAddMotion(&m));
    }

    // key, then the key field of every row each read gives (empty: -1).
    struct Case {
        const char *what;
        int key;
        // A multiset keeps repeats: the two motion rows of camera 5 must count as {5, 5} and not
        // shrink to {5}.
        std::multiset<int> want;
    };
    // The list reads of a schedule: the schedule key of each row, and the field
    // the case names.
    struct ListRead {
        const char *what;
        std::function<int(int, cv_list_t *, int *)> read;
        // The first value is checked against the key that was asked for, the second is collected
        // for the comparison with want. Each function casts the row to its own struct, so it must
        // be paired with the read that fills that type.
        std::function<std::pair<int, int>(void *)> keyAndField;
        Case cases[3];
    };
    const ListRead lists[] = {
        {"slices",
         [&](int k, cv_list_t *l, int *n) { return cfg_.DBGetTimeSliceListByScheduleID(k, l, NULL, n); },
         [](void *r) { auto *t = (TimeSliceInfo *)r; return std::make_pair(t->MScheduleID, t->MWeek); },
         {{"slices", 21, {1, 2}}, {"slices", 22, {3}}, {"slices", 23, {}}}},
        {"links",
         [&](int k, cv_list_t *l, int *n) { return cfg_.DBGetIpcSchedulesByScheduleID(k, l, NULL, n); },
         [](void *r) { auto *t = (IpcScheduleInfo *)r; return std::make_pair(t->MScheduleID, t->MIPCID); },
         {{"links", 21, {5, 6}}, {"links", 22, {5}}, {"links", 23, {}}}},
    };
    for (const ListRead &lr : lists) {
        for (const Case &c : lr.cases) {
            RowList rows;
            // A count of -5 cannot come from a successful read. It must become 2 for schedule 21
            // and stay -5 for schedule 23, which has no rows.
            int count = -5;
            int rc = lr.read(c.key, rows.list, &count);
            std::multiset<int> fields;
            // This runs even after -1, so a lookup that failed but still put rows in the list
            // shows up in fields.
            for (int i = 0; i < rows.count(); ++i) {
                auto kf = lr.keyAndField(cv_list_get(rows.list, i));
                EXPECT_EQ(c.key, kf.first) << c.what;
                fields.insert(kf.second);
            }
            EXPECT_EQ(c.want.empty() ? -1 : 0, rc) << c.what << " " << c.key;
            EXPECT_EQ(c.want, fields) << c.what << " " << c.key;
            EXPECT_EQ(c.want.empty() ? -5 : (int)c.want.size(), count) << c.what << " " << c.key;
        }
    }
    // Here the collected field is the camera key itself, so a foreign row and a wrong number of
    // rows both show in the one comparison.
    const Case motionCases[] = {{"motion", 5, {5, 5}}, {"motion", 6, {6}}, {"motion", 7, {}}};
    for (const Case &c : motionCases) {
        MotionInfo *rows = reinterpret_cast<MotionInfo *>(0x1);
        int count = -5;
        int rc = cfg_.DBGetMotionsByIpcID(c.key, &rows, &count);
        EXPECT_EQ(c.want.empty() ? -1 : 0, rc) << c.what << " " << c.key;
        // After -1 the pointer still holds 0x1, so the loop and the delete[] below must be
        // skipped.
        if (rc != 0) {
            EXPECT_EQ(reinterpret_cast<MotionInfo *>(0x1), rows);
            EXPECT_EQ(-5, count);
            continue;
        }
        std::multiset<int> cameras;
        for (int i = 0; i < count; ++i) {
            cameras.insert(rows[i].MIPCID);
            EXPECT_EQ(768u, strlen(rows[i].MBlock));
        }
        EXPECT_EQ(c.want, cameras) << c.what << " " << c.key;
        delete[] rows;
    }
}

TEST_F(ScheduleStatements, ActionAmountsChangeByEventAndTheRestStays)
{
    ActionInfo act = {0, 31, 9, 1, 10, 2};
    int id = cfg_.DBAddAction(&act);
    ASSERT_GT(id, 0);
    ActionInfo other = {0, 32, 8, 4, 40, 4};
    ASSERT_GT(cfg_.DBAddAction(&other), id);
    // The two keys and the gap are deliberately wrong. The row is found by the argument 31, and
    // just the last three values may be taken over: gap 9 stays, while 1, 10, 2 become 3, 60, 7.
    ActionInfo amounts = {777, 778, 779, 3, 60, 7};
    ASSERT_EQ(0, cfg_.DBModifyActionByEventID(31, &amounts));
    EXPECT_EQ(std::to_string(id) + " 31 9 3 60 7",
              Scalar("SELECT CONCAT_WS(' ', MActionID, MEventID, MActionGap, MImageNum, MFileDuration, MFilePreSave) "
                     "FROM orvserver.qmaction WHERE MEventID = 31"));
    EXPECT_EQ("32 8 4 40 4", Scalar("SELECT CONCAT_WS(' ', MEventID, MActionGap, MImageNum, MFileDuration, "
                                    "MFilePreSave) FROM orvserver.qmaction WHERE MEventID = 32"));
}

} // namespace
