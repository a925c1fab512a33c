/*
 * Hands video frames from a writing thread to a reading one through three buffers, so neither
 * waits while the other copies or draws. Write fills the back buffer and swaps it with the ready
 * one; Take swaps the ready buffer to the front if it is fresh. The lock covers only these index
 * swaps and the flags. Frames can be reduced to the set picture size on the way in, and a frame
 * that is replaced before it is taken counts as dropped.
 */
#include "FrameSlot.h"

#include <string.h>

namespace clientcore {

namespace {

// The source sample (row or column) under the centre of output sample i when
// size samples are reduced to kept: the one rule of both formats' reductions.
inline int NearestSource(int i, int size, int kept)
{
    // Reducing 8 samples to 4 picks sources 1, 3, 5 and 7: for i = 1 this is 3 * 8 / 8 = 3. The
    // product is taken in 64 bits because two large sizes can exceed an int.
    return int((int64_t(2 * i + 1) * size) / (2 * kept));
}

} // namespace

size_t FrameBytes(int format, int width, int height)
{
    if (width <= 0 || height <= 0)
        return 0;
    // A full-size Y plane is followed by two chroma planes of half width and height, rounded down:
    // 4x2 needs 8 + 2 * 2 = 12 bytes. Other formats count as 3 bytes a pixel without row padding.
    if (format == FRAME_I420)
        return size_t(width) * height + 2 * size_t(width / 2) * (height / 2);
    return size_t(width) * height * 3;
}

void FrameSlot::KeptSize(int width, int height, int *keptWidth, int *keptHeight) const
{
    // Width and height share one atomic value, so a single load cannot mix two settings. Zero, or
    // a size larger than the frame in either direction, keeps the frame's own size; frames are
    // never enlarged.
    const uint32_t size = m_nPictureSize.load();
    int ow = int(size >> 16), oh = int(size & 0xffff);
    if (ow <= 0 || oh <= 0 || ow > width || oh > height) {
        ow = width;
        oh = height;
    }
    *keptWidth = ow;
    *keptHeight = oh;
}

void FrameSlot::ReducePlane(const uint8_t *src, int width, int height, uint8_t *dst, int keptWidth, int keptHeight)
{
    // The column choice is the same for every row, so it is worked out once per plane.
    m_Columns.resize(size_t(keptWidth));
    for (int c = 0; c < keptWidth; c++)
        m_Columns[size_t(c)] = NearestSource(c, width, keptWidth);
    for (int r = 0; r < keptHeight; r++) {
        const uint8_t *row = src + size_t(NearestSource(r, height, keptHeight)) * width;
        uint8_t *out = dst + size_t(r) * keptWidth;
        for (int c = 0; c < keptWidth; c++)
            out[c] = row[m_Columns[size_t(c)]];
    }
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
    int ow, oh;
    KeptSize(width, height, &ow, &oh);
    b.keptWidth = ow;
    b.keptHeight = oh;
    if (format == FRAME_I420) {
        b.data.resize(FrameBytes(FRAME_I420, ow, oh));
        if (ow == width && oh == height) {
            memcpy(b.data.data(), frame, in);
        } else {
            const size_t y = size_t(width) * height, uv = size_t(width / 2) * (height / 2);
            uint8_t *out = b.data.data();
            ReducePlane(frame, width, height, out, ow, oh);
            // A kept size of one pixel in either direction has no chroma samples, so there is
            // nothing to reduce.
            if (ow / 2 > 0 && oh / 2 > 0) {
                const size_t keptUv = size_t(ow / 2) * (oh / 2);
                ReducePlane(frame + y, width / 2, height / 2, out + size_t(ow) * oh, ow / 2, oh / 2);
                ReducePlane(frame + y + uv, width / 2, height / 2, out + size_t(ow) * oh + keptUv, ow / 2, oh / 2);
            }
        }
    } else {
        b.data.resize(size_t(ow) * oh * 4);
        uint32_t *out = reinterpret_cast<uint32_t *>(b.data.data());
        // The byte offset of each output pixel's source pixel in a row.
        m_Columns.resize(size_t(ow));
        for (int c = 0; c < ow; c++)
            m_Columns[size_t(c)] = NearestSource(c, width, ow) * 3;
        for (int r = 0; r < oh; r++) {
            const int sr = NearestSource(r, height, oh);
            // The input's rows are stored bottom-up and the output's top-down: at height 1080
            // without reduction, output row 0 reads source row 1079.
            const uint8_t *src = frame + size_t(height - 1 - sr) * width * 3;
            uint32_t *dst = out + size_t(r) * ow;
            if (ow == width) {
                // Source bytes come as blue, green, red and are packed into one 32-bit value with
                // alpha set to opaque.
                for (int c = 0; c < ow; c++, src += 3)
                    dst[c] = 0xff000000u | uint32_t(src[2]) << 16 | uint32_t(src[1]) << 8 | src[0];
            } else {
                for (int c = 0; c < ow; c++) {
                    const uint8_t *px = src + m_Columns[size_t(c)];
                    dst[c] = 0xff000000u | uint32_t(px[2]) << 16 | uint32_t(px[1]) << 8 | px[0];
                }
            }
        }
    }
    const uint64_t sequence = m_nWritten.fetch_add(1) + 1;
    std::lock_guard<std::mutex> g(m_SwapLock);
    b.sequence = sequence;
    const int ready = m_nReady;
    m_nReady = m_nBack;
    m_nBack = ready;
    // The flag was still set, so the frame that just moved to the back was never taken and will be
    // overwritten.
    if (m_bFresh.exchange(true))
        m_nDropped++;
    m_bCleared = false;
    return true;
}

// The reference stays usable until the next Take, because Write swaps only the back and ready
// buffers. With nothing new it gives the same frame again.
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

void FrameSlot::SetPictureSize(int width, int height)
{
    const bool keep = width <= 0 || height <= 0 || width > 0xffff || height > 0xffff;
    // Packs the width into the high 16 bits, so 1280x720 becomes 0x050002D0. Sizes that do not fit
    // in 16 bits are stored as 0, which means no reduction.
    m_nPictureSize = keep ? 0u : uint32_t(width) << 16 | uint32_t(height);
}

void FrameSlot::Clear()
{
    std::lock_guard<std::mutex> g(m_SwapLock);
    // Take gives the empty frame until the next Write resets this. The waiting frame also loses
    // its fresh flag, so it is neither shown later nor counted as dropped.
    m_bCleared = true;
    m_bFresh = false;
}

} // namespace clientcore
