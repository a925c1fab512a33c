/*
 * Turns a frame rate and a speed level into a count of timer ticks by integer division, with a
 * floor on the result.
 */
#include "PlayerPacing.h"

namespace camlink {

int PlayerFrameInterval(int fps, int previous)
{
    int interval = fps > 0 ? 1000 / fps : previous;
    // 30 fps gives 33 ms; 100 fps gives 10 and so becomes 40.
    return interval <= 10 ? 40 : interval;
}

int PlayerTicksPerFrame(int level, int interval)
{
    int ticks;
    switch (level) {
    case 0:
    case 100: ticks = (interval + 1) / 2; break;
    case 1: ticks = 8 * interval; break;
    case 2: ticks = 4 * interval; break;
    case 3: ticks = 2 * interval; break;
    case 4: ticks = interval; break;
    case 101: ticks = interval / 4; break;
    case 102: ticks = interval / 8; break;
    case 103: ticks = interval / 16; break;
    case 104: ticks = interval / 32; break;
    default: return -1;
    }
    return ticks < 2 ? 2 : ticks;
}

} // namespace camlink
