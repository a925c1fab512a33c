/*
 * Draws pictures on a display sink between its Begin and End, with one lock over start, draw and
 * stop so that the sink is never ended in the middle of a draw.
 */
#include "VideoDisplayer.h"

namespace camlink {

CVideoDisplayer::CVideoDisplayer() = default;

CVideoDisplayer::~CVideoDisplayer()
{
    Stop();
}

int CVideoDisplayer::Start(CDisplaySink *sink, int dstWidth, int dstHeight, int srcWidth, int srcHeight)
{
    // Must precede the lock, because Stop takes the same non-recursive mutex.
    Stop();
    std::lock_guard<std::mutex> g(lock_);
    sink_ = sink;
    dstWidth_ = dstWidth;
    dstHeight_ = dstHeight;
    srcWidth_ = srcWidth;
    srcHeight_ = srcHeight;
    header_ = new DisplayBitmapHeader{};
    header_->size = 40;
    header_->width = srcWidth;
    header_->height = srcHeight;
    header_->planes = 1;
    header_->bitCount = 24;
    // If Begin refuses, Start still returns 0 and later pictures are accepted without being drawn.
    drawing_ = sink_ && sink_->Begin(srcWidth, srcHeight);
    started_ = 1;
    return 0;
}

int CVideoDisplayer::DisplayVideoBuffer(unsigned char *bits, int, int)
{
    std::lock_guard<std::mutex> g(lock_);
    if (!started_)
        return -1;
    // The source size is the one given to Start, not the caller's arguments; a 640x480 target is
    // drawn as 636x477.
    if (drawing_ && bits)
        sink_->Draw(bits, srcWidth_, srcHeight_, 0, 0, dstWidth_ - 4, dstHeight_ - 3);
    return 0;
}

int CVideoDisplayer::Stop()
{
    std::lock_guard<std::mutex> g(lock_);
    if (!started_)
        return -1;
    if (drawing_)
        sink_->End();
    drawing_ = false;
    sink_ = nullptr;
    delete header_;
    header_ = nullptr;
    started_ = 0;
    return 0;
}

} // namespace camlink
