// Synchronised playback of four cameras over the protocol: the slots in
// request order, play times reported within 1 s of each other, each stream's
// content near the play time, and a camera whose recording starts later
// joining within 2 s of the play time reaching it.
#include <unistd.h>

#include <algorithm>
#include <map>

#include <gtest/gtest.h>

#include "PlaybackServer.h"
#include "PlaybackTime.h"

using namespace pbe2e;
using pbtest::IndexOf;
using pbtest::StreamReader;

namespace {

TEST(PlaybackSyncE2E, FourCamerasInStepAndALateRecordingJoins)
{
    ASSERT_TRUE(Clips().ok);
    const Recordings &c = Clips();
    PlaybackServer server;
    ASSERT_TRUE(server.ok());
    Client client;
    ASSERT_TRUE(client.Login(server.udpPort()));
    for (int cam = 41; cam <= 43; cam++)
        ASSERT_EQ(0, server.AddRow(cam, c.long60, "2026-12-21 09:59:50", 60));
    ASSERT_EQ(0, server.AddRow(44, c.a20, "2026-12-21 10:00:06", 20));

    PlaybackEntry entries[4] = {{41, 0}, {42, 1}, {43, 2}, {44, 3}};
    auto requested = std::chrono::steady_clock::now();
    client.Send(server.udpPort(), EncodeSyncPlayback(4, entries, "2026-12-21 10:00:00"));
    Datagram d = client.Expect({SRV_SYNC_PLAYBACK_OPENED});
    ASSERT_EQ(size_t(SIZE_SYNC_PLAYBACK_OPENED), d.size());
    EXPECT_EQ(4, GetInt(d.data(), int(d.size()), 4));
    int slots[4];
    for (int i = 0; i < 4; i++) {
        slots[i] = GetInt(d.data(), int(d.size()), 8 + 8 * i);
        EXPECT_EQ(i, GetInt(d.data(), int(d.size()), 12 + 8 * i)) << "view in request order";
    }

    // Content of the first camera: 10 s into its file, so the 10 s key frame.
    StreamReader first;
    ASSERT_TRUE(first.Start(server.Url("sync" + std::to_string(slots[0]))));
    ASSERT_TRUE(testsupport::WaitFor([&] { return first.Count() >= 1; }, std::chrono::seconds(20)));
    int idx = IndexOf(c.md5Long60, first.Frames()[0].md5);
    EXPECT_GE(idx, 5 * 25);
    EXPECT_LE(idx, 11 * 25) << "within the 5 s rounding and a GOP of the play time";

    // The fourth camera's session appears once the play time reaches 10:00:06.
    // From the moment the play time reaches 10:00:06.
    int owner = 0;
    ASSERT_TRUE(testsupport::WaitFor(
        [&] {
            char now[256] = "";
            for (int id = 1; id < 100 && owner == 0; id++)
                if (server.module().GetSyncPlayTime(id, 3, now) == 0)
                    owner = id;
            return owner != 0 && server.module().GetSyncPlayTime(owner, 3, now) == 0 &&
                   std::string(now) >= "2026-12-21 10:00:06";
        },
        std::chrono::seconds(15)));
    auto reached = std::chrono::steady_clock::now();
    EXPECT_GE(std::chrono::duration<double>(reached - requested).count(), 5.0);
    ASSERT_TRUE(testsupport::WaitFor([&] { return server.module().GetPublishedCount() == 4; },
                                     std::chrono::seconds(10)));
    double joined = std::chrono::duration<double>(std::chrono::steady_clock::now() - reached).count();
    EXPECT_LE(joined, 2.0) << "within 2 s of the play time reaching the recording";
    StreamReader late;
    ASSERT_TRUE(late.Start(server.Url("sync" + std::to_string(slots[3]))));
    ASSERT_TRUE(testsupport::WaitFor([&] { return late.Count() >= 1; }, std::chrono::seconds(20)));
    int lateIdx = IndexOf(c.md5A20, late.Frames()[0].md5);
    EXPECT_GE(lateIdx, 0);
    EXPECT_LE(lateIdx, 4 * 25);

    // Reported play times over the window: the four reports of one round
    // (they come together every 3 s) within 1 s of each other.
    const int window = pbtest::FullSize() ? 60000 : 10000;
    std::vector<double> arrivals;
    std::vector<Datagram> got = client.Collect(window, &arrivals);
    std::map<int, std::vector<std::string>> rounds;
    for (size_t i = 0; i < got.size(); i++) {
        const Datagram &r = got[i];
        if (DatagramCode(r.data(), int(r.size())) != SRV_SYNC_PLAYBACK_TIME)
            continue;
        EXPECT_EQ(1, GetInt(r.data(), int(r.size()), 4));
        rounds[int(arrivals[i] / 1.5)].push_back(GetText(r.data(), int(r.size()), 12, 256));
    }
    int full = 0;
    for (auto &round : rounds) {
        if (round.second.size() != 4)
            continue;
        full++;
        std::sort(round.second.begin(), round.second.end());
        EXPECT_LE(GetTimeTextDiffSeconds(round.second.front().c_str(), round.second.back().c_str()), 1)
            << round.second.front() << " .. " << round.second.back();
    }
    EXPECT_GE(full, 2) << "rounds of four reports";

    // Stop the client's synchronised playback: nothing stays.
    client.Send(server.udpPort(), EncodePlaybackCtrl(1, 0, 2));
    ASSERT_TRUE(testsupport::WaitFor([&] { return server.module().GetSyncPlayerCount() == 0; },
                                     std::chrono::seconds(5)));
    EXPECT_EQ(0, server.module().GetPublishedCount());
}

} // namespace
