// The Playback page's play requests and streams against an in-memory source,
// a recording link and fake playback cameras: what goes to the servers, when
// the check opens and closes, the back-off on a stepped clock, and the pane
// clock. The real server and streams are the end-to-end suite's.
#include <string.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <QCoreApplication>

#include <gtest/gtest.h>

#include "CCameraCtrl.h"
#include "CPlaybackPage.h"
#include "ClientProtocol.h"
#include "FakePlayCameras.h"
#include "PlaybackFakeSource.h"
#include "StreamUrls.h"
#include "TestSupport.h"

using namespace clientcore;

namespace {

const char kDay[] = "2024-03-05";

struct Sent {
    int code, server;
    Datagram d;
    int At(int offset) const { return GetInt(d.data(), int(d.size()), offset); }
};

class PlaybackRequestsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        static int argc = 1;
        static char name[] = "clientcore_tests";
        static char *argv[] = {name, nullptr};
        if (!QCoreApplication::instance())
            new QCoreApplication(argc, argv);
    }
    void SetUp() override
    {
        src.AddServer(1, "S1");
        src.AddServer(2, "S2");
        NvrRow &row = src.servers[1].row;
        row.MNvrID = 1;
        row.MRtspPort = 8554;
        strcpy(row.MNvrUser, "admin");
        strcpy(row.MNvrPassword, "p@ss");
        strcpy(row.MNvrIP, "127.0.0.1");
        for (int i = 1; i <= 5; i++)
            src.AddCamera(1, i, "cam" + std::to_string(i));
        src.AddCamera(2, 1, "far");
        src.AddGroup(1, "G1", {1, 2});
        src.cameras[{1, 2}].MProtocol = 1;
        src.AddImport(7, 9001, "Backup", "/backups/b1");
        src.AddBackupRecord(9001, "2024-03-05 10:00:00", "2024-03-05 10:10:00", "b+1_20240305-100000_1_600.avi");
        src.AddBackupRecord(9001, "2024-03-05 10:20:00", "2024-03-05 10:30:00", "b+1_20240305-102000_1_600.avi");
        src.AddBackupRecord(9001, "2024-03-05 11:01:00", "2024-03-05 11:10:00", "b+1_20240305-110100_1_600.avi");
        PlaybackLink link;
        auto record = [this](int code) {
            return [this, code](int server, const Datagram &d) {
                sent.push_back({code, server, d});
                return 0;
            };
        };
        link.sendPlay = record(70);
        link.sendSyncPlay = record(71);
        link.sendCtrl = record(74);
        page.SetPlayback(link, &cams);
        page.SetCheckClock([this] { return now; }, false);
        page.Tree().Build("Local File");
        page.PositionControls(0);
    }
    void TearDown() override { page.Close(); }

    // Ticks the cameras (server, ipc) and searches the day.
    void Search(std::vector<std::pair<int, int>> shown, bool sync = false)
    {
        page.SetSyncMode(sync);
        for (auto c : shown)
            page.Tree().SetCheck(page.Tree().Find(PlayTreeNode::Camera, c.first * 100 + c.second)[0], true);
        page.SearchRecordFiles(0, kDay, 0);
    }
    void Events() { QCoreApplication::sendPostedEvents(); }
    // One second of the check clock, the openers done and their results handled.
    void Second()
    {
        now += std::chrono::seconds(1);
        page.CheckPass();
        ASSERT_TRUE(page.WaitOpeners(5000));
        Events();
    }
    std::vector<Sent> Of(int code)
    {
        std::vector<Sent> out;
        for (const Sent &s : sent)
            if (s.code == code)
                out.push_back(s);
        return out;
    }

    PlaybackFakeSource src;
    FakePlayCameras cams;
    CPlaybackPage page{src, nullptr};
    std::vector<Sent> sent;
    std::chrono::steady_clock::time_point now{std::chrono::seconds(1000)};
};

TEST_F(PlaybackRequestsTest, AClickRequestsTheRowsPaneAndASecondClickSeeks)
{
    Search({{1, 1}});
    PlayPane *pane = page.GetViewByPaneIndex(0);
    ASSERT_TRUE(pane);
    ASSERT_EQ(pane->m_nPlayID, 0);
    page.RequestPlay(0, "10:15:30");
    auto play = Of(70);
    ASSERT_EQ(play.size(), 1u);
    EXPECT_EQ(play[0].server, 1);
    EXPECT_STREQ((const char *)play[0].d.data() + off::OP_TIME, "2024-03-05 10:15:30");
    EXPECT_EQ(play[0].At(off::OP_IPCID), 1);
    EXPECT_EQ(play[0].At(off::OP_VIEW), 0);
    EXPECT_EQ(cams.adds, 1);
    EXPECT_TRUE(pane->m_bPlaying);

    // The reply: the URL, opened at once by the check (no second of the clock).
    page.BuildPlayUrl(1, 3, 0, 0);
    EXPECT_EQ(pane->m_szPlayUrl, "rtsp://admin:p%40ss@127.0.0.1:8554/single3");
    page.CheckPass();
    ASSERT_TRUE(page.WaitOpeners(5000));
    ASSERT_EQ(cams.Opens(), 1u);
    EXPECT_EQ(cams.opens[0].second, pane->m_szPlayUrl);

    // A second click: a new 70 with the same id, the same camera object;
    // the same session's URL is not opened again.
    page.RequestPlay(0, "10:20:00");
    EXPECT_EQ(Of(70).size(), 2u);
    EXPECT_EQ(Of(70)[1].At(off::OP_VIEW), 0);
    EXPECT_EQ(cams.adds, 1);
    page.BuildPlayUrl(1, 3, 0, 0);
    for (int i = 0; i < 3; i++)
        Second();
    EXPECT_EQ(cams.Opens(), 1u);
    EXPECT_EQ(page.CameraIds(), std::vector<int>{0});
}

TEST_F(PlaybackRequestsTest, PlaybackUrlsKeepTheAccountWholeAndLogWithoutIt)
{
    NvrRow server;
    memset(&server, 0, sizeof server);
    server.MRtspPort = 554;
    strcpy(server.MNvrUser, "op@site");
    strcpy(server.MNvrPassword, "@:/#?%'\\");
    struct Case {
        int protocol, sync, session;
        const char *url, *log;
    } cases[] = {
        {0, 0, 2, "rtsp://op%40site:%40%3A%2F%23%3F%25%27%5C@10.1.2.3:554/single2", "rtsp://10.1.2.3:554/single2"},
        {1, 1, 0, "rtsp://op%40site:%40%3A%2F%23%3F%25%27%5C@10.1.2.3:554/sync0?tcp", "rtsp://10.1.2.3:554/sync0?tcp"},
    };
    for (const Case &c : cases) {
        StreamUrl u = FormatPlaybackUrl("10.1.2.3", server, c.protocol, c.sync, c.session);
        EXPECT_EQ(u.url, c.url);
        EXPECT_EQ(u.logUrl, c.log);
    }
    strcpy(server.MNvrPassword, "");
    EXPECT_EQ(FormatPlaybackUrl("h", server, 0, 0, 1).url, "rtsp://op%40site:@h:554/single1");
    EXPECT_TRUE(FormatPlaybackUrl("", server, 0, 0, 1).Empty());
    EXPECT_TRUE(FormatPlaybackUrl("h", server, 0, 0, -1).Empty());
}

TEST_F(PlaybackRequestsTest, BackOffOnASteppedClockForPlaybackIdZero)
{
    Search({{1, 1}});
    cams.fail = true;
    page.RequestPlay(0, "10:15:30");
    page.BuildPlayUrl(1, 1, 0, 0);
    // The URL's own open, at once.
    page.CheckPass();
    ASSERT_TRUE(page.WaitOpeners(5000));
    Events();
    ASSERT_EQ(cams.Opens(), 1u);
    // Then the schedule, counted from the first check after the failure.
    std::vector<int> at;
    for (int t = 0; t <= 1215; t++) {
        size_t before = cams.Opens();
        Second();
        if (cams.Opens() > before)
            at.push_back(t);
    }
    EXPECT_EQ(at, (std::vector<int>{0, 1, 4, 9, 19, 49, 109, 469, 1189, 1200, 1201, 1202, 1205, 1210}));
    // Opens work again: the entry goes, the pane plays.
    cams.fail = false;
    page.BuildPlayUrl(1, 1, 0, 0);
    Second();
    EXPECT_EQ(page.RetryCount(0), 0);
}

TEST_F(PlaybackRequestsTest, StopAndClickAgainBeforeTheCloseKeepsOneLiveCamera)
{
    Search({{1, 1}});
    for (int i = 0; i < 200; i++) {
        page.RequestPlay(0, "10:15:30");
        page.BuildPlayUrl(1, i, 0, 0);
        page.CheckPass();
        ASSERT_TRUE(page.WaitOpeners(5000));
        Events();
        page.StopPlayBackView(0);
        // Every other round the check passes between stop and click.
        if (i % 2)
            page.CheckPass();
        page.RequestPlay(0, "10:16:00");
        page.BuildPlayUrl(1, 1000 + i, 0, 0);
        page.CheckPass();
        ASSERT_TRUE(page.WaitOpeners(5000));
        Events();
        ASSERT_EQ(page.CameraIds(), std::vector<int>{0}) << i;
        ASSERT_TRUE(cams.IsOpen(0)) << i;
        ASSERT_EQ(cams.opens.back().second, "rtsp://admin:p%40ss@127.0.0.1:8554/single" + std::to_string(1000 + i));
        page.StopPlayBackView(0);
        page.CheckPass();
        ASSERT_TRUE(page.CameraIds().empty()) << i;
    }
    // Two stops queued for one id: the second cannot take a newer object.
    page.RequestPlay(0, "10:15:30");
    page.StopPlayBackView(0);
    page.StopPlayBackView(0);
    page.RequestPlay(0, "10:15:30");
    page.CheckPass();
    page.CheckPass();
    EXPECT_EQ(page.CameraIds(), std::vector<int>{0});
}

TEST_F(PlaybackRequestsTest, AStopOrTheCloseEndsAnOpenThatHangs)
{
    // Two panes whose server takes the connection and never answers.
    Search({{1, 1}, {1, 2}});
    cams.hang = true;
    for (int row : {0, 1}) {
        page.RequestPlay(row, "10:15:30");
        page.BuildPlayUrl(1, row, page.GetViewByPaneIndex(row)->m_nPlayID, 0);
    }
    page.CheckPass();
    ASSERT_TRUE(testsupport::WaitFor([&] { return cams.Opens() == 2; }, std::chrono::seconds(5)));
    auto timed = [](const std::function<void()> &f) {
        const auto t0 = std::chrono::steady_clock::now();
        f();
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
    };
    // A stop: its open gives up, the close that follows does not wait for it.
    const int stopped = page.GetViewByPaneIndex(0)->m_nPlayID;
    EXPECT_LT(timed([&] {
        page.StopPlayBackView(stopped);
        page.CheckPass();
    }), 1000);
    EXPECT_EQ(page.CameraIds(), std::vector<int>{page.GetViewByPaneIndex(1)->m_nPlayID});
    // Clicked again: a new object that opens (and hangs) again.
    page.RequestPlay(0, "10:15:30");
    page.BuildPlayUrl(1, 5, stopped, 0);
    page.CheckPass();
    ASSERT_TRUE(testsupport::WaitFor([&] { return cams.Opens() == 3; }, std::chrono::seconds(5)));
    // The page's close ends both opens at once.
    EXPECT_LT(timed([&] { page.Close(); }), 1000);
    EXPECT_TRUE(cams.Ids().empty());
}

TEST_F(PlaybackRequestsTest, APausedStreamIsLeftAloneAndPlayReopensItAtOnce)
{
    Search({{1, 1}});
    page.RequestPlay(0, "10:15:30");
    page.BuildPlayUrl(1, 1, 0, 0);
    Second();
    ASSERT_EQ(cams.Opens(), 1u);
    PlayPane *pane = page.GetViewByPaneIndex(0);
    struct Case {
        const char *how;
        std::function<void()> pause;
    } cases[] = {
        {"pause", [&] { page.PaneControl(pane, 1); }},
        {"step", [&] { page.PaneControl(pane, 14); }},
        {"reported", [&] { page.OnPlayTimeNotify(0, 0, 0, "2024-03-05 10:15:33"); }},
    };
    for (const Case &c : cases) {
        const size_t opens = cams.Opens();
        c.pause();
        cams.End(0);   // the reader's deadline ended it
        for (int i = 0; i < 30; i++)
            Second();
        EXPECT_EQ(cams.Opens(), opens) << c.how;
        page.PaneControl(pane, 0);
        page.CheckPass();
        ASSERT_TRUE(page.WaitOpeners(5000));
        EXPECT_EQ(cams.Opens(), opens + 1) << c.how;
    }
    EXPECT_EQ(Of(74).size(), 5u);
}

TEST_F(PlaybackRequestsTest, SynchronisedPanesShareOneRequestAndEachServerGetsEachOperationOnce)
{
    src.AddCamera(2, 2, "far2");
    Search({{1, 1}, {1, 2}, {2, 1}, {1, 3}}, true);
    ASSERT_EQ(page.PaneCount(), 4);
    page.RequestPlay(1, "10:00:00");
    auto sync = Of(71);
    ASSERT_EQ(sync.size(), 1u);
    ASSERT_EQ(Of(70).size(), 0u);
    EXPECT_EQ(sync[0].server, 1);
    EXPECT_EQ(sync[0].At(off::SP_COUNT), 3) << "the other server's camera is not played";
    std::vector<std::pair<int, int>> pairs;
    for (int i = 0; i < 4; i++)
        pairs.push_back({sync[0].At(off::SP_ENTRIES + 8 * i), sync[0].At(off::SP_ENTRIES + 8 * i + 4)});
    EXPECT_EQ(pairs, (std::vector<std::pair<int, int>>{{1, 0}, {2, 1}, {3, 2}, {0, 0}}));
    EXPECT_STREQ((const char *)sync[0].d.data() + off::SP_TIME, "2024-03-05 10:00:00");
    page.BuildPlayUrl(1, 5, 1, 1);
    EXPECT_EQ(page.GetViewByPaneIndex(1)->m_szPlayUrl, "rtsp://admin:p%40ss@127.0.0.1:8554/sync5?tcp");

    // The control bar: once per server of the panes.
    for (int op : {1, 14, 0, 10}) {
        sent.clear();
        page.ControlAll(op);
        auto ctrl = Of(74);
        ASSERT_EQ(ctrl.size(), 2u) << op;
        for (const Sent &s : ctrl) {
            EXPECT_EQ(s.At(off::PC_SYNC), 1);
            EXPECT_EQ(s.At(off::PC_VIEW), 0);
            EXPECT_EQ(s.At(off::PC_ACTION), op);
        }
        EXPECT_NE(ctrl[0].server, ctrl[1].server);
    }
    // A report of the synchronised players reaches every server pane of ids 0..3.
    page.OnPlayTimeNotify(16, 1, 0, "2024-03-05 10:00:07");
    for (int i : {0, 1, 2, 3})
        EXPECT_EQ(page.Row(i).cursorSecond, 36007 - 12) << i;
}

TEST_F(PlaybackRequestsTest, ATimeReportMakesALateStreamsCheckDue)
{
    Search({{1, 1}, {1, 2}}, true);
    page.RequestPlay(0, "10:00:00");
    page.BuildPlayUrl(1, 0, 0, 1);
    page.BuildPlayUrl(1, 1, 1, 1);
    cams.fail = true;
    Second();
    for (int i = 0; i < 30; i++)
        Second();
    const size_t opens = cams.Opens();
    // Not due on the back-off (count 30ish), but a report names the pane.
    cams.fail = false;
    page.OnPlayTimeNotify(16, 1, 0, "2024-03-05 10:00:31");
    Second();
    EXPECT_EQ(cams.Opens(), opens + 2);
    EXPECT_TRUE(cams.IsOpen(0));
    EXPECT_TRUE(cams.IsOpen(1));
    // Open streams: a report tries nothing.
    page.OnPlayTimeNotify(16, 1, 0, "2024-03-05 10:00:34");
    Second();
    EXPECT_EQ(cams.Opens(), opens + 2);
}

TEST_F(PlaybackRequestsTest, RepliesAndReportsThatNameNoPaneOrNoTimeAreIgnored)
{
    Search({{1, 1}});
    page.RequestPlay(0, "10:15:30");
    PlayPane *pane = page.GetViewByPaneIndex(0);
    page.OnPlayTimeNotify(16, 0, 0, "2024-03-05 10:15:30");
    ASSERT_EQ(pane->clock.Seconds(), 10 * 3600 + 15 * 60 + 30);
    for (int id : {-1, 1, 16, 1000})
        page.BuildPlayUrl(1, 2, id, 0);
    page.BuildPlayUrl(2, 2, 0, 0);   // another server's reply
    EXPECT_TRUE(pane->m_szPlayUrl.empty());
    struct Case {
        int speed, id;
        const char *time;
    } cases[] = {{16, 0, "2024-03-05 25:00:00"}, {16, 0, "2024-02-30 10:00:00"}, {16, 0, "garbage"},
                 {-2, 0, "2024-03-05 11:00:00"}, {16, 16, "2024-03-05 11:00:00"}, {16, -1, "2024-03-05 11:00:00"},
                 {16, 3, "2024-03-05 11:00:00"}};
    for (const Case &c : cases) {
        page.OnPlayTimeNotify(c.speed, 0, c.id, c.time);
        EXPECT_EQ(pane->clock.Seconds(), 36930) << c.time;
        EXPECT_TRUE(pane->m_bPlaying);
    }
    // Speed -1 ends that pane's playback.
    page.OnPlayTimeNotify(-1, 0, 0, "2024-03-05 10:15:40");
    EXPECT_FALSE(pane->m_bPlaying);
    EXPECT_EQ(page.Row(0).cursorShown, 0);
    // A click outside a time does nothing.
    sent.clear();
    page.RequestPlay(0, "99:99:99");
    EXPECT_TRUE(sent.empty());
}

TEST_F(PlaybackRequestsTest, HiddenPanesAreStoppedToo)
{
    Search({{1, 1}, {1, 2}, {1, 3}, {1, 4}, {1, 5}});
    ASSERT_EQ(page.PaneCount(), 6);
    page.RequestPlay(4, "10:00:00");
    PlayPane *fifth = page.GetViewByPaneIndex(4);
    ASSERT_TRUE(fifth && fifth->m_bPlaying);
    const int id = fifth->m_nPlayID;
    // Four panes: the fifth is kept outside the layout, still playing.
    page.SetPaneCount(4);
    page.PositionControls(0);
    ASSERT_EQ(std::count(page.ViewList().begin(), page.ViewList().end(), fifth), 0);
    page.StopPlayBackView(id);
    EXPECT_FALSE(fifth->m_bPlaying);
    page.CheckPass();
    EXPECT_TRUE(page.CameraIds().empty());

    // Playing again outside the layout: a new search ends its server player.
    page.SetPaneCount(6);
    page.PositionControls(0);
    page.RequestPlay(fifth->m_nViewIndex, "10:00:00");
    ASSERT_TRUE(fifth->m_bPlaying);
    page.SetPaneCount(4);
    page.PositionControls(0);
    sent.clear();
    page.SearchRecordFiles(0, kDay, 1);
    bool stopped = false;
    for (const Sent &s : Of(74))
        stopped = stopped || (s.At(off::PC_VIEW) == id && s.At(off::PC_ACTION) == 2);
    EXPECT_TRUE(stopped);
    page.CheckPass();
    for (int live : page.CameraIds())
        EXPECT_NE(live, id);
}

TEST_F(PlaybackRequestsTest, BackupFilesPlayFromTheirOffsetAndMoveOnWithin30Minutes)
{
    src.records[{0, 9001}].front().MType = 1;
    page.Tree().Build("Local File");
    PlayTreeNode *backup = nullptr;
    for (const auto &root : page.Tree().Roots())
        if (root->kind == PlayTreeNode::LocalRoot)
            for (const auto &b : root->children)
                for (const auto &s : b->children)
                    backup = s.get();
    ASSERT_TRUE(backup);
    page.Tree().SetCheck(backup, true);
    page.SearchRecordFiles(0, kDay, 0);
    PlayPane *pane = page.GetViewByPaneIndex(0);
    ASSERT_TRUE(pane && pane->m_nPlayMode == 1);
    CCameraCtrl tile(0);
    pane->tile = &tile;
    struct Case {
        const char *time;
        std::string call;
    } cases[] = {
        {"10:00:03", "PlayLocalFile 0 b+1_20240305-100000_1_600.avi 0"},     // under 5 s: the start
        {"10:02:07", "PlayLocalFile 0 b+1_20240305-100000_1_600.avi 127"},
        {"10:15:00", "PlayLocalFile 0 b+1_20240305-102000_1_600.avi 0"},     // the next within 5 minutes
    };
    for (const Case &c : cases) {
        page.ClearCalls();
        page.RequestPlay(0, c.time);
        ASSERT_GE(page.Calls().size(), 2u);
        EXPECT_EQ(page.Calls()[1], c.call) << c.time;
    }
    page.ClearCalls();
    page.RequestPlay(0, "10:12:00");   // nothing within 5 minutes
    EXPECT_EQ(page.Calls().size(), 1u);

    // The file ends (the tile has no player: finished): the next record
    // within 30 minutes of its stop, then nothing over a 31-minute gap.
    page.RequestPlay(0, "10:05:00");
    page.ClearCalls();
    Second();
    EXPECT_EQ(page.Calls(), std::vector<std::string>{"PlayLocalFile 0 b+1_20240305-102000_1_600.avi 0"});
    EXPECT_EQ(pane->clock.Seconds(), 10 * 3600 + 20 * 60);
    page.ClearCalls();
    Second();
    EXPECT_EQ(page.Calls(), std::vector<std::string>{"LocalEnd 0"});
    EXPECT_FALSE(pane->m_bPlaying);
    page.ClearCalls();
    Second();
    EXPECT_TRUE(page.Calls().empty());
    pane->tile = nullptr;
}

TEST(PaneClock, ServerAndLocalClocks)
{
    PaneClock c;
    c.Set("2024-03-05", 3600, 16);
    EXPECT_EQ(c.PeriodMs(), 1000);
    EXPECT_EQ(c.Tick(false, -2), "2024-03-05 01:00:00");
    EXPECT_EQ(c.Tick(false, -2), "2024-03-05 01:00:01");
    c.Set("2024-03-05", 3600, 32);
    EXPECT_EQ(c.PeriodMs(), 500);
    // Speed 0: running, not armed; another speed arms it.
    PaneClock p;
    p.Set("d", 10, 0);
    EXPECT_TRUE(p.Running());
    EXPECT_EQ(p.PeriodMs(), 0);
    p.Set("d", 10, 16);
    EXPECT_EQ(p.PeriodMs(), 1000);
    p.Stop();
    EXPECT_EQ(p.PeriodMs(), 0);
    EXPECT_TRUE(p.Running());
    p.Reset();
    EXPECT_FALSE(p.Running());
    EXPECT_EQ(p.Speed(), 1);

    // A local file: start second plus the position; after its end the clock
    // counts on from the last position, not from the file's start.
    PaneClock l;
    l.Set("2024-03-05", 36000, 16);
    EXPECT_EQ(l.Tick(true, 0), "2024-03-05 10:00:00");
    EXPECT_EQ(l.Tick(true, 598), "2024-03-05 10:09:58");
    EXPECT_EQ(l.Tick(true, -1), "2024-03-05 10:09:59");
    EXPECT_EQ(l.Tick(true, -1), "2024-03-05 10:10:00");
    EXPECT_EQ(l.ShownSecond() - 12, 36000 + 600 - 12);
}

TEST(PaneClock, LocalSpeedsAreSixteenthsOfTheLevel)
{
    // The page's level, the clock's sixteenths and period, the file player's own level.
    struct Case {
        int level, sixteenths, periodMs, player;
    } cases[] = {{4, 16, 1000, 0},   {9, 16, 1000, 0},   {5, 1, 16000, 1},   {6, 2, 8000, 2},
                 {7, 4, 4000, 3},    {8, 8, 2000, 4},    {10, 32, 500, 101}, {11, 64, 250, 102},
                 {12, 128, 125, 103}, {13, 256, 62, 104}, {3, -1, 0, 0},      {14, -1, 0, 0}};
    for (const Case &c : cases) {
        EXPECT_EQ(LocalClockSpeed(c.level), c.sixteenths) << c.level;
        EXPECT_EQ(PlayerSpeedLevel(c.level), c.player) << c.level;
        PaneClock k;
        k.Set("d", 0, 16);
        k.SetSpeed(LocalClockSpeed(c.level));
        EXPECT_EQ(k.PeriodMs(), c.periodMs) << c.level;
    }
}

TEST_F(PlaybackRequestsTest, SetLocalSpeedConvertsTheLevel)
{
    Search({});
    PlayPane *pane = page.GetViewByPaneIndex(0);
    pane->m_nPlayID = 0;
    pane->m_nIpcID = 9001;
    pane->m_nPlayMode = 1;
    pane->m_bPlaying = true;
    pane->clock.Set("2024-03-05", 0, 16);
    page.SetLocalSpeed(pane, 10);
    // At level 10 the clock moves every 500 ms, not every 1.6 s.
    EXPECT_EQ(pane->clock.PeriodMs(), 500);
    EXPECT_EQ(pane->speedLevel, 10);
    pane->m_nPlayID = -1;
    pane->m_nIpcID = 0;
}

} // namespace

namespace {

TEST_F(PlaybackRequestsTest, PaneToolbarSpeedStepsAndTheirLocks)
{
    Search({{1, 1}});
    PlayPane *pane = page.GetViewByPaneIndex(0);
    page.RequestPlay(0, "10:00:00");
    // Each row: the commands from a fresh pane, the operations sent, the level and text after.
    struct Case {
        const char *what;
        std::vector<int> commands;
        std::vector<int> ops;
        int level;
        std::string text;
    } cases[] = {
        {"slower from 4", {PTB_SLOWER}, {8}, 8, "Slow down*1"},
        {"faster from 4", {PTB_FASTER}, {10}, 10, "Speed up*1"},
        {"down to the slowest, then nothing", {PTB_SLOWER, PTB_SLOWER, PTB_SLOWER, PTB_SLOWER, PTB_SLOWER}, {8, 7, 6, 5}, 5,
         "Slow down*4"},
        {"up to the fastest, then nothing", {PTB_FASTER, PTB_FASTER, PTB_FASTER, PTB_FASTER, PTB_FASTER}, {10, 11, 12, 13},
         13, "Speed up*4"},
        {"faster from 8 is normal, and stepping works again", {PTB_SLOWER, PTB_FASTER, PTB_NEXT_FRAME}, {8, 9, 14}, 4, ""},
        {"next frame after faster waits", {PTB_FASTER, PTB_NEXT_FRAME}, {10}, 10, "Speed up*1"},
        {"speeds wait while stepping", {PTB_NEXT_FRAME, PTB_SLOWER, PTB_FASTER}, {14}, 4, ""},
        {"pause ends stepping", {PTB_NEXT_FRAME, PTB_PAUSE, PTB_FASTER}, {14, 1, 10}, 10, "Speed up*1"},
    };
    for (const Case &c : cases) {
        pane->speedLevel = 4;
        pane->speedChanged = pane->frameStep = false;
        pane->speedText.clear();
        sent.clear();
        for (int command : c.commands)
            page.ToolbarCommand(pane, command);
        std::vector<int> ops;
        for (const Sent &s : Of(74)) {
            ops.push_back(s.At(off::PC_ACTION));
            EXPECT_EQ(s.At(off::PC_SYNC), 0) << c.what;
            EXPECT_EQ(s.At(off::PC_VIEW), pane->m_nPlayID) << c.what;
        }
        EXPECT_EQ(ops, c.ops) << c.what;
        EXPECT_EQ(pane->speedLevel, c.level) << c.what;
        EXPECT_EQ(pane->speedText, c.text) << c.what;
    }
    // Stop: operation 2 and the page's stop; the flags go.
    sent.clear();
    page.ToolbarCommand(pane, PTB_STOP);
    ASSERT_EQ(Of(74).size(), 1u);
    EXPECT_EQ(Of(74)[0].At(off::PC_ACTION), 2);
    EXPECT_FALSE(pane->m_bPlaying);
    EXPECT_FALSE(pane->speedChanged);
}

TEST(PlaybackToolbar, BitmapsOfTheThreeSwitches)
{
    struct Case {
        bool recording, sound, zoom;
        int bitmap;
    } cases[] = {{false, false, false, 305}, {false, true, false, 1},   {false, true, true, 309},
                 {false, false, true, 314},  {true, true, false, 310},  {true, true, true, 311},
                 {true, false, false, 312},  {true, false, true, 315}};
    for (const Case &c : cases)
        EXPECT_EQ(ToolbarBitmap(c.recording, c.sound, c.zoom), c.bitmap) << c.recording << c.sound << c.zoom;
    struct Step {
        int level;
        bool faster;
        int next;
    } steps[] = {{4, false, 8}, {9, false, 8}, {5, false, 0}, {10, false, 9}, {13, false, 12},
                 {4, true, 10}, {8, true, 9},  {13, true, 0}, {5, true, 6},   {3, true, 0}};
    for (const Step &s : steps)
        EXPECT_EQ(SpeedStep(s.level, s.faster), s.next) << s.level << s.faster;
}

TEST_F(PlaybackRequestsTest, ControlBarLevelsAndStop)
{
    Search({{1, 1}, {1, 2}, {1, 3}, {1, 4}}, true);
    page.RequestPlay(0, "10:00:00");
    page.ControlBarCommand(PTB_SLOWER);
    EXPECT_EQ(page.BarSpeedText(), "Slow down*1");
    ASSERT_EQ(Of(74).size(), 1u) << "four panes of one server: one request";
    EXPECT_EQ(Of(74)[0].At(off::PC_ACTION), 8);
    page.ControlBarCommand(PTB_FASTER);
    EXPECT_EQ(page.BarLevel(), 9);
    EXPECT_EQ(page.BarSpeedText(), "");
    for (int i = 0; i < 4; i++)
        page.ControlBarCommand(PTB_FASTER);
    sent.clear();
    page.ControlBarCommand(PTB_FASTER);
    EXPECT_TRUE(sent.empty()) << "fastest already";
    EXPECT_EQ(page.BarSpeedText(), "Speed up*4");
    // StopAllPlay keeps the level and text; the bar's stop resets them.
    page.StopAllPlay();
    EXPECT_EQ(page.BarLevel(), 13);
    EXPECT_EQ(Of(74).back().At(off::PC_ACTION), 2);
    page.ControlBarCommand(PTB_STOP);
    EXPECT_EQ(page.BarLevel(), 4);
    EXPECT_EQ(page.BarSpeedText(), "");
}

TEST_F(PlaybackRequestsTest, StartRecordKeepsTheSwitchOffWhenTheRecorderDoesNotStart)
{
    Search({{1, 1}});
    PlayPane *pane = page.GetViewByPaneIndex(0);
    CCameraCtrl tile(0);
    pane->tile = &tile;
    std::vector<std::string> messages;
    QObject::connect(&page, &CPlaybackPage::message, [&](QString id) { messages.push_back(id.toStdString()); });
    page.RequestPlay(0, "10:00:00");
    ASSERT_TRUE(tile.Camera());
    // The recorder refuses a folder on a drive that is not mapped.
    EXPECT_EQ(page.StartRecord(pane, "Q:"), -1);
    EXPECT_FALSE(pane->recording);
    EXPECT_EQ(messages, std::vector<std::string>{"recordfailed"});
    page.StopPlayBackView(0);
    pane->tile = nullptr;
}

} // namespace

namespace {

TEST_F(PlaybackRequestsTest, MaximisingNeedsSeveralPanesAndAPlaybackId)
{
    Search({{1, 1}});
    PlayPane *shown = page.GetViewByPaneIndex(0);
    PlayPane *idle = page.GetViewByPaneIndex(1);
    ASSERT_TRUE(shown && idle);
    EXPECT_FALSE(page.ToggleMaximizeView(idle)) << "no playback id";
    EXPECT_TRUE(page.ToggleMaximizeView(shown));
    EXPECT_TRUE(page.MaxView());
    EXPECT_EQ(page.CurrentView(), shown);
    EXPECT_TRUE(page.ToggleMaximizeView(shown));
    EXPECT_FALSE(page.MaxView());
    page.SetPaneCount(1);
    page.PositionControls(0);
    EXPECT_FALSE(page.ToggleMaximizeView(page.GetViewByPaneIndex(0))) << "one pane";
}

} // namespace
