// Backup folders imported into the client's own database: only the four line
// shapes change rows, an import replaces its own backup and never another's,
// stamps stay apart, and deleting a backup stops the pane playing it.
#include <string.h>
#include <sys/stat.h>
#include <time.h>

#include <string>
#include <vector>

#include <QCoreApplication>
#include <gtest/gtest.h>

#include "BackupImport.h"
#include "BackupIndex.h"
#include "CCameraCtrl.h"
#include "CPlaybackPage.h"
#include "ClientDBTest.h"
#include "FakePlayCameras.h"
#include "PlaybackFakeSource.h"
#include "RecordDownload.h"
#include "TestSupport.h"

using namespace clientcore;

namespace {

// The text starts with a line end and stops without one, so the first line of an index built on it
// is empty and each test has to add a line end before its records. Both deletes and the insert
// name the same stamp, which ties the backup's row to its records.
const char kHeader[] = "\r\ndelete from qmimport where MDevID = 1709618889"
                       "\r\ndelete from qmrecordfile where MIPCID = 1709618889"
                       "\r\ninsert into qmimport  (MStartTime,MEndTime,MDevName,MDevID,MUserID) values "
                       "('2024-03-05 10:00:00','2024-03-05 10:30:00','Gate',1709618889,0)";

// Builds one record line without a line end. The name goes through EscapeIndexText, so a quote in
// it cannot close the SQL text early. The four backslashes in the source are two in the line,
// which the reader takes as one. The stamp lands in MIPCID, the column that links a record to its
// import.
std::string RecordLine(const std::string &name, int stamp = 1709618889)
{
    return "insert into qmrecordfile (MFileType,MFileName,MFilePath,MDuration,MStartDate,MStopDate,MIPCID,MType) "
           "values ('4','" +
           EscapeIndexText(name) + "','C:\\\\ORV Client\\\\Playback\\\\" + EscapeIndexText(name) +
           "',60,'2024-03-05 10:00:00','2024-03-05 10:01:00'," + std::to_string(stamp) + ",4)";
}

} // namespace

class BackupImportTest : public ClientDBTest {
protected:
    // The base class has to set up first, as emptying the tables needs its database. Empty tables
    // let the tests compare plain totals. qmnvr is the table that the foreign lines aim at, so it
    // must be seen at zero before a later zero proves anything.
    void SetUp() override
    {
        ClientDBTest::SetUp();
        Empty({"orvclient.qmimport", "orvclient.qmrecordfile", "orvclient.qmnvr"});
        ASSERT_EQ("0", Scalar("SELECT COUNT(*) FROM orvclient.qmnvr"));
    }
    // Returns the path without a closing slash, while the import stores it with one, so the tests
    // add "/" when they compare. The checks are EXPECT because gtest's ASSERT can only be used in
    // a function that returns void.
    std::string Folder(const std::string &name, const std::string &index)
    {
        std::string folder = dir_ / name;
        EXPECT_EQ(0, mkdir(folder.c_str(), 0755));
        EXPECT_TRUE(testsupport::WriteFile(folder + "/Info.db", index));
        return folder;
    }
    // The count comes back as text, so the tests compare it with "1" and not 1. The default
    // condition is true for every row.
    std::string Count(const std::string &table, const std::string &where = "1")
    {
        return Scalar("SELECT COUNT(*) FROM orvclient." + table + " WHERE " + where);
    }

    // gtest makes a new fixture object for each test, so two tests can both create
    // Gate_20240305100000 without meeting each other's folder.
    testsupport::TempDir dir_{"backups"};
};

TEST_F(BackupImportTest, OnlyTheKnownLinesChangeRowsAndAnImportReplacesItself)
{
    // Written by hand and by other programs: mixed case, blanks, LF ends, an
    // empty first line, junk, other tables, a statement with more after it.
    std::string index = std::string(kHeader) + "\n" + RecordLine("it's+1_20240305-100000_4_60.avi") +
                        "\n  INSERT   into QMRECORDFILE(MFileType,MFileName,MFilePath,MDuration,MStartDate,MStopDate,"
                        "MIPCID,MType)  VALUES('2','b+1_20240305-100100_2_60.avi','D:\\\\x',60,'2024-03-05 10:01:00',"
                        "'2024-03-05 10:02:00',1709618889,2)   \r\n"
                        "junk line\r\n"
                        "delete from qmnvr where MDevID = 1709618889\r\n"
                        "insert into qmnvr (MNvrName) values ('x')\r\n"
                        "delete from qmrecordfile where MIPCID = 1709618889; drop table qmnvr\r\n" +
                        RecordLine("c+1_20240305-100200_4_60.avi") + "; drop table qmnvr\r\n" +
                        std::string(70 * 1024, 'z') + "\r\n" + RecordLine("d+1_20240305-100300_4_60.avi") + "\r\n";
    const std::string folder = Folder("Gate_20240305100000", index);
    // The second pass has to end with the same totals as the first: the index's own deletes clear
    // the old rows before the inserts. Without them there would be two imports and six records.
    for (int pass = 0; pass < 2; pass++) {
        SCOPED_TRACE(pass);
        ImportStats st;
        ASSERT_EQ(0, ImportBackupFolder(local_, folder + "/", &st));
        // Applied are the three header lines and the records it's, b and d. Ignored are the junk,
        // the two qmnvr lines, the two lines with a drop behind them and the 70 KB line. The empty
        // first line counts as neither.
        EXPECT_EQ(6, st.applied);
        EXPECT_EQ(6, st.ignored);
        EXPECT_EQ(0, st.failed);
        EXPECT_EQ(1709618889, st.devId);
        EXPECT_EQ("1", Count("qmimport"));
        // The stored name is the folder's, not the 'Gate' of the index, and the path ends in a
        // single slash although the caller passed one already.
        EXPECT_EQ("Gate_20240305100000|" + folder + "/|1709618889|2024-03-05 10:00:00",
                  Scalar("SELECT CONCAT_WS('|', MDevName, MImpPath, MDevID, MStartTime) FROM orvclient.qmimport"));
        EXPECT_EQ("3", Count("qmrecordfile", "MIPCID = 1709618889"));
        EXPECT_EQ("1", Count("qmrecordfile", "MFileName = 'it''s+1_20240305-100000_4_60.avi' AND MType = 4"));
        // Two levels of escaping are at work: the C++ text gives SQL two backslashes, and SQL
        // reads them as one, so the row must hold D:\x.
        EXPECT_EQ("1", Count("qmrecordfile", "MFileName = 'b+1_20240305-100100_2_60.avi' AND MFilePath = 'D:\\\\x'"));
        // The insert of c+1 is well formed up to its semicolon. It must be refused as a whole
        // line, not taken up to the point where the extra statement starts.
        EXPECT_EQ("0", Count("qmrecordfile", "MFileName LIKE 'c+1%'"));
        EXPECT_EQ("0", Count("qmnvr"));
    }
    // No Info.db: nothing changes.
    std::string empty = dir_ / "empty";
    ASSERT_EQ(0, mkdir(empty.c_str(), 0755));
    EXPECT_EQ(kImportNoIndex, ImportBackupFolder(local_, empty));
    EXPECT_EQ("1", Count("qmimport"));
}

TEST_F(BackupImportTest, AnotherFoldersIdGetsAFreeOneAndStampsStayApart)
{
    // A and B carry the same header, so both claim 1709618889; only their folders tell them apart.
    const std::string a = Folder("A", std::string(kHeader) + "\r\n" + RecordLine("a+1_20240305-100000_4_60.avi"));
    // A copy made elsewhere with the same id, but another folder.
    const std::string b = Folder("B", std::string(kHeader) + "\r\n" + RecordLine("b+1_20240305-100000_4_60.avi") +
                                          "\r\n" + RecordLine("b+1_20240305-100100_4_60.avi"));
    ImportStats st;
    ASSERT_EQ(0, ImportBackupFolder(local_, a, &st));
    ASSERT_EQ(0, ImportBackupFolder(local_, b, &st));
    // 1709618889 belongs to folder A, so B gets the next number. B's lines still say 1709618889
    // and have to act on 1709618890 instead, or its deletes would remove A's record.
    EXPECT_EQ(1709618890, st.devId);
    ASSERT_EQ(0, ImportBackupFolder(local_, b, &st));   // again: its own id again
    EXPECT_EQ(1709618890, st.devId);
    EXPECT_EQ("2", Count("qmimport"));
    EXPECT_EQ("1", Count("qmrecordfile", "MIPCID = 1709618889 AND MFileName LIKE 'a+1%'"));
    // B was imported twice, so two records and not four show that the second run cleared the rows
    // under the replaced id.
    EXPECT_EQ("2", Count("qmrecordfile", "MIPCID = 1709618890 AND MFileName LIKE 'b+1%'"));
    EXPECT_EQ(b + "/", Scalar("SELECT MImpPath FROM orvclient.qmimport WHERE MDevID = 1709618890"));

    // Two exports in one second, and stamps that imports already hold.
    const std::string base = dir_ / "dl";
    ASSERT_EQ(0, local_.DBSetParam("MFtpDLDir", base.c_str()));
    const uint32_t now = (uint32_t)time(nullptr);
    // Holds the stamps now, now + 1 and now + 2, so the first batch cannot get less than now + 3.
    // The check below is "at least" because the clock may move on in the meantime.
    for (uint32_t s = now; s < now + 3; s++)
        ASSERT_EQ(0, db_->Sql("INSERT INTO orvclient.qmimport (MDevName, MDevID) VALUES ('held', " +
                               std::to_string((int)s) + ")"));
    CRecordDownload q(&local_, [](int, std::string *) { return false; }, FtpAccount());
    DownloadBatchSpec spec;
    spec.camera = "Gate";
    spec.spanStart = "2024-03-05 10:00:00";
    spec.spanStop = "2024-03-05 10:30:00";
    uint32_t first = 0, second = 0;
    // Both batches have the same camera and span and are most likely asked for within one second,
    // so the clock alone would give them one stamp and one folder.
    ASSERT_EQ(0, q.Enqueue(spec, {}, &first));
    ASSERT_EQ(0, q.Enqueue(spec, {}, &second));
    EXPECT_GE(first, now + 3);
    EXPECT_NE(first, second);
    DownloadBatchState s1, s2;
    ASSERT_TRUE(q.Batch(first, &s1) && q.Batch(second, &s2));
    EXPECT_NE(s1.folder, s2.folder);
    EXPECT_EQ("Success!", s1.endText);   // a batch of no file is over at once
    // Even a batch without files leaves a folder that can be imported, and the import keeps the
    // batch's own stamp as its id, which the two counts below confirm.
    ASSERT_EQ(0, ImportBackupFolder(local_, s1.folder));
    ASSERT_EQ(0, ImportBackupFolder(local_, s2.folder));
    EXPECT_EQ("1", Count("qmimport", "MDevID = " + std::to_string((int)first)));
    EXPECT_EQ("1", Count("qmimport", "MDevID = " + std::to_string((int)second)));
    // Now the stamp passes the folders and the imports too.
    uint32_t third = 0;
    ASSERT_EQ(0, q.Enqueue(spec, {}, &third));
    EXPECT_GT(third, std::max(first, second));
}

TEST_F(BackupImportTest, DeletingABackupStopsItsPaneAndKeepsTheFiles)
{
    // QCoreApplication keeps a reference to argc and uses argv for as long as it lives, so these
    // must be static. Only one instance may exist in a process, hence the check; it is left alive
    // for the tests that follow.
    static int argc = 1;
    static char name[] = "clientcore_tests";
    static char *argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
    const std::string folder = Folder("Gate_20240305100000", std::string(kHeader) + "\r\n" +
                                                                 RecordLine("b+1_20240305-100000_1_600.avi"));
    ASSERT_TRUE(testsupport::WriteFile(folder + "/b+1_20240305-100000_1_600.avi", "video"));

    PlaybackFakeSource src;
    FakePlayCameras cams;
    CPlaybackPage page(src, &local_);
    page.SetPlayback(PlaybackLink(), &cams);
    // The clock handed in stands still at 1000 s, so the time the test takes has no effect on what
    // the page sees.
    page.SetCheckClock([] { return std::chrono::steady_clock::time_point(std::chrono::seconds(1000)); }, false);
    ASSERT_EQ(0, page.ImportBackup(folder));
    // The database hands out MImportID, so it is read back. SetUp emptied the table, which leaves
    // a single row to find.
    const int importId = std::stoi(Scalar("SELECT MImportID FROM orvclient.qmimport"));
    // The page reads the backups through its source: the same rows.
    src.AddImport(importId, 1709618889, "Gate_20240305100000", folder + "/");
    // The record runs from 10:00:00 to 10:10:00, the 600 s in its name, so the 10:02:00 asked for
    // below lies inside it.
    src.AddBackupRecord(1709618889, "2024-03-05 10:00:00", "2024-03-05 10:10:00", "b+1_20240305-100000_1_600.avi");
    page.Tree().Build("Local File");
    page.PositionControls(0);
    auto spans = page.Tree().Find(PlayTreeNode::Span, 1709618889);
    ASSERT_EQ(1u, spans.size());
    // The span must be checked before the search, which then puts the backup into pane 0.
    page.Tree().SetCheck(spans[0], true);
    page.SearchRecordFiles(0, "2024-03-05", 0);
    PlayPane *pane = page.GetViewByPaneIndex(0);
    ASSERT_TRUE(pane && pane->m_nPlayMode == 1);
    // The pane holds a bare pointer to this local tile, so it is set back to null before the page
    // closes.
    CCameraCtrl tile(0);
    pane->tile = &tile;
    page.RequestPlay(0, "10:02:00");
    ASSERT_EQ(1709618889, pane->m_nIpcID);
    // Drops the calls made while starting, so that the list compared below holds only what the
    // deletion caused.
    page.ClearCalls();

    // The tree is filled from the source, not from the database, so the source has to lose the
    // backup too before the deletion, or the span would still be found.
    src.imports.clear();
    ASSERT_TRUE(page.DeleteBackup(importId));
    EXPECT_EQ(std::vector<std::string>{"StopPlay 0"}, page.Calls());
    EXPECT_EQ(0, pane->m_nIpcID);
    EXPECT_EQ("0", Count("qmimport"));
    EXPECT_EQ("0", Count("qmrecordfile"));
    EXPECT_TRUE(page.Tree().Find(PlayTreeNode::Span, 1709618889).empty());
    EXPECT_EQ("video", testsupport::ReadFile(folder + "/b+1_20240305-100000_1_600.avi"));
    EXPECT_FALSE(testsupport::ReadFile(folder + "/Info.db").empty());
    // The row is gone by now, so a second deletion of the same id reports failure.
    EXPECT_FALSE(page.DeleteBackup(importId));
    pane->tile = nullptr;
    page.Close();
}
