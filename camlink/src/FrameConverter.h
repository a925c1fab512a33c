// Turns a decoded picture into the layout a session delivers: output mode 1 is
// I420 (Y, U, V planes packed, w*h*3/2 bytes), any other mode BGR24 stored bottom
// row first (w*3 bytes a row). yuv420p/yuvj420p pictures are copied plane by
// plane for I420; every other format, and BGR24 always, goes through swscale.
// Owned by one decoder thread; buffers are kept and resized only on a size change.
#pragma once

extern "C" {
#include <libavutil/frame.h>
}

#include <cstdint>
#include <vector>

struct SwsContext;

namespace camlink {

class FrameConverter {
public:
    explicit FrameConverter(int outputMode);
    ~FrameConverter();
    FrameConverter(const FrameConverter &) = delete;
    FrameConverter &operator=(const FrameConverter &) = delete;

    // Converts frame; the result stays valid until the next call. NULL when the
    // picture has no size or the scaler cannot be made for its format.
    const uint8_t *Convert(const AVFrame *frame);
    int size() const { return int(buffer_.size()); }

    static int BufferSize(int outputMode, int width, int height);

private:
    int mode_;
    std::vector<uint8_t> buffer_;
    SwsContext *sws_ = nullptr;
};

} // namespace camlink
