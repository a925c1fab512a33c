// The file session's engine: a recorded file read into two plain queues,
// one video packet per pacing wait of the player.
#include <string.h>

#include "ParamSets.h"
#include "RelayLog.h"
#include "StreamEngine.h"
#include "VideoSession.h"

namespace streamrelay {

// Rounds down to steps of 5 seconds and converts to ticks: 13 s in base 1/25 becomes 10 * 25 / 1 =
// 250. Requests under 5 s go to 5 s, since the reader takes a target of 0 as no seek.
int64_t FileSeekTarget(int64_t durationSec, int64_t tbNum, int64_t tbDen, int seconds)
{
    if (durationSec < 5 || tbNum <= 0)
        return 0;
    int rounded = seconds / 5 * 5;
    if (rounded < 5)
        rounded = 5;
    return (int64_t)rounded * tbDen / tbNum;
}

// nanosleep refuses a nanosecond part of a full second or more, hence the split: 1500 ms is 1 s
// and 500000000 ns.
static void SleepMs(int ms)
{
    struct timespec ts = {ms / 1000, (long)(ms % 1000) * 1000000L};
    nanosleep(&ts, nullptr);
}

// Queue 0 holds video, queue 1 audio. A packet that cannot be converted is skipped and reading
// goes on.
static void Enqueue(StreamContext* ctx, int queue, const AVPacket* pkt)
{
    QueuedPacket* packet = mediacore::QueuedPacketFromAv(pkt);
    if (packet == nullptr)
        return;
    std::lock_guard<std::mutex> lock(ctx->fileQueueMutex[queue]);
    ctx->fileQueue[queue].push_back(packet);
}

static size_t QueueSize(StreamContext* ctx, int queue)
{
    std::lock_guard<std::mutex> lock(ctx->fileQueueMutex[queue]);
    return ctx->fileQueue[queue].size();
}

// Each pass looks at pause, seek and queue limits, in that order, before it reads one packet. The
// thread ends when bRun is cleared, a read fails or reaches the end of the file, or a seek points
// past the duration.
static void ThreadFileRead(StreamContext* ctx)
{
    AVPacket* pkt = av_packet_alloc();
    time_t lastRead = time(nullptr);
    while (pkt && ctx->bRun.load()) {
        // A step lets the paused reader through until one video packet is queued, which clears
        // bStep. A seek asked for during a pause waits for the resume or the next step.
        if (ctx->bPause.load() && !ctx->bStep.load()) {
            SleepMs(50);
            continue;
        }
        int64_t target = ctx->nSeekTarget.load();
        if (target > 0) {
            {
                // Frames queued before the jump would otherwise still be played after it.
                std::lock_guard<std::mutex> lock(ctx->fileQueueMutex[0]);
                FreePacketQueue(ctx->fileQueue[0]);
            }
            int64_t seconds = target * ctx->nTimeBaseNum / ctx->nTimeBaseDen;
            if (seconds > ctx->nDuration) {
                RelayLog("Seek error time-period:%ld", (long)(time(nullptr) - lastRead));
                break;
            }
            AVRational base = ctx->pFormat->streams[ctx->nVideoStream]->time_base;
            // The session's time base can differ from the stream's: 240 ticks of 1/24 are 10 s, or
            // 900000 ticks of a 1/90000 stream. The backward flag lands on a key frame at or
            // before the target, where decoding can start.
            int64_t streamTarget =
                av_rescale_q(target, AVRational{(int)ctx->nTimeBaseNum, (int)ctx->nTimeBaseDen}, base);
            if (av_seek_frame(ctx->pFormat, ctx->nVideoStream, streamTarget, AVSEEK_FLAG_BACKWARD) < 0)
                RelayLog("Seek of %s to %ld s failed", ctx->szName, (long)seconds);
            // Cleared only if it is still the target just served; a newer request made during the
            // seek stays and is handled on the next pass.
            ctx->nSeekTarget.compare_exchange_strong(target, 0);
        }
        bool mjpeg = ctx->nVideoCodec == AV_CODEC_ID_MJPEG;
        // Reading stops at 6 queued video packets or 11 audio packets, so the file is not pulled
        // into memory ahead of the player. For MJPEG the audio queue does not hold the reader
        // back.
        if (QueueSize(ctx, 0) > 5 || (!mjpeg && QueueSize(ctx, 1) > 10)) {
            SleepMs(20);
            continue;
        }
        int err = av_read_frame(ctx->pFormat, pkt);
        if (err < 0) {
            // During a close the read is interrupted on purpose, so its error is not logged.
            if (!ctx->io.closing.load())
                RelayLog("av_read_frame error time-period:%ld", (long)(time(nullptr) - lastRead));
            break;
        }
        lastRead = time(nullptr);
        if (pkt->stream_index == ctx->nVideoStream) {
            if (mjpeg)
                pkt->flags |= AV_PKT_FLAG_KEY;
            // From speed level 101 on, video packets that are not key frames are read but not
            // queued. MJPEG pictures pass at any speed, as they were all flagged as key frames
            // above.
            if (ctx->nSpeedLevel.load() < 101 || (pkt->flags & AV_PKT_FLAG_KEY)) {
                Enqueue(ctx, 0, pkt);
                ctx->bStep = 0;
            }
            // Position in the normalised time base of the session.
            AVRational base = ctx->pFormat->streams[ctx->nVideoStream]->time_base;
            int64_t dts = pkt->dts != AV_NOPTS_VALUE ? pkt->dts : pkt->pts;
            if (dts != AV_NOPTS_VALUE)
                ctx->nLastVideoTs =
                    av_rescale_q(dts, base, AVRational{(int)ctx->nTimeBaseNum, (int)ctx->nTimeBaseDen});
            // Released before the wait so the payload is not held through it. The wait also
            // follows a video packet that the speed filter skipped; audio goes on without one.
            av_packet_unref(pkt);
            ctx->pSession->WaitSignalForFilePlay();
            continue;
        }
        if (ctx->nAudioStream > 0 && pkt->stream_index == ctx->nAudioStream)
            Enqueue(ctx, 1, pkt);
        av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    // Set on every way out of the loop, and also when no packet could be allocated.
    ctx->bReaderFinished = 1;
}

// Whether the first video key frame of the file carries parameter sets; read
// through an input of its own, so the reader starts at the file's beginning.
static bool FirstKeyFrameHasParamSets(const char* path, int videoStream, bool bH265)
{
    AVFormatContext* input = nullptr;
    if (avformat_open_input(&input, path, nullptr, nullptr) < 0)
        return false;
    AVPacket* pkt = av_packet_alloc();
    bool found = false;
    // Gives up after 1000 packets of any stream, so a long file without a key frame cannot hold up
    // the opening.
    for (int i = 0; pkt && i < 1000 && av_read_frame(input, pkt) >= 0; i++) {
        bool key = pkt->stream_index == videoStream && (pkt->flags & AV_PKT_FLAG_KEY);
        if (key)
            found = !ExtractParamSets(pkt->data, pkt->size, bH265).empty();
        av_packet_unref(pkt);
        if (key)
            break;
    }
    av_packet_free(&pkt);
    avformat_close_input(&input);
    return found;
}

// Returns a running context, or nullptr with everything released again. The caller ends it with
// FFMpegFileContextDestroy, and pSession must outlive it because the reader thread calls into it.
StreamContext* FFMpegFileContextCreate(CVideoSession* pSession, const char* pPath)
{
    InitFFmpegOnce();
    StreamContext* ctx = new StreamContext();
    ctx->pSession = pSession;
    ctx->bFile = 1;
    snprintf(ctx->szName, sizeof(ctx->szName), "%s", pPath);
    // A local file: no deadline, only the close interrupts.
    if (mediacore::OpenInputWithDeadline(&ctx->pFormat, pPath, nullptr, &ctx->io, 0) < 0) {
        RelayLog("FFMpegContextCreate  fail avformat_open_input error %s", ctx->szName);
        delete ctx;
        return nullptr;
    }
    int video = av_find_best_stream(ctx->pFormat, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (video < 0) {
        avformat_close_input(&ctx->pFormat);
        delete ctx;
        return nullptr;
    }
    avformat_find_stream_info(ctx->pFormat, nullptr);
    AVStream* stream = ctx->pFormat->streams[video];
    ctx->nVideoStream = video;
    ctx->nVideoCodec = stream->codecpar->codec_id;
    ctx->nDuration = ctx->pFormat->duration > 0 ? ctx->pFormat->duration / 1000000 : 0;
    ctx->nTimeBaseNum = stream->time_base.num < 1 ? 1 : stream->time_base.num;
    ctx->nTimeBaseDen = stream->time_base.den;
    // A base such as 1/90000 is replaced by 1/24 for the session's positions; ThreadFileRead
    // rescales between the two, so times stay right, at a coarser grain.
    if (ctx->nTimeBaseDen < 1 || ctx->nTimeBaseDen > 30000) {
        ctx->nTimeBaseNum = 1;
        ctx->nTimeBaseDen = 24;
    }
    ctx->nWidth = stream->codecpar->width;
    ctx->nHeight = stream->codecpar->height;
    if (stream->codecpar->extradata_size > TRANSMIT_MAX_EXTRADATA) {
        RelayLog("File %s: extradata of %d bytes refused", ctx->szName, stream->codecpar->extradata_size);
        avformat_close_input(&ctx->pFormat);
        delete ctx;
        return nullptr;
    }
    ctx->extraData.assign(stream->codecpar->extradata,
                          stream->codecpar->extradata + stream->codecpar->extradata_size);
    // H.264 and H.265 cannot be served without parameter sets: from the header,
    // or at least in the first key frame.
    bool paramSetCodec = ctx->nVideoCodec == AV_CODEC_ID_H264 || ctx->nVideoCodec == AV_CODEC_ID_HEVC;
    // The second opening of the file is the last resort: it happens for H.264 or H.265 without
    // extradata, and for nothing else.
    ctx->bHasParamSets = !paramSetCodec || !ctx->extraData.empty() ||
                         FirstKeyFrameHasParamSets(pPath, video, ctx->nVideoCodec == AV_CODEC_ID_HEVC);
    int audio = av_find_best_stream(ctx->pFormat, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (audio > 0) {
        ctx->nAudioStream = audio;
        AVCodecParameters* par = ctx->pFormat->streams[audio]->codecpar;
        ctx->nAudioCodec = par->codec_id;
        ctx->nAudioSampleRate = par->sample_rate > 0 ? par->sample_rate : 8000;
        ctx->nAudioChannels = par->ch_layout.nb_channels > 0 ? par->ch_layout.nb_channels : 1;
        if (par->codec_id == AV_CODEC_ID_AAC && par->extradata_size > 0)
            ctx->audioConfig.assign(par->extradata, par->extradata + par->extradata_size);
    }
    // bRun comes before the thread, whose loop would otherwise end at once. The thread starts last
    // because it reads the fields set above without a lock.
    ctx->bRun = 1;
    ctx->hThreadPlay = std::thread(ThreadFileRead, ctx);
    return ctx;
}

int FFMpegFileContextDestroy(StreamContext* ctx)
{
    if (ctx == nullptr)
        return -1;
    // The reader uses the queues and the input, so it has to be finished before either is freed.
    StopContextThreads(ctx);
    for (int i = 0; i < 2; i++) {
        std::lock_guard<std::mutex> lock(ctx->fileQueueMutex[i]);
        FreePacketQueue(ctx->fileQueue[i]);
    }
    avformat_close_input(&ctx->pFormat);
    delete ctx;
    return 0;
}

} // namespace streamrelay
