// A video tile's frame slot: three buffers between one writer (the camera
// library's decoder thread, which copies each frame in) and one reader (the
// painter on the UI thread, which takes the newest). Neither waits for the
// other beyond a swap of two indices; a frame replaced before it was taken
// counts as dropped.
//
// I420 frames are kept as planes (Y, then U and V of (w/2) x (h/2), as the
// library packs them for odd sizes too); bottom-up BGR24 frames are converted
// once, here, to top-down 32-bit RGB (0xffRRGGBB words), which a painter draws
// without converting. With a picture size set (the display rectangle of a
// tile drawn unzoomed) a larger frame of either format is reduced to it in
// the same pass, nearest pixel as an unsmoothed scaled draw picks it, so the
// painter copies or uploads the picture instead of a full frame at every
// paint, and the decoder threads, not the UI thread, pay for the reduction.
#ifndef CLIENTCORE_FRAMESLOT_H
#define CLIENTCORE_FRAMESLOT_H

#include <stdint.h>

#include <atomic>
#include <mutex>
#include <vector>

namespace clientcore {

enum {
    FRAME_BGR24 = 0,   // bottom-up BGR24 in, top-down RGB32 kept
    FRAME_I420 = 1,
};

struct SlotFrame {
    int format = FRAME_I420;
    int width = 0;
    int height = 0;
    int keptWidth = 0, keptHeight = 0;   // the picture kept, at most width x height
    uint64_t sequence = 0;             // 0: no frame
    std::vector<uint8_t> data;

    bool Empty() const { return sequence == 0; }
    // I420 planes of keptWidth x keptHeight (chroma halved, rounded down).
    const uint8_t *Y() const { return data.data(); }
    const uint8_t *U() const { return data.data() + size_t(keptWidth) * keptHeight; }
    const uint8_t *V() const { return U() + size_t(keptWidth / 2) * (keptHeight / 2); }
    // RGB32: rows of keptWidth words, top row first.
    const uint32_t *Rgb() const { return reinterpret_cast<const uint32_t *>(data.data()); }
};

// Bytes of a frame of this format as the library hands it over.
size_t FrameBytes(int format, int width, int height);

class FrameSlot {
public:
    FrameSlot() = default;
    FrameSlot(const FrameSlot &) = delete;
    FrameSlot &operator=(const FrameSlot &) = delete;

    // Called on the decoder thread. Refuses (false) a size of 0 or less.
    bool Write(const uint8_t *frame, int width, int height, int format);
    // Called on the UI thread: the newest frame, kept until the next Take; an
    // empty frame before the first Write or after Clear.
    const SlotFrame &Take();
    // The frame Take gave last (UI thread).
    const SlotFrame &Current() const { return *m_pCurrent; }
    // A frame written and not yet taken.
    bool HasNew() const { return m_bFresh.load(); }
    // Forgets every frame (any thread): the next Take is empty until a new
    // Write. The buffers themselves stay, as the reader may still be painting
    // the one it took.
    void Clear();

    // The size pictures are reduced to (any thread; read at the next Write);
    // 0 x 0 keeps them at the frame's size.
    void SetPictureSize(int width, int height);

    uint64_t Written() const { return m_nWritten.load(); }
    uint64_t Dropped() const { return m_nDropped.load(); }

private:
    // The picture size for a frame of width x height: never larger.
    void KeptSize(int width, int height, int *keptWidth, int *keptHeight) const;
    // Nearest-pixel reduction of one plane of one-byte samples.
    void ReducePlane(const uint8_t *src, int width, int height, uint8_t *dst, int keptWidth, int keptHeight);

    std::mutex m_SwapLock;               // guards the three indices and the fresh flag's change
    SlotFrame m_Buffers[3];
    int m_nFront = 0;                    // the reader's
    int m_nReady = 1;                    // the newest complete frame
    int m_nBack = 2;                     // the writer's
    std::atomic<bool> m_bFresh{false};
    bool m_bCleared = true;              // under m_SwapLock
    const SlotFrame *m_pCurrent = &m_Empty;   // the reader's
    SlotFrame m_Empty;
    std::atomic<uint32_t> m_nPictureSize{0};   // width << 16 | height
    std::vector<int> m_Columns;          // the writer's: source offset of each output column
    std::atomic<uint64_t> m_nWritten{0};
    std::atomic<uint64_t> m_nDropped{0};
};

} // namespace clientcore

#endif
