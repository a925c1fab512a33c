// The recording index: stop times computed by the database, files found by
// time (inside a file, in the window after it, none), oldest first, deletions
// by key, by path prefix and by day; on a million rows the time lookups go
// through an index.
#include <set>
#include <sstream>
#include <vector>

#include "db_test_support.h"

namespace {

// Fills qmrecordfile with a few rows of known times, cameras and paths and checks which keys the
// lookups and deletions of cfg_ pick. Type 1 rows are videos and go through AddVideo or
// DBAddRecordFile; type 0 rows are snapshots, mostly from DBAddImageFile, planted to show which
// calls filter by type. The tests name rows by the key taken right after an insert and start from
// an emptied table, so expected results are plain lists of keys. The last test swaps the handful
// of rows for a million and asks the database for its plans.
class RecordingIndex : public DatabaseTest {
protected:
    // A video row through DBAddRecordFile.
    int AddVideo(int camera, const char *start, int seconds, const std::string &path, int type = 4)
    {
        RecordFileDBInfo r = {};
        r.MFileType = 1;
        r.MIPCID = camera;
        r.MDuration = seconds;
        r.MType = type;
        SetText(r.MStartDate, start);
        SetText(r.MFilePath, path);
        // The name is what follows the last backslash: "C:\cam1\a.avi" gives "a.avi". Without a
        // backslash, rfind gives npos, adding 1 wraps to 0, and the whole path becomes the name.
        SetText(r.MFileName, path.substr(path.rfind('\\') + 1));
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and cannot be
        // used in a function that returns int.
        EXPECT_EQ(0, cfg_.DBAddRecordFile(&r));
        return atoi(Scalar("SELECT max(MFileID) FROM orvserver.qmrecordfile").c_str());
    }
};

TEST_F(RecordingIndex, StopTimeIsComputedAcrossMidnightAndMonthEnds)
{
    Empty({"qmrecordfile"});
    // 1200 seconds after 23:50:00 is 00:10:00 on the next day: 29 February in 2024, a leap year,
    // but 1 March in 2023. One second carries the third case into a new year, and a duration of 0
    // gives a stop equal to the start.
    struct {
        const char *start;
        int seconds;
        const char *stop;
    } cases[] = {
        {"2024-02-28 23:50:00", 1200, "2024-02-29 00:10:00"},
        {"2023-02-28 23:50:00", 1200, "2023-03-01 00:10:00"},
        {"2024-12-31 23:59:59", 1, "2025-01-01 00:00:00"},
        {"2025-06-01 10:00:00", 0, "2025-06-01 10:00:00"},
    };
    for (auto &c : cases) {
        RecordFileDBInfo r = {};
        r.MFileType = 1;
        r.MDuration = c.seconds;
        SetText(r.MStartDate, c.start);
        SetText(r.MFilePath, "C:\\a.avi");
        ASSERT_EQ(0, cfg_.DBAddRecordFile(&r));
        // The stop is checked twice: in the caller's record, which the add updates, and in the row
        // read back, so the two cannot drift apart.
        EXPECT_STREQ(c.stop, r.MStopDate) << c.start;
        RecordFileDBInfo got = {};
        ASSERT_EQ(0, cfg_.DBGetRecordFileByID(atoi(Scalar("SELECT max(MFileID) FROM orvserver.qmrecordfile").c_str()), &got));
        EXPECT_STREQ(c.stop, got.MStopDate) << c.start;
    }
}

TEST_F(RecordingIndex, WithoutAComputedStopTimeTheCallersStaysAndTheRowIsAdded)
{
    Empty({"qmrecordfile"});
    RecordFileDBInfo r = {};
    r.MFileType = 1;
    r.MDuration = 60;
    // No stop can be computed from this start. The add must still succeed, and the stop the caller
    // brought along has to remain in the record and go into the row.
    SetText(r.MStartDate, "not a time");
    SetText(r.MStopDate, "2025-01-01 00:00:00");
    SetText(r.MFilePath, "C:\\b.avi");
    EXPECT_EQ(0, cfg_.DBAddRecordFile(&r));
    EXPECT_STREQ("2025-01-01 00:00:00", r.MStopDate);
    EXPECT_EQ("2025-01-01 00:00:00", Scalar("SELECT MStopDate FROM orvserver.qmrecordfile"));
}

TEST_F(RecordingIndex, FindsTheFileAtATimeOrTheNextWithinTheWindow)
{
    Empty({"qmrecordfile"});
    int a = AddVideo(1, "2025-04-01 10:00:00", 1800, "C:\\cam1\\a.avi");          // to 10:30:00
    int b = AddVideo(1, "2025-04-01 11:00:00", 1800, "C:\\cam1\\b.avi");          // to 11:30:00
    int other = AddVideo(2, "2025-04-01 10:40:00", 600, "C:\\cam2\\c.avi");
    // A snapshot of camera 1 without a start time. It must never be the answer to the lookups
    // below, which look for videos.
    RecordFileDBInfo snap = {};
    snap.MIPCID = 1;
    SetText(snap.MFilePath, "C:\\cam1\\IMAGE\\s.jpg");
    ASSERT_EQ(0, cfg_.DBAddImageFile(&snap));

    // Start and stop both belong to the file: 10:30:00 still finds the first one, 10:30:01 finds
    // nothing. The camera must match as well, so 10:15:00 on camera 3 gives -1.
    struct {
        const char *time;
        int camera;
        int want;
    } atTime[] = {
        {"2025-04-01 10:00:00", 1, a},   // on the start
        {"2025-04-01 10:15:00", 1, a},
        {"2025-04-01 10:30:00", 1, a},   // on the stop
        {"2025-04-01 10:30:01", 1, -1},
        {"2025-04-01 10:45:00", 2, other},
        {"2025-04-01 10:15:00", 3, -1},
        {"2025-04-01 09:59:59", 1, -1},
    };
    for (auto &c : atTime) {
        RecordFileDBInfo r = {};
        // Preset so that one comparison covers both outcomes: a hit replaces it with the key, and
        // a miss has to leave the record untouched at -1.
        r.MFileID = -1;
        int rc = cfg_.DBGetRecordFileAtTime(c.time, c.camera, &r);
        EXPECT_EQ(c.want < 0 ? -1 : 0, rc) << c.time << " camera " << c.camera;
        EXPECT_EQ(c.want, r.MFileID) << c.time << " camera " << c.camera;
    }

    // The window runs from the given time to that many minutes later, and a file counts when its
    // start lies inside. From 10:55:00, five minutes reach 11:00:00 and find b; from 10:54:59 they
    // end at 10:59:59 and miss it. At 11:00:01 b is already running, but its start is past, so
    // nothing is found.
    struct {
        const char *time;
        int minutes;
        int want;
    } inSpan[] = {
        {"2025-04-01 10:55:00", 5, b},   // the next file starts on the window's end
        {"2025-04-01 10:54:59", 5, -1},
        {"2025-04-01 10:31:00", 5, -1},
        {"2025-04-01 10:31:00", 30, b},
        {"2025-04-01 09:58:00", 5, a},   // the earliest start in the window
        {"2025-04-01 11:00:01", 30, -1},
    };
    for (auto &c : inSpan) {
        RecordFileDBInfo r = {};
        r.MFileID = -1;
        int rc = cfg_.DBGetRecordFileInSpan(c.time, 1, c.minutes, &r);
        EXPECT_EQ(c.want < 0 ? -1 : 0, rc) << c.time << " +" << c.minutes;
        EXPECT_EQ(c.want, r.MFileID) << c.time << " +" << c.minutes;
    }
}

// The ids of a list read, in key order; -1 alone when the read gave -1.
std::set<int> Ids(int rc, RowList &rows)
{
    // Keys are positive, so -1 cannot be mistaken for a row. It also keeps a failed read apart
    // from a successful one with an empty list, which would give an empty set.
    if (rc != 0)
        return {-1};
    std::set<int> ids;
    for (int i = 0; i < rows.count(); ++i)
        ids.insert(rows.at<RecordFileDBInfo>(i)->MFileID);
    return ids;
}

TEST_F(RecordingIndex, ListsVideosBetweenTwoTimesAndEveryRowOfACamera)
{
    Empty({"qmrecordfile"});
    int a = AddVideo(1, "2025-04-01 10:00:00", 1800, "C:\\cam1\\a.avi");
    int b = AddVideo(1, "2025-04-01 11:00:00", 1800, "C:\\cam1\\b.avi");
    int c = AddVideo(2, "2025-04-01 10:40:00", 600, "C:\\cam2\\c.avi");
    RecordFileDBInfo snap = {};
    snap.MIPCID = 1;
    SetText(snap.MFilePath, "C:\\cam1\\IMAGE\\s.jpg");
    ASSERT_EQ(0, cfg_.DBAddImageFile(&snap));
    int s = atoi(Scalar("SELECT max(MFileID) FROM orvserver.qmrecordfile").c_str());
    // A snapshot that has a time too: still not a video.
    ASSERT_EQ(0, db_->Sql("INSERT INTO orvserver.qmrecordfile (MFileType, MFilePath, MStartDate, MIPCID) VALUES "
                          "(0, 'C:\\\\cam2\\\\IMAGE\\\\t.jpg', '2025-04-01 10:30:00', 2)"));
    // Both snapshots get their keys noted because the list by camera, unlike the list by time, has
    // to contain them.
    int t = atoi(Scalar("SELECT max(MFileID) FROM orvserver.qmrecordfile").c_str());

    // A file belongs to the range by its start alone. From 10:00:01 to 10:59:59 file a is still
    // recording until 10:30:00, yet just c, started at 10:40:00, is expected.
    struct {
        const char *from, *to;
        std::set<int> want;
    } ranges[] = {
        {"2025-04-01 00:00:00", "2025-04-01 23:59:59", {a, b, c}},   // videos of every camera, no snapshot
        {"2025-04-01 10:00:00", "2025-04-01 11:00:00", {a, b, c}},   // both ends included
        {"2025-04-01 10:00:01", "2025-04-01 10:59:59", {c}},         // by start time only
        {"2025-04-01 11:00:01", "2025-04-02 00:00:00", {-1}},
        {"2025-04-02 00:00:00", "2025-04-01 00:00:00", {-1}},        // reversed: nothing
    };
    for (auto &r : ranges) {
        RowList rows;
        // An odd value that no read would produce: after a miss it must still be there, which
        // shows that the count is written only on success.
        int count = -5;
        int rc = cfg_.DBGetRecordFileByDateRange(r.from, r.to, rows.list, NULL, &count);
        EXPECT_EQ(r.want, Ids(rc, rows)) << r.from << " .. " << r.to;
        EXPECT_EQ(rc == 0 ? (int)r.want.size() : -5, count) << r.from << " .. " << r.to;
    }

    struct {
        int camera;
        std::set<int> want;
    } cameras[] = {{1, {a, b, s}}, {2, {c, t}}, {3, {-1}}};
    // This list is read with a lock, while the reads by range pass NULL, so both ways of calling
    // are used. The mutex has to outlive the reads and is destroyed after the loop.
    cv_mutex_t *lock = cv_mutex_create();
    for (auto &k : cameras) {
        RowList rows;
        int count = -5;
        int rc = cfg_.DBGetRecordFileByIpcID(k.camera, rows.list, lock, &count);
        EXPECT_EQ(k.want, Ids(rc, rows)) << "camera " << k.camera;
        EXPECT_EQ(rc == 0 ? (int)k.want.size() : -5, count) << "camera " << k.camera;
    }
    cv_mutex_destroy(lock);
}

// The ids of a list read in the order read; -1 alone when the read gave -1.
std::vector<int> OrderedIds(int rc, RowList &rows)
{
    // Same convention as Ids, but a vector keeps the sequence, so a read in the wrong order fails.
    if (rc != 0)
        return {-1};
    std::vector<int> ids;
    for (int i = 0; i < rows.count(); ++i)
        ids.push_back(rows.at<RecordFileDBInfo>(i)->MFileID);
    return ids;
}

TEST_F(RecordingIndex, WalksInKeyOrderInBatchesAndCountsAPath)
{
    Empty({"qmrecordfile", "qmipc"});
    int a = AddVideo(1, "2025-04-01 10:00:00", 60, "C:\\cam1\\a.avi");
    RecordFileDBInfo snap = {};
    snap.MIPCID = 1;
    SetText(snap.MFilePath, "C:\\cam1\\IMAGE\\s.jpg");
    ASSERT_EQ(0, cfg_.DBAddImageFile(&snap));
    int s = atoi(Scalar("SELECT max(MFileID) FROM orvserver.qmrecordfile").c_str());
    int b = AddVideo(2, "2025-04-02 10:00:00", 60, "C:\\cam2\\b.avi");
    // The newest key with the earliest time of its camera. This row is what tells key order from
    // time order in the tables below.
    int c = AddVideo(1, "2025-04-01 09:00:00", 60, "C:\\cam1\\it's.avi");

    // The first number is the last key already seen and is itself excluded, so a caller walks the
    // table by passing the last key of one batch to the next: 0 gives a and s, then s gives b and
    // c. The end of the table and a limit of 0 both come back as -1.
    struct {
        int after, limit;
        std::vector<int> want;
    } walks[] = {
        {0, 10, {a, s, b, c}},    // every type, by key, not by time
        {0, 2, {a, s}},           // a batch
        {s, 2, {b, c}},           // the next batch
        {c, 10, {-1}},            // past the end: no row
        {0, 0, {-1}},             // no batch size: refused
    };
    for (auto &w : walks) {
        RowList rows;
        int count = -5;
        int rc = cfg_.DBGetRecordFilesAfterID(w.after, w.limit, rows.list, NULL, &count);
        EXPECT_EQ(w.want, OrderedIds(rc, rows)) << "after " << w.after << " limit " << w.limit;
    }

    // Selects by start time but still returns in key order, so a comes before c although c started
    // an hour earlier. The key and the limit page through the result as in the walk above; the
    // snapshot s is left out.
    struct {
        const char *bound;
        int after, limit;
        std::vector<int> want;
    } timed[] = {
        {"2025-04-01 10:00:00", 0, 10, {a, c}},   // videos only, the bound included
        {"2025-04-01 09:59:59", 0, 10, {c}},
        {"2025-04-03 00:00:00", 0, 1, {a}},
        {"2025-04-03 00:00:00", a, 10, {b, c}},
        {"2025-03-01 00:00:00", 0, 10, {-1}},
        {"2025-03-01' OR '1'='1", 0, 10, {-1}},   // a bound is a value, never SQL
    };
    for (auto &t : timed) {
        RowList rows;
        int count = -5;
        int rc = cfg_.DBGetVideoFilesStartedBy(t.bound, t.after, t.limit, rows.list, NULL, &count);
        EXPECT_EQ(t.want, OrderedIds(rc, rows)) << t.bound << " after " << t.after;
    }

    struct {
        const char *path;
        int want;
    } paths[] = {
        {"C:\\cam1\\a.avi", 1},
        {"C:\\cam1\\it's.avi", 1},            // quoted
        {"C:\\cam1", 0},                       // no prefix match
        {"C:\\cam1\\%", 0},                  // no pattern either
    };
    for (auto &p : paths) {
        int n = -5;
        // No match is a success with a count of 0, unlike the list reads, which give -1 when there
        // is no row.
        ASSERT_EQ(0, cfg_.DBGetRecordFileCountByPath(p.path, &n)) << p.path;
        EXPECT_EQ(p.want, n) << p.path;
    }
    int n = -5;
    // One character over the limit is refused outright. A cut path could count the rows of a
    // different file.
    EXPECT_EQ(-1, cfg_.DBGetRecordFileCountByPath(std::string(DB_PATH_CHARS + 1, 'x').c_str(), &n));

    ASSERT_EQ(0, cfg_.DBGetIpcCount(&n));
    EXPECT_EQ(0, n);
    ASSERT_EQ(0, db_->Sql("INSERT INTO orvserver.qmipc (MIPCName) VALUES ('one'), ('two')"));
    ASSERT_EQ(0, cfg_.DBGetIpcCount(&n));
    EXPECT_EQ(2, n);
    // Removes the two cameras again, so that they do not remain for a test that does not empty
    // this table itself.
    Empty({"qmipc"});
}

TEST_F(RecordingIndex, ReadsOldestFirstAndDeletesByKey)
{
    Empty({"qmrecordfile"});
    RecordFileDBInfo r = {};
    // An empty table makes the read of the oldest row fail, while the count succeeds with 0.
    EXPECT_EQ(-1, cfg_.DBGetRecordFile(&r));
    int count = -5;
    EXPECT_EQ(0, cfg_.DBGetRecordFileCount(&count));
    EXPECT_EQ(0, count);
    std::vector<int> ids;
    // Keys order by age even when start times do not.
    ids.push_back(AddVideo(1, "2025-04-02 10:00:00", 60, "C:\\x\\1.avi"));
    ids.push_back(AddVideo(1, "2025-04-01 10:00:00", 60, "C:\\x\\2.avi"));
    ids.push_back(AddVideo(2, "2025-04-03 10:00:00", 60, "C:\\x\\3.avi"));
    RecordFileDBInfo snap = {};
    SetText(snap.MFilePath, "C:\\x\\s.jpg");
    ASSERT_EQ(0, cfg_.DBAddImageFile(&snap));

    RowList videos;
    int n = 0;
    // The two calls differ in scope: the list holds the 3 videos, the count further down covers
    // the snapshot too and gives 4.
    ASSERT_EQ(0, cfg_.DBGetAllRecordFile(videos.list, NULL, &n));
    EXPECT_EQ(3, n);
    for (int i = 0; i < n; ++i)
        EXPECT_EQ(1, videos.at<RecordFileDBInfo>(i)->MFileType);
    EXPECT_EQ(0, cfg_.DBGetRecordFileCount(&count));
    EXPECT_EQ(4, count);

    // Read the oldest, delete it, read again: each deletion has to expose the next key. A read
    // ordered by start time would return the second video first.
    for (int id : ids) {
        RecordFileDBInfo oldest = {};
        ASSERT_EQ(0, cfg_.DBGetRecordFile(&oldest));
        EXPECT_EQ(id, oldest.MFileID);
        ASSERT_EQ(0, cfg_.DBDeleteRecordFileByID(id));
    }
    RecordFileDBInfo last = {};
    // With the videos gone the snapshot comes up, so this read does not filter by type. A caller
    // that frees space this way gets both kinds of rows.
    ASSERT_EQ(0, cfg_.DBGetRecordFile(&last));
    EXPECT_EQ(0, last.MFileType);
}

TEST_F(RecordingIndex, PathPrefixDeletesOnlyExactPrefixes)
{
    Empty({"qmrecordfile"});
    // The paths differ just where a careless LIKE would treat them as equal, so the survivors show
    // whether the prefix is matched literally and with regard to case.
    const char *paths[] = {
        "C:\\ORV Server\\cam_1+1\\QM_Record\\a.avi",
        "C:\\ORV Server\\camX1+1\\QM_Record\\b.avi",     // '_' must not match X
        "C:\\ORV Server\\cam%2+1\\QM_Record\\c.avi",
        "C:\\ORV Server\\cam-2+1\\QM_Record\\d.avi",     // '%' must not match "-"
        "c:\\orv server\\cam_1+1\\QM_Record\\e.avi",     // other case: another path
    };
    for (const char *p : paths) {
        RecordFileDBInfo snap = {};
        snap.MIPCID = 1;
        SetText(snap.MFilePath, p);
        ASSERT_EQ(0, cfg_.DBAddImageFile(&snap));
    }
    // Removes the first path and no other. The lower-case variant survives, although a
    // case-insensitive comparison would match it.
    EXPECT_EQ(0, cfg_.DBDeleteImageByIpcIDandPath(1, 0, "C:\\ORV Server\\cam_1+1\\"));
    // As a wildcard this would empty the table of its remaining upper-case paths. Taken literally
    // it fits only "cam%2+1".
    EXPECT_EQ(0, cfg_.DBDeleteImageByIpcIDandPath(1, 0, "C:\\ORV Server\\cam%"));
    // Both calls match no row and still return 0, so success does not mean that something was
    // deleted.
    EXPECT_EQ(0, cfg_.DBDeleteImageByIpcIDandPath(2, 0, "C:\\"));   // another camera: nothing
    EXPECT_EQ(0, cfg_.DBDeleteImageByIpcIDandPath(1, 1, "C:\\"));   // another type: nothing
    std::string out;
    ASSERT_EQ(0, db_->Sql("SELECT HEX(MFilePath) FROM orvserver.qmrecordfile ORDER BY MFileID", &out));
    // Left are the second, fourth and fifth path, in key order. Hex avoids any doubt about how
    // backslashes are printed.
    EXPECT_EQ(Hex(paths[1]) + "\n" + Hex(paths[3]) + "\n" + Hex(paths[4]) + "\n", out);
}

TEST_F(RecordingIndex, DeletesADayOfOneCameraTypeAndFolder)
{
    Empty({"qmrecordfile"});
    int keepBefore = AddVideo(1, "2025-04-30 23:59:59", 10, "C:\\d\\1.avi");
    AddVideo(1, "2025-05-01 00:00:00", 10, "C:\\d\\2.avi");
    AddVideo(1, "2025-05-01 23:59:59", 10, "C:\\d\\3.avi");
    int keepAfter = AddVideo(1, "2025-05-02 00:00:00", 10, "C:\\d\\4.avi");
    int keepCamera = AddVideo(2, "2025-05-01 12:00:00", 10, "C:\\d\\5.avi");
    int keepFolder = AddVideo(1, "2025-05-01 12:00:00", 10, "E:\\d\\6.avi");
    // Both ends of the day are included, so the files at 00:00:00 and 23:59:59 go, while those one
    // second outside stay. Camera, type and folder narrow it further: camera 2 and the file on
    // drive E: are kept.
    ASSERT_EQ(0, cfg_.DBDeleteRecordByIpcIDandDateRange(1, "2025-05-01 00:00:00", "2025-05-01 23:59:59", 1, "C:\\d\\"));
    std::string out;
    ASSERT_EQ(0, db_->Sql("SELECT MFileID FROM orvserver.qmrecordfile ORDER BY MFileID", &out));
    std::ostringstream want;
    // The keys were given in insertion order, so listing them this way matches the ORDER BY of the
    // query.
    for (int id : {keepBefore, keepAfter, keepCamera, keepFolder})
        want << id << "\n";
    EXPECT_EQ(want.str(), out);
}

TEST_F(RecordingIndex, WritesSentAgainAddNoSecondRow)
{
    Empty({"qmrecordfile", "qmmailtosend"});
    RecordFileDBInfo video = {};
    video.MFileType = 1;
    video.MIPCID = 3;
    video.MDuration = 60;
    video.MType = 4;
    SetText(video.MStartDate, "2025-03-01 10:00:00");
    SetText(video.MFileName, "a.avi");
    SetText(video.MFilePath, "E:\\ORV Server\\a+3\\QM_Record\\2025-03-01\\a.avi");
    RecordFileDBInfo snap = {};
    snap.MIPCID = 3;
    SetText(snap.MFileName, "s.jpg");
    SetText(snap.MFilePath, "E:\\ORV Server\\a+3\\IMAGE\\2025-03-01\\s.jpg");
    MailToSendInfo mail = {};
    SetText(mail.MAttachmentPath, video.MFilePath);
    mail.MDelete = 1;
    // The second round repeats the same three writes. They must report success again, so that a
    // sender who repeats a write sees no error, yet leave one row each.
    for (int round = 0; round < 2; round++) {
        EXPECT_EQ(0, cfg_.DBAddRecordFileOnce(&video));
        EXPECT_EQ(0, cfg_.DBAddImageFileOnce(&snap));
        EXPECT_EQ(0, cfg_.DBAddMailToSendOnce(&mail));
    }
    EXPECT_EQ("2025-03-01 10:01:00", std::string(video.MStopDate));
    // Count, duration, stop and type in one text. The stop is 10:00:00 plus 60 seconds, so the
    // single row is complete and was not spoiled by the repeat.
    EXPECT_EQ("1|60|2025-03-01 10:01:00|4", Scalar("SELECT CONCAT_WS('|', count(*), MDuration, MStopDate, MType) "
                                              "FROM orvserver.qmrecordfile WHERE MFileType = 1"));
    EXPECT_EQ("1", Scalar("SELECT count(*) FROM orvserver.qmrecordfile WHERE MFileType = 0"));
    EXPECT_EQ("1", Scalar("SELECT count(*) FROM orvserver.qmmailtosend"));
    // Another camera's row of the same path, or another delete flag, is another row.
    video.MIPCID = 4;
    // The path alone does not make a row a duplicate: the camera counts for files, and the delete
    // flag counts for mails. Both calls therefore add a second row.
    EXPECT_EQ(0, cfg_.DBAddRecordFileOnce(&video));
    mail.MDelete = 0;
    EXPECT_EQ(0, cfg_.DBAddMailToSendOnce(&mail));
    EXPECT_EQ("2", Scalar("SELECT count(*) FROM orvserver.qmrecordfile WHERE MFileType = 1"));
    EXPECT_EQ("2", Scalar("SELECT count(*) FROM orvserver.qmmailtosend"));
    cv_list_t *list = (cv_list_t *)cv_malloc(sizeof(cv_list_t));
    cv_list_init(list);
    int count = 0;
    // Finds 1 of the 2 videos, because the other now belongs to camera 4.
    EXPECT_EQ(0, cfg_.DBGetVideoFilesOfDay(3, "2025-03-01", list, nullptr, &count));
    EXPECT_EQ(1, count);
    EXPECT_EQ(-1, cfg_.DBGetVideoFilesOfDay(3, "2025-03-02", list, nullptr, &count));
    // The day without videos gave -1 and must leave the list as it was, still holding the row of
    // the call before.
    EXPECT_EQ(1, cv_list_count(list));
    cv_list_free(list);
}

TEST_F(RecordingIndex, OverLongPathIsRefusedNotCut)
{
    Empty({"qmrecordfile"});
    std::string path = "C:\\";
    // Three ASCII characters plus 1021 characters of three bytes make 1024 characters in 3066
    // bytes. The path has to come back whole, so the limit counts characters, not bytes, and the
    // record's field must have room for the bytes.
    while (path.size() < 3 + 3 * 1021)
        path += "\xe5\xbd\x95";       // 1024 characters in all
    RecordFileDBInfo r = {};
    r.MFileType = 1;
    SetText(r.MStartDate, "2025-01-01 00:00:00");
    SetText(r.MFilePath, path);
    ASSERT_EQ(0, cfg_.DBAddRecordFile(&r));
    RecordFileDBInfo got = {};
    ASSERT_EQ(0, cfg_.DBGetRecordFile(&got));
    EXPECT_EQ(path, std::string(got.MFilePath));

    // Character 1025. Both adds must refuse it and leave the table with its one row, since a
    // shortened path would point to a file that does not exist.
    std::string tooLong = path + "x";
    SetText(r.MFilePath, tooLong);
    EXPECT_EQ(-1, cfg_.DBAddRecordFile(&r));
    EXPECT_EQ(-1, cfg_.DBAddImageFile(&r));
    EXPECT_EQ("1", Scalar("SELECT count(*) FROM orvserver.qmrecordfile"));
}

// EXPLAIN of a statement: the key used and the access type of its one table.
std::pair<std::string, std::string> Plan(testsupport::TestDatabase &db, const std::string &sql)
{
    std::string out;
    // The status is not looked at: if the statement fails, the output has too few columns and the
    // pair of empty texts fails the caller's comparison.
    db.Sql("EXPLAIN " + sql, &out);
    std::istringstream row(out);
    std::vector<std::string> cols;
    for (std::string col; std::getline(row, col, '\t');)
        cols.push_back(col);
    // id, select_type, table, type, possible_keys, key, ...
    if (cols.size() < 6)
        return {"", ""};
    // The pair holds the access type first and the key second, taken from the tab-separated
    // columns 3 and 5, counted from 0.
    return {cols[3], cols[5]};
}

// Rows come from a generated sequence: seq DIV 100 is the time slot and seq MOD 100 the camera.
// Row 4242 is slot 42 of camera 42, starts 42 * 300 = 12600 seconds after midnight, at 03:30:00,
// and stops at 03:34:59. A file thus ends one second before the next one of its camera starts, and
// no moment belongs to two files.
TEST_F(RecordingIndex, AMillionRowsAreSearchedThroughTheIndex)
{
    Empty({"qmrecordfile"});
    // 100 cameras, 10000 five-minute files each.
    ASSERT_EQ(0, db_->Sql("INSERT INTO orvserver.qmrecordfile (MFileType, MFileName, MFilePath, MDuration, "
                          "MStartDate, MStopDate, MIPCID, MType) "
                          "SELECT 1, 'f.avi', CONCAT('C:\\\\r\\\\', seq), 300, "
                          "'2025-01-01 00:00:00' + INTERVAL (seq DIV 100) * 300 SECOND, "
                          "'2025-01-01 00:00:00' + INTERVAL (seq DIV 100) * 300 + 299 SECOND, seq MOD 100, 4 "
                          "FROM orvserver.seq_0_to_999999"));
    ASSERT_EQ("1000000", Scalar("SELECT count(*) FROM orvserver.qmrecordfile"));
    // Refreshes the index statistics after the bulk insert. The optimizer picks its plan from
    // them, so stale numbers could change the plans checked below.
    ASSERT_EQ(0, db_->Sql("ANALYZE TABLE orvserver.qmrecordfile"));

    const std::string t = "'2025-01-20 12:02:00'";
    const std::string where = "FROM orvserver.qmrecordfile WHERE MIPCID = 42 AND MFileType = 1 ";
    // The statements are written out here, so a change to how the layer searches has to be
    // repeated in these texts. "range" means that a limited stretch of the index is read; "ALL"
    // would be a scan of the million rows.
    auto atTime = Plan(*db_, "SELECT * " + where + "AND MStartDate <= " + t + " AND MStopDate >= " + t +
                                 " ORDER BY MStartDate DESC LIMIT 1");
    EXPECT_EQ("camera_time", atTime.second);
    EXPECT_EQ("range", atTime.first);
    auto inSpan = Plan(*db_, "SELECT * " + where + "AND MStartDate >= " + t + " AND MStartDate <= date_add(" + t +
                                 ", interval 5 minute) ORDER BY MStartDate LIMIT 1");
    EXPECT_EQ("camera_time", inSpan.second);
    EXPECT_EQ("range", inSpan.first);
    // Backslashes are halved at each level: eight in the source are four in the SQL text, two in
    // the LIKE pattern, and one in the path that is matched. The time range is expected to decide
    // the index, not the path.
    auto day = Plan(*db_, "SELECT * " + where + "AND MStartDate >= '2025-01-20 00:00:00' AND MStartDate <= "
                              "'2025-01-20 23:59:59' AND MFilePath LIKE 'C:\\\\\\\\r%'");
    EXPECT_EQ("camera_time", day.second);
    // Without a time, the fixed beginning of the path has to narrow the search, through the other
    // index that starts from the camera.
    auto prefix = Plan(*db_, "SELECT * " + where + "AND MFilePath LIKE 'C:\\\\r\\\\42%'");
    EXPECT_EQ("camera_path", prefix.second);
    EXPECT_EQ("range", prefix.first);
    // No camera is given, so the indexes for one camera do not help and the one on type and time
    // has to serve.
    auto between = Plan(*db_, "SELECT * FROM orvserver.qmrecordfile WHERE MFileType = 1 AND MStartDate >= " + t +
                                  " AND MStartDate <= '2025-01-20 12:30:00'");
    EXPECT_EQ("type_time", between.second);
    EXPECT_EQ("range", between.first);
    // Reading the first entry of the primary key avoids sorting the whole table for one row.
    auto oldest = Plan(*db_, "SELECT * FROM orvserver.qmrecordfile ORDER BY MFileID LIMIT 1");
    EXPECT_EQ("PRIMARY", oldest.second);

    // And the methods find the right rows on it.
    RecordFileDBInfo r = {};
    ASSERT_EQ(0, cfg_.DBGetRecordFileAtTime("2025-01-20 12:02:00", 42, &r));
    EXPECT_EQ(42, r.MIPCID);
    // Comparing as text is valid because the format has a fixed width and runs from year to
    // second. The file expected here covers 12:00:00 to 12:04:59.
    EXPECT_LE(std::string(r.MStartDate), "2025-01-20 12:02:00");
    EXPECT_GE(std::string(r.MStopDate), "2025-01-20 12:02:00");
    ASSERT_EQ(0, cfg_.DBGetRecordFileInSpan("2025-01-20 12:02:00", 42, 5, &r));
    // The window is 12:02:00 to 12:07:00. The file running at 12:02:00 began before it, so the
    // next start, 12:05:00, is the answer.
    EXPECT_STREQ("2025-01-20 12:05:00", r.MStartDate);
    ASSERT_EQ(0, cfg_.DBGetRecordFile(&r));
    // Expects the key counter to begin at 1 again after the table was emptied, although earlier
    // tests have used up keys.
    EXPECT_EQ(1, r.MFileID);
    // Drops the million rows at once, so later tests do not start with them.
    Empty({"qmrecordfile"});
}

} // namespace
