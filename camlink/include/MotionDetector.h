// Motion detector of one camera: compares every fourth decoded frame with a
// reference frame over a grid of 32 x 24 cells that a map enables. Works on
// BGR24 frames stored bottom row first, or on I420 frames (luma plane only).
//
// Init, MotionDetectRun and the tests run on the owning camera's decoder
// thread; Free also comes from the threads that close streams; the setters are
// plain stores from callers' threads.
#pragma once

#include "CamlinkExport.h"

namespace camlink {

class CAMLINK_API CMotionDetector {
public:
    enum { kColumns = 32, kRows = 24, kCells = kColumns * kRows };

    CMotionDetector();
    ~CMotionDetector();
    CMotionDetector(const CMotionDetector &other);
    CMotionDetector &operator=(const CMotionDetector &other);

    // Frees first; -1 when width x height < 1 or the reference cannot be had.
    int Init(void *owner, int width, int height, int luma);
    int Free();
    int SetDetectEnable(int on);
    // 768 bytes, column by column (column x 24 + row, rows from the top of the
    // picture); a cell is tested unless its byte is the character '0'.
    int SetDetectMap(unsigned char *map);
    // Level 1 (least sensitive) to 10; values outside are clamped.
    int SetDetectLevel(int level);
    int SetDetectSpaceTime(int seconds);
    int SetNotifySpaceTime(int seconds);

    // 0 no motion or not tested, 1 new motion, 2 motion within the notify spacing.
    int MotionDetectRun(unsigned char *frame, int width, int height);
    // Whole-frame test against the reference, which then becomes this frame.
    bool ALgMotionDetect(unsigned char *frame, int width, int height);
    bool AlgMotionWinDetect(unsigned char *frame, int width, int height, int byteOffset);
    bool AlgMotionWinDetectYUV(unsigned char *frame, int width, int height, int byteOffset);

    int GetDetectLevel() const { return m_nLevel; }
    int GetAreaPercent() const { return m_nAreaPercent; }
    int GetPixelThreshold() const { return m_nPixelThreshold; }
    bool IsInitialised() const { return m_nInit != 0; }

private:
    bool CellTest(const unsigned char *frame, int width, int height, int byteOffset, int luma) const;
    void CopyReference(const unsigned char *frame);

    void *m_pOwner;
    int m_nInit;
    int m_nDetectEnable;
    int m_nLevel;
    unsigned char m_Map[kCells];
    unsigned char *m_pPreData;
    int m_nDetectSpaceTime;
    int m_nNotifySpaceTime;
    int m_nLastHitTime;
    int m_nLastNotifyTime;
    int m_nFrameCounter;
    int m_nAreaPercent;
    int m_nPixelThreshold;
    int m_nLuma;
    int m_nWidth;   // size the reference was made for
    int m_nHeight;
};

} // namespace camlink
