// The Playback page against the deskhub program: the server records the test
// camera on a schedule, copies of its file are indexed as motion recordings on
// back-dated days, and the page (offscreen, on the client's own database)
// finds exactly the server's rows of each day and type, with lengths that
// the files bear out, marks the days of a month that have rows, and asks
// for play at the time clicked in a segment.
#include <stdlib.h>
#include <signal.h>
#include <sys/stat.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <thread>
#include <string>
#include <vector>

#include <QTest>

#include <gtest/gtest.h>

#include "CDeviceRegistry.h"
#include "CMySQLConfig.h"
#include "CPlayDlg.h"
#include "CPlaybackSource.h"
#include "CTimerListCtrl.h"
#include "CTimerShaftControl.h"
#include "DeskhubProcess.h"
#include "DriveMap.h"
#include "TestCamera.h"
#include "TimeBarScale.h"
#include "UiTestSupport.h"

using e2e::Db;
using e2e::DeskhubProcess;
using namespace clientcore;

namespace {

struct Row {
    std::string name, path, start;
    int type;
};

std::vector<Row> ServerRows(const std::string &day, int type)
{
    std::string out;
    std::string sql = "SELECT MFileName, MFilePath, MStartDate, MType FROM orvserver.qmrecordfile WHERE MIPCID = 1 "
                      "AND MFileType = 1 AND MStartDate BETWEEN '" +
                      day + " 00:00:00' AND '" + day + " 23:59:59'" +
                      (type ? " AND MType = " + std::to_string(type) : std::string()) + " ORDER BY MStartDate";
    Db().Sql(sql, &out);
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

} // namespace

TEST(PlaybackSearchE2E, ThePageFindsTheServersRecordingsOfEachDayAndType)
{
    testcam::TestCamera cam;
    ASSERT_TRUE(cam.Start()) << cam.error();
    testsupport::TempDir store("pbsearch");
    std::string e = store / "E";
    mkdir(e.c_str(), 0755);
    ASSERT_EQ(0, testsupport::ClearCamerasAndRecordings(Db()));
    for (const char *sql : {"REPLACE INTO orvserver.qmparam (MName, MValue) VALUES ('MSaveDir', 'E:')",
                            "REPLACE INTO orvserver.qmparam (MName, MValue) VALUES ('MDirFreeSpace', '100')",
                            "REPLACE INTO orvserver.qmparam (MName, MValue) VALUES ('MAutoDeleteFile', '0')",
                            "REPLACE INTO orvserver.qmparam (MName, MValue) VALUES ('MRecordLength', '1')"})
        ASSERT_EQ(0, Db().Sql(sql));
    ASSERT_EQ(0, Db().Sql("INSERT INTO orvserver.qmipc (MIPCID, MIPCName, MIPCType, MRTSPURL1, MRTSPURL2, MIPCIP, "
                          "MUserName, MPassword, MEnable, MProtocol, MIndex) VALUES (1, 'a+b', 0, '" +
                          cam.Url("h264main") + "', '', '127.0.0.1', '', '', 1, 1, -1)"));
    testsupport::AddWeekSchedule(Db(), 1, 1, 0, {1});
    e2e::FreshServerPort();
    {
        DeskhubProcess recorder;
        ASSERT_TRUE(recorder.Start({{"DESKHUB_DRIVE_E", e}})) << recorder.Log();
        ASSERT_TRUE(testsupport::WaitFor(
            [&] { return Db().Scalar("SELECT MIsConnected FROM orvserver.qmipc WHERE MIPCID = 1") == "1"; },
            std::chrono::seconds(30)))
            << recorder.Log();
        sleep(8);
        EXPECT_EQ(0, recorder.Stop());
    }
    const std::string today = Today();
    std::vector<Row> recorded = ServerRows(today, 0);
    ASSERT_GE(recorded.size(), 1u) << "the stop closes and indexes the segment";
    ASSERT_EQ(0, DriveMapSet('E', e));

    // Copies of the recording indexed as motion recordings on two back-dated days.
    const std::string local = DriveToLocalPath(recorded[0].path);
    std::string start;
    int type = 0, length = 0;
    ReadRecordFileName(recorded[0].name, &start, &type, &length);
    ASSERT_GT(length, 0) << recorded[0].name;
    for (const char *day : {"20240305", "20240317"}) {
        std::string name = "a+b+1_" + std::string(day) + "-101500_2_" + std::to_string(length) + ".avi";
        std::string copy = local.substr(0, local.rfind('/') + 1) + name;
        std::ifstream in(local, std::ios::binary);
        std::ofstream(copy, std::ios::binary) << in.rdbuf();
        std::string date = std::string(day).substr(0, 4) + "-" + std::string(day).substr(4, 2) + "-" +
                           std::string(day).substr(6, 2);
        ASSERT_EQ(0, Db().Sql("INSERT INTO orvserver.qmrecordfile (MFileType, MFileName, MFilePath, MDuration, "
                              "MStartDate, MStopDate, MIPCID, MType) VALUES (1, '" + name + "', " +
                              testsupport::Quote(LocalToDrivePath(copy)) + ", " + std::to_string(length) + ", '" + date +
                              " 10:15:00', '" + date + " 10:16:00', 1, 2)"));
    }

    // The client: its own database, the server's through a shared handle.
    testsupport::TempDir keys("pbkey");
    CMySQLConfig localDb;
    localDb.SetPasswordSeal(CPasswordSeal(keys.path() + "/secret.key"));
    ASSERT_TRUE(Db().OpenConfig(localDb, "orvclient"));
    auto serverDb = std::make_shared<CMySQLConfig>();
    serverDb->SetPasswordSeal(CPasswordSeal(keys.path() + "/secret.key"));
    ASSERT_TRUE(Db().OpenConfig(*serverDb, "orvserver"));
    // A second server on a database of its own, with a camera of the same id.
    testsupport::TestDatabase farDb;
    ASSERT_TRUE(farDb.Start());
    const std::string farName = "far+1_" + QDate::currentDate().toString("yyyyMMdd").toStdString() + "-030000_4_60.avi";
    ASSERT_EQ(0, farDb.Sql("INSERT INTO orvserver.qmipc (MIPCID, MIPCName, MEnable) VALUES (1, 'far', 1); "
                           "INSERT INTO orvserver.qmrecordfile (MFileType, MFileName, MFilePath, MStartDate, "
                           "MStopDate, MIPCID, MType) VALUES (1, '" + farName + "', 'E:\\\\far.avi', '" + today +
                           " 03:00:00', '" + today + " 03:01:00', 1, 4)"));
    auto farServer = std::make_shared<CMySQLConfig>();
    farServer->SetPasswordSeal(CPasswordSeal(keys.path() + "/secret.key"));
    ASSERT_TRUE(farDb.OpenConfig(*farServer, "orvserver"));

    CDeviceRegistry registry;
    registry.AddGroup(1, "G");
    ASSERT_TRUE(registry.AddServerToGroupNamed("G", DeviceServer{1, "S", 1}));
    ASSERT_TRUE(registry.AddServerToGroupNamed("G", DeviceServer{2, "Far", 1}));
    for (int server : {1, 2}) {
        NvrChannelRow channel = {};
        channel.MNvrChannelID = server * 10 + 1;
        channel.MNvrIpcID = 1;
        channel.MNvrID = server;
        channel.MStatus = 1;
        registry.AddChannel(channel, 1);
    }
    CPlaybackData source(localDb, registry, [&](int id, int) {
        return id == 1 ? serverDb : id == 2 ? farServer : nullptr;
    });
    testsupport::TempDir program("pbprog");
    auto page = std::make_unique<clientui::CPlayDlg>(source, &localDb, nullptr, program.path());
    page->resize(1298, 700);
    page->show();
    CPlaybackPage &core = page->Core();
    auto cams = core.Tree().Find(PlayTreeNode::Camera, 11);
    ASSERT_EQ(cams.size(), 1u);
    EXPECT_EQ(cams[0]->text, "a+b");
    core.Tree().SetCheck(cams[0], true);

    // Both servers' cameras: two panes, each reading its own server's rows.
    auto far = core.Tree().Find(PlayTreeNode::Camera, 21);
    ASSERT_EQ(far.size(), 1u);
    EXPECT_EQ(far[0]->text, "far");
    core.Tree().SetCheck(far[0], true);
    core.SearchRecordFiles(0, today, 0);
    EXPECT_EQ(core.PaneCount(), 2);
    ASSERT_EQ(core.Row(1).segments.size(), 1u);
    EXPECT_EQ(core.Row(1).segments[0].name, farName);
    EXPECT_EQ(core.Row(0).segments.size(), recorded.size());
    core.Tree().SetCheck(far[0], false);

    // Each day and type: the row holds exactly the server's rows, in order.
    struct Case {
        std::string day;
        int fileType, mtype;
    } cases[] = {{today, 0, 0}, {today, 2, 4}, {today, 1, 2}, {"2024-03-05", 1, 2}, {"2024-03-05", 2, 4}};
    for (const Case &c : cases) {
        core.SearchRecordFiles(c.fileType, c.day, 0);
        std::vector<Row> want = ServerRows(c.day, c.mtype);
        const TimeBarRow &row = core.Row(0);
        EXPECT_FALSE(row.failed);
        ASSERT_EQ(row.segments.size(), want.size()) << c.day << " " << c.fileType;
        for (size_t i = 0; i < want.size(); i++) {
            const RecordFileInfo &s = row.segments[i];
            EXPECT_EQ(s.name, want[i].name);
            EXPECT_EQ(s.path, want[i].path);
            EXPECT_EQ(s.recordType, want[i].type) << s.name;
            std::string hhmmss = want[i].start.substr(11, 2) + want[i].start.substr(14, 2) + want[i].start.substr(17, 2);
            EXPECT_EQ(s.start, hhmmss) << s.name;
            if (c.day == today) {
                double probed = ProbedSeconds(DriveToLocalPath(s.path));
                EXPECT_NEAR(probed, s.duration, 2.0) << s.name;
            }
        }
    }
    // "Schedule" today is every row the server recorded (its type 4).
    core.SearchRecordFiles(2, today, 0);
    EXPECT_EQ(core.Row(0).segments.size(), recorded.size());

    // A click in the segment asks for play at its time.
    core.SearchRecordFiles(1, "2024-03-05", 0);
    page->TimeAxis()->Model().Set(0, 11 * 60);   // 10:00 to 11:00
    page->SyncListToAxis();
    clientui::CTimerListCtrl *list = page->TimeBars();
    QRect cell = list->BarCell(0);
    int x0 = 0, x1 = 0;
    ASSERT_TRUE(SegmentRange(list->Window(), "101500", length, cell.width(), &x0, &x1));
    QPoint mid(cell.left() + (x0 + x1) / 2, cell.center().y());
    core.ClearCalls();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, mid);
    EXPECT_EQ(core.Calls(), std::vector<std::string>{"RequestPlay 0 " + ClockText(SecondAtX(list->Window(), mid.x(),
                                                                                           cell.left(),
                                                                                           cell.width()))});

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
    page.reset();
    DriveMapSet('E', "");
}

// A month search that reads from a server whose database stopped answering:
// closing the page ends once the read in hand times out (5 s), and leaves no
// thread behind: the stopped search neither connects again for that read nor
// asks the other days.
TEST(PlaybackSearchE2E, ClosingWhileTheMonthSearchWaitsOnAStoppedDatabase)
{
    testsupport::TestDatabase stalled;
    ASSERT_TRUE(stalled.Start());
    ASSERT_EQ(0, stalled.Sql("INSERT INTO orvserver.qmipc (MIPCID, MIPCName, MEnable) VALUES (1, 'cam', 1)"));
    testsupport::TempDir keys("pbkey");
    auto serverDb = std::make_shared<CMySQLConfig>();
    serverDb->SetPasswordSeal(CPasswordSeal(keys.path() + "/secret.key"));
    ASSERT_TRUE(stalled.OpenConfig(*serverDb, "orvserver"));
    CDeviceRegistry registry;
    registry.AddGroup(1, "G");
    ASSERT_TRUE(registry.AddServerToGroupNamed("G", DeviceServer{1, "S", 1}));
    NvrChannelRow channel = {};
    channel.MNvrChannelID = 11;
    channel.MNvrIpcID = 1;
    channel.MNvrID = 1;
    channel.MStatus = 1;
    registry.AddChannel(channel, 1);
    // No backups and no settings here: the client's own database stays shut.
    CMySQLConfig localDb;
    CPlaybackData source(localDb, registry, [&](int id, int) { return id == 1 ? serverDb : nullptr; });
    testsupport::TempDir program("pbprog");
    auto page = std::make_unique<clientui::CPlayDlg>(source, nullptr, nullptr, program.path());
    page->Core().Tree().SetCheck(page->Core().Tree().Find(PlayTreeNode::Camera, 11)[0], true);

    ASSERT_EQ(0, kill(stalled.pid(), SIGSTOP));
    page->Core().RequestMonthSearch(0, 2024, 3, 31);
    ASSERT_TRUE(testsupport::WaitFor([&] { return page->Core().MonthQueries() == 1; }, std::chrono::seconds(3)));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    auto t0 = std::chrono::steady_clock::now();
    page->Core().Close();
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
    kill(stalled.pid(), SIGCONT);
    EXPECT_FALSE(page->Core().ThreadsRunning());
    EXPECT_LT(ms, 5000 + 1000);
    page.reset();
}
