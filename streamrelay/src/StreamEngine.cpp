/*
 * Opens a camera URL and runs two threads on it: a reader that is the one caller of the demuxer
 * once they run, and a decoder that turns key frames into BGR pictures for the session. The reader
 * hands each packet to the pre-record buffer or the recorder, copies key frames into iframeList
 * under iframeMutex, and gives the packet itself to the store last. Opening settles codec, size,
 * extradata and stream numbers before either thread starts, so both may rely on them. Closing
 * works backwards: interrupt the blocked read, join both threads, and then free queues, decoder
 * and input.
 */
#include "StreamEngine.h"

#include <string.h>
#include <time.h>

#include "ParamSets.h"
#include "RelayLog.h"
#include "UrlRedact.h"
#include "VideoSession.h"
#include "cv_common.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace streamrelay {

// FFmpeg's warnings and errors reach the debug print only, with the user
// information of any URL in them removed.
static void FFmpegLog(void* avcl, int level, const char* format, va_list args)
{
    if (level > AV_LOG_WARNING || !cv_debug_enabled())
        return;
    // FFmpeg may call this from several threads at once, so line and prefix are locals. A message
    // longer than 1023 bytes is cut before the redaction sees it.
    char line[1024];
    int prefix = 1;
    av_log_format_line2(avcl, level, format, args, line, sizeof(line), &prefix);
    std::string text = RedactText(line);
    // The debug print gets one line per message, so FFmpeg's own line ends are dropped.
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    cv_debug_print("FFmpeg: %s", text.c_str());
}

void InitFFmpegOnce()
{
    static std::once_flag once;
    // Both settings are process-wide. A second caller waits in call_once until the first has
    // finished, so no context opens an input before they are in place.
    std::call_once(once, [] {
        avformat_network_init();
        av_log_set_callback(FFmpegLog);
    });
}

static std::string AvError(int err)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {0};
    av_strerror(err, text, sizeof(text));
    return text;
}

// Takes no lock: the caller holds the queue's mutex or is its last user. The queue owns its
// packets, so no pointer taken from it may be used afterwards.
void FreePacketQueue(std::deque<QueuedPacket*>& queue)
{
    for (QueuedPacket* packet : queue)
        FreePacketNode(packet);
    queue.clear();
}

static QueuedPacket* PacketFromAV(const AVPacket* pkt)
{
    // Null when no packet could be built. The arrival time is the monotonic clock at this moment,
    // so call this right after the read.
    QueuedPacket* packet = mediacore::QueuedPacketFromAv(pkt);
    if (packet)
        packet->nArrivalMs = EngineNowMs();
    return packet;
}

// Both FFmpeg calls set their pointer to null, so a second call does nothing, and a context that
// failed halfway through opening can be passed in as well. The threads must have ended, since they
// use both pointers without a lock.
static void CloseInput(StreamContext* ctx)
{
    if (ctx->pVideoDec)
        avcodec_free_context(&ctx->pVideoDec);
    if (ctx->pFormat) {
        // The close may talk to the camera (TEARDOWN); bound it too.
        ctx->io.Arm(1000);
        avformat_close_input(&ctx->pFormat);
    }
}

// Keeps a plain time base such as 1/25 and replaces one whose denominator is below 1 or above
// 30000: 1/90000 becomes 1/24. A numerator below 1 counts as 1.
static void NormaliseTimeBase(StreamContext* ctx, AVStream* stream)
{
    ctx->nTimeBaseNum = stream->time_base.num < 1 ? 1 : stream->time_base.num;
    ctx->nTimeBaseDen = stream->time_base.den;
    if (ctx->nTimeBaseDen < 1 || ctx->nTimeBaseDen > 30000) {
        ctx->nTimeBaseNum = 1;
        ctx->nTimeBaseDen = 24;
    }
}

// On failure pVideoDec may be left allocated; the caller's CloseInput frees it.
static int OpenVideoDecoder(StreamContext* ctx, AVStream* stream)
{
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (codec == nullptr)
        return -1;
    ctx->pVideoDec = avcodec_alloc_context3(codec);
    if (ctx->pVideoDec == nullptr)
        return -1;
    if (avcodec_parameters_to_context(ctx->pVideoDec, stream->codecpar) < 0)
        return -1;
    // Key frames are decoded one by one: no frame delay from threads.
    ctx->pVideoDec->thread_count = 1;
    // Asks the codec to hold no pictures back, so that a key frame sent alone can come out at once
    // instead of waiting for frames that are never sent.
    ctx->pVideoDec->flags |= AV_CODEC_FLAG_LOW_DELAY;
    return avcodec_open2(ctx->pVideoDec, codec, nullptr) < 0 ? -1 : 0;
}

// Fills in 8000 Hz and one channel where the stream gives none. The AAC configuration is copied
// because codecpar goes away with the input. No lock is taken, as this runs before the threads
// start.
static void TakeAudioParameters(StreamContext* ctx)
{
    if (ctx->nAudioStream < 0)
        return;
    AVCodecParameters* par = ctx->pFormat->streams[ctx->nAudioStream]->codecpar;
    ctx->nAudioSampleRate = par->sample_rate > 0 ? par->sample_rate : 8000;
    ctx->nAudioChannels = par->ch_layout.nb_channels > 0 ? par->ch_layout.nb_channels : 1;
    if (par->codec_id == AV_CODEC_ID_AAC && par->extradata_size > 0)
        ctx->audioConfig.assign(par->extradata, par->extradata + par->extradata_size);
}

// Sets the context's extradata; refuses what does not fit the descriptors.
static bool SetExtraData(StreamContext* ctx, const uint8_t* data, int size)
{
    if (size > TRANSMIT_MAX_EXTRADATA) {
        RelayLog("FFMpegContextCreate extradata of %d bytes refused (at most %d), URL: %s", size,
                 TRANSMIT_MAX_EXTRADATA, ctx->szName);
        return false;
    }
    // The refusal comes before the lock and leaves the old extradata untouched. The lock keeps a
    // reader of extraData from meeting a half-assigned vector.
    std::lock_guard<std::mutex> lock(ctx->extraMutex);
    ctx->extraData.assign(data, data + size);
    return true;
}

static bool IsParamSetCodec(enum AVCodecID id)
{
    return id == AV_CODEC_ID_H264 || id == AV_CODEC_ID_HEVC;
}

// Takes the parameter sets from a key frame when the stream had none.
static void LearnParamSets(StreamContext* ctx, const AVPacket* pkt)
{
    if (!ctx->bNeedParamSets.load() || !(pkt->flags & AV_PKT_FLAG_KEY))
        return;
    // H.264 and HEVC mark their parameter sets differently, hence the codec flag. A key frame
    // without them, or with sets too large to store, leaves bNeedParamSets on, and the next key
    // frame is tried.
    std::vector<uint8_t> sets = ExtractParamSets(pkt->data, pkt->size, ctx->nVideoCodec == AV_CODEC_ID_HEVC);
    if (sets.empty())
        return;
    if (SetExtraData(ctx, sets.data(), (int)sets.size())) {
        RelayLog("Camera stream %s: parameter sets (%d bytes) taken from the first key frame", ctx->szName,
                 (int)sets.size());
        ctx->bNeedParamSets = 0;
    }
}

// Decodes up to 200 packets until one gives a picture; its size is the
// stream's. The packets are consumed.
static bool ProbeVideoSize(StreamContext* ctx)
{
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    bool found = false;
    // The 200 packets count audio as well, and each read gets its own deadline. A failed
    // allocation skips the loop, and the function returns false.
    for (int i = 0; i < 200 && !found && pkt && frame; i++) {
        ctx->io.Arm(ENGINE_READ_TIMEOUT_MS);
        if (av_read_frame(ctx->pFormat, pkt) < 0)
            break;
        if (pkt->stream_index == ctx->nVideoStream) {
            LearnParamSets(ctx, pkt);
            if (avcodec_send_packet(ctx->pVideoDec, pkt) >= 0 &&
                avcodec_receive_frame(ctx->pVideoDec, frame) >= 0 && frame->width > 0) {
                ctx->nWidth = frame->width;
                ctx->nHeight = frame->height;
                found = true;
            }
        }
        av_packet_unref(pkt);
    }
    av_frame_free(&frame);
    av_packet_free(&pkt);
    // The decoder still holds references from the probe; they are dropped so that
    // ThreadRelayDecode starts from a clean state.
    if (ctx->pVideoDec)
        avcodec_flush_buffers(ctx->pVideoDec);
    return found;
}

static void ThreadFFmpegRun(StreamContext* ctx);
static void ThreadRelayDecode(StreamContext* ctx);
void RecorderWritePacket(StreamContext* ctx, const QueuedPacket* packet);
void RecorderFlushPreSave(StreamContext* ctx);

StreamContext* FFMpegContextCreate(CVideoSession* pSession, const char* pUrl)
{
    InitFFmpegOnce();
    StreamContext* ctx = new StreamContext();
    ctx->pSession = pSession;
    // The name is stored without credentials before anything can fail, because the log lines below
    // print szName and not pUrl.
    snprintf(ctx->szName, sizeof(ctx->szName), "%s", RedactUrl(pUrl).c_str());
    ctx->store.SetName(ctx->szName);

    int err = mediacore::OpenInputWithDeadline(&ctx->pFormat, pUrl, nullptr, &ctx->io, ENGINE_OPEN_TIMEOUT_MS);
    if (err < 0) {
        RelayLog("FFMpegContextCreate  fail avformat_open_input error %s: %s", ctx->szName, AvError(err).c_str());
        delete ctx;
        return nullptr;
    }
    bool isRtsp = strstr(pUrl, "rtsp://") != nullptr;
    int video = av_find_best_stream(ctx->pFormat, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    bool failed = video < 0;
    if (!failed) {
        AVStream* stream = ctx->pFormat->streams[video];
        ctx->nVideoStream = video;
        ctx->nVideoCodec = stream->codecpar->codec_id;
        // RTSP describes its streams at open, so the slower stream analysis is left out there,
        // except for MPEG-4. The size of an RTSP stream comes from ProbeVideoSize instead.
        if (!isRtsp || ctx->nVideoCodec == AV_CODEC_ID_MPEG4) {
            ctx->io.Arm(ENGINE_OPEN_TIMEOUT_MS);
            avformat_find_stream_info(ctx->pFormat, nullptr);
        }
        // FFmpeg counts the duration in microseconds: 90500000 becomes 90 seconds. A live stream
        // without a duration gives 0.
        ctx->nDuration = ctx->pFormat->duration > 0 ? ctx->pFormat->duration / 1000000 : 0;
        NormaliseTimeBase(ctx, stream);
        AVCodecParameters* par = stream->codecpar;
        // Three cases: extradata in the header is stored; H.264 or HEVC without it must find
        // parameter sets in a key frame; MJPEG needs none. Another codec without extradata is
        // refused.
        if (par->extradata_size > 0) {
            failed = !SetExtraData(ctx, par->extradata, par->extradata_size);
        } else if (IsParamSetCodec(ctx->nVideoCodec)) {
            ctx->bNeedParamSets = 1;
        } else if (ctx->nVideoCodec != AV_CODEC_ID_MJPEG) {
            RelayLog("FFMpegContextCreate avformat_open_input error, extradata is NULL, URL: %s", ctx->szName);
            failed = true;
        }
    }
    if (!failed) {
        AVCodecParameters* par = ctx->pFormat->streams[video]->codecpar;
        ctx->nWidth = par->width;
        ctx->nHeight = par->height;
        failed = OpenVideoDecoder(ctx, ctx->pFormat->streams[video]) < 0;
        if (!failed && isRtsp)
            failed = !ProbeVideoSize(ctx);
        if (!failed && ctx->bNeedParamSets.load()) {
            RelayLog("FFMpegContextCreate no parameter sets in the stream's first key frame, URL: %s",
                     ctx->szName);
            failed = true;
        }
    }
    if (failed) {
        CloseInput(ctx);
        delete ctx;
        return nullptr;
    }
    // An RTSP stream has its size from a decoded picture by now. For other inputs 1280x720 stands
    // in until ThreadRelayDecode meets a picture of another size and corrects it.
    if (ctx->nWidth <= 0 || ctx->nHeight <= 0) {
        ctx->nWidth = 1280;
        ctx->nHeight = 720;
    }
    int audio = av_find_best_stream(ctx->pFormat, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (audio >= 0) {
        ctx->nAudioStream = audio;
        ctx->nAudioCodec = ctx->pFormat->streams[audio]->codecpar->codec_id;
        TakeAudioParameters(ctx);
    }
    // The store must know the stream numbers before the reader delivers its first packet, and bRun
    // must be set before the threads start, since both loops end as soon as they find it zero.
    ctx->store.SetStreams(ctx->nVideoStream, ctx->nAudioStream);
    ctx->bRun = 1;
    ctx->hThreadPlay = std::thread(ThreadFFmpegRun, ctx);
    ctx->hThreadAVPktDecode = std::thread(ThreadRelayDecode, ctx);
    return ctx;
}

// The closing flag goes first so that a blocked read gives up instead of running out its limit. A
// joined thread is no longer joinable, so a second call does nothing. Neither of the two threads
// may call this, and the caller must not hold a lock that the session's DoVideoBuffer needs, or
// the join never returns.
void StopContextThreads(StreamContext* ctx)
{
    ctx->io.closing = 1;
    ctx->bRun = 0;
    if (ctx->hThreadPlay.joinable())
        ctx->hThreadPlay.join();
    if (ctx->hThreadAVPktDecode.joinable())
        ctx->hThreadAVPktDecode.join();
}

int FFMpegContextDestroy(StreamContext* ctx)
{
    if (ctx == nullptr)
        return -1;
    // Ends the recording while the input is still open. The queues and the input are freed further
    // down, once no thread can touch them.
    FFMpegStopSaveAvi(ctx);
    StopContextThreads(ctx);
    // A recording started while the reader was stopping.
    FFMpegStopSaveAvi(ctx);
    {
        std::lock_guard<std::mutex> lock(ctx->iframeMutex);
        FreePacketQueue(ctx->iframeList);
    }
    {
        std::lock_guard<std::mutex> lock(ctx->preSaveMutex);
        FreePacketQueue(ctx->preSaveList);
    }
    CloseInput(ctx);
    delete ctx;
    return 0;
}

// Keeps about the last nPreSaveSec seconds of packets while no file is open.
static void PreSavePacket(StreamContext* ctx, const QueuedPacket* packet)
{
    int seconds = ctx->nPreSaveSec.load();
    if (seconds <= 0)
        return;
    if (ctx->recorder.bSaveAvi.load())
        return;
    int64_t now = EngineNowMs();
    QueuedPacket* copy = CopyQueuedPacket(packet);
    std::lock_guard<std::mutex> lock(ctx->preSaveMutex);
    if (ctx->nPreSaveStartMs == 0)
        ctx->nPreSaveStartMs = now;
    // One packet leaves for each one that enters once the time is reached, so the buffer keeps its
    // length instead of measuring ages. With 5 seconds at 25 packets a second it grows to about
    // 125 packets and stays there.
    if (now - ctx->nPreSaveStartMs >= (int64_t)seconds * 1000 && !ctx->preSaveList.empty()) {
        FreePacketNode(ctx->preSaveList.front());
        ctx->preSaveList.pop_front();
    }
    if (copy)
        ctx->preSaveList.push_back(copy);
}

static void ThreadFFmpegRun(StreamContext* ctx)
{
    AVPacket* pkt = av_packet_alloc();
    while (pkt && ctx->bRun.load()) {
        // Each read has the whole limit to itself: the work after a read (a
        // slow file roll) is no silence of the camera. Only a read that the
        // deadline interrupted is; what FFmpeg still hands out then is not
        // taken as a sign of life.
        ctx->io.timedOut = 0;
        ctx->io.Arm(ENGINE_READ_TIMEOUT_MS);
        int err = av_read_frame(ctx->pFormat, pkt);
        ctx->io.Disarm();
        if (ctx->io.timedOut.exchange(0)) {
            if (err >= 0)
                av_packet_unref(pkt);
            err = AVERROR(ETIMEDOUT);
        }
        // Any read error, a timeout or the end of the stream included, ends the reader for good;
        // nothing here reconnects. An error during a close is expected and not logged.
        if (err < 0) {
            if (!ctx->io.closing.load())
                RelayLog("Play:%s av_read_frame error: %s", ctx->szName, AvError(err).c_str());
            break;
        }
        bool isVideo = pkt->stream_index == ctx->nVideoStream;
        if (isVideo) {
            if (ctx->nVideoCodec == AV_CODEC_ID_MJPEG)
                pkt->flags |= AV_PKT_FLAG_KEY;   // every JPEG stands alone
            LearnParamSets(ctx, pkt);
        }
        // The queued packet has to stand on its own, since pkt is released at once for the next
        // read. A packet that could not be made is skipped, and reading goes on.
        QueuedPacket* packet = PacketFromAV(pkt);
        av_packet_unref(pkt);
        if (packet == nullptr)
            continue;

        // Pre-record buffer, and its flush into a file that has just started.
        // Packets held across a file roll belong to the next file already.
        if (ctx->recorder.bSaveAvi.load())
            RecorderFlushPreSave(ctx);
        else if (!ctx->recorder.bHolding.load())
            PreSavePacket(ctx, packet);
        // Called whether or not a file is open. It comes after the flush, so the older buffered
        // packets reach the file before this one.
        RecorderWritePacket(ctx, packet);

        if (isVideo) {
            if (ctx->nVideoCodec != AV_CODEC_ID_MJPEG && (packet->flags & AV_PKT_FLAG_KEY) &&
                ctx->bDecode.load()) {
                // The decoder gets a copy, because the packet itself goes to the store below and
                // is neither used nor freed here after that.
                QueuedPacket* key = CopyQueuedPacket(packet);
                if (key) {
                    std::lock_guard<std::mutex> lock(ctx->iframeMutex);
                    // The decoder only needs the newest key frames.
                    while (ctx->iframeList.size() >= 5) {
                        FreePacketNode(ctx->iframeList.front());
                        ctx->iframeList.pop_front();
                    }
                    ctx->iframeList.push_back(key);
                }
            }
            ctx->store.StoreVideo(packet);
        } else {
            ctx->store.StoreOther(packet);
        }
    }
    av_packet_free(&pkt);
    RelayLog("Play:%s ThreadFFmpegRun Finish", ctx->szName);
    // Set last, after the final packet has been stored, so whoever sees the flag finds the store
    // complete.
    ctx->bReaderFinished = 1;
}

// Holds the converter and the picture buffer between frames, so they are rebuilt just when format
// or size changes. It owns sws and must not be copied, or the context would be freed twice.
struct BgrPicture {
    SwsContext* sws = nullptr;
    enum AVPixelFormat srcFormat = AV_PIX_FMT_NONE;
    int width = 0, height = 0;
    std::vector<uint8_t> buffer;

    ~BgrPicture() { sws_freeContext(sws); }
    bool Prepare(enum AVPixelFormat format, int w, int h)
    {
        if (sws && format == srcFormat && w == width && h == height)
            return true;
        sws_freeContext(sws);
        // Source and target have the same size, so this converts the pixel format without scaling.
        // If no context can be made, sws stays null and the next frame tries again.
        sws = sws_getContext(w, h, format, w, h, AV_PIX_FMT_BGR24, SWS_BILINEAR, nullptr, nullptr, nullptr);
        srcFormat = format;
        width = w;
        height = h;
        buffer.assign((size_t)w * h * 3, 0);
        return sws != nullptr;
    }
    // Rows bottom-up: the first destination row is the buffer's last.
    void Scale(const AVFrame* frame)
    {
        // A negative stride makes sws_scale walk upwards. At 1920x1080 a row has 5760 bytes, so
        // writing starts at byte 6215040 and ends with the row at byte 0.
        uint8_t* dst[4] = {buffer.data() + (size_t)(height - 1) * width * 3, nullptr, nullptr, nullptr};
        int stride[4] = {-width * 3, 0, 0, 0};
        sws_scale(sws, frame->data, frame->linesize, 0, height, dst, stride);
    }
};

static void ThreadRelayDecode(StreamContext* ctx)
{
    AVFrame* frame = av_frame_alloc();
    AVPacket* pkt = av_packet_alloc();
    BgrPicture picture;
    int pictures = 0;
    int errors = 0;
    while (frame && pkt && ctx->bRun.load()) {
        QueuedPacket* packet = nullptr;
        {
            std::lock_guard<std::mutex> lock(ctx->iframeMutex);
            if (!ctx->iframeList.empty()) {
                packet = ctx->iframeList.front();
                ctx->iframeList.pop_front();
            }
        }
        if (packet == nullptr) {
            struct timespec ts = {0, 10 * 1000 * 1000};
            nanosleep(&ts, nullptr);
            continue;
        }
        // Packets are taken out and freed even while decoding is off, so switching it on does not
        // begin with old pictures.
        if (ctx->bDecode.load() && packet->size > 0) {
            // pkt borrows the data without a buffer reference. avcodec_send_packet copies such
            // data, so the packet can be freed below, and av_packet_free leaves it alone.
            pkt->data = packet->data;
            pkt->size = packet->size;
            pkt->pts = packet->pts;
            pkt->dts = packet->dts;
            pkt->flags = packet->flags;
            int err = avcodec_send_packet(ctx->pVideoDec, pkt);
            if (err < 0 && err != AVERROR(EAGAIN)) {
                // At most five of these lines appear in the life of the thread.
                if (errors++ < 5)
                    fprintf(stderr, "Error while decoding frame %d\n", pictures);
            }
            while (avcodec_receive_frame(ctx->pVideoDec, frame) >= 0) {
                if (frame->decode_error_flags != 0 || frame->width <= 0 || frame->height <= 0) {
                    av_frame_unref(frame);
                    continue;
                }
                if (frame->width != ctx->nWidth.load() || frame->height != ctx->nHeight.load()) {
                    RelayLog("Reinit video Resolution from %d*%d to %d*%d", ctx->nWidth.load(),
                             ctx->nHeight.load(), frame->width, frame->height);
                    ctx->nWidth = frame->width;
                    ctx->nHeight = frame->height;
                }
                if (picture.Prepare((enum AVPixelFormat)frame->format, frame->width, frame->height)) {
                    picture.Scale(frame);
                    // bDecode is read again since it may have been cleared during decoding. For
                    // MPEG-4 the first 21 pictures (0 to 20) are converted and counted but not
                    // delivered.
                    if (ctx->bDecode.load() && (pictures > 20 || ctx->nVideoCodec != AV_CODEC_ID_MPEG4))
                        ctx->pSession->DoVideoBuffer(picture.buffer.data(), frame->width, frame->height);
                    pictures++;
                }
                av_frame_unref(frame);
            }
        }
        FreePacketNode(packet);
    }
    av_packet_free(&pkt);
    av_frame_free(&frame);
}

} // namespace streamrelay
