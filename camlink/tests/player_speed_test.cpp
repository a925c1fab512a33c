// The file player's pacing: the frame interval of a file and the 2 ms ticks
// between two frames at each speed level.
#include <gtest/gtest.h>

#include "PlayerPacing.h"

namespace camlink {

TEST(PlayerSpeed, FrameIntervalOfAFile)
{
    EXPECT_EQ(PlayerFrameInterval(25, 0), 40);
    EXPECT_EQ(PlayerFrameInterval(10, 40), 100);
    EXPECT_EQ(PlayerFrameInterval(0, 0), 40) << "no rate, nothing before: 40 ms";
    EXPECT_EQ(PlayerFrameInterval(0, 100), 100) << "no rate: the previous file's";
    EXPECT_EQ(PlayerFrameInterval(12800, 0), 40) << "a time base that is no frame rate";
}

TEST(PlayerSpeed, TicksPerFrameOfEachLevel)
{
    struct Case {
        int level, interval, ticks;
    } cases[] = {
        {0, 40, 20},  {100, 40, 20}, {1, 40, 320}, {2, 40, 160}, {3, 40, 80},  {4, 40, 40},
        {101, 40, 10}, {102, 40, 5}, {103, 40, 2}, {104, 40, 2}, {0, 33, 17}, {104, 100, 3},
        {50, 40, -1}, {5, 40, -1},   {-1, 40, -1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(PlayerTicksPerFrame(c.level, c.interval), c.ticks) << "level " << c.level;
}

} // namespace camlink
