// The icons' places through the data layers on a real MariaDB: what a server
// map and a group map load, what a move writes (picture pixels, updated or
// inserted, never a second row), stale and unreadable rows, the rights state
// and the pop-up's channel.
#include <gtest/gtest.h>

#include "ClientDBTest.h"
#include "MapPositions.h"
#include "MapTestRows.h"

using namespace clientcore;

namespace {

// Runs CMapPositions with the fixture's local_ and server_ connections, and lets a test take the
// server's database object away through hasDb_ without touching any row.
class MapPositionsDb : public ClientDBTest {
protected:
    void SetUp() override
    {
        ClientDBTest::SetUp();
        maptest::EmptyMapTables(*db_);
        // The empty deleter keeps the shared pointer from deleting server_, which belongs to the
        // fixture and is still used after the pointer is gone.
        server_ptr_ = std::shared_ptr<CMySQLConfig>(&server_, [](CMySQLConfig *) {});
    }
    CMapPositions Positions()
    {
        // The lambda ignores its arguments, so every server id gets the same database. It reads
        // hasDb_ at each call, so flipping the flag also affects a CMapPositions made earlier, and
        // it holds this, so the object must not outlive the fixture.
        return CMapPositions(local_, [this](int, int) { return hasDb_ ? server_ptr_ : nullptr; });
    }
    std::shared_ptr<CMySQLConfig> server_ptr_;
    bool hasDb_ = true;
};

} // namespace

TEST_F(MapPositionsDb, ServerMapLoadsEnabledCamerasTheAccountSees)
{
    int server = maptest::AddServer(*db_, "hall", "watcher");
    int a = maptest::AddCamera(*db_, server, "door");
    int b = maptest::AddCamera(*db_, server, "yard");
    int off = maptest::AddCamera(*db_, server, "cellar", 0);
    CMapPositions p = Positions();
    // No account exists yet and the stores still succeed, so StoreCamera does not itself test the
    // account; callers have to check rights first. Places derive from the id: camera 2 would lie
    // at 20, 40.
    for (int ipc : {a, b, off})
        ASSERT_EQ(0, p.StoreCamera(server, ipc, 10 * ipc, 20 * ipc));

    std::vector<MapIconRow> icons;
    // No account of that name on the server: refused, not an administrator.
    EXPECT_EQ(MapLoad::AccountUnreadable, p.LoadCameraIcons(server, &icons));
    EXPECT_TRUE(icons.empty());

    testsupport::AddUser(*db_, "watcher", "x", 1);
    // Authority 1 needs no camera list, so door and yard both load; cellar is left out because it
    // was added with enable 0.
    ASSERT_EQ(MapLoad::Loaded, p.LoadCameraIcons(server, &icons));
    ASSERT_EQ(2u, icons.size());
    EXPECT_EQ(a, icons[0].id);
    EXPECT_EQ("door", icons[0].caption);
    EXPECT_EQ(server, icons[0].parentId);
    EXPECT_EQ(10 * a, icons[0].x);
    EXPECT_EQ(20 * b, icons[1].y);
    EXPECT_EQ("3", Scalar("SELECT COUNT(*) FROM orvserver.qmmaplocation"));   // the disabled camera's row stays

    testsupport::AddUser(*db_, "watcher", "x", 2, std::to_string(b));
    // Authority 2 is above the limit of 1 in MapCameraShown, so the list decides, and it holds
    // just yard's id.
    ASSERT_EQ(MapLoad::Loaded, p.LoadCameraIcons(server, &icons));
    ASSERT_EQ(1u, icons.size());
    EXPECT_EQ(b, icons[0].id);

    // MStatus is still 1 here, so NoDatabase comes from the missing object alone. The object is
    // put back before the status is changed, which keeps the two refusals apart.
    hasDb_ = false;
    EXPECT_EQ(MapLoad::NoDatabase, p.LoadCameraIcons(server, &icons));
    EXPECT_EQ(-1, p.StoreCamera(server, a, 1, 1));
    hasDb_ = true;
    db_->Sql("UPDATE orvclient.qmnvr SET MStatus = -1");
    EXPECT_EQ(MapLoad::NotConnected, p.LoadCameraIcons(server, &icons));
}

TEST_F(MapPositionsDb, AMoveUpdatesItsRowAndADeleteRemovesIt)
{
    int server = maptest::AddServer(*db_, "hall", "admin");
    int a = maptest::AddCamera(*db_, server, "door");
    CMapPositions p = Positions();
    ASSERT_EQ(0, p.StoreCamera(server, a, 100, 50));
    ASSERT_EQ(0, p.StoreCamera(server, a, 100, 50));   // the same place again: found, not changed
    ASSERT_EQ(0, p.StoreCamera(server, a, 333, 44));
    // MySQL by default reports no affected rows when an UPDATE sets equal values. One row after
    // three stores shows that this was not taken for a missing row and answered with an insert.
    EXPECT_EQ("1", Scalar("SELECT COUNT(*) FROM orvserver.qmmaplocation"));
    EXPECT_EQ("333,44", Scalar("SELECT CONCAT(MLStartX, ',', MLStartY) FROM orvserver.qmmaplocation"));
    ASSERT_EQ(0, p.DeleteCamera(server, a));
    EXPECT_EQ("0", Scalar("SELECT COUNT(*) FROM orvserver.qmmaplocation"));

    db_->Sql("INSERT INTO orvserver.qmmap (MFileName, MFileData) VALUES ('a.png', x'89504E47')");
    ASSERT_EQ(0, p.ClearServerPicture(server));
    EXPECT_EQ("0", Scalar("SELECT COUNT(*) FROM orvserver.qmmap"));
}

TEST_F(MapPositionsDb, AServerKeepsItsPlaceOnEveryGroupMap)
{
    int s1 = maptest::AddServer(*db_, "one", "admin");
    int s2 = maptest::AddServer(*db_, "two", "admin");
    int ga = maptest::AddGroup(*db_, "A", std::to_string(s1) + ";" + std::to_string(s2));
    int gb = maptest::AddGroup(*db_, "B", std::to_string(s1));
    CMapPositions p = Positions();
    ASSERT_EQ(0, p.StoreServer(ga, s1, 10, 20));
    ASSERT_EQ(0, p.StoreServer(ga, s2, 30, 40));
    ASSERT_EQ(0, p.StoreServer(gb, s1, 70, 80));
    // A second store for the same group and server has to replace the first: below, B loads one
    // icon at 75, 85, while A's place for the same server stays 10, 20.
    ASSERT_EQ(0, p.StoreServer(gb, s1, 75, 85));

    std::vector<MapIconRow> icons;
    ASSERT_EQ(MapLoad::Loaded, p.LoadServerIcons(ga, &icons));
    ASSERT_EQ(2u, icons.size());
    EXPECT_EQ(s1, icons[0].id);
    EXPECT_EQ(10, icons[0].x);
    EXPECT_EQ("two", icons[1].caption);
    ASSERT_EQ(MapLoad::Loaded, p.LoadServerIcons(gb, &icons));
    ASSERT_EQ(1u, icons.size());
    EXPECT_EQ(75, icons[0].x);
    EXPECT_EQ(85, icons[0].y);

    // Deleting from B leaves A's place.
    ASSERT_EQ(0, p.DeleteServer(gb, s1));
    ASSERT_EQ(MapLoad::Loaded, p.LoadServerIcons(ga, &icons));
    EXPECT_EQ(2u, icons.size());
}

TEST_F(MapPositionsDb, StaleGroupPlacesGoAndAFailedReadDeletesNothing)
{
    int s1 = maptest::AddServer(*db_, "one", "admin");
    int s2 = maptest::AddServer(*db_, "two", "admin");
    int ga = maptest::AddGroup(*db_, "A", std::to_string(s1) + ";" + std::to_string(s2));
    CMapPositions p = Positions();
    ASSERT_EQ(0, p.StoreServer(ga, s1, 1, 1));
    ASSERT_EQ(0, p.StoreServer(ga, s2, 2, 2));
    ASSERT_EQ(0, p.StoreServer(ga, 999, 3, 3));   // listed nowhere

    std::vector<MapIconRow> icons;
    // The group row cannot be read: nothing is judged stale.
    EXPECT_EQ(MapLoad::ReadFailed, p.LoadServerIcons(ga + 100, &icons));
    // All three rows remain, even that of server 999, which no group lists: without the group's
    // row there is no list to judge places by.
    EXPECT_EQ("3", Scalar("SELECT COUNT(*) FROM orvclient.qmmaplocation"));

    // The group's list still names s2, so its place becomes stale through the missing server row,
    // not through the list.
    db_->Sql("DELETE FROM orvclient.qmnvr WHERE MNvrID = " + std::to_string(s2));
    ASSERT_EQ(MapLoad::Loaded, p.LoadServerIcons(ga, &icons));
    ASSERT_EQ(1u, icons.size());
    EXPECT_EQ(s1, icons[0].id);
    // The load itself did the cleaning. GROUP_CONCAT joins the ids of all rows left, so a result
    // equal to s1 shows that the places of s2 and 999 are both gone.
    EXPECT_EQ(std::to_string(s1), Scalar("SELECT GROUP_CONCAT(MNVRID) FROM orvclient.qmmaplocation"));

    // A drop is for its own map only.
    MapIconRow dropped;
    EXPECT_TRUE(p.ServerForDrop(ga, s1, &dropped));
    EXPECT_EQ("one", dropped.caption);
    EXPECT_FALSE(p.ServerForDrop(ga, 999, &dropped));
}

TEST_F(MapPositionsDb, RightsStateAndThePopupsChannel)
{
    int server = maptest::AddServer(*db_, "hall", "op");
    int channel = 0, offChannel = 0;
    int cam = maptest::AddCamera(*db_, server, "door", 1, 1, &channel);
    // The camera is enabled on the server and just its local channel has status 0, so the Disabled
    // result further down comes from the channel row.
    int off = maptest::AddCamera(*db_, server, "yard", 1, 0, &offChannel);
    CMapPositions p = Positions();

    MapIconRights r = p.Rights(false, server, false, 0);
    EXPECT_EQ(1, r.serverStatus);
    EXPECT_TRUE(r.serverDb);
    EXPECT_FALSE(r.accountRead);
    // Status and database already pass, so the unread account is what holds the move back; adding
    // the account below is enough to allow it.
    EXPECT_FALSE(MapIconMayMove(r));
    testsupport::AddUser(*db_, "op", "x", 1);
    // The rights are a snapshot, so they have to be read again after the account is added.
    r = p.Rights(false, server, false, 0);
    EXPECT_TRUE(r.accountRead);
    EXPECT_EQ(1, r.accountAuthority);
    EXPECT_TRUE(MapIconMayMove(r));

    NvrChannelRow row;
    IpcDevInfo camera;
    EXPECT_EQ(MapPopupCheck::Ready, p.PopupChannel(server, cam, &row, &camera));
    EXPECT_EQ(channel, row.MNvrChannelID);
    EXPECT_STREQ("door", camera.MIPCName);
    EXPECT_EQ(MapPopupCheck::Disabled, p.PopupChannel(server, off, &row, &camera));
    EXPECT_EQ(MapPopupCheck::NoChannel, p.PopupChannel(server, 4242, &row, &camera));
    hasDb_ = false;
    EXPECT_EQ(MapPopupCheck::NoServerDb, p.PopupChannel(server, cam, &row, &camera));

    hasDb_ = true;
    // Zeroed, then given the two ids alone, so the address expected below cannot come from the
    // dropped row; AddCamera wrote it to the server's qmipc.
    NvrChannelRow drop = {};
    drop.MNvrID = server;
    drop.MNvrIpcID = cam;
    MapIconRow icon;
    ASSERT_TRUE(p.CameraForDrop(server, drop, &icon));
    EXPECT_EQ(cam, icon.id);
    EXPECT_EQ("10.0.0.9", icon.address);
    // The dropped row still names the first server, so a map of another server refuses it.
    EXPECT_FALSE(p.CameraForDrop(server + 1, drop, &icon));
}
