// The reader thread of a context: reads packets, hands them to the recorder,
// queues them for the decoder with back-pressure and key-frame discipline, and
// carries out seeks and steps.
#include "StreamContext.h"

#include <time.h>
#include <unistd.h>

#include "AviRecorder.h"
#include "CodecNumbers.h"

namespace camlink {

namespace {

constexpr int64_t kReadLimitMs = kEngineReadLimitMs;
constexpr int kLiveQueueLimit = 100;
constexpr int kFileQueueLimit = 10;
// A full queue's wait; the decoder's take, a seek and a close end it sooner.
constexpr int kIdleWaitMs = 500;

void SleepMs(int ms)
{
    usleep(useconds_t(ms) * 1000);
}

bool IsVideoKey(const StreamContext *ctx, const AVPacket *pkt)
{
    return pkt->stream_index == ctx->videoIndex && (pkt->flags & AV_PKT_FLAG_KEY);
}

// Finds the key frame at or before the step target, so the decoder can run from it
// up to the target. false when the reader must end.
bool SeekForStep(StreamContext *ctx, int64_t target, AVPacket *pkt)
{
    int flags = AVSEEK_FLAG_ANY;
    for (int tries = 0; tries < 100000 && ctx->bRun.load(); tries++) {
        ctx->io.Arm(kReadLimitMs);
        if (av_seek_frame(ctx->input, ctx->videoIndex, target, flags | AVSEEK_FLAG_BACKWARD) < 0)
            return true;
        int ret;
        while ((ret = av_read_frame(ctx->input, pkt)) >= 0) {
            if (pkt->stream_index == ctx->videoIndex)
                break;
            av_packet_unref(pkt);
        }
        if (ret < 0) {
            if (ctx->later)
                ContextLog(ctx, "av_read_frame error:%d in seekpos time-period:%ld, %s", ret,
                           long(time(nullptr) - ctx->lastReadTime), ctx->name);
            else
                EngineLog("av_read_frame error time-period:%d", int(time(nullptr) - ctx->lastReadTime));
            return true;
        }
        bool key = pkt->flags & AV_PKT_FLAG_KEY;
        int64_t ts = pkt->dts != AV_NOPTS_VALUE ? pkt->dts : pkt->pts;
        av_packet_unref(pkt);
        if (key) {
            av_seek_frame(ctx->input, ctx->videoIndex, target, flags | AVSEEK_FLAG_BACKWARD);
            return true;
        }
        // One below the picture found, so fine time bases do not walk tick by tick.
        int64_t below = ts != AV_NOPTS_VALUE && ts <= target ? ts - 1 : target - 1;
        if (target <= 1)
            return true;
        target = below < 1 ? 1 : below;
    }
    return true;
}

// Carries out a pending seek; false when the reader must end.
bool DoSeek(StreamContext *ctx, AVPacket *pkt)
{
    int target = ctx->seekTarget.load();
    if (target <= 0 || !ctx->input)
        return true;
    ClearDecodeQueue(ctx);
    int64_t seconds = int64_t(target) * ctx->timeBaseNum / ctx->timeBaseDen;
    if (seconds > ctx->duration) {
        if (ctx->later)
            ContextLog(ctx, "Seek error time-period:%ld", long(time(nullptr) - ctx->lastReadTime));
        else
            EngineLog("Seek error time-period:%d", int(time(nullptr) - ctx->lastReadTime));
        return false;
    }
    SleepMs(10);
    // The context's time base may be a normalised one; seek in the stream's own units.
    AVRational tb = ctx->input->streams[ctx->videoIndex]->time_base;
    int64_t ts = av_rescale_q(target, AVRational{int(ctx->timeBaseNum), int(ctx->timeBaseDen)}, tb);
    if (ctx->stepTarget.load() == 0) {
        ctx->io.Arm(kReadLimitMs);
        av_seek_frame(ctx->input, ctx->videoIndex, ts, AVSEEK_FLAG_BACKWARD);
    } else {
        SeekForStep(ctx, ts, pkt);
    }
    ctx->io.Disarm();
    ClearDecodeQueue(ctx); // what was queued while seeking is from before the target
    ctx->seekGeneration.fetch_add(1, std::memory_order_release);
    ctx->seekTarget = 0;
    return true;
}

// The later engine's network rate: video payload bytes over at least 3 s,
// measured after each successful read. The first measurement, at the first
// packet, yields 0; the first real value comes about 3 s later.
class NetRateMeter {
public:
    void OnPacket(StreamContext *ctx, const AVPacket *pkt)
    {
        const int64_t now = EngineNowMs();
        if (!started_) {
            started_ = true;
            ctx->netRate.store(0.0f);
            start_ = now;
            bytes_ = 0;
        } else if (now - start_ >= kPeriodMs) {
            ctx->netRate.store(float(double(bytes_) / double(now - start_) * 8.0));
            start_ = now;
            bytes_ = 0;
        }
        if (pkt->stream_index == ctx->videoIndex)
            bytes_ += pkt->size;
    }

private:
    static constexpr int64_t kPeriodMs = 3000;
    bool started_ = false;
    int64_t start_ = 0;
    int64_t bytes_ = 0;
};

} // namespace

void *ThreadFFmpegRun(void *arg)
{
    auto *ctx = static_cast<StreamContext *>(arg);
    AVPacket *pkt = av_packet_alloc();
    // A key frame queued by the size probe counts as the first one.
    bool keyQueued = GetDecodeQueueCount(ctx) > 0;
    bool waitKey = false;            // after a queue clear: drop up to a key frame
    int64_t measureStart = EngineNowMs();
    int measured = 0;
    NetRateMeter rate;
    const bool later = ctx->later != 0;

    while (pkt && ctx->bRun.load()) {
        const uint64_t seen = StreamEventCount(ctx);
        if (!DoSeek(ctx, pkt))
            break;
        if (later && ctx->paused.load() && ctx->stepTarget.load() == 0) {
            // A paused file reads nothing; a step still reads. Resume, a step
            // and a close wake this wait.
            WaitStreamEvent(ctx, seen, 50);
            continue;
        }
        int queued = GetDecodeQueueCount(ctx);
        if (ctx->fileMode.load()) {
            if (queued > kFileQueueLimit) {
                WaitDecodeRoom(ctx, kFileQueueLimit, kIdleWaitMs);
                continue;
            }
        } else if (queued > kLiveQueueLimit) {
            if (later)
                ContextLog(ctx, "GetAVPktListElmCount :%d", queued);
            ClearDecodeQueue(ctx);
            waitKey = true;
        }

        int ret;
        ctx->io.timedOut = 0;
        ctx->io.Arm(kReadLimitMs);
        if (ctx->httpMode) {
            ret = http_read_one_frame(ctx, pkt);
        } else {
            ret = av_read_frame(ctx->input, pkt);
        }
        ctx->io.Disarm();
        if (ctx->io.timedOut.exchange(0)) {
            // The source stayed silent for the whole read limit.
            av_packet_unref(pkt);
            ret = AVERROR(ETIMEDOUT);
        }
        if (ret < 0) {
            if (ctx->io.closing.load())
                break;
            if (later) {
                // The later engine ends at any read error, paused or not.
                const long period = long(time(nullptr) - ctx->lastReadTime);
                ContextLog(ctx, "av_read_frame error:%d time-period:%ld, %s", ret, period, ctx->name);
                ContextLog(ctx, "ThreadFFmpegRun av_read_frame error:%d time-period:%ld, url:%s ,bRun:%d ... ", ret,
                           period, ctx->name, ctx->bRun.load());
                break;
            }
            if (ctx->httpMode) {
                if (ctx->paused.load()) {
                    SleepMs(50);
                    continue;
                }
                EngineLog("http_read_one_frame error time-period:%d", int(time(nullptr) - ctx->lastReadTime));
                break;
            }
            EngineLog("av_read_frame error time-period:%d", int(time(nullptr) - ctx->lastReadTime));
            if (ctx->paused.load()) {
                SleepMs(50);
                continue;
            }
            break;
        }
        ctx->lastReadTime = time(nullptr);
        if (later)
            rate.OnPacket(ctx, pkt);

        ctx->recorder->OnPacket(pkt);

        bool enabled = ctx->decodeEnabled.load();
        if (!enabled && !later) {
            // Disabled decoding queues nothing and resumes at the next key frame.
            keyQueued = false;
        }
        bool isVideo = pkt->stream_index == ctx->videoIndex;
        if (waitKey && IsVideoKey(ctx, pkt))
            waitKey = false;
        if (waitKey && later)
            ContextLog(ctx, "free packet not iframe. is video? %d ***", isVideo ? 1 : 0);
        if (!waitKey) {
            // Later engine: once the first key frame is queued every packet is,
            // decoding on or off; the decoder frees what it does not decode.
            if (enabled && !keyQueued && IsVideoKey(ctx, pkt))
                keyQueued = true;
            if (keyQueued && (enabled || later))
                PushDecodePacket(ctx, pkt);
            // Frame-interval measure for pacing: MJPEG from FFmpeg is one packet per frame.
            if (isVideo && ctx->smoothMode.load() != 0 && ++measured >= 20) {
                int64_t now = EngineNowMs();
                ctx->frameInterval = int((now - measureStart + 20) / 40);
                measureStart = now;
                measured = 0;
            }
        }
        av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    if (later)
        ContextLog(ctx, "Play:%s ThreadFFmpegRun Finish, bRun:%d", ctx->name, ctx->bRun.load());
    else
        EngineLog("Play:%s ThreadFFmpegRun Finish", ctx->name);
    ctx->readerFinished.store(1, std::memory_order_release);
    WakeStreamThreads(ctx); // the decoder drains what is left
    return nullptr;
}

} // namespace camlink
