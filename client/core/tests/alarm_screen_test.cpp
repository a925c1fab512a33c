// The alarm screen's queue, tiles and layout on injected alarm events and a
// stepped clock: scripts of events, each step checked against what the cells
// show and what waits; the layouts' cells; the stored tile count.
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AlarmScreen.h"
#include "ClientDBTest.h"

using namespace clientcore;

namespace {

// The tiles' widgets as the screen drives them: every show and stop written
// down; channels in refused cannot be shown (no camera or server).
class FakeTiles : public IAlarmTileHost {
public:
    // A refused channel leaves no log line, so the log holds just the shows that succeeded. A new
    // alarm reads "show 0 Motion:c1", a camera taken from the queue "show 0 c2".
    bool ShowChannel(int tile, int channelId, bool fresh) override
    {
        if (refused.count(channelId))
            return false;
        log.push_back("show " + std::to_string(tile) + (fresh ? " Motion:c" : " c") + std::to_string(channelId));
        return true;
    }
    void StopChannel(int tile, int channelId) override
    {
        log.push_back("stop " + std::to_string(tile) + " c" + std::to_string(channelId));
    }
    void LayTile(int tile, bool shown, const TileRect &cell, bool move) override
    {
        // The rectangle changes just for a shown tile that is to move. A test can thus tell a
        // layout that left the tiles in place from one that placed them again.
        visible[tile] = shown;
        if (shown && move)
            cells[tile] = cell;
    }
    std::set<int> refused;
    std::vector<std::string> log;
    bool visible[ALARM_TILE_COUNT] = {};
    TileRect cells[ALARM_TILE_COUNT];
};

// "L4 0:c1 1:c2 2:- 3:- q=c5": the layout, each cell's tile with its channel
// (* when locked), the queue.
std::string Describe(const CAlarmScreen &s)
{
    std::string out = "L" + std::to_string(s.LayoutCount());
    // The tiles come in the order of their cells, not of their numbers: "L4 9:c10* 0:c11 1:- 2:-"
    // has tile 9 in the first cell. A channel id of 0 reads as an empty tile.
    for (int t : s.ShownTiles()) {
        const AlarmTileState &tile = s.Tile(t);
        out += " " + std::to_string(t) + ":" + (tile.channelId ? "c" + std::to_string(tile.channelId) : "-") +
               (tile.paused ? "*" : "");
    }
    if (!s.Queue().empty()) {
        out += " q=";
        // The first camera gets no comma; the queue keeps its order, so the one that waits longest
        // stands first.
        for (size_t i = 0; i < s.Queue().size(); i++)
            out += (i ? "," : "") + ("c" + std::to_string(s.Queue()[i]));
    }
    return out;
}

// What a step's arg means depends on the operation. TICK gives the clock's new value and not an
// increment, and AUTO and MANUAL do not use theirs.
enum Op { ALARM, STOP, REMOVE, TICK, FIXED, AUTO, MANUAL, LOCK, UNLOCK, ALARMS };

struct Step {
    Op op;
    int arg;            // channel, ms on the clock, count, tile; ALARMS: channels 1..arg
    std::string state;  // Describe() after the step; "" not checked
};

// One run of the screen from opening. An empty log is not compared, so a script cannot state that
// nothing was shown by leaving it empty.
struct Script {
    const char *name;
    int stored;                        // MAlarmViewNum at opening
    std::vector<Step> steps;
    std::vector<std::string> log;      // the shows and stops, when not empty
};

// The parameter is a whole script, so each one runs and is reported as a test of its own.
class AlarmScreenScripts : public ::testing::TestWithParam<Script> {};

TEST_P(AlarmScreenScripts, CellsAndQueueAfterEachStep)
{
    const Script &script = GetParam();
    FakeTiles tiles;
    // Channel 99 is refused in every script; an alarm for it can wait in the queue but does not
    // get a tile.
    tiles.refused = {99};
    CAlarmScreen screen(tiles);
    int64_t now = 0;
    // The screen opens with the stored count and then gets its size, both at time 0. Steps before
    // the first TICK happen at that same instant.
    screen.Open(script.stored, now);
    screen.Arrange(1280, 1024, now);
    for (size_t i = 0; i < script.steps.size(); i++) {
        const Step &s = script.steps[i];
        switch (s.op) {
        case ALARM: screen.OnMotionAlarm(s.arg, now); break;
        case ALARMS:
            // The alarms come at one instant in channel order: with arg 3 these are c1, c2 and c3,
            // so their times end together.
            for (int c = 1; c <= s.arg; c++)
                screen.OnMotionAlarm(c, now);
            break;
        case STOP: screen.RemovePendingAlarm(s.arg); break;
        case REMOVE: screen.RemoveChannel(s.arg, now); break;
        case TICK:
            // The clock is moved before Tick and keeps its value, so later alarms and unlocks
            // count from it: UNLOCK after TICK 100000 keeps the camera until 105000.
            now = s.arg;
            screen.Tick(now);
            break;
        case FIXED: screen.SetFixedCount(s.arg, now); break;
        case AUTO: screen.SetAutomatic(true, now); break;
        case MANUAL: screen.SetAutomatic(false, now); break;
        case LOCK: screen.Lock(s.arg); break;
        case UNLOCK: screen.Unlock(s.arg, now); break;
        }
        // EXPECT lets the script go on after a wrong step, so one run shows how the difference
        // spreads; the step number counts from 0.
        if (!s.state.empty())
            EXPECT_EQ(s.state, Describe(screen)) << "after step " << i;
        // None is hidden: every busy tile is in a cell and shown.
        if (screen.Automatic())
            for (int t = 0; t < ALARM_TILE_COUNT; t++)
                if (screen.Tile(t).busy)
                    EXPECT_TRUE(screen.CellOf(t) >= 0 && tiles.visible[t]) << "busy tile " << t << " step " << i;
    }
    // Compared once at the end: the whole order of shows and stops must match, across all steps.
    if (!script.log.empty())
        EXPECT_EQ(script.log, tiles.log);
}

// Sixteen full tiles, c1 in tile 0 up to c16 in tile 15; the scripts add the queue's part
// themselves.
const std::string k17 = "L16 0:c1 1:c2 2:c3 3:c4 4:c5 5:c6 6:c7 7:c8 8:c9 9:c10 10:c11 11:c12 12:c13 13:c14 "
                        "14:c15 15:c16";

// Two periods drive the expected states: a shown alarm ends after 5000 ms, and the automatic
// layout is fitted again every 10000 ms. With ten alarms and tile 9 locked, the other nine end at
// 5000. At 10000 one busy tile is left, so the layout shrinks to one cell holding tile 9. Alarm 11
// then makes two busy tiles and four cells. Unlocked at 10000, tile 9 ends at 15000 together with
// c11, and the four cells stay because the next fitting is not yet due.
INSTANTIATE_TEST_SUITE_P(
    Events, AlarmScreenScripts,
    ::testing::Values(
        Script{"ThreeAlarmsWhileTheLayoutIsOne",
               0,
               {{ALARM, 1, "L1 0:c1"}, {ALARM, 2, "L4 0:c1 1:c2 2:- 3:-"}, {ALARM, 3, "L4 0:c1 1:c2 2:c3 3:-"}},
               {"show 0 Motion:c1", "show 1 Motion:c2", "show 2 Motion:c3"}},
        Script{"SeventeenAlarmsOneWaitsForTheFirstFreeTile",
               0,
               {{ALARMS, 17, k17 + " q=c17"},
                {TICK, 4999, k17 + " q=c17"},
                // Tile 0's 5 s are over first: it takes the waiting camera
                // under its plain name; the others go free.
                {TICK, 5000, "L16 0:c17 1:- 2:- 3:- 4:- 5:- 6:- 7:- 8:- 9:- 10:- 11:- 12:- 13:- 14:- 15:-"},
                {TICK, 10000, "L1 0:-"}},
               {}},
        Script{"AnAlarmStopTakesAWaitingCameraOut",
               1,
               {{ALARM, 1, "L1 0:c1"}, {ALARM, 2, "L1 0:c1 q=c2"}, {STOP, 2, "L1 0:c1"}, {TICK, 5000, "L1 0:-"}},
               {"show 0 Motion:c1", "stop 0 c1"}},
        Script{"AnAlarmOfAShownOrWaitingCameraChangesNothing",
               1,
               {{ALARM, 1, ""}, {ALARM, 1, "L1 0:c1"}, {ALARM, 2, ""}, {ALARM, 2, "L1 0:c1 q=c2"}, {ALARM, 0, ""}},
               {"show 0 Motion:c1"}},
        Script{"AStoredSevenGivesNineCells", 7, {{ALARM, 1, "L9 0:c1 1:- 2:- 3:- 4:- 5:- 6:- 7:- 8:-"}}, {}},
        Script{"AStoredThousandGivesSixteen", 1000, {{TICK, 1, "L16 0:- 1:- 2:- 3:- 4:- 5:- 6:- 7:- 8:- 9:- 10:- "
                                                                "11:- 12:- 13:- 14:- 15:-"}}, {}},
        Script{"AFixedLayoutEndsTheShownAlarms",
               0,
               {{ALARMS, 2, "L4 0:c1 1:c2 2:- 3:-"}, {MANUAL, 0, "L4 0:- 1:- 2:- 3:-"}},
               {"show 0 Motion:c1", "show 1 Motion:c2", "stop 0 c1", "stop 1 c2"}},
        Script{"TheAutomaticLayoutFollowsTheBusyTilesEvery10s",
               0,
               {{ALARMS, 5, "L6 0:c1 1:c2 2:c3 3:c4 4:c5 5:-"},
                {TICK, 5000, "L6 0:- 1:- 2:- 3:- 4:- 5:-"},
                {TICK, 9999, "L6 0:- 1:- 2:- 3:- 4:- 5:-"},
                {TICK, 10000, "L1 0:-"}},
               {}},
        // A busy tile past the first cells is shown, in the first cell.
        Script{"BusyTileNineUnderASmallerLayoutIsShownFirst",
               0,
               {{ALARMS, 10, ""},
                {LOCK, 9, ""},
                {TICK, 5000, ""},
                {TICK, 10000, "L1 9:c10*"},
                {ALARM, 11, "L4 9:c10* 0:c11 1:- 2:-"},
                {UNLOCK, 9, ""},
                {TICK, 15000, "L4 9:- 0:- 1:- 2:-"}},
               {}},
        // The tiles a fixed layout frees take the waiting cameras, oldest
        // first and under their plain names; a new alarm waits behind them.
        Script{"FreedTilesTakeTheOldestWaitingCameras",
               1,
               {{ALARMS, 3, "L1 0:c1 q=c2,c3"},
                {FIXED, 1, "L1 0:c2 q=c3"},
                {ALARM, 4, "L1 0:c2 q=c3,c4"},
                {FIXED, 4, "L4 0:c3 1:c4 2:- 3:-"},
                {ALARM, 5, "L4 0:c3 1:c4 2:c5 3:-"}},
               {"show 0 Motion:c1", "stop 0 c1", "show 0 c2", "stop 0 c2", "show 0 c3", "show 1 c4",
                "show 2 Motion:c5"}},
        Script{"TheAutomaticModeGivesWaitingCamerasTheFreeTiles",
               1,
               {{ALARMS, 2, "L1 0:c1 q=c2"}, {AUTO, 0, "L4 0:c1 1:c2 2:- 3:-"}}, {}},
        // A removed channel leaves the queue and its tile at once; the tile
        // takes the next one. A camera that cannot be shown is skipped.
        Script{"ARemovedChannelLeavesQueueAndTile",
               1,
               {{ALARM, 1, ""},
                {ALARM, 2, ""},
                {ALARM, 99, ""},
                {ALARM, 3, "L1 0:c1 q=c2,c99,c3"},
                {REMOVE, 3, "L1 0:c1 q=c2,c99"},
                {REMOVE, 1, "L1 0:c2 q=c99"},
                {REMOVE, 2, "L1 0:-"}},
               {"show 0 Motion:c1", "stop 0 c1", "show 0 c2", "stop 0 c2"}},
        Script{"LockKeepsTheCameraUnlockGivesItFiveSeconds",
               1,
               {{LOCK, 0, "L1 0:-"},
                {ALARM, 1, ""},
                {ALARM, 2, ""},
                {LOCK, 0, "L1 0:c1* q=c2"},
                {TICK, 100000, "L1 0:c1* q=c2"},
                {UNLOCK, 0, "L1 0:c1 q=c2"},
                {TICK, 104999, "L1 0:c1 q=c2"},
                {TICK, 105000, "L1 0:c2"},
                {TICK, 110000, "L1 0:-"}},
               {"show 0 Motion:c1", "stop 0 c1", "show 0 c2", "stop 0 c2"}}),
    [](const ::testing::TestParamInfo<Script> &info) { return info.param.name; });

TEST(AlarmScreenLayout, CountsAndCells)
{
    // A count goes up to the next layout that holds it: 2 gives 4, 7 gives 9, 10 gives 13. Below 1
    // it gives 1, and above 16 it stays at 16.
    const std::pair<int, int> counts[] = {{-3, 1}, {0, 1}, {1, 1}, {2, 4},   {4, 4},   {5, 6},    {6, 6},
                                          {7, 9},  {9, 9}, {10, 13}, {13, 13}, {14, 16}, {16, 16}, {1000, 16}};
    for (const auto &c : counts)
        EXPECT_EQ(c.second, AlarmLayoutOf(c.first)) << c.first;

    // 1000 x 650: the tile area is 1000 x 600 from y 50.
    struct Cell {
        int layout, index, left, top, right, bottom;
    };
    // Cell sizes are whole numbers. With three columns a cell is 1000 / 3 = 333 wide, so the last
    // one ends at 999 and one pixel column stays free. In layout 6 tile 0 covers two by two cells,
    // up to 666 and 50 + 2 * 200 = 450. Layout 13 is a grid of 250 x 150 cells with tile 5 over
    // the middle four, and its last tile is the lower left corner.
    const Cell cells[] = {
        {1, 0, 0, 50, 1000, 650},    {4, 3, 500, 350, 1000, 650}, {6, 0, 0, 50, 666, 450},
        {6, 2, 666, 250, 999, 450},  {6, 5, 666, 450, 999, 650},  {9, 4, 333, 250, 666, 450},
        {13, 3, 750, 50, 1000, 200}, {13, 5, 250, 200, 750, 500}, {13, 8, 750, 350, 1000, 500},
        {13, 9, 250, 500, 500, 650}, {13, 12, 0, 500, 250, 650},  {16, 15, 750, 500, 1000, 650},
    };
    for (const Cell &c : cells) {
        const std::vector<TileRect> all = AlarmCells(c.layout, 1000, 650);
        // ASSERT and not EXPECT, because a shorter list would make the index below run past its
        // end.
        ASSERT_EQ(size_t(c.layout), all.size());
        const TileRect r = all[size_t(c.index)];
        EXPECT_EQ(std::vector<int>({c.left, c.top, c.right, c.bottom}),
                  std::vector<int>({r.left, r.top, r.right, r.bottom}))
            << "layout " << c.layout << " tile " << c.index;
    }
    // No two cells of a layout overlap, and all lie in the tile area.
    for (int layout : {1, 4, 6, 9, 13, 16}) {
        const std::vector<TileRect> all = AlarmCells(layout, 1000, 650);
        for (size_t i = 0; i < all.size(); i++) {
            EXPECT_TRUE(all[i].left >= 0 && all[i].top >= 50 && all[i].right <= 1000 && all[i].bottom <= 650);
            // Two cells are apart when one ends where the other begins, or before, on either axis.
            // Right and bottom lie just outside the cell, so a shared edge such as 666 is no
            // overlap.
            for (size_t j = i + 1; j < all.size(); j++)
                EXPECT_TRUE(all[i].right <= all[j].left || all[j].right <= all[i].left ||
                            all[i].bottom <= all[j].top || all[j].bottom <= all[i].top)
                    << layout << ": " << i << " and " << j;
        }
    }
}

// One run on a single screen, each check building on the state the calls before it left; a call
// put in between changes the later numbers.
TEST(AlarmScreenLayout, SameLayoutDoesNotMoveTheTilesNextDueFollowsTheTimers)
{
    FakeTiles tiles;
    CAlarmScreen screen(tiles);
    EXPECT_TRUE(screen.Open(0, 0));
    EXPECT_EQ(10000, screen.NextDueMs()) << "the automatic layout's step";
    screen.Arrange(800, 600, 0);
    // The top 50 pixels do not belong to the tile area, so a height of 600 leaves 550 for the
    // single cell.
    EXPECT_EQ(600 - 50, tiles.cells[0].Height()) << "a new area moves the tiles";
    screen.OnMotionAlarm(1, 1000);
    // The alarm shown at 1000 ends at 1000 + 5000 = 6000, which comes before the layout's step at
    // 10000; the nearer time is given.
    EXPECT_EQ(6000, screen.NextDueMs());
    // LayTile writes a rectangle just when the tile is to move, so one that is still empty after
    // Arrange proves that the tile was left in place.
    tiles.cells[0] = TileRect();
    screen.Arrange(1000);
    EXPECT_EQ(TileRect(), tiles.cells[0]) << "layout 1 again: tile 0 shown where it is";
    EXPECT_TRUE(tiles.visible[0]);
    screen.Resize(1000, 650);
    EXPECT_EQ(1000, tiles.cells[0].Width()) << "a new size fits the cells, nothing ends";
    EXPECT_EQ(1, screen.Tile(0).channelId);
    // Going to a fixed layout ends the shown alarm, and a fixed layout has no step of its own.
    // With neither timer left, the next due time is -1.
    screen.SetAutomatic(false, 2000);
    EXPECT_EQ(-1, screen.NextDueMs()) << "fixed, nothing shown";
    EXPECT_EQ(1, screen.LayoutCount());
    EXPECT_EQ(650 - 50, tiles.cells[0].Height());
}

class AlarmViewNumRows : public ClientDBTest {};

TEST_F(AlarmViewNumRows, ReadAndStoredInTheRowOfTypeThree)
{
    Empty({"orvclient.qmmonitor"});
    // 0 is also the stored count the scripts open the automatic layout with, so a missing row
    // needs no case of its own.
    EXPECT_EQ(0, ReadAlarmViewNum(local_)) << "no row: automatic";
    StoreAlarmViewNum(local_, 9);
    EXPECT_EQ("0", Scalar("SELECT COUNT(*) FROM orvclient.qmmonitor")) << "no row is made";
    // The first row has another type and holds 5: reading 5 instead of 7 would show that the type
    // was not looked at.
    ASSERT_EQ(0, db_->Sql("INSERT INTO orvclient.qmmonitor (MMonitorIndex, MMonitorName, MMonitorType, "
                          "MMonitorViewNum, MAlarmViewNum) VALUES (1, 'a', -1, 0, 5), (2, 'b', 3, 4, 7)"));
    EXPECT_EQ(7, ReadAlarmViewNum(local_));
    StoreAlarmViewNum(local_, 13);
    // Both rows are compared whole: the first keeps its 5, the second goes from 7 to 13, and its
    // MMonitorViewNum stays 4. The order by MMonitorID keeps the joined text the same from run to
    // run.
    EXPECT_EQ("5 -1 0 | 13 3 4", Scalar("SELECT GROUP_CONCAT(CONCAT(MAlarmViewNum, ' ', MMonitorType, ' ', "
                                       "MMonitorViewNum) ORDER BY MMonitorID SEPARATOR ' | ') FROM "
                                       "orvclient.qmmonitor"));
}

} // namespace
