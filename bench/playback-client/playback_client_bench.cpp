// Time from a click on a recording to its first picture in a pane of the
// Playback page: a server pane (deskhub plays the file to the page over RTSP)
// and a backup pane (the same file played by the pane's own player), beside
// ffplay on that file (from its start to its first showinfo line). Prints the
// medians of the rounds and the ratios. Run by hand (see README.md).
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <QCoreApplication>

#include "CCameraCtrl.h"
#include "CClientContext.h"
#include "CMainFrame.h"
#include "CPlaybackPage.h"
#include "CPlaybackSource.h"
#include "CServerEvents.h"
#include "CameraManagers.h"
#include "DeskhubProcess.h"
#include "DriveMap.h"
#include "XvfbDisplay.h"

using namespace clientcore;
using Clock = std::chrono::steady_clock;

namespace {

// A whole client and server are set up in one run: a deskhub process with its database, and a
// playback page driven without a window, whose events are pumped by hand from main's thread. The
// same clip is registered twice, as the server's recording of camera 1 and as a backup on the
// client. Each round plays both through the page and then runs ffplay on the file, at the same
// offset. The clip's rows, the searched day and the play times must agree, or the page finds
// nothing to play.
const char kUser[] = "bench";
const char kPassword[] = "bench1";
const char kDay[] = "2026-12-21";
// Device number of the backup. It joins the import row to its recording row and is the key by
// which the backup's node is found in the tree.
const int kDevice = 9001;

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// Takes a copy, so the caller's order is kept. With an even count it returns the upper of the two
// middle values: 1, 2, 3, 4 gives v[2], which is 3. An empty list gives -1, the same mark a failed
// round carries.
double Median(std::vector<double> v)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Serves the page's events until done() or 20 s; false on the time-out.
template <class F> bool Serve(F done)
{
    const auto limit = Clock::now() + std::chrono::seconds(20);
    while (Clock::now() < limit) {
        // Queued signals and the page's timers run only inside this call, so nothing on the page
        // moves on unless a wait goes through Serve.
        QCoreApplication::processEvents();
        if (done())
            return true;
        // The pause keeps the loop from taking a full core, and limits how finely a measured time
        // can resolve to about half a millisecond. The time limit is checked between passes, so a
        // slow done() can overrun it.
        usleep(500);
    }
    return false;
}

// A new picture painted in the tile since shown pictures were counted.
bool Painted(CCameraCtrl &tile, uint64_t shown)
{
    // The tile counts a picture as shown in its paint step. There is no window to trigger that
    // step, so it is called here before the counter is compared.
    tile.PreparePaint(0);
    return tile.FramesShown() > shown && !tile.CurrentFrame().Empty();
}

// Seconds from ffplay's start to its first frame line, -1 when none came.
double FfplayFirstFrame(const std::string &file, int second, const std::string &display, const std::string &dir)
{
    const std::string err = dir + "/ffplay.err";
    // The file from the previous round already holds a line for frame 0, which would end the wait
    // at once.
    unlink(err.c_str());
    testsupport::ChildProcess ffplay;
    const auto t0 = Clock::now();
    if (!ffplay.Start({"ffplay", "-an", "-ss", std::to_string(second), "-vf", "showinfo", file},
                      {{"DISPLAY", display}}, dir + "/ffplay.out", err))
        return -1;
    // showinfo pads the frame number, so this text matches frame 0 and not 10 or 100.
    bool seen = testsupport::WaitFor(
        [&] { return testsupport::ReadFile(err).find("] n:   0 ") != std::string::npos; }, std::chrono::seconds(20));
    // Taken before the stop, so ffplay's shutdown is not part of the result.
    const double t = Seconds(t0, Clock::now());
    ffplay.Stop(SIGTERM, std::chrono::seconds(5));
    return seen ? t : -1;
}

// The library's playback cameras, with the last open's start and end.
class TimedCameras : public CamlinkPlaybackCameras {
public:
    int Open(int id, const std::string &url, int outputFormat) override
    {
        // The start is noted before the real open, but the lock is taken only after it returns.
        // LastOpen therefore never waits for a slow open, and until the open ends it still gives
        // the previous pair.
        const auto t = Clock::now();
        const int r = CamlinkPlaybackCameras::Open(id, url, outputFormat);
        std::lock_guard<std::mutex> hold(lock_);
        openStart_ = t;
        openEnd_ = Clock::now();
        return r;
    }
    std::pair<Clock::time_point, Clock::time_point> LastOpen()
    {
        // Both times are copied under one lock, so they belong to the same open.
        std::lock_guard<std::mutex> hold(lock_);
        return {openStart_, openEnd_};
    }

private:
    std::mutex lock_;
    Clock::time_point openStart_, openEnd_;
};

} // namespace

int main(int argc, char **argv)
{
    const int rounds = argc > 1 ? atoi(argv[1]) : 10;
    const std::string size = argc > 2 ? argv[2] : "640x360";
    // Serve needs an application object to process events, and so does the queued connection made
    // further down.
    QCoreApplication app(argc, argv);
    testsupport::TempDir dir("pbclientbench");
    const std::string e = dir / "E";
    mkdir(e.c_str(), 0755);
    // 60 s at 25 fps, a key picture a second, as the recorder writes them.
    const std::string clip = e + "/clip.avi";
    // A key picture every 25 frames at 25 fps falls on each whole second. Scene-cut detection is
    // off so that no others are added, and there are no B-frames. Starts at whole seconds
    // therefore need no decoding of earlier pictures.
    if (testsupport::RunCommand({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                 "testsrc2=size=" + size + ":rate=25", "-t", "60", "-c:v", "libx264", "-preset",
                                 "ultrafast", "-g", "25", "-sc_threshold", "0", "-bf", "0", "-pix_fmt", "yuv420p",
                                 clip},
                                nullptr, std::chrono::seconds(120)) != 0) {
        fprintf(stderr, "ffmpeg could not make the clip\n");
        return 1;
    }
    // ffplay opens a window, so it gets a virtual display of its own.
    testsupport::XvfbDisplay xvfb;
    const std::string why = xvfb.Start();
    if (!why.empty()) {
        fprintf(stderr, "%s\n", why.c_str());
        return 1;
    }

    // The server: camera 1 with the clip as its recording.
    testsupport::TestDatabase &db = testsupport::TestDatabase::Shared();
    if (!db.Running() || testsupport::ClearCamerasAndRecordings(db) != 0) {
        fprintf(stderr, "no database\n");
        return 1;
    }
    // The recording row is what the server pane plays. Its path passes through two levels of
    // escaping: four backslashes here are two in the SQL text and one in the stored E:\clip.avi.
    // The span, 10:00:00 to 10:01:00, matches the clip's 60 s.
    db.Sql("INSERT INTO orvserver.qmipc (MIPCID, MIPCName, MIPCType, MRTSPURL1, MIPCIP, MEnable, MProtocol, MIndex) "
           "VALUES (1, 'clip', 0, 'rtsp://127.0.0.1:9/none', '127.0.0.1', 1, 1, -1); "
           "INSERT INTO orvserver.qmrecordfile (MFileType, MFileName, MFilePath, MDuration, MStartDate, MStopDate, "
           "MIPCID, MType) VALUES (1, 'clip+1_20261221-100000_1_60.avi', 'E:\\\\clip.avi', 60, '2026-12-21 "
           "10:00:00', '2026-12-21 10:01:00', 1, 1)");
    testsupport::AddUser(db, kUser, kPassword, 0);
    e2e::FreshServerPort(db);
    e2e::DeskhubProcess server(db);
    // Tells the server process which folder stands for drive E:, so the stored path leads to the
    // clip.
    if (!server.Start({{"DESKHUB_DRIVE_E", e}})) {
        fprintf(stderr, "deskhub did not start: %s\n", server.Log().c_str());
        return 1;
    }
    // The same mapping for this process, since the environment above goes only to the server. It
    // is cleared again at the end.
    DriveMapSet('E', e);

    // The client: the server, its camera, and a backup of the same file.
    CClientContext context(dir / "logs");
    // Set before the server row, which carries a password, is added.
    context.DB().SetPasswordSeal(CPasswordSeal(dir / "secret.key"));
    if (!db.OpenConfig(context.DB(), "orvclient"))
        return 1;
    db.Sql("DELETE FROM orvclient.qmnvr; DELETE FROM orvclient.qmnvrchannel; DELETE FROM orvclient.qmgroup; "
           "DELETE FROM orvclient.qmimport; DELETE FROM orvclient.qmrecordfile");
    // Starts zeroed, so fields not set below are 0 or empty. snprintf cuts a text that is too long
    // and still ends it with a null.
    NvrRow row = {};
    snprintf(row.MNvrIP, sizeof row.MNvrIP, "127.0.0.1");
    snprintf(row.MNvrName, sizeof row.MNvrName, "hub");
    snprintf(row.MNvrUser, sizeof row.MNvrUser, "%s", kUser);
    snprintf(row.MNvrPassword, sizeof row.MNvrPassword, "%s", kPassword);
    row.MNvrPort = server.port();
    row.MSqlPort = db.port();
    row.MRtspPort = server.rtspPort();
    row.MStatus = 1;
    // The new row's id is needed by the channel and group rows below, and later to pick this
    // server's node in the tree.
    const int serverId = context.DB().DBAddNvrInfo(&row);
    const std::string backup = dir / "backup";
    mkdir(backup.c_str(), 0755);
    // The copy takes the name given in the backup's recording row, and the folder comes from the
    // import row, as that recording row has an empty path.
    testsupport::RunCommand({"cp", clip, backup + "/clip+1_20261221-100000_1_60.avi"});
    db.Sql("INSERT INTO orvclient.qmnvrchannel (MNvrIpcID, MNvrID, MStatus) VALUES (1, " + std::to_string(serverId) +
           ", 1); INSERT INTO orvclient.qmgroup (MNvrGroupName, MNvrIdList, MUserID) VALUES ('G', '" +
           std::to_string(serverId) + "', 1); "
           "INSERT INTO orvclient.qmrecordfile (MFileType, MFileName, MFilePath, MDuration, MStartDate, MStopDate, "
           "MIPCID, MType) VALUES (1, 'clip+1_20261221-100000_1_60.avi', '', 60, '2026-12-21 10:00:00', "
           "'2026-12-21 10:01:00', " + std::to_string(kDevice) + ", 1); "
           "INSERT INTO orvclient.qmimport (MStartTime, MEndTime, MDevName, MDevID, MUserID, MImpPath) VALUES "
           "('2026-12-21 10:00:00', '2026-12-21 10:01:00', 'Copy', " + std::to_string(kDevice) + ", 0, " +
           testsupport::Quote(backup) + ")");
    CMainFrame::Options options;
    options.db.serverPassword = db.password();
    options.link.settings.udpPort = testsupport::FreePort();
    CMainFrame frame(context, options);
    frame.Start(true, true);
    StartCameraManagers();
    CPlaybackData source(frame.LocalDB(), frame.Registry(),
                         [&](int id, int online) { return frame.GetServerDB(id, online); });
    // Declared before the page, which holds a pointer to it, so it outlives the page.
    TimedCameras cameras;
    auto page = std::make_unique<CPlaybackPage>(source, &frame.LocalDB());
    page->SetPlayback(PlaybackLink::Of(frame.Link()), &cameras);
    page->ConnectServerEvents(frame.ServerEvents());
    // When the server's answer (the slot to open) reaches the window thread.
    Clock::time_point answered;
    // The queued connection makes the slot run from the event loop of the page's thread, so the
    // time noted includes the wait until the page could react. With the page as context, the
    // connection ends when the page is destroyed.
    QObject::connect(&frame.ServerEvents(), &CServerEvents::playbackOpened, page.get(),
                     [&](int, int, int, int) { answered = Clock::now(); }, Qt::QueuedConnection);
    context.dialogs.Register(DialogSlot::PlaybackPage, page.get());
    page->Init((dir / "program").c_str(), "Local File");
    page->SetActive(true);
    PlayTreeNode *camera = nullptr, *span = nullptr;
    // The server's camera appears only once the client has its data, so the tree is rebuilt about
    // every 100 ms until both nodes are there. The two pointers serve only as signs that the nodes
    // exist; measure looks its node up again.
    Serve([&] {
        page->Tree().Build("Local File");
        for (const auto &root : page->Tree().Roots())
            for (const auto &s : root->children)
                for (const auto &c : s->children)
                    if (c->kind == PlayTreeNode::Camera && s->data == serverId && c->row.MNvrIpcID == 1)
                        camera = c.get();
        auto spans = page->Tree().Find(PlayTreeNode::Span, kDevice);
        span = spans.empty() ? nullptr : spans[0];
        usleep(100000);
        return camera && span;
    });
    if (!camera || !span) {
        fprintf(stderr, "the tree has no camera or backup\n");
        return 1;
    }

    // One pane at a time: its click to its first picture, then a stop.
    std::vector<double> steps[4];
    auto measure = [&](bool backupPane, int second) {
        // Each measurement builds the tree afresh and finds its node in that build, so no node
        // pointer is carried over from an earlier one.
        page->Tree().Build("Local File");
        PlayTreeNode *n = nullptr;
        if (backupPane)
            n = page->Tree().Find(PlayTreeNode::Span, kDevice)[0];
        else
            for (const auto &root : page->Tree().Roots())
                for (const auto &s : root->children)
                    for (const auto &c : s->children)
                        if (c->kind == PlayTreeNode::Camera && s->data == serverId && c->row.MNvrIpcID == 1)
                            n = c.get();
        // The node is checked and its day searched before the clock starts, so the result covers
        // the play request and not the search.
        page->Tree().SetCheck(n, true);
        page->SearchRecordFiles(0, kDay, 0);
        PlayPane *pane = page->GetViewByPaneIndex(0);
        CCameraCtrl tile(1);
        tile.OnSize(640, 360);
        page->BindTile(pane, &tile);
        char at[16];
        snprintf(at, sizeof at, "10:00:%02d", second);
        // Takes up any picture already waiting, so that the count read next is a true base and
        // only a later picture ends the wait.
        tile.PreparePaint(0);
        const uint64_t shown = tile.FramesShown();
        const auto t0 = Clock::now();
        // Stands for the click: pane 0 is asked to play from a time of day, so second 5 becomes
        // 10:00:05, 5 s into the clip.
        page->RequestPlay(0, at);
        const bool ok = Serve([&] { return Painted(tile, shown); });
        const auto painted = Clock::now();
        const double t = Seconds(t0, painted);
        if (!backupPane && ok) {
            // Where a server pane's time goes: the server's answer, the wait
            // for the check to start the open, the open (RTSP set-up), and
            // from the open to the first picture painted.
            const auto open = cameras.LastOpen();
            // The four steps share their end points, so in each round they add up to t. The
            // medians printed at the end are taken step by step and need not add up to the median
            // of the whole.
            steps[0].push_back(Seconds(t0, answered));
            steps[1].push_back(Seconds(answered, open.first));
            steps[2].push_back(Seconds(open.first, open.second));
            steps[3].push_back(Seconds(open.second, painted));
        }
        page->PaneControl(pane, 2);
        page->StopPlayBackView(pane->m_nPlayID);
        // Waits until the stopped pane's camera is gone, for 20 s at most, so its closing does not
        // run into the next measurement.
        Serve([&] { return cameras.Ids().empty(); });
        // The tile is local to this call, so the pane must let go of it before it is destroyed.
        page->BindTile(pane, nullptr);
        page->Tree().SetCheck(n, false);
        return ok ? t : -1.0;
    };
    std::vector<double> served, local, peer;
    for (int r = 0; r < rounds; r++) {
        // Runs through 5, 10, up to 50 and then starts again: r = 0 gives 5, r = 9 gives 50, r =
        // 10 gives 5. Each start lies on a key picture and leaves at least 10 s of the clip to
        // play.
        const int second = 5 * (1 + r % 10);
        // The three are measured in turn within a round and at the same offset, so a change in the
        // machine's load touches all of them. A failed one enters its list as -1.
        served.push_back(measure(false, second));
        local.push_back(measure(true, second));
        peer.push_back(FfplayFirstFrame(clip, second, xvfb.display(), dir.path()));
    }
    // The page goes first, because it holds references to the data source, the frame's link and
    // the cameras. The frame, the camera managers and the server follow.
    page->Close();
    context.dialogs.Unregister(DialogSlot::PlaybackPage, page.get());
    page.reset();
    frame.Close();
    StopCameraManagers();
    server.Stop();
    DriveMapSet('E', "");

    const double s = Median(served), l = Median(local), f = Median(peer);
    printf("click to first picture, %s, median of %d (s):\n", size.c_str(), rounds);
    printf("  backup pane %.3f   ffplay -ss %.3f   ratio %.2f\n", l, f, f > 0 ? l / f : 0);
    printf("  server pane %.3f   (ffplay %.3f, ratio %.2f; compare with playback_first_frame_bench's open)\n", s, f,
           f > 0 ? s / f : 0);
    // Only server panes that showed a picture add to these lists, so each prints -1 when none did.
    printf("  server pane's steps: answer %.3f, to the open %.3f, open %.3f, to the picture %.3f\n", Median(steps[0]),
           Median(steps[1]), Median(steps[2]), Median(steps[3]));
    return 0;
}
