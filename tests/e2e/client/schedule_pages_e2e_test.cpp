// The schedule list page and editor against a real deskhub on the suite's
// MariaDB, its camera the test camera's moving box: a schedule drawn with the
// mouse lands in qmschedule, qmtimeslice and qmipcschedule, the server
// reloads it at commands 11 and 12 and records an AVI into its storage unit;
// disabled, the file is closed and indexed; deleted, no row is left. A motion
// schedule made in the editor records pre-recording and duration and raises
// ALARM START for a logged-in client. Stored slices at odd seconds come back
// unchanged at any row width; a statement that fails (a trigger, a renamed
// table) leaves every row as it was, keeps the editor open and tells the
// server nothing; accounts without rights change nothing.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>

#include "CReportCtrl.h"
#include "CScheduleCfg.h"
#include "CScheduleConfigDlg.h"
#include "CTimeSliceDraw.h"
#include "CmsUsers.h"
#include "ProtocolClient.h"
#include "RecordingFiles.h"
#include "SuiteHubTest.h"
#include "TestCamera.h"
#include "UiCommon.h"
#include "UiTestSupport.h"

using namespace clientui;

namespace {

// Drives the client's schedule page and its modal editor inside the test process, while one hub
// process, one test camera and one recording folder serve the whole suite. SetUp empties the
// schedule tables, Open builds a client frame and the page on top of it, and OnEditor queues the
// work to do in the editor before a page call blocks in it. Results are read from the database,
// the hub's debug output and the recording folder. The dump options below leave triggers out,
// because the fault test compares a dump taken before its trigger exists with dumps taken while it
// does.
const std::vector<std::string> kScheduleDump = {"--no-create-info", "--skip-triggers", "orvserver",    "qmschedule",
                                                "qmtimeslice",      "qmipcschedule",   "qmevent",      "qmaction"};

// Runs fn on the editor the next modal run opens, then closes it if fn left it open.
void OnEditor(const std::function<void(CScheduleConfigDlg &)> &fn)
{
    QTimer::singleShot(0, [fn] {
        auto *dlg = qobject_cast<CScheduleConfigDlg *>(QApplication::activeModalWidget());
        if (!dlg) {
            ADD_FAILURE() << "no editor opened";
            return;
        }
        fn(*dlg);
        // Without this a failed check in fn, or a save that was refused, would leave the modal
        // loop running and the test hanging.
        if (dlg->isVisible())
            dlg->reject();
    });
}

// Delivers the event synchronously, so a check on the next line sees its effect. A move carries no
// button of its own, only the held ones, and a release carries its button but none held. The point
// may lie outside the widget, which is how a drag past the edge is made.
void Mouse(QWidget *w, QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held, QPoint at)
{
    QMouseEvent e(type, QPointF(at), QPointF(w->mapToGlobal(at)), button, held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

class SchedulePages : public SuiteHubTest {
protected:
    static void SetUpTestSuite()
    {
        camera_ = new testcam::TestCamera;
        unit_ = new testsupport::TempDir("schedunit");
        // A failure is kept as text for SetUp to assert, so that every test reports it instead of
        // running without a camera.
        if (!camera_->Start())
            error_ = "the test camera does not start: " + camera_->error();
        // The hub loads its camera at start; its schedules come with command
        // 11, its alarm settings with 12. It records into E:, a folder here,
        // and shows the commands it takes in its debug output.
        testsupport::TestDatabase &db = testsupport::TestDatabase::Shared();
        // The tables, the camera and the parameters are written before the hub starts, because it
        // reads its camera at start.
        db.Truncate({"qmipc", "qmschedule", "qmtimeslice", "qmipcschedule", "qmevent", "qmaction", "qmrecordfile",
                     "qmmotion"});
        AddRtspCamera(db, camera_->Url("motion"));
        db.Sql("INSERT INTO orvserver.qmmotion (MIPCID, MBlock, MMotionGap, MLevel) VALUES (1, REPEAT('1', 768), 1, 5)");
        db.Sql("REPLACE INTO orvserver.qmparam (MName, MValue) VALUES ('MSaveDir', 'E:'), ('MDirFreeSpace', '20'), "
               "('MRecordLength', '30'), ('MAutoDeleteFile', '0')");
        hub_ = new e2e::DeskhubProcess;
        e2e::FreshServerPort(db);
        started_ = hub_->Start({{"DESKHUB_DRIVE_E", unit_->path()}, {"ORV_DEBUG", "1"}});
    }
    static void TearDownTestSuite()
    {
        // The hub's teardown comes first, since the hub was started with the camera's address and
        // the folder as its drive.
        SuiteHubTest::TearDownTestSuite();
        delete camera_;
        camera_ = nullptr;
        delete unit_;
        unit_ = nullptr;
    }
    void SetUp() override
    {
        SuiteHubTest::SetUp();
        // A fatal assertion in the base SetUp returns only from that function, so it has to be
        // checked here before its objects are used.
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(error_.empty()) << error_;
        Empty({"orvserver.qmschedule", "orvserver.qmtimeslice", "orvserver.qmipcschedule", "orvserver.qmevent",
               "orvserver.qmaction"});
        Empty({"orvclient.qmgroup"});
        AddRtspCamera(*db_, camera_->Url("motion"));
        testsupport::AddUser(*db_, "schadmin", "pw", 0);
        testsupport::AddUser(*db_, "schviewer", "pw", 2);
        context_->nCmsUserAuthority = CMS_AUTHORITY_ADMIN;
        context_->bLoginSuccess = 1;
        // The link's own timer logs in to the server and keeps it so.
        options_.link.timerThread = true;
    }
    void TearDown() override
    {
        // The database outlives the test. A fatal assertion in the fault test can skip its own
        // clean-up, so the trigger and the renamed table are put right here; both steps do nothing
        // when there is nothing left over.
        db_->Sql("DROP TRIGGER IF EXISTS orvserver.fail_here");
        if (Scalar("SHOW TABLES FROM orvserver LIKE 'qmschedule_away'") == "qmschedule_away")
            db_->Sql("RENAME TABLE orvserver.qmschedule_away TO orvserver.qmschedule");
        // The page was built on a reference to the frame, so it goes before the base class takes
        // the frame down.
        page_.reset();
        FrameTest::TearDown();
    }
    // login: wait until the server knows the client (it takes commands only then).
    void Open(const char *account = "schadmin", bool login = true)
    {
        server_ = Server("hub", hub_->port(), account);
        Group("Site", std::to_string(server_));
        // Counted before the frame starts, otherwise a quick login could already be in the count
        // and the wait below would never see it change.
        const std::string logins = Scalar("SELECT COUNT(*) FROM orvserver.qmlog");
        clientcore::CMainFrame &frame = MakeFrame();
        frame.Start(true);
        ASSERT_TRUE(uitest::PumpUntil([&] { return frame.Databases().GetServerDB(server_, 0) != nullptr; }, 20000));
        // The server takes commands only from a client logged in to it.
        // (its login is logged in the server's qmlog).
        ASSERT_TRUE(!login ||
                    uitest::PumpUntil([&] { return Scalar("SELECT COUNT(*) FROM orvserver.qmlog") != logins; }, 20000))
            << "the client logs in to the hub";
        page_ = std::make_unique<CScheduleCfg>(frame, server_);
        page_->resize(900, 500);
        page_->show();
    }
    std::string Stored() { return db_->Dump(kScheduleDump); }
    // Joins the slices into one comparable string. The rows of the odd-seconds test give
    // "7,0,0,0,1,0,0,2;7,1,8,0,0,13,17,59;7,3,23,59,59,24,0,0". The order ignores the schedule and
    // the seconds, so it is fixed only while no two slices share a weekday, start hour and start
    // minute.
    std::string Slices()
    {
        return Scalar("SELECT GROUP_CONCAT(CONCAT_WS(',', MScheduleID, MWeek, MStartHour, MStartMinute, "
                      "MStartSecond, MStopHour, MStopMinute, MStopSecond) ORDER BY MWeek, MStartHour, MStartMinute "
                      "SEPARATOR ';') FROM orvserver.qmtimeslice");
    }
    void SelectAll()
    {
        for (int r = 0; r < page_->List()->GetItemCount(); ++r)
            page_->List()->SetItemSelected(r, true);
    }

    // The recordings below the storage unit, the open and the closed.
    static std::vector<std::string> Recordings() { return testsupport::FilesBelow(unit_->path(), ".avi"); }

    // The id of the client's server row, set by Open; the page is created for this server.
    int server_ = 0;
    std::unique_ptr<CScheduleCfg> page_;
    // Static because the hub that uses them runs on from one test to the next.
    static testcam::TestCamera *camera_;
    static testsupport::TempDir *unit_;
    static std::string error_;
};
testcam::TestCamera *SchedulePages::camera_ = nullptr;
testsupport::TempDir *SchedulePages::unit_ = nullptr;
std::string SchedulePages::error_;

// Filter for HubCommands: other commands the hub logs meanwhile, such as those of a login, do not
// count.
const std::set<int> kNotices = {CLT_SCHEDULE_CHANGED, CLT_ALARM_CHANGED};

TEST_F(SchedulePages, ADrawnScheduleIsStoredReloadedByTheServerDisabledAndDeleted)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    uitest::Boxes boxes;
    // Both flags start at 0, so the "1,1" awaited further down can only come from a reload after
    // this point.
    ASSERT_EQ(0, db_->Sql("UPDATE orvserver.qmparam SET MValue = '0' WHERE MName IN ('MScheduleReload', "
                          "'MAlarmReload')"));
    // Qt counts Monday as 1 and Sunday as 7; the remainder turns Sunday into 0 and leaves the
    // other days as they are.
    const int today = QDate::currentDate().dayOfWeek() % 7;   // MWeek: 0 Sunday
    const int width = 546;
    // One pixel of a 546 pixel row stands for about 158 seconds, so ten pixels start the slice
    // some 26 minutes before now and the camera should be recording at once. At noon this is 273 -
    // 10 = 263. Shortly after midnight the result would fall below 1 and is held there.
    const int pressX = std::max(1, QTime::currentTime().msecsSinceStartOfDay() / 1000 * width / 86400 - 10);
    OnEditor([&](CScheduleConfigDlg &dlg) {
        QComboBox *type = FindCtrl<QComboBox>(&dlg, 1263);
        ASSERT_TRUE(type);
        type->setCurrentIndex(1);
        dlg.OnTypeChanged();
        CTimeSliceDraw *row = dlg.DayRow(today);
        const int w = row->width();
        // The press position and the expected start time are both worked out for this width, so
        // another width would make the later comparison meaningless.
        EXPECT_EQ(width, w);
        // Pressed a little before now, dragged out past the right edge: the
        // day's rest to 24:00:00.
        Mouse(row, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, QPoint(pressX, 5));
        // In the afternoon this point lies left of the press. That does not matter to the stored
        // slice, whose end comes from the last move.
        Mouse(row, QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, QPoint(w / 2, 5));
        EXPECT_TRUE(row->Dragging());
        Mouse(row, QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, QPoint(w + 30, 5));
        EXPECT_FALSE(row->Dragging()) << "the first move outside ends the drag";
        Mouse(row, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, QPoint(w + 30, 5));
        dlg.OnAddAllCameras();
        dlg.OnOK();
        EXPECT_FALSE(dlg.isVisible());
    });
    // Marks the end of the hub's output before the save, so that commands from earlier tests are
    // not counted.
    const size_t output = HubOutputEnd();
    page_->OnAddSchedule();
    EXPECT_TRUE(boxes.shown.empty());
    ASSERT_EQ(1, page_->List()->GetItemCount());
    EXPECT_TRUE(testsupport::WaitFor([&] { return HubCommands(output, kNotices).size() >= 2; },
                                     std::chrono::seconds(10)));
    // The wait above ends at two commands; this compares the exact list, so their order and a
    // surplus one matter too.
    EXPECT_EQ((std::vector<int>{CLT_SCHEDULE_CHANGED, CLT_ALARM_CHANGED}), HubCommands(output, kNotices));
    const std::string id = Scalar("SELECT MScheduleID FROM orvserver.qmschedule");
    EXPECT_EQ("New Schedule 1 1 1", Scalar("SELECT CONCAT_WS(' ', MScheduleName, MEnable, MAlarmOrRcd) FROM "
                                           "orvserver.qmschedule"));
    // The same whole-number conversion from pixel to second that the row is expected to make.
    // Press position 263 gives 263 * 86400 / 546 = 41617, stored as 11:33:37. The end of the day
    // is stored as hour 24, not as hour 0.
    const int startSeconds = pressX * 86400 / width;
    char expected[64];
    snprintf(expected, sizeof expected, "%s,%d,%d,%d,%d,24,0,0", id.c_str(), today, startSeconds / 3600,
             startSeconds % 3600 / 60, startSeconds % 60);
    EXPECT_EQ(expected, Slices());
    EXPECT_EQ("1", Scalar("SELECT GROUP_CONCAT(MIPCID) FROM orvserver.qmipcschedule"));
    EXPECT_TRUE(testsupport::WaitFor(
        [&] {
            return Scalar("SELECT GROUP_CONCAT(MValue ORDER BY MName) FROM orvserver.qmparam WHERE MName IN "
                          "('MScheduleReload', 'MAlarmReload')") == "1,1";
        },
        std::chrono::seconds(10)))
        << "the server reloads its schedules at command 11 and its alarm settings at 12";
    // Today's rest is covered: the camera records.
    ASSERT_TRUE(testsupport::WaitFor([&] { return Recordings().size() == 1; }, std::chrono::seconds(30)))
        << hub_->Log();
    const std::string open = Recordings()[0];
    EXPECT_FALSE(testsupport::RecordingClosed(open)) << open;
    EXPECT_NE(std::string::npos, open.find("/ORV Server/cam1+1/QM_Record/")) << open;

    // Disabled: the file is closed and indexed.
    page_->List()->SetItemSelected(0, true);
    page_->OnEnableSchedule();
    EXPECT_EQ("0", Scalar("SELECT MEnable FROM orvserver.qmschedule"));
    EXPECT_EQ(Prompt(L"600030", L"Unable"), page_->List()->GetItemText(0, 5));
    const std::string indexed = "SELECT CONCAT_WS(' ', MIPCID, MFileType, MFileName) FROM orvserver.qmrecordfile";
    ASSERT_TRUE(testsupport::WaitFor([&] { return !Scalar(indexed).empty(); }, std::chrono::seconds(20)))
        << hub_->Log();
    ASSERT_EQ(1u, Recordings().size());
    // The path is read again instead of reusing the open one, so the test does not rely on the
    // file keeping its name when it is closed.
    const std::string closed = Recordings()[0];
    EXPECT_TRUE(testsupport::RecordingClosed(closed)) << closed;
    // The index row holds the bare file name, so the folders are cut off before comparing.
    EXPECT_EQ("1 1 " + closed.substr(closed.rfind('/') + 1), Scalar(indexed));

    // Deleted: no row of it is left.
    boxes.answers["300009"] = BOX_ANSWER_YES;
    // No row is selected anew: the selection made before the disable has to survive the list's
    // update, or nothing would be deleted.
    page_->OnDeleteSchedule();
    EXPECT_EQ(0, page_->List()->GetItemCount());
    EXPECT_EQ("0", Scalar("SELECT (SELECT COUNT(*) FROM orvserver.qmschedule) + (SELECT COUNT(*) FROM "
                          "orvserver.qmtimeslice) + (SELECT COUNT(*) FROM orvserver.qmipcschedule)"));
}

TEST_F(SchedulePages, StoredSlicesComeBackUnchangedAtAnyRowWidth)
{
    // Written before Open so that the page finds them when it loads. They include slices of one
    // second, one of them ending at 24:00:00.
    db_->Sql("INSERT INTO orvserver.qmschedule (MScheduleID, MScheduleName, MRangeStart, MRangeStop, MEnable, "
             "MAlarmOrRcd, MEventID) VALUES (7, 'odd', '2026-01-01 00:00:00', '2126-01-01 23:59:59', 1, 1, 0)");
    db_->Sql("INSERT INTO orvserver.qmtimeslice (MScheduleID, MWeek, MStartHour, MStartMinute, MStartSecond, "
             "MStopHour, MStopMinute, MStopSecond) VALUES (7, 1, 8, 0, 0, 13, 17, 59), (7, 3, 23, 59, 59, 24, 0, 0), "
             "(7, 0, 0, 0, 1, 0, 0, 2)");
    const std::string before = Slices();
    ASSERT_NO_FATAL_FAILURE(Open());
    uitest::Boxes boxes;
    // At these widths a pixel covers roughly 173, 158 and 118 seconds. A one-second slice would
    // not survive a conversion to pixels and back, so OK on an untouched editor must store the
    // original times.
    for (int width : {500, 546, 733}) {
        page_->List()->SetItemSelected(0, true);
        OnEditor([&](CScheduleConfigDlg &dlg) {
            for (int week = 0; week < 7; ++week)
                dlg.DayRow(week)->setFixedWidth(width);
            dlg.OnOK();
            EXPECT_FALSE(dlg.isVisible()) << width;
        });
        page_->OnEditSchedule();
        EXPECT_EQ(before, Slices()) << width;
    }
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(SchedulePages, AFailedWriteLeavesTheRowsAndTheEditorAsTheyWere)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    uitest::Boxes boxes;
    // Three schedules made through the editor, each told to the server.
    const size_t made = HubOutputEnd();
    for (int i = 0; i < 3; ++i) {
        OnEditor([&](CScheduleConfigDlg &dlg) {
            // Start and end are seconds of the day: the second schedule, for example, gets 3600 to
            // 7200, which is 01:00 to 02:00.
            dlg.DayRow(2)->AddSlice({3600 * i, 3600 * (i + 1), clientcore::SECONDS_PER_DAY});
            dlg.OnAddAllCameras();
            dlg.OnOK();
        });
        page_->OnAddSchedule();
    }
    ASSERT_EQ(3, page_->List()->GetItemCount());
    const std::string before = Stored();
    // Three saves with two notices each. All six must have arrived before the quiet mark is taken,
    // or a late one would be counted as sent after a failed write.
    ASSERT_TRUE(testsupport::WaitFor([&] { return HubCommands(made, kNotices).size() == 6; },
                                     std::chrono::seconds(10)));
    // From here on nothing is saved, so nothing is told.
    const size_t quiet = HubOutputEnd();

    struct Fault {
        const char *table;
        const char *when;
        // True when the trigger stops a new schedule from being saved. A refused DELETE does not
        // touch a new schedule, so that case tries deleting from the list instead; editing an
        // existing schedule must fail in all three.
        bool saveFails;
    };
    for (Fault f : {Fault{"qmtimeslice", "INSERT", true}, Fault{"qmipcschedule", "INSERT", true},
                    Fault{"qmtimeslice", "DELETE", false}}) {
        SCOPED_TRACE(std::string(f.when) + " on " + f.table);
        // The trigger makes the server refuse the statement at its first row. Whatever the same
        // save had already written must be undone for the dumps below to match.
        ASSERT_EQ(0, db_->Sql(std::string("CREATE TRIGGER orvserver.fail_here BEFORE ") + f.when + " ON orvserver." +
                              f.table + " FOR EACH ROW SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused'"));
        if (f.saveFails) {
            // A new schedule and an existing one.
            boxes.Clear();
            OnEditor([&](CScheduleConfigDlg &dlg) {
                dlg.DayRow(4)->AddSlice({100, 200, clientcore::SECONDS_PER_DAY});
                dlg.OnAddAllCameras();
                dlg.OnOK();
                EXPECT_TRUE(dlg.isVisible()) << "the editor stays open as entered";
                // The slice entered is still in the editor, so the user could try again without
                // drawing it anew.
                EXPECT_EQ(1u, dlg.DayRow(4)->Slices().size());
            });
            page_->OnAddSchedule();
            ASSERT_EQ(1u, boxes.texts.size());
            EXPECT_TRUE(boxes.texts[0].contains("could not be saved")) << boxes.texts[0].toStdString();
            EXPECT_EQ(before, Stored());
        }
        boxes.Clear();
        page_->List()->SetItemSelected(1, true);
        OnEditor([&](CScheduleConfigDlg &dlg) {
            dlg.DayRow(2)->AddSlice({50000, 60000, clientcore::SECONDS_PER_DAY});
            // The cameras end as they began, while the added slice makes the edit a real change.
            dlg.OnRemoveAllCameras();
            dlg.OnAddAllCameras();
            dlg.OnOK();
            EXPECT_TRUE(dlg.isVisible());
        });
        page_->OnEditSchedule();
        EXPECT_EQ(1u, boxes.texts.size());
        EXPECT_EQ(before, Stored());
        if (!f.saveFails) {
            boxes.Clear();
            boxes.answers["300009"] = BOX_ANSWER_YES;
            SelectAll();
            // All three schedules are selected, so a delete that fails partway may not leave some
            // of them gone.
            page_->OnDeleteSchedule();
            EXPECT_EQ(2u, boxes.shown.size()) << "the question and the failure";
            EXPECT_EQ(3, page_->List()->GetItemCount()) << "the list reloads";
            EXPECT_EQ(before, Stored());
        }
        // Counted from the quiet mark, so each round also covers the rounds before it.
        EXPECT_EQ(std::vector<int>{}, HubCommands(quiet, kNotices));
        // The next round creates a trigger of the same name, which would fail if this one were
        // still there.
        ASSERT_EQ(0, db_->Sql("DROP TRIGGER orvserver.fail_here"));
    }

    // The table renamed away: the enable change fails and says so.
    boxes.Clear();
    SelectAll();
    ASSERT_EQ(0, db_->Sql("RENAME TABLE orvserver.qmschedule TO orvserver.qmschedule_away"));
    page_->OnEnableSchedule();
    EXPECT_EQ(1u, boxes.texts.size());
    // Renamed back before the dump, which names the table and could not read it otherwise.
    ASSERT_EQ(0, db_->Sql("RENAME TABLE orvserver.qmschedule_away TO orvserver.qmschedule"));
    EXPECT_EQ(before, Stored());
    // A notice would reach the hub with some delay, so the check gives it time to show up before
    // concluding that none was sent.
    uitest::Pump(300);
    EXPECT_EQ(std::vector<int>{}, HubCommands(quiet, kNotices)) << "no notice after a failed write";
}

TEST_F(SchedulePages, AMotionScheduleRecordsWithItsPreRecordingAndRaisesTheAlarm)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    uitest::Boxes boxes;
    // SetUp does not empty this table, and a row from an earlier test could be taken for this
    // test's recording.
    ASSERT_EQ(0, db_->Sql("DELETE FROM orvserver.qmrecordfile"));
    e2e::TestClient client;
    ASSERT_EQ(SRV_LOGIN_SUCCESS, client.Login("127.0.0.1", hub_->port(), "schadmin", "pw"));
    // The wait for the alarm can take up to 45 seconds, during which the login has to stay alive.
    client.KeepAlive("127.0.0.1", hub_->port());
    // ORV Motion, Record with 3 s before and 10 s after, over the whole of today.
    const int today = QDate::currentDate().dayOfWeek() % 7;
    OnEditor([&](CScheduleConfigDlg &dlg) {
        QComboBox *type = FindCtrl<QComboBox>(&dlg, 1263);
        ASSERT_TRUE(type);
        type->setCurrentIndex(0);
        dlg.OnTypeChanged();
        FindCtrl<QCheckBox>(&dlg, 1265)->setChecked(true);
        FindCtrl<QCheckBox>(&dlg, 1168)->setChecked(true);
        FindCtrl<QLineEdit>(&dlg, 1058)->setText("3");
        FindCtrl<QLineEdit>(&dlg, 1069)->setText("10");
        CTimeSliceDraw *row = dlg.DayRow(today);
        // Pressed at the left edge and dragged out past the right one, the slice covers the day
        // from 00:00:00, so the time of the run does not matter.
        Mouse(row, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, QPoint(0, 5));
        Mouse(row, QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, QPoint(row->width() / 2, 5));
        Mouse(row, QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, QPoint(row->width() + 30, 5));
        dlg.OnAddAllCameras();
        dlg.OnOK();
        EXPECT_FALSE(dlg.isVisible());
    });
    page_->OnAddSchedule();
    EXPECT_TRUE(boxes.shown.empty());
    // The pre-recording and duration are stored with the action, reached from the schedule through
    // their shared event id. Type index 0 is stored as 0 here, where the first test's index 1 gave
    // 1.
    ASSERT_EQ("0 3 10", Scalar("SELECT CONCAT_WS(' ', s.MAlarmOrRcd, a.MFilePreSave, a.MFileDuration) FROM "
                               "orvserver.qmschedule s JOIN orvserver.qmaction a ON a.MEventID = s.MEventID"));

    // The box moves all the time: the alarm comes, and its recording holds
    // the 3 s before it and the 10 s after.
    EXPECT_FALSE(client.Expect({SRV_IPC_ALARM_START}, 45000).empty()) << "ALARM START" << hub_->Log();
    // The box keeps moving, so more than one recording may follow; the lowest file id picks the
    // first.
    const std::string motion = "SELECT MDuration FROM orvserver.qmrecordfile WHERE MType = 2 AND MFileType = 1 "
                               "ORDER BY MFileID LIMIT 1";
    ASSERT_TRUE(testsupport::WaitFor([&] { return !Scalar(motion).empty(); }, std::chrono::seconds(30)))
        << hub_->Log();
    // 3 seconds before plus 10 after make 13; anything from 11 to 15 passes.
    EXPECT_NEAR(13, atoi(Scalar(motion).c_str()), 2);
    client.StopKeepAlive();

    // Deleted, so the server stops watching the camera.
    boxes.answers["300009"] = BOX_ANSWER_YES;
    SelectAll();
    page_->OnDeleteSchedule();
    EXPECT_EQ(0, page_->List()->GetItemCount());
}

TEST_F(SchedulePages, AccountsWithoutRightsChangeNothing)
{
    db_->Sql("INSERT INTO orvserver.qmschedule (MScheduleID, MScheduleName, MRangeStart, MRangeStop, MEnable, "
             "MAlarmOrRcd, MEventID) VALUES (3, 'kept', '2026-01-01 00:00:00', '2126-01-01 23:59:59', 1, 1, 0)");
    const std::string before = Stored();
    struct Case {
        const char *what;
        const char *account;
        int cmsAuthority;
    };
    // Each case lacks one thing only: the right in the client, the right of the server account, or
    // the account's row, as "schgone" is never added.
    for (Case c : {Case{"operator client user", "schadmin", CMS_AUTHORITY_RESTRICTED},
                   Case{"viewer account", "schviewer", CMS_AUTHORITY_ADMIN},
                   Case{"account row gone", "schgone", CMS_AUTHORITY_ADMIN}}) {
        SCOPED_TRACE(c.what);
        // Page, then frame, then the client's rows: the page refers to the frame, and Open adds
        // the server and its group again for the next account.
        page_.reset();
        if (frame_)
            frame_->Close();
        frame_.reset();
        Empty({"orvclient.qmnvr", "orvclient.qmgroup"});
        context_->nCmsUserAuthority = c.cmsAuthority;
        // Does not wait for a login, which an account without a row could not complete.
        ASSERT_NO_FATAL_FAILURE(Open(c.account, false));
        uitest::Boxes boxes;
        // Should the delete question wrongly appear, it is answered with yes, so a missing rights
        // check shows up as a deleted row.
        boxes.answers["300009"] = BOX_ANSWER_YES;
        page_->List()->SetItemSelected(0, true);
        page_->OnAddSchedule();
        page_->OnEditSchedule();
        page_->OnDeleteSchedule();
        page_->OnEnableSchedule();
        page_->OnDblClkList(0, 1);
        // One refusal for each of the five calls and no other box. No editor may open either:
        // nothing is queued to close it, so the call would not return.
        EXPECT_EQ(std::vector<std::string>(5, "900143"), boxes.shown);
        EXPECT_EQ(before, Stored());
    }
}

} // namespace
