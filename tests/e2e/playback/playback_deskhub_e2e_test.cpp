// Recorded playback in the deskhub program itself: its own private database,
// free ports, recordings as back-dated AVI files below the folder it maps to
// drive C: with their record rows. A client logged in over UDP opens them and
// ffmpeg reads "single<slot>" over RTSP.
#include <unistd.h>

#include <gtest/gtest.h>

#include "DeskhubProcess.h"
#include "playback_fixture.h"

using e2e::Db;
using e2e::DeskhubProcess;
using e2e::Quote;
using e2e::TestClient;
using pbtest::IndexOf;
using pbtest::StreamReader;

namespace {

const char *kHost = "127.0.0.1";

// Key pictures every 40 frames (1.6 s), so a 5 s multiple is mostly not on one.
struct Clip {
    std::string name, path;
    std::vector<std::string> md5;
    // Frame numbers of the key pictures, on the same scale as the indexes of md5.
    std::vector<int> keys;
};

struct Store {
    testsupport::TempDir dir{"pbdesk"};
    Clip long60, short8;
    bool ok = false;
    Store()
    {
        // The second clip is not made if the first fails, and ok then stays false, which stops
        // each test in SetUp.
        ok = Make(&long60, "long60.avi", "testsrc2", 60) && Make(&short8, "short8.avi", "smptebars", 8);
    }
    bool Make(Clip *c, const char *name, const char *pattern, int seconds)
    {
        c->name = name;
        c->path = dir / name;
        std::string out;
        // Equal -g and -keyint_min with scene-cut detection off fix the key picture distance at 40
        // frames, and -bf 0 leaves out B-frames. At 25 pictures a second the 60 s clip has key
        // pictures at 0, 40, 80 and so on.
        if (testsupport::RunCommand({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                     std::string(pattern) + "=size=320x240:rate=25", "-t", std::to_string(seconds),
                                     "-c:v", "libx264", "-preset", "ultrafast", "-g", "40", "-keyint_min", "40",
                                     "-sc_threshold", "0", "-bf", "0", "-pix_fmt", "yuv420p", c->path},
                                    &out, std::chrono::seconds(60)) != 0)
            return false;
        // One MD5 for each picture in playing order, so a picture received over RTSP can be traced
        // back to its frame number.
        c->md5 = pbtest::FileMd5s(c->path);
        c->keys = pbtest::KeyFrames(c->path);
        return !c->md5.empty() && !c->keys.empty();
    }
};

Store &Files()
{
    static Store s;
    return s;
}

struct TimeReport {
    int view;
    std::string time;
    int speed;
};

// Every test adds its record rows, then calls StartServer, then opens panes. The server is a
// separate process, so its state is seen only through protocol answers, RTSP status codes and the
// pictures received.
class PlaybackDeskhubE2E : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here skips the test body, but TearDown still runs.
        ASSERT_TRUE(Files().ok);
        Db().Sql("TRUNCATE orvserver.qmrecordfile");
        e2e::FreshServerPort();
        e2e::AddUser(pbtest::kUser, pbtest::kPassword, 0);
    }
    void TearDown() override
    {
        // The server is stopped before the table is emptied, so it never sees its rows vanish
        // while it runs.
        server.Stop();
        Db().Sql("TRUNCATE orvserver.qmrecordfile");
    }
    void AddRow(int camera, const Clip &c, const std::string &start, int duration)
    {
        ASSERT_EQ(0, Db().Sql("INSERT INTO orvserver.qmrecordfile (MFileType, MFileName, MFilePath, MDuration, "
                              "MStartDate, MStopDate, MIPCID, MType) VALUES (1, " + Quote(c.name) + ", " +
                              Quote("C:\\" + c.name) + ", " + std::to_string(duration) + ", " + Quote(start) +
                              ", DATE_ADD(" + Quote(start) + ", INTERVAL " + std::to_string(duration) + " SECOND), " + std::to_string(camera) + ", 4)"));
    }
    void StartServer()
    {
        ASSERT_TRUE(server.Start({{"DESKHUB_DRIVE_C", Files().dir.path()}})) << server.Log();
        ASSERT_EQ(SRV_LOGIN_SUCCESS, client.Login(kHost, server.port(), pbtest::kUser, pbtest::kPassword));
    }
    // {slot, view} of the answer, {-1, -1} when none came within ms.
    std::pair<int, int> Open(TestClient &c, const char *time, int camera, int view, int ms = 5000)
    {
        c.Send(kHost, server.port(), EncodeOpenPlayback(time, camera, view));
        Datagram d = c.Expect({SRV_PLAYBACK_OPENED}, ms);
        // Also catches the empty datagram of a timeout, so the fields are read only from an answer
        // of full size.
        if (d.size() != SIZE_PLAYBACK_OPENED)
            return {-1, -1};
        return {GetInt(d.data(), int(d.size()), off::PO_SLOT), GetInt(d.data(), int(d.size()), off::PO_VIEW)};
    }
    // Sends from the fixture's own client and waits for no answer. The actions used here are 0 to
    // resume, 1 to pause, 2 to close and 8 for half speed.
    void Control(int view, int action) { client.Send(kHost, server.port(), EncodePlaybackCtrl(0, view, action)); }
    std::string Url(int slot) const { return pbtest::RtspUrl(server.rtspPort(), "single" + std::to_string(slot)); }
    // Asks with valid credentials, so a 404 speaks of the missing session and not of a refused
    // login.
    int Describe(int slot)
    {
        return e2e::RtspStatus("DESCRIBE", server.rtspPort(), "single" + std::to_string(slot), pbtest::kUser,
                               pbtest::kPassword);
    }
    // Type-122 play-time reports that came within ms (the client's
    // liveness goes out meanwhile, so the server keeps it).
    std::vector<TimeReport> Reports(int ms)
    {
        std::vector<TimeReport> out;
        // Each round counts as 500 ms: a 400 ms sleep plus the 50 ms wait that finds the queue
        // empty, and some slack. Reports(2500) therefore makes five rounds and sends liveness five
        // times.
        for (int waited = 0; waited < ms; waited += 500) {
            client.Send(kHost, server.port(), EncodeCodeOnly(CLT_LIVENESS));
            for (;;) {
                Datagram d = client.Expect({SRV_SYNC_PLAYBACK_TIME}, 50);
                if (d.empty())
                    break;
                // The view is at offset 8, the time text takes 256 bytes from offset 12, and the
                // speed code follows at 268. Reports with a value other than 0 at offset 4 are
                // left out.
                if (d.size() == SIZE_SYNC_PLAYBACK_TIME && GetInt(d.data(), int(d.size()), 4) == 0)
                    out.push_back({GetInt(d.data(), int(d.size()), 8), GetText(d.data(), int(d.size()), 12, 256),
                                   GetInt(d.data(), int(d.size()), 268)});
            }
            usleep(400000);
        }
        return out;
    }
    // Counts only pictures that arrive after the call, and blocks for the whole window. 50
    // pictures in a 2 s window give 25.0.
    double Rate(StreamReader &r, double window)
    {
        double from = r.Now();
        usleep(useconds_t(window * 1e6));
        return r.CountBetween(from, from + window) / window;
    }

    DeskhubProcess server;
    TestClient client;
};

// The key picture at or before the 5 s multiple below the asked time.
TEST_F(PlaybackDeskhubE2E, OpenedSlotStreamsFromTheKeyFrameAtOrBeforeTheFiveSecondMultiple)
{
    const Clip &c = Files().long60;
    AddRow(1, c, "2026-12-21 09:59:40", 60);
    StartServer();
    auto opened = Open(client, "2026-12-21 10:00:07", 1, 3);   // 27 s in: 25 s, frame 625
    ASSERT_GE(opened.first, 0) << server.Log();
    EXPECT_EQ(3, opened.second);
    int key = -1;
    // The last match wins, which relies on the keys being in ascending order: 600 is taken and 640
    // is already past 625.
    for (int k : c.keys)
        if (k <= 625)
            key = k;
    ASSERT_EQ(600, key);
    StreamReader reader;
    ASSERT_TRUE(reader.Start(Url(opened.first)));
    ASSERT_TRUE(testsupport::WaitFor([&] { return reader.Count() >= 12; }, std::chrono::seconds(20)));
    auto frames = reader.Frames();
    EXPECT_EQ(key, IndexOf(c.md5, frames[0].md5));
    for (size_t i = 0; i < 12; i++)
        EXPECT_EQ(c.md5[size_t(key) + i], frames[i].md5) << "frame " << i;
}

TEST_F(PlaybackDeskhubE2E, RecordingWithinFiveMinutesOpensAndNothingNearGetsNoAnswerNorSlot)
{
    const Clip &c = Files().short8;
    // Starts 4 min 59 s after the first time asked for, just inside the five minutes.
    AddRow(2, c, "2026-12-21 10:04:59", 8);
    StartServer();
    auto opened = Open(client, "2026-12-21 10:00:00", 2, 0);
    ASSERT_EQ(0, opened.first) << server.Log();
    StreamReader reader;
    ASSERT_TRUE(reader.Start(Url(0)));
    ASSERT_TRUE(testsupport::WaitFor([&] { return reader.Count() >= 1; }, std::chrono::seconds(20)));
    EXPECT_EQ(0, IndexOf(c.md5, reader.Frames()[0].md5)) << "from the recording's start";
    reader.Stop();

    EXPECT_EQ(-1, Open(client, "2026-12-21 09:59:58", 2, 1, 2000).first) << "5 min 1 s before";
    // Long after the recording's end at 10:05:07.
    EXPECT_EQ(-1, Open(client, "2026-12-21 12:00:00", 2, 1, 2000).first);
    EXPECT_EQ(404, Describe(1)) << "a refused request publishes nothing";
    // The next pane gets the next slot: the refusals took none.
    EXPECT_EQ(1, Open(client, "2026-12-21 10:05:00", 2, 1).first);
}

TEST_F(PlaybackDeskhubE2E, PauseResumeAndSpeedSeenByTheReaderAndTheReports)
{
    const Clip &c = Files().long60;
    AddRow(3, c, "2026-12-21 10:00:00", 60);
    StartServer();
    ASSERT_EQ(0, Open(client, "2026-12-21 10:00:00", 3, 2).first) << server.Log();
    StreamReader reader;
    ASSERT_TRUE(reader.Start(Url(0)));
    // Waits for a running stream first, so that the connection time does not lower the measured
    // rate.
    ASSERT_TRUE(testsupport::WaitFor([&] { return reader.Count() >= 20; }, std::chrono::seconds(20)));
    EXPECT_NEAR(25.0, Rate(reader, 2.0), 5.0);

    Control(2, 1);   // pause
    // Lets pictures already under way arrive before counting. The limit below then allows two
    // pictures at most in 2 s.
    usleep(600000);
    EXPECT_LE(Rate(reader, 2.0), 1.0);
    bool pausedCode = false;
    for (auto &r : Reports(2500))
        pausedCode |= r.view == 2 && r.speed == 0;
    EXPECT_TRUE(pausedCode) << "a paused pane reports speed code 0";

    Control(2, 0);   // resume
    usleep(1300000);
    EXPECT_NEAR(25.0, Rate(reader, 2.0), 5.0);

    Control(2, 8);   // half speed
    usleep(1300000);
    // The tolerance is 5.25, so 7.25 to 17.75 passes. That does not touch the 20 to 30 accepted
    // for normal speed, so a speed change that was ignored fails here.
    EXPECT_NEAR(12.5, Rate(reader, 2.0), 12.5 * 0.3 + 1.5);
    bool halfCode = false;
    std::string last;
    for (auto &r : Reports(2500)) {
        halfCode |= r.view == 2 && r.speed == 8;
        last = r.time;
    }
    EXPECT_TRUE(halfCode) << "half speed reports code 8";
    // Text comparison works because this date format sorts in time order. If no report came, last
    // is empty and the check fails too.
    EXPECT_GT(last, "2026-12-21 10:00:00") << "the reported play time moves on";
}

TEST_F(PlaybackDeskhubE2E, TheEndIsReportedWithPlaybackStop)
{
    const Clip &c = Files().short8;
    AddRow(4, c, "2026-12-21 10:00:00", 8);
    StartServer();
    ASSERT_EQ(0, Open(client, "2026-12-21 10:00:00", 4, 5).first) << server.Log();
    StreamReader reader;
    ASSERT_TRUE(reader.Start(Url(0)));
    Datagram stop;
    // Up to 40 waits of 500 ms make the 20 s. Liveness goes out in each round so that the server
    // does not drop the client before the recording ends.
    for (int i = 0; i < 40 && stop.empty(); i++) {
        client.Send(kHost, server.port(), EncodeCodeOnly(CLT_LIVENESS));
        stop = client.Expect({SRV_PLAYBACK_STOP}, 500);
    }
    ASSERT_FALSE(stop.empty()) << "no end within 20 s of an 8 s recording";
    EXPECT_EQ(5, GetInt(stop.data(), int(stop.size()), off::RESULT)) << "the pane's view";
    // The whole clip is 8 s at 25 pictures, 200 in all. The margin of 50 covers the 2 s or so that
    // may play before the reader is connected.
    EXPECT_GE(reader.Count(), size_t(150)) << "the recording was played out";
    EXPECT_TRUE(testsupport::WaitFor([&] { return Describe(0) == 404; }, std::chrono::seconds(10)));
}

TEST_F(PlaybackDeskhubE2E, ChurnOfClientsLeavesNoSlotNorSession)
{
    const Clip &c = Files().long60;
    AddRow(5, c, "2026-12-21 10:00:00", 60);
    StartServer();
    const int clients = 10, rounds = 3;
    std::vector<std::unique_ptr<TestClient>> all;
    for (int i = 0; i < clients; i++) {
        all.emplace_back(new TestClient());
        ASSERT_EQ(SRV_LOGIN_SUCCESS, all.back()->Login(kHost, server.port(), pbtest::kUser, pbtest::kPassword));
    }
    int answered = 0, highest = -1;
    for (int r = 0; r < rounds; r++) {
        // All ten panes of a round are opened before any is closed, so ten slots must be held at
        // the same time and the highest is at least 9.
        for (auto &cl : all) {
            auto opened = Open(*cl, "2026-12-21 10:00:03", 5, r);
            if (opened.first >= 0 && opened.second == r)
                answered++;
            highest = std::max(highest, opened.first);
        }
        for (auto &cl : all)
            cl->Send(kHost, server.port(), EncodePlaybackCtrl(0, r, 2));   // close
    }
    EXPECT_EQ(clients * rounds, answered);
    ASSERT_GE(highest, clients - 1) << "ten panes open at once hold ten slots";
    // Goes up to the highest slot seen and not just to 9, because a round may start while closes
    // of the round before are still under way and so reach higher slots.
    for (int slot = 0; slot <= highest; slot++)
        EXPECT_TRUE(testsupport::WaitFor([&] { return Describe(slot) == 404; }, std::chrono::seconds(10)))
            << "single" << slot << " still published";
    // Every slot is free again: a new pane gets the first.
    EXPECT_EQ(0, Open(client, "2026-12-21 10:00:03", 5, 7).first);
}

} // namespace
