// Servers into and between groups on the real orvclient: a list that cannot
// take one more id refuses before anything stays, a move appends behind an
// id that merely contains the server's, and nothing is told for a refusal.
#include <string>
#include <vector>

#include "ClientDBTest.h"
#include "ServerGroups.h"

using namespace clientcore;

namespace {

// Runs CServerGroups against real qmnvr and qmgroup tables and checks each call three ways: the
// result it returns, the id list left in the group's row, and the notices it gave. Heard turns
// add, modify and move notices into text lines. The fixture empties both tables first, writes
// groups by plain SQL so that a list can hold text of a chosen length, and reads the lists back
// the same way.
struct Heard : IDeviceNotices {
    void AddDevice(int s, int g) override { lines.push_back("add " + std::to_string(s) + "/" + std::to_string(g)); }
    void ModifyDevice(int s) override { lines.push_back("modify " + std::to_string(s)); }
    void MoveDevice(int s, int a, int b) override
    {
        lines.push_back("move " + std::to_string(s) + " " + std::to_string(a) + "->" + std::to_string(b));
    }
    void DeleteDevice(int, int) override {}
    void AddGroup(int, const std::string &) override {}
    void RenameGroup(int, const std::string &) override {}
    void DeleteGroup(int) override {}
    std::vector<std::string> lines;
};

class ServerGroupLists : public ClientDBTest {
protected:
    void SetUp() override
    {
        ClientDBTest::SetUp();
        Empty({"orvclient.qmnvr", "orvclient.qmgroup"});
    }
    // MAX finds the new row's id as long as ids grow with each insert and nothing else inserts in
    // between.
    int GroupRow(const std::string &list)
    {
        db_->Sql("INSERT INTO orvclient.qmgroup (MNvrGroupName, MNvrIdList, MUserID) VALUES ('g', " +
                 testsupport::Quote(list) + ", 1)");
        return atoi(Scalar("SELECT MAX(MNvrGroupID) FROM orvclient.qmgroup").c_str());
    }
    std::string List(int group)
    {
        return Scalar("SELECT MNvrIdList FROM orvclient.qmgroup WHERE MNvrGroupID = " + std::to_string(group));
    }
    int Servers() { return atoi(Scalar("SELECT COUNT(*) FROM orvclient.qmnvr").c_str()); }
    // Declared before groups_, which is given a reference to it, so it is constructed first and
    // destroyed last.
    Heard heard_;
    CServerGroups groups_{local_, heard_, nullptr};
};

TEST_F(ServerGroupLists, AFullListRefusesTheServerAndNothingStays)
{
    NvrRow row = {};
    snprintf(row.MNvrIP, sizeof row.MNvrIP, "10.0.0.1");
    snprintf(row.MNvrName, sizeof row.MNvrName, "one");
    // 251 characters take ";" and a one-digit id; 254 take none.
    std::string nearlyFull(251, '7');
    int group = GroupRow(nearlyFull);
    int id = 0;
    ASSERT_EQ(groups_.AddServer(row, group, &id), GroupResult::Done);
    ASSERT_GT(id, 0);
    EXPECT_EQ(List(group), nearlyFull + ";" + std::to_string(id));
    EXPECT_EQ(heard_.lines, (std::vector<std::string>{"add " + std::to_string(id) + "/" + std::to_string(group)}));

    // 254 characters plus ";" and one digit would make 256; the first group only grew to 253.
    int full = GroupRow(std::string(254, '7'));
    heard_.lines.clear();
    EXPECT_EQ(groups_.AddServer(row, full, &id), GroupResult::ListFull);
    EXPECT_EQ(Servers(), 1) << "the refused server's row went again";
    EXPECT_EQ(List(full), std::string(254, '7'));
    EXPECT_TRUE(heard_.lines.empty());
}

TEST_F(ServerGroupLists, AMoveAppendsBehindAnIdThatOnlyContainsItsOwn)
{
    // No qmnvr row is made for server 1, so the move is judged on the lists alone.
    int from = GroupRow("1;4"), to = GroupRow("12"), full = GroupRow(std::string(255, '9'));
    struct Case {
        int target;
        GroupResult result;
        const char *fromList, *toList;
    } cases[] = {
        {full, GroupResult::ListFull, "1;4", "12"}, // refused before any write
        {to, GroupResult::Done, "4", "12;1"},
    };
    // The refusal has to come first: it leaves "1;4" and "12" untouched as the start of the
    // successful move. There a plain text search would find "1" inside "12" and skip the append.
    for (const Case &c : cases) {
        heard_.lines.clear();
        EXPECT_EQ(groups_.MoveServerToGroup(1, from, c.target), c.result);
        EXPECT_EQ(List(from), c.fromList);
        EXPECT_EQ(List(to), c.toList);
        EXPECT_EQ(heard_.lines.size(), c.result == GroupResult::Done ? 1u : 0u);
    }
    EXPECT_EQ(List(full), std::string(255, '9'));
}

} // namespace
