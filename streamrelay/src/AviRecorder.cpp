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

static bool WriteLocked(StreamContext* ctx, const QueuedPacket* packet);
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
        if (!WriteLocked(ctx, packet))
            break;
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
    rec.mediaSpan.Reset();
    rec.arrivalSpan.Reset();
    rec.nLastWrittenMs = 0;
    rec.nLastAudioPts = AV_NOPTS_VALUE;
    rec.bWriteFailed = 0;
    snprintf(rec.szPath, sizeof(rec.szPath), "%s", path);
    rec.mediaTimeBase = ctx->pFormat->streams[ctx->nVideoStream]->time_base;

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

// The rate of the written frames in hundredths of a frame per second, over the
// time their own timestamps cover (their arrival for streams without any).
static int MeasuredRateLocked(const AviRecorderState& rec, bool* outOfRange, int64_t* spanMsOut)
{
    const mediacore::VideoSpan& span = rec.mediaSpan.intervals > 0 ? rec.mediaSpan : rec.arrivalSpan;
    AVRational base = rec.mediaSpan.intervals > 0 ? rec.mediaTimeBase : AVRational{1, 1000};
    int64_t spanMs = av_rescale_q(span.spanTs, base, AVRational{1, 1000});
    if (spanMsOut)
        *spanMsOut = spanMs;
    return mediacore::AviRateFromSpan(span.intervals + 1, spanMs, outOfRange);
}

// The first failed write ends the file: it is closed where it stands (readable
// up to there), its rate patched, and the recorder stops; the next stop tells
// the camera. Under the recorder lock.
static void FailLocked(StreamContext* ctx, int err)
{
    AviRecorderState& rec = ctx->recorder;
    RelayLog("Recorder %s: write failed: %s; the file is closed after %lld frames", rec.szPath,
             AvErrorText(err).c_str(), (long long)rec.nVideoFrames);
    rec.bSaveAvi = 0;
    rec.bSplitArmed = false;
    FreePacketQueue(rec.hold);
    rec.bHolding = 0;
    ReleaseOutput(rec);
    bool outOfRange = false;
    int rate = MeasuredRateLocked(rec, &outOfRange, nullptr);
    if (mediacore::PatchAviVideoRate(rec.szPath, rate) < 0)
        RelayLog("Recorder %s: rate %d not patched into the header", rec.szPath, rate);
    rec.bWriteFailed = 1;
}

// Writes one packet under the recorder lock held by the caller; false once
// the file is closed by a failed write.
static bool WriteLocked(StreamContext* ctx, const QueuedPacket* packet)
{
    AviRecorderState& rec = ctx->recorder;
    if (rec.pOutput == nullptr)
        return false;
    bool isVideo = packet->stream_index == ctx->nVideoStream;
    bool isAudio = packet->stream_index == ctx->nAudioStream && rec.pAudioOut != nullptr;
    if (!isVideo && !isAudio)
        return true;
    // Video first, from a key frame on.
    if (rec.nVideoFrames == 0 && !(isVideo && (packet->flags & AV_PKT_FLAG_KEY)))
        return true;
    if (rec.nSaveTickCount.load() == 0)
        rec.nSaveTickCount = packet->nArrivalMs ? packet->nArrivalMs : EngineNowMs();

    AVPacket* pkt = av_packet_alloc();
    if (pkt == nullptr)
        return true;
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
        rec.mediaSpan.Add(packet->dts != AV_NOPTS_VALUE ? packet->dts : packet->pts, rec.mediaTimeBase);
        if (packet->nArrivalMs > 0)
            rec.arrivalSpan.Add(packet->nArrivalMs, AVRational{1, 1000});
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
    if (err >= 0 && rec.pOutput->pb && rec.pOutput->pb->error < 0)
        err = rec.pOutput->pb->error;
    if (err < 0) {
        FailLocked(ctx, err);
        return false;
    }
    rec.nLastWrittenMs = packet->nArrivalMs ? packet->nArrivalMs : EngineNowMs();
    return true;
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
            if (rec.bSaveAvi.load())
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

void ClearPreSave(StreamContext* ctx)
{
    std::lock_guard<std::mutex> lock(ctx->preSaveMutex);
    FreePacketQueue(ctx->preSaveList);
    ctx->nPreSaveStartMs = 0;
}

void RecorderFlushPreSave(StreamContext* ctx)
{
    std::deque<QueuedPacket*> buffered;
    int64_t start;
    int seconds = ctx->nPreSaveSec.load();
    {
        std::lock_guard<std::mutex> lock(ctx->preSaveMutex);
        start = ctx->nPreSaveStartMs;
        if (start == 0)
            return;
        buffered.swap(ctx->preSaveList);
        ctx->nPreSaveStartMs = 0;
    }
    // Pre-recording switched off meanwhile: what the buffer holds is old footage.
    if (seconds <= 0) {
        FreePacketQueue(buffered);
        return;
    }
    RelayLog("PreSave Record bbbbbbbbbbbbbbbbbbbbbbbbbb start %ld", (long)time(nullptr));
    {
        std::lock_guard<std::mutex> lock(ctx->recorder.mutex);
        if (ctx->recorder.bSaveAvi.load()) {
            int64_t earliest = EngineNowMs() - (int64_t)seconds * 1000;
            ctx->recorder.nSaveTickCount = start > earliest ? start : earliest;
            for (QueuedPacket* packet : buffered)
                if (!WriteLocked(ctx, packet))
                    break;
        }
    }
    FreePacketQueue(buffered);
    RelayLog("PreSave Record bbbbbbbbbbbbbbbbbbbbbbbbbb end %ld", (long)time(nullptr));
}

int FFMpegSaveAviDurationSec(StreamContext* ctx)
{
    if (ctx == nullptr)
        return 0;
    AviRecorderState& rec = ctx->recorder;
    std::lock_guard<std::mutex> lock(rec.mutex);
    bool failed = rec.bWriteFailed.load() && !rec.bSaveAvi.load();
    if (!failed && !rec.bSaveAvi.load())
        return 0;
    int64_t start = rec.nSaveTickCount.load();
    if (start <= 0)
        return 1;
    int64_t end = failed ? rec.nLastWrittenMs : EngineNowMs();
    return end > start ? (int)((end - start) / 1000 + 1) : 1;
}

int FFMpegStopSaveAvi(StreamContext* ctx, bool bKeepHeld)
{
    if (ctx == nullptr)
        return -1;
    AviRecorderState& rec = ctx->recorder;
    if (!rec.bSaveAvi.load() && !rec.bWriteFailed.load())
        return -1;
    std::lock_guard<std::mutex> process(g_RecorderMutex);
    std::lock_guard<std::mutex> lock(rec.mutex);
    if (rec.bWriteFailed.load() && !rec.bSaveAvi.load()) {
        // Closed at its failed write already; the stop reports it once.
        rec.bWriteFailed = 0;
        return -1;
    }
    if (!rec.bSaveAvi.load())
        return -1;
    // A plain stop ends the file with everything it was given; a roll keeps
    // the held packets for the next file.
    rec.bSplitArmed = false;
    if (!bKeepHeld && rec.bHolding.load())
        WriteHeldLocked(ctx);
    if (rec.pOutput == nullptr) {
        // A held packet's write failed and closed the file.
        rec.bWriteFailed = 0;
        return -1;
    }
    rec.bSaveAvi = 0;

    // The rate over the media time the written frames span; arrival times
    // when the stream carries no timestamps.
    bool outOfRange = false;
    int64_t spanMs = 0;
    int rate = MeasuredRateLocked(rec, &outOfRange, &spanMs);
    if (outOfRange)
        RelayLog("nVideoFreq:%d  nVideoFreq error===============",
                 (int)(spanMs > 0 ? rec.mediaSpan.intervals * 100000 / spanMs : 0));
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
