// A schedule's save, delete and enable change on a real server database: each
// is one transaction, so a statement that fails leaves every row as it was.
#include <gtest/gtest.h>

#include "ClientDBTest.h"
#include "ScheduleStore.h"

using namespace clientcore;

namespace {

// Arguments for the dump: options first, then the database and its tables. Triggers are skipped
// because one of the dumps compared is taken while the fail_here trigger still exists, and it
// would show up as a difference.
const std::vector<std::string> kScheduleTables = {"--no-create-info", "--skip-triggers", "orvserver",  "qmschedule",
                                                  "qmtimeslice",      "qmipcschedule",   "qmevent",    "qmaction"};

// Each test starts with no schedules and three cameras, the third of them disabled.
class ScheduleStore : public ClientDBTest {
protected:
    void SetUp() override
    {
        // The base set-up has to run first, since Empty and db_ come from the base class.
        ClientDBTest::SetUp();
        Empty({"orvserver.qmschedule", "orvserver.qmtimeslice", "orvserver.qmipcschedule", "orvserver.qmevent",
               "orvserver.qmaction", "orvserver.qmipc"});
        ASSERT_EQ(0, db_->Sql("INSERT INTO orvserver.qmipc (MIPCID, MIPCName, MIPCIP, MEnable) VALUES "
                              "(1, 'door', '10.0.0.1', 1), (2, 'yard', '10.0.0.2', 1), (3, 'off', '10.0.0.3', 0)"));
    }

    // A complete alarm schedule under the given name. The zeroed row carries no id, so each save
    // of it creates a new schedule.
    static ScheduleSave NewAlarm(const char *name)
    {
        ScheduleSave save;
        memset(&save.row, 0, sizeof save.row);
        strcpy(save.row.MScheduleName, name);
        strcpy(save.row.MRangeStart, "2026-12-28 00:00:00");
        strcpy(save.row.MRangeStop, "2126-12-28 23:59:59");
        save.row.MEnable = 1;
        save.alarm = true;
        save.event = {0, 2, 2};
        save.action = {0, 0, 0, 1, 10, 3};
        // The second number is 0 to link a camera and 1 to unlink it. The changes count in order,
        // so camera 2 ends up unlinked and camera 1 linked.
        save.cameraChanges = {{1, 0}, {2, 0}, {2, 1}};
        // The week needs its seven days before single days can be set by index.
        save.week.assign(7, DaySlices());
        save.week[1] = {{8 * 3600, 13 * 3600 + 17 * 60 + 59, SECONDS_PER_DAY}};
        save.week[0] = {{86399, 86400, SECONDS_PER_DAY}};
        return save;
    }

    std::string Stored() { return db_->Dump(kScheduleTables); }
    // Puts all stored slices into one string, sorted by day and start hour, so two saves can be
    // compared whatever order their rows were inserted in.
    std::string Slices()
    {
        return Scalar("SELECT GROUP_CONCAT(CONCAT_WS(',', MScheduleID, MWeek, MStartHour, MStartMinute, "
                      "MStartSecond, MStopHour, MStopMinute, MStopSecond) ORDER BY MWeek, MStartHour SEPARATOR ';') "
                      "FROM orvserver.qmtimeslice");
    }
};

} // namespace

TEST_F(ScheduleStore, ANewAlarmScheduleIsWrittenWholeAndReadsBackUnchanged)
{
    std::string what;
    const int id = SaveSchedule(server_, NewAlarm("Night"), &what);
    ASSERT_GT(id, 0) << what;
    EXPECT_EQ("Night", Scalar("SELECT MScheduleName FROM orvserver.qmschedule WHERE MScheduleID = " +
                              std::to_string(id)));
    // No WHERE is needed while the table holds a single schedule.
    const std::string eventId = Scalar("SELECT MEventID FROM orvserver.qmschedule");
    EXPECT_EQ("2 2", Scalar("SELECT CONCAT(MTriggerValue, ' ', MActionValue) FROM orvserver.qmevent "
                            "WHERE MEventID = " + eventId));
    // The gap of 2 is not among the numbers NewAlarm puts into the action, so the save supplies
    // it. The other three come through as given.
    EXPECT_EQ("2 1 10 3", Scalar("SELECT CONCAT_WS(' ', MActionGap, MImageNum, MFileDuration, MFilePreSave) "
                                 "FROM orvserver.qmaction WHERE MEventID = " + eventId));
    // In, then in and out again: only camera 1 stays linked.
    EXPECT_EQ("1", Scalar("SELECT GROUP_CONCAT(MIPCID) FROM orvserver.qmipcschedule"));
    const std::string first = Slices();
    // Day 0 sorts first although it was set last. Its slice 86399-86400 is stored as 23:59:59 to
    // 24:00:00.
    EXPECT_EQ(std::to_string(id) + ",0,23,59,59,24,0,0;" + std::to_string(id) + ",1,8,0,0,13,17,59", first);

    // Opened and saved unchanged, three times: the same rows.
    for (int round = 0; round < 3; ++round) {
        ScheduleLoaded loaded;
        ASSERT_TRUE(ReadScheduleForEdit(server_, id, &loaded, &what)) << what;
        ASSERT_EQ(1u, loaded.members.size());
        EXPECT_EQ(1, loaded.members[0].MIPCID);
        ASSERT_EQ(1u, loaded.available.size());   // the disabled camera is not offered
        EXPECT_EQ(2, loaded.available[0].MIPCID);
        // cameraChanges stays empty, which leaves the links alone. The next round's read checks
        // that camera 1 is still the one member.
        ScheduleSave again;
        again.row = loaded.row;
        again.alarm = true;
        again.event = loaded.event;
        again.action = loaded.action;
        again.week = loaded.week;
        // The loaded row carries its id, so the save updates that schedule and returns the same
        // id.
        ASSERT_EQ(id, SaveSchedule(server_, again, &what)) << what;
        EXPECT_EQ(first, Slices()) << round;
        // A repeated save must not leave an extra event or action behind, so both counts stay at
        // one after each round.
        EXPECT_EQ("1", Scalar("SELECT COUNT(*) FROM orvserver.qmevent"));
        EXPECT_EQ("1", Scalar("SELECT COUNT(*) FROM orvserver.qmaction"));
    }

    std::vector<ScheduleInfo> rows;
    ASSERT_TRUE(ReadAllSchedules(server_, &rows));
    ASSERT_EQ(1u, rows.size());
    ASSERT_TRUE(SetSchedulesEnable(server_, rows, 0, &what)) << what;
    EXPECT_EQ("0", Scalar("SELECT MEnable FROM orvserver.qmschedule"));
    ASSERT_TRUE(DeleteSchedules(server_, rows, &what)) << what;
    // The sum is zero only when all five tables are empty, so a leftover child row is caught too.
    EXPECT_EQ("0", Scalar("SELECT (SELECT COUNT(*) FROM orvserver.qmschedule) + (SELECT COUNT(*) FROM "
                          "orvserver.qmtimeslice) + (SELECT COUNT(*) FROM orvserver.qmipcschedule) + (SELECT "
                          "COUNT(*) FROM orvserver.qmevent) + (SELECT COUNT(*) FROM orvserver.qmaction)"));
}

TEST_F(ScheduleStore, AFailedStatementLeavesEveryRowAsItWas)
{
    std::string what;
    std::vector<int> ids;
    for (const char *name : {"one", "two", "three"}) {
        ids.push_back(SaveSchedule(server_, NewAlarm(name), &what));
        ASSERT_GT(ids.back(), 0) << what;
    }
    const std::string before = Stored();

    struct Fault {
        const char *what;
        const char *trigger;
        bool newFails;   // a new schedule has no slices to delete
    };
    // Each trigger makes the server refuse one kind of statement, so the save breaks at a
    // different step each time: inserting slices, inserting camera links, or deleting old slices.
    const Fault faults[] = {
        {"slices", "CREATE TRIGGER orvserver.fail_here BEFORE INSERT ON orvserver.qmtimeslice FOR EACH ROW "
                   "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused'", true},
        {"links", "CREATE TRIGGER orvserver.fail_here BEFORE INSERT ON orvserver.qmipcschedule FOR EACH ROW "
                  "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused'", true},
        {"deletes", "CREATE TRIGGER orvserver.fail_here BEFORE DELETE ON orvserver.qmtimeslice FOR EACH ROW "
                    "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused'", false},
    };
    for (const Fault &f : faults) {
        ASSERT_EQ(0, db_->Sql(f.trigger)) << f.what;
        // Checks that the trigger is really in place before relying on it to make the saves fail.
        ASSERT_EQ("1", Scalar("SELECT COUNT(*) FROM information_schema.TRIGGERS WHERE TRIGGER_NAME = 'fail_here'"));
        if (f.newFails) {
            EXPECT_EQ(-1, SaveSchedule(server_, NewAlarm("four"), &what)) << f.what;
            EXPECT_FALSE(what.empty());
        }
        ScheduleLoaded loaded;
        // Reading works with the trigger in place, because triggers fire on inserts and deletes
        // and not on a SELECT.
        ASSERT_TRUE(ReadScheduleForEdit(server_, ids[1], &loaded, &what)) << what;
        ScheduleSave edit = NewAlarm("two, edited");
        // The loaded row brings the id, which turns the save into an edit, but also the old name,
        // so the new name is copied in afterwards. The camera changes from NewAlarm stay, so an
        // edit runs into the refused link insert as well.
        edit.row = loaded.row;
        strcpy(edit.row.MScheduleName, "two, edited");
        EXPECT_EQ(-1, SaveSchedule(server_, edit, &what)) << f.what;
        std::vector<ScheduleInfo> rows;
        ASSERT_TRUE(ReadAllSchedules(server_, &rows));
        ASSERT_EQ(3u, rows.size());
        // Only the delete trigger stops this call. Under the two insert triggers the delete would
        // succeed and remove the rows that the comparison below needs.
        if (std::string(f.what) == "deletes")
            EXPECT_FALSE(DeleteSchedules(server_, rows, &what));
        EXPECT_EQ(before, Stored()) << f.what;
        // The next fault creates a trigger with the same name, so this one has to go first.
        ASSERT_EQ(0, db_->Sql("DROP TRIGGER orvserver.fail_here"));
    }

    // A table that is gone fails the enable change of all three.
    std::vector<ScheduleInfo> rows;
    ASSERT_TRUE(ReadAllSchedules(server_, &rows));
    // Renaming hides the table without losing its rows, so it can be put back and compared with
    // the earlier dump.
    ASSERT_EQ(0, db_->Sql("RENAME TABLE orvserver.qmschedule TO orvserver.qmschedule_away"));
    EXPECT_FALSE(SetSchedulesEnable(server_, rows, 0, &what));
    EXPECT_FALSE(ReadAllSchedules(server_, &rows));
    // The table must be back before the dump, which reads it by its usual name.
    ASSERT_EQ(0, db_->Sql("RENAME TABLE orvserver.qmschedule_away TO orvserver.qmschedule"));
    EXPECT_EQ(before, Stored());

    // The connection is still good for the next save.
    EXPECT_GT(SaveSchedule(server_, NewAlarm("four"), &what), 0) << what;
}
