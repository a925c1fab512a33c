// The relay's save callbacks: index rows, the mail queue and mail-only files.
#include <signal.h>
#include <wchar.h>

#include <chrono>
#include <thread>

#include "CIPCControlModule.h"
#include "Streamrelay.h"
#include "StreamrelayNames.h"
#include "WideText.h"
#include "camera_test_support.h"

namespace {

// The save callbacks are static, so each test hands them a camera whose user pointers lead back to
// the relay module. The module turns the closed file's local path into an index row, a mail row,
// both or neither, and writes them on its own thread. A test must therefore wait for the queue
// before it reads a table or checks whether the file is still there.
class RecordCallbacks : public CameraDbTest {
protected:
    void SetUp() override
    {
        CameraDbTest::SetUp();
        // The callbacks receive only the camera and a path, so these pointers are their way to the
        // module: one for closed recordings, the other for snapshots.
        camera_.m_pSaveSucUser = &module_;
        camera_.m_pSaveImageUser = &module_;
    }
    // A closed recording of the camera at its local path; returns that path.
    std::string Recording(const std::string &file)
    {
        std::string folder = e_ + "/ORV Server/Gate+7/QM_Record/2019-10-18";
        MakeFolders(folder);
        std::string path = folder + "/" + file;
        testsupport::WriteFile(path, "data");
        return path;
    }
    // The callback queues the rows; they are written on the module's writer.
    int Callback(const std::string &local)
    {
        // The return code only covers the queueing. WaitRecordRows gives 0 once the rows are
        // written and -1 if some are still waiting after the given milliseconds.
        int rc = CIPCControlModule::AVICallBack(&camera_, Utf8ToWide(local).c_str());
        EXPECT_EQ(0, module_.WaitRecordRows(10000));
        return rc;
    }

    // Declared before the camera, so it is destroyed after it and the camera's user pointers stay
    // valid for the camera's whole life.
    CIPCControlModule module_{nullptr};
    CStreamrelay camera_{7, "main1", "sub1", 1, L"Gate", "10.0.0.7", "u", "p"};
};

}  // namespace

TEST_F(RecordCallbacks, ClosedRecordingIsIndexedWithItsTimes)
{
    camera_.m_nSaveAviType = 4;
    std::string local = Recording("Gate+7_20191018-140509_4_1800.avi");
    ASSERT_EQ(0, Callback(local));
    // The stop time is the start plus the length from the name: 14:05:09 plus 1800 s is 14:35:09.
    // CONCAT_WS skips NULL values, so a column left NULL would shorten the text and fail the
    // comparison.
    EXPECT_EQ(Scalar("SELECT CONCAT_WS('|', MFileType, MFileName, MDuration, MStartDate, MStopDate, MIPCID, MType) "
                     "FROM orvserver.qmrecordfile"),
              "1|Gate+7_20191018-140509_4_1800.avi|1800|2019-10-18 14:05:09|2019-10-18 14:35:09|7|4");
    // The stored path is the drive form with single backslashes.
    EXPECT_EQ(Scalar("SELECT HEX(MFilePath) FROM orvserver.qmrecordfile"),
              Scalar("SELECT HEX('E:\\\\ORV Server\\\\Gate+7\\\\QM_Record\\\\2019-10-18\\\\"
                     "Gate+7_20191018-140509_4_1800.avi')"));
    // A module that never read MRecordLength leaves the segment length alone.
    EXPECT_EQ(camera_.m_nSaveAviMaxDuration, 1800);
}

TEST_F(RecordCallbacks, NamesWithSeparatorsIndexRight)
{
    // The name holds every separator the file name uses: underscore, dash, plus and space. Only a
    // reading from the right finds length 59, type 4, the stamp and then id 3 after the last plus.
    CStreamrelay odd{3, "main2", "sub2", 2, L"Yard_1-a+b c", "", "u", "p"};
    odd.m_nSaveAviType = 4;
    // SetUp wired only the fixture's camera, so this one needs its own pointer. No snapshot is
    // taken here, so the recording pointer is enough.
    odd.m_pSaveSucUser = &module_;
    std::string folder = e_ + "/ORV Server/Yard_1-a+b c+3/QM_Record/2020-02-29";
    MakeFolders(folder);
    std::string path = folder + "/Yard_1-a+b c+3_20200229-235900_4_59.avi";
    testsupport::WriteFile(path, "x");
    ASSERT_EQ(0, CIPCControlModule::AVICallBack(&odd, Utf8ToWide(path).c_str()));
    ASSERT_EQ(0, module_.WaitRecordRows(10000));
    EXPECT_EQ(Scalar("SELECT CONCAT_WS('|', MDuration, MStartDate, MIPCID, MType) FROM orvserver.qmrecordfile"),
              "59|2020-02-29 23:59:00|3|4");
}

TEST_F(RecordCallbacks, AlarmRecordingsAndTheMailQueue)
{
    // mode goes to m_nMotionSaveType, smtp to m_bSMTPEnable and attach to MAttachmentType. Mode 7
    // writes no index row, so the file survives only if a mail refers to it, and that mail then
    // carries MDelete 1. With an index row as well, MDelete is 0. A mailDelete of -1 is not
    // compared, as a text mail is checked by its beginning only.
    struct Case {
        const char *name;
        int mode, smtp, attach;
        int indexed;
        const char *mail;     // "" none, "path" the file, "text" a text mail
        int mailDelete;
        bool fileKept;
    } cases[] = {
        {"mode 7 for a video mail", 7, 1, 1, 0, "path", 1, true},
        {"mode 0 records and mails", 0, 1, 1, 1, "path", 0, true},
        {"mode 7 with mail off", 7, 0, 1, 0, "", 0, false},
        {"pictures only", 0, 1, 10, 1, "", 0, true},
        {"text mail", 0, 1, 0, 1, "text", -1, true},
        {"mode 7, pictures only: nothing keeps the file", 7, 1, 10, 0, "", 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Empty({"qmrecordfile", "qmmailtosend"});
        // The module is not restarted between the cases, so a changed attachment type has to take
        // effect with the next callback.
        db_->Sql("UPDATE orvserver.qmsmtp SET MAttachmentType = " + std::to_string(c.attach) + " WHERE MSMTPID = 1");
        camera_.m_nMotionSaveType = c.mode;
        camera_.m_bSMTPEnable = c.smtp;
        camera_.m_nSaveAviType = 2;
        // Written anew for each case, because a case that expects no row and no mail also expects
        // the file to be deleted.
        std::string local = Recording("Gate+7_20191018-140509_2_20.avi");
        ASSERT_EQ(0, Callback(local));
        EXPECT_EQ(Count("1"), c.indexed);
        // CHAR(92) is the backslash; turning it into a slash spares the expected text a layer of
        // escaping. Without a mail row the result is empty text.
        std::string mail = Scalar("SELECT CONCAT_WS('|', REPLACE(MAttachmentPath, CHAR(92), '/'), MDelete) FROM orvserver.qmmailtosend");
        if (!strcmp(c.mail, ""))
            EXPECT_EQ(mail, "");
        else if (!strcmp(c.mail, "path"))
            EXPECT_EQ(mail, "E:/ORV Server/Gate+7/QM_Record/2019-10-18/Gate+7_20191018-140509_2_20.avi|" +
                                std::to_string(c.mailDelete));
        else
            EXPECT_EQ(mail.substr(0, 15), "Gate_10.0.0.7_2") << mail;
        EXPECT_EQ(Exists(local), c.fileKept);
    }
}

TEST_F(RecordCallbacks, OnDemandRecordingsAreIndexedToo)
{
    // Without a row nothing would ever remove the file.
    camera_.m_nSaveAviType = 1;
    // Mode 7 suppresses the row of a type 2 recording; a type 1 recording under mode 8 must still
    // get its row.
    camera_.m_nMotionSaveType = 8;
    ASSERT_EQ(0, Callback(Recording("Gate+7_20191018-140509_1_60.avi")));
    EXPECT_EQ(Count("MType = 1"), 1);
}

TEST_F(RecordCallbacks, Snapshots)
{
    std::string folder = e_ + "/ORV Server/Gate+7/IMAGE/2019-10-18";
    MakeFolders(folder);
    std::string path = folder + "/Gate_20191018-140509_2_0.jpg";
    // The same rule for pictures: mode 6 writes no index row, so the snapshot is deleted unless a
    // mail takes it. Modes 1 and 2 index it, and attachment types 10 and 11 mail it when mail is
    // on.
    struct Case {
        int mode, smtp, attach, indexed, mailed;
        bool kept;
    } cases[] = {{2, 0, 0, 1, 0, true}, {6, 0, 0, 0, 0, false}, {6, 1, 10, 0, 1, true}, {1, 1, 11, 1, 1, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        Empty({"qmrecordfile", "qmmailtosend"});
        testsupport::WriteFile(path, "jpeg");
        db_->Sql("UPDATE orvserver.qmsmtp SET MAttachmentType = " + std::to_string(c.attach) + " WHERE MSMTPID = 1");
        camera_.m_nMotionSaveType = c.mode;
        camera_.m_bSMTPEnable = c.smtp;
        ASSERT_EQ(0, CIPCControlModule::ImageCallBack(&camera_, Utf8ToWide(path).c_str()));
        ASSERT_EQ(0, module_.WaitRecordRows(10000));
        EXPECT_EQ(Count("MFileType = 0"), c.indexed);
        EXPECT_EQ(atoi(Scalar("SELECT COUNT(*) FROM orvserver.qmmailtosend").c_str()), c.mailed);
        EXPECT_EQ(Exists(path), c.kept);
    }
}

TEST_F(RecordCallbacks, PathOutsideEveryUnitIsNotIndexed)
{
    // This folder is not mapped to a unit letter, so its files have no drive form that could be
    // stored.
    testsupport::TempDir other("other");
    std::string folder = other.path() + "/ORV Server/Gate+7/QM_Record/2019-10-18";
    MakeFolders(folder);
    camera_.m_nSaveAviType = 4;
    // The callback still returns 0: a path that cannot be stored is no error for the caller, it
    // just leaves no row.
    ASSERT_EQ(0, Callback(folder + "/Gate+7_20191018-140509_4_10.avi"));
    EXPECT_EQ(Count("1"), 0);
}

TEST_F(RecordCallbacks, CallbackQueuesAndNeverWaitsForTheDatabase)
{
    // The callback runs on the camera timer thread: a stalled database must
    // not hold it, and the rows reach the table once it answers again.
    camera_.m_nSaveAviType = 4;
    // The save type stays 4 while the names below carry type 2. The rows are counted by type 2 at
    // the end, so the name decides the type.
    camera_.m_nMotionSaveType = 0;
    camera_.m_bSMTPEnable = 1;
    db_->Sql("UPDATE orvserver.qmsmtp SET MAttachmentType = 1 WHERE MSMTPID = 1");
    ASSERT_EQ(0, module_.WaitRecordRows(1000));
    // SIGSTOP freezes the server but leaves its sockets open, so statements hang instead of
    // failing at once. That is the case in which a waiting callback would be held longest.
    ASSERT_EQ(0, kill(db_->pid(), SIGSTOP));
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 3; i++) {
        // The last digit of the seconds differs, 140500 to 140502, which gives three distinct
        // paths for the count below.
        std::string name = "Gate+7_20191018-14050" + std::to_string(i) + "_2_20.avi";
        ASSERT_EQ(0, CIPCControlModule::AVICallBack(&camera_, Utf8ToWide(Recording(name)).c_str()));
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
    std::this_thread::sleep_for(std::chrono::seconds(7));   // past the connection's time-outs
    ASSERT_EQ(0, kill(db_->pid(), SIGCONT));
    ASSERT_EQ(0, module_.WaitRecordRows(60000));
    // Each row once, though the first statements' answers never came.
    EXPECT_EQ(Count("MType = 2"), 3);
    // Three rows and three distinct paths together show that a repeated statement neither doubled
    // a row nor lost one.
    EXPECT_EQ(Scalar("SELECT COUNT(DISTINCT MFilePath) FROM orvserver.qmrecordfile"), "3");
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM orvserver.qmmailtosend"), "3");
}

TEST_F(RecordCallbacks, RowsWaitThroughADatabaseOutage)
{
    camera_.m_nSaveAviType = 4;
    // Here connections are refused outright, unlike the frozen server above, so the writer meets
    // quick failures and has to keep the rows through them.
    ASSERT_TRUE(db_->Stop());
    ASSERT_EQ(0, CIPCControlModule::AVICallBack(&camera_, Utf8ToWide(Recording("Gate+7_20191018-150000_4_60.avi")).c_str()));
    ASSERT_EQ(0, CIPCControlModule::AVICallBack(&camera_, Utf8ToWide(Recording("Gate+7_20191018-150100_4_60.avi")).c_str()));
    EXPECT_EQ(-1, module_.WaitRecordRows(3000)) << "kept while the database is away";
    ASSERT_TRUE(db_->Start());
    ASSERT_EQ(0, module_.WaitRecordRows(30000));
    EXPECT_EQ(Count("MType = 4"), 2);
}
