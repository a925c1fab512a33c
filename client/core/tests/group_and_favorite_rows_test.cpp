// Groups (qmgroup), favourites (qmfavorites, qmfavoritesitem) and the servers'
// places on group maps (qmmaplocation) through their statements.
#include "ClientDBTest.h"

using namespace dblayer;

namespace {

// Runs the client database layer's statements for groups, favourites, favourite items and map
// places against tables, then reads the rows back through the layer's getters or by plain SQL. The
// fixture tests first empty the tables they use, so exact counts can be expected, and they carry
// the id returned by an add into the later reads, changes and deletes. Reads give 0 when there
// were rows and -1 otherwise, and the DBReadStatus tells "no row" from a failed read. One test
// needs no database, as it checks what happens without one.
class GroupAndFavoriteRows : public ClientDBTest {};

TEST_F(GroupAndFavoriteRows, GroupsRoundTripByIdNameAndUser)
{
    for (const std::string &text : RoundTripTexts()) {
        SCOPED_TRACE(text);
        // Emptied for each text, because the count of 1 and the lookup by name below would
        // otherwise meet the rows of the round before.
        Empty({"orvclient.qmgroup"});
        NvrGroupRow in = {};
        Fill(kNvrGroupTable, &in, text, 0);
        // Set after Fill, so the owner is known: the list reads below ask for 5 (found), -1
        // (whatever the user) and 6 (no row).
        in.MUserID = 5;
        int id = local_.DBAddGroup(&in);
        ASSERT_GT(id, 0);
        NvrGroupRow out = {};
        ASSERT_EQ(0, local_.DBGetGroupByID(id, &out));
        EXPECT_EQ(id, out.MNvrGroupID);
        // The comparison starts at field 1: field 0 is the id, which the insert gives and the line
        // before the comparison has already checked.
        ExpectSameFields(kNvrGroupTable, &in, &out, 1, 3);
        EXPECT_EQ(id, local_.DBGetGroupIDByName(in.MNvrGroupName));
        EXPECT_EQ(1, local_.DBGetGroupCount());

        DBReadStatus st;
        RowList mine, everyone, others;
        ASSERT_EQ(0, local_.DBGetAllGroup(5, mine.list));
        ASSERT_EQ(1, mine.count());
        EXPECT_EQ(5, mine.at<NvrGroupRow>(0)->MUserID);
        ASSERT_EQ(0, local_.DBGetAllGroup(-1, everyone.list));
        EXPECT_EQ(1, everyone.count());
        // A user without groups gets -1 just as a failed read would, so a caller has to look at
        // the status to tell the two apart.
        EXPECT_EQ(-1, local_.DBGetAllGroup(6, others.list, &st));
        EXPECT_EQ(DBReadStatus::NoRow, st);

        std::string renamed = Other(text);
        ASSERT_EQ(0, local_.DBModifyGroupNameByID(id, renamed.c_str()));
        // The list of the group of that name: of its own user only, or of any.
        NvrGroupRow change = {};
        SetText(change.MNvrGroupName, renamed);
        SetText(change.MNvrIdList, "4;5");
        // The row belongs to user 5 and the change carries 6. With the flag at 1 the users must
        // match, so nothing is written, yet the call still returns 0; with the flag at 0 the name
        // alone decides and "4;5" is stored.
        change.MUserID = 6;
        ASSERT_EQ(0, local_.DBModifyGroupNvrIdListByName(renamed.c_str(), 1, &change));
        ASSERT_EQ(0, local_.DBGetGroupByID(id, &out));
        EXPECT_STREQ(in.MNvrIdList, out.MNvrIdList) << "another user's group stays";
        ASSERT_EQ(0, local_.DBModifyGroupNvrIdListByName(renamed.c_str(), 0, &change));
        ASSERT_EQ(0, local_.DBGetGroupByID(id, &out));
        EXPECT_STREQ(renamed.c_str(), out.MNvrGroupName);
        EXPECT_STREQ("4;5", out.MNvrIdList);

        ASSERT_EQ(0, local_.DBDeleteGroupByID(id));
        EXPECT_EQ(-1, local_.DBGetGroupByID(id, &out, &st));
        EXPECT_EQ(DBReadStatus::NoRow, st);
        // Looked up by the new name, the last one the row had, so the missing row comes from the
        // delete and not from the rename.
        EXPECT_EQ(-1, local_.DBGetGroupIDByName(renamed.c_str(), &st));
        EXPECT_EQ(DBReadStatus::NoRow, st);
    }
}

// Each case stores its groups, then has their lists appended to what the buffer already holds,
// with ';' between the parts. The size counts the closing zero: "1;2;3" is 5 characters and needs
// 6, and "9;1;2;3" needs 8, so a size of 7 is refused and "9" stays as it was.
TEST_F(GroupAndFavoriteRows, JoinedServerListsAreWholeOrNothing)
{
    struct {
        const char *lists;    // groups' MNvrIdList joined by '|', in key order
        const char *before;   // what the caller's buffer holds
        int size;
        int result;
        const char *after;
    } cases[] = {
        {"1;2|3", "", 64, 0, "1;2;3"},
        {"1;2|3", "9", 64, 0, "9;1;2;3"},
        {"1;2|3", "", 6, 0, "1;2;3"},            // exactly fits with its zero
        {"1;2|3", "", 5, -1, ""},                // would be cut: nothing
        {"1;2|3", "9", 7, -1, "9"},              // the caller's text stays
        {"", "", 64, -1, ""},                    // no group
    };
    for (auto &c : cases) {
        SCOPED_TRACE(std::string(c.lists) + " into " + std::to_string(c.size));
        Empty({"orvclient.qmgroup"});
        std::string lists = c.lists;
        // Cuts the case's text at each '|': "1;2|3" gives "1;2" from start 0, then "3" from start
        // 4, where no further bar ends the loop. An empty text inserts nothing, which makes the
        // case of no group rather than of one group with an empty list.
        for (size_t start = 0; !lists.empty() && start <= lists.size();) {
            size_t bar = lists.find('|', start);
            std::string one = lists.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
            ASSERT_EQ(0, db_->Sql("INSERT INTO orvclient.qmgroup (MNvrIdList) VALUES ('" + one + "')"));
            if (bar == std::string::npos)
                break;
            start = bar + 1;
        }
        // The array has 64 bytes in each case; c.size is just the room the call is told of, so a
        // small size can be tried without a small array.
        char buffer[64];
        memset(buffer, 0, sizeof buffer);
        strcpy(buffer, c.before);
        DBReadStatus st;
        EXPECT_EQ(c.result, local_.DBGetAllGroupNvrIdList(buffer, c.size, &st));
        EXPECT_STREQ(c.after, buffer);
        // The -1 has two meanings here: NoRow for the empty table, Failed for a result that does
        // not fit, although the rows themselves were there.
        if (c.result == 0)
            EXPECT_EQ(DBReadStatus::Rows, st);
        else
            EXPECT_EQ(lists.empty() ? DBReadStatus::NoRow : DBReadStatus::Failed, st);
    }
}

TEST_F(GroupAndFavoriteRows, FavouritesAndTheirItemsRoundTrip)
{
    for (const std::string &text : RoundTripTexts()) {
        SCOPED_TRACE(text);
        Empty({"orvclient.qmfavorites", "orvclient.qmfavoritesitem"});
        FavoritesRow in = {};
        Fill(kFavoritesTable, &in, text, 0);
        // The owner is fixed after Fill, as the deletes at the end try user 4 first and then 3.
        in.MUserID = 3;
        int id = local_.DBAddFavorites(&in);
        ASSERT_GT(id, 0);
        EXPECT_EQ(1, local_.DBGetFavoritesCount());
        EXPECT_EQ(id, local_.DBGetFavoritesIDByName(in.MFavoritesName));
        FavoritesRow out = {};
        ASSERT_EQ(0, local_.DBGetFavoritesByID(id, &out));
        EXPECT_EQ(id, out.MFavoritesID);
        ExpectSameFields(kFavoritesTable, &in, &out, 1, 3);
        // A list's records carry the user asked for, -1 included.
        for (int user : {3, -1}) {
            RowList list;
            ASSERT_EQ(0, local_.DBGetAllFavorites(user, list.list));
            ASSERT_EQ(1, list.count());
            EXPECT_STREQ(in.MFavoritesName, list.at<FavoritesRow>(0)->MFavoritesName);
            EXPECT_EQ(user, list.at<FavoritesRow>(0)->MUserID);
        }

        // The leading 0 is a placeholder for the id. The insert gives the real one, which is why
        // the expected row further down starts with itemId and is compared from field 0.
        FavoritesItemRow item = {0, 11, id, 2};
        int itemId = local_.DBAddFavoritesItem(&item);
        ASSERT_GT(itemId, 0);
        EXPECT_EQ(1, local_.DBGetFavoritesItemCount(id));
        RowList items;
        ASSERT_EQ(0, local_.DBGetFavoritesItemsByFavoritesID(id, items.list));
        ASSERT_EQ(1, items.count());
        FavoritesItemRow want = {itemId, 11, id, 2};
        ExpectSameFields(kFavoritesItemTable, &want, items.at<FavoritesItemRow>(0), 0, 3);

        FavoritesRow changed = {};
        Fill(kFavoritesTable, &changed, Other(text), 10);
        changed.MUserID = 3;
        ASSERT_EQ(0, local_.DBModifyFavoritesByID(id, &changed));
        ASSERT_EQ(0, local_.DBGetFavoritesByID(id, &out));
        ExpectSameFields(kFavoritesTable, &changed, &out, 1, 3);

        // A delete that matches no row also returns 0, so the return value alone proves nothing
        // and the count after it is what shows whether the row went.
        ASSERT_EQ(0, local_.DBDeleteFavoritesByID(id, 4));
        EXPECT_EQ(1, local_.DBGetFavoritesCount()) << "another user's favourite stays";
        ASSERT_EQ(0, local_.DBDeleteFavoritesByID(id, 3));
        EXPECT_EQ(0, local_.DBGetFavoritesCount());
        // The items go by a call of their own that takes the favourite's id, made here after the
        // favourite's row is already deleted.
        ASSERT_EQ(0, local_.DBDeleteFavoritesItemByFavoritesID(id));
        EXPECT_EQ(0, local_.DBGetFavoritesItemCount(id));
    }
}

TEST_F(GroupAndFavoriteRows, ItemsAreDeletedByIdChannelAndServer)
{
    Empty({"orvclient.qmnvrchannel", "orvclient.qmfavoritesitem"});
    // Channels 1 and 2 of server 7, 3 of server 8; one item of each in favourite 1.
    ASSERT_EQ(0, db_->Sql("INSERT INTO orvclient.qmnvrchannel (MNvrChannelID, MNvrID) VALUES (1, 7), (2, 7), (3, 8);"
                          "INSERT INTO orvclient.qmfavoritesitem (MChannelID, MFavoritesID) VALUES (1, 1), (2, 1), "
                          "(3, 1), (3, 2);"));
    // The items hold channel ids and no server id, so the server's channels have to be found in
    // qmnvrchannel: 7 leads to channels 1 and 2, and both items of channel 3 remain, one in each
    // favourite.
    ASSERT_EQ(0, local_.DBDeleteFavoritesItemByNvrID(7));
    EXPECT_EQ("3,3", Scalar("SELECT GROUP_CONCAT(MChannelID ORDER BY MItemID) FROM orvclient.qmfavoritesitem"));
    EXPECT_EQ(0, local_.DBDeleteFavoritesItemByNvrID(9)) << "a server without channels";
    EXPECT_EQ("2", Scalar("SELECT count(*) FROM orvclient.qmfavoritesitem"));
    // The smallest id left is channel 3's item in favourite 1, inserted before the one in
    // favourite 2, so favourite 2 still counts one item afterwards.
    ASSERT_EQ(0, local_.DBDeleteFavoritesItemByID(atoi(Scalar("SELECT min(MItemID) FROM orvclient.qmfavoritesitem").c_str())));
    EXPECT_EQ(1, local_.DBGetFavoritesItemCount(2));
    ASSERT_EQ(0, local_.DBDeleteFavoritesItemByChannelID(3));
    EXPECT_EQ("0", Scalar("SELECT count(*) FROM orvclient.qmfavoritesitem"));
}

// The counterpart of the server without channels above: there the channel read worked and found
// none, which gives 0, while here the read itself cannot be done.
TEST(FavoriteItemsOfAServer, FailureIsReportedNotTakenForNoChannels)
{
    // No database behind it: the channels cannot be read, so nothing was
    // deleted, and that is no success.
    CMySQLConfig closed;
    EXPECT_EQ(-1, closed.DBDeleteFavoritesItemByNvrID(7));
}

TEST_F(GroupAndFavoriteRows, ServerPlacesOnGroupMaps)
{
    Empty({"orvclient.qmmaplocation"});
    // The values are id, group, server, x and y. Two places lie in group 2 and one in group 3, so
    // a read for group 2 that ignored the group would count 3.
    NvrLocationRow a = {0, 2, 7, 10, 20}, b = {0, 2, 8, 30, 40}, c = {0, 3, 9, 50, 60};
    for (NvrLocationRow *r : {&a, &b, &c})
        ASSERT_EQ(0, local_.DBAddNvrMapLocation(r));
    RowList group;
    int count = 0;
    // The caller makes the lock, passes it along with the list and destroys it after the read; the
    // read further down passes NULL instead.
    cv_mutex_t *lock = cv_mutex_create();
    ASSERT_EQ(0, local_.DBGetNvrMapLocationsByGroupID(group.list, lock, &count, 2));
    cv_mutex_destroy(lock);
    ASSERT_EQ(2, count);
    ASSERT_EQ(2, group.count());
    EXPECT_EQ(8, group.at<NvrLocationRow>(1)->MNVRID);
    EXPECT_EQ(40, group.at<NvrLocationRow>(1)->MLStartY);
    EXPECT_EQ(2, group.at<NvrLocationRow>(1)->MGroupID);

    // Moves server 7 from group 2 to group 3 as well as to a new position. The row is found by the
    // server id given as the first argument.
    NvrLocationRow moved = {0, 3, 7, 11, 21};
    ASSERT_EQ(0, local_.DBModifyNvrMapLocationByNvrID(7, &moved));
    NvrLocationRow out = {};
    ASSERT_EQ(0, local_.DBGetNvrMapLocationByNvrID(7, &out));
    EXPECT_EQ(7, out.MNVRID);
    EXPECT_EQ(11, out.MLStartX);
    EXPECT_EQ(21, out.MLStartY);
    EXPECT_EQ("3", Scalar("SELECT MGroupID FROM orvclient.qmmaplocation WHERE MNVRID = 7"));

    ASSERT_EQ(0, local_.DBDeleteMapLocationByNvrID(7));
    DBReadStatus st;
    EXPECT_EQ(-1, local_.DBGetNvrMapLocationByNvrID(7, &out, &st));
    EXPECT_EQ(DBReadStatus::NoRow, st);
    RowList none;
    // 99 is a value the read would not produce for group 4, which has no places, so an unwanted
    // write to the count would show.
    int untouched = 99;
    EXPECT_EQ(-1, local_.DBGetNvrMapLocationsByGroupID(none.list, NULL, &untouched, 4, &st));
    EXPECT_EQ(99, untouched) << "the count is written only when there was a row";
}

} // namespace
