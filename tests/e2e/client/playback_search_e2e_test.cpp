// The Playback page's month search against a server database that stops
// answering (the page over real recordings is the playback page suite's).
#include <signal.h>

#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "CDeviceRegistry.h"
#include "CMySQLConfig.h"
#include "CPlayDlg.h"
#include "CPlaybackSource.h"
#include "TestDatabase.h"

using namespace clientcore;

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
