/*
 * Runs the life of a video session: VideoInit creates the stream context, VideoFree detaches and
 * destroys it, and the calls between reach it through WithContext. Pictures, sound and data travel
 * the other way, through the Forward methods to the owner. For smooth live playback the decoder
 * waits in WaitPacingSignal, and SendVideoCond, called as a periodic tick, releases it at a pace
 * adjusted to the queue length.
 */
#include "VideoSession.h"

#include "StreamContext.h"

namespace camlink {

int VideoSessionOwner::DoVideoBuffer(CVideoSession *, unsigned char *, int, int)
{
    return 0;
}

int VideoSessionOwner::DoAudioBuffer(CVideoSession *, unsigned short *, int, int)
{
    return 0;
}

int VideoSessionOwner::DoDataBuffer(CVideoSession *, unsigned char *)
{
    return 0;
}

CVideoSession::CVideoSession()
{
    InitFFmpegLibrary();
    pacingSignal_ = cv_signal_create();
    pacingMutex_ = cv_mutex_create();
}

CVideoSession::~CVideoSession()
{
    // VideoFree must have run by now, since a live decoder may be waiting on this signal and
    // mutex.
    cv_signal_destroy(pacingSignal_);
    cv_mutex_destroy(pacingMutex_);
}

int CVideoSession::DoVideoBuffer(unsigned char *, int, int)
{
    return 0;
}

int CVideoSession::DoAudioBuffer(unsigned short *, int, int)
{
    return 0;
}

int CVideoSession::DoDataBuffer(unsigned char *)
{
    return 0;
}

// The owner's own answer is dropped: 0 means it was called, -1 that there is no owner, as after
// VideoFree.
int CVideoSession::ForwardVideoBuffer(unsigned char *picture, int width, int height)
{
    VideoSessionOwner *o = Owner();
    if (!o)
        return -1;
    o->DoVideoBuffer(this, picture, width, height);
    return 0;
}

int CVideoSession::ForwardAudioBuffer(unsigned short *pcm, int sampleCount, int sampleRate)
{
    VideoSessionOwner *o = Owner();
    if (!o)
        return -1;
    o->DoAudioBuffer(this, pcm, sampleCount, sampleRate);
    return 0;
}

int CVideoSession::ForwardDataBuffer(unsigned char *data)
{
    VideoSessionOwner *o = Owner();
    if (!o)
        return -1;
    o->DoDataBuffer(this, data);
    return 0;
}

int CVideoSession::VideoInit(VideoSessionOwner *owner, const char *url, int outputMode)
{
    if (open_.load() || context_ || !url || closing_.load())
        return -1;
    StreamContext *ctx;
    // The later form has no P2P cameras.
    if (p2pCamera_ && form_.load() == InterfaceForm::Earlier)
        ctx = P2PContextCreate(this, p2pCamera_, outputMode, WaitVideoPacing, smooth_.load());
    else
        ctx = FFMpegContextCreate(this, url, outputMode, WaitVideoPacing, smooth_.load());
    if (!ctx)
        return -1;
    // File mode makes the reader wait when its queue is full, where a live stream clears the queue
    // and drops packets up to the next key frame. The wake lets threads already waiting see the
    // new flags.
    if (fileSession_) {
        ctx->decodeEnabled = 1;
        ctx->fileMode = 1;
        WakeStreamThreads(ctx);
    }
    tickCounter_ = 0;
    bias_ = 0;
    owner_.store(owner, std::memory_order_release);
    {
        std::lock_guard<std::mutex> g(contextLock_);
        context_ = ctx;
    }
    open_ = 1;
    return 0;
}

int CVideoSession::VideoFree()
{
    // Cleared before the wake below, so that a decoder released from its pacing wait does not
    // start another one.
    open_ = 0;
    owner_.store(nullptr, std::memory_order_release);
    StreamContext *ctx;
    {
        std::lock_guard<std::mutex> g(contextLock_);
        ctx = context_;
        context_ = nullptr;
    }
    cv_signal_send(pacingSignal_); // a decoder waiting for its pacing tick wakes
    cv_debug_print("~~~~~~~~~~~~~~~~~~VideoFree Destroy~~~~~~~~~~~~~~\n");
    // Destroyed after contextLock_ is released. A repeated VideoFree finds a null context and
    // destroys nothing.
    if (ctx)
        FFMpegContextDestroy(ctx);
    return 0;
}

int CVideoSession::GetVideoWidth()
{
    return WithContext([](StreamContext *c) { return c->width.load(); });
}

int CVideoSession::GetVideoHeight()
{
    return WithContext([](StreamContext *c) { return c->height.load(); });
}

int CVideoSession::SetDecodeEnbale(int enable)
{
    return WithContext([enable](StreamContext *c) {
        c->decodeEnabled = enable ? 1 : 0;
        WakeStreamThreads(c);
        return 0;
    });
}

int CVideoSession::SetSmoothStream(int mode)
{
    // Kept in the session too, so a mode set before VideoInit is handed to the context created
    // there.
    smooth_ = mode;
    return WithContext([mode](StreamContext *c) {
        c->smoothMode = mode;
        return 0;
    });
}

int CVideoSession::SendVideoCond()
{
    return WithContext([this](StreamContext *c) {
        int mode = c->smoothMode.load();
        if (fileSession_ || mode == 0 || !c->decodeEnabled.load())
            return 0;
        int q = GetDecodeQueueCount(c);
        tickCounter_++;
        // With frameInterval 20 and bias_ 0 the twentieth tick signals. If the queue then holds 12
        // packets in mode 1, bias_ drops to -1 and the next signal comes after 19 ticks.
        if (tickCounter_ < c->frameInterval.load() + bias_)
            return 0;
        // Mode 2 aims at 10 to 20 queued packets, other modes at 5 to 10. Outside that band bias_
        // moves one tick per signal, shortening the interval for a long queue and stretching it
        // for a short one; inside it returns to 0.
        const int high = mode == 2 ? 20 : 10, low = mode == 2 ? 10 : 5;
        if (q > high)
            bias_--;
        else if (q >= low)
            bias_ = 0;
        else
            bias_++;
        cv_signal_send(pacingSignal_);
        tickCounter_ = 0;
        return 0;
    });
}

int CVideoSession::PbPause()
{
    return WithContext([](StreamContext *c) {
        c->paused = 1;
        WakeStreamThreads(c);
        return 0;
    });
}

int CVideoSession::PbResume()
{
    return WithContext([](StreamContext *c) {
        c->paused = 0;
        WakeStreamThreads(c);
        return 0;
    });
}

int CVideoSession::GetFrequency()
{
    // Integer division drops the fraction: 30000/1001 gives 29.
    return WithContext([](StreamContext *c) { return int(c->timeBaseDen / c->timeBaseNum); });
}

int CVideoSession::GetVideoCodec()
{
    return WithContext([](StreamContext *c) { return c->videoCodec; });
}

int CVideoSession::GetDecodeEnbale()
{
    int r = WithContext([](StreamContext *c) { return c->decodeEnabled.load(); });
    return r < 0 ? 0 : r;
}

int CVideoSession::GetAudioCodec()
{
    return WithContext([](StreamContext *c) { return c->audioCodec; });
}

int CVideoSession::GetAudioSampleRate()
{
    return WithContext([](StreamContext *c) { return c->audioSampleRate.load(); });
}

void CVideoSession::WaitPacingSignal(int ms)
{
    // SendVideoCond sends no ticks for file sessions, so a wait here would only run into its
    // timeout.
    if (fileSession_)
        return;
    cv_mutex_lock(pacingMutex_);
    // Unlocked whatever the wait answered: a failed wait has taken the mutex back
    // too, and a mutex left held would be destroyed locked.
    cv_signal_wait(pacingSignal_, pacingMutex_, ms);
    cv_mutex_unlock(pacingMutex_);
}

// ---- engine side --------------------------------------------------------------

int WaitVideoPacing(StreamContext *ctx)
{
    // The one-second limit keeps the decoder moving when no tick arrives; with no owner session,
    // or one that is closed, it does not wait at all.
    CVideoSession *s = ctx->owner.load();
    if (s && s->IsOpen())
        s->WaitPacingSignal(1000);
    return 0;
}

} // namespace camlink
