// The live session's recorder: packets written as received into an AVI file,
// video stream first, started at a video key frame, with the measured frame
// rate patched into the header when the file closes.
#include <string.h>
#include <unistd.h>

#include "AviRate.h"
#include "RelayLog.h"
#include "StreamEngine.h"

namespace streamrelay {

// Serialises every recorder start and stop of the process; taken before a
// context's recorder lock.
static std::mutex g_RecorderMutex;

static std::string AvErrorText(int err)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {0};
    av_strerror(err, text, sizeof(text));
    return text;
}

static void ReleaseOutput(AviRecorderState& rec)
{
    if (rec.pOutput) {
        if (rec.pOutput->pb && !(rec.pOutput->oformat->flags & AVFMT_NOFILE))
            avio_closep(&rec.pOutput->pb);
        avformat_free_context(rec.pOutput);
    }
    rec.pOutput = nullptr;
    rec.pVideoOut = nullptr;
    rec.pAudioOut = nullptr;
}

static AVStream* AddRecorderStream(StreamContext* ctx, AVFormatContext* out, int input)
{
    AVStream* in = ctx->pFormat->streams[input];
    AVStream* stream = avformat_new_stream(out, nullptr);
    if (stream == nullptr)
        return nullptr;
    if (avcodec_parameters_copy(stream->codecpar, in->codecpar) < 0)
        return nullptr;
    stream->codecpar->codec_tag = 0;
    // The muxer knows no tag of its own for H.265; this one reads back as H.265.
    if (stream->codecpar->codec_id == AV_CODEC_ID_HEVC)
        stream->codecpar->codec_tag = MKTAG('H', 'E', 'V', 'C');
    stream->id = input;
    if (input == ctx->nVideoStream) {
        if (stream->codecpar->width <= 0 || stream->codecpar->height <= 0) {
            stream->codecpar->width = ctx->nWidth;
            stream->codecpar->height = ctx->nHeight;
        }
        if (stream->codecpar->extradata_size == 0) {
            std::lock_guard<std::mutex> lock(ctx->extraMutex);
            if (!ctx->extraData.empty()) {
                stream->codecpar->extradata =
                    (uint8_t*)av_mallocz(ctx->extraData.size() + AV_INPUT_BUFFER_PADDING_SIZE);
                if (stream->codecpar->extradata == nullptr)
                    return nullptr;
                memcpy(stream->codecpar->extradata, ctx->extraData.data(), ctx->extraData.size());
                stream->codecpar->extradata_size = (int)ctx->extraData.size();
            }
        }
        stream->time_base = AVRational{100, 2499};
    } else {
        if (stream->codecpar->sample_rate <= 0)
            stream->codecpar->sample_rate = 8000;
        if (stream->codecpar->ch_layout.nb_channels <= 0)
            av_channel_layout_default(&stream->codecpar->ch_layout, 1);
        stream->time_base = in->time_base;
    }
    return stream;
}

static void WriteLocked(StreamContext* ctx, const QueuedPacket* packet);
static int StartLocked(StreamContext* ctx, const char* path);

// Packets held at a roll go nowhere when no next file takes them.
static void DropHeldLocked(AviRecorderState& rec)
{
    FreePacketQueue(rec.hold);
    rec.bHolding = 0;
    rec.bSplitArmed = false;
}

// Writes the held packets into the file that is open now, in order.
static void WriteHeldLocked(StreamContext* ctx)
{
    AviRecorderState& rec = ctx->recorder;
    for (QueuedPacket* packet : rec.hold)
        WriteLocked(ctx, packet);
    DropHeldLocked(rec);
}

int FFMpegStartSaveAvi(StreamContext* ctx, const char* path)
{
    if (ctx == nullptr || path == nullptr)
        return -1;
    AviRecorderState& rec = ctx->recorder;
    if (rec.bSaveAvi.load()) {
        RelayLog("FFMpegStartSaveAvi return because bSaveAvi:%d ... %s", rec.bSaveAvi.load(), path);
        return -1;
    }
    std::lock_guard<std::mutex> process(g_RecorderMutex);
    std::lock_guard<std::mutex> lock(rec.mutex);
    int result = StartLocked(ctx, path);
    // A roll's next file begins with the key frame that ended the old one.
    if (result == 0 && rec.bHolding.load())
        WriteHeldLocked(ctx);
    else
        DropHeldLocked(rec);
    return result;
}

static int StartLocked(StreamContext* ctx, const char* path)
{
    AviRecorderState& rec = ctx->recorder;
    if (strlen(path) >= sizeof(rec.szPath)) {
        RelayLog("FFMpegStartSaveAvi path too long, refused: %s", path);
        return -1;
    }
    rec.nVideoFrames = 0;
    rec.nAudioSum = 0;
    rec.nSaveTickCount = 0;
    rec.nFirstVideoPts = rec.nLastVideoPts = AV_NOPTS_VALUE;
    rec.nFirstVideoMs = rec.nLastVideoMs = 0;
    rec.nLastAudioPts = AV_NOPTS_VALUE;
    snprintf(rec.szPath, sizeof(rec.szPath), "%s", path);

    const AVOutputFormat* format = av_guess_format(nullptr, path, nullptr);
    if (format == nullptr) {
        RelayLog("av_guess_format file:%s error!", path);
        return -1;
    }
    if (avformat_alloc_output_context2(&rec.pOutput, format, nullptr, path) < 0 || rec.pOutput == nullptr) {
        RelayLog("FFMpegStartSaveAvi could not create the output for %s", path);
        rec.pOutput = nullptr;
        return -1;
    }
    rec.pVideoOut = AddRecorderStream(ctx, rec.pOutput, ctx->nVideoStream);
    if (rec.pVideoOut && ctx->nAudioStream >= 0) {
        rec.pAudioOut = AddRecorderStream(ctx, rec.pOutput, ctx->nAudioStream);
        if (rec.pAudioOut == nullptr)
            rec.pVideoOut = nullptr;
    }
    if (rec.pVideoOut == nullptr) {
        RelayLog("FFMpegStartSaveAvi could not add a stream for %s", path);
        ReleaseOutput(rec);
        return -1;
    }
    int err = 0;
    if (!(format->flags & AVFMT_NOFILE) && (err = avio_open(&rec.pOutput->pb, path, AVIO_FLAG_WRITE)) < 0) {
        RelayLog("FFMpegStartSaveAvi return because avio_open(...)<0, %s: %s", path, AvErrorText(err).c_str());
        ReleaseOutput(rec);
        return -1;
    }
    if ((err = avformat_write_header(rec.pOutput, nullptr)) < 0) {
        RelayLog("FFMpegStartSaveAvi header of %s not written: %s", path, AvErrorText(err).c_str());
        ReleaseOutput(rec);
        unlink(path);
        return -1;
    }
    rec.nSaveTickCount = 0;
    rec.bSaveAvi = 1;
    return 0;
}

// Writes one packet under the recorder lock held by the caller.
static void WriteLocked(StreamContext* ctx, const QueuedPacket* packet)
{
    AviRecorderState& rec = ctx->recorder;
    bool isVideo = packet->stream_index == ctx->nVideoStream;
    bool isAudio = packet->stream_index == ctx->nAudioStream && rec.pAudioOut != nullptr;
    if (!isVideo && !isAudio)
        return;
    // Video first, from a key frame on.
    if (rec.nVideoFrames == 0 && !(isVideo && (packet->flags & AV_PKT_FLAG_KEY)))
        return;
    if (rec.nSaveTickCount.load() == 0)
        rec.nSaveTickCount = packet->nArrivalMs ? packet->nArrivalMs : EngineNowMs();

    AVPacket* pkt = av_packet_alloc();
    if (pkt == nullptr)
        return;
    pkt->data = packet->data;
    pkt->size = packet->size;
    pkt->flags = packet->flags;
    pkt->pos = -1;
    if (isVideo) {
        rec.nVideoFrames++;
        pkt->stream_index = rec.pVideoOut->index;
        pkt->pts = pkt->dts = av_rescale_q(rec.nVideoFrames - 1, AVRational{100, 2499}, rec.pVideoOut->time_base);
        pkt->duration = av_rescale_q(1, AVRational{100, 2499}, rec.pVideoOut->time_base);
        if (packet->pts != AV_NOPTS_VALUE) {
            if (rec.nFirstVideoPts == AV_NOPTS_VALUE)
                rec.nFirstVideoPts = packet->pts;
            rec.nLastVideoPts = packet->pts;
        }
        if (rec.nFirstVideoMs == 0)
            rec.nFirstVideoMs = packet->nArrivalMs;
        rec.nLastVideoMs = packet->nArrivalMs;
    } else {
        AVRational inBase = ctx->pFormat->streams[ctx->nAudioStream]->time_base;
        int64_t duration = packet->duration;
        if (duration <= 0 && packet->pts != AV_NOPTS_VALUE && rec.nLastAudioPts != AV_NOPTS_VALUE)
            duration = packet->pts - rec.nLastAudioPts;
        if (duration < 0)
            duration = 0;
        rec.nLastAudioPts = packet->pts;
        pkt->stream_index = rec.pAudioOut->index;
        pkt->pts = pkt->dts = av_rescale_q(rec.nAudioSum, inBase, rec.pAudioOut->time_base);
        rec.nAudioSum += duration;
    }
    int err = av_write_frame(rec.pOutput, pkt);
    pkt->data = nullptr;
    pkt->size = 0;
    av_packet_free(&pkt);
    if (err < 0) {
        static LogRateLimit writeLog(5000);
        int held = 0;
        if (writeLog.Allow(&held))
            RelayLog("Recorder %s: packet not written: %s (%d more held back)", rec.szPath,
                     AvErrorText(err).c_str(), held);
    }
}

static void HoldLocked(AviRecorderState& rec, const QueuedPacket* packet)
{
    QueuedPacket* copy = CopyQueuedPacket(packet);
    if (copy)
        rec.hold.push_back(copy);
}

void RecorderWritePacket(StreamContext* ctx, const QueuedPacket* packet)
{
    AviRecorderState& rec = ctx->recorder;
    if (!rec.bSaveAvi.load() && !rec.bHolding.load())
        return;
    std::lock_guard<std::mutex> lock(rec.mutex);
    bool saving = rec.bSaveAvi.load() != 0;
    if (rec.bHolding.load()) {
        bool stale = EngineNowMs() - rec.nHoldStartMs > RECORDER_HOLD_LIMIT_MS ||
                     rec.hold.size() >= RECORDER_HOLD_LIMIT_PACKETS;
        if (!stale) {
            HoldLocked(rec, packet);
        } else if (saving) {
            // The roll did not come (timer stalled): the old file goes on and
            // the roll waits for a later key frame.
            RelayLog("Recorder %s: roll not taken within %d ms, the file goes on", rec.szPath,
                     (int)RECORDER_HOLD_LIMIT_MS);
            WriteHeldLocked(ctx);
            WriteLocked(ctx, packet);
        } else {
            // The old file was closed and no next file came.
            DropHeldLocked(rec);
        }
        return;
    }
    if (!saving)
        return;
    bool key = packet->stream_index == ctx->nVideoStream && (packet->flags & AV_PKT_FLAG_KEY);
    if (rec.bSplitArmed && key && rec.nVideoFrames > 0) {
        rec.bSplitArmed = false;
        rec.nHoldStartMs = EngineNowMs();
        rec.bHolding = 1;
        HoldLocked(rec, packet);
        return;
    }
    WriteLocked(ctx, packet);
}

int FFMpegArmSplit(StreamContext* ctx)
{
    if (ctx == nullptr)
        return -1;
    AviRecorderState& rec = ctx->recorder;
    std::lock_guard<std::mutex> lock(rec.mutex);
    if (!rec.bSaveAvi.load())
        return -1;
    if (!rec.bHolding.load())
        rec.bSplitArmed = true;
    return 0;
}

int FFMpegSplitReady(StreamContext* ctx)
{
    return ctx && ctx->recorder.bSaveAvi.load() && ctx->recorder.bHolding.load() ? 1 : 0;
}

void RecorderFlushPreSave(StreamContext* ctx)
{
    std::deque<QueuedPacket*> buffered;
    int64_t start;
    {
        std::lock_guard<std::mutex> lock(ctx->preSaveMutex);
        start = ctx->nPreSaveStartMs;
        if (start == 0)
            return;
        buffered.swap(ctx->preSaveList);
        ctx->nPreSaveStartMs = 0;
    }
    RelayLog("PreSave Record bbbbbbbbbbbbbbbbbbbbbbbbbb start %ld", (long)time(nullptr));
    {
        std::lock_guard<std::mutex> lock(ctx->recorder.mutex);
        if (ctx->recorder.bSaveAvi.load()) {
            int64_t earliest = EngineNowMs() - (int64_t)ctx->nPreSaveSec.load() * 1000;
            ctx->recorder.nSaveTickCount = start > earliest ? start : earliest;
            for (QueuedPacket* packet : buffered)
                WriteLocked(ctx, packet);
        }
    }
    FreePacketQueue(buffered);
    RelayLog("PreSave Record bbbbbbbbbbbbbbbbbbbbbbbbbb end %ld", (long)time(nullptr));
}

int FFMpegStopSaveAvi(StreamContext* ctx, bool bKeepHeld)
{
    if (ctx == nullptr)
        return -1;
    AviRecorderState& rec = ctx->recorder;
    if (!rec.bSaveAvi.load())
        return -1;
    std::lock_guard<std::mutex> process(g_RecorderMutex);
    std::lock_guard<std::mutex> lock(rec.mutex);
    if (!rec.bSaveAvi.load())
        return -1;
    // A plain stop ends the file with everything it was given; a roll keeps
    // the held packets for the next file.
    rec.bSplitArmed = false;
    if (!bKeepHeld && rec.bHolding.load())
        WriteHeldLocked(ctx);
    rec.bSaveAvi = 0;

    // The rate over the media time the written frames span; arrival times
    // when the stream carries no timestamps.
    int64_t spanMs = 0;
    if (rec.nFirstVideoPts != AV_NOPTS_VALUE && rec.nLastVideoPts > rec.nFirstVideoPts) {
        AVRational base = ctx->pFormat->streams[ctx->nVideoStream]->time_base;
        spanMs = av_rescale_q(rec.nLastVideoPts - rec.nFirstVideoPts, base, AVRational{1, 1000});
    } else {
        spanMs = rec.nLastVideoMs - rec.nFirstVideoMs;
    }
    bool outOfRange = false;
    int rate = mediacore::AviRateFromSpan(rec.nVideoFrames, spanMs, &outOfRange);
    if (outOfRange)
        RelayLog("nVideoFreq:%d  nVideoFreq error===============", (int)((rec.nVideoFrames - 1) * 100000 / spanMs));
    int result = 0;
    int err = av_write_trailer(rec.pOutput);
    if (err < 0) {
        RelayLog("Recorder %s: trailer not written: %s", rec.szPath, AvErrorText(err).c_str());
        result = -1;
    }
    if (rec.pOutput->pb && !(rec.pOutput->oformat->flags & AVFMT_NOFILE)) {
        if (rec.pOutput->pb->error < 0) {
            RelayLog("Recorder %s: write error: %s", rec.szPath, AvErrorText(rec.pOutput->pb->error).c_str());
            result = -1;
        }
        if (avio_closep(&rec.pOutput->pb) < 0) {
            RelayLog("Recorder %s: close failed", rec.szPath);
            result = -1;
        }
    }
    ReleaseOutput(rec);
    if (mediacore::PatchAviVideoRate(rec.szPath, rate) < 0) {
        RelayLog("Recorder %s: rate %d not patched into the header", rec.szPath, rate);
        result = -1;
    }
    return result == 0 ? 0 : -1;
}

} // namespace streamrelay
