#include "MotionDetector.h"

#include "cv_common.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

// Advanced by every Init so that cameras started together test different frames.
std::atomic<int> g_detectorCounter{0};

int NowSeconds()
{
    return int(uint32_t(time(nullptr)));
}

int Half(int n)
{
    return (n + 1) / 2;
}

int Diff(int a, int b)
{
    return a > b ? a - b : b - a;
}

} // namespace

CMotionDetector::CMotionDetector()
    : m_pOwner(nullptr), m_nInit(0), m_nDetectEnable(0), m_nLevel(1), m_pPreData(nullptr), m_nDetectSpaceTime(2),
      m_nNotifySpaceTime(5), m_nLastHitTime(0), m_nLastNotifyTime(0), m_nFrameCounter(0), m_nAreaPercent(50),
      m_nPixelThreshold(35), m_nLuma(0), m_nWidth(0), m_nHeight(0)
{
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
    if (map != nullptr)
        memcpy(m_Map, map, sizeof m_Map);
    return 0;
}

int CMotionDetector::SetDetectLevel(int level)
{
    // Outside 1..10 the area turns negative (every cell fires) or the test goes blind.
    if (level < 1)
        level = 1;
    if (level > 10)
        level = 10;
    m_nLevel = level;
    m_nAreaPercent = 75 - 7 * level;
    m_nPixelThreshold = 50 - 3 * level;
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
    memcpy(m_pPreData, frame, size_t(m_nWidth) * size_t(m_nHeight) * (m_nLuma ? 1 : 3));
}

int CMotionDetector::MotionDetectRun(unsigned char *frame, int width, int height)
{
    if (!m_nInit || !m_nDetectEnable || frame == nullptr)
        return 0;
    // The reference was made for the size given to Init; the camera re-inits on a change.
    if (width != m_nWidth || height != m_nHeight)
        return 0;
    int old = m_nFrameCounter++;
    if (old < 25)
        return 0;
    int now = NowSeconds();
    if (m_nFrameCounter == 26)
        CopyReference(frame);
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
    if (now - m_nLastNotifyTime < m_nNotifySpaceTime)
        return 2;
    m_nLastNotifyTime = now;
    return 1;
}

int CMotionDetector::CellByteOffset(int column, int row, int width, int height) const
{
    int cw = width / kColumns;
    int ch = height / kRows;
    if (m_nLuma)
        return row * ch * width + column * cw;
    // BGR24 frames are stored bottom row first: the cell of map row 0 (top of the
    // picture) lies at the end of the buffer.
    int firstRow = height - (row + 1) * ch;
    return 3 * (firstRow * width + column * cw);
}

bool CMotionDetector::ALgMotionDetect(unsigned char *frame, int width, int height)
{
    if (!m_nInit || m_pPreData == nullptr || frame == nullptr)
        return false;
    if (width != m_nWidth || height != m_nHeight)
        return false;
    for (int c = 0; c < kColumns; ++c) {
        for (int r = 0; r < kRows; ++r) {
            if (m_Map[c * kRows + r] == '0')
                continue;
            int offset = CellByteOffset(c, r, width, height);
            bool fired = m_nLuma ? AlgMotionWinDetectYUV(frame, width, height, offset)
                                 : AlgMotionWinDetect(frame, width, height, offset);
            if (fired) {
                CopyReference(frame);
                return true;
            }
        }
    }
    CopyReference(frame);
    return false;
}

// Samples the first half of the cell's rows and every second pixel of each; a
// sample differs when any of its bytes moved by the pixel threshold or more. A
// quarter of the cell is sampled, hence the factor 4; small frames need at least
// 50 / 4 differing samples whatever the level.
bool CMotionDetector::CellTest(const unsigned char *frame, int width, int height, int byteOffset,
                               int bytesPerPixel) const
{
    if (!m_nInit || m_pPreData == nullptr || frame == nullptr)
        return false;
    const int cw = width / kColumns;
    const int ch = height / kRows;
    const size_t stride = size_t(width) * size_t(bytesPerPixel);
    int n = 0;
    for (int k = 0; k < Half(ch); ++k) {
        const unsigned char *cur = frame + byteOffset + size_t(k) * stride;
        const unsigned char *ref = m_pPreData + byteOffset + size_t(k) * stride;
        for (int j = 0; j < Half(cw); ++j) {
            const unsigned char *a = cur + 2 * bytesPerPixel * j;
            const unsigned char *b = ref + 2 * bytesPerPixel * j;
            for (int c = 0; c < bytesPerPixel; ++c) {
                if (Diff(a[c], b[c]) >= m_nPixelThreshold) {
                    ++n;
                    break;
                }
            }
        }
    }
    int area = m_nAreaPercent * ch * cw / 100;
    if (width <= 640 && area < 50)
        area = 50;
    return 4 * n >= area;
}

bool CMotionDetector::AlgMotionWinDetect(unsigned char *frame, int width, int height, int byteOffset)
{
    return CellTest(frame, width, height, byteOffset, 3);
}

bool CMotionDetector::AlgMotionWinDetectYUV(unsigned char *frame, int width, int height, int byteOffset)
{
    return CellTest(frame, width, height, byteOffset, 1);
}
