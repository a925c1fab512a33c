// Playback control actions and the player speed levels they give, and the
// speed code reported to clients with each play time.
#ifndef PLAYBACK_SPEED_H
#define PLAYBACK_SPEED_H

enum PlaybackAction {
    PLAYBACK_ACTION_RESUME = 0,
    PLAYBACK_ACTION_PAUSE = 1,
    PLAYBACK_ACTION_STOP = 2,
    PLAYBACK_ACTION_STOP_PANE = 3,   // synchronised playback only
    PLAYBACK_ACTION_STEP = 14,
};

// Actions 4-8 give levels 0-4 (normal and slower), 9-13 give 100-104
// (normal and faster); -1 for an action that sets no speed.
int ActionToSpeedLevel(int action);
// Level to the code of the play-time report: -2 (paused) 0, 0 and 100 16,
// 1-4 1/2/4/8, 101-104 32/64/128/256, anything else -1.
int SpeedLevelToCode(int level);

#endif
