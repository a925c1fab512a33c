// The Playback page's reads on the private MariaDB: a day search fills each
// pane's row with exactly the server's rows of the day and type, a backup's
// from the client's own table, a read that fails marks its row; and the
// download folder's default.
#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

#include "CDeviceRegistry.h"
#include "CPlaybackPage.h"
#include "CPlaybackSource.h"
#include "ClientDBTest.h"
#include "DriveMap.h"
#include "TestSupport.h"

using namespace clientcore;

namespace {

// The start time decides whether a row belongs to the day. The row starting at 23:59:59 counts
// although it stops on the 6th, and the one starting at 00:00:00 on the 6th does not.
const char kDay[] = "2024-03-05";

// Sets up one server with three cameras and one backup in the client's own tables. The tests write
// rows through db_, while the page reads the server's through server_db_ and the client's through
// local_.
class PlaybackRecordsDB : public ClientDBTest {
protected:
    void SetUp() override
    {
        // The base goes first, since db_, local_ and keyPath_, used below, come from it.
        ClientDBTest::SetUp();
        // The tests compare complete lists of rows, so anything left in these tables by another
        // test would show up as an extra recording.
        Empty({"orvserver.qmipc", "orvserver.qmrecordfile", "orvclient.qmrecordfile", "orvclient.qmimport"});
        // Camera 3 has MEnable 0 but still gets a channel below, so its absence from the tree
        // comes from this flag and not from a missing channel.
        ASSERT_EQ(0, db_->Sql("INSERT INTO orvserver.qmipc (MIPCID, MIPCName, MEnable) VALUES "
                              "(1, 'a+b', 1), (2, 'cam 2', 1), (3, 'gone', 0)"));
        // Rows as the server writes them, out of start order on purpose.
        ASSERT_EQ(0, db_->Sql(
                         "INSERT INTO orvserver.qmrecordfile (MFileName, MFilePath, MStartDate, MStopDate, MIPCID, "
                         "MType) VALUES "
                         "('a+b+1_20240305-090000_4_60.avi', 'E:\\\\r\\\\1.avi', '2024-03-05 09:00:00', "
                         "'2024-03-05 09:01:00', 1, 4),"
                         "('a+b+1_20240305-071500_2_61.avi', 'E:\\\\r\\\\2.avi', '2024-03-05 07:15:00', "
                         "'2024-03-05 07:16:01', 1, 2),"
                         "('a+b+1_20240305-235959_4_1.avi', 'E:\\\\r\\\\3.avi', '2024-03-05 23:59:59', "
                         "'2024-03-06 00:00:00', 1, 4),"
                         "('a+b+1_20240306-000000_4_60.avi', 'E:\\\\r\\\\4.avi', '2024-03-06 00:00:00', "
                         "'2024-03-06 00:01:00', 1, 4),"
                         "('cam 2+2_20240305-101010_2_30.avi', 'E:\\\\r\\\\5.avi', '2024-03-05 10:10:10', "
                         "'2024-03-05 10:10:40', 2, 2)"));
        // MDevID ties the backup to its recordings: the client's rows carry the same 9001 in
        // MIPCID.
        ASSERT_EQ(0, db_->Sql("INSERT INTO orvclient.qmimport (MImportID, MStartTime, MEndTime, MDevName, MDevID, "
                              "MUserID, MImpPath) VALUES (1, '2024-03-05 08:00:00', '2024-03-05 09:00:00', 'Copy', "
                              "9001, 0, 'D:\\\\Backup\\\\one')"));
        // MFilePath is empty here, so the path shown later has to be made from the backup's
        // MImpPath and the file name.
        ASSERT_EQ(0, db_->Sql("INSERT INTO orvclient.qmrecordfile (MFileName, MFilePath, MStartDate, MStopDate, "
                              "MIPCID, MType) VALUES ('a+b+1_20240305-080000_1_300.avi', '', '2024-03-05 08:00:00', "
                              "'2024-03-05 08:05:00', 9001, 1)"));

        server_db_ = std::make_shared<CMySQLConfig>();
        server_db_->SetPasswordSeal(CPasswordSeal(keyPath_));
        ASSERT_TRUE(Open(*server_db_, "orvserver"));
        // The group has to exist before the server, which is added to it by name, and the channels
        // then refer to that server by its id 1.
        registry_.AddGroup(1, "G");
        ASSERT_TRUE(registry_.AddServerToGroupNamed("G", DeviceServer{1, "S", 1}));
        for (int ipc = 1; ipc <= 3; ipc++) {
            NvrChannelRow row = {};
            // Channel ids are 11 to 13 for cameras 1 to 3, so mixing up the two kinds of id finds
            // nothing instead of the wrong camera.
            row.MNvrChannelID = 10 + ipc;
            row.MNvrIpcID = ipc;
            row.MNvrID = 1;
            row.MStatus = 1;
            registry_.AddChannel(row, 1);
        }
        // Built last, because the tree takes its nodes from the rows and channels set up above. A
        // row added afterwards needs another Build.
        page_.Tree().Build("Local File");
        page_.PositionControls(0);
    }
    void TearDown() override
    {
        // The page works on local_, so it is closed before the base takes its part down.
        page_.Close();
        ClientDBTest::TearDown();
    }
    // Takes a channel id, not a camera id. A failed ASSERT leaves only this helper, and the
    // calling test goes on without the tick.
    void Tick(int channelId)
    {
        auto items = page_.Tree().Find(PlayTreeNode::Camera, channelId);
        ASSERT_FALSE(items.empty()) << channelId;
        page_.Tree().SetCheck(items[0], true);
    }
    // Joins the fields into one text per segment, so a single comparison covers the content and
    // the order. The path is left out and checked separately.
    std::vector<std::string> Names(int row)
    {
        std::vector<std::string> out;
        for (const RecordFileInfo &s : page_.Row(row).segments)
            out.push_back(s.name + " " + s.start + " " + std::to_string(s.recordType) + " " +
                          std::to_string(s.duration));
        return out;
    }

    std::shared_ptr<CMySQLConfig> server_db_;
    CDeviceRegistry registry_;
    // Members are built in the order they are declared, so registry_ must stay above data_, and
    // data_ above page_. The lambda reads server_db_ when it is called, which lets SetUp fill it
    // after data_ has been built, and any server but 1 gets no connection.
    CPlaybackData data_{local_, registry_, [this](int id, int online) {
                            (void)online;
                            return id == 1 ? server_db_ : nullptr;
                        }};
    CPlaybackPage page_{data_, &local_};
};

} // namespace

TEST_F(PlaybackRecordsDB, DaySearchReadsEachCamerasRowsOfTheDay)
{
    // The camera the server no longer records is not in the tree.
    EXPECT_TRUE(page_.Tree().Find(PlayTreeNode::Camera, 13).empty());
    Tick(11);
    Tick(12);
    // Ticking the first root selects the backup under it. It is ticked last but takes row 0, ahead
    // of the two cameras.
    page_.Tree().SetCheck(page_.Tree().Roots()[0].get(), true);
    // File type 0 takes every stored type, 1 takes stored type 2 and 2 takes stored type 4. The
    // backup's only recording has type 1, so it appears under 0 alone.
    struct Case {
        int fileType;
        std::vector<std::string> first, second, backup;
    } cases[] = {
        {0,
         {"a+b+1_20240305-071500_2_61.avi 071500 2 61", "a+b+1_20240305-090000_4_60.avi 090000 4 60",
          "a+b+1_20240305-235959_4_1.avi 235959 4 1"},
         {"cam 2+2_20240305-101010_2_30.avi 101010 2 30"},
         {"a+b+1_20240305-080000_1_300.avi 080000 1 300"}},
        {1, {"a+b+1_20240305-071500_2_61.avi 071500 2 61"}, {"cam 2+2_20240305-101010_2_30.avi 101010 2 30"}, {}},
        {2, {"a+b+1_20240305-090000_4_60.avi 090000 4 60", "a+b+1_20240305-235959_4_1.avi 235959 4 1"}, {}, {}},
    };
    for (const Case &c : cases) {
        page_.SearchRecordFiles(c.fileType, kDay, 0);
        // Three ticked sources do not fit a layout of two, so the search moves on to four panes
        // and one stays empty.
        EXPECT_EQ(page_.PaneCount(), 4);
        EXPECT_EQ(page_.GetViewByPaneIndex(1)->title, "a+b");
        EXPECT_EQ(Names(0), c.backup) << c.fileType;
        EXPECT_EQ(Names(1), c.first) << c.fileType;
        EXPECT_EQ(Names(2), c.second) << c.fileType;
    }
    page_.SearchRecordFiles(0, kDay, 0);
    // The segments are sorted by start: 07:15 comes first although its row was inserted after the
    // one for 09:00.
    EXPECT_EQ(page_.Row(1).segments[0].path, "E:\\r\\2.avi");
    EXPECT_EQ(page_.Row(0).segments[0].path, "D:\\Backup\\one\\a+b+1_20240305-080000_1_300.avi");
}

TEST_F(PlaybackRecordsDB, AFailedReadMarksItsRow)
{
    Tick(11);
    page_.SearchRecordFiles(0, kDay, 0);
    ASSERT_EQ(page_.Row(0).segments.size(), 3u);
    // With the table renamed the query fails while the connection stays open, so this tests a
    // failed read and not a lost server.
    ASSERT_EQ(0, db_->Sql("RENAME TABLE orvserver.qmrecordfile TO orvserver.qmrecordfile_away"));
    page_.SearchRecordFiles(0, kDay, 0);
    // The name is put back before anything is checked, and with an EXPECT, so a failure further
    // down cannot leave the table missing for the tests that follow.
    EXPECT_EQ(0, db_->Sql("RENAME TABLE orvserver.qmrecordfile_away TO orvserver.qmrecordfile"));
    EXPECT_TRUE(page_.Row(0).failed);
    // The three segments of the earlier search must be gone, so old recordings are not shown as
    // the result of the failed one. The pane still keeps its camera.
    EXPECT_TRUE(page_.Row(0).segments.empty());
    EXPECT_EQ(page_.GetViewByPaneIndex(0)->m_nIpcID, 1);
    // The mark belongs to one search only: the next read that works clears it and fills the row
    // again.
    page_.SearchRecordFiles(0, kDay, 0);
    EXPECT_FALSE(page_.Row(0).failed);
    EXPECT_EQ(page_.Row(0).segments.size(), 3u);
}

TEST_F(PlaybackRecordsDB, DownloadFolderDefault)
{
    testsupport::TempDir c("drive-c");
    ASSERT_EQ(0, DriveMapSet('C', c.path()));
    // A stored "0" counts as no folder chosen, which makes the page create the default one and
    // save it.
    ASSERT_EQ(0, local_.DBSetParam("MFtpDLDir", "0"));
    EXPECT_EQ(page_.PrepareDownloadFolder(c.path() + "/Program"), DownloadFolderResult::Created);
    EXPECT_EQ(page_.DownloadFolder(), "C:\\ORV Client\\Playback\\");
    char value[256] = {0};
    ASSERT_EQ(0, local_.DBGetParam("MFtpDLDir", value));
    EXPECT_STREQ(value, "C:\\ORV Client\\Playback\\");
    struct stat st;
    // Looks at the real folder: the letter is replaced by the mapped directory, and the rest of
    // the path follows with forward slashes.
    EXPECT_EQ(0, stat((c.path() + "/ORV Client/Playback").c_str(), &st));
    // The setting now names a folder that exists, so a second call has nothing to create.
    EXPECT_EQ(page_.PrepareDownloadFolder(c.path() + "/Program"), DownloadFolderResult::Ready);
    // A letter that is not mapped keeps its setting and makes nothing.
    ASSERT_EQ(0, local_.DBSetParam("MFtpDLDir", "Q:\\Saved\\"));
    EXPECT_EQ(page_.PrepareDownloadFolder(c.path() + "/Program"), DownloadFolderResult::Unmapped);
    ASSERT_EQ(0, local_.DBGetParam("MFtpDLDir", value));
    EXPECT_STREQ(value, "Q:\\Saved\\");
    DriveMapSet('C', "");
}

// A folder another client exported carries that client's user id; the Local
// File root lists every backup whoever imported it.
TEST_F(PlaybackRecordsDB, LocalFileListsTheBackupsOfEveryUser)
{
    // The first backup belongs to user 0 and this one to user 7, so a list filtered by a single
    // user would lose one of them.
    ASSERT_EQ(0, db_->Sql("INSERT INTO orvclient.qmimport (MImportID, MStartTime, MEndTime, MDevName, MDevID, "
                          "MUserID, MImpPath) VALUES (2, '2024-03-05 10:00:00', '2024-03-05 11:00:00', 'Theirs', "
                          "9002, 7, '/srv/backup/two')"));
    // SetUp built the tree before this row existed. Building again must replace the old nodes, as
    // the count of one for backup 1 shows.
    page_.Tree().Build("Local File");
    // Backups are found by their MImportID, not by the 9001 or 9002 in MDevID.
    EXPECT_EQ(1u, page_.Tree().Find(PlayTreeNode::Backup, 1).size());
    EXPECT_EQ(1u, page_.Tree().Find(PlayTreeNode::Backup, 2).size());
}
