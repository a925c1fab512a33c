// Settings read and replaced, users and their default password, log rows and
// their retention bound, and the mail queue.
#include <sstream>

#include <set>

#include "db_test_support.h"

namespace {

class SettingsUsersLogMail : public DatabaseTest {};

TEST_F(SettingsUsersLogMail, SettingsAreReadAndReplaced)
{
    // qmparam is not emptied as other tables are: the delete takes the test's own names and leaves
    // the remaining settings alone.
    ASSERT_EQ(0, db_->Sql("DELETE FROM orvserver.qmparam WHERE MName LIKE 'MTest%'"));
    char value[256] = "fallback";
    // A missing name gives -1 and leaves the caller's variable as it was, so a caller can preset
    // its default. The text "fallback" and the number 17 both survive the failed reads.
    EXPECT_EQ(-1, cfg_.DBGetParam("MTestMissing", value));
    EXPECT_STREQ("fallback", value);
    int n = 17;
    EXPECT_EQ(-1, cfg_.DBGetParamInt("MTestMissing", &n));
    EXPECT_EQ(17, n);

    // Each value is read back as text and as a number. Text that does not start with digits, such
    // as "D:;E:", still succeeds as a number and gives 0. The other rows cover a quote with a
    // backslash, a four-byte UTF-8 character and the full 255 bytes.
    struct {
        const char *key;
        std::string value;
        int asInt;
    } cases[] = {
        {"MTestText", "D:;E:", 0},
        {"MTestNumber", "120", 120},
        {"MTestQuote", "it's \\ 100%", 0},
        {"MTestEmoji", "\xf0\x9f\x93\xb7 \xe6\x91\x84", 0},
        {"MTestLong", Text255('v'), 0},
    };
    for (auto &c : cases) {
        ASSERT_EQ(0, cfg_.DBSetParam(c.key, c.value.c_str())) << c.key;
        char got[256] = "";
        ASSERT_EQ(0, cfg_.DBGetParam(c.key, got)) << c.key;
        EXPECT_EQ(c.value, std::string(got)) << c.key;
        // The preset of -9 tells a converted 0 from a variable that was not written.
        int i = -9;
        ASSERT_EQ(0, cfg_.DBGetParamInt(c.key, &i));
        EXPECT_EQ(c.asInt, i) << c.key;
    }
    // Replace, never a second row.
    ASSERT_EQ(0, cfg_.DBSetParamInt("MTestNumber", 30));
    // The setter takes a number or a pointer to one. This second call stores 30 over 30 and must
    // still return 0, although MySQL by default reports no affected rows for an UPDATE that
    // changes nothing.
    int thirty = 30;
    ASSERT_EQ(0, cfg_.DBSetParamInt("MTestNumber", &thirty));
    char got[256] = "";
    ASSERT_EQ(0, cfg_.DBGetParam("MTestNumber", got));
    EXPECT_STREQ("30", got);
    EXPECT_EQ("1", Scalar("SELECT count(*) FROM orvserver.qmparam WHERE MName = 'MTestNumber'"));
    // A value longer than 255 bytes reaches the caller cut.
    ASSERT_EQ(0, cfg_.DBSetParam("MTestLonger", std::string(600, 'w').c_str()));
    // The 256-byte buffer has room for 255 characters and the terminating zero, so 345 of the 600
    // are dropped.
    ASSERT_EQ(0, cfg_.DBGetParam("MTestLonger", got));
    EXPECT_EQ(std::string(255, 'w'), std::string(got));
}

TEST_F(SettingsUsersLogMail, UsersWithAnEmptyPasswordGetTheDefault)
{
    Empty({"qmuser"});
    // The rows go in by plain SQL so that one user starts with an empty password and the other
    // with its own.
    ASSERT_EQ(0, db_->Sql("INSERT INTO orvserver.qmuser (MUsername, MPassword, MAuthority, MIPCIDList) VALUES "
                          "('admin', '', 0, ''), ('viewer', 'own', 2, '1;2;3')"));
    const char *defaultPassword = "Dh4x9Lq2";
    RowList users;
    int count = 0;
    ASSERT_EQ(0, cfg_.DBGetAllUser(users.list, NULL, &count));
    ASSERT_EQ(2, count);
    // Filling in the default is done here by the caller: DBGetAllUser() hands back the empty
    // password as stored. The viewer's row is not written in this loop, so its password, list and
    // authority must come back unchanged.
    for (int i = 0; i < count; ++i) {
        UserInfo *u = users.at<UserInfo>(i);
        if (u->MPassword[0] == 0) {
            SetText(u->MPassword, defaultPassword);
            ASSERT_EQ(0, cfg_.DBModifyUserByID(u->MUserID, u));
        }
    }
    UserInfo admin = {}, viewer = {};
    ASSERT_EQ(0, cfg_.DBGetUserByName("admin", &admin));
    ASSERT_EQ(0, cfg_.DBGetUserByName("viewer", &viewer));
    EXPECT_STREQ(defaultPassword, admin.MPassword);
    EXPECT_STREQ("own", viewer.MPassword);
    EXPECT_STREQ("1;2;3", viewer.MIPCIDList);
    EXPECT_EQ(2, viewer.MAuthority);

    std::string list;
    // Builds "1;2;3;..." up to exactly 1000 characters: 18 for 1 to 9, 270 for 10 to 99, then 178
    // numbers of four characters each, ending in "277;". The long list must come back uncut.
    for (int i = 1; list.size() < 1000; ++i)
        list += std::to_string(i) + ";";
    SetText(viewer.MIPCIDList, list);
    ASSERT_EQ(0, cfg_.DBModifyUserByID(viewer.MUserID, &viewer));
    UserInfo again = {};
    ASSERT_EQ(0, cfg_.DBGetUserByID(viewer.MUserID, &again));
    EXPECT_EQ(list, std::string(again.MIPCIDList));
}

TEST_F(SettingsUsersLogMail, RetentionDeletesOnlyOlderRowsOfTheType)
{
    Empty({"qmlog"});
    // With three days and the time 2025-03-10 12:00:00 the bound is 2025-03-07 12:00:00. Rows
    // before it go, and a row exactly on it stays. The last row is older than the bound but has
    // type 1, so a delete for type 0 must pass it by.
    struct {
        int type;
        const char *date, *time;
        bool kept;
    } rows[] = {
        {0, "2025-03-06", "12:00:00", false},   // four days before
        {0, "2025-03-07", "11:59:59", false},   // a second before the bound
        {0, "2025-03-07", "12:00:00", true},    // on the bound
        {0, "2025-03-08", "12:00:00", true},    // two days before
        {0, "2024-12-31", "23:59:59", false},
        {1, "2025-03-01", "00:00:00", true},    // the other type
    };
    for (auto &r : rows) {
        LogInfo log = {};
        log.MLogType = r.type;
        log.MFun = 3;
        log.MObject = 2;
        // The detail repeats date and time, which makes it the key by which the row is looked for
        // after the delete.
        SetText(log.MDetail, std::string(r.date) + " " + r.time);
        SetText(log.MUsername, "admin");
        SetText(log.MLogDate, r.date);
        SetText(log.MLogTime, r.time);
        ASSERT_EQ(0, cfg_.DBAddLog(&log));
    }
    ASSERT_EQ(0, cfg_.DBDeleteLogBefore(0, 3, "2025-03-10 12:00:00"));
    for (auto &r : rows)
        EXPECT_EQ(r.kept ? "1" : "0",
                  Scalar(std::string("SELECT count(*) FROM orvserver.qmlog WHERE MDetail = '") + r.date + " " +
                         r.time + "' AND MLogType = " + std::to_string(r.type)))
            << r.date << " " << r.time;

    // The bound is served by the type_date index.
    std::string out;
    // EXPLAIN returns the plan and deletes nothing. The condition compares the bare columns
    // MLogDate and MLogTime, since wrapping them in a function would keep the index from narrowing
    // the range.
    ASSERT_EQ(0, db_->Sql("EXPLAIN DELETE FROM orvserver.qmlog WHERE MLogType = 0 AND (MLogDate < "
                          "DATE_FORMAT(date_add('2025-03-10 12:00:00', interval -3 day), '%Y-%m-%d') OR (MLogDate = "
                          "DATE_FORMAT(date_add('2025-03-10 12:00:00', interval -3 day), '%Y-%m-%d') AND MLogTime < "
                          "DATE_FORMAT(date_add('2025-03-10 12:00:00', interval -3 day), '%H:%i:%s')))",
                          &out));
    EXPECT_NE(std::string::npos, out.find("type_date")) << out;
}

TEST_F(SettingsUsersLogMail, MailQueueIsCountedListedAndEmptied)
{
    Empty({"qmmailtosend"});
    RowList none;
    // An empty queue is reported in two ways: the list call gives -1, while the count call
    // succeeds and writes 0 over the preset -7.
    EXPECT_EQ(-1, cfg_.DBGetAllMailToSend(none.list));
    int count = -7;
    EXPECT_EQ(0, cfg_.DBGetMailToSendCount(&count));
    EXPECT_EQ(0, count);
    // MDelete is stored as 1, 0 and -1, and the last attachment text is not a file path. The queue
    // takes all three rows alike.
    struct {
        const char *path;
        int del;
    } mails[] = {{"C:\\IMAGE\\20250301\\a.jpg", 1}, {"C:\\QM_Record\\b.avi", 0}, {"door_motion_2025-03-01 10:00:00", -1}};
    for (auto &m : mails) {
        MailToSendInfo info = {};
        SetText(info.MAttachmentPath, m.path);
        info.MDelete = m.del;
        ASSERT_EQ(0, cfg_.DBAddMailToSend(&info));
    }
    EXPECT_EQ(3, cfg_.DBCountMailToSend());
    RowList queue;
    ASSERT_EQ(0, cfg_.DBGetAllMailToSend(queue.list));
    ASSERT_EQ(3, queue.count());
    // The queue was read before this loop, so deleting by key does not disturb the rows being
    // walked.
    for (int i = 0; i < queue.count(); ++i)
        ASSERT_EQ(0, cfg_.DBDeleteMailToSendByID(queue.at<MailToSendInfo>(i)->MMailID));
    EXPECT_EQ(0, cfg_.DBCountMailToSend());
}

TEST_F(SettingsUsersLogMail, LogRowsBetweenTwoTimesOfEitherType)
{
    Empty({"qmlog"});
    // The rows sit on both sides of each midnight around 10 March, with one a month later, so a
    // bound that is off by a second changes the result.
    const struct {
        int type;
        const char *date, *time;
    } rows[] = {
        {0, "2025-03-09", "23:59:59"}, {1, "2025-03-10", "00:00:00"}, {0, "2025-03-10", "08:30:00"},
        {1, "2025-03-10", "23:59:59"}, {0, "2025-03-11", "00:00:00"}, {0, "2025-04-10", "08:30:00"},
    };
    for (auto &r : rows) {
        LogInfo log = {};
        log.MLogType = r.type;
        SetText(log.MDetail, std::string(r.date) + " " + r.time);
        SetText(log.MLogDate, r.date);
        SetText(log.MLogTime, r.time);
        ASSERT_EQ(0, cfg_.DBAddLog(&log));
    }
    // Both bounds are inclusive. Moving each one second inwards, to 00:00:01 and 23:59:58, leaves
    // just the row of 08:30:00. The third case spans midnight, and the last has a quote in its
    // text that must be compared as plain data.
    const struct {
        const char *from, *to;
        std::set<std::string> want;   // details of the rows found; empty: -1
    } cases[] = {
        {"2025-03-10 00:00:00", "2025-03-10 23:59:59",
         {"2025-03-10 00:00:00", "2025-03-10 08:30:00", "2025-03-10 23:59:59"}},   // both ends, both types
        {"2025-03-10 00:00:01", "2025-03-10 23:59:58", {"2025-03-10 08:30:00"}},
        {"2025-03-09 23:59:59", "2025-03-10 00:00:00", {"2025-03-09 23:59:59", "2025-03-10 00:00:00"}},
        {"2025-03-10 08:30:01", "2025-03-10 23:59:58", {}},
        {"2025-03-11 00:00:00", "2025-04-30 00:00:00", {"2025-03-11 00:00:00", "2025-04-10 08:30:00"}},
        {"x'); DELETE FROM qmlog; --", "2025-12-31 00:00:00", {}},
    };
    for (auto &c : cases) {
        RowList found;
        int count = -5;
        int rc = cfg_.DBGetLogByTime(c.from, c.to, found.list, NULL, &count);
        // The set makes the comparison independent of row order. It would also merge a row
        // returned twice, which the check of count below still catches.
        std::set<std::string> details;
        for (int i = 0; i < found.count(); ++i)
            details.insert(found.at<LogInfo>(i)->MDetail);
        EXPECT_EQ(c.want.empty() ? -1 : 0, rc) << c.from << " .. " << c.to;
        EXPECT_EQ(c.want, details) << c.from << " .. " << c.to;
        // When nothing is found the count is not written, so the preset -5 stays.
        EXPECT_EQ(c.want.empty() ? -5 : (int)c.want.size(), count);
    }
    // All six rows are still there, so the bound with the quote in it ran as a value and not as
    // SQL.
    EXPECT_EQ("6", Scalar("SELECT count(*) FROM orvserver.qmlog"));
    std::string out;
    // LEFT(..., 10) cuts the bound to its date, "2025-03-10", giving the index a range on the bare
    // MLogDate. The CONCAT comparison then settles the time within the first day.
    ASSERT_EQ(0, db_->Sql("EXPLAIN SELECT * FROM orvserver.qmlog WHERE MLogDate >= LEFT('2025-03-10 00:00:00', 10) "
                          "AND MLogDate <= LEFT('2025-03-10 23:59:59', 10) AND CONCAT(MLogDate, ' ', MLogTime) >= "
                          "'2025-03-10 00:00:00'", &out));
    EXPECT_NE(std::string::npos, out.find("log_date")) << out;
}

TEST_F(SettingsUsersLogMail, AddingASettingRefusesANameThatExists)
{
    ASSERT_EQ(0, db_->Sql("DELETE FROM orvserver.qmparam WHERE MName LIKE 'MTestAdd%'"));
    EXPECT_EQ(0, cfg_.DBAddParam("MTestAdd", "it's \\ new"));   // no key column: LAST_INSERT_ID stays 0
    char value[256] = "";
    ASSERT_EQ(0, cfg_.DBGetParam("MTestAdd", value));
    EXPECT_STREQ("it's \\ new", value);
    // A second add under the same name fails and must not replace the value, unlike DBSetParam().
    // The read and the row count below show both.
    EXPECT_EQ(-1, cfg_.DBAddParam("MTestAdd", "other"));
    ASSERT_EQ(0, cfg_.DBGetParam("MTestAdd", value));
    EXPECT_STREQ("it's \\ new", value);
    EXPECT_EQ("1", Scalar("SELECT count(*) FROM orvserver.qmparam WHERE MName = 'MTestAdd'"));
    // A failed ASSERT above skips this clean-up, which is why the same delete also opens the test.
    ASSERT_EQ(0, db_->Sql("DELETE FROM orvserver.qmparam WHERE MName LIKE 'MTestAdd%'"));
}

TEST_F(SettingsUsersLogMail, MailQueueIsEmptiedWhole)
{
    Empty({"qmmailtosend"});
    for (int i = 0; i < 3; ++i) {
        MailToSendInfo info = {};
        SetText(info.MAttachmentPath, "C:\\IMAGE\\" + std::to_string(i) + ".jpg");
        ASSERT_EQ(0, cfg_.DBAddMailToSend(&info));
    }
    EXPECT_EQ(3, cfg_.DBCountMailToSend());
    // One call empties the queue without reading the keys first. Afterwards the count is 0 and the
    // list call gives -1, the same as for a queue that was empty from the start.
    ASSERT_EQ(0, cfg_.DBClearMailToSend());
    EXPECT_EQ(0, cfg_.DBCountMailToSend());
    RowList none;
    EXPECT_EQ(-1, cfg_.DBGetAllMailToSend(none.list));
}

} // namespace
