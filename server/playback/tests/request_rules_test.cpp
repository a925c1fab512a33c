/*
 * Pins the limits of the playback request rules and the speed tables with rows of input and
 * expected result. Rows sit on both sides of each limit, and a failure prints the input because
 * rows have no names.
 */
#include <gtest/gtest.h>

#include "PlaybackRequest.h"
#include "PlaybackSpeed.h"

namespace {

// Views 0 to 15 are valid for single playback, but only 0 to 3 for sync. The last row is the
// smallest int.
TEST(PlaybackRequest, ViewIndexRanges)
{
    const struct {
        int view;
        bool single;
        bool sync;
    } cases[] = {
        {-1, false, false}, {0, true, true}, {3, true, true}, {4, true, false},
        {15, true, false},  {16, false, false}, {1000, false, false}, {-2147483647 - 1, false, false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.single, IsSingleViewIndex(c.view)) << c.view;
        EXPECT_EQ(c.sync, IsSyncViewIndex(c.view)) << c.view;
    }
}

// Counts below 1 give -1, and larger ones are cut to 4, so 5 gives 4.
TEST(PlaybackRequest, SyncCameraCount)
{
    const struct {
        int count;
        int used;
    } cases[] = {
        {-5, -1}, {0, -1}, {1, 1}, {2, 2}, {4, 4}, {5, 4}, {2147483647, 4},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.used, SyncCameraCount(c.count)) << c.count;
}

TEST(PlaybackRequest, SeekOnlyWhereTheFiveSecondRoundingLandsBeforeThePosition)
{
    const struct {
        int offset;
        bool seek;
    } cases[] = {{-3, false}, {0, false}, {1, false}, {4, false}, {5, true}, {12, true}, {300, true}};
    for (const auto &c : cases)
        EXPECT_EQ(c.seek, NeedsSeek(c.offset)) << c.offset;
}

// Actions 4 to 8 map to action - 4 and 9 to 13 to action + 91, so 9 gives 100.
TEST(PlaybackSpeed, ActionsGiveLevels)
{
    const struct {
        int action;
        int level;
    } cases[] = {
        {0, -1}, {1, -1}, {2, -1}, {3, -1}, {4, 0},    {5, 1},    {6, 2},    {7, 3},   {8, 4},
        {9, 100}, {10, 101}, {11, 102}, {12, 103}, {13, 104}, {14, -1}, {15, -1}, {-1, -1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.level, ActionToSpeedLevel(c.action)) << c.action;
}

// Levels 0 and 100 share code 16. Codes double per level: 1 to 4 give 1 to 8, and 101 to 104 give
// 32 to 256. Level -2 gives 0, unlike the unknown levels, which give -1.
TEST(PlaybackSpeed, LevelsGiveReportedCodes)
{
    const struct {
        int level;
        int code;
    } cases[] = {
        {-2, 0},    {0, 16},    {100, 16},  {1, 1},   {2, 2}, {3, 4}, {4, 8}, {101, 32},
        {102, 64}, {103, 128}, {104, 256}, {-1, -1}, {5, -1}, {99, -1}, {105, -1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.code, SpeedLevelToCode(c.level)) << c.level;
}

} // namespace
