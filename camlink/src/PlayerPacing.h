// The file player's pacing: how many 2 ms ticks pass between two frames for a
// speed level, from the file's frame interval in milliseconds.
#pragma once

namespace camlink {

// Frame interval (ms) of a file reporting fps frames a second: 1000 / fps, and
// 40 for 10 ms or less; previous when the file reports no rate.
int PlayerFrameInterval(int fps, int previous);
// Ticks per frame for a level: 0 and 100 (interval + 1) / 2; 1..4 slower
// (8, 4, 2, 1 x interval); 101..104 faster (interval / 4, 8, 16, 32); never
// below 2. -1 for a level that changes no pacing.
int PlayerTicksPerFrame(int level, int interval);

} // namespace camlink
