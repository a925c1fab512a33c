// The favourites management rules (which items a favourite lists, which go
// because their camera is gone, renaming) and the carousel plans (checks,
// enabled marks, the id list, what Start runs) on the private MariaDB.
#include <gtest/gtest.h>

#include "CarouselPlans.h"
#include "FavouritesManagement.h"
#include "FrameTest.h"
#include "RowList.h"

using namespace clientcore;

namespace {

// Deleting needs three facts together: the channel was read, the server's database is open, and
// that database answered that it has no such camera. A failed read is not an answer, so it hides
// the item and keeps its row.
TEST(FavouriteItemRule, OnlyACameraTheServerNoLongerHasDeletes)
{
    const DBReadStatus R = DBReadStatus::Rows, N = DBReadStatus::NoRow, F = DBReadStatus::Failed;
    struct Row {
        DBReadStatus channel;
        bool haveDb;
        DBReadStatus camera;
        FavouriteItemFate fate;
    } rows[] = {
        {R, true, R, FavouriteItemFate::Shown},    {R, true, N, FavouriteItemFate::Deleted},
        {R, true, F, FavouriteItemFate::Hidden},   {R, false, F, FavouriteItemFate::Hidden},
        {N, true, N, FavouriteItemFate::Hidden},   {F, true, R, FavouriteItemFate::Hidden},
    };
    for (const Row &r : rows)
        EXPECT_EQ(r.fate, DecideFavouriteItem(r.channel, r.haveDb, r.camera))
            << int(r.channel) << " " << r.haveDb << " " << int(r.camera);
}

class FavouritesManagementDB : public FrameTest {
protected:
    void SetUp() override
    {
        // The base fixture sets up the database first; the tables are emptied after that, so each
        // test starts without favourites or plans.
        FrameTest::SetUp();
        Empty({"orvclient.qmfavorites", "orvclient.qmcarousel"});
    }
    int Favourite(const std::string &name)
    {
        // Insert and LAST_INSERT_ID() go in one call because the id belongs to the connection that
        // made the insert. Quote lets a name contain characters special to SQL.
        return std::stoi(Scalar("INSERT INTO orvclient.qmfavorites (MFavoritesName, MViewNum, MUserID) VALUES (" +
                                testsupport::Quote(name) + ", 4, 1); SELECT LAST_INSERT_ID()"));
    }
    // The stored view index counts from 0, while the rules report it from 1: the item stored at 0
    // is expected with viewIndex 1.
    void Item(int favourite, int channel, int index)
    {
        db_->Sql("INSERT INTO orvclient.qmfavoritesitem (MChannelID, MFavoritesID, MViewIndex) VALUES (" +
                 std::to_string(channel) + ", " + std::to_string(favourite) + ", " + std::to_string(index) + ")");
    }
    // Counts the stored rows directly, past the rules under test. This is how a hidden item, still
    // stored, is told from a deleted one.
    int Items(int favourite)
    {
        return std::stoi(
            Scalar("SELECT COUNT(*) FROM orvclient.qmfavoritesitem WHERE MFavoritesID = " + std::to_string(favourite)));
    }
};

// Favourite a holds one item for each outcome: an enabled camera, a disabled one, one its server
// doesn't have, and one on a server whose database is not open. Two are listed, one is deleted and
// one is hidden, which leaves three of four rows.
TEST_F(FavouritesManagementDB, ItemsListedHiddenOrDeletedByWhatTheServerSays)
{
    const int hub = Server("hub", 1);
    const int far = Server("far", 1);
    Group("G", std::to_string(hub) + ";" + std::to_string(far));
    Camera(1);
    Camera(2, 0);
    // No camera 3 was created, so its channel points at nothing on the hub. The far server's
    // channel uses camera number 1 as the hub does, so only the unopened database keeps it out of
    // the list.
    const int on = Channel(hub, 1, 1), disabled = Channel(hub, 2, 1), gone = Channel(hub, 3, 1),
              farCam = Channel(far, 1, 1);
    const int a = Favourite("a"), b = Favourite("b");
    Item(a, on, 0);
    Item(a, disabled, 1);
    Item(a, gone, 2);
    Item(a, farCam, 3);
    Item(b, gone, 0);
    CMainFrame &frame = MakeFrame();
    // Only the first server's database is open: the other's cameras hide.
    ASSERT_EQ(1, frame.Databases().InitDBInfo(hub));
    CFavouritesManagement rules(frame);
    std::vector<int> deleted;
    const std::vector<FavouriteItemView> items = rules.Items(a, &deleted);
    ASSERT_EQ(2u, items.size());
    EXPECT_EQ(on, items[0].item.MChannelID);
    EXPECT_EQ("cam1", items[0].name);
    EXPECT_EQ(1, items[0].viewIndex);
    EXPECT_TRUE(items[0].normal);
    EXPECT_EQ(disabled, items[1].item.MChannelID) << "a camera disabled on its server stays, unavailable";
    EXPECT_FALSE(items[1].normal);
    // The channel is reported once, although it was removed from both favourites.
    EXPECT_EQ(std::vector<int>{gone}, deleted);
    EXPECT_EQ(3, Items(a)) << "the far server's camera stays stored";
    EXPECT_EQ(0, Items(b)) << "the gone camera leaves every favourite";

    // A server database that fails its reads deletes nothing.
    db_->Sql("RENAME TABLE orvserver.qmipc TO orvserver.qmipc_away");
    // With the table renamed, the read fails instead of finding no row. The list comes back empty,
    // yet the three rows must still be there when the table returns.
    EXPECT_TRUE(rules.Items(a).empty());
    db_->Sql("RENAME TABLE orvserver.qmipc_away TO orvserver.qmipc");
    EXPECT_EQ(3, Items(a));
}

// Names are compared and stored over their full length, and each refusal leaves the stored name as
// it was. The rows build on each other: `stored` is the name after all the renames so far.
TEST_F(FavouritesManagementDB, RenamesKeepTheWholeName)
{
    const int a = Favourite("north"), b = Favourite("south");
    // Two names alike in their first 63 bytes are two names.
    const std::string cjk64 = [] {
        std::string s;
        for (int i = 0; i < 64; i++)
            s += "\xe5\x8c\x97";
        return s;
    }();
    // This name shares 63 three-byte characters, 189 bytes, with cjk64 and differs in the last
    // one. Comparing only the first 63 bytes would take the two for the same name and refuse the
    // rename.
    const std::string alike = cjk64.substr(0, 63 * 3) + "\xe5\x8d\x97";
    const int c = Favourite(alike);
    // The row that is too long has 192 + 132 = 324 bytes. It must be refused, not cut, so b keeps
    // the 188-byte name from the row before.
    struct Row {
        const char *what;
        int id;
        std::string name;
        FavouriteRename result;
        std::string stored;
    } rows[] = {
        {"own name", a, "north", FavouriteRename::Unchanged, "north"},
        {"empty", a, "", FavouriteRename::Unchanged, "north"},
        {"another's", a, "south", FavouriteRename::Taken, "north"},
        {"64 CJK characters", a, cjk64, FavouriteRename::Renamed, cjk64},
        {"alike in 63 bytes", b, cjk64.substr(0, 62 * 3) + "ab", FavouriteRename::Renamed,
         cjk64.substr(0, 62 * 3) + "ab"},
        {"over 255 bytes", b, cjk64 + cjk64.substr(0, 64 * 3 - 60), FavouriteRename::TooLong,
         cjk64.substr(0, 62 * 3) + "ab"},
        {"a quote", b, "it's", FavouriteRename::Renamed, "it's"},
    };
    for (const Row &r : rows) {
        EXPECT_EQ(r.result, RenameFavourite(local_, r.id, r.name)) << r.what;
        // The name is read back after refusals as well, since the result alone would not show a
        // partial write.
        FavoritesRow row = {};
        ASSERT_EQ(0, local_.DBGetFavoritesByID(r.id, &row));
        EXPECT_EQ(r.stored, row.MFavoritesName) << r.what;
    }
    // Favourite c was not renamed in the table, so its name shows that no other row was touched.
    FavoritesRow other = {};
    ASSERT_EQ(0, local_.DBGetFavoritesByID(c, &other));
    EXPECT_EQ(alike, other.MFavoritesName);

    // A failing write leaves the name as stored.
    db_->Sql("CREATE TRIGGER orvclient.no_rename BEFORE UPDATE ON orvclient.qmfavorites FOR EACH ROW "
             "SIGNAL SQLSTATE '45000'");
    // The trigger makes the UPDATE fail after the name itself has passed the checks, which
    // separates Failed from Taken and TooLong.
    EXPECT_EQ(FavouriteRename::Failed, RenameFavourite(local_, b, "west"));
    // Dropped before the assertion that could end the test, so that the trigger doesn't block
    // later updates.
    db_->Sql("DROP TRIGGER orvclient.no_rename");
    FavoritesRow row = {};
    ASSERT_EQ(0, local_.DBGetFavoritesByID(b, &row));
    EXPECT_STREQ("it's", row.MFavoritesName);
}

TEST(CarouselPlanText, IntervalsAndIdLists)
{
    // Values below 5 are raised to 5, while large ones such as 300 stay. Text that is no usable
    // number gives -1, and normalising turns that into "5". Ten digits are refused even though
    // 1234567890 would fit an int.
    struct Interval {
        const char *text;
        int value;
        const char *normalised;
    } intervals[] = {{"2", 5, "5"},     {"300", 300, "300"}, {" 30 ", 30, "30"}, {"", -1, "5"},
                     {"abc", -1, "5"}, {"-3", -1, "5"},     {"5", 5, "5"},      {"1234567890", -1, "5"}};
    for (const Interval &i : intervals) {
        EXPECT_EQ(i.value, CarouselIntervalOf(i.text)) << i.text;
        EXPECT_EQ(i.normalised, NormaliseCarouselInterval(i.text)) << i.text;
    }
    std::string list;
    ASSERT_TRUE(JoinCarouselIds({7, 12, 3}, &list));
    EXPECT_EQ("7;12;3", list);
    EXPECT_EQ((std::vector<int>{7, 12, 3}), SplitCarouselIds("7;12;3"));
    // Splitting skips what is not a positive number, so a damaged list still yields its good ids
    // in order.
    EXPECT_EQ((std::vector<int>{1, 3}), SplitCarouselIds("1;x;;3;-2"));
    // 1,023 characters fit, one more does not, and nothing is dropped to fit.
    std::vector<int> ids(255, 100);   // 255 x "100;" less one ';' = 1,019
    // 255 ids of three digits take 765 characters and the 254 separators between them make 1,019.
    // Each single digit added brings its own separator, so it costs two.
    ids.push_back(9);                 // 1,021
    ids.push_back(1);                 // 1,023
    ASSERT_TRUE(JoinCarouselIds(ids, &list));
    EXPECT_EQ(1023u, list.size());
    ids.push_back(1);
    // The marker shows that a refused join leaves the caller's string alone.
    list = "kept";
    EXPECT_FALSE(JoinCarouselIds(ids, &list));
    EXPECT_EQ("kept", list);
}

class CarouselPlansDB : public ClientDBTest {
protected:
    void SetUp() override
    {
        ClientDBTest::SetUp();
        Empty({"orvclient.qmcarousel", "orvclient.qmnvrchannel"});
    }
    // Pairs each plan's name with its enabled mark, in the order All() returns them; the expected
    // lists depend on that order.
    std::vector<std::pair<std::string, int>> Marks()
    {
        std::vector<std::pair<std::string, int>> out;
        for (const CarouselRow &r : plans_.All())
            out.push_back({r.MCarouselName, r.MIsDefault});
        return out;
    }
    // Edit id 0 makes a new plan and any other id used here changes that plan. The check result is
    // verified inside, so callers use the returned id only after a store that succeeded.
    int Store(int edit, const std::string &name, const std::string &interval, bool enable,
              std::vector<int> channels = {}, CarouselPlanCheck expect = CarouselPlanCheck::Ok)
    {
        CarouselPlanInput in;
        in.editId = edit;
        in.name = name;
        in.interval = interval;
        in.enable = enable;
        in.channels = channels;
        int id = 0;
        EXPECT_EQ(expect, plans_.Store(in, &id)) << name;
        return id;
    }
    // local_ belongs to the base class and is therefore constructed before this member is bound to
    // it.
    CCarouselPlans plans_{local_};
};

// At most one plan is enabled. Storing a new plan clears the other marks even if it is unchecked
// itself, whereas an unchecked edit leaves the others alone. Each step below starts from the marks
// the previous one left.
TEST_F(CarouselPlansDB, EnabledMarksIntervalsAndRefusals)
{
    using M = std::vector<std::pair<std::string, int>>;
    const int a = Store(0, "a", "30", true);
    EXPECT_EQ((M{{"a", 1}}), Marks());
    // The blanks around the name are trimmed, as the next expected list shows.
    const int b = Store(0, " b ", "2", false);
    EXPECT_EQ((M{{"a", 0}, {"b", 0}}), Marks()) << "a new plan unchecked still leaves none enabled";
    Store(b, "b", "300", true);
    EXPECT_EQ((M{{"a", 0}, {"b", 1}}), Marks());
    Store(a, "a", "30", false);
    EXPECT_EQ((M{{"a", 0}, {"b", 1}}), Marks()) << "an edit unchecked keeps the others' marks";
    Store(a, "a", "30", true);
    EXPECT_EQ((M{{"a", 1}, {"b", 0}}), Marks());
    ASSERT_EQ(0, plans_.Enable(b));
    EXPECT_EQ((M{{"a", 0}, {"b", 1}}), Marks());

    CarouselRow row = {};
    ASSERT_TRUE(plans_.Get(b, &row));
    EXPECT_EQ(b, row.MCarouselID);
    EXPECT_EQ(300, row.MInterval) << "more than the arrows' 120 typed stays";
    // An interval below the minimum is corrected and stored as 5, not refused.
    Store(b, "b", "2", true);
    ASSERT_TRUE(plans_.Get(b, &row));
    EXPECT_EQ(5, row.MInterval);

    Store(0, "a", "30", false, {}, CarouselPlanCheck::Duplicate);
    // A quote and a backslash must survive both the write and the lookup for duplicates: the same
    // name is found again on the next line, and reads back unchanged.
    const int quoted = Store(0, "o'neil \\", "10", false);
    Store(0, "o'neil \\", "10", false, {}, CarouselPlanCheck::Duplicate);
    // Looking for duplicates must leave out the plan being edited, or no plan could be saved under
    // its own name. Renaming b to "a" further down is still refused.
    Store(quoted, "o'neil \\", "12", false);
    ASSERT_TRUE(plans_.Get(quoted, &row));
    EXPECT_STREQ("o'neil \\", row.MCarouselName);
    EXPECT_EQ(12, row.MInterval) << "a plan keeps its own name";
    ASSERT_EQ(0, plans_.Delete(quoted));
    Store(b, "a", "30", false, {}, CarouselPlanCheck::Duplicate);
    // A name or interval of blanks counts as missing, unlike an unreadable interval, which is
    // normalised.
    Store(0, "  ", "30", false, {}, CarouselPlanCheck::Missing);
    Store(0, "c", " ", false, {}, CarouselPlanCheck::Missing);
    Store(0, std::string(256, 'x'), "30", false, {}, CarouselPlanCheck::NameTooLong);
    // 300 ids of four digits need 1,200 characters plus 299 separators, well over the 1,023 that
    // fit. The plan is refused whole instead of losing its last cameras.
    std::vector<int> many;
    for (int i = 0; i < 300; i++)
        many.push_back(1000 + i);
    Store(0, "d", "30", false, many, CarouselPlanCheck::TooManyIds);
    EXPECT_EQ(2u, plans_.All().size()) << "an overflowing plan is not stored";
}

TEST_F(CarouselPlansDB, StartRunsThePlansEnabledChannelsInOrder)
{
    // The channels differ only in their status, so that alone can decide which of them run.
    auto channel = [&](int status) {
        return std::stoi(Scalar("INSERT INTO orvclient.qmnvrchannel (MNvrIpcID, MNvrID, MStatus) VALUES (1, 1, " +
                                std::to_string(status) + "); SELECT LAST_INSERT_ID()"));
    };
    const int x = channel(1), off = channel(0), y = channel(2), z = channel(1);
    // z is given twice, and 999999 has no row. Storing drops the repeat but keeps the disabled and
    // the unknown id; both are left out only when the plan starts.
    const int id = Store(0, "tour", "7", true, {z, off, x, z, y, 999999});
    CarouselRow plan = {};
    ASSERT_TRUE(plans_.Get(id, &plan));
    EXPECT_EQ(std::to_string(z) + ";" + std::to_string(off) + ";" + std::to_string(x) + ";" + std::to_string(y) +
                  ";999999",
              plan.MNvrIpcIDList)
        << "each camera once, in tree order";
    const CarouselStart start = plans_.StartOf(plan);
    // Status 2 runs as well as 1, so the test for enabled is not an equality with 1. The order is
    // the plan's, not that of the ids.
    EXPECT_EQ((std::vector<int>{z, x, y}), start.channels);
    EXPECT_EQ(7, start.seconds);
}

} // namespace
