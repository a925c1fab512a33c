/*
 * Converts each decoded picture into one reused buffer, as packed I420 or as bottom-up BGR24.
 * Planar 4:2:0 input is copied directly when I420 is wanted; everything else goes through a cached
 * swscale context that is rebuilt when size or format changes.
 */
#include "FrameConverter.h"

extern "C" {
#include <libswscale/swscale.h>
}

#include <cstring>

namespace camlink {

FrameConverter::FrameConverter(int outputMode) : mode_(outputMode) {}

FrameConverter::~FrameConverter()
{
    sws_freeContext(sws_);
}

int FrameConverter::BufferSize(int outputMode, int width, int height)
{
    // Chroma sides round down: 5x3 takes 15 + 2 * (2 * 1) = 19 bytes.
    if (outputMode == 1)
        return width * height + 2 * ((width / 2) * (height / 2));
    return width * height * 3;
}

const uint8_t *FrameConverter::Convert(const AVFrame *frame)
{
    const int w = frame->width, h = frame->height;
    if (w <= 0 || h <= 0)
        return nullptr;
    // Resizing can move the storage, so base is taken only afterwards, and a pointer from an
    // earlier call may no longer hold.
    buffer_.resize(size_t(BufferSize(mode_, w, h)));
    auto fmt = AVPixelFormat(frame->format);
    uint8_t *base = buffer_.data();
    if (mode_ == 1) {
        const int cw = w / 2, ch = h / 2;
        uint8_t *planes[3] = {base, base + w * h, base + w * h + cw * ch};
        int strides[3] = {w, cw, cw};
        if (fmt == AV_PIX_FMT_YUV420P || fmt == AV_PIX_FMT_YUVJ420P) {
            // Copied row by row because linesize may include padding beyond the picture width.
            for (int y = 0; y < h; y++)
                memcpy(planes[0] + y * w, frame->data[0] + y * frame->linesize[0], size_t(w));
            for (int p = 1; p < 3; p++) {
                for (int y = 0; y < ch; y++)
                    memcpy(planes[p] + y * cw, frame->data[p] + y * frame->linesize[p], size_t(cw));
            }
            return base;
        }
        // This call may free the old context and return another, so its result has to replace
        // sws_.
        sws_ = sws_getCachedContext(sws_, w, h, fmt, w, h, AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr,
                                    nullptr);
        if (!sws_)
            return nullptr;
        // An odd size has chroma planes of (w+1)/2 in swscale's view; write into a
        // padded scratch and keep the packed w/2 layout the callers expect.
        if ((w | h) & 1) {
            // For 5x3 the scratch chroma planes are 3x2, and the copy below keeps 2x1 of each.
            const int sw = (w + 1) / 2, sh = (h + 1) / 2;
            std::vector<uint8_t> scratch(size_t(w * h + 2 * sw * sh));
            uint8_t *sp[3] = {scratch.data(), scratch.data() + w * h, scratch.data() + w * h + sw * sh};
            int ss[3] = {w, sw, sw};
            sws_scale(sws_, frame->data, frame->linesize, 0, h, sp, ss);
            memcpy(planes[0], sp[0], size_t(w * h));
            for (int p = 1; p < 3; p++) {
                for (int y = 0; y < ch; y++)
                    memcpy(planes[p] + y * cw, sp[p] + y * sw, size_t(cw));
            }
            return base;
        }
        sws_scale(sws_, frame->data, frame->linesize, 0, h, planes, strides);
        return base;
    }
    sws_ = sws_getCachedContext(sws_, w, h, fmt, w, h, AV_PIX_FMT_BGR24, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!sws_)
        return nullptr;
    // Bottom row first: start at the last row and walk upwards.
    uint8_t *dst[1] = {base + size_t(h - 1) * size_t(w) * 3};
    // The negative stride does the flip: 640x480 starts at byte 479 * 1920 = 919680 and steps back
    // 1920 bytes a row.
    int dstStride[1] = {-w * 3};
    sws_scale(sws_, frame->data, frame->linesize, 0, h, dst, dstStride);
    return base;
}

} // namespace camlink
