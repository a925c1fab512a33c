// The Playback page against real deskhub processes, under an Xvfb of the
// suite's own. One recording, made once for the suite: camera A of the test
// camera on a recording schedule, camera B on the camera's "still" mount (a
// box that moves, then stands) on a motion schedule, with one-minute files.
// A second deskhub on a database of its own serves a camera of the same id.
// The page finds exactly the server's rows of each day and type, draws them
// where the scale says on the display itself, asks for play at the time
// clicked, marks the days of a month that have rows, and its tree follows
// the second server when it stops answering and when it comes back, through
// the client's own link and death check.
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include "CClientContext.h"
#include "CDeviceRegistry.h"
#include "CLanguage.h"
#include "CMainFrame.h"
#include "CMySQLConfig.h"
#include "CPlayDlg.h"
#include "CPlaybackSource.h"
#include "CTimerListCtrl.h"
#include "CTimerShaftControl.h"
#include "DeskhubProcess.h"
#include "DriveMap.h"
#include "PlaybackPictureChecks.h"
#include "TestCamera.h"
#include "TimeBarScale.h"
#include "UiTestSupport.h"
#include "XvfbDisplay.h"
#include "XvfbSuiteMain.h"

using e2e::Db;
using e2e::DeskhubProcess;
using namespace clientcore;
using namespace std::chrono_literals;

namespace {

std::string g_NoDisplay;                     // why the page is not on an X display
testsupport::XvfbDisplay *g_Xvfb = nullptr;

const int kA = 1, kB = 2;                    // the recorder's cameras
const int kFarServer = 2;                    // the second server's id in the hand-made registry

struct Row {
    std::string name, path, start;
    int type;
};

// The server's rows of a camera's recordings on a day ("YYYY-MM-DD"), of
// one MType unless 0, in start order.
std::vector<Row> ServerRows(int ipc, const std::string &day, int type)
{
    std::string out;
    Db().Sql("SELECT MFileName, MFilePath, MStartDate, MType FROM orvserver.qmrecordfile WHERE MIPCID = " +
                 std::to_string(ipc) + " AND MFileType = 1 AND MStartDate BETWEEN '" + day + " 00:00:00' AND '" +
                 day + " 23:59:59'" + (type ? " AND MType = " + std::to_string(type) : std::string()) +
                 " ORDER BY MStartDate",
             &out);
    std::vector<Row> rows;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<std::string> f;
        std::istringstream cells(line);
        std::string cell;
        while (std::getline(cells, cell, '\t'))
            f.push_back(cell);
        // Batch output escapes backslashes.
        for (std::string &v : f)
            for (size_t p = v.find("\\\\"); p != std::string::npos; p = v.find("\\\\", p + 1))
                v.erase(p, 1);
        if (f.size() == 4)
            rows.push_back({f[0], f[1], f[2], atoi(f[3].c_str())});
    }
    return rows;
}

double ProbedSeconds(const std::string &file)
{
    std::string out;
    testsupport::RunCommand({"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", file},
                            &out, std::chrono::seconds(20));
    return atof(out.c_str());
}

std::string Today()
{
    return QDate::currentDate().toString("yyyy-MM-dd").toStdString();
}

std::shared_ptr<CMySQLConfig> OpenServer(const testsupport::TestDatabase &db, const std::string &key)
{
    auto config = std::make_shared<CMySQLConfig>();
    config->SetPasswordSeal(CPasswordSeal(key));
    return db.OpenConfig(*config, "orvserver") ? config : nullptr;
}

class PlaybackPageE2E : public ::testing::Test {
protected:
    // The recording, the second server and the client's rows, once.
    static void SetUpTestSuite()
    {
        camera_ = new testcam::TestCamera;
        testcam::Options options;
        // Pictures are compared from about the tenth key frame on: the box
        // moves past that, then stands, and the motion recording ends.
        options.stillAfter = 16;
        ASSERT_TRUE(camera_->Start(options)) << camera_->error();
        store_ = new testsupport::TempDir("pbstore");
        keys_ = new testsupport::TempDir("pbkey");
        const std::string e = *store_ / "E";
        mkdir(e.c_str(), 0755);

        // The recorder: A on a recording schedule, B on a motion schedule.
        ASSERT_EQ(0, testsupport::ClearCamerasAndRecordings(Db()));
        ASSERT_EQ(0, Db().Truncate({"orvserver.qmevent", "orvserver.qmaction"}));
        ASSERT_EQ(0, Db().Sql("REPLACE INTO orvserver.qmparam (MName, MValue) VALUES ('MSaveDir', 'E:'), "
                              "('MDirFreeSpace', '100'), ('MAutoDeleteFile', '0'), ('MRecordLength', '1')"));
        for (auto cam : {std::make_pair(kA, "a+b"), std::make_pair(kB, "door")})
            ASSERT_EQ(0, Db().Sql("INSERT INTO orvserver.qmipc (MIPCID, MIPCName, MIPCType, MRTSPURL1, MRTSPURL2, "
                                  "MIPCIP, MUserName, MPassword, MEnable, MProtocol, MIndex) VALUES (" +
                                  std::to_string(cam.first) + ", '" + cam.second + "', 0, " +
                                  testsupport::Quote(camera_->Url(cam.first == kA ? "h264main" : "still")) +
                                  ", '', '127.0.0.1', '', '', 1, 1, -1)"));
        testsupport::AddWeekSchedule(Db(), 1, 1, 0, {kA});
        // Motion (trigger 2) records (action 3) 3 s on, with 3 s before.
        ASSERT_EQ(0, Db().Sql("INSERT INTO orvserver.qmevent (MEventID, MTriggerValue, MActionValue) VALUES (1, 2, 3); "
                              "INSERT INTO orvserver.qmaction (MEventID, MImageNum, MFileDuration, MFilePreSave) "
                              "VALUES (1, 2, 3, 3); "
                              "INSERT INTO orvserver.qmmotion (MIPCID, MBlock, MMotionGap, MLevel) VALUES (2, "
                              "REPEAT('1', 768), 1, 5)"));
        testsupport::AddWeekSchedule(Db(), 2, 0, 1, {kB});
        e2e::FreshServerPort();
        {
            DeskhubProcess recorder;
            ASSERT_TRUE(recorder.Start({{"DESKHUB_DRIVE_E", e}})) << recorder.Log();
            // Meanwhile the second server: its own database and process, one
            // camera of the recorder's camera id, a recording of today written
            // by hand.
            farDb_ = new testsupport::TestDatabase;
            ASSERT_TRUE(farDb_->Start());
            farName_ = "far+1_" + QDate::currentDate().toString("yyyyMMdd").toStdString() + "-030000_4_60.avi";
            ASSERT_EQ(0, farDb_->Sql("INSERT INTO orvserver.qmipc (MIPCID, MIPCName, MIPCType, MRTSPURL1, MIPCIP, "
                                     "MEnable, MProtocol, MIndex) VALUES (1, 'far', 0, " +
                                     testsupport::Quote(camera_->Url("h264sub")) + ", '127.0.0.1', 1, 1, -1); "
                                     "INSERT INTO orvserver.qmrecordfile (MFileType, MFileName, MFilePath, MStartDate, "
                                     "MStopDate, MIPCID, MType) VALUES (1, '" + farName_ + "', 'E:\\\\far.avi', '" +
                                     Today() + " 03:00:00', '" + Today() + " 03:01:00', 1, 4)"));
            testsupport::AddUser(*farDb_, "admin", "pw", 0);
            e2e::FreshServerPort(*farDb_);
            far_ = new DeskhubProcess(*farDb_);
            ASSERT_TRUE(far_->Start()) << far_->Log();

            // B's motion recording is indexed once the box has stood for 3 s.
            ASSERT_TRUE(testsupport::WaitFor(
                [&] {
                    return Db().Scalar("SELECT COUNT(*) FROM orvserver.qmrecordfile WHERE MIPCID = 2 AND MType = 2") !=
                           "0";
                },
                60s))
                << recorder.Log();
            // The stop closes and indexes A's segment.
            EXPECT_EQ(0, recorder.Stop());
        }
        ASSERT_EQ(0, DriveMapSet('E', e));
        ASSERT_GE(ServerRows(kA, Today(), 4).size(), 1u);

        // Copies of A's first recording indexed as motion recordings on two
        // back-dated days.
        const Row first = ServerRows(kA, Today(), 0)[0];
        const std::string local = DriveToLocalPath(first.path);
        std::string start;
        int type = 0;
        ReadRecordFileName(first.name, &start, &type, &length_);
        ASSERT_GT(length_, 0) << first.name;
        for (const char *day : {"20240305", "20240317"}) {
            std::string name = "a+b+1_" + std::string(day) + "-101500_2_" + std::to_string(length_) + ".avi";
            std::string copy = local.substr(0, local.rfind('/') + 1) + name;
            std::ifstream in(local, std::ios::binary);
            std::ofstream(copy, std::ios::binary) << in.rdbuf();
            std::string date = std::string(day).substr(0, 4) + "-" + std::string(day).substr(4, 2) + "-" +
                               std::string(day).substr(6, 2);
            ASSERT_EQ(0, Db().Sql("INSERT INTO orvserver.qmrecordfile (MFileType, MFileName, MFilePath, MDuration, "
                                  "MStartDate, MStopDate, MIPCID, MType) VALUES (1, '" + name + "', " +
                                  testsupport::Quote(LocalToDrivePath(copy)) + ", " + std::to_string(length_) +
                                  ", '" + date + " 10:15:00', '" + date + " 10:16:00', 1, 2)"));
        }

        // The client's database: no servers, groups or backups of earlier runs.
        ASSERT_EQ(0, Db().Truncate({"orvclient.qmnvr", "orvclient.qmnvrchannel", "orvclient.qmgroup",
                                    "orvclient.qmimport", "orvclient.qmrecordfile", "orvclient.qmlog"}));
        ready_ = true;
    }

    static void TearDownTestSuite()
    {
        DriveMapSet('E', "");
        delete far_;
        delete farDb_;
        delete camera_;
        delete keys_;
        delete store_;
    }

    void SetUp() override
    {
        if (!ready_)
            GTEST_SKIP() << "the suite's recording was not made (see its set-up's failure)";
        key_ = *keys_ / "secret.key";
        localDb_.SetPasswordSeal(CPasswordSeal(key_));
        ASSERT_TRUE(Db().OpenConfig(localDb_, "orvclient"));
    }

    // The page over a hand-made registry: the recorder (server 1, channels
    // 11 and 12 for A and B) and the second server (2, channel 21), each
    // read through a handle of its own database.
    std::unique_ptr<clientui::CPlayDlg> MakePage()
    {
        serverDb_ = OpenServer(Db(), key_);
        farServerDb_ = OpenServer(*farDb_, key_);
        EXPECT_TRUE(serverDb_ && farServerDb_);
        registry_.AddGroup(1, "G");
        EXPECT_TRUE(registry_.AddServerToGroupNamed("G", DeviceServer{1, "S", 1}));
        EXPECT_TRUE(registry_.AddServerToGroupNamed("G", DeviceServer{kFarServer, "Far", 1}));
        for (auto ch : {std::make_pair(1, kA), std::make_pair(1, kB), std::make_pair(kFarServer, 1)}) {
            NvrChannelRow channel = {};
            channel.MNvrChannelID = ch.first * 10 + ch.second;
            channel.MNvrIpcID = ch.second;
            channel.MNvrID = ch.first;
            channel.MStatus = 1;
            registry_.AddChannel(channel, 1);
        }
        source_ = std::make_unique<CPlaybackData>(localDb_, registry_, [this](int id, int) {
            return id == 1 ? serverDb_ : id == kFarServer ? farServerDb_ : nullptr;
        });
        auto page = std::make_unique<clientui::CPlayDlg>(*source_, &localDb_, nullptr, program_.path());
        page->move(0, 0);
        page->resize(1298, 700);
        page->show();
        return page;
    }

    static PlayTreeNode *Camera(clientui::CPlayDlg &page, int channel)
    {
        auto found = page.Core().Tree().Find(PlayTreeNode::Camera, channel);
        return found.empty() ? nullptr : found[0];
    }

    // The pane index that shows a camera of the recorder, -1 when none.
    static int PaneOf(clientui::CPlayDlg &page, int ipc, int server = 1)
    {
        for (int i = 0; i < page.Core().PaneCount(); i++) {
            PlayPane *p = page.Core().GetViewByPaneIndex(i);
            if (p && p->m_nIpcID == ipc && p->m_nNvrID == server)
                return i;
        }
        return -1;
    }

    static testcam::TestCamera *camera_;
    static testsupport::TempDir *store_, *keys_;
    static testsupport::TestDatabase *farDb_;
    static DeskhubProcess *far_;
    static std::string farName_;
    static int length_;                  // A's first recording, in seconds
    static bool ready_;                  // the set-up came to its end

    std::string key_;
    CMySQLConfig localDb_;
    std::shared_ptr<CMySQLConfig> serverDb_, farServerDb_;
    CDeviceRegistry registry_;
    std::unique_ptr<CPlaybackData> source_;
    testsupport::TempDir program_{"pbprog"};
};

testcam::TestCamera *PlaybackPageE2E::camera_ = nullptr;
testsupport::TempDir *PlaybackPageE2E::store_ = nullptr;
testsupport::TempDir *PlaybackPageE2E::keys_ = nullptr;
testsupport::TestDatabase *PlaybackPageE2E::farDb_ = nullptr;
DeskhubProcess *PlaybackPageE2E::far_ = nullptr;
std::string PlaybackPageE2E::farName_;
int PlaybackPageE2E::length_ = 0;
bool PlaybackPageE2E::ready_ = false;

} // namespace

TEST_F(PlaybackPageE2E, RowsAreTheServersRecordingsOfEachDayAndType)
{
    auto page = MakePage();
    CPlaybackPage &core = page->Core();
    ASSERT_TRUE(Camera(*page, 11) && Camera(*page, 12) && Camera(*page, 21));
    EXPECT_EQ(Camera(*page, 11)->text, "a+b");
    EXPECT_EQ(Camera(*page, 12)->text, "door");
    EXPECT_EQ(Camera(*page, 21)->text, "far");
    const std::string today = Today();

    // The second server's camera of the same id reads its own database.
    core.Tree().SetCheck(Camera(*page, 21), true);
    core.SearchRecordFiles(0, today, 0);
    ASSERT_EQ(core.Row(0).segments.size(), 1u);
    EXPECT_EQ(core.Row(0).segments[0].name, farName_);
    core.Tree().SetCheck(Camera(*page, 21), false);

    // A and B: two panes, each row exactly its camera's rows of the day and type.
    core.Tree().SetCheck(Camera(*page, 11), true);
    core.Tree().SetCheck(Camera(*page, 12), true);
    struct Case {
        std::string day;
        int fileType;                      // the panel's index: all, motion, schedule
        int mtypeA, mtypeB;                // the rows each shows: -1 none, else of that MType (0 any)
    } cases[] = {
        {today, 0, 0, 0},
        {today, 1, -1, 2},
        {today, 2, 4, -1},
        {"2024-03-05", 1, 2, -1},
        {"2024-03-05", 2, -1, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.day + " type " + std::to_string(c.fileType));
        core.SearchRecordFiles(c.fileType, c.day, 0);
        EXPECT_EQ(core.PaneCount(), 2);
        for (auto cam : {std::make_pair(kA, c.mtypeA), std::make_pair(kB, c.mtypeB)}) {
            const int pane = PaneOf(*page, cam.first);
            ASSERT_GE(pane, 0) << cam.first;
            const std::vector<Row> want =
                cam.second < 0 ? std::vector<Row>() : ServerRows(cam.first, c.day, cam.second);
            const TimeBarRow &row = core.Row(pane);
            EXPECT_FALSE(row.failed);
            ASSERT_EQ(row.segments.size(), want.size()) << "camera " << cam.first;
            for (size_t i = 0; i < want.size(); i++) {
                const RecordFileInfo &s = row.segments[i];
                EXPECT_EQ(s.name, want[i].name);
                EXPECT_EQ(s.path, want[i].path);
                EXPECT_EQ(s.recordType, want[i].type) << s.name;
                const std::string &t = want[i].start;
                EXPECT_EQ(s.start, t.substr(11, 2) + t.substr(14, 2) + t.substr(17, 2)) << s.name;
                if (c.day == today)
                    EXPECT_NEAR(ProbedSeconds(DriveToLocalPath(s.path)), s.duration, 2.0) << s.name;
            }
        }
    }
    // What the recorder made: A only on its schedule, B only on motion.
    EXPECT_GE(ServerRows(kB, today, 2).size(), 1u);
    EXPECT_EQ(ServerRows(kA, today, 0).size(), ServerRows(kA, today, 4).size());
    EXPECT_EQ(ServerRows(kB, today, 0).size(), ServerRows(kB, today, 2).size());
}

TEST_F(PlaybackPageE2E, AClickInASegmentAsksForPlayAtItsTimeAndTheMonthIsMarked)
{
    auto page = MakePage();
    CPlaybackPage &core = page->Core();
    core.Tree().SetCheck(Camera(*page, 11), true);
    core.SearchRecordFiles(1, "2024-03-05", 0);
    page->TimeAxis()->Model().Set(0, 11 * 60);   // 10:00 to 11:00
    page->SyncListToAxis();
    clientui::CTimerListCtrl *list = page->TimeBars();
    const QRect cell = list->BarCell(0);
    int x0 = 0, x1 = 0;
    ASSERT_TRUE(SegmentRange(list->Window(), "101500", length_, cell.width(), &x0, &x1));
    const QPoint mid(cell.left() + (x0 + x1) / 2, cell.center().y());
    core.ClearCalls();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, mid);
    const std::string time = ClockText(SecondAtX(list->Window(), mid.x(), cell.left(), cell.width()));
    EXPECT_EQ(core.Calls(), std::vector<std::string>{"RequestPlay 0 " + time});
    EXPECT_EQ(list->TimeTipAt(mid).toStdString(), time);
    // Six pixels beyond either end: nothing.
    core.ClearCalls();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(cell.left() + x1 - 1 + 6, mid.y()));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(cell.left() + x0 - 6, mid.y()));
    EXPECT_TRUE(core.Calls().empty());

    // Month marks: exactly the two back-dated days of March 2024.
    QString marks;
    bool got = false;
    QObject::connect(&core, &CPlaybackPage::monthMarks, [&](QString m, int) {
        marks = m;
        got = true;
    });
    core.RequestMonthSearch(0, 2024, 3, 31);
    ASSERT_TRUE(uitest::PumpUntil([&] { return got; }, 20000));
    EXPECT_EQ(marks.toStdString(), "0000100000000000100000000000000");
}

// On the display itself: every pixel of each row's middle line is its
// segment's type colour inside the computed range and the cell's colour
// elsewhere, the axis's ticks are white on the panel, and a recording that
// starts on a tick's minute begins at the tick, within a pixel.
TEST_F(PlaybackPageE2E, OnTheDisplaySegmentsAndTicksAreWhereTheScaleSays)
{
    if (!g_NoDisplay.empty())
        GTEST_SKIP() << g_NoDisplay;
    // A backup of today starting on a half hour near the recording: on a
    // major tick at levels 0 and 2.
    const Row a = ServerRows(kA, Today(), 0)[0];
    const int recorded = atoi(a.start.substr(11, 2).c_str()) * 60 + atoi(a.start.substr(14, 2).c_str());
    const int half = recorded / 30 * 30;
    char start[16];
    snprintf(start, sizeof start, "%02d%02d00", half / 60, half % 60);
    const std::string day = QDate::currentDate().toString("yyyyMMdd").toStdString();
    const std::string name = "copy+9_" + day + "-" + start + "_1_600.avi";
    ASSERT_EQ(0, Db().Sql("TRUNCATE orvclient.qmimport; TRUNCATE orvclient.qmrecordfile; "
                          "INSERT INTO orvclient.qmimport (MStartTime, MEndTime, MDevName, MDevID, MImpPath) VALUES "
                          "('" + Today() + "', '" + Today() + "', 'Copy', 9001, '/b'); "
                          "INSERT INTO orvclient.qmrecordfile (MFileType, MFileName, MFilePath, MDuration, "
                          "MStartDate, MStopDate, MIPCID, MType) VALUES (1, '" + name + "', '/b/" + name +
                          "', 600, '" + Today() + " " + std::string(start).substr(0, 2) + ":" +
                          std::string(start).substr(2, 2) + ":00', NULL, 9001, 1)"));
    auto page = MakePage();
    CPlaybackPage &core = page->Core();
    auto spans = core.Tree().Find(PlayTreeNode::Span, 9001);
    ASSERT_EQ(spans.size(), 1u);
    core.Tree().SetCheck(spans[0], true);
    core.Tree().SetCheck(Camera(*page, 11), true);
    core.Tree().SetCheck(Camera(*page, 12), true);
    core.SearchRecordFiles(0, Today(), 0);
    ASSERT_EQ(core.PaneCount(), 4);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
    clientui::CTimerListCtrl *list = page->TimeBars();
    clientui::CTimerShaftControl *axis = page->TimeAxis();
    const int u = axis->Model().MinorSpacing();
    ASSERT_GT(u, 0);

    // The root window once the page's last change is on it.
    std::unique_ptr<testsupport::XwdDump> root;
    const playbacktest::PixelAt onScreen = [&](QWidget *w, const QPoint &p) {
        return root->At(w->mapToGlobal(p));
    };
    auto grab = [&](const std::function<bool()> &shown) {
        return uitest::PumpUntil(
            [&] {
                root.reset(new testsupport::XwdDump(g_Xvfb->Root()));
                return root->valid() && shown();
            },
            10000);
    };
    // The first pixel of a row's middle line with the colour, -1 when none.
    auto firstX = [&](int row, const QColor &colour) {
        const QRect bar = list->BarCell(row);
        for (int x = bar.left(); x < bar.right(); x++)
            if (onScreen(list->viewport(), QPoint(x, bar.center().y())) == colour)
                return list->viewport()->mapToGlobal(QPoint(x, 0)).x();
        return -1;
    };
    const int backupRow = 0;
    ASSERT_EQ(list->RowData(backupRow)->segments.size(), 1u) << "the backup takes pane 0";
    const int rowA = PaneOf(*page, kA);
    ASSERT_GE(rowA, 0);
    const std::string startOfA = a.start.substr(11, 2) + a.start.substr(14, 2) + a.start.substr(17, 2);

    // The display once it shows the list's window (A's colour at its computed
    // centre when A is drawn), checked whole; the backup's tick when its
    // minute is a tick of the level.
    auto check = [&](int level, int drawnAtLeast) {
        const TimeBarWindow window = list->Window();
        const QRect cellA = list->BarCell(rowA);
        int x0 = 0, x1 = 0;
        const bool drawnA = SegmentRange(window, startOfA, length_, cellA.width(), &x0, &x1);
        ASSERT_TRUE(grab([&] {
            return !drawnA || onScreen(list->viewport(), QPoint(cellA.left() + (x0 + x1) / 2, cellA.center().y())) ==
                                  QColor(0, 0, 255);
        }));
        EXPECT_GE(playbacktest::CheckRows(list, 3, onScreen), drawnAtLeast);
        playbacktest::CheckAxisTicks(axis, u, onScreen);
        const int step = StepOfLevel(level);
        // Not shown: a drag at the day's first hour moves the window past it.
        if (half < window.Left() || half >= window.Right() || (half - window.Left()) % step != 0)
            return;
        const int k = (half - window.Left()) / step;
        EXPECT_NEAR(firstX(backupRow, QColor(0, 255, 0)), axis->mapToGlobal(QPoint(68 + 6 * u * k, 0)).x(), 1)
            << "the backup's tick " << k;
    };
    struct Level {
        int level, edge, drawn;
    } levels[] = {{4, 1440, 1},
                  {2, std::min(1440, std::max(360, half + 180)), 3},
                  // A and the backup start inside this half hour; B's file,
                  // some seconds after A's, may start in the next one.
                  {0, std::min(1440, std::max(60, half + 30)), 2}};
    for (const Level &l : levels) {
        SCOPED_TRACE("level " + std::to_string(l.level));
        axis->Model().Set(l.level, l.edge);
        page->SyncListToAxis();
        if (l.level != 4)
            EXPECT_EQ((half - list->Window().Left()) % StepOfLevel(l.level), 0) << "the backup on a tick";
        check(l.level, l.drawn);
    }

    // A drag by two major intervals to the right shows ten minutes earlier
    // (to the left, later, when the hour shown is the day's first).
    SCOPED_TRACE("dragged");
    const int before = axis->Model().RightEdge();
    const int minutes = before - 10 >= 60 ? -10 : 10;
    QTest::mousePress(axis, Qt::LeftButton, {}, QPoint(300, 15));
    QTest::mouseRelease(axis, Qt::LeftButton, {}, QPoint(300 - minutes / 5 * 6 * u, 15));
    ASSERT_EQ(axis->Model().RightEdge(), before + minutes);
    ASSERT_EQ(list->Window().rightEdge, before + minutes);
    // Later than the day's first minutes, the recordings made then are gone.
    check(0, minutes < 0 ? 1 : 0);
}

// On the display: a time report puts the row's cursor icon (a yellow bar with
// a dark edge) twelve seconds before the reported second.
TEST_F(PlaybackPageE2E, TheCursorIconStandsTwelveSecondsBeforeTheReportedTime)
{
    if (!g_NoDisplay.empty())
        GTEST_SKIP() << g_NoDisplay;
    auto page = MakePage();
    CPlaybackPage &core = page->Core();
    core.Tree().SetCheck(Camera(*page, 11), true);
    core.SearchRecordFiles(0, "2024-03-05", 0);
    PlayPane *pane = core.GetViewByPaneIndex(0);
    ASSERT_TRUE(pane && pane->m_nPlayID >= 0);
    page->TimeAxis()->Model().Set(0, 11 * 60);   // 10:00 to 11:00: about 4 s a pixel
    page->SyncListToAxis();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
    clientui::CTimerListCtrl *list = page->TimeBars();
    const int reported = 10 * 3600 + 20 * 60;
    core.OnPlayTimeNotify(16, 0, pane->m_nPlayID, "2024-03-05 10:20:00");
    ASSERT_EQ(core.Row(0).cursorSecond, reported - 12);
    const QRect cell = list->BarCell(0);
    const int expected = CursorX(list->Window(), reported - 12, cell.left(), cell.width());
    ASSERT_NE(expected, CursorX(list->Window(), reported, cell.left(), cell.width())) << "the scale tells them apart";
    // The first pixel of the edge's colour on the row's middle line.
    const QColor edge(60, 60, 0), bar(255, 220, 0);
    int found = -1;
    std::unique_ptr<testsupport::XwdDump> root;
    EXPECT_TRUE(uitest::PumpUntil(
        [&] {
            root.reset(new testsupport::XwdDump(g_Xvfb->Root()));
            if (!root->valid())
                return false;
            found = -1;
            for (int x = cell.left(); x < cell.right() && found < 0; x++)
                if (root->At(list->viewport()->mapToGlobal(QPoint(x, cell.center().y()))) == edge)
                    found = x;
            return found >= 0;
        },
        10000));
    EXPECT_EQ(found, expected);
    EXPECT_EQ(root->At(list->viewport()->mapToGlobal(QPoint(expected + 3, cell.center().y()))), bar);
}

// The page of the program over a frame whose link is logged in to the second
// deskhub: the server stopped (SIGSTOP) is found dead by the link's own
// check, its item shows 5, its camera 2, and the pane that played it stops;
// continued, the link logs in again and the items come back as they were.
TEST_F(PlaybackPageE2E, TheTreeFollowsAServerThatStopsAnsweringAndComesBack)
{
    testsupport::TempDir logs("pblogs");
    CClientContext context(logs.path());
    context.DB().SetPasswordSeal(CPasswordSeal(key_));
    ASSERT_TRUE(Db().OpenConfig(context.DB(), "orvclient"));
    ASSERT_EQ(0, Db().Truncate({"orvclient.qmnvr", "orvclient.qmnvrchannel", "orvclient.qmgroup"}));
    NvrRow row = {};
    snprintf(row.MNvrIP, sizeof row.MNvrIP, "127.0.0.1");
    snprintf(row.MNvrName, sizeof row.MNvrName, "far");
    snprintf(row.MNvrUser, sizeof row.MNvrUser, "admin");
    snprintf(row.MNvrPassword, sizeof row.MNvrPassword, "pw");
    row.MNvrPort = far_->port();
    row.MSqlPort = farDb_->port();
    row.MStatus = 1;
    const int id = context.DB().DBAddNvrInfo(&row);
    ASSERT_GT(id, 0);
    ASSERT_EQ(0, Db().Sql("INSERT INTO orvclient.qmgroup (MNvrGroupName, MNvrIdList, MUserID) VALUES ('G', '" +
                          std::to_string(id) + "', 1)"));
    CMainFrame::Options options;
    options.db.serverPassword = farDb_->password();
    options.link.settings.udpPort = testsupport::FreePort();
    // Five checks of a second without a sign of life from this computer's server.
    options.link.settings.deathChecksLocal = 5;
    CMainFrame frame(context, options);
    frame.Start();
    // A server just added counts as silent for ten checks: one slow to answer
    // the first login is found dead at the first check and comes back at the
    // next login. The page starts once the server has answered and is on line.
    ASSERT_TRUE(testsupport::WaitFor(
        [&] {
            SrvInfo entry;
            return frame.Link().GetSrvInfoByID(id, &entry) && entry.nMissed < 5 && frame.Devices().WaitIdle(100) &&
                   Db().Scalar("SELECT MStatus FROM orvclient.qmnvr WHERE MNvrID = " + std::to_string(id)) == "1";
        },
        20s));
    auto page = std::make_unique<clientui::CPlayDlg>(frame);
    page->show();
    CPlaybackPage &core = page->Core();
    auto server = [&] { return core.Tree().Find(PlayTreeNode::Server, id); };
    ASSERT_EQ(server().size(), 1u);
    ASSERT_EQ(server()[0]->children.size(), 1u) << "the start-up made the camera's channel";
    PlayTreeNode *cam = server()[0]->children[0].get();
    EXPECT_EQ(cam->text, "far");
    EXPECT_EQ(server()[0]->icon, PLAY_ICON_SERVER);
    core.Tree().SetCheck(cam, true);
    core.SearchRecordFiles(0, Today(), 0);
    ASSERT_EQ(PaneOf(*page, 1, id), 0);
    ASSERT_EQ(core.Row(0).segments.size(), 1u);

    ASSERT_EQ(0, kill(far_->pid(), SIGSTOP));
    core.ClearCalls();
    const bool dead = uitest::PumpUntil([&] { return server()[0]->icon == PLAY_ICON_SERVER_OFFLINE; }, 20000);
    kill(far_->pid(), SIGCONT);
    ASSERT_TRUE(dead);
    EXPECT_EQ(server()[0]->children.size(), 1u);
    EXPECT_EQ(server()[0]->children[0].get(), cam);
    EXPECT_EQ(cam->icon, PLAY_ICON_CAMERA_LOST);
    EXPECT_EQ(core.Calls(), std::vector<std::string>{"StopPlay 0"});
    EXPECT_EQ(PaneOf(*page, 1, id), -1);
    EXPECT_TRUE(core.Row(0).segments.empty());

    // Back: the link logs in again; the items are the same ones.
    ASSERT_TRUE(uitest::PumpUntil([&] { return server()[0]->icon == PLAY_ICON_SERVER; }, 20000));
    ASSERT_EQ(server().size(), 1u);
    ASSERT_EQ(server()[0]->children.size(), 1u);
    EXPECT_EQ(server()[0]->children[0].get(), cam);
    EXPECT_TRUE(cam->checked);
    // It searches again as before.
    core.SearchRecordFiles(0, Today(), 0);
    EXPECT_EQ(PaneOf(*page, 1, id), 0);
    EXPECT_EQ(core.Row(0).segments.size(), 1u);
    page.reset();
    frame.Close();
}

int main(int argc, char **argv)
{
    return RunSuiteOnXvfb(argc, argv, g_Xvfb, g_NoDisplay, {"1920x1080x24"});
}
