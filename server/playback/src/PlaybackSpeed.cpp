/*
 * Maps control actions to speed levels and levels to report codes: action 11 gives level 102, then
 * code 64, four times the normal 16.
 */
#include "PlaybackSpeed.h"

int ActionToSpeedLevel(int action)
{
    if (action >= 4 && action <= 8)
        return action - 4;
    if (action >= 9 && action <= 13)
        return 100 + action - 9;
    return -1;
}

int SpeedLevelToCode(int level)
{
    switch (level) {
    case -2: return 0;
    case 0:
    case 100: return 16;
    case 1: return 1;
    case 2: return 2;
    case 3: return 4;
    case 4: return 8;
    case 101: return 32;
    case 102: return 64;
    case 103: return 128;
    case 104: return 256;
    default: return -1;
    }
}
