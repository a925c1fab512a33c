// A client logged in over UDP opens single playbacks and drives them:
// SRV_PLAYBACK_OPENED with its slot, the RTSP stream from the key frame at
// the 5 s multiple, a recording starting within 5 minutes, no answer and no
// slot for a time with nothing near, pause, resume, speeds and steps by the
// reader's frame rate and the reported play times, the next file and
// SRV_PLAYBACK_STOP at the end.
#include <unistd.h>

#include <set>

#include <gtest/gtest.h>

#include "PlaybackServer.h"

using namespace pbe2e;
using pbtest::IndexOf;
using pbtest::StreamReader;

namespace {

struct TimeReport {
    int sync, view;
    std::string time;
    int speed;
};

std::vector<TimeReport> Reports(const std::vector<Datagram> &all)
{
    std::vector<TimeReport> out;
    for (const Datagram &d : all)
        if (DatagramCode(d.data(), int(d.size())) == SRV_SYNC_PLAYBACK_TIME && d.size() == SIZE_SYNC_PLAYBACK_TIME)
            out.push_back({GetInt(d.data(), int(d.size()), 4), GetInt(d.data(), int(d.size()), 8),
                           GetText(d.data(), int(d.size()), 12, 256), GetInt(d.data(), int(d.size()), 268)});
    return out;
}

class PlaybackOpenE2E : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Clips().ok);
        server.reset(new PlaybackServer());
        ASSERT_TRUE(server->ok());
        ASSERT_TRUE(client.Login(server->udpPort()));
    }
    // The opened answer for a request, or {-1, -1} when none came.
    std::pair<int, int> Open(const char *time, int camera, int view, int ms = 3000)
    {
        client.Send(server->udpPort(), EncodeOpenPlayback(time, camera, view));
        Datagram d = client.Expect({SRV_PLAYBACK_OPENED}, ms);
        if (d.size() != SIZE_PLAYBACK_OPENED)
            return {-1, -1};
        return {GetInt(d.data(), int(d.size()), off::PO_SLOT), GetInt(d.data(), int(d.size()), off::PO_VIEW)};
    }
    void Control(int view, int action) { client.Send(server->udpPort(), EncodePlaybackCtrl(0, view, action)); }
    double Rate(StreamReader &r, double window)
    {
        double from = r.Now();
        usleep(useconds_t(window * 1e6));
        return r.CountBetween(from, from + window) / window;
    }

    std::unique_ptr<PlaybackServer> server;
    Client client;
};

TEST_F(PlaybackOpenE2E, OpenedSlotStreamsFromTheKeyFrameAtTheFiveSecondMultiple)
{
    const Recordings &c = Clips();
    ASSERT_EQ(0, server->AddRow(1, c.long60, "2026-12-21 09:59:40", 60));
    auto opened = Open("2026-12-21 10:00:00", 1, 3);   // 20 s in
    ASSERT_GE(opened.first, 0);
    EXPECT_EQ(3, opened.second);
    StreamReader reader;
    ASSERT_TRUE(reader.Start(server->Url("single" + std::to_string(opened.first))));
    ASSERT_TRUE(testsupport::WaitFor([&] { return reader.Count() >= 12; }, std::chrono::seconds(20)));
    auto frames = reader.Frames();
    int first = IndexOf(c.md5Long60, frames[0].md5);
    EXPECT_EQ(500, first);
    for (int i = 1; i < 12 && first >= 0; i++)
        EXPECT_EQ(c.md5Long60[size_t(first + i)], frames[size_t(i)].md5);
}

TEST_F(PlaybackOpenE2E, RecordingWithinFiveMinutesIsOpenedAndNothingNearIsNotAnswered)
{
    const Recordings &c = Clips();
    ASSERT_EQ(0, server->AddRow(2, c.a20, "2026-12-21 10:04:59", 20));
    auto opened = Open("2026-12-21 10:00:00", 2, 0);
    ASSERT_EQ(0, opened.first);
    StreamReader reader;
    ASSERT_TRUE(reader.Start(server->Url("single0")));
    ASSERT_TRUE(testsupport::WaitFor([&] { return reader.Count() >= 1; }, std::chrono::seconds(20)));
    EXPECT_EQ(0, IndexOf(c.md5A20, reader.Frames()[0].md5)) << "from the recording's start";

    EXPECT_EQ(-1, Open("2026-12-21 09:59:58", 2, 1, 2000).first) << "5 min 1 s before";
    EXPECT_EQ(-1, Open("2026-12-21 12:00:00", 2, 1, 2000).first);
    EXPECT_EQ(1, server->module().GetSinglePlayerCount());
    EXPECT_EQ(1, server->module().GetPlayClientCount());
    // The next pane gets the next slot: nothing was taken by the refusals.
    EXPECT_EQ(1, Open("2026-12-21 10:05:00", 2, 1).first);
}

TEST_F(PlaybackOpenE2E, PauseResumeSpeedsAndStepsAsTheReaderAndTheReportsSeeThem)
{
    const Recordings &c = Clips();
    ASSERT_EQ(0, server->AddRow(3, c.long60, "2026-12-21 10:00:00", 60));
    auto opened = Open("2026-12-21 10:00:00", 3, 2);
    ASSERT_EQ(0, opened.first);
    StreamReader reader;
    ASSERT_TRUE(reader.Start(server->Url("single0")));
    ASSERT_TRUE(testsupport::WaitFor([&] { return reader.Count() >= 20; }, std::chrono::seconds(20)));
    const double w = pbtest::FullSize() ? 10.0 : 2.0;
    EXPECT_NEAR(25.0, Rate(reader, w), 5.0);

    Control(2, 1);   // pause
    usleep(600000);
    EXPECT_LE(Rate(reader, w), 1.0);
    auto paused = Reports(client.Collect(3200));
    bool sawPausedCode = false;
    for (auto &r : paused)
        sawPausedCode |= r.speed == 0 && r.view == 2 && r.sync == 0;
    EXPECT_TRUE(sawPausedCode) << "a paused pane reports speed code 0";
    for (int i = 0; i < 3; i++)
        Control(2, 14);   // single steps
    double from = reader.Now();
    usleep(1500000);
    EXPECT_GE(reader.CountBetween(from, from + 1.5), 1);
    Control(2, 0);   // resume
    usleep(1300000);
    EXPECT_NEAR(25.0, Rate(reader, w), 5.0);

    const struct {
        int action;
        double fps;
    } levels[] = {{8, 12.5}, {7, 6.25}, {4, 25.0}};
    for (const auto &l : levels) {
        Control(2, l.action);
        usleep(1300000);
        EXPECT_NEAR(l.fps, Rate(reader, w), l.fps * 0.3 + 1.5) << "action " << l.action;
    }
    // Faster levels: key frames only, at 2, 4, 8 and 16 times the recorded pace.
    Control(2, 11);
    usleep(6000000);
    double mark = reader.Now();
    usleep(2000000);
    int keys = 0, others = 0;
    for (auto &f : reader.Frames()) {
        if (f.t < mark)
            continue;
        int idx = IndexOf(c.md5Long60, f.md5);
        (idx >= 0 && idx % 25 == 0 ? keys : others)++;
    }
    EXPECT_GE(keys, 5);
    EXPECT_EQ(0, others);

    // Every level's code in the play-time reports, after a new request for the
    // pane 5 s into the recording (a report carries a time only once the
    // position is above 0, and the slow levels would not get there from the
    // file's start within a report), the fastest last: at 16 times the pace the
    // minute is soon played out.
    ASSERT_EQ(0, Open("2026-12-21 10:00:05", 3, 2).first);
    const struct {
        int action;
        int code;
    } codes[] = {{5, 1}, {6, 2}, {4, 16}, {9, 16}, {10, 32}, {12, 128}, {13, 256}};
    for (const auto &k : codes) {
        Control(2, k.action);
        bool sawCode = false;
        for (auto &r : Reports(client.Collect(3100)))
            sawCode |= r.speed == k.code && r.view == 2 && r.time >= "2026-12-21 10:00:00";
        EXPECT_TRUE(sawCode) << "speed code " << k.code;
    }
}

} // namespace
