// The servers' group lists: ids in list order, cleaning by group id (two
// groups of one name keep their own lists), nothing dropped on a failed read.
#include "ClientDBTest.h"
#include "GroupLists.h"

using namespace clientcore;

namespace {

class GroupLists : public ClientDBTest {
protected:
    void SetUp() override
    {
        ClientDBTest::SetUp();
        Empty({"orvclient.qmnvr", "orvclient.qmgroup"});
    }
    int Server(const char *name)
    {
        NvrRow row = {};
        snprintf(row.MNvrIP, sizeof row.MNvrIP, "192.0.2.1");
        snprintf(row.MNvrName, sizeof row.MNvrName, "%s", name);
        row.MNvrPort = 33606;
        row.MStatus = 1;
        return local_.DBAddNvrInfo(&row);
    }
    int Group(const char *name, const std::string &list)
    {
        NvrGroupRow g = {};
        snprintf(g.MNvrGroupName, sizeof g.MNvrGroupName, "%s", name);
        snprintf(g.MNvrIdList, sizeof g.MNvrIdList, "%s", list.c_str());
        g.MUserID = 1;
        return local_.DBAddGroup(&g);
    }
    std::string ListOf(int groupId)
    {
        return Scalar("SELECT MNvrIdList FROM orvclient.qmgroup WHERE MNvrGroupID=" + std::to_string(groupId));
    }
};

TEST(IdLists, ParseJoinAndMembership)
{
    struct Case {
        const char *list;
        std::vector<int> ids;
    } cases[] = {
        {"", {}},
        {"3", {3}},
        {"3;7;12", {3, 7, 12}},
        {";3;;7;", {3, 7}},
        {"3;x;-4;0;7", {3, 7}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.list);
        EXPECT_EQ(c.ids, ParseIdList(c.list));
        for (int id : c.ids)
            EXPECT_EQ(1, IsIDInIDList(c.list, id));
    }
    EXPECT_EQ("3;7;12", JoinIdList({3, 7, 12}));
    // Compared as numbers, not as text pieces.
    EXPECT_EQ(0, IsIDInIDList("13;71", 1));
    EXPECT_EQ(0, IsIDInIDList(nullptr, 1));
}

TEST_F(GroupLists, EveryServerOnceInGroupAndListOrder)
{
    int a = Server("a"), b = Server("b"), c = Server("c");
    Group("one", JoinIdList({b, a}));
    Group("two", JoinIdList({a, c}));
    DBReadStatus st;
    EXPECT_EQ((std::vector<int>{b, a, c}), AllGroupServerIds(local_, &st));
    EXPECT_NE(DBReadStatus::Failed, st);
}

TEST_F(GroupLists, CleaningWritesEachGroupByItsIdAndKeepsWhatItCannotCheck)
{
    int a = Server("a"), b = Server("b");
    int gone = b + 100;
    // Two groups of one name: each keeps its own list.
    int g1 = Group("same", JoinIdList({a, gone}));
    int g2 = Group("same", JoinIdList({b}));
    EXPECT_EQ(0, CleanGroupNvrIdList(local_, CLEAN_GROUPS_ALL, 0, 0));
    EXPECT_EQ(std::to_string(a), ListOf(g1));
    EXPECT_EQ(std::to_string(b), ListOf(g2));

    EXPECT_EQ(0, CleanGroupNvrIdList(local_, CLEAN_GROUP_SERVER, g2, b));
    EXPECT_EQ("", ListOf(g2));
    EXPECT_EQ(std::to_string(a), ListOf(g1));

    // Without the database nothing is taken for empty and nothing written.
    CMySQLConfig closed;
    DBReadStatus st = DBReadStatus::Rows;
    EXPECT_TRUE(AllGroupServerIds(closed, &st).empty());
    EXPECT_EQ(DBReadStatus::Failed, st);
    EXPECT_EQ(-1, CleanGroupNvrIdList(closed, CLEAN_GROUPS_ALL, 0, 0));
    EXPECT_EQ(-1, CleanGroupNvrIdList(closed, CLEAN_GROUP_SERVER, g1, a));
    EXPECT_EQ(std::to_string(a), ListOf(g1));

    // A server whose row cannot be read is kept in its list.
    int g3 = Group("third", JoinIdList({a, gone}));
    db_->Sql("RENAME TABLE orvclient.qmnvr TO orvclient.qmnvr_away");
    EXPECT_EQ(0, CleanGroupNvrIdList(local_, CLEAN_GROUPS_ALL, 0, 0));
    db_->Sql("RENAME TABLE orvclient.qmnvr_away TO orvclient.qmnvr");
    EXPECT_EQ(JoinIdList({a, gone}), ListOf(g3));
}

} // namespace
