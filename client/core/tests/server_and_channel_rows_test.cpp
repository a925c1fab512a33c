// The client's servers (qmnvr) and channels (qmnvrchannel) through their
// statements, for every text that has broken SQL layers: insert, read back
// field by field, update, delete, and the lookups by address and camera.
#include <functional>

#include "ClientDBTest.h"

using namespace dblayer;

namespace {

// Rows go into the client's own database through local_, come back through its read calls and are
// compared field by field against the same column map that filled them. Raw SQL by Scalar and db_
// stands beside those calls, to seed rows and to see what a table really holds. Each test empties
// the tables it uses first, because the fixed ids, row counts and one-row lookups hold only in a
// table with no other rows. A miss is checked twice, by the -1 returned and by
// DBReadStatus::NoRow, which keeps "no such row" apart from a failed read.
class ServerAndChannelRows : public ClientDBTest {};

TEST_F(ServerAndChannelRows, ServerRowsRoundTripWithTheirPasswordSealed)
{
    // One pass per awkward text; the table is emptied at the start of each pass, so the count of 1
    // further down holds in every pass.
    for (const std::string &text : RoundTripTexts()) {
        SCOPED_TRACE(text);
        Empty({"orvclient.qmnvr"});
        NvrRow in = {};
        Fill(kNvrTable, &in, text, 100);
        int id = local_.DBAddNvrInfo(&in);
        ASSERT_GT(id, 0);
        // Only raw SQL shows the sealed form: the stored password starts with the five characters
        // enc1:, while the read below must give back the plain text that was put in.
        EXPECT_EQ("enc1:", Scalar("SELECT LEFT(MNvrPassword, 5) FROM orvclient.qmnvr"));

        NvrRow out = {};
        DBReadStatus st;
        ASSERT_EQ(0, local_.DBGetNvrInfoByNvrID(id, &out, &st));
        EXPECT_EQ(DBReadStatus::Rows, st);
        EXPECT_EQ(id, out.MNvrID);
        // The comparison starts at column 1 because in never receives the id the insert made; the
        // line above checks that one by itself.
        ExpectSameFields(kNvrTable, &in, &out, 1, 10);
        EXPECT_EQ(id, local_.DBGetNvrIDByIPandPort(in.MNvrIP, in.MNvrPort));
        EXPECT_EQ(id, local_.DBGetNvrIDByIPandSqlPort(in.MNvrIP, in.MSqlPort));
        // One port further on no server exists, so the lookup must answer -1 instead of falling
        // back to a match on the address alone.
        EXPECT_EQ(-1, local_.DBGetNvrIDByIPandPort(in.MNvrIP, in.MNvrPort + 1, &st));
        EXPECT_EQ(DBReadStatus::NoRow, st);

        // A different text and a different number base make each column's new value differ from
        // the old one, so a column left out of the update would show.
        NvrRow changed = {};
        Fill(kNvrTable, &changed, Other(text), 200);
        ASSERT_EQ(0, local_.DBModifyNvrInfoByNvrID(id, &changed));
        RowList all;
        ASSERT_EQ(0, local_.DBGetAllNvrInfo(all.list, &st));
        EXPECT_EQ(DBReadStatus::Rows, st);
        ASSERT_EQ(1, all.count());
        EXPECT_EQ(id, all.at<NvrRow>(0)->MNvrID);
        // Each column into its own field: the ports are not swapped.
        ExpectSameFields(kNvrTable, &changed, all.at<NvrRow>(0), 1, 10);

        ASSERT_EQ(0, local_.DBDeleteNvrInfoByNvrID(id));
        NvrRow gone = {};
        EXPECT_EQ(-1, local_.DBGetNvrInfoByNvrID(id, &gone, &st));
        EXPECT_EQ(DBReadStatus::NoRow, st);
        RowList none;
        // A list read from an empty table answers -1 with NoRow, not 0 with an empty list, so
        // callers have to look at the status to tell this from a failure.
        EXPECT_EQ(-1, local_.DBGetAllNvrInfo(none.list, &st));
        EXPECT_EQ(DBReadStatus::NoRow, st);
        EXPECT_EQ(0, none.count());
    }
}

TEST_F(ServerAndChannelRows, ChannelRowsRoundTripAndKeepTheirViewType)
{
    for (const std::string &text : RoundTripTexts()) {
        SCOPED_TRACE(text);
        Empty({"orvclient.qmnvrchannel"});
        NvrChannelRow in = {};
        Fill(kNvrChannelTable, &in, text, 10);
        in.MNvrID = 7;
        in.MStatus = 1;
        // This insert answers 0 for success and not the new id, unlike DBAddNvrInfo, so the id has
        // to be looked up by camera and server.
        ASSERT_EQ(0, local_.DBAddNvrChannel(&in));
        DBReadStatus st;
        int id = local_.DBGetNvrChannelIDByIpcIDandNvrID(in.MNvrIpcID, 7, &st);
        ASSERT_GT(id, 0);
        EXPECT_EQ(DBReadStatus::Rows, st);
        // The same camera under server 8 is not found: camera and server together pick the
        // channel.
        EXPECT_EQ(-1, local_.DBGetNvrChannelIDByIpcIDandNvrID(in.MNvrIpcID, 8, &st));
        EXPECT_EQ(DBReadStatus::NoRow, st);

        NvrChannelRow out = {};
        ASSERT_EQ(0, local_.DBGetNvrChannelByID(id, &out));
        EXPECT_EQ(id, out.MNvrChannelID);
        ExpectSameFields(kNvrChannelTable, &in, &out, 1, 9);
        EXPECT_EQ(1, local_.DBGetActiveNvrChannelCount());

        EXPECT_EQ(0, local_.DBGetNvrChannelViewType(id));
        // The view type is set to 3 before the whole row is updated; left at its initial 0, a
        // reset by that update could not be noticed.
        ASSERT_EQ(0, local_.DBModifyNvrChannelViewType(id, 3));
        NvrChannelRow changed = {};
        Fill(kNvrChannelTable, &changed, Other(text), 40);
        changed.MNvrID = 7;
        ASSERT_EQ(0, local_.DBModifyNvrChannelByID(id, &changed));
        EXPECT_EQ(3, local_.DBGetNvrChannelViewType(id)) << "the row's update leaves the view type alone";
        // The first row had MStatus 1 and counted as active; the filled values replace that
        // status, so the count drops from 1 to 0.
        EXPECT_EQ(0, local_.DBGetActiveNvrChannelCount());

        RowList ofServer;
        ASSERT_EQ(0, local_.DBGetNvrChannelsByNvrID(7, ofServer.list));
        ASSERT_EQ(1, ofServer.count());
        ExpectSameFields(kNvrChannelTable, &changed, ofServer.at<NvrChannelRow>(0), 1, 9);
        RowList every;
        ASSERT_EQ(0, local_.DBGetAllNvrChannel(every.list));
        EXPECT_EQ(1, every.count());

        ASSERT_EQ(0, local_.DBDeleteNvrChannelByID(id));
        EXPECT_EQ(-1, local_.DBGetNvrChannelByID(id, &out, &st));
        EXPECT_EQ(DBReadStatus::NoRow, st);
        // 0 is a valid view type, as a new channel shows, so a deleted channel must answer -1.
        EXPECT_EQ(-1, local_.DBGetNvrChannelViewType(id, &st));
        EXPECT_EQ(DBReadStatus::NoRow, st);
    }
}

TEST_F(ServerAndChannelRows, ChannelsOfOneServerGoTogetherAndCarryTheirServer)
{
    Empty({"orvclient.qmnvrchannel"});
    // Two channels for server 7 and one for server 8, so that a read or delete that ignores the
    // server id gives a wrong count.
    ASSERT_EQ(0, db_->Sql("INSERT INTO orvclient.qmnvrchannel (MNvrIpcID, MNvrID) VALUES (1, 7), (2, 7), (3, 8);"));
    RowList seven;
    DBReadStatus st;
    ASSERT_EQ(0, local_.DBGetNvrChannelsByNvrID(7, seven.list, &st));
    ASSERT_EQ(2, seven.count());
    EXPECT_EQ(1, seven.at<NvrChannelRow>(0)->MNvrIpcID);
    EXPECT_EQ(2, seven.at<NvrChannelRow>(1)->MNvrIpcID);
    EXPECT_EQ(7, seven.at<NvrChannelRow>(1)->MNvrID);
    ASSERT_EQ(0, local_.DBDeleteNvrChannelByNvrID(8));
    RowList eight;
    EXPECT_EQ(-1, local_.DBGetNvrChannelsByNvrID(8, eight.list, &st));
    EXPECT_EQ(DBReadStatus::NoRow, st);
    // Deleting by server 8 removed its single row and left both rows of server 7.
    EXPECT_EQ("2", Scalar("SELECT count(*) FROM orvclient.qmnvrchannel"));
}

TEST_F(ServerAndChannelRows, CountsAreZeroOnEmptyTables)
{
    Empty({"orvclient.qmnvrchannel", "orvclient.qmgroup", "orvclient.qmfavorites", "orvclient.qmfavoritesitem",
           "orvserver.qmipc", "orvserver.qmschedule", "orvserver.qmuser"});
    struct {
        const char *what;
        std::function<int(DBReadStatus *)> count;
    } counts[] = {
        {"active channels", [&](DBReadStatus *st) { return local_.DBGetActiveNvrChannelCount(st); }},
        {"groups", [&](DBReadStatus *st) { return local_.DBGetGroupCount(st); }},
        {"favourites", [&](DBReadStatus *st) { return local_.DBGetFavoritesCount(st); }},
        {"favourite items", [&](DBReadStatus *st) { return local_.DBGetFavoritesItemCount(1, st); }},
        {"cameras", [&](DBReadStatus *st) { return server_.DBGetIpcCount(st); }},
        {"schedules", [&](DBReadStatus *st) { return server_.DBGetScheduleCount(st); }},
        {"server users", [&](DBReadStatus *st) { return server_.DBGetUserCount(st); }},
    };
    for (auto &c : counts) {
        // Starting from Failed proves that the call itself sets the status. A count of 0 is a real
        // answer and reports Rows, where a list read from an empty table reports NoRow.
        DBReadStatus st = DBReadStatus::Failed;
        EXPECT_EQ(0, c.count(&st)) << c.what;
        EXPECT_EQ(DBReadStatus::Rows, st) << c.what;
    }
}

} // namespace
