// The live page's paging arithmetic and page timers on a stepped clock, and
// its saved layouts on the private MariaDB: names kept whole or refused,
// loading what can be shown, and saves that never leave a layout half
// written.
#include <QByteArray>

#include "ClientDBTest.h"
#include "LiveFavourites.h"
#include "LiveGrid.h"
#include "LivePaging.h"
#include "RowList.h"

using namespace clientcore;

namespace {

// The list indexes of each step, from the carousel's start on.
std::vector<std::vector<int>> CarouselSteps(CLivePageCursor &cursor, int views, int N, int steps)
{
    std::vector<std::vector<int>> out{cursor.CarouselPage(views, N, false)};
    for (int i = 1; i < steps; i++)
        out.push_back(cursor.CarouselPage(views, N, true));
    return out;
}

} // namespace

TEST(LivePaging, CarouselGoesRoundTheListAndGoesOnFromItsPage)
{
    // With 10 views on 4 panes the third page has two indexes only. The carousel leaves it short,
    // whereas NextPage in the next test fills up with -1. After it the round begins at 0 again.
    CLivePageCursor cursor;
    EXPECT_EQ((std::vector<std::vector<int>>{{0, 1, 2, 3}, {4, 5, 6, 7}, {8, 9}, {0, 1, 2, 3}, {4, 5, 6, 7}}),
              CarouselSteps(cursor, 10, 4, 5));
    // Stopped after 4-7: a new start shows the page after it.
    CLivePageCursor again;
    // Two steps show 0-3 and 4-7, and the cursor keeps its place between calls. A start, which
    // passes false, therefore does not mean the first page: here it gives 8 and 9.
    CarouselSteps(again, 10, 4, 2);
    EXPECT_EQ((std::vector<int>{8, 9}), again.CarouselPage(10, 4, false));
    // A list that fills its pages exactly turns back at once.
    CLivePageCursor exact;
    EXPECT_EQ((std::vector<std::vector<int>>{{0, 1, 2, 3}, {4, 5, 6, 7}, {0, 1, 2, 3}}),
              CarouselSteps(exact, 8, 4, 3));
}

TEST(LivePaging, PageButtonsAndTheirStates)
{
    CLivePageCursor cursor;
    // stop is an answer from Buttons that tells the caller to end a running carousel. With 10
    // views on 4 panes there is something to page, so it stays false even in the call that passes
    // a running carousel.
    bool stop = false;
    LivePageButtons b = cursor.Buttons(true, 10, 4, false, &stop);
    EXPECT_TRUE(b.next);
    EXPECT_FALSE(b.last);
    EXPECT_TRUE(b.carousel);
    EXPECT_EQ(ICON_NEXT_PAGE, b.nextIcon);
    EXPECT_EQ(ICON_LAST_PAGE_OFF, b.lastIcon);
    EXPECT_EQ(ICON_CAROUSEL, b.carouselIcon);
    EXPECT_EQ(ICON_CAROUSEL_RUNNING, cursor.Buttons(true, 10, 4, true, &stop).carouselIcon);
    EXPECT_FALSE(stop);

    // An empty list means that the cursor has not moved either: the NextPage that follows still
    // gives the second page.
    EXPECT_TRUE(cursor.PrevPage(10, 4).empty()) << "Last on the first page does nothing";
    EXPECT_EQ((std::vector<int>{4, 5, 6, 7}), cursor.NextPage(10, 4));
    // Padded with -1 to the four panes, so the caller gets an answer for every pane and can tell
    // that the last two have no view.
    EXPECT_EQ((std::vector<int>{8, 9, -1, -1}), cursor.NextPage(10, 4));
    EXPECT_TRUE(cursor.NextPage(10, 4).empty()) << "Next on the last page does nothing";
    EXPECT_EQ(2, cursor.PageIndex());
    b = cursor.Buttons(true, 10, 4, false, &stop);
    EXPECT_FALSE(b.next);
    EXPECT_TRUE(b.last);
    EXPECT_EQ(ICON_LAST_PAGE, b.lastIcon);
    EXPECT_EQ((std::vector<int>{4, 5, 6, 7}), cursor.PrevPage(10, 4));
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3}), cursor.PrevPage(10, 4));

    // Every view fits the grid, or the page is not shown: all off, a running carousel stops.
    struct {
        bool active;
        int views, N;
    } off[] = {{true, 4, 4}, {true, 0, 4}, {false, 10, 4}};
    for (const auto &c : off) {
        SCOPED_TRACE(std::to_string(c.views) + " on " + std::to_string(c.N));
        b = cursor.Buttons(c.active, c.views, c.N, true, &stop);
        EXPECT_TRUE(stop);
        EXPECT_EQ(LivePageButtons(), b);
    }
}

TEST(LivePaging, TimersRunOnTheGivenClock)
{
    // The lambda captures now by reference, so moving the variable moves the timers' clock and no
    // real time has to pass.
    auto now = std::chrono::steady_clock::time_point() + std::chrono::hours(1);
    CLivePageTimers timers([&] { return now; });
    const struct {
        int stored, seconds;
    } intervals[] = {{0, 5}, {-3, 5}, {2, 2}, {12, 12}};
    for (const auto &c : intervals)
        EXPECT_EQ(c.seconds, LiveCarouselSeconds(c.stored)) << c.stored;

    timers.Start(LIVE_PAGE_BUTTON_TIMER, LIVE_PAGE_BUTTON_MS);
    timers.Start(LIVE_CAROUSEL_TIMER, 5000);
    EXPECT_TRUE(timers.Poll().empty());
    // Both timers count from the same start. 199 ms is one short of the button's 200, so nothing
    // is due; the next millisecond reaches it.
    now += std::chrono::milliseconds(199);
    EXPECT_TRUE(timers.Poll().empty());
    now += std::chrono::milliseconds(1);
    EXPECT_EQ((std::vector<int>{LIVE_PAGE_BUTTON_TIMER}), timers.Poll());
    now += std::chrono::milliseconds(4800);
    // 200 + 4800 = 5000 ms, so the carousel is due for the first time. The button has passed 24
    // beats since its last report and still gives one entry. The carousel stands first although it
    // was started second.
    EXPECT_EQ((std::vector<int>{LIVE_CAROUSEL_TIMER, LIVE_PAGE_BUTTON_TIMER}), timers.Poll());
    // A late poll fires once and keeps the beat.
    now += std::chrono::milliseconds(12000);
    // The clock is at 17000 ms: the carousel's beats at 10000 and 15000 give one entry. The next
    // is due at 20000, not at 22000, which would be 5000 ms after this poll.
    EXPECT_EQ((std::vector<int>{LIVE_CAROUSEL_TIMER, LIVE_PAGE_BUTTON_TIMER}), timers.Poll());
    now += std::chrono::milliseconds(2999);
    EXPECT_EQ((std::vector<int>{LIVE_PAGE_BUTTON_TIMER}), timers.Poll());
    now += std::chrono::milliseconds(1);
    // At 20000 ms both are due. The button was reported only 1 ms ago, but its beats stay on
    // multiples of 200 ms from the start, whenever the poll comes.
    EXPECT_EQ((std::vector<int>{LIVE_CAROUSEL_TIMER, LIVE_PAGE_BUTTON_TIMER}), timers.Poll());
    timers.Kill(LIVE_CAROUSEL_TIMER);
    now += std::chrono::seconds(10);
    EXPECT_EQ((std::vector<int>{LIVE_PAGE_BUTTON_TIMER}), timers.Poll());
}

namespace {

// Runs the store on a real database. The three tables are emptied after the base class's setup, so
// a test sees only its own rows and can expect exact numbers of them.
class LiveFavouritesDB : public ClientDBTest {
protected:
    void SetUp() override
    {
        ClientDBTest::SetUp();
        Empty({"orvclient.qmfavorites", "orvclient.qmfavoritesitem", "orvclient.qmnvrchannel"});
    }
    int Channel(int status)
    {
        // The insert and LAST_INSERT_ID() go in one call, because that function answers only for
        // the connection that made the insert.
        return std::stoi(Scalar("INSERT INTO orvclient.qmnvrchannel (MNvrIpcID, MNvrID, MStatus) VALUES (1, 1, " +
                                std::to_string(status) + "); SELECT LAST_INSERT_ID()"));
    }
    std::vector<FavoritesItemRow> Items(int id)
    {
        clientcore::RowList list;
        local_.DBGetFavoritesItemsByFavoritesID(id, list.list);
        return list.Rows<FavoritesItemRow>();
    }
    // Keeps the channel and the place and leaves out the item ids, so that a copy, which has rows
    // of its own, can be compared with its source.
    std::vector<std::pair<int, int>> Stored(int id)
    {
        std::vector<std::pair<int, int>> out;
        for (const FavoritesItemRow &item : Items(id))
            out.push_back({item.MChannelID, item.MViewIndex});
        return out;
    }
    CLiveFavourites store_{local_};
};

} // namespace

TEST_F(LiveFavouritesDB, NamesAreKeptWholeOrRefused)
{
    const std::string cjk64 = [] {
        std::string s;
        for (int i = 0; i < 64; i++)
            s += "\xe7\x9b\xa3";   // 監: 64 characters, 192 bytes
        return s;
    }();
    // Four bytes a character: 64 of them make 256, one past the limit, while 64 CJK characters of
    // three bytes make 192 and pass. The limit of 255 counts bytes, not characters.
    const std::string emoji = "\xf0\x9f\x93\xb9";   // 📹
    const struct {
        const char *what;
        std::string name;
        FavouriteNameCheck check;
    } cases[] = {
        {"quote", "Lobby's \"front\"", FAVOURITE_NAME_OK},
        {"backslash", "C:\\cams\\'", FAVOURITE_NAME_OK},
        {"CJK", "\xe5\xa4\xa7\xe5\x8e\x85 \xe7\x9b\xa3\xe8\xa6\x96", FAVOURITE_NAME_OK},
        {"emoji", "door " + emoji + emoji, FAVOURITE_NAME_OK},
        {"64 CJK characters", cjk64, FAVOURITE_NAME_OK},
        {"255 bytes", std::string(255, 'x'), FAVOURITE_NAME_OK},
        {"256 bytes", std::string(256, 'x'), FAVOURITE_NAME_TOO_LONG},
        {"64 emoji, 256 bytes", [&] { std::string s; for (int i = 0; i < 64; i++) s += emoji; return s; }(),
         FAVOURITE_NAME_TOO_LONG},
        {"empty", "", FAVOURITE_NAME_EMPTY},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.check, CheckFavouriteName(c.name));
        const int id = store_.Create(c.name, 3);
        if (c.check != FAVOURITE_NAME_OK) {
            EXPECT_EQ(-1, id);
            EXPECT_EQ(-1, store_.Rename(1, c.name));
            continue;
        }
        ASSERT_GT(id, 0);
        EXPECT_EQ(id, store_.IdByName(c.name));
        FavoritesRow row = {};
        ASSERT_EQ(0, local_.DBGetFavoritesByID(id, &row));
        EXPECT_EQ(c.name, std::string(row.MFavoritesName));
        EXPECT_EQ(LIVE_FAVOURITE_NEW_PANES, row.MViewNum);
        EXPECT_EQ(3, row.MUserID);
        // The stored bytes themselves (the client's output escapes backslashes).
        EXPECT_EQ(QByteArray::fromStdString(c.name).toHex().toUpper().toStdString(),
                  Scalar("SELECT HEX(MFavoritesName) FROM orvclient.qmfavorites WHERE MFavoritesID = " +
                         std::to_string(id)));
        // The prefix takes 2 bytes and at most 253 follow, so the new name can reach 255 but not
        // pass it. Only the name of 255 x's is cut, so no multi-byte character is split. The
        // leading quote puts a character that is special in SQL into every rename.
        const std::string renamed = "'2" + c.name.substr(0, std::min<size_t>(c.name.size(), 253));
        ASSERT_EQ(0, store_.Rename(id, renamed));
        EXPECT_EQ(id, store_.IdByName(renamed));
        EXPECT_EQ(-1, store_.IdByName(c.name));
        const int copy = store_.CopyAs(id, c.name, 4);
        ASSERT_GT(copy, id);
        EXPECT_EQ(copy, store_.IdByName(c.name));
    }
}

TEST_F(LiveFavouritesDB, LoadShowsEnabledChannelsAtIndexesOfTheCount)
{
    const int on = Channel(1), off = Channel(0), reconnecting = Channel(2);
    const int id = store_.Create("saved", 1);
    // Covers four kinds of item at once: the last place of 16, a channel with status 0, one with
    // status 2, and an id that has no channel row. Load returns the first and the third.
    ASSERT_EQ(0, store_.Save(id, 1, 16, {{on, 15}, {off, 3}, {reconnecting, 0}, {999999, 1}}));
    LiveFavouriteLayout layout;
    ASSERT_TRUE(store_.Load(id, &layout));
    EXPECT_EQ(16, layout.paneCount);
    EXPECT_EQ((std::vector<LiveFavouritePane>{{on, 15}, {reconnecting, 0}}), layout.panes);
    EXPECT_EQ(4u, Items(id).size()) << "what is left out stays stored";

    // A disabled server's channels (MStatus 0) come back with their places.
    db_->Sql("UPDATE orvclient.qmnvrchannel SET MStatus = 1 WHERE MNvrChannelID = " + std::to_string(off));
    ASSERT_TRUE(store_.Load(id, &layout));
    EXPECT_EQ((std::vector<LiveFavouritePane>{{on, 15}, {off, 3}, {reconnecting, 0}}), layout.panes);

    // A count that is not offered loads with the default; what lies outside it is left out.
    for (int stored : {0, 5, 17, 100, -4}) {
        SCOPED_TRACE(stored);
        // No WHERE is needed, as the emptied table holds this one layout. Under the default count
        // the item at 15 drops out, while those at 3 and 0 still fit.
        db_->Sql("UPDATE orvclient.qmfavorites SET MViewNum = " + std::to_string(stored));
        ASSERT_TRUE(store_.Load(id, &layout));
        EXPECT_EQ(LIVE_DEFAULT_PANE_COUNT, layout.paneCount);
        EXPECT_EQ((std::vector<LiveFavouritePane>{{off, 3}, {reconnecting, 0}}), layout.panes);
    }
    EXPECT_FALSE(store_.Load(id + 100, &layout));
    EXPECT_FALSE(store_.Load(-1, &layout));
}

TEST_F(LiveFavouritesDB, SaveReplacesTheItemsAndAFailedOneKeepsTheOld)
{
    const int a = Channel(1), b = Channel(1), c = Channel(1), d = Channel(1);
    const int id = store_.Create("layout", 1);
    ASSERT_EQ(0, store_.Save(id, 2, 4, {{a, 0}, {b, 1}}));
    // Whole rows are kept, item ids included: equal ids after the failed save show that the old
    // rows are still there and were not written again under new ids.
    const std::vector<FavoritesItemRow> old = Items(id);
    ASSERT_EQ(2u, old.size());
    const int withC = store_.Create("with c", 1);
    // Stored before the trigger exists, since c cannot be inserted while it does. This layout is
    // the source of the copy that has to fail.
    ASSERT_EQ(0, store_.Save(withC, 1, 4, {{c, 0}}));

    // The table refuses one row: the new items already in go again, the old stay.
    const std::string trigger = "CREATE TRIGGER refuse_item BEFORE INSERT ON qmfavoritesitem FOR EACH ROW "
                                "IF NEW.MChannelID = " + std::to_string(c) +
                                " THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused'; END IF";
    ASSERT_TRUE(local_.DBExecSql(trigger.c_str()));
    EXPECT_EQ(-1, store_.Save(id, 7, 9, {{d, 2}, {c, 3}, {a, 4}}));
    const std::vector<FavoritesItemRow> kept = Items(id);
    ASSERT_EQ(2u, kept.size());
    for (size_t i = 0; i < kept.size(); i++) {
        EXPECT_EQ(old[i].MItemID, kept[i].MItemID);
        EXPECT_EQ(old[i].MChannelID, kept[i].MChannelID);
        EXPECT_EQ(old[i].MViewIndex, kept[i].MViewIndex);
    }
    FavoritesRow row = {};
    ASSERT_EQ(0, local_.DBGetFavoritesByID(id, &row));
    // The pane count and the user belong to the save as well: 9 and 7 were asked for, and 4 and 2
    // from the first save remain.
    EXPECT_EQ(4, row.MViewNum);
    EXPECT_EQ(2, row.MUserID);
    // A copy that cannot take every item is no copy.
    EXPECT_EQ(-1, store_.CopyAs(withC, "copy of c", 1));
    EXPECT_EQ(-1, store_.IdByName("copy of c"));
    // Has to go before the next save, which stores c again.
    EXPECT_TRUE(local_.DBExecSql("DROP TRIGGER refuse_item"));

    ASSERT_EQ(0, store_.Save(id, 7, 9, {{d, 2}, {c, 3}}));
    EXPECT_EQ((std::vector<std::pair<int, int>>{{d, 2}, {c, 3}}), Stored(id));
    for (const FavoritesItemRow &item : Items(id))
        for (const FavoritesItemRow &gone : old)
            EXPECT_NE(gone.MItemID, item.MItemID);
    ASSERT_EQ(0, local_.DBGetFavoritesByID(id, &row));
    EXPECT_EQ(9, row.MViewNum);
    EXPECT_EQ(7, row.MUserID);

    // Copy and delete.
    const int copy = store_.CopyAs(id, "copy", 3);
    ASSERT_GT(copy, 0);
    EXPECT_EQ(Stored(id), Stored(copy));
    ASSERT_EQ(0, local_.DBGetFavoritesByID(copy, &row));
    EXPECT_EQ(9, row.MViewNum);
    EXPECT_EQ(3, row.MUserID);
    ASSERT_EQ(0, store_.Delete(id));
    EXPECT_TRUE(Items(id).empty());
    EXPECT_EQ(-1, store_.IdByName("layout"));
    EXPECT_EQ(2u, Items(copy).size());
    // "with c" and the copy are left: the refused copy added no row, and the deleted layout is
    // gone.
    EXPECT_EQ(2u, store_.All().size());
}
