// A live screen's stored pane count and pane channels, and the choice rules of
// the cameras-to-live-screen dialog.
#include <gtest/gtest.h>

#include "ClientDBTest.h"
#include "DBRecords.h"
#include "LiveScreens.h"

using namespace clientcore;

namespace {

class LiveScreenRows : public ClientDBTest {
protected:
    void SetUp() override
    {
        ClientDBTest::SetUp();
        // A failed ASSERT in the base class's SetUp returns from that function only, so without
        // this check the emptying would go on after a failed setup.
        if (HasFatalFailure())
            return;
        Empty({"orvclient.qmmonitor", "orvclient.qmmonitorviewinfo"});
    }
    void AddScreen(int monitor, int count)
    {
        // The type is what makes this a live screen's row: the count functions pass by a row of
        // another type, as the test with monitor 3 shows.
        MonitorRow row = {0, monitor, "", LIVE_SCREEN_MONITOR_TYPE, count, 0};
        ASSERT_EQ(0, local_.DBAddMonitor(&row));
    }
    std::string Rows(int monitor)
    {
        // Gives pairs such as "0:11 4:12", place first and sorted by it, so one string compares
        // all of a monitor's rows. GROUP_CONCAT over no rows is NULL, which IFNULL turns into an
        // empty string.
        return Scalar("SELECT IFNULL(GROUP_CONCAT(CONCAT(MMonitorViewIndex, ':', MNvrChannelID) ORDER BY "
                      "MMonitorViewIndex SEPARATOR ' '), '') FROM orvclient.qmmonitorviewinfo WHERE MMonitorIndex = " +
                      std::to_string(monitor));
    }
};

} // namespace

TEST(LiveScreenCounts, TheBarsCountsAreKeptAnyOtherReadsAsOne)
{
    // 25 is a count that the live grid's own tests lay out, yet here it reads as 1: a live screen
    // goes by its own list of counts.
    const struct {
        int stored, read;
    } cases[] = {{1, 1},  {2, 2},   {4, 4},  {6, 6}, {8, 8},   {9, 9},   {13, 13}, {16, 16}, {20, 20},
                 {24, 24}, {30, 30}, {36, 36}, {49, 49}, {64, 64}, {0, 1}, {-3, 1}, {25, 1},
                 // 32 has a command but no menu entry; 1000 once made 1000 panes.
                 {32, 1}, {1000, 1}};
    for (const auto &c : cases)
        EXPECT_EQ(c.read, LiveScreenViewCount(c.stored)) << c.stored;
}

TEST_F(LiveScreenRows, TheCountIsReadAndWrittenBackOnlyForTheScreensOwnRow)
{
    EXPECT_EQ(1, ReadLiveScreenViewCount(local_, 2)) << "no row";
    AddScreen(2, 9);
    MonitorRow other = {0, 3, "", 2, 16, 0};   // the full screen's monitor
    ASSERT_EQ(0, local_.DBAddMonitor(&other));
    EXPECT_EQ(9, ReadLiveScreenViewCount(local_, 2));
    EXPECT_EQ(1, ReadLiveScreenViewCount(local_, 3)) << "another role";
    StoreLiveScreenViewCount(local_, 2, 4);
    // Aimed at a row of another type, this call must change nothing: monitor 3 still has 16 below.
    StoreLiveScreenViewCount(local_, 3, 4);
    EXPECT_EQ("4", Scalar("SELECT MMonitorViewNum FROM orvclient.qmmonitor WHERE MMonitorIndex = 2"));
    EXPECT_EQ("16", Scalar("SELECT MMonitorViewNum FROM orvclient.qmmonitor WHERE MMonitorIndex = 3"));
    // Written by plain SQL and not through StoreLiveScreenViewCount, so the read itself has to
    // turn a stored 1000 into 1.
    ASSERT_EQ(0, db_->Sql("UPDATE orvclient.qmmonitor SET MMonitorViewNum = 1000 WHERE MMonitorIndex = 2"));
    EXPECT_EQ(1, ReadLiveScreenViewCount(local_, 2));
}

TEST_F(LiveScreenRows, ASaveReplacesTheMonitorsRowsAndAFailedOneKeepsTheOld)
{
    // Each pair is a place and its channel: {4, 12} puts channel 12 at place 4.
    ASSERT_TRUE(SaveLiveScreenViews(local_, 2, {{0, 11}, {4, 12}}));
    ASSERT_TRUE(SaveLiveScreenViews(local_, 3, {{1, 13}}));
    EXPECT_EQ("0:11 4:12", Rows(2));
    EXPECT_EQ(11, ReadLiveScreenView(local_, 2, 0));
    // 0 stands for no camera, as place 1 has no row.
    EXPECT_EQ(0, ReadLiveScreenView(local_, 2, 1));

    ASSERT_TRUE(SaveLiveScreenViews(local_, 2, {{0, 12}, {3, 11}, {5, 0}}));
    EXPECT_EQ("0:12 3:11", Rows(2)) << "empty positions write no row";
    EXPECT_EQ("1:13", Rows(3)) << "another monitor's rows stay";

    // The database refuses the second insert: the screen keeps what it had.
    ASSERT_EQ(0, db_->Sql("ALTER TABLE orvclient.qmmonitorviewinfo ADD CONSTRAINT refuse_view "
                          "CHECK (MNvrChannelID <> 999)"));
    // The result is held until the constraint is dropped, so a failed expectation cannot leave it
    // in the table. {0, 14} is acceptable by itself, and the rows read below show that it was not
    // kept without {1, 999}.
    const bool saved = SaveLiveScreenViews(local_, 2, {{0, 14}, {1, 999}});
    ASSERT_EQ(0, db_->Sql("ALTER TABLE orvclient.qmmonitorviewinfo DROP CONSTRAINT refuse_view"));
    EXPECT_FALSE(saved);
    EXPECT_EQ("0:12 3:11", Rows(2));

    // An empty list is a valid save that clears the monitor, not a failure.
    ASSERT_TRUE(SaveLiveScreenViews(local_, 2, {}));
    EXPECT_EQ("", Rows(2));
    EXPECT_EQ("1:13", Rows(3));
}

TEST(LiveScreenCamChoice, TheDialogsRecordsFollowAddAndRemove)
{
    // A screen of 4 panes showing cameras 1 at 0 and 2 at 3.
    CLiveScreenCamChoice choice(4);
    choice.AddShown(1, 0);
    choice.AddShown(2, 3);
    EXPECT_EQ(2, choice.ChosenCount());
    EXPECT_FALSE(choice.Add(1)) << "already on the screen";
    // Two of the four places are taken: 1 is passed over as already chosen, 3 and 4 fill the
    // screen and 5 finds no room, so the answer is 2.
    EXPECT_EQ(2, choice.AddAll({1, 3, 4, 5})) << "up to the limit";
    EXPECT_TRUE(choice.Full());
    EXPECT_FALSE(choice.Add(6));

    // Removed and added again before OK: its pane stays untouched.
    choice.Remove(2);
    EXPECT_FALSE(choice.IsListed(2));
    EXPECT_EQ(std::vector<int>{2}, choice.ToRemove());
    // Removing 2 freed one of the four places, so it fits again although the screen was full
    // before.
    EXPECT_TRUE(choice.Add(2));
    EXPECT_TRUE(choice.ToRemove().empty());

    // Chosen here and removed again: no trace.
    choice.Remove(4);
    EXPECT_EQ(std::vector<int>{3}, choice.ToAdd());
    choice.RemoveAll();
    EXPECT_EQ(0, choice.ChosenCount());
    // Only 1 and 2 were on the screen at the start, so only they need removing; 3 was merely
    // chosen here and drops out of both lists.
    EXPECT_EQ((std::vector<int>{1, 2}), choice.ToRemove());
    EXPECT_TRUE(choice.ToAdd().empty());
    EXPECT_TRUE(choice.Listed().empty());
}

TEST_F(LiveScreenRows, TheDialogsTreeOfGroupsServersAndCameras)
{
    Empty({"orvclient.qmnvr", "orvclient.qmnvrchannel", "orvclient.qmgroup"});
    auto server = [&](const char *name, int status) {
        NvrRow row = {};
        snprintf(row.MNvrName, sizeof row.MNvrName, "%s", name);
        row.MStatus = status;
        return local_.DBAddNvrInfo(&row);
    };
    auto channel = [&](int serverId, const char *name, int status) {
        return std::stoi(Scalar("INSERT INTO orvclient.qmnvrchannel (MNvrIpcID, MNvrID, MNvrIpcName, MStatus) VALUES "
                                "(1, " + std::to_string(serverId) + ", '" + name + "', " + std::to_string(status) +
                                "); SELECT LAST_INSERT_ID()"));
    };
    const int on = server("on", 1), lost = server("lost", -1), off = server("off", 0);
    const int a = channel(on, "a", 1), b = channel(on, "b", 2), c = channel(on, "c", 1), d = channel(on, "d", 1);
    const int e = channel(lost, "e", 1);
    channel(off, "f", 1);
    NvrGroupRow g1 = {0, "G1", ""};
    // A group stores its servers as ids joined by semicolons. The 999 in the second group matches
    // no server.
    snprintf(g1.MNvrIdList, sizeof g1.MNvrIdList, "%d;%d", on, lost);
    NvrGroupRow g2 = {0, "G2", ""};
    snprintf(g2.MNvrIdList, sizeof g2.MNvrIdList, "%d;999", off);
    ASSERT_GT(local_.DBAddGroup(&g1), 0);
    ASSERT_GT(local_.DBAddGroup(&g2), 0);

    // c is on the screen: a and b before it go to the top in turn, c and d after it to the end.
    const std::vector<LiveScreenTreeGroup> tree = ReadLiveScreenTree(local_, [&](int id) { return id == c; });
    ASSERT_EQ(2u, tree.size());
    ASSERT_EQ(2u, tree[0].servers.size());
    const LiveScreenTreeServer &first = tree[0].servers[0];
    EXPECT_EQ(LIVE_CAM_IMAGE_SERVER, first.image);
    // The first server's list grows as a, then b a, then b a c, then b a c d: once the camera on
    // the screen has been met, the others are appended.
    std::vector<std::pair<int, int>> cameras;
    for (const LiveScreenTreeCamera &cam : first.cameras)
        cameras.push_back({cam.channelId, cam.image});
    EXPECT_EQ((std::vector<std::pair<int, int>>{{b, LIVE_CAM_IMAGE_CAMERA_OFF},
                                                {a, LIVE_CAM_IMAGE_CAMERA},
                                                {c, LIVE_CAM_IMAGE_CAMERA},
                                                {d, LIVE_CAM_IMAGE_CAMERA}}),
              cameras);
    EXPECT_EQ((std::vector<int>{a, c, d}), ActiveCameras(first)) << "the inactive b is never added";
    EXPECT_EQ(LIVE_CAM_IMAGE_SERVER_LOST, tree[0].servers[1].image);
    // a, c and d come from the first server and e from the second. e has status 1 itself, and its
    // server's -1 changes only the server's picture.
    EXPECT_EQ((std::vector<int>{a, c, d, e}), ActiveCameras(tree[0])) << "a lost server keeps its cameras";
    // A disabled server shows no cameras; an unknown one is left out.
    ASSERT_EQ(1u, tree[1].servers.size());
    EXPECT_EQ(LIVE_CAM_IMAGE_SERVER_OFF, tree[1].servers[0].image);
    // f has status 1 itself, so it is the server's status 0 that leaves the list empty.
    EXPECT_TRUE(tree[1].servers[0].cameras.empty());
    EXPECT_TRUE(ActiveCameras(tree[1]).empty());
}
