// Opening and closing a source, the packet queues, seek and step, and the
// recorder calls of a context.
#include "StreamContext.h"

extern "C" {
#include <libavutil/dict.h>
}

#include <time.h>

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "AviRecorder.h"
#include "CodecNumbers.h"
#include "RtspUrlOptions.h"
#include "UrlRedact.h"
#include "DebugLog.h"
#include "VideoSession.h"

namespace camlink {

namespace {

// Blocking FFmpeg calls end at their limits (StreamContext.h); a close
// interrupts them at once whatever the limit.
constexpr int64_t kOpenLimitMs = kEngineOpenLimitMs;
// FFmpeg's own socket limit stays above ours, so the read limit decides.
constexpr const char *kSocketTimeoutUs = "8000000";
constexpr int kProbePackets = 200;

void EmptyLogCallback(void *, int, const char *, va_list) {}

// FFmpeg's own lines reach the debug output only with the user information of
// any URL in them removed.
void RedactingLogCallback(void *avcl, int level, const char *fmt, va_list vl)
{
    if (level > av_log_get_level())
        return;
    char line[1024];
    static int printPrefix = 1; // FFmpeg's continuation state; lines rarely interleave
    av_log_format_line2(avcl, level, fmt, vl, line, sizeof line, &printPrefix);
    std::string text = RedactText(line);
    fputs(text.c_str(), stderr);
}

bool IsRtspUrl(const char *url)
{
    return strstr(url, "rtsp://") != nullptr;
}

// Decodes video packets until one yields a picture, whose size becomes the
// context's. A key frame that gave the first picture is queued so it is also the
// first one delivered (not for MJPEG, whose every packet is a picture); the
// later engine frees every packet it reads here.
void ProbeVideoSize(StreamContext *ctx)
{
    AVPacket *pkt = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    if (!pkt || !frame) {
        av_packet_free(&pkt);
        av_frame_free(&frame);
        return;
    }
    ctx->io.Arm(kOpenLimitMs);
    for (int i = 0; i < kProbePackets; i++) {
        if (av_read_frame(ctx->input, pkt) < 0)
            break;
        bool got = false;
        if (pkt->stream_index == ctx->videoIndex && avcodec_send_packet(ctx->videoDecoder, pkt) >= 0 &&
            avcodec_receive_frame(ctx->videoDecoder, frame) >= 0) {
            got = true;
            ctx->width = frame->width;
            ctx->height = frame->height;
            if (!ctx->later && (pkt->flags & AV_PKT_FLAG_KEY) && ctx->videoCodec != mediacore::kCodecMjpeg) {
                // The decoder has seen this packet; start it afresh so the copy decodes cleanly.
                avcodec_flush_buffers(ctx->videoDecoder);
                PushDecodePacket(ctx, pkt);
            } else {
                avcodec_flush_buffers(ctx->videoDecoder);
            }
        }
        av_packet_unref(pkt);
        if (got)
            break;
    }
    ctx->io.Disarm();
    av_frame_free(&frame);
    av_packet_free(&pkt);
}

void NormaliseTimeBase(StreamContext *ctx, AVRational tb)
{
    ctx->timeBaseDen = tb.den;
    ctx->timeBaseNum = tb.num < 1 ? 1 : tb.num;
    if (ctx->timeBaseDen < 1 || ctx->timeBaseDen > 30000) {
        ctx->timeBaseDen = 24;
        ctx->timeBaseNum = 1;
    }
}

// A live source decodes with slice threads only: frame threads hold back one
// picture per thread (16 on a large machine, over half a second at 25 fps)
// before the first comes out, which the size probe and the viewer wait out.
AVCodecContext *OpenDecoder(AVStream *stream, bool threads, bool live)
{
    const AVCodec *codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec)
        return nullptr;
    AVCodecContext *dec = avcodec_alloc_context3(codec);
    if (!dec)
        return nullptr;
    if (avcodec_parameters_to_context(dec, stream->codecpar) < 0) {
        avcodec_free_context(&dec);
        return nullptr;
    }
    dec->pkt_timebase = stream->time_base;
    if (live)
        dec->thread_type = FF_THREAD_SLICE;
    AVDictionary *opts = nullptr;
    if (threads)
        av_dict_set(&opts, "threads", "auto", 0);
    int ret = avcodec_open2(dec, codec, &opts);
    av_dict_free(&opts);
    if (ret < 0)
        avcodec_free_context(&dec);
    return dec;
}

} // namespace

bool AdoptBuiltAudio(StreamContext *ctx, int codecNumber, int built, AVCodecParameters *par)
{
    if (built != 0 || !(ctx->audioDecoder = OpenDecoderFromParameters(codecNumber, par, 1))) {
        avcodec_parameters_free(&par);
        return false;
    }
    ctx->audioParams = par;
    ctx->audioIndex = 1;
    ctx->audioCodec = codecNumber;
    ctx->audioSampleRate = par->sample_rate;
    ctx->audioTimeBase = AVRational{1, par->sample_rate};
    ctx->audioIsAdts = codecNumber == mediacore::kCodecAac;
    return true;
}

AVCodecContext *OpenDecoderFromParameters(int codecNumber, const AVCodecParameters *par, int threads)
{
    const AVCodec *codec = avcodec_find_decoder(mediacore::AvCodecFromNumber(codecNumber));
    if (!codec)
        return nullptr;
    AVCodecContext *dec = avcodec_alloc_context3(codec);
    if (!dec)
        return nullptr;
    if (par && avcodec_parameters_to_context(dec, par) < 0) {
        avcodec_free_context(&dec);
        return nullptr;
    }
    AVDictionary *opts = nullptr;
    if (threads == 0)
        av_dict_set(&opts, "threads", "auto", 0);
    else
        dec->thread_count = threads;
    int ret = avcodec_open2(dec, codec, &opts);
    av_dict_free(&opts);
    if (ret < 0)
        avcodec_free_context(&dec);
    return dec;
}

void EngineLog(const char *format, ...)
{
    char line[1024];
    va_list ap;
    va_start(ap, format);
    vsnprintf(line, sizeof line, format, ap);
    va_end(ap);
    cv_debug_print("%s", line);
}

void ContextLog(const StreamContext *ctx, const char *format, ...)
{
    char line[1024];
    va_list ap;
    va_start(ap, format);
    vsnprintf(line, sizeof line, format, ap);
    va_end(ap);
    if (ctx && ctx->later)
        WriteDebugLog("%s", line);
    else
        cv_debug_print("%s", line);
}

// FFmpeg 5.1 registers its formats and codecs itself and has no lock manager;
// what is left is networking and the log callback. The recorder's process-wide
// mutex lives with the recorder (AviRecorder.cpp).
void InitFFmpegLibrary()
{
    static std::once_flag once;
    std::call_once(once, [] {
        avformat_network_init();
        av_log_set_callback(cv_debug_enabled() ? RedactingLogCallback : EmptyLogCallback);
    });
}

// ---- queues -------------------------------------------------------------------

int PushDecodePacket(StreamContext *ctx, const AVPacket *packet)
{
    QueuedPacket *node = mediacore::QueuedPacketFromAv(packet);
    if (!node)
        return -1;
    int ret;
    {
        std::lock_guard<std::mutex> g(ctx->decodeQueueLock);
        ret = cv_list_insert(&ctx->decodeQueue, node, -1);
        if (ret >= 0)
            ctx->queueEvents.fetch_add(1, std::memory_order_relaxed);
    }
    if (ret < 0) {
        FreePacketNode(node);
        return -1;
    }
    ctx->queueChanged.notify_all();
    return 0;
}

QueuedPacket *PopDecodePacket(StreamContext *ctx)
{
    QueuedPacket *node;
    {
        std::lock_guard<std::mutex> g(ctx->decodeQueueLock);
        node = static_cast<QueuedPacket *>(cv_list_get(&ctx->decodeQueue, 0));
        if (!node)
            return nullptr;
        cv_list_remove(&ctx->decodeQueue, 0);
        ctx->queueEvents.fetch_add(1, std::memory_order_relaxed);
    }
    // A file reader may wait for room; with no waiter this costs no system call.
    ctx->queueChanged.notify_all();
    return node;
}

int GetDecodeQueueCount(StreamContext *ctx)
{
    std::lock_guard<std::mutex> g(ctx->decodeQueueLock);
    return cv_list_count(&ctx->decodeQueue);
}

void ClearDecodeQueue(StreamContext *ctx)
{
    std::lock_guard<std::mutex> g(ctx->decodeQueueLock);
    while (cv_list_count(&ctx->decodeQueue) > 0) {
        auto *node = static_cast<QueuedPacket *>(cv_list_get(&ctx->decodeQueue, 0));
        cv_list_remove(&ctx->decodeQueue, 0);
        FreePacketNode(node);
    }
}

void WakeStreamThreads(StreamContext *ctx)
{
    {
        // Taken even though the count is atomic: a thread between its look at
        // the state and its wait holds the lock, so this cannot slip in between.
        std::lock_guard<std::mutex> g(ctx->decodeQueueLock);
        ctx->queueEvents.fetch_add(1, std::memory_order_relaxed);
    }
    ctx->queueChanged.notify_all();
}

uint64_t StreamEventCount(StreamContext *ctx)
{
    return ctx->queueEvents.load(std::memory_order_acquire);
}

void WaitStreamEvent(StreamContext *ctx, uint64_t seen, int ms)
{
    std::unique_lock<std::mutex> g(ctx->decodeQueueLock);
    ctx->queueChanged.wait_for(g, std::chrono::milliseconds(ms),
                               [&] { return ctx->queueEvents.load(std::memory_order_relaxed) != seen; });
}

void WaitDecodeRoom(StreamContext *ctx, int limit, int ms)
{
    std::unique_lock<std::mutex> g(ctx->decodeQueueLock);
    ctx->queueChanged.wait_for(g, std::chrono::milliseconds(ms), [&] {
        return cv_list_count(&ctx->decodeQueue) <= limit || ctx->seekTarget.load() > 0 || !ctx->bRun.load() ||
               ctx->io.closing.load();
    });
}

int PushPreSavePacket(StreamContext *ctx, const AVPacket *packet)
{
    ctx->recorder->PushPreSavePacket(packet);
    return 0;
}

QueuedPacket *PopPreSavePacket(StreamContext *ctx)
{
    // The list keeps FFmpeg's references (no copy per packet read); a packet taken
    // out leaves as a queue node like those of DecodeQueue.
    AVPacket *packet = ctx->recorder->PopPreSavePacket();
    if (!packet)
        return nullptr;
    QueuedPacket *node = mediacore::QueuedPacketFromAv(packet);
    av_packet_free(&packet);
    return node;
}

// ---- seek and step ------------------------------------------------------------

int SetPreSaveSeconds(StreamContext *ctx, int seconds)
{
    ctx->recorder->SetPreSaveSeconds(seconds < 0 ? 0 : seconds);
    return 0;
}

int SeekToSeconds(StreamContext *ctx, int seconds)
{
    if (ctx->duration < 5)
        return 0;
    if (ctx->later) {
        // The client's time bars move in 5 s steps.
        seconds -= seconds % 5;
        if (seconds < 5)
            seconds = 5;
    }
    ctx->seekTarget = int(int64_t(seconds) * ctx->timeBaseDen / ctx->timeBaseNum);
    WakeStreamThreads(ctx); // a file reader waiting for room seeks at once
    return seconds;
}

static int StepTo(StreamContext *ctx, int step, int stepInSeconds, bool forward)
{
    if (ctx->stepTarget.load() != 0)
        return -1;
    int current = ctx->currentVideoTs.load();
    int64_t units = stepInSeconds ? int64_t(step) * ctx->timeBaseDen / ctx->timeBaseNum : step;
    int64_t target;
    // The later engine bounds neither: a target past the end ends the reader
    // (the seek error), one at 0 or below seeks nothing.
    if (forward) {
        target = current + units;
        int64_t end = ctx->duration * ctx->timeBaseDen / ctx->timeBaseNum;
        if (!ctx->later && ctx->duration > 0 && target > end)
            target = end;
        ContextLog(ctx, "Next Step aaaaaaaaaaaaaaaaaaaaaaaaaaaa:%d", current);
    } else {
        target = current - units;
        if (!ctx->later && target < 1)
            target = 1;
        ContextLog(ctx, "Last Step aaaaaaaaaaaaaaaaaaaaaaaaaaaa:%d", current);
        if (target <= 0)
            return 1;
    }
    ctx->stepTarget = int(target);
    ctx->seekTarget = int(target);
    WakeStreamThreads(ctx);
    return 1;
}

int StepForward(StreamContext *ctx, int step, int stepInSeconds)
{
    return StepTo(ctx, step, stepInSeconds, true);
}

int StepBackward(StreamContext *ctx, int step, int stepInSeconds)
{
    return StepTo(ctx, step, stepInSeconds, false);
}

// ---- recorder -----------------------------------------------------------------

int FFMpegStartSaveAvi(StreamContext *ctx, const char *path)
{
    if (!ctx || !path || ctx->videoIndex < 0)
        return -1;
    // The parameters copied (or, without a demuxer, built) at open.
    const AVCodecParameters *video = ctx->videoParams;
    if (!video && ctx->input)
        video = ctx->input->streams[ctx->videoIndex]->codecpar;
    if (!video)
        return -1;
    AviRecorderSource src;
    src.videoIndex = ctx->videoIndex;
    src.videoParams = video;
    src.videoTimeBase = ctx->videoTimeBase;
    src.width = ctx->width;
    src.height = ctx->height;
    if (ctx->audioIndex >= 0) {
        const AVCodecParameters *audio = ctx->audioParams;
        if (!audio && ctx->input)
            audio = ctx->input->streams[ctx->audioIndex]->codecpar;
        if (audio) {
            src.audioIndex = ctx->audioIndex;
            src.audioParams = audio;
            src.audioTimeBase = ctx->audioTimeBase;
        }
    }
    src.audioSampleRate = ctx->audioSampleRate;
    src.dataIndex = ctx->dataIndex;
    src.logTag = ctx->p2pCamera ? "P2p" : "Rtsp";
    return ctx->recorder->Start(src, path);
}

int FFMpegStopSaveAvi(StreamContext *ctx)
{
    if (!ctx || !ctx->recorder)
        return -1;
    return ctx->recorder->Stop();
}

int GetSaveAviDurationSec(StreamContext *ctx)
{
    return ctx && ctx->recorder ? ctx->recorder->GetSaveAviDurationSec() : 0;
}

// ---- open and close -----------------------------------------------------------

StreamContext *FFMpegContextCreate(CVideoSession *owner, const char *url, int outputMode, PacingWaitFunc pacingWait,
                                   int smoothMode)
{
    if (!url || !*url)
        return nullptr;
    auto *ctx = new (std::nothrow) StreamContext;
    if (!ctx)
        return nullptr;
    ctx->recorder = new (std::nothrow) CAviRecorder;
    if (!ctx->recorder) {
        ReleaseContext(ctx);
        return nullptr;
    }
    std::string logName = RedactUrl(url);
    cv_strncpy(ctx->name, logName.c_str(), sizeof ctx->name - 1);
    ctx->io.logName = ctx->name;
    if (owner)
        ctx->io.ownerClosing = owner->ClosingFlag();
    ctx->later = owner && owner->GetForm() == InterfaceForm::Later;

    // The later engine hands every URL to FFmpeg.
    if (!ctx->later && strstr(url, "http://")) {
        ctx->httpMode = 1;
        if (HttpStreamOpen(ctx, url) < 0) {
            EngineLog("FFMpegContextCreate  fail http open %s", ctx->name);
            ReleaseContext(ctx);
            return nullptr;
        }
    } else {
        AVDictionary *opts = nullptr;
        camlink::RtspUrlOptions rtsp = camlink::SplitRtspUrlOptions(url);
        if (IsRtspUrl(url)) {
            av_dict_set(&opts, "timeout", kSocketTimeoutUs, 0);
            if (!rtsp.transport.empty())
                av_dict_set(&opts, "rtsp_transport", rtsp.transport.c_str(), 0);
        }
        int ret = mediacore::OpenInputWithDeadline(&ctx->input, rtsp.url.c_str(), &opts, &ctx->io, kOpenLimitMs);
        av_dict_free(&opts);
        if (ret < 0) {
            char err[128];
            av_strerror(ret, err, sizeof err);
            ContextLog(ctx, "FFMpegContextCreate  fail avformat_open_input error: %s: %s", ctx->name, err);
            ReleaseContext(ctx);
            return nullptr;
        }
        const AVCodec *vcodec = nullptr;
        ctx->videoIndex = av_find_best_stream(ctx->input, AVMEDIA_TYPE_VIDEO, -1, -1, &vcodec, 0);
        if (ctx->videoIndex < 0 || !vcodec) {
            ContextLog(ctx, "FFMpegContextCreate  no video stream: %s", ctx->name);
            ReleaseContext(ctx);
            return nullptr;
        }
        for (unsigned i = 0; i < ctx->input->nb_streams && !ctx->later; i++) {
            if (ctx->input->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_DATA)
                ctx->dataIndex = int(i);
        }
        AVStream *vs = ctx->input->streams[ctx->videoIndex];
        // RTSP H.264, H.265 and MJPEG skip the stream probe to open fast.
        if (!IsRtspUrl(url) || vs->codecpar->codec_id == AV_CODEC_ID_MPEG4) {
            ctx->io.Arm(kOpenLimitMs);
            if (avformat_find_stream_info(ctx->input, nullptr) < 0)
                ContextLog(ctx, "FFMpegContextCreate  stream info incomplete: %s", ctx->name);
        }
        ctx->duration = ctx->input->duration == AV_NOPTS_VALUE ? -1 : ctx->input->duration / 1000000;
        NormaliseTimeBase(ctx, vs->time_base);
        ctx->videoTimeBase = vs->time_base;
        ctx->width = vs->codecpar->width;
        ctx->height = vs->codecpar->height;
        ctx->videoCodec = mediacore::CodecNumberFromAv(vs->codecpar->codec_id);
        // The later engine opens it without options: FFmpeg's default thread count.
        ctx->videoDecoder = OpenDecoder(vs, !ctx->later, IsRtspUrl(url));
        if (!ctx->videoDecoder) {
            ContextLog(ctx, "FFMpegContextCreate  cannot open the video decoder: %s", ctx->name);
            ReleaseContext(ctx);
            return nullptr;
        }
        if (IsRtspUrl(url))
            ProbeVideoSize(ctx);
        if (ctx->io.closing.load()) {
            ReleaseContext(ctx);
            return nullptr;
        }
        if (ctx->width <= 0 || ctx->height <= 0) {
            ctx->width = 1280;
            ctx->height = 720;
        }
        int ai = av_find_best_stream(ctx->input, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        if (ai >= 0) {
            AVStream *as = ctx->input->streams[ai];
            ctx->audioDecoder = OpenDecoder(as, false, false);
            if (ctx->audioDecoder) {
                ctx->audioIndex = ai;
                ctx->audioCodec = mediacore::CodecNumberFromAv(as->codecpar->codec_id);
                ctx->audioTimeBase = as->time_base;
                if (as->codecpar->sample_rate > 0)
                    ctx->audioSampleRate = as->codecpar->sample_rate;
            }
        }
        ctx->io.Disarm();
        ctx->videoParams = avcodec_parameters_alloc();
        if (ctx->videoParams)
            avcodec_parameters_copy(ctx->videoParams, vs->codecpar);
        if (ctx->audioIndex >= 0 && (ctx->audioParams = avcodec_parameters_alloc()))
            avcodec_parameters_copy(ctx->audioParams, ctx->input->streams[ctx->audioIndex]->codecpar);
    }
    ctx->io.timedOut = 0;
    if (StartContextThreads(ctx, owner, url, outputMode, pacingWait, smoothMode) < 0) {
        ctx->bRun = 0;
        ctx->io.closing = 1;
        WakeStreamThreads(ctx);
        if (ctx->readerThread)
            cv_thread_join(ctx->readerThread);
        ReleaseContext(ctx);
        return nullptr;
    }
    if (ctx->later)
        ContextLog(ctx, "FFMpegContextCreate context:0x%04x , url:%s , bRun = 1... ", ContextTag(ctx), ctx->name);
    return ctx;
}

int StartContextThreads(StreamContext *ctx, CVideoSession *owner, const char *url, int outputMode,
                        PacingWaitFunc pacingWait, int smoothMode)
{
    ctx->owner = owner;
    ctx->bRun = 1;
    // File sessions are set before the reader starts: a reader that ran a moment in
    // live mode would read a short file through without queueing a packet.
    if (owner && owner->IsFileSession()) {
        ctx->fileMode = 1;
        ctx->decodeEnabled = 1;
    }
    if (!ctx->name[0] && url) {
        std::string logName = RedactUrl(url);
        cv_strncpy(ctx->name, logName.c_str(), sizeof ctx->name - 1);
    }
    ctx->io.logName = ctx->name;
    ctx->outputMode = outputMode;
    ctx->pacingWait = pacingWait;
    ctx->smoothMode = smoothMode;
    // P2P cameras have a reader and a decoder of their own.
    const bool p2p = ctx->p2pCamera != nullptr;
    ctx->readerThread = cv_thread_create(0, p2p ? ThreadP2PRun : ThreadFFmpegRun, ctx);
    if (!ctx->readerThread)
        return -1;
    ctx->decoderThread = cv_thread_create(0, p2p ? DecodeForP2P : ThreadDecode, ctx);
    if (!ctx->decoderThread)
        return -1;
    return 0;
}

void ReleaseContext(StreamContext *ctx)
{
    if (!ctx)
        return;
    ClearDecodeQueue(ctx);
    delete ctx->recorder;
    avcodec_parameters_free(&ctx->videoParams);
    avcodec_parameters_free(&ctx->audioParams);
    avcodec_free_context(&ctx->videoDecoder);
    avcodec_free_context(&ctx->audioDecoder);
    if (ctx->httpMode)
        HttpStreamClose(ctx);
    if (ctx->input)
        avformat_close_input(&ctx->input);
    cv_free(ctx->readerThread);
    cv_free(ctx->decoderThread);
    delete ctx;
}

namespace {

// The later engine's close: the same steps as below, each marked in the log
// file the way the client's support reads it.
void DestroyLaterContext(StreamContext *ctx)
{
    const unsigned tag = ContextTag(ctx);
    ContextLog(ctx, "FFMpegContextDestroy 000000000 context:0x%04x", tag);
    FFMpegStopSaveAvi(ctx);
    ContextLog(ctx, "FFMpegContextDestroy  000000000011111111111 ThreadPlay:0x%04x", ContextTag(ctx->readerThread));
    if (ctx->readerThread)
        cv_thread_join(ctx->readerThread);
    ContextLog(ctx, "FFMpegContextDestroy  0000000000122222222222");
    ContextLog(ctx, "FFMpegContextDestroy 11111111111");
    if (ctx->decoderThread)
        cv_thread_join(ctx->decoderThread);
    ContextLog(ctx, "FFMpegContextDestroy 2222222222222");
    ClearDecodeQueue(ctx);
    ContextLog(ctx, "FFMpegContextDestroy 33333333333333");
    // FFmpeg's own decoder serves H.265 here: there is no separate decoder to release.
    ContextLog(ctx, "FFMpegContextDestroy aaaaaaaaaaa");
    avcodec_free_context(&ctx->videoDecoder);
    ContextLog(ctx, "FFMpegContextDestroy bbbbbbbbbbbbb");
    avcodec_free_context(&ctx->audioDecoder);
    ContextLog(ctx, "FFMpegContextDestroy ccccccccccccccc");
    ContextLog(ctx, "FFMpegContextDestroy 4444444444444444");
    if (ctx->input)
        avformat_close_input(&ctx->input);
    ContextLog(ctx, "FFMpegContextDestroy 55555555555555555555");
    ReleaseContext(ctx);
    WriteDebugLog("FFMpegContextDestroy 6666666666666666");
}

} // namespace

int FFMpegContextDestroy(StreamContext *ctx)
{
    if (!ctx)
        return 0;
    // closing first: a reader blocked in FFmpeg gives up at once.
    ctx->io.closing.store(1, std::memory_order_release);
    ctx->bRun = 0;
    WakeStreamThreads(ctx); // neither thread sleeps through the close
    if (ctx->later) {
        DestroyLaterContext(ctx);
        return 0;
    }
    EngineLog("FFMpegContextDestroy begin0000000000 %s", ctx->name);
    FFMpegStopSaveAvi(ctx);
    if (ctx->readerThread)
        cv_thread_join(ctx->readerThread);
    cv_debug_print("FFMpegContextDestroy 11111111111 %s", ctx->name);
    if (ctx->decoderThread)
        cv_thread_join(ctx->decoderThread);
    cv_debug_print("FFMpegContextDestroy 2222222222222 %s", ctx->name);
    ClearDecodeQueue(ctx);
    cv_debug_print("FFMpegContextDestroy 33333333333333 %s", ctx->name);
    if (ctx->p2pCamera) {
        EngineLog("FFMpegContextDestroy--- stop p2p client");
        P2PContextStop(ctx);
    }
    cv_debug_print("FFMpegContextDestroy 4444444444444444 %s", ctx->name);
    ReleaseContext(ctx);
    EngineLog("FFMpegContextDestroy end5555555555555");
    return 0;
}

} // namespace camlink
