// The playback module on a real MariaDB, a real RTSP server and AVI files
// made here, read back by ffmpeg over RTSP: where playback starts, what a
// request without a recording leaves, controls and speeds by the frame rate
// the reader gets, the next file and the end, synchronised panes in step, a
// client's departure and many clients opening and closing.
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "CMySQLConfig.h"
#include "CPlayBackModule.h"
#include "DriveMap.h"
#include "LiveTransmit.h"
#include "StreamrelayNames.h"
#include "TestDatabase.h"
#include "TestSupport.h"
#include "playback_fixture.h"

using namespace pbtest;
using testsupport::WaitFor;
using std::chrono::milliseconds;
using std::chrono::seconds;

namespace {

// Recordings made once per binary below the folder mapped to drive C:.
struct Clips {
    testsupport::TempDir dir{"playback"};
    std::string long60, a20, b8, c8, big8;
    std::vector<std::string> md5Long60, md5A20, md5B8, md5C8;
    bool ok = false;
    Clips()
    {
        // Files that follow each other in the tests are made from different patterns, so a frame's
        // hash tells which file it came from.
        long60 = MakeRecording(dir / "long60.avi", "testsrc2", 60);
        a20 = MakeRecording(dir / "a20.avi", "testsrc2", 20);
        b8 = MakeRecording(dir / "b8.avi", "testsrc", 8);
        c8 = MakeRecording(dir / "c8.avi", "smptebars", 8);
        big8 = MakeRecording(dir / "big8.avi", "testsrc", 8, "640x480");
        ok = !long60.empty() && !a20.empty() && !b8.empty() && !c8.empty() && !big8.empty();
        // A frame read over RTSP is looked up in these lists to get its index; at 25 fps, index
        // 250 is the picture at 10 s.
        md5Long60 = FileMd5s(long60);
        md5A20 = FileMd5s(a20);
        md5B8 = FileMd5s(b8);
        md5C8 = FileMd5s(c8);
    }
};

Clips &TheClips()
{
    // Built on the first call and kept for the whole run, so the ffmpeg work is done once.
    static Clips clips;
    return clips;
}

class PlaybackModule : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(TheClips().ok) << "ffmpeg could not make the recordings";
        db_ = &testsupport::TestDatabase::Shared();
        ASSERT_TRUE(db_->Running());
        std::string port = std::to_string(db_->port());
        ASSERT_TRUE(cfg_.Open("127.0.0.1", "orvserver", port.c_str(), "root", db_->password().c_str()));
        // The database is shared by the tests, so rows left by an earlier one would otherwise be
        // found here.
        ASSERT_EQ(0, db_->Sql("TRUNCATE TABLE orvserver.qmrecordfile"));
        ASSERT_EQ(0, DriveMapSet('C', TheClips().dir.path()));
        rtspPort_ = testsupport::FreePort();
        ASSERT_EQ(0, transmit_.Init(rtspPort_));
        ASSERT_EQ(0, transmit_.AddRTSPUser(kUser, kPassword));
        // The module gets pointers to the RTSP server, the queue and the configuration, so these
        // are set up before it and have to outlive it.
        module_.reset(new CPlayBackModule(&transmit_, &queue_, &cfg_));
        ASSERT_EQ(0, module_->Init());
        // A second Init of a running module is refused.
        ASSERT_EQ(-1, module_->Init());
    }
    void TearDown() override
    {
        // An assertion that fails in SetUp still leads here, so the module may not have been made.
        if (module_)
            EXPECT_EQ(0, module_->Uninit());
        // The module goes before the RTSP server and the database connection it was given.
        module_.reset();
        transmit_.Free();
        cfg_.Close();
    }

    // A video row of the camera for a clip in the mapped folder.
    int AddRow(int camera, const std::string &clip, const char *start, int duration)
    {
        RecordFileDBInfo row = RecordRow(camera, clip, start, duration);
        return cfg_.DBAddRecordFile(&row);
    }

    std::string Url(const std::string &name) { return RtspUrl(rtspPort_, name); }

    // Waits for n frames from the reader; the frames.
    std::vector<StreamReader::Frame> WaitFrames(StreamReader &r, size_t n, int limitSeconds = 20)
    {
        // On a timeout fewer than n frames come back, so callers check the size before they index.
        WaitFor([&] { return r.Count() >= n; }, seconds(limitSeconds));
        return r.Frames();
    }

    // Frames per second the reader got over the next window.
    double Rate(StreamReader &r, double window)
    {
        double from = r.Now();
        // Frames are counted up to from + window, so a sleep that overruns does not raise the
        // rate: 50 frames in a 2 s window give 25.
        usleep(useconds_t(window * 1e6));
        return r.CountBetween(from, from + window) / window;
    }

    testsupport::TestDatabase *db_ = nullptr;
    CMySQLConfig cfg_;
    CLiveTransmit transmit_;
    int rtspPort_ = 0;
    MessageQueue queue_;
    // Declared last, so it is destroyed before the members it points to.
    std::unique_ptr<CPlayBackModule> module_;
};

TEST_F(PlaybackModule, OpenPlaysFromKeyFrameAtFiveSecondMultipleAndSeekReusesThePane)
{
    const Clips &c = TheClips();
    ASSERT_EQ(0, AddRow(1, c.long60, "2026-12-21 09:59:48", 60));
    // 12 s into the file: the key frame at 10 s.
    EXPECT_EQ(0, module_->SinglePlayFile(7, 0, 1, "2026-12-21 10:00:00"));
    // The return value is the slot, here 0, and the RTSP session is named after it: single0.
    EXPECT_EQ(1, module_->GetPublishedCount());
    StreamReader reader;
    ASSERT_TRUE(reader.Start(Url("single0")));
    auto frames = WaitFrames(reader, 10);
    ASSERT_GE(frames.size(), 10u);
    // 10:00:00 is 12 s after the file's start at 09:59:48. Rounded down to a multiple of 5 that is
    // 10 s, and 10 times 25 frames is index 250.
    int first = IndexOf(c.md5Long60, frames[0].md5);
    EXPECT_EQ(250, first);
    // The frames that follow must come in file order without a gap; the check on first keeps a
    // hash that was not found from being used as an index.
    for (int i = 1; i < 10 && first >= 0; i++)
        EXPECT_EQ(c.md5Long60[size_t(first + i)], frames[size_t(i)].md5) << "frame " << i;

    // A seek is a new request for the pane: same slot, same session, the
    // reader goes on with the content at 35 s (request 47 s in, 5 s multiple 45 s).
    size_t before = reader.Count();
    EXPECT_EQ(0, module_->SinglePlayFile(7, 0, 1, "2026-12-21 10:00:35"));
    // Counts of 1 show that the request took over the pane's player instead of adding a second
    // one.
    EXPECT_EQ(1, module_->GetSinglePlayerCount());
    EXPECT_EQ(1, module_->GetPlayClientCount());
    EXPECT_EQ(1, module_->GetPublishedCount());
    // Frames from before the seek can still arrive after the call, so 40 more are awaited to get
    // past them.
    WaitFor([&] { return reader.Count() >= before + 40; }, seconds(20));
    auto after = reader.Frames();
    int seekIndex = -1;
    // Looks for the first frame from the second of content that starts at 45 s, indexes 1125 to
    // 1149. Leftover frames of the old position lie far below that and are passed over.
    for (size_t i = before; i < after.size() && seekIndex < 0; i++) {
        int idx = IndexOf(c.md5Long60, after[i].md5);
        if (idx >= 1125 && idx < 1150)
            seekIndex = idx;
    }
    EXPECT_EQ(1125, seekIndex) << "content after the seek starts at the 45 s key frame";
    // A republished session would end the ffmpeg process; one that still runs has stayed
    // connected.
    EXPECT_TRUE(reader.Running()) << "the RTSP session stayed";
}

TEST_F(PlaybackModule, RecordingWithinFiveMinutesAfterPlaysFromItsStartAndNothingNearTakesNoSlot)
{
    const Clips &c = TheClips();
    ASSERT_EQ(0, AddRow(2, c.a20, "2026-12-21 10:04:00", 20));
    // The recording starts 4 minutes after the requested time, inside the 5 minute reach. The pane
    // is 5 but the answer is 0, because the slot is chosen apart from the pane.
    EXPECT_EQ(0, module_->SinglePlayFile(3, 5, 2, "2026-12-21 10:00:00"));
    StreamReader reader;
    ASSERT_TRUE(reader.Start(Url("single0")));
    auto frames = WaitFrames(reader, 3);
    ASSERT_FALSE(frames.empty());
    // Index 0 shows that playback began with the first picture of the file.
    EXPECT_EQ(0, IndexOf(c.md5A20, frames[0].md5));

    // The recording runs from 10:04:00 to 10:04:20. 09:58:59 is 301 s ahead of it, one second too
    // far, and 10:05:00 is past its end. Views 16 and -1 lie just outside 0 to 15. The last time
    // begins with a valid one inside the recording, so it would be accepted if just its front were
    // read.
    const struct {
        const char *what;
        int client, view, camera;
        const char *time;
    } refused[] = {
        {"5 min 1 s before", 3, 6, 2, "2026-12-21 09:58:59"},
        {"after the end", 3, 6, 2, "2026-12-21 10:05:00"},
        {"other camera", 3, 6, 9, "2026-12-21 10:04:05"},
        {"view 16", 3, 16, 2, "2026-12-21 10:04:05"},
        {"view -1", 3, -1, 2, "2026-12-21 10:04:05"},
        {"unreadable time", 3, 6, 2, "10:04:05"},
        {"quote in time", 3, 6, 2, "2026-12-21 10:04:05' OR '1'='1"},
    };
    for (const auto &r : refused)
        EXPECT_EQ(-1, module_->SinglePlayFile(r.client, r.view, r.camera, r.time)) << r.what;
    // One player, client and session remain from the first request; the refused ones added
    // nothing.
    EXPECT_EQ(1, module_->GetSinglePlayerCount());
    EXPECT_EQ(1, module_->GetPlayClientCount());
    EXPECT_EQ(1, module_->GetPublishedCount());
    // A refused repeat of a playing pane keeps its player.
    EXPECT_EQ(-1, module_->SinglePlayFile(3, 5, 2, "2026-12-21 11:00:00"));
    // No recording is found near 11:00:00, so the request is turned down before the running player
    // is touched.
    EXPECT_EQ(1, module_->GetSinglePlayerCount());
    // Another client's pane gets the next slot.
    EXPECT_EQ(1, module_->SinglePlayFile(4, 5, 2, "2026-12-21 10:04:02"));
}

TEST_F(PlaybackModule, FailedOpenFreesTheSlotAndThePane)
{
    const Clips &c = TheClips();
    // The row is found in the index but its file does not exist, so the failure comes when the
    // file is opened and not in the search.
    RecordFileDBInfo row{};
    row.MFileType = 1;
    cv_strncpy(row.MFilePath, "C:\\missing.avi", sizeof(row.MFilePath));
    row.MDuration = 60;
    cv_strncpy(row.MStartDate, "2026-12-21 10:00:00", sizeof(row.MStartDate));
    row.MIPCID = 3;
    ASSERT_EQ(0, cfg_.DBAddRecordFile(&row));
    ASSERT_EQ(0, AddRow(4, c.a20, "2026-12-21 10:00:00", 20));
    // Repeated so that a slot or pane entry kept after a failure would add up in the counts below.
    for (int round = 0; round < 3; round++)
        EXPECT_EQ(-1, module_->SinglePlayFile(1, 0, 3, "2026-12-21 10:00:10"));
    EXPECT_EQ(0, module_->GetSinglePlayerCount());
    EXPECT_EQ(0, module_->GetPlayClientCount());
    EXPECT_EQ(0, module_->GetPublishedCount());
    // The same client and pane now get slot 0, which shows that the failed rounds gave both back.
    EXPECT_EQ(0, module_->SinglePlayFile(1, 0, 4, "2026-12-21 10:00:10"));
    EXPECT_EQ(-1, module_->SinglePlayBackCtrl(1, 1, 1)) << "pane without player";
}

TEST_F(PlaybackModule, SeekIntoAFileGoneFromDiskStopsThePaneWithTheEndNotice)
{
    const Clips &c = TheClips();
    ASSERT_EQ(0, AddRow(6, c.a20, "2026-12-21 10:00:00", 20));
    // The camera has a playable file at 10:00:00 and, a minute later, a row whose file is missing.
    RecordFileDBInfo gone{};
    gone.MFileType = 1;
    cv_strncpy(gone.MFilePath, "C:\\removed-from-disk.avi", sizeof(gone.MFilePath));
    gone.MDuration = 60;
    cv_strncpy(gone.MStartDate, "2026-12-21 10:01:00", sizeof(gone.MStartDate));
    gone.MIPCID = 6;
    ASSERT_EQ(0, cfg_.DBAddRecordFile(&gone));
    ASSERT_EQ(0, module_->SinglePlayFile(8, 3, 6, "2026-12-21 10:00:05"));
    queue_.Drain();
    // Here a recording is found but cannot be opened, so the pane's player is stopped. A request
    // that finds no recording leaves the player running instead.
    EXPECT_EQ(-1, module_->SinglePlayFile(8, 3, 6, "2026-12-21 10:01:10"));
    int stops = 0;
    // The list holds the messages of the whole test, so this also rules out an end notice sent
    // before the seek.
    for (auto &m : queue_.Drain())
        if (m.nCommand == SRV_CTRL_PLAYBACK_END) {
            stops++;
            EXPECT_EQ(8, m.nClientID);
            EXPECT_EQ(3, m.nView);
        }
    EXPECT_EQ(1, stops);
    EXPECT_EQ(0, module_->GetSinglePlayerCount());
    EXPECT_EQ(0, module_->GetPlayClientCount());
    EXPECT_EQ(0, module_->GetPublishedCount());
}

TEST_F(PlaybackModule, GoesOnIntoTheNextFileAndReportsTheEnd)
{
    const Clips &c = TheClips();
    // The next file opens one second before the stored end of the first (a
    // length rounded up), the one after that 20 s after the second ends.
    ASSERT_EQ(0, AddRow(5, c.b8, "2026-12-21 10:00:00", 8));
    // This file covers 10:00:07 to 10:00:15, so the one at 10:00:35 follows after a gap of 20 s.
    ASSERT_EQ(0, AddRow(5, c.c8, "2026-12-21 10:00:07", 8));
    ASSERT_EQ(0, AddRow(5, c.b8, "2026-12-21 10:00:35", 8));
    ASSERT_EQ(0, AddRow(5, c.a20, "2026-12-21 11:00:00", 20));   // over 30 min later: not reached
    EXPECT_EQ(0, module_->SinglePlayFile(9, 2, 5, "2026-12-21 10:00:00"));
    StreamReader reader;
    ASSERT_TRUE(reader.Start(Url("single0")));
    bool sawSecond = WaitFor(
        [&] {
            auto f = reader.Frames();
            // The newest frame is checked against the second file's hashes, so the test moves on
            // as soon as its pictures arrive.
            return !f.empty() && IndexOf(c.md5C8, f.back().md5) >= 0;
        },
        seconds(20));
    EXPECT_TRUE(sawSecond) << "frames of the second file in the same session";
    bool ended = WaitFor(
        [&] {
            // Drain returns the earlier messages again, so an end notice seen here is still there
            // for the checks below.
            for (auto &m : queue_.Drain())
                if (m.nCommand == 32)
                    return true;
            return false;
        },
        seconds(40));
    ASSERT_TRUE(ended);
    auto msgs = queue_.Drain();
    int stops = 0;
    // Times written as YYYY-MM-DD hh:mm:ss sort as text in time order, so the first and last
    // entries of the set are the earliest and latest reports.
    std::set<std::string> times;
    for (auto &m : msgs) {
        if (m.nCommand == 32) {
            stops++;
            EXPECT_EQ(9, m.nClientID);
            EXPECT_EQ(2, m.nView);
        }
        if (m.nCommand == 30) {
            EXPECT_EQ(0, m.time.nSync);
            EXPECT_EQ(2, m.time.nView);
            // Reports with an empty time are left out of both the range and the speed check.
            if (m.time.szTime[0] != '\0') {
                times.insert(m.time.szTime);
                EXPECT_EQ(16, m.time.nSpeed);
            }
        }
    }
    EXPECT_EQ(1, stops);
    ASSERT_FALSE(times.empty());
    EXPECT_GE(*times.begin(), std::string("2026-12-21 10:00:00"));
    // The third file starts at 10:00:35 and lasts 8 s, so 10:00:43 is the latest time playback can
    // reach.
    EXPECT_LE(*times.rbegin(), std::string("2026-12-21 10:00:43"));
    EXPECT_GE(*times.rbegin(), std::string("2026-12-21 10:00:35")) << "the third file was played too";
    EXPECT_EQ(0, module_->GetSinglePlayerCount());
    EXPECT_EQ(0, module_->GetPlayClientCount());
    EXPECT_EQ(0, module_->GetPublishedCount());
    // Resuming is refused, since the pane lost its player at the end.
    EXPECT_EQ(-1, module_->SinglePlayBackCtrl(9, 2, 0));
}

TEST_F(PlaybackModule, PauseResumeSpeedsAndStepsByTheReadersFrameRate)
{
    const Clips &c = TheClips();
    ASSERT_EQ(0, AddRow(6, c.long60, "2026-12-21 10:00:00", 60));
    ASSERT_EQ(0, module_->SinglePlayFile(2, 1, 6, "2026-12-21 10:00:00"));
    StreamReader reader;
    ASSERT_TRUE(reader.Start(Url("single0")));
    WaitFrames(reader, 20);
    // A longer window evens out bursts: at 2 s, one frame changes the measured rate by 0.5.
    const double w = FullSize() ? 10.0 : 2.0;

    EXPECT_NEAR(25.0, Rate(reader, w), 5.0) << "normal speed";
    EXPECT_EQ(0, module_->SinglePlayBackCtrl(2, 1, 1));
    // Gives frames already on their way time to arrive before the paused rate is measured.
    usleep(500000);
    // A rate of 1.0 allows two late frames in the 2 s window.
    EXPECT_LE(Rate(reader, w), 1.0) << "paused";
    EXPECT_EQ(0, module_->SinglePlayBackCtrl(2, 1, 14));
    EXPECT_EQ(0, module_->SinglePlayBackCtrl(2, 1, 14));
    EXPECT_EQ(0, module_->SinglePlayBackCtrl(2, 1, 14));
    double from = reader.Now();
    usleep(1500000);
    // The bounds are wide because frames may reach the reader before the window opens or be held
    // back on the way; what matters is that steps deliver a few pictures and do not resume
    // playback.
    int stepped = reader.CountBetween(from, from + 1.5);
    EXPECT_GE(stepped, 1) << "single steps deliver frames";
    EXPECT_LE(stepped, 8);
    EXPECT_EQ(0, module_->SinglePlayBackCtrl(2, 1, 0));
    usleep(300000);
    EXPECT_NEAR(25.0, Rate(reader, w), 5.0) << "resumed";

    // Actions 8, 7 and 4 give levels 4, 3 and 0: half, quarter and normal speed. The last entry
    // brings the player back to 25 fps before the fast levels are tried.
    const struct {
        int action;
        double fps;
    } slower[] = {{8, 12.5}, {7, 6.25}, {4, 25.0}};
    for (const auto &s : slower) {
        EXPECT_EQ(0, module_->SinglePlayBackCtrl(2, 1, s.action));
        // A change of level restarts the reader's pacing, which can hold
        // the stream for up to a second first.
        usleep(1300000);
        // The margin is a quarter of the expected rate plus 1.5: 4.625 at 12.5 fps, 3.0625 at 6.25
        // and 7.75 at 25.
        EXPECT_NEAR(s.fps, Rate(reader, w), s.fps * 0.25 + 1.5) << "action " << s.action;
    }
    // Faster levels deliver key frames only (every 25th frame of the file).
    // Level 102 (four times the recorded speed) gives four key frames a
    // second; about twenty frames of the normal speed are still on their way
    // through the RTSP pipeline and the reader, so the window starts once
    // those are out.
    EXPECT_EQ(0, module_->SinglePlayBackCtrl(2, 1, 11));
    usleep(6000000);
    double mark = reader.Now();
    usleep(2000000);
    int keys = 0, others = 0;
    std::string seen;
    // Frames that arrived before the mark belong to the settling time and are skipped.
    for (auto &f : reader.Frames()) {
        if (f.t < mark)
            continue;
        // A hash not found in the file gives -1 and counts as other, so a damaged picture fails
        // the test as well.
        int idx = IndexOf(c.md5Long60, f.md5);
        (idx >= 0 && idx % 25 == 0 ? keys : others)++;
        seen += std::to_string(idx) + " ";
    }
    SCOPED_TRACE("frame indexes at level 102: " + seen);
    // Four key frames a second give about eight in 2 s; five leaves room for uneven delivery.
    EXPECT_GE(keys, 5);
    EXPECT_EQ(0, others);


    // Play-time reports carry the speed codes.
    EXPECT_EQ(0, module_->SinglePlayBackCtrl(2, 1, 4));
    // Pausing after the return to normal speed must change the reported code from 16 to 0.
    EXPECT_EQ(0, module_->SinglePlayBackCtrl(2, 1, 1));
    bool pausedCode = WaitFor(
        [&] {
            for (auto &m : queue_.Drain())
                if (m.nCommand == 30 && m.time.nSpeed == 0)
                    return true;
            return false;
        },
        seconds(5));
    EXPECT_TRUE(pausedCode) << "a paused player reports code 0";
    // The kept list reaches back to the start of the test, so the codes reported before the pause
    // are among these.
    std::set<int> codes;
    for (auto &m : queue_.Drain())
        if (m.nCommand == 30)
            codes.insert(m.time.nSpeed);
    EXPECT_TRUE(codes.count(16));
    // Action 2 stops the pane, which removes both its player and its session.
    EXPECT_EQ(0, module_->SinglePlayBackCtrl(2, 1, 2));
    EXPECT_EQ(0, module_->GetSinglePlayerCount());
    EXPECT_EQ(0, module_->GetPublishedCount());
}

TEST_F(PlaybackModule, SynchronisedPanesKeepInStepAndALaterCameraJoins)
{
    const Clips &c = TheClips();
    for (int cam = 11; cam <= 13; cam++)
        ASSERT_EQ(0, AddRow(cam, c.long60, "2026-12-21 10:00:00", 60));
    // This camera's recording starts 5 s after the requested time, so its pane has nothing to play
    // at first.
    ASSERT_EQ(0, AddRow(14, c.a20, "2026-12-21 10:00:05", 20));

    SyncPlaybackPayload req{};
    // Entries are filled for the four that are acted on.
    req.nCount = 7;   // taken as 4
    // Cameras 11 to 14 get views 3 to 0, the reverse of the request order, so a slot mixed up with
    // a view would show in the answer.
    for (int i = 0; i < 4; i++)
        req.entries[i] = {11 + i, 3 - i};
    cv_strncpy(req.szStartTime, "2026-12-21 10:00:00", sizeof(req.szStartTime));
    SyncPlayAnswer answer{};
    auto requested = std::chrono::steady_clock::now();
    ASSERT_EQ(0, module_->SyncPlayFile(8, &req, &answer));
    EXPECT_EQ(4, answer.nCount);
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(i, answer.entries[i].nFirst) << "slots in request order";
        // The answer pairs each slot with the view it was asked for: slot 0 with view 3, slot 3
        // with view 0.
        EXPECT_EQ(3 - i, answer.entries[i].nView);
    }
    // The pane without a recording still has a player and a slot, but no published session.
    EXPECT_EQ(4, module_->GetSyncPlayerCount());
    EXPECT_EQ(3, module_->GetPublishedCount()) << "the fourth camera has no recording yet";

    // Measured from the moment the pane's play time reaches the recording.
    ASSERT_TRUE(WaitFor(
        [&] {
            // View 0 belongs to camera 14. Its play time moves on although nothing is published
            // for it, and the fixed-width text can be compared directly.
            char now[256] = "";
            return module_->GetSyncPlayTime(8, 0, now) == 0 && std::string(now) >= "2026-12-21 10:00:05";
        },
        seconds(15)));
    auto reached = std::chrono::steady_clock::now();
    ASSERT_TRUE(WaitFor([&] { return module_->GetPublishedCount() == 4; }, seconds(10)));
    double joined = std::chrono::duration<double>(std::chrono::steady_clock::now() - reached).count();
    // Five seconds of play time should take about five seconds of real time; 4.0 allows for a
    // report that runs slightly ahead.
    EXPECT_GE(std::chrono::duration<double>(reached - requested).count(), 4.0);
    EXPECT_LE(joined, 2.0) << "within 2 s of the play time reaching the recording";

    StreamReader late;
    // Camera 14 was the fourth entry and so has slot 3.
    ASSERT_TRUE(late.Start(Url("sync3")));
    auto frames = WaitFrames(late, 3);
    ASSERT_FALSE(frames.empty());
    int idx = IndexOf(c.md5A20, frames[0].md5);
    EXPECT_GE(idx, 0);
    // 100 frames are 4 s of the recording: the pane joined near its start and did not jump ahead.
    EXPECT_LE(idx, 4 * 25) << "content near the play time";

    // Reported play times of one report round stay within 1 s of each other.
    int rounds = 0;
    WaitFor(
        [&] {
            auto msgs = queue_.Drain();
            // Messages are grouped by the time they were popped, in steps of 1.5 s: one popped at
            // 3.2 s falls into group 2. A group of exactly four counts as a full round of the four
            // panes.
            std::map<int, std::vector<std::string>> byRound;
            for (auto &m : msgs)
                if (m.nCommand == 30 && m.time.nSync == 1)
                    byRound[int(m.t / 1.5)].push_back(m.time.szTime);
            // Each poll gets the whole message list again, so the count starts from zero instead
            // of adding up.
            rounds = 0;
            for (auto &r : byRound)
                if (r.second.size() == 4)
                    rounds++;
            return rounds >= 2;
        },
        seconds(FullSize() ? 60 : 10));
    for (auto &m : queue_.Drain())
        if (m.nCommand == 30)
            EXPECT_EQ(1, m.time.nSync);
    std::vector<std::string> last;
    for (auto &m : queue_.Drain())
        if (m.nCommand == 30)
            last.push_back(m.time.szTime);
    ASSERT_GE(last.size(), 4u);
    // Keeps the four newest reports. Sorted as text, the first and last of them are the earliest
    // and latest play times.
    last.erase(last.begin(), last.end() - 4);
    std::sort(last.begin(), last.end());
    EXPECT_LE(GetTimeTextDiffSeconds(last.front().c_str(), last.back().c_str()), 1)
        << last.front() << " .. " << last.back();

    // The action comes before the view here, the other way round from SinglePlayBackCtrl: this
    // pauses and the next call resumes.
    EXPECT_EQ(0, module_->SYNCPlayBackCtrl(8, 1, 0));
    EXPECT_EQ(0, module_->SYNCPlayBackCtrl(8, 0, 0));
    // Action 3 on view 3 stops that one pane, leaving three players; repeating it finds no player.
    EXPECT_EQ(0, module_->SYNCPlayBackCtrl(8, 3, 3));
    EXPECT_EQ(-1, module_->SYNCPlayBackCtrl(8, 3, 3)) << "that pane is gone";
    EXPECT_EQ(3, module_->GetSyncPlayerCount());
    // Action 2 stops the client's whole synchronised playback, not just the pane named in the
    // call.
    EXPECT_EQ(0, module_->SYNCPlayBackCtrl(8, 2, 0));
    EXPECT_EQ(0, module_->GetSyncPlayerCount());
    EXPECT_EQ(0, module_->GetPublishedCount());

    // A count of 0 is refused outright, while the 7 above was cut to 4.
    req.nCount = 0;
    EXPECT_EQ(-1, module_->SyncPlayFile(8, &req, &answer));
    req.nCount = 1;
    // Synchronised views run from 0 to 3, so 4 is the first one out of range.
    req.entries[0] = {11, 4};
    EXPECT_EQ(-1, module_->SyncPlayFile(8, &req, &answer)) << "view 4";
    EXPECT_EQ(0, module_->GetSyncPlayerCount());
}

TEST_F(PlaybackModule, SynchronisedPaneMovesOnIntoTheNextRecordingAndARepeatReusesItsSlot)
{
    const Clips &c = TheClips();
    ASSERT_EQ(0, AddRow(61, c.b8, "2026-12-21 10:00:00", 8));
    // Starts at the very second the first recording ends, so the pane can go from one to the other
    // without a gap.
    ASSERT_EQ(0, AddRow(61, c.c8, "2026-12-21 10:00:08", 8));
    SyncPlaybackPayload req{};
    req.nCount = 1;
    req.entries[0] = {61, 2};
    cv_strncpy(req.szStartTime, "2026-12-21 10:00:00", sizeof(req.szStartTime));
    SyncPlayAnswer answer{};
    ASSERT_EQ(0, module_->SyncPlayFile(5, &req, &answer));
    ASSERT_EQ(1, answer.nCount);
    // The session name comes from the slot in the answer, not from view 2.
    int slot = answer.entries[0].nFirst;
    StreamReader reader;
    ASSERT_TRUE(reader.Start(Url("sync" + std::to_string(slot))));
    bool second = WaitFor(
        [&] {
            // All frames received so far are searched, so it does not matter if the second file
            // has moved on between two polls.
            for (auto &f : reader.Frames())
                if (IndexOf(c.md5C8, f.md5) >= 0)
                    return true;
            return false;
        },
        seconds(25));
    EXPECT_TRUE(second) << "the pane went on into the recording that follows";

    // A repeated request for the pane (a seek) keeps its slot; a time with
    // no recording stops it until the play time reaches one.
    cv_strncpy(req.szStartTime, "2026-12-21 09:59:57", sizeof(req.szStartTime));
    SyncPlayAnswer again{};
    // 09:59:57 is 3 s before the first recording. A single pane would start that recording at
    // once; a synchronised one succeeds with nothing published and waits for its play time.
    ASSERT_EQ(0, module_->SyncPlayFile(5, &req, &again));
    EXPECT_EQ(slot, again.entries[0].nFirst);
    EXPECT_EQ(1, module_->GetSyncPlayerCount());
    EXPECT_EQ(0, module_->GetPublishedCount());
    // The play time needs about 3 s to reach 10:00:00; the 8 s limit leaves room for opening the
    // file.
    EXPECT_TRUE(WaitFor([&] { return module_->GetPublishedCount() == 1; }, seconds(8)));
}

TEST_F(PlaybackModule, ADepartingClientLeavesNoPlayerOrSession)
{
    const Clips &c = TheClips();
    ASSERT_EQ(0, AddRow(21, c.long60, "2026-12-21 10:00:00", 60));
    // Three players on one camera take slots 0, 1 and 2. Clients 1 and 2 both use pane 0, which
    // shows that panes are kept apart by client.
    EXPECT_EQ(0, module_->SinglePlayFile(1, 0, 21, "2026-12-21 10:00:10"));
    EXPECT_EQ(1, module_->SinglePlayFile(1, 1, 21, "2026-12-21 10:00:20"));
    EXPECT_EQ(2, module_->SinglePlayFile(2, 0, 21, "2026-12-21 10:00:20"));
    SyncPlaybackPayload req{};
    req.nCount = 2;
    // The same camera may fill two panes of one request.
    req.entries[0] = {21, 0};
    req.entries[1] = {21, 1};
    cv_strncpy(req.szStartTime, "2026-12-21 10:00:30", sizeof(req.szStartTime));
    SyncPlayAnswer answer{};
    ASSERT_EQ(0, module_->SyncPlayFile(1, &req, &answer));
    // Three single and two synchronised sessions.
    EXPECT_EQ(5, module_->GetPublishedCount());
    // Removes client 1's two single and two synchronised players in one call; client 2's single
    // player is the one that stays.
    EXPECT_EQ(0, module_->DelPlayerByClientID(1));
    EXPECT_EQ(1, module_->GetSinglePlayerCount());
    EXPECT_EQ(0, module_->GetSyncPlayerCount());
    EXPECT_EQ(1, module_->GetPlayClientCount());
    EXPECT_EQ(1, module_->GetPublishedCount());
    // The slots are free again: the lowest is taken next.
    EXPECT_EQ(0, module_->SinglePlayFile(3, 0, 21, "2026-12-21 10:00:20"));
}

TEST_F(PlaybackModule, ManyClientsOpenAndCloseLeavingNothingBehind)
{
    const Clips &c = TheClips();
    ASSERT_EQ(0, AddRow(31, c.a20, "2026-12-21 10:00:00", 20));
    // Small runs make 8 times 4 = 32 openings, full ones 50 times 20 = 1000.
    const int clients = FullSize() ? 50 : 8;
    const int rounds = FullSize() ? 20 : 4;
    // Warm-up so lazily opened descriptors of the libraries are counted.
    ASSERT_EQ(0, module_->SinglePlayFile(999, 0, 31, "2026-12-21 10:00:01"));
    // The warm-up player is stopped before descriptors are counted, so the baseline holds what the
    // libraries keep open and not a playing file.
    ASSERT_EQ(0, module_->SinglePlayBackCtrl(999, 0, 2));
    int fdsBefore = testsupport::CountEntries("/proc/self/fd");
    std::atomic<int> answered{0}, failed{0};
    std::vector<std::thread> threads;
    for (int client = 1; client <= clients; client++) {
        // client is captured by value because the loop changes it while the threads run; the
        // counters are atomic because the threads share them.
        threads.emplace_back([&, client] {
            for (int r = 0; r < rounds; r++) {
                // The view wraps at 16, so rounds 16 to 19 of a full run use panes 0 to 3 again.
                // Each thread closes its pane before opening the next and so holds at most one
                // player.
                int slot = module_->SinglePlayFile(client, r % 16, 31, "2026-12-21 10:00:05");
                if (slot >= 0 && slot < 1000)
                    answered++;
                else
                    failed++;
                if (module_->SinglePlayBackCtrl(client, r % 16, 2) != 0)
                    failed++;
            }
        });
    }
    // The counters and the module's totals are read once all threads have finished.
    for (auto &t : threads)
        t.join();
    EXPECT_EQ(clients * rounds, answered.load());
    EXPECT_EQ(0, failed.load());
    EXPECT_EQ(0, module_->GetSinglePlayerCount());
    EXPECT_EQ(0, module_->GetPlayClientCount());
    EXPECT_EQ(0, module_->GetPublishedCount());
    // Two extra descriptors are tolerated; a descriptor kept per opening would exceed that even in
    // the small run.
    EXPECT_LE(testsupport::CountEntries("/proc/self/fd"), fdsBefore + 2) << "no file left open";
    StreamReader probe;
    // Start succeeds once ffmpeg is launched, whether or not the URL exists, so the absence of a
    // session shows in the frame count.
    ASSERT_TRUE(probe.Start(Url("single0")));
    usleep(1500000);
    EXPECT_EQ(0u, probe.Count()) << "no RTSP session left";
}

TEST_F(PlaybackModule, PacingTimerRunsAtTwoMilliseconds)
{
    // Half a second at 2 ms a tick is 250 ticks. The upper bound of 255 covers a sleep up to about
    // 10 ms too long, and the lower bound of 125 is half the nominal rate.
    int64_t a = module_->GetPacingTicks();
    usleep(500000);
    int64_t b = module_->GetPacingTicks();
    // No more than one tick per 2 ms; fewer only on a loaded machine.
    EXPECT_LE(b - a, 255);
    EXPECT_GE(b - a, 125);
}

} // namespace
