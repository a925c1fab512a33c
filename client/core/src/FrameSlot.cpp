#include "FrameSlot.h"

#include <string.h>

namespace clientcore {

size_t FrameBytes(int format, int width, int height)
{
    if (width <= 0 || height <= 0)
        return 0;
    if (format == FRAME_I420)
        return size_t(width) * height + 2 * size_t(width / 2) * (height / 2);
    return size_t(width) * height * 3;
}

bool FrameSlot::Write(const uint8_t *frame, int width, int height, int format)
{
    const size_t in = FrameBytes(format, width, height);
    if (!frame || in == 0)
        return false;
    SlotFrame &b = m_Buffers[m_nBack];   // only this thread touches the back buffer
    b.format = format;
    b.width = width;
    b.height = height;
    if (format == FRAME_I420) {
        b.data.resize(in);
        memcpy(b.data.data(), frame, in);
    } else {
        b.data.resize(size_t(width) * height * 4);
        uint32_t *out = reinterpret_cast<uint32_t *>(b.data.data());
        for (int r = 0; r < height; r++) {
            const uint8_t *src = frame + size_t(height - 1 - r) * width * 3;
            uint32_t *dst = out + size_t(r) * width;
            for (int c = 0; c < width; c++, src += 3)
                dst[c] = 0xff000000u | uint32_t(src[2]) << 16 | uint32_t(src[1]) << 8 | src[0];
        }
    }
    const uint64_t sequence = m_nWritten.fetch_add(1) + 1;
    std::lock_guard<std::mutex> g(m_SwapLock);
    b.sequence = sequence;
    const int ready = m_nReady;
    m_nReady = m_nBack;
    m_nBack = ready;
    if (m_bFresh.exchange(true))
        m_nDropped++;
    m_bCleared = false;
    return true;
}

const SlotFrame &FrameSlot::Take()
{
    std::lock_guard<std::mutex> g(m_SwapLock);
    if (m_bFresh.exchange(false)) {
        const int front = m_nFront;
        m_nFront = m_nReady;
        m_nReady = front;
    }
    m_pCurrent = m_bCleared ? &m_Empty : &m_Buffers[m_nFront];
    return *m_pCurrent;
}

void FrameSlot::Clear()
{
    std::lock_guard<std::mutex> g(m_SwapLock);
    m_bCleared = true;
    m_bFresh = false;
}

} // namespace clientcore
