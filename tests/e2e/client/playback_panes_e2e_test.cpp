// The Playback page's play requests against the deskhub program: the server
// records the test camera's time-code pictures, then plays them back to the
// page's panes through the real link, main frame and camera library. One
// recording, its server, a second deskhub on a database of its own serving
// the same file and a scripted server serve every section (the suite's
// fixture). The panes' tiles are bare (their frames read back) but for one
// pane widget whose OpenGL tile is read from an Xvfb of the suite's own.
#include <signal.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <QApplication>
#include <QDate>
#include <QEventLoop>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "CCameraCtrl.h"
#include "CClientContext.h"
#include "CLivePlayViewDlg.h"
#include "CMainFrame.h"
#include "CPlaybackPage.h"
#include "CPlaybackSource.h"
#include "CServerEvents.h"
#include "CVideoTile.h"
#include "CameraManagers.h"
#include "DeskhubProcess.h"
#include "DriveMap.h"
#include "PlaybackTime.h"
#include "ProtocolClient.h"
#include "TestCamera.h"
#include "TestDatabase.h"
#include "XvfbDisplay.h"

using e2e::Db;
using e2e::DeskhubProcess;
using namespace clientcore;

namespace {

const char kUser[] = "op@site";
const char kPassword[] = "@:/#?%'\\ x";
const int kLate = 5;
// A server user whose name and password go into a URL as they stand.
const char kProbeUser[] = "probe";
const char kProbePassword[] = "probe1";

// Serves the events of the next ms milliseconds (processEvents alone returns
// as soon as none is pending: it waits for nothing).
void Pump(int ms = 10)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

template <class F> bool PumpUntil(F done, int ms)
{
    return testsupport::WaitFor(
        [&] {
            Pump();
            return done();
        },
        std::chrono::milliseconds(ms));
}

// The time code of the tile's newest picture (tenths since the epoch), -1 without one.
int64_t ShownTimecode(CCameraCtrl &tile)
{
    tile.PreparePaint(0);
    const SlotFrame &f = tile.CurrentFrame();
    if (f.Empty() || f.format != FRAME_I420 || f.width < 320)
        return -1;
    return testcam::ClockValueOfLuma(f.Y(), f.width);
}

// The time code a tile shows on the display (read back from the screen as
// the frame's luma would be), -1 when the screen does not read.
int64_t ScreenTimecode(testsupport::XvfbDisplay &xvfb, QWidget *tile)
{
    const testsupport::XwdDump screen = xvfb.Root();
    if (!screen.valid() || tile->width() < 320 || tile->height() < 240)
        return -1;
    // The picture fills the tile: one row through the middle of the time blocks.
    const QPoint origin = tile->mapToGlobal(QPoint(0, 0));
    std::vector<uint8_t> luma(320 * 16);
    for (int x = 0; x < 320; x++)
        luma[8 * 320 + x] =
            (uint8_t)qGray(screen.At(origin + QPoint(x * tile->width() / 320, 8 * tile->height() / 240)).rgb());
    return testcam::ClockValueOfLuma(luma.data(), 320);
}

// Tenths since the epoch of a local time text, as the camera's pictures count them.
int64_t TenthsOf(const std::string &text)
{
    QDateTime t = QDateTime::fromString(QString::fromStdString(text), "yyyy-MM-dd HH:mm:ss");
    return t.toMSecsSinceEpoch() / 100 % ((int64_t)1 << 40);
}

// The time code of a recording's last key picture at or before the given
// second of the file (where a seek lands), -1 when the file does not read.
int64_t KeyTimecodeAt(const std::string &path, int seconds, const std::string &scratch)
{
    // The time blocks only: the top 16 rows of 320 pixels.
    const std::string raw = scratch + "/key.gray";
    if (testsupport::RunCommand({"ffmpeg", "-nostdin", "-v", "error", "-y", "-noaccurate_seek", "-ss",
                                 std::to_string(seconds), "-i", path, "-frames:v", "1", "-vf", "crop=320:16:0:0",
                                 "-f", "rawvideo", "-pix_fmt", "gray", raw}) != 0)
        return -1;
    const std::string data = testsupport::ReadFile(raw);
    unlink(raw.c_str());
    return data.size() == 320 * 16 ? testcam::ClockValueOfLuma((const uint8_t *)data.data(), 320) : -1;
}

// A server that says only what a test scripts, on a port of its own: it
// accepts the link's login and liveness, answers a play request with slot 0
// and a first report at speed 1, then sends the reports the test queues
// (speeds deskhub never sends). Its camera rows are deskhub's, read from the
// same database.
class ScriptedServer {
public:
    explicit ScriptedServer(int clientPort) : clientPort_(clientPort), thread_([this] { Serve(); }) {}
    ~ScriptedServer()
    {
        run_ = false;
        thread_.join();
    }
    int port() const { return peer_.port(); }
    // The view of the last play request, -1 before one.
    int view() const { return view_; }
    void Report(int speed)
    {
        std::lock_guard<std::mutex> hold(lock_);
        queued_.push_back(EncodePlaybackTime(0, view_, time_.c_str(), speed));
    }

private:
    void Serve()
    {
        while (run_) {
            Datagram d = peer_.Expect({CLT_USER_LOGIN, CLT_LIVENESS, CLT_OPEN_PLAYBACK}, 50);
            const int code = d.empty() ? 0 : DatagramCode(d.data(), (int)d.size());
            if (code == CLT_USER_LOGIN) {
                peer_.Send("127.0.0.1", clientPort_, EncodeCodeOnly(SRV_LOGIN_SUCCESS));
            } else if (code == CLT_LIVENESS) {
                peer_.Send("127.0.0.1", clientPort_, EncodeCodeOnly(SRV_LIVENESS));
            } else if (code == CLT_OPEN_PLAYBACK) {
                const char *at = (const char *)d.data() + off::OP_TIME;
                {
                    std::lock_guard<std::mutex> hold(lock_);
                    time_.assign(at, strnlen(at, off::OP_IPCID - off::OP_TIME));
                }
                view_ = GetInt(d.data(), (int)d.size(), off::OP_VIEW);
                peer_.Send("127.0.0.1", clientPort_, EncodePlaybackOpened(0, view_));
                Report(16);
            }
            std::vector<Datagram> out;
            {
                std::lock_guard<std::mutex> hold(lock_);
                out.swap(queued_);
            }
            for (const Datagram &q : out)
                peer_.Send("127.0.0.1", clientPort_, q);
        }
    }

    testsupport::ProtocolClient peer_;
    const int clientPort_;
    std::atomic<bool> run_{true};
    std::atomic<int> view_{-1};
    std::mutex lock_;
    std::string time_;               // the play request's time
    std::vector<Datagram> queued_;
    std::thread thread_;
};

// The library's playback cameras, each id's opens counted, those in
// progress known.
class CountedCameras : public CamlinkPlaybackCameras {
public:
    int Open(int id, const std::string &url, int outputFormat) override
    {
        const bool known = id >= 0 && id < PLAYBACK_MAX_PANES;
        if (known) {
            started_[id]++;
            opening_[id]++;
        }
        const int r = CamlinkPlaybackCameras::Open(id, url, outputFormat);
        if (known)
            opening_[id]--;
        return r;
    }
    int Started(int id) const { return started_[id]; }
    bool Opening(int id) const { return opening_[id] > 0; }

private:
    std::atomic<int> started_[PLAYBACK_MAX_PANES] = {};
    std::atomic<int> opening_[PLAYBACK_MAX_PANES] = {};
};

TEST(PlaybackPanesE2E, ClicksPlayTheServersRecordingInThePanes)
{
    static int argc = 1;
    static char name[] = "playback_panes_e2e_tests";
    static char *argv[] = {name, nullptr};
    // The pane widget's GL tile needs a display; without one that check is skipped.
    testsupport::XvfbDisplay xvfb;
    std::string noGl = testsupport::StartForQt(xvfb);
    QApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    if (noGl.empty() && clientui::IsGlEnable() != 0)
        noGl = "no OpenGL context draws on this display";

    // ---- the recording -----------------------------------------------------------
    testcam::TestCamera cam;
    ASSERT_TRUE(cam.Start()) << cam.error();
    testsupport::TempDir store("pbpanes");
    const std::string e = store / "E";
    mkdir(e.c_str(), 0755);
    ASSERT_EQ(0, testsupport::ClearCamerasAndRecordings(Db()));
    ASSERT_EQ(0, testsupport::SetRecordingParams(Db(), "E:", 30));
    // Four cameras on the one time-code mount, recorded together, and a fifth
    // added 20 s later (a synchronised pane whose recording starts later).
    auto addCamera = [&](int id) {
        return Db().Sql("INSERT INTO orvserver.qmipc (MIPCID, MIPCName, MIPCType, MRTSPURL1, MRTSPURL2, "
                        "MIPCIP, MUserName, MPassword, MEnable, MProtocol, MIndex) VALUES (" +
                        std::to_string(id) + ", 'Gate" + std::to_string(id) + "', 0, '" + cam.Url("timecode") +
                        "', '', '127.0.0.1', '', '', 1, 1, -1)");
    };
    for (int id = 1; id <= 4; id++)
        ASSERT_EQ(0, addCamera(id));
    testsupport::AddWeekSchedule(Db(), 1, 1, 0, {1, 2, 3, 4, kLate});
    e2e::AddUser(kUser, kPassword, 0);
    e2e::AddUser(kProbeUser, kProbePassword, 0);
    const std::map<std::string, std::string> env = {{"DESKHUB_DRIVE_E", e}};
    e2e::FreshServerPort();
    {
        DeskhubProcess recorder;
        ASSERT_TRUE(recorder.Start(env)) << recorder.Log();
        ASSERT_TRUE(testsupport::WaitFor(
            [&] { return Db().Scalar("SELECT SUM(MIsConnected) FROM orvserver.qmipc") == "4"; },
            std::chrono::seconds(30)))
            << recorder.Log();
        sleep(19);
        ASSERT_EQ(0, addCamera(kLate));
        e2e::TestClient notice;
        ASSERT_EQ(notice.Login("127.0.0.1", recorder.port(), kUser, kPassword), SRV_LOGIN_SUCCESS);
        notice.Send("127.0.0.1", recorder.port(), EncodeCodeOnly(CLT_IPC_CHANGED));
        ASSERT_TRUE(testsupport::WaitFor(
            [&] { return Db().Scalar("SELECT SUM(MIsConnected) FROM orvserver.qmipc") == "5"; },
            std::chrono::seconds(15)))
            << recorder.Log();
        sleep(9);
        EXPECT_EQ(0, recorder.Stop());
    }
    const std::string start = Db().Scalar("SELECT MStartDate FROM orvserver.qmrecordfile WHERE MIPCID = 1 AND "
                                          "MFileType = 1 ORDER BY MStartDate LIMIT 1");
    ASSERT_FALSE(start.empty()) << "the stop closes and indexes the segment";
    // The latest start of the four recorded together: each has its recording from there.
    const std::string common = Db().Scalar("SELECT MAX(s) FROM (SELECT MIN(MStartDate) AS s FROM "
                                           "orvserver.qmrecordfile WHERE MFileType = 1 AND MIPCID <= 4 "
                                           "GROUP BY MIPCID) AS f");
    const std::string end = Db().Scalar("SELECT MStopDate FROM orvserver.qmrecordfile WHERE MIPCID = 1 AND "
                                        "MFileType = 1 ORDER BY MStartDate LIMIT 1");
    const std::string lateStart = Db().Scalar("SELECT MIN(MStartDate) FROM orvserver.qmrecordfile WHERE MIPCID = " +
                                              std::to_string(kLate) + " AND MFileType = 1");
    ASSERT_FALSE(lateStart.empty()) << "the camera added later records";
    ASSERT_GE(GetTimeTextDiffSeconds(common.c_str(), lateStart.c_str()), 15);
    ASSERT_GE(GetTimeTextDiffSeconds(lateStart.c_str(), end.c_str()), 5);
    ASSERT_EQ(Db().Scalar("SELECT COUNT(DISTINCT MIPCID) FROM orvserver.qmrecordfile WHERE MFileType = 1"), "5");
    ASSERT_EQ(0, DriveMapSet('E', e));

    // ---- the server and the client ----------------------------------------------------
    // The camera stays (the page lists enabled cameras only) and records no more.
    ASSERT_EQ(0, Db().Sql("TRUNCATE TABLE orvserver.qmipcschedule"));
    cam.Stop();
    e2e::FreshServerPort();
    DeskhubProcess server;
    ASSERT_TRUE(server.Start(env)) << server.Log();
    // A second server on a database of its own: its camera 1 has camera 1's
    // first recording (the same file).
    testsupport::TestDatabase farDb;
    ASSERT_TRUE(farDb.Start());
    {
        auto field = [&](const char *name) {
            return testsupport::Quote(Db().Scalar(std::string("SELECT ") + name +
                                                  " FROM orvserver.qmrecordfile WHERE MIPCID = 1 AND MFileType = 1 "
                                                  "ORDER BY MStartDate LIMIT 1"));
        };
        ASSERT_EQ(0, farDb.Sql("INSERT INTO orvserver.qmipc (MIPCID, MIPCName, MIPCType, MRTSPURL1, MIPCIP, MEnable, "
                               "MProtocol, MIndex) VALUES (1, 'far', 0, '" + cam.Url("timecode") +
                               "', '127.0.0.1', 1, 1, -1); "
                               "INSERT INTO orvserver.qmrecordfile (MFileType, MFileName, MFilePath, MDuration, "
                               "MStartDate, MStopDate, MIPCID, MType) VALUES (1, " + field("MFileName") + ", " +
                               field("MFilePath") + ", " + field("MDuration") + ", " + field("MStartDate") + ", " +
                               field("MStopDate") + ", 1, " + field("MType") + ")"));
    }
    testsupport::AddUser(farDb, kUser, kPassword, 0);
    e2e::FreshServerPort(farDb);
    DeskhubProcess far(farDb);
    ASSERT_TRUE(far.Start(env)) << far.Log();
    testsupport::TempDir client("pbpanesclient");
    CClientContext context(client / "logs");
    context.DB().SetPasswordSeal(CPasswordSeal(client / "secret.key"));
    ASSERT_TRUE(Db().OpenConfig(context.DB(), "orvclient"));
    ASSERT_EQ(0, Db().Sql("DELETE FROM orvclient.qmnvr; DELETE FROM orvclient.qmnvrchannel; "
                          "DELETE FROM orvclient.qmgroup; DELETE FROM orvclient.qmimport; "
                          "DELETE FROM orvclient.qmrecordfile"));
    auto addServer = [&](const char *name, const char *address, int sqlPort, int port, int rtspPort) {
        NvrRow row = {};
        snprintf(row.MNvrIP, sizeof row.MNvrIP, "%s", address);
        snprintf(row.MNvrName, sizeof row.MNvrName, "%s", name);
        snprintf(row.MNvrUser, sizeof row.MNvrUser, "%s", kUser);
        snprintf(row.MNvrPassword, sizeof row.MNvrPassword, "%s", kPassword);
        row.MNvrPort = port;
        row.MSqlPort = sqlPort;
        row.MRtspPort = rtspPort;
        row.MStatus = 1;
        return context.DB().DBAddNvrInfo(&row);
    };
    const int serverId = addServer("hub", "127.0.0.1", Db().port(), server.port(), server.rtspPort());
    ASSERT_GT(serverId, 0);
    CMainFrame::Options options;
    options.db.serverPassword = Db().password();
    options.link.settings.udpPort = testsupport::FreePort();
    // A second server that is a script, on deskhub's database; nothing
    // listens on its RTSP port.
    ScriptedServer script(options.link.settings.udpPort);
    const int scriptId = addServer("script", "127.0.0.1", Db().port(), script.port(), testsupport::FreePort());
    ASSERT_GT(scriptId, 0);
    auto addChannel = [&](int ipc, int nvr) {
        return Db().Sql("INSERT INTO orvclient.qmnvrchannel (MNvrIpcID, MNvrID, MStatus) VALUES (" +
                        std::to_string(ipc) + ", " + std::to_string(nvr) + ", 1)");
    };
    for (int id = 1; id <= kLate; id++)
        ASSERT_EQ(0, addChannel(id, serverId));
    ASSERT_EQ(0, addChannel(1, scriptId));
    const int farId = addServer("far", "127.0.0.1", farDb.port(), far.port(), far.rtspPort());
    ASSERT_GT(farId, 0);
    ASSERT_EQ(0, addChannel(1, farId));
    ASSERT_EQ(0, Db().Sql("INSERT INTO orvclient.qmgroup (MNvrGroupName, MNvrIdList, MUserID) VALUES ('G', '" +
                          std::to_string(serverId) + ";" + std::to_string(scriptId) + ";" + std::to_string(farId) +
                          "', 1)"));
    CMainFrame frame(context, options);
    frame.Start(true, true);
    ASSERT_EQ(0, StartCameraManagers());

    CPlaybackData source(frame.LocalDB(), frame.Registry(),
                         [&](int id, int online) { return frame.GetServerDB(id, online); });
    CountedCameras cameras;
    auto page = std::make_unique<CPlaybackPage>(source, &frame.LocalDB());
    // Control requests counted per server as they leave.
    PlaybackLink link = PlaybackLink::Of(frame.Link());
    std::map<int, int> ctrlSent;
    std::function<int(int, const Datagram &)> sendCtrl = link.sendCtrl;
    link.sendCtrl = [&](int nvr, const Datagram &d) {
        ctrlSent[nvr]++;
        return sendCtrl(nvr, d);
    };
    std::map<int, int> syncSent;
    std::function<int(int, const Datagram &)> sendSync = link.sendSyncPlay;
    link.sendSyncPlay = [&](int nvr, const Datagram &d) {
        syncSent[nvr]++;
        return sendSync(nvr, d);
    };
    page->SetPlayback(link, &cameras);
    page->ConnectServerEvents(frame.ServerEvents());
    context.dialogs.Register(DialogSlot::PlaybackPage, page.get());
    testsupport::TempDir program("pbpanesprog");
    page->Init(program.path(), "Local File");
    page->SetActive(true);
    // The tree's cameras by server and camera id.
    // The server's cameras may land after the page's first tree: built again until all show.
    std::map<std::pair<int, int>, PlayTreeNode *> nodes;
    auto scanTree = [&] {
        nodes.clear();
        for (const auto &root : page->Tree().Roots())
            for (const auto &s : root->children)
                for (const auto &c : s->children)
                    if (c->kind == PlayTreeNode::Camera)
                        nodes[std::make_pair(s->data, c->row.MNvrIpcID)] = c.get();
    };
    ASSERT_TRUE(PumpUntil([&] {
        if (!nodes.empty())
            page->Tree().Build("Local File");
        scanTree();
        if (nodes.count(std::make_pair(serverId, kLate)) && nodes.count(std::make_pair(scriptId, 1)) &&
            nodes.count(std::make_pair(farId, 1)))
            return true;
        Pump(100);
        return false;
    }, 10000)) << [&] {
        std::string listed;
        for (const auto &n : nodes)
            listed += " " + std::to_string(n.first.first) + "/" + std::to_string(n.first.second);
        return listed;
    }();
    auto node = [&](int nvr, int ipc) { return nodes[std::make_pair(nvr, ipc)]; };
    std::vector<PlayTreeNode *> gates;
    for (int id = 1; id <= 4; id++)
        gates.push_back(node(serverId, id));
    PlayTreeNode *gate = gates[0];
    ASSERT_EQ(gate->row.MNvrIpcID, 1);
    page->Tree().SetCheck(gate, true);
    const std::string day = start.substr(0, 10);
    page->SearchRecordFiles(0, day, 0);
    PlayPane *pane = page->GetViewByPaneIndex(0);
    ASSERT_TRUE(pane && pane->m_nIpcID == 1 && pane->m_nPlayID == 0);
    ASSERT_FALSE(page->Row(0).segments.empty());
    CCameraCtrl tile(1);
    tile.OnSize(320, 240);
    page->BindTile(pane, &tile);

    // ---- single play by a click --------------------------------------------------------
    {
        SCOPED_TRACE("a click plays from the key picture at or before the 5 s multiple");
        char clicked[256];
        ASSERT_EQ(0, DateTimeIncrease(start.c_str(), 7, clicked));
        page->RequestPlay(0, std::string(clicked).substr(11));
        ASSERT_TRUE(PumpUntil([&] { return ShownTimecode(tile) >= 0; }, 15000)) << server.Log();
        const int64_t first = ShownTimecode(tile);
        // The server seeks to the file's 5 s and lands on the key picture at or
        // before it; the file's first picture comes up to a GOP after the start
        // text (the recorder opens the file, then waits for a key picture), so
        // the key picture is looked up in the file itself. The first picture
        // shown is of its GOP (a few pictures queued before the first pull
        // come at once).
        const std::string file = DriveToLocalPath(Db().Scalar(
            "SELECT MFilePath FROM orvserver.qmrecordfile WHERE MIPCID = 1 AND MFileType = 1 ORDER BY MStartDate "
            "LIMIT 1"));
        const int64_t key = KeyTimecodeAt(file, 5, store.path());
        const int64_t five = TenthsOf(start) + 50;
        EXPECT_GE(key, five - 10) << file;
        EXPECT_LE(key, five + 30) << file;
        EXPECT_GE(first, key) << "first " << first << " start " << TenthsOf(start);
        EXPECT_LT(first, key + 10) << "first " << first << " start " << TenthsOf(start);
        EXPECT_EQ(cameras.Ids(), std::vector<int>{0});
        EXPECT_NE(pane->m_szPlayUrl.find("%40%3A%2F%23%3F%25%27%5C%20x@"), std::string::npos) << pane->m_szPlayUrl;

        // The clock follows the reports, gaining one second a second.
        ASSERT_TRUE(PumpUntil([&] { return pane->clock.Running() && !pane->clock.Date().empty(); }, 8000));
        EXPECT_EQ(pane->clock.Date(), day);
        EXPECT_EQ(pane->clock.PeriodMs(), 1000);
        EXPECT_GE(page->Row(0).cursorShown, 1);

        // A second click seeks: the same id, session and camera object.
        ITileCamera *object = cameras.Get(0);
        const std::string url = pane->m_szPlayUrl;
        const int opens = page->OpenAttempts();
        page->RequestPlay(0, std::string(clicked).substr(11));
        ASSERT_TRUE(PumpUntil([&] { return ShownTimecode(tile) >= 0 && ShownTimecode(tile) < first + 20; }, 8000));
        EXPECT_EQ(cameras.Get(0), object);
        EXPECT_EQ(pane->m_szPlayUrl, url);
        EXPECT_EQ(page->OpenAttempts(), opens);
    }

    // ---- the pane widget's OpenGL tile on the display ------------------------------------------------
    {
        SCOPED_TRACE("the pane's GL tile on the display");
        if (!noGl.empty()) {
            std::cout << "the GL tile's check is skipped: " << noGl << std::endl;
        } else {
            // The playing pane moves into the widget's GL tile, twice the
            // picture's size (time blocks of 16 pixels), the pane current.
            clientui::CLivePlayViewDlg view(*page, pane, clientui::TILE_GL, nullptr);
            clientui::CVideoTile *glTile = view.Tile();
            glTile->Ctrl().SetHideStatusText(1);
            view.setGeometry(0, 0, 642, 512);
            view.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
            ASSERT_EQ(QSize(640, 480), glTile->size());
            ASSERT_TRUE(PumpUntil([&] { return glTile->Ctrl().FramesShown() > 3; }, 8000));
            // What the tile painted last is on the screen (a picture later at most).
            auto painted = [&] {
                const SlotFrame &f = glTile->Ctrl().CurrentFrame();
                return f.Empty() || f.format != FRAME_I420 ? -1 : testcam::ClockValueOfLuma(f.Y(), f.width);
            };
            const int64_t shown = ScreenTimecode(xvfb, glTile);
            EXPECT_GE(shown, painted() - 1) << painted();
            EXPECT_LE(shown, painted() + 1) << painted();
            EXPECT_GE(shown, TenthsOf(start)) << shown;
            EXPECT_LE(shown, TenthsOf(end) + 10) << shown;
            // The pictures move on at the recording's pace.
            Pump(1000);
            const int64_t later = ScreenTimecode(xvfb, glTile);
            EXPECT_GE(later - shown, 6) << shown << " then " << later;
            EXPECT_LE(later - shown, 16) << shown << " then " << later;
            // The current pane's blue frame around the tile.
            const testsupport::XwdDump screen = xvfb.Root();
            for (const QPoint &edge : {QPoint(0, 256), QPoint(641, 256)})
                EXPECT_EQ(screen.At(view.mapToGlobal(edge)), QColor(0, 0, 255)) << edge.x();
        }
        page->BindTile(pane, &tile);
    }

    // ---- pause and resume -----------------------------------------------------------------
    {
        SCOPED_TRACE("paused: nothing moves, nothing reopens; play moves again at once");
        page->PaneControl(pane, 1);
        Pump(1500);
        const uint64_t shown = tile.FramesShown();
        const int opens = page->OpenAttempts();
        for (int i = 0; i < 30; i++)
            Pump(200);
        tile.PreparePaint(0);
        EXPECT_LE(tile.FramesShown(), shown + 1);
        page->PaneControl(pane, 0);
        ASSERT_TRUE(PumpUntil([&] {
            tile.PreparePaint(0);
            return tile.FramesShown() > shown + 5;
        }, 3000));
        EXPECT_LE(page->OpenAttempts(), opens + 1);
    }

    // ---- speed levels: the reports give each in sixteenths -------------------------------------
    {
        SCOPED_TRACE("levels");
        // Written on the frame's consumer thread.
        std::atomic<int> reported{-100};
        QMetaObject::Connection c = QObject::connect(&frame.ServerEvents(), &CServerEvents::playbackTime,
                                                     [&](PlaybackTimeAnswer a) { reported = a.nSpeed; });
        for (int level : {5, 9}) {
            page->PaneControl(pane, level);
            EXPECT_TRUE(PumpUntil([&] { return reported == LocalClockSpeed(level); }, 8000)) << level << " " << reported;
            Pump(50);
            EXPECT_EQ(pane->clock.Speed(), LocalClockSpeed(level));
        }
        page->PaneControl(pane, 1);
        EXPECT_TRUE(PumpUntil([&] { return reported == 0; }, 8000)) << reported;
        Pump(50);
        EXPECT_EQ(pane->clock.PeriodMs(), 0) << "a paused clock stands";
        page->PaneControl(pane, 0);
        QObject::disconnect(c);
    }

    // ---- the end of the recording: 124 leaves the pane idle -------------------------------------
    {
        SCOPED_TRACE("124");
        char late[256];
        ASSERT_EQ(0, DateTimeIncrease(end.c_str(), -2, late));
        page->RequestPlay(0, std::string(late).substr(11));
        EXPECT_TRUE(PumpUntil([&] { return !pane->m_bPlaying; }, 15000)) << server.Log();
        EXPECT_FALSE(pane->clock.Running());
        EXPECT_TRUE(PumpUntil([&] { return cameras.Ids().empty(); }, 3000));
    }

    // ---- stop and click again inside the close window -----------------------------------------
    {
        SCOPED_TRACE("stop and click again");
        for (int i = 0; i < 5; i++) {
            // The toolbar's stop: operation 2, then the page's stop.
            page->PaneControl(pane, 2);
            page->StopPlayBackView(0);
            page->RequestPlay(0, start.substr(11));
            ASSERT_TRUE(PumpUntil([&] { return ShownTimecode(tile) >= 0; }, 15000)) << i;
            EXPECT_EQ(cameras.Ids(), std::vector<int>{0}) << i;
        }
        // 200 more, each click while the stopped camera still waits for its
        // close: a picture every 40th and at the end, only the live id.
        for (int i = 0; i < 200; i++) {
            page->PaneControl(pane, 2);
            page->StopPlayBackView(0);
            page->RequestPlay(0, start.substr(11));
            const uint64_t before = tile.Slot().Written();
            Pump(5);
            if (i % 40 == 39) {
                // A new picture, not the last one kept.
                ASSERT_TRUE(PumpUntil([&] { return tile.Slot().Written() > before + 2 && ShownTimecode(tile) >= 0; },
                                      15000))
                    << i;
                EXPECT_EQ(cameras.Ids(), std::vector<int>{0}) << i;
            }
        }
        // The slot plays until the stop; then its name answers 404, as one never published does.
        ASSERT_TRUE(PumpUntil([&] { return ShownTimecode(tile) >= 0; }, 15000));
        const std::string slot = pane->m_szPlayUrl.substr(pane->m_szPlayUrl.rfind('/') + 1);
        ASSERT_EQ(slot.compare(0, 6, "single"), 0) << pane->m_szPlayUrl;
        EXPECT_EQ(200, e2e::RtspStatus("DESCRIBE", server.rtspPort(), slot, kProbeUser, kProbePassword));
        page->PaneControl(pane, 2);
        page->StopPlayBackView(0);
        EXPECT_TRUE(PumpUntil([&] { return cameras.Ids().empty(); }, 3000));
        EXPECT_TRUE(testsupport::WaitFor(
            [&] { return e2e::RtspStatus("DESCRIBE", server.rtspPort(), slot, kProbeUser, kProbePassword) == 404; },
            std::chrono::seconds(10)))
            << slot;
        for (const char *never : {"single15", "sync15", "nothing"})
            EXPECT_EQ(404, e2e::RtspStatus("DESCRIBE", server.rtspPort(), never, kProbeUser, kProbePassword))
                << never;
    }

    // ---- four synchronised panes by one request -------------------------------------------------
    {
        SCOPED_TRACE("synchronised");
        page->PaneControl(pane, 2);
        page->StopPlayBackView(0);
        page->SetSyncMode(true);
        for (PlayTreeNode *g : gates)
            page->Tree().SetCheck(g, true);
        page->SearchRecordFiles(0, day, 0);
        CCameraCtrl tiles[3] = {CCameraCtrl(1), CCameraCtrl(1), CCameraCtrl(1)};
        std::vector<PlayPane *> panes;
        for (int i = 0; i < 4; i++) {
            PlayPane *p = page->GetViewByPaneIndex(i);
            ASSERT_TRUE(p && p->m_nIpcID > 0) << i;
            panes.push_back(p);
            page->BindTile(p, i == 0 ? &tile : &tiles[i - 1]);
            if (i > 0)
                tiles[i - 1].OnSize(320, 240);
        }
        char clicked[256];
        ASSERT_EQ(0, DateTimeIncrease(common.c_str(), 6, clicked));
        page->RequestPlay(2, std::string(clicked).substr(11));
        auto shown = [&](int i) { return ShownTimecode(i == 0 ? tile : tiles[i - 1]); };
        ASSERT_TRUE(PumpUntil([&] { return shown(0) >= 0 && shown(1) >= 0 && shown(2) >= 0 && shown(3) >= 0; },
                              20000))
            << server.Log();
        EXPECT_EQ(cameras.Ids(), (std::vector<int>{0, 1, 2, 3}));
        const int64_t target = TenthsOf(clicked);
        for (int i = 0; i < 4; i++) {
            // The 5 s seek rounding and one GOP behind at most (the start text rounds down too).
            EXPECT_LE(shown(i), target + 15) << i;
            EXPECT_GE(shown(i), target - 70) << i;
        }
        EXPECT_EQ(syncSent, (std::map<int, int>{{serverId, 1}}));

        auto written = [&](int i) { return (i == 0 ? tile : tiles[i - 1]).Slot().Written(); };
        uint64_t frames[4];

        // The four streams keep flowing: time codes keep their distances, and
        // each level by one request reaches every tile.
        for (int i = 0; i < 4; i++)
            frames[i] = written(i);
        // Under 0.5 s of drift over 5 s.
        int64_t lo[4] = {0}, hi[4] = {0};
        for (int n = 0; n < 10; n++) {
            Pump(500);
            const int64_t t0 = shown(0);
            for (int i = 1; i < 4; i++) {
                const int64_t d = shown(i) - t0;
                lo[i] = n == 0 ? d : std::min(lo[i], d);
                hi[i] = n == 0 ? d : std::max(hi[i], d);
            }
        }
        for (int i = 0; i < 4; i++)
            EXPECT_GE(written(i), frames[i] + 80) << i << ": the stream stands";
        for (int i = 1; i < 4; i++)
            EXPECT_LT(hi[i] - lo[i], 5) << i << " drifted from " << lo[i] << " to " << hi[i] << " tenths";

        // Slow levels send every picture, fast ones the key pictures only
        // (one a second of recording); the recorded time moves at the level's
        // pace either way. The recording is short, so the windows are 2 s
        // (slow levels, 1 s at the fast ones), not 10 s.
        struct Level {
            int level;
            int windowMs;
            double perSecond;   // pictures
            double pace;        // recorded seconds per second
        };
        const Level levels[] = {{8, 2000, 12.5, 0.5}, {7, 2000, 6.25, 0.25}, {6, 2000, 3.125, 0.125},
                                {5, 2000, 1.5625, 0.0625}, {10, 2000, 2, 2}, {11, 1000, 4, 4}};
        for (const Level &l : levels) {
            SCOPED_TRACE("level " + std::to_string(l.level));
            ctrlSent.clear();
            page->ControlAll(l.level);
            EXPECT_EQ(ctrlSent, (std::map<int, int>{{serverId, 1}}));
            Pump(300);
            int64_t from[4];
            for (int i = 0; i < 4; i++) {
                frames[i] = written(i);
                from[i] = shown(i);
            }
            Pump(l.windowMs);
            const double expected = l.perSecond * l.windowMs / 1000;
            // Tenths of recording, a picture's spacing either side (a key picture's at the fast levels).
            const double moved = l.pace * l.windowMs / 100, slack = l.pace > 1 ? 10 : 1;
            for (int i = 0; i < 4; i++) {
                const double got = (double)(written(i) - frames[i]);
                EXPECT_GE(got, expected * 0.6 - 1) << "tile " << i;
                EXPECT_LE(got, expected * 1.4 + 2) << "tile " << i;
                EXPECT_GE(shown(i) - from[i], moved * 0.6 - slack) << "tile " << i;
                EXPECT_LE(shown(i) - from[i], moved * 1.4 + slack) << "tile " << i;
            }
        }
        page->ControlAll(9);

        // Pause reaches all four by one request: none moves.
        ctrlSent.clear();
        page->ControlAll(1);
        Pump(1500);
        int64_t still[4];
        for (int i = 0; i < 4; i++) {
            still[i] = shown(i);
            frames[i] = written(i);
        }
        Pump(1500);
        for (int i = 0; i < 4; i++) {
            EXPECT_LE(shown(i) - still[i], 1) << i;
            EXPECT_EQ(written(i), frames[i]) << i;
        }
        EXPECT_EQ(ctrlSent, (std::map<int, int>{{serverId, 1}}));

        // One step request: exactly one more picture in each.
        ctrlSent.clear();
        page->ControlAll(14);
        EXPECT_TRUE(PumpUntil([&] {
            for (int i = 0; i < 4; i++)
                if (written(i) == frames[i])
                    return false;
            return true;
        }, 3000));
        Pump(1000);
        for (int i = 0; i < 4; i++)
            EXPECT_EQ(written(i), frames[i] + 1) << i;
        EXPECT_EQ(ctrlSent, (std::map<int, int>{{serverId, 1}}));
        page->ControlAll(0);
        for (int i = 0; i < 4; i++)
            page->BindTile(panes[i], nullptr);
    }

    // ---- a later recording -------------------------------------------------------------------------
    {
        SCOPED_TRACE("synchronised: a camera recorded 20 s later");
        page->ControlAll(2);
        for (PlayTreeNode *g : gates)
            page->Tree().SetCheck(g, false);
        PlayTreeNode *chosen[] = {node(serverId, 1), node(serverId, kLate)};
        for (PlayTreeNode *n : chosen)
            page->Tree().SetCheck(n, true);
        page->SearchRecordFiles(0, day, 0);
        PlayPane *first = nullptr, *late = nullptr;
        for (int i = 0; i < 4; i++) {
            PlayPane *p = page->GetViewByPaneIndex(i);
            if (p && p->m_nIpcID == 1)
                first = p;
            else if (p && p->m_nIpcID == kLate)
                late = p;
        }
        ASSERT_TRUE(first && late);
        CCameraCtrl lateTile(1);
        lateTile.OnSize(320, 240);
        page->BindTile(first, &tile);
        page->BindTile(late, &lateTile);
        syncSent.clear();
        char clicked[256];
        ASSERT_EQ(0, DateTimeIncrease(lateStart.c_str(), -4, clicked));
        page->RequestPlay(first->m_nViewIndex, std::string(clicked).substr(11));
        EXPECT_EQ(syncSent, (std::map<int, int>{{serverId, 1}}));
        const int64_t reach = TenthsOf(lateStart);
        const bool reached = PumpUntil([&] { return ShownTimecode(tile) >= reach; }, 15000);
        EXPECT_TRUE(reached) << server.Log();
        const auto at = std::chrono::steady_clock::now();
        if (reached) {
            EXPECT_TRUE(PumpUntil([&] { return ShownTimecode(lateTile) >= 0; }, 8000)) << server.Log();
            const auto waited =
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - at);
            EXPECT_LE(waited.count(), 4000) << "the later recording showed " << waited.count() << " ms after its start";
            // The four panes' other two cameras go by the check's queued closes.
            EXPECT_TRUE(PumpUntil(
                [&] { return cameras.Ids() == std::vector<int>{first->m_nPlayID, late->m_nPlayID}; }, 5000))
                << cameras.Ids().size() << " cameras";
        }
        page->ControlAll(2);
        for (PlayPane *p : {first, late})
            page->BindTile(p, nullptr);
        for (PlayTreeNode *n : chosen)
            page->Tree().SetCheck(n, false);
    }

    // ---- speed -1 from a server: the pane goes idle as at 124 ----------------------------------------
    {
        SCOPED_TRACE("speed -1");
        PlayTreeNode *scripted = node(scriptId, 1);
        ASSERT_TRUE(scripted);
        page->SetSyncMode(false);
        page->Tree().SetCheck(scripted, true);
        page->SearchRecordFiles(0, day, 0);
        PlayPane *p = page->GetViewByPaneIndex(0);
        ASSERT_TRUE(p && p->m_nNvrID == scriptId && p->m_nIpcID == 1);
        char clicked[256];
        ASSERT_EQ(0, DateTimeIncrease(start.c_str(), 7, clicked));
        page->RequestPlay(0, std::string(clicked).substr(11));
        ASSERT_TRUE(PumpUntil([&] { return p->m_bPlaying && p->clock.Running(); }, 8000));
        EXPECT_EQ(script.view(), p->m_nPlayID);
        // The synchronised cameras before go by the check's queued closes.
        EXPECT_TRUE(PumpUntil([&] { return cameras.Ids() == std::vector<int>{p->m_nPlayID}; }, 5000))
            << cameras.Ids().size() << " cameras";
        script.Report(-1);
        EXPECT_TRUE(PumpUntil([&] { return !p->m_bPlaying; }, 5000));
        EXPECT_FALSE(p->clock.Running());
        EXPECT_TRUE(PumpUntil([&] { return cameras.Ids().empty(); }, 3000));
        page->Tree().SetCheck(scripted, false);
    }

    // ---- backups: local files from their offset, the next within 30 minutes ------------------------
    {
        SCOPED_TRACE("backups");
        const std::string recorded =
            DriveToLocalPath(Db().Scalar("SELECT MFilePath FROM orvserver.qmrecordfile WHERE MIPCID = 1 AND "
                                         "MFileType = 1 ORDER BY MStartDate LIMIT 1"));
        const std::string folder = store / "backup";
        mkdir(folder.c_str(), 0755);
        // Copies at 10:00, 20 minutes after the first ends, and 31 minutes after the second.
        const int length = GetTimeTextDiffSeconds(start.c_str(), end.c_str());
        ASSERT_GT(length, 5);
        const std::string day2 = "2024-03-05";
        std::vector<std::pair<std::string, std::string>> spans;
        char from[256] = "2024-03-05 10:00:00", to[256];
        for (int i = 0; i < 3; i++) {
            DateTimeIncrease(from, length, to);
            spans.push_back({from, to});
            const std::string name = "Gate1+1_" + std::string(from).substr(0, 4) + std::string(from).substr(5, 2) +
                                     std::string(from).substr(8, 2) + "-" + std::string(from).substr(11, 2) +
                                     std::string(from).substr(14, 2) + std::string(from).substr(17, 2) + "_1_" +
                                     std::to_string(length) + ".avi";
            ASSERT_EQ(0, testsupport::RunCommand({"cp", recorded, folder + "/" + name}, nullptr,
                                                 std::chrono::seconds(10)));
            ASSERT_EQ(0, Db().Sql("INSERT INTO orvclient.qmrecordfile (MFileType, MFileName, MFilePath, MDuration, "
                                  "MStartDate, MStopDate, MIPCID, MType) VALUES (1, '" + name + "', '', " +
                                  std::to_string(length) + ", '" + from + "', '" + to + "', 9001, 1)"));
            DateTimeIncrease(to, i == 0 ? 20 * 60 : 31 * 60, from);
        }
        ASSERT_EQ(0, Db().Sql("INSERT INTO orvclient.qmimport (MStartTime, MEndTime, MDevName, MDevID, MUserID, "
                              "MImpPath) VALUES ('2024-03-05 10:00:00', '2024-03-05 12:00:00', 'Copy', 9001, 0, " +
                              testsupport::Quote(folder) + ")"));
        page->SetSyncMode(false);
        page->Tree().Build("Local File");
        PlayTreeNode *span = page->Tree().Roots()[0]->children.at(0)->children.at(0).get();
        page->Tree().SetCheck(span, true);
        page->SearchRecordFiles(0, day2, 0);
        PlayPane *local = page->GetViewByPaneIndex(0);
        ASSERT_TRUE(local && local->m_nPlayMode == 1 && local->m_nPlayID >= 0);
        page->BindTile(local, &tile);
        page->ClearCalls();
        page->RequestPlay(0, "10:00:03");
        ASSERT_TRUE(PumpUntil([&] { return ShownTimecode(tile) >= 0; }, 10000));
        EXPECT_EQ(local->clock.Seconds(), 36000);
        // Every level from the file's start: the clock's period, and the
        // pictures, each shown, the player letting one through per so many
        // 2 ms ticks (4 ms at least: 8x and 16x both give 250 a second of a
        // 25 fps file); the recorded time follows the pictures. Windows of 2 s,
        // 1 s at the fast levels (the file is short).
        struct LocalLevel {
            int level, windowMs;
            double perSecond;   // pictures
        };
        const LocalLevel localLevels[] = {{5, 2000, 1.5625}, {6, 2000, 3.125}, {7, 2000, 6.25},
                                          {8, 2000, 12.5},   {9, 2000, 25},    {10, 1000, 50},
                                          {11, 1000, 100},   {12, 1000, 250},  {13, 1000, 250}};
        for (const LocalLevel &l : localLevels) {
            SCOPED_TRACE("level " + std::to_string(l.level));
            page->RequestPlay(0, "10:00:03");
            page->SetLocalSpeed(local, l.level);
            EXPECT_EQ(local->clock.PeriodMs(), 16000 / LocalClockSpeed(l.level));
            Pump(300);
            const uint64_t frames = tile.Slot().Written();
            const int64_t from = ShownTimecode(tile);
            Pump(l.windowMs);
            const double got = (double)(tile.Slot().Written() - frames);
            const double expected = l.perSecond * l.windowMs / 1000;
            EXPECT_GE(got, expected * 0.6 - 1);
            EXPECT_LE(got, expected * 1.4 + 2);
            // Tenths of recording: 0.4 a picture, one picture's either side.
            const double moved = (double)(ShownTimecode(tile) - from);
            EXPECT_GE(moved, got * 0.4 * 0.8 - 1) << got;
            EXPECT_LE(moved, got * 0.4 * 1.2 + 1) << got;
        }
        // A step while paused: one picture more.
        page->RequestPlay(0, "10:00:03");
        page->SetLocalSpeed(local, 9);
        Pump(500);
        page->PaneControl(local, 1);
        Pump(300);
        uint64_t still = tile.Slot().Written();
        Pump(500);
        EXPECT_EQ(tile.Slot().Written(), still) << "paused";
        page->PaneControl(local, 14);
        EXPECT_TRUE(PumpUntil([&] { return tile.Slot().Written() > still; }, 3000));
        Pump(500);
        EXPECT_EQ(tile.Slot().Written(), still + 1);
        page->PaneControl(local, 0);
        page->ClearCalls();
        page->RequestPlay(0, "10:00:03");
        // Sixteen times: the clock every 62 ms, the files one after another.
        page->SetLocalSpeed(local, 13);
        EXPECT_EQ(local->clock.PeriodMs(), 62);
        auto called = [&](const std::string &call) {
            return std::find(page->Calls().begin(), page->Calls().end(), call) != page->Calls().end();
        };
        const std::string second = "PlayLocalFile 0 Gate1+1_" + spans[1].first.substr(0, 4) +
                                   spans[1].first.substr(5, 2) + spans[1].first.substr(8, 2) + "-" +
                                   spans[1].first.substr(11, 2) + spans[1].first.substr(14, 2) +
                                   spans[1].first.substr(17, 2) + "_1_" + std::to_string(length) + ".avi 0";
        EXPECT_TRUE(PumpUntil([&] { return called(second); }, 15000));
        EXPECT_TRUE(PumpUntil([&] { return called("LocalEnd 0"); }, 15000)) << "a 31-minute gap stops";
        EXPECT_FALSE(local->m_bPlaying);
        page->BindTile(local, nullptr);
    }

    // ---- a server that stops answering: the others go on, its pane comes back ----------------------
    {
        SCOPED_TRACE("a server stopped");
        // The stopped server runs again whatever happens here.
        std::shared_ptr<void> resume(nullptr, [&](void *) { kill(server.pid(), SIGCONT); });
        // A backup of camera 1's first recording at its own time.
        const std::string recorded =
            DriveToLocalPath(Db().Scalar("SELECT MFilePath FROM orvserver.qmrecordfile WHERE MIPCID = 1 AND "
                                         "MFileType = 1 ORDER BY MStartDate LIMIT 1"));
        const std::string folder = store / "backup2";
        mkdir(folder.c_str(), 0755);
        const int length = GetTimeTextDiffSeconds(start.c_str(), end.c_str());
        const std::string name = "Gate1+1_" + start.substr(0, 4) + start.substr(5, 2) + start.substr(8, 2) + "-" +
                                 start.substr(11, 2) + start.substr(14, 2) + start.substr(17, 2) + "_1_" +
                                 std::to_string(length) + ".avi";
        ASSERT_EQ(0, testsupport::RunCommand({"cp", recorded, folder + "/" + name}, nullptr, std::chrono::seconds(10)));
        ASSERT_EQ(0, Db().Sql("INSERT INTO orvclient.qmrecordfile (MFileType, MFileName, MFilePath, MDuration, "
                              "MStartDate, MStopDate, MIPCID, MType) VALUES (1, '" + name + "', '', " +
                              std::to_string(length) + ", '" + start + "', '" + end + "', 9002, 1); "
                              "INSERT INTO orvclient.qmimport (MStartTime, MEndTime, MDevName, MDevID, MUserID, "
                              "MImpPath) VALUES ('" + start + "', '" + end + "', 'Copy2', 9002, 0, " +
                              testsupport::Quote(folder) + ")"));
        page->Tree().Build("Local File");
        scanTree();
        const auto spans = page->Tree().Find(PlayTreeNode::Span, 9002);
        ASSERT_EQ(spans.size(), 1u);
        ASSERT_TRUE(node(serverId, 1) && node(farId, 1));
        CCameraCtrl farTile(1), backupTile(1);
        farTile.OnSize(320, 240);
        backupTile.OnSize(320, 240);
        char clicked[256];
        ASSERT_EQ(0, DateTimeIncrease(start.c_str(), 7, clicked));
        const std::string at = std::string(clicked).substr(11);

        // Synchronised: the server's camera and the backup from one click, in step.
        page->SetSyncMode(true);
        for (PlayTreeNode *n : {node(serverId, 1), spans[0]})
            page->Tree().SetCheck(n, true);
        page->SearchRecordFiles(0, day, 0);
        {
            PlayPane *served = nullptr, *copy = nullptr;
            for (int i = 0; i < 4; i++) {
                PlayPane *p = page->GetViewByPaneIndex(i);
                if (p && p->m_nIpcID > 0)
                    (p->m_nPlayMode == 1 ? copy : served) = p;
            }
            ASSERT_TRUE(served && copy);
            page->BindTile(served, &tile);
            page->BindTile(copy, &backupTile);
            syncSent.clear();
            page->RequestPlay(served->m_nViewIndex, at);
            EXPECT_EQ(syncSent, (std::map<int, int>{{serverId, 1}}));
            ASSERT_TRUE(PumpUntil([&] { return ShownTimecode(tile) >= 0 && ShownTimecode(backupTile) >= 0; }, 15000));
            // Within a second of each other, and staying so.
            Pump(1000);
            const int64_t apart = ShownTimecode(tile) - ShownTimecode(backupTile);
            EXPECT_LE(std::abs(apart), 10) << apart << " tenths";
            Pump(3000);
            const int64_t later = ShownTimecode(tile) - ShownTimecode(backupTile);
            EXPECT_LT(std::abs(later - apart), 5) << apart << " then " << later << " tenths";
            page->ControlAll(2);
            page->BindTile(served, nullptr);
            page->BindTile(copy, nullptr);
        }

        page->SetSyncMode(false);
        for (PlayTreeNode *n : {node(serverId, 1), node(farId, 1), spans[0]})
            page->Tree().SetCheck(n, true);
        page->SearchRecordFiles(0, day, 0);
        PlayPane *hubPane = nullptr, *farPane = nullptr, *backupPane = nullptr;
        for (int i = 0; i < 4; i++) {
            PlayPane *p = page->GetViewByPaneIndex(i);
            if (!p || p->m_nIpcID <= 0)
                continue;
            if (p->m_nPlayMode == 1)
                backupPane = p;
            else if (p->m_nNvrID == serverId)
                hubPane = p;
            else if (p->m_nNvrID == farId)
                farPane = p;
        }
        ASSERT_TRUE(hubPane && farPane && backupPane);
        page->BindTile(hubPane, &tile);
        page->BindTile(farPane, &farTile);
        page->BindTile(backupPane, &backupTile);
        for (PlayPane *p : {hubPane, farPane, backupPane})
            page->RequestPlay(p->m_nViewIndex, at);
        ASSERT_TRUE(PumpUntil([&] { return ShownTimecode(tile) >= 0 && ShownTimecode(farTile) >= 0 &&
                                           ShownTimecode(backupTile) >= 0; }, 15000))
            << server.Log() << far.Log();

        const int hubId = hubPane->m_nPlayID;
        ASSERT_EQ(0, kill(server.pid(), SIGSTOP));
        const auto stopped = std::chrono::steady_clock::now();
        // The backup's clock: the file's start second plus the player's position.
        page->ClockTick(backupPane);
        const int backupSecond = backupPane->clock.ShownSecond();
        const uint64_t backupFrames = backupTile.Slot().Written();
        // The other server's pane stops and plays again meanwhile.
        page->PaneControl(farPane, 2);
        page->StopPlayBackView(farPane->m_nPlayID);
        const uint64_t farFrames = farTile.Slot().Written();
        page->RequestPlay(farPane->m_nViewIndex, at);
        EXPECT_TRUE(PumpUntil([&] { return farTile.Slot().Written() > farFrames + 2 && ShownTimecode(farTile) >= 0; },
                              8000));
        // The stopped server's stream ends at the read deadline; its reopen waits on the server.
        EXPECT_TRUE(PumpUntil([&] { return cameras.Opening(hubId); }, 12000));
        Pump(1000);
        const double frozen = std::chrono::duration<double>(std::chrono::steady_clock::now() - stopped).count();
        // The backup moves on in time: its clock and its pictures.
        page->ClockTick(backupPane);
        const int backupMoved = backupPane->clock.ShownSecond() - backupSecond;
        EXPECT_GE(backupMoved, (int)frozen - 2) << frozen;
        EXPECT_GE(backupTile.Slot().Written() - backupFrames, (uint64_t)(10 * frozen)) << frozen;

        // Running again: the picture comes back at the first due attempt.
        const int opensAtResume = cameras.Started(hubId);
        const uint64_t hubFrames = tile.Slot().Written();
        ASSERT_EQ(0, kill(server.pid(), SIGCONT));
        const auto resumed = std::chrono::steady_clock::now();
        EXPECT_TRUE(PumpUntil([&] { return tile.Slot().Written() > hubFrames + 2 && ShownTimecode(tile) >= 0; },
                              15000))
            << server.Log();
        const double back = std::chrono::duration<double>(std::chrono::steady_clock::now() - resumed).count();
        EXPECT_LE(cameras.Started(hubId), opensAtResume + 1) << "back after " << back << " s";

        // Stopped again: the page's close while the reopen waits on it ends
        // within the library's close bound (3 s) and a check tick.
        ASSERT_EQ(0, kill(server.pid(), SIGSTOP));
        ASSERT_TRUE(PumpUntil([&] { return !cameras.Opening(hubId); }, 3000));
        EXPECT_TRUE(PumpUntil([&] { return cameras.Opening(hubId); }, 12000));
        Pump(200);
        for (PlayPane *p : {hubPane, farPane, backupPane})
            page->BindTile(p, nullptr);
        const auto closing = std::chrono::steady_clock::now();
        page->Close();
        const auto took =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - closing);
        EXPECT_LE(took.count(), 3050) << "the close took " << took.count() << " ms";
    }

    page->Close();
    context.dialogs.Unregister(DialogSlot::PlaybackPage, page.get());
    page.reset();
    EXPECT_TRUE(cameras.Ids().empty());
    frame.Close();
    StopCameraManagers();
    Db().Sql("TRUNCATE TABLE orvserver.qmipc; TRUNCATE TABLE orvserver.qmrecordfile");
}

} // namespace
