/*
 * Compares video frames cell by cell with a stored earlier frame and reports motion. Init
 * allocates that reference for one frame size and layout; MotionDetectRun then takes the frames,
 * passes over the first ones, tests one in four and tells a hit to be notified from one that comes
 * too soon after the last. Each tested frame becomes the next reference. No lock is taken here, so
 * callers must serialise the setters, Init and the frame calls on one detector.
 */
#include "MotionDetector.h"

#include "MotionCells.h"
#include "cv_common.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace camlink {

namespace {

// Advanced by every Init so that cameras started together test different frames.
std::atomic<int> g_detectorCounter{0};

int NowSeconds()
{
    return int(uint32_t(time(nullptr)));
}

static_assert(CMotionDetector::kColumns == mediacore::kMotionColumns && CMotionDetector::kRows == mediacore::kMotionRows,
              "one grid for the map and the arithmetic");

mediacore::MotionLayout LayoutOf(int luma)
{
    return luma ? mediacore::MotionLayout::kLuma : mediacore::MotionLayout::kBgrBottomUp;
}

} // namespace

CMotionDetector::CMotionDetector()
    : m_pOwner(nullptr), m_nInit(0), m_nDetectEnable(0), m_nLevel(1), m_pPreData(nullptr), m_nDetectSpaceTime(2),
      m_nNotifySpaceTime(5), m_nLastHitTime(0), m_nLastNotifyTime(0), m_nFrameCounter(0), m_nAreaPercent(50),
      m_nPixelThreshold(35), m_nLuma(0), m_nWidth(0), m_nHeight(0)
{
    // A cell is skipped only for the character '0', so these bytes of 1 leave every cell watched
    // until a map is set.
    memset(m_Map, 1, sizeof m_Map);
}

CMotionDetector::~CMotionDetector()
{
    Free();
}

// A copy owns a reference of its own; a shared one would be freed twice.
CMotionDetector::CMotionDetector(const CMotionDetector &other) : m_pPreData(nullptr)
{
    *this = other;
}

CMotionDetector &CMotionDetector::operator=(const CMotionDetector &other)
{
    if (this == &other)
        return *this;
    // The new buffer is filled before the old one is freed. If the allocation fails, this object
    // ends up uninitialised and MotionDetectRun returns 0 until Init succeeds.
    unsigned char *copy = nullptr;
    if (other.m_pPreData != nullptr) {
        size_t size = size_t(other.m_nWidth) * size_t(other.m_nHeight) * (other.m_nLuma ? 1 : 3);
        copy = static_cast<unsigned char *>(malloc(size));
        if (copy != nullptr)
            memcpy(copy, other.m_pPreData, size);
    }
    free(m_pPreData);
    m_pOwner = other.m_pOwner;
    m_nInit = copy != nullptr ? other.m_nInit : 0;
    m_nDetectEnable = other.m_nDetectEnable;
    m_nLevel = other.m_nLevel;
    memcpy(m_Map, other.m_Map, sizeof m_Map);
    m_pPreData = copy;
    m_nDetectSpaceTime = other.m_nDetectSpaceTime;
    m_nNotifySpaceTime = other.m_nNotifySpaceTime;
    m_nLastHitTime = other.m_nLastHitTime;
    m_nLastNotifyTime = other.m_nLastNotifyTime;
    m_nFrameCounter = other.m_nFrameCounter;
    m_nAreaPercent = other.m_nAreaPercent;
    m_nPixelThreshold = other.m_nPixelThreshold;
    m_nLuma = other.m_nLuma;
    m_nWidth = other.m_nWidth;
    m_nHeight = other.m_nHeight;
    return *this;
}

int CMotionDetector::Init(void *owner, int width, int height, int luma)
{
    Free();
    if (width < 1 || height < 1 || int64_t(width) * height < 1)
        return -1;
    int counter = g_detectorCounter.load(std::memory_order_relaxed);
    int next;
    // A failed exchange reloads counter, so next is worked out again and concurrent Inits draw
    // successive values, with 0 following 15. The value shifts which frames pass the one-in-four
    // test.
    do {
        next = (counter + 1) % 16;
    } while (!g_detectorCounter.compare_exchange_weak(counter, next, std::memory_order_relaxed));
    m_nFrameCounter = next;
    m_pOwner = owner;
    m_nLuma = luma ? 1 : 0;
    size_t size = size_t(width) * size_t(height) * (m_nLuma ? 1 : 3);
    m_pPreData = static_cast<unsigned char *>(calloc(1, size));
    if (m_pPreData == nullptr) {
        cv_debug_print("=======Camera(%p) ALgMotionDetect malloc m_pPreData fail...======", owner);
        return -1;
    }
    m_nWidth = width;
    m_nHeight = height;
    cv_debug_print("=======Camera(%p) ALgMotionDetect Init(%d,%d)...======", owner, width, height);
    m_nInit = 1;
    return 0;
}

int CMotionDetector::Free()
{
    // Only the reference and its size, layout aside, are given up; the enable switch, level, map
    // and gaps survive, so a new Init need not be followed by setting them again.
    if (!m_nInit)
        return -1;
    cv_debug_print("=======Camera(%p) ALgMotionDetect Free...======", m_pOwner);
    m_nInit = 0;
    m_pOwner = nullptr;
    free(m_pPreData);
    m_pPreData = nullptr;
    m_nWidth = m_nHeight = 0;
    return 0;
}

int CMotionDetector::SetDetectEnable(int on)
{
    m_nDetectEnable = on;
    return 0;
}

int CMotionDetector::SetDetectMap(unsigned char *map)
{
    // Null keeps the current map; otherwise sizeof m_Map bytes are read from the caller's buffer.
    if (map != nullptr)
        memcpy(m_Map, map, sizeof m_Map);
    return 0;
}

int CMotionDetector::SetDetectLevel(int level)
{
    mediacore::MotionThresholds t = mediacore::MotionThresholdsForLevel(level);
    m_nLevel = mediacore::ClampMotionLevel(level);
    m_nAreaPercent = t.areaPercent;
    m_nPixelThreshold = t.pixelThreshold;
    return 0;
}

int CMotionDetector::SetDetectSpaceTime(int seconds)
{
    m_nDetectSpaceTime = seconds;
    return 0;
}

int CMotionDetector::SetNotifySpaceTime(int seconds)
{
    m_nNotifySpaceTime = seconds;
    return 0;
}

void CMotionDetector::CopyReference(const unsigned char *frame)
{
    // In the luma layout only the Y plane is kept: 640 x 480 takes 307200 bytes, against 921600
    // for BGR.
    memcpy(m_pPreData, frame, size_t(m_nWidth) * size_t(m_nHeight) * (m_nLuma ? 1 : 3));
}

// Returns 0 for no hit or an untested frame, 1 for a hit to notify and 2 for a hit inside the
// notify gap.
int CMotionDetector::MotionDetectRun(unsigned char *frame, int width, int height)
{
    if (!m_nInit || !m_nDetectEnable || frame == nullptr)
        return 0;
    // The reference was made for the size given to Init; the camera re-inits on a change.
    if (width != m_nWidth || height != m_nHeight)
        return 0;
    // Counting on from Init's value of 0 to 15, frames are passed over until old reaches 25. That
    // frame makes the counter 26 and becomes the first reference; the first test can follow at 28.
    int old = m_nFrameCounter++;
    if (old < 25)
        return 0;
    int now = NowSeconds();
    if (m_nFrameCounter == 26)
        CopyReference(frame);
    // Within the gap after a hit nothing is tested, but the reference keeps moving, so the next
    // test compares with a recent frame and not with the one that hit.
    if (now - m_nLastHitTime < m_nDetectSpaceTime) {
        if (m_nFrameCounter % 4 == 0)
            CopyReference(frame);
        return 0;
    }
    if (m_nFrameCounter % 4 != 0)
        return 0;
    if (!ALgMotionDetect(frame, width, height))
        return 0;
    m_nLastHitTime = now;
    // With gaps of 2 and 5 seconds and a notified hit at 100, a hit at 103 returns 2 and one at
    // 105 returns 1, since only a notified hit moves m_nLastNotifyTime.
    if (now - m_nLastNotifyTime < m_nNotifySpaceTime)
        return 2;
    m_nLastNotifyTime = now;
    return 1;
}

bool CMotionDetector::ALgMotionDetect(unsigned char *frame, int width, int height)
{
    if (!m_nInit || m_pPreData == nullptr || frame == nullptr)
        return false;
    if (width != m_nWidth || height != m_nHeight)
        return false;
    for (int c = 0; c < kColumns; ++c) {
        for (int r = 0; r < kRows; ++r) {
            if (m_Map[mediacore::MotionCellIndex(c, r)] == '0')
                continue;
            int offset = mediacore::MotionCellByteOffset(c, r, width, height, LayoutOf(m_nLuma));
            bool fired = m_nLuma ? AlgMotionWinDetectYUV(frame, width, height, offset)
                                 : AlgMotionWinDetect(frame, width, height, offset);
            // One firing cell is enough, so the remaining cells go untested. The reference is
            // replaced on both outcomes.
            if (fired) {
                CopyReference(frame);
                return true;
            }
        }
    }
    CopyReference(frame);
    return false;
}

// The cell test of either layout; false while no reference exists.
bool CMotionDetector::CellTest(const unsigned char *frame, int width, int height, int byteOffset, int luma) const
{
    if (!m_nInit || m_pPreData == nullptr || frame == nullptr)
        return false;
    mediacore::MotionThresholds t{m_nAreaPercent, m_nPixelThreshold};
    return mediacore::MotionCellFires(frame, m_pPreData, width, height, byteOffset, LayoutOf(luma), t);
}

bool CMotionDetector::AlgMotionWinDetect(unsigned char *frame, int width, int height, int byteOffset)
{
    // The last argument fixes the layout: 0 reads bottom-up BGR, while the YUV twin passes 1 for
    // the Y plane.
    return CellTest(frame, width, height, byteOffset, 0);
}

bool CMotionDetector::AlgMotionWinDetectYUV(unsigned char *frame, int width, int height, int byteOffset)
{
    return CellTest(frame, width, height, byteOffset, 1);
}

} // namespace camlink
