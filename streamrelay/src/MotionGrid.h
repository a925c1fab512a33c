// The picture test of the motion detector: a 32 x 24 grid over a BGR24
// picture compared with a reference picture, cell by cell.
#ifndef STREAMRELAY_MOTION_GRID_H
#define STREAMRELAY_MOTION_GRID_H

enum { MOTION_GRID_COLUMNS = 32, MOTION_GRID_ROWS = 24, MOTION_GRID_CELLS = 768 };

struct MotionThresholds {
    int nAreaPercent;     // share of a cell that must differ
    int nPixelThreshold;  // smallest byte difference that counts
};

// Level mapping of the detector: area 75 - 7 x level, threshold 50 - 3 x level.
MotionThresholds MotionThresholdsForLevel(int level);

// A cell of the map is tested unless it holds '0' or a zero byte; the cell in
// column x and row y is byte 24 x + y.
bool MotionCellActive(const unsigned char* map, int x, int y);

// The window test of one cell at byteOffset (BGR24).
bool AlgMotionWinDetect(const unsigned char* frame, const unsigned char* reference, int width, int height,
                        int byteOffset, const MotionThresholds& t);

// Scans the active cells row by row; the first that fires answers true and
// reports its cell. The caller copies the picture into the reference in
// every case.
bool MotionGridDetect(const unsigned char* frame, const unsigned char* reference, int width, int height,
                      const unsigned char* map, const MotionThresholds& t, int* pCellX, int* pCellY);

#endif
