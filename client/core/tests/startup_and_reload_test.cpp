// The start-up synchronisation and the reload of a server's cameras against
// the private MariaDB: which channels they make (the 65th enabled one off),
// keep and delete, what an unreachable server keeps, and that no list is cut
// at its column's length.
#include "CStartupSync.h"
#include "FrameTest.h"
#include "GroupLists.h"

using namespace clientcore;

namespace {

class StartupAndReload : public FrameTest {
protected:
    // "ipc:status" of the server's channels in camera order.
    std::string Channels(int serverId)
    {
        return Scalar("SELECT COALESCE(GROUP_CONCAT(CONCAT(MNvrIpcID, ':', MStatus) ORDER BY MNvrIpcID), '') FROM "
                      "orvclient.qmnvrchannel WHERE MNvrID=" + std::to_string(serverId));
    }
    std::string Count(const std::string &table, const std::string &where)
    {
        return Scalar("SELECT COUNT(*) FROM " + table + " WHERE " + where);
    }
    void Favourite(int channelId)
    {
        db_->Sql("INSERT INTO orvclient.qmfavoritesitem (MChannelID, MFavoritesID) VALUES (" +
                 std::to_string(channelId) + ", 1)");
    }
    // count enabled channels of a server, cameras from first on.
    void EnabledChannels(int serverId, int first, int count)
    {
        std::string values;
        for (int i = 0; i < count; i++)
            values += (i ? ", (" : "(") + std::to_string(first + i) + ", " + std::to_string(serverId) + ", 1)";
        db_->Sql("INSERT INTO orvclient.qmnvrchannel (MNvrIpcID, MNvrID, MStatus) VALUES " + values);
    }
    static std::string Repeat(int id, int times)
    {
        std::vector<int> ids(times, id);
        return JoinIdList(ids);
    }
};

TEST_F(StartupAndReload, StartupMatchesReachableServersAndKeepsTheOthers)
{
    // Ids 1, 2, 3: one digit each, so the lists below have known lengths.
    int a = Server("hub-a", testsupport::FreePort(), "viewer");
    int b = Server("hub-b", testsupport::FreePort(), "admin");
    int c = Server("hub-c", testsupport::FreePort(), "admin");
    ASSERT_EQ(1, a);
    ASSERT_EQ(3, c);
    // b's database does not answer.
    db_->Sql("UPDATE orvclient.qmnvr SET MSqlPort=" + std::to_string(testsupport::FreePort()) + " WHERE MNvrID=" +
             std::to_string(b));
    // Four groups of a alone, 255 characters each (the column's length, the
    // first ending in a server that is gone), then b: their lists joined are
    // beyond 1,023 characters, and b comes after that.
    int first = Group("g1", Repeat(a, 127) + ";9");
    ASSERT_EQ("255", Scalar("SELECT LENGTH(MNvrIdList) FROM orvclient.qmgroup WHERE MNvrGroupID=" +
                            std::to_string(first)));
    for (int g = 2; g <= 4; g++)
        Group("g" + std::to_string(g), Repeat(a, 128));
    Group("g5", std::to_string(b));
    // c is in no group: it goes with its channels, favourites and map places.
    int cChannel = Channel(c, 1, 1);
    Favourite(cChannel);
    db_->Sql("INSERT INTO orvclient.qmmaplocation (MGroupID, MNVRID) VALUES (1, " + std::to_string(c) + ")");

    // a's viewer sees 1, 2 and the disabled 4; 9 is gone. 3 is not its. Its
    // list fills the column's 1,023 characters, 2 last.
    std::string viewerList = Repeat(1, 509) + ";9;4;2";
    ASSERT_EQ(1023u, viewerList.size());
    testsupport::AddUser(*db_, "viewer", "v", 2, viewerList);
    for (int ipc : {1, 2, 3, 5})
        Camera(ipc);
    Camera(4, 0);
    int aGone = Channel(a, 6, 0);   // its camera is gone
    Favourite(aGone);
    // b keeps 63 enabled channels while away: a's 1 is the 64th enabled, its 2 comes in off.
    EnabledChannels(b, 100, 63);
    Favourite(Channel(b, 200, 0));

    CMainFrame &frame = MakeFrame();
    CStartupSync(frame).Run();

    EXPECT_EQ("1:1,2:0", Channels(a));
    EXPECT_EQ("0", Count("orvclient.qmfavoritesitem", "MChannelID=" + std::to_string(aGone)));
    EXPECT_EQ("0", Count("orvclient.qmnvrchannel", "MStreamMode<>0"));
    EXPECT_EQ(Repeat(1, 509) + ";4;2", Scalar("SELECT MIPCIDList FROM orvserver.qmuser WHERE MUsername='viewer'"));
    // The unreachable server keeps everything and counts as disconnected.
    EXPECT_EQ("64", Count("orvclient.qmnvrchannel", "MNvrID=" + std::to_string(b)));
    EXPECT_EQ("1", Count("orvclient.qmfavoritesitem", "MChannelID<>" + std::to_string(cChannel)));
    EXPECT_EQ("-1", Scalar("SELECT MStatus FROM orvclient.qmnvr WHERE MNvrID=" + std::to_string(b)));
    EXPECT_EQ("1", Scalar("SELECT MStatus FROM orvclient.qmnvr WHERE MNvrID=" + std::to_string(a)));
    // The ungrouped one is gone, named in the operation log.
    EXPECT_EQ("0", Count("orvclient.qmnvr", "MNvrID=" + std::to_string(c)));
    EXPECT_EQ("0", Count("orvclient.qmnvrchannel", "MNvrID=" + std::to_string(c)));
    EXPECT_EQ("0", Count("orvclient.qmfavoritesitem", "MChannelID=" + std::to_string(cChannel)));
    EXPECT_EQ("0", Count("orvclient.qmmaplocation", "MNVRID=" + std::to_string(c)));
    EXPECT_EQ("1", Count("orvclient.qmlog", "MLogType=0 AND MFun=10 AND MObject=2 AND MDetail='hub-c'"));
    // The first group lost only the server that is gone, written whole.
    EXPECT_EQ(Repeat(a, 127), Scalar("SELECT MNvrIdList FROM orvclient.qmgroup WHERE MNvrGroupID=" +
                                     std::to_string(first)));

    // Groups that cannot be read look like no group at all: nothing goes.
    db_->Sql("RENAME TABLE orvclient.qmgroup TO orvclient.qmgroup_away");
    CStartupSync(frame).RemoveUngroupedServers();
    db_->Sql("RENAME TABLE orvclient.qmgroup_away TO orvclient.qmgroup");
    EXPECT_EQ("2", Count("orvclient.qmnvr", "1"));
}

TEST_F(StartupAndReload, ListsLongerThanTheirColumnAreNotWritten)
{
    int group = Group("g", "1;2");
    std::string fits(255, '1'), over(256, '1');
    // A server not in strict mode would cut the list silently.
    db_->Sql("SET GLOBAL sql_mode=''");
    CMySQLConfig lenient;
    lenient.SetPasswordSeal(CPasswordSeal(keyPath_));
    ASSERT_TRUE(Open(lenient, "orvclient"));
    db_->Sql("SET GLOBAL sql_mode=DEFAULT");
    std::string stored = "SELECT MNvrIdList FROM orvclient.qmgroup WHERE MNvrGroupID=" + std::to_string(group);
    EXPECT_EQ(-1, lenient.DBModifyGroupNvrIdListByID(group, over.c_str()));
    EXPECT_EQ("1;2", Scalar(stored));
    NvrGroupRow row = {};
    snprintf(row.MNvrGroupName, sizeof row.MNvrGroupName, "g");
    memcpy(row.MNvrIdList, over.data(), sizeof row.MNvrIdList - 1);   // the record itself holds 255
    EXPECT_EQ(0, lenient.DBModifyGroupNvrIdListByName("g", -1, &row));
    EXPECT_EQ(fits, Scalar(stored));
    EXPECT_EQ(0, lenient.DBModifyGroupNvrIdListByID(group, "1;2"));
    EXPECT_EQ("1;2", Scalar(stored));
}

TEST_F(StartupAndReload, ReloadMakesNewChannelsAndDropsWhatIsGoneOnlyOnGoodReads)
{
    int a = Server("hub-a", testsupport::FreePort(), "admin");
    int away = Server("hub-away", testsupport::FreePort(), "admin");
    testsupport::AddUser(*db_, "admin", "pw", 0);
    Camera(1);
    Camera(2, 1, 1);
    Camera(3, 1, 1);
    Camera(4, 0);
    int kept = Channel(a, 1, 1);
    int disabled = Channel(a, 4, 1);
    int gone = Channel(a, 5, 0);
    // With a's 1 and 4, 63 are enabled: 2 is the 64th, 3 comes in off.
    EnabledChannels(away, 100, 61);
    Group("g", JoinIdList({a, away}));
    CMainFrame &frame = MakeFrame();
    // The pages' picture of the channels, which the reload keeps in line.
    ASSERT_TRUE(frame.Registry().Load(frame.LocalDB()));

    struct Case {
        const char *what;
        const char *breakSql;      // run before the reload, undone after
        const char *undoSql;
        int result;
        std::string channels;      // a's afterwards
    } cases[] = {
        {"without its database open nothing changes", nullptr, nullptr, -1, "1:1,4:1,5:0"},
        {"cameras that cannot be read change nothing", "RENAME TABLE orvserver.qmipc TO orvserver.qmipc_away",
         "RENAME TABLE orvserver.qmipc_away TO orvserver.qmipc", -1, "1:1,4:1,5:0"},
        {"an account that cannot be read changes nothing", "RENAME TABLE orvserver.qmuser TO orvserver.qmuser_away",
         "RENAME TABLE orvserver.qmuser_away TO orvserver.qmuser", -1, "1:1,4:1,5:0"},
        {"new cameras come in, the disabled and the gone go", nullptr, nullptr, 0, "1:1,2:1,3:0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.result == 0 || c.breakSql)
            ASSERT_EQ(1, frame.InitDBInfo(a));
        if (c.breakSql)
            db_->Sql(c.breakSql);
        EXPECT_EQ(c.result, frame.Devices().OnReloadDevInfo(a));
        if (c.undoSql)
            db_->Sql(c.undoSql);
        EXPECT_EQ(c.channels, Channels(a));
        if (c.result != 0)
            EXPECT_EQ(std::vector<std::string>{}, Events());
    }
    std::string s = std::to_string(a);
    int second = std::stoi(Scalar("SELECT MNvrChannelID FROM orvclient.qmnvrchannel WHERE MNvrIpcID=2"));
    // Channels made by the reload take the camera's stream type.
    EXPECT_EQ((std::vector<std::string>{"channelAdded(" + s + ",2,1,1," + std::to_string(IMAGE_CHANNEL_ON) + ")",
                                        "channelAdded(" + s + ",3,0,1," + std::to_string(IMAGE_CHANNEL_OFF) + ")",
                                        "serverCamerasReloaded(" + s + ")",
                                        "channelRemoved(" + s + "," + std::to_string(disabled) + ")",
                                        "channelRemoved(" + s + "," + std::to_string(gone) + ")"}),
              Events());
    EXPECT_GT(second, kept);

    // A server with no camera left: every channel goes, the account's list empties.
    testsupport::AddUser(*db_, "admin", "pw", 0, "1;2");
    Empty({"orvserver.qmipc"});
    EXPECT_EQ(0, frame.Devices().OnReloadDevInfo(a));
    EXPECT_EQ("", Channels(a));
    EXPECT_EQ("", Scalar("SELECT MIPCIDList FROM orvserver.qmuser WHERE MUsername='admin'"));
}

} // namespace
