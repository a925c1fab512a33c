// Paints 24-bit bottom-up BGR frames of a fixed source size into a display
// sink, scaled to the destination size less 4 pixels in width and 3 in height.
#pragma once

#include <cstdint>
#include <mutex>

#include "CamlinkExport.h"
#include "DisplaySink.h"

namespace camlink {

// The 40-byte bitmap information header the displayer describes its source with.
struct DisplayBitmapHeader {
    uint32_t size;
    int32_t width;
    int32_t height;
    uint16_t planes;
    uint16_t bitCount;
    uint32_t compression;
    uint32_t sizeImage;
    int32_t xPelsPerMeter;
    int32_t yPelsPerMeter;
    uint32_t clrUsed;
    uint32_t clrImportant;
};
static_assert(sizeof(DisplayBitmapHeader) == 40, "bitmap header is 40 bytes");

class CAMLINK_API CVideoDisplayer {
public:
    CVideoDisplayer();
    ~CVideoDisplayer();
    CVideoDisplayer(const CVideoDisplayer &) = delete;
    CVideoDisplayer &operator=(const CVideoDisplayer &) = delete;

    // Stops a running display first. sink may be NULL (nothing is drawn). 0.
    int Start(CDisplaySink *sink, int dstWidth, int dstHeight, int srcWidth, int srcHeight);
    // bits: a bottom-up BGR24 picture of the source size given to Start (width and
    // height are not used). 0; -1 when not started.
    int DisplayVideoBuffer(unsigned char *bits, int width, int height);
    // 0; -1 when not started.
    int Stop();

    bool IsStarted() const { return started_ != 0; }
    const DisplayBitmapHeader *Header() const { return header_; }

private:
    std::mutex lock_; // Start/Stop on the owner's thread, drawing on the decoder thread
    int started_ = 0;
    int dstWidth_ = 0, dstHeight_ = 0;
    int srcWidth_ = 0, srcHeight_ = 0;
    DisplayBitmapHeader *header_ = nullptr;
    CDisplaySink *sink_ = nullptr;
    bool drawing_ = false; // the sink accepted Begin
};

} // namespace camlink
