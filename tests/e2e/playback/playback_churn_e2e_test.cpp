// Many clients opening and closing playbacks over the protocol, and clients
// that leave: every open answered, no player, pane, file or RTSP session left
// behind, the players of a client that logs out or falls silent removed.
#include <unistd.h>

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "PlaybackServer.h"

using namespace pbe2e;

namespace {

// The server runs in this process, so /proc/self/fd counts the recordings it opens as well as the
// clients' sockets.
TEST(PlaybackChurnE2E, ManyClientsOpenAndCloseLeavingNothingBehind)
{
    ASSERT_TRUE(Clips().ok);
    PlaybackServer server;
    ASSERT_TRUE(server.ok());
    ASSERT_EQ(0, server.AddRow(51, Clips().a20, "2026-12-21 10:00:00", 20));
    const int clients = pbtest::FullSize() ? 50 : 10;
    const int rounds = pbtest::FullSize() ? 20 : 3;
    std::vector<std::unique_ptr<Client>> all;
    for (int i = 0; i < clients; i++) {
        all.emplace_back(new Client());
        ASSERT_TRUE(all.back()->Login(server.udpPort())) << "client " << i;
    }
    // Taken after every login, so the client sockets, which stay open to the end of the test, are
    // already in the baseline and only what the playbacks leave behind can raise the count.
    int fdsBefore = testsupport::CountEntries("/proc/self/fd");
    std::atomic<int> answered{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < clients; i++) {
        threads.emplace_back([&, i] {
            // Each thread uses its own client and shares only the atomic counter, so one thread
            // cannot take another's answer.
            Client &c = *all[size_t(i)];
            for (int r = 0; r < rounds; r++) {
                // Views stay within 0 to 15. In the full run of 20 rounds, rounds 16 to 19 use
                // views 0 to 3 again, long after those were closed.
                int view = r % 16;
                c.Send(server.udpPort(), EncodeOpenPlayback("2026-12-21 10:00:03", 51, view));
                Datagram d = c.Expect({SRV_PLAYBACK_OPENED}, 20000);
                // An answer counts only if it names the view just asked for. A timeout gives a
                // datagram of another size and is not counted.
                if (d.size() == SIZE_PLAYBACK_OPENED && GetInt(d.data(), int(d.size()), off::PO_VIEW) == view)
                    answered++;
                // Action 2 closes the pane. Nothing waits for it to finish, so the next open may
                // overlap with this close.
                c.Send(server.udpPort(), EncodePlaybackCtrl(0, view, 2));
            }
        });
    }
    for (auto &t : threads)
        t.join();
    // 30 answers in the small run (10 clients, 3 rounds), 1000 in the full one (50 clients, 20
    // rounds).
    EXPECT_EQ(clients * rounds, answered.load());
    // The last stops may still be under way (a player is unlisted before it
    // is closed, the pane's record goes after it).
    ASSERT_TRUE(testsupport::WaitFor(
        [&] {
            return server.module().GetSinglePlayerCount() == 0 && server.module().GetPlayClientCount() == 0 &&
                   server.module().GetPublishedCount() == 0;
        },
        std::chrono::seconds(20)))
        << server.module().GetSinglePlayerCount() << " players, " << server.module().GetPlayClientCount()
        << " panes, " << server.module().GetPublishedCount() << " sessions";
    EXPECT_LE(testsupport::CountEntries("/proc/self/fd"), fdsBefore + 2) << "no recording left open";
    pbtest::StreamReader probe;
    ASSERT_TRUE(probe.Start(server.Url("single0")));
    usleep(1500000);
    EXPECT_EQ(0u, probe.Count()) << "no RTSP session left";
}

// Both clients log in under the same user name, so the logout must remove the players of the one
// client that sent it, not those of everyone with that name.
TEST(PlaybackChurnE2E, LogoutRemovesTheClientsPlayers)
{
    ASSERT_TRUE(Clips().ok);
    PlaybackServer server;
    ASSERT_TRUE(server.ok());
    // With 60 s recorded and opens at 10 s and 20 s, at least 40 s are left to play, so the 10 s
    // wait below cannot pass merely because a playback reached its end.
    ASSERT_EQ(0, server.AddRow(52, Clips().long60, "2026-12-21 10:00:00", 60));
    Client leaving, staying;
    ASSERT_TRUE(leaving.Login(server.udpPort()));
    ASSERT_TRUE(staying.Login(server.udpPort()));
    for (int view = 0; view < 2; view++) {
        leaving.Send(server.udpPort(), EncodeOpenPlayback("2026-12-21 10:00:10", 52, view));
        ASSERT_FALSE(leaving.Expect({SRV_PLAYBACK_OPENED}).empty());
    }
    PlaybackEntry e[1] = {{52, 0}};
    leaving.Send(server.udpPort(), EncodeSyncPlayback(1, e, "2026-12-21 10:00:20"));
    ASSERT_FALSE(leaving.Expect({SRV_SYNC_PLAYBACK_OPENED}).empty());
    staying.Send(server.udpPort(), EncodeOpenPlayback("2026-12-21 10:00:10", 52, 0));
    ASSERT_FALSE(staying.Expect({SRV_PLAYBACK_OPENED}).empty());
    // Two single panes and one synchronised playback of the leaving client, plus one single pane
    // of the staying client.
    EXPECT_EQ(4, server.module().GetPublishedCount());

    leaving.Send(server.udpPort(), EncodeLogout(pbtest::kUser));
    EXPECT_TRUE(testsupport::WaitFor(
        [&] {
            return server.module().GetPublishedCount() == 1 && server.module().GetSinglePlayerCount() == 1 &&
                   server.module().GetSyncPlayerCount() == 0 && server.module().GetPlayClientCount() == 1;
        },
        std::chrono::seconds(10)))
        << server.module().GetSinglePlayerCount() << " single, " << server.module().GetSyncPlayerCount()
        << " sync, " << server.module().GetPlayClientCount() << " panes";
}

TEST(PlaybackChurnE2E, SilentClientIsDroppedWithItsPlayers)
{
    ASSERT_TRUE(Clips().ok);
    PlaybackServer server(2);   // dropped after the third silent second
    ASSERT_TRUE(server.ok());
    ASSERT_EQ(0, server.AddRow(53, Clips().long60, "2026-12-21 10:00:00", 60));
    Client silent;
    ASSERT_TRUE(silent.Login(server.udpPort()));
    // From here on the client sends nothing, not even liveness. About 50 s of the recording
    // remain, so a player gone within 10 s was removed because of the silence and not because the
    // clip ended.
    silent.Send(server.udpPort(), EncodeOpenPlayback("2026-12-21 10:00:10", 53, 0));
    ASSERT_FALSE(silent.Expect({SRV_PLAYBACK_OPENED}).empty());
    EXPECT_EQ(1, server.module().GetSinglePlayerCount());
    EXPECT_TRUE(testsupport::WaitFor(
        [&] {
            return server.module().GetSinglePlayerCount() == 0 && server.module().GetPublishedCount() == 0 &&
                   server.module().GetPlayClientCount() == 0;
        },
        std::chrono::seconds(10)));
}

} // namespace
