// The decoder thread of a context: takes packets from DecodeQueue, decodes
// video and audio with FFmpeg, converts pictures to the session's layout and
// hands pictures, PCM and data packets to the session's slots.
//
// Every audio codec, AAC too, goes through FFmpeg's decoder opened with the
// stream's own configuration: cameras send raw AAC frames whose configuration
// comes from the session description, which a decoder initialised from the first
// packet would not see. H.265 is FFmpeg's decoder as well.
#include "StreamContext.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <cstdio>
#include <vector>

#include "CodecNumbers.h"
#include "FrameConverter.h"
#include "VideoSession.h"

namespace camlink {

namespace {

constexpr int kPcmBufferBytes = 32000;
// An idle decoder's wait: a safety net only, every change it waits for wakes it.
constexpr int kIdleWaitMs = 500;

void CallSessionVideoBuffer(StreamContext *ctx, unsigned char *picture, int width, int height)
{
    if (CVideoSession *s = ctx->owner.load())
        s->DoVideoBuffer(picture, width, height);
}

void CallSessionAudioBuffer(StreamContext *ctx, unsigned short *pcm, int samples, int rate)
{
    if (CVideoSession *s = ctx->owner.load())
        s->DoAudioBuffer(pcm, samples, rate);
}

void CallSessionDataBuffer(StreamContext *ctx, unsigned char *data)
{
    if (CVideoSession *s = ctx->owner.load())
        s->DoDataBuffer(data);
}

// Audio of any decoder format becomes signed 16-bit mono at the decoder's rate:
// the slots carry no channel count.
class PcmConverter {
public:
    ~PcmConverter() { swr_free(&swr_); }

    // Appends the frame's samples to out. false when no converter can be made.
    bool Append(const AVFrame *frame, std::vector<int16_t> &out)
    {
        if (!swr_ || frame->format != inFormat_ || frame->sample_rate != inRate_ ||
            av_channel_layout_compare(&frame->ch_layout, &inLayout_) != 0) {
            swr_free(&swr_);
            AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
            if (swr_alloc_set_opts2(&swr_, &mono, AV_SAMPLE_FMT_S16, frame->sample_rate,
                                    const_cast<AVChannelLayout *>(&frame->ch_layout),
                                    AVSampleFormat(frame->format), frame->sample_rate, 0, nullptr) < 0 ||
                swr_init(swr_) < 0) {
                swr_free(&swr_);
                return false;
            }
            inFormat_ = frame->format;
            inRate_ = frame->sample_rate;
            av_channel_layout_uninit(&inLayout_);
            av_channel_layout_copy(&inLayout_, &frame->ch_layout);
        }
        int room = swr_get_out_samples(swr_, frame->nb_samples);
        if (room <= 0)
            return true;
        size_t old = out.size();
        out.resize(old + size_t(room));
        uint8_t *dst[1] = {reinterpret_cast<uint8_t *>(out.data() + old)};
        int n = swr_convert(swr_, dst, room, const_cast<const uint8_t **>(frame->extended_data), frame->nb_samples);
        out.resize(old + size_t(n > 0 ? n : 0));
        return true;
    }

private:
    SwrContext *swr_ = nullptr;
    int inFormat_ = -1;
    int inRate_ = 0;
    AVChannelLayout inLayout_{};
};

struct DecoderState {
    StreamContext *ctx;
    FrameConverter converter;
    PcmConverter pcmConverter;
    std::vector<int16_t> pcm;
    AVPacket *pkt = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    AVFrame *audioFrame = av_frame_alloc();
    bool waitKey = true;       // drop video up to the next key frame
    bool corrupt = false;      // a bad picture: nothing is shown up to a key frame
    bool dropNextKey = false;  // a bad key frame: the next key frame's picture is dropped too
    int delivered = 0;
    int seekGeneration = 0;
    int aacFailures = 0;       // later form: failed AAC starts; at 10 AAC is dropped
    bool aacStarted = false;
    // Later form: the statistics line every 500 pictures (milliseconds).
    int64_t convertMs = 0, decodeMs = 0, drawMs = 0;
    int decodedCount = 0;

    explicit DecoderState(StreamContext *c) : ctx(c), converter(c->outputMode) {}
    ~DecoderState()
    {
        av_packet_free(&pkt);
        av_frame_free(&frame);
        av_frame_free(&audioFrame);
    }
};

void FillPacket(AVPacket *pkt, QueuedPacket *node)
{
    pkt->data = node->data;
    pkt->size = node->size;
    pkt->pts = node->pts;
    pkt->dts = node->dts;
    pkt->flags = node->flags;
    pkt->duration = node->duration;
    pkt->pos = node->pos;
    pkt->stream_index = node->stream_index;
}

void DecodeAudio(DecoderState &st, QueuedPacket *node)
{
    StreamContext *ctx = st.ctx;
    if (!ctx->audioDecoder)
        return;
    const bool aac = ctx->audioCodec == mediacore::kCodecAac;
    if (ctx->later && aac && !st.aacStarted && st.aacFailures >= 10)
        return;
    FillPacket(st.pkt, node);
    st.pcm.clear();
    if (avcodec_send_packet(ctx->audioDecoder, st.pkt) < 0) {
        if (ctx->later && aac && !st.aacStarted) {
            st.aacFailures++;
            ContextLog(ctx, "AAC Init Fail...");
        }
        return;
    }
    st.aacStarted = true;
    while (avcodec_receive_frame(ctx->audioDecoder, st.audioFrame) >= 0) {
        if (st.audioFrame->sample_rate > 0)
            ctx->audioSampleRate = st.audioFrame->sample_rate;
        st.pcmConverter.Append(st.audioFrame, st.pcm);
        av_frame_unref(st.audioFrame);
    }
    // Deliver in blocks of at most the thread's PCM buffer size.
    const size_t block = kPcmBufferBytes / 2;
    for (size_t off = 0; off < st.pcm.size() && ctx->decodeEnabled.load(); off += block) {
        size_t n = std::min(block, st.pcm.size() - off);
        CallSessionAudioBuffer(ctx, reinterpret_cast<unsigned short *>(st.pcm.data() + off), int(n),
                               ctx->audioSampleRate.load());
    }
}

// The picture's timestamp in the context's (normalised) units, for steps.
int64_t FrameTs(const StreamContext *ctx, const AVFrame *frame)
{
    int64_t ts = frame->best_effort_timestamp;
    if (ts == AV_NOPTS_VALUE)
        return ctx->currentVideoTs.load();
    AVRational tb = ctx->input ? ctx->input->streams[ctx->videoIndex]->time_base : AVRational{1, 90000};
    return av_rescale_q(ts, tb, AVRational{int(ctx->timeBaseNum), int(ctx->timeBaseDen)});
}

void DeliverPicture(DecoderState &st, bool fromKey)
{
    StreamContext *ctx = st.ctx;
    AVFrame *f = st.frame;
    bool bad = f->decode_error_flags != 0 || (f->flags & AV_FRAME_FLAG_CORRUPT);
    if (bad) {
        if (ctx->later)
            ContextLog(ctx, "========%s==========nIsBadFrame=================\n", ctx->name);
        else
            EngineLog(" =Bad Frame==%s= ", ctx->name);
        st.corrupt = true;
        // The later engine drops the next key frame's picture only for H.264.
        if (fromKey && (!ctx->later || ctx->videoCodec == mediacore::kCodecH264))
            st.dropNextKey = true;
        return;
    }
    if (st.corrupt)
        return;
    int step = ctx->stepTarget.load();
    if (step != 0) {
        if (FrameTs(ctx, f) < step)
            return;
        ctx->stepTarget = 0;
    }
    if (f->width != ctx->width.load() || f->height != ctx->height.load()) {
        ContextLog(ctx, "Reinit video Resolution from %d*%d to %d*%d", ctx->width.load(), ctx->height.load(), f->width,
                   f->height);
        ctx->width = f->width;
        ctx->height = f->height;
    }
    const int64_t convertStart = EngineNowMs();
    const uint8_t *picture = st.converter.Convert(f);
    const int64_t converted = EngineNowMs();
    st.convertMs += converted - convertStart;
    if (!picture)
        return;
    if (st.dropNextKey && fromKey) {
        st.dropNextKey = false;
        return;
    }
    if (ctx->decodeEnabled.load()) {
        CallSessionVideoBuffer(ctx, const_cast<unsigned char *>(picture), f->width, f->height);
        st.drawMs += EngineNowMs() - converted;
        if (ctx->later && st.delivered % 500 == 0) {
            ContextLog(ctx, "SwlTime:%d  nDecodeTime:%d  nDecodeCnt:%d  DrawTime:%d", int(st.convertMs),
                       int(st.decodeMs), st.decodedCount, int(st.drawMs));
            st.convertMs = st.decodeMs = st.drawMs = 0;
            st.decodedCount = 0;
        }
        st.delivered++;
    }
}

void DecodeVideo(DecoderState &st, QueuedPacket *node)
{
    StreamContext *ctx = st.ctx;
    bool key = node->flags & AV_PKT_FLAG_KEY;
    if (st.waitKey) {
        if (!key)
            return;
        st.waitKey = false;
        avcodec_flush_buffers(ctx->videoDecoder);
    }
    FillPacket(st.pkt, node);
    int64_t decodeStart = EngineNowMs();
    int ret = avcodec_send_packet(ctx->videoDecoder, st.pkt);
    if (ret < 0 && ret != AVERROR(EAGAIN)) {
        fprintf(stderr, "Error while decoding frame %d\n", st.delivered);
        return;
    }
    while (true) {
        ret = avcodec_receive_frame(ctx->videoDecoder, st.frame);
        st.decodeMs += EngineNowMs() - decodeStart;
        if (ret < 0)
            break;
        st.decodedCount++;
        // With frame threads a picture leaves the decoder some packets later; its
        // own key flag is the one that counts.
        DeliverPicture(st, st.frame->key_frame != 0);
        av_frame_unref(st.frame);
        decodeStart = EngineNowMs();
    }
}

// The reader has ended: the pictures still inside the decoder (frame threads hold
// several) are delivered, then the decoder is ready for more (after a seek).
void DrainVideo(DecoderState &st)
{
    StreamContext *ctx = st.ctx;
    if (!st.waitKey && ctx->decodeEnabled.load() && avcodec_send_packet(ctx->videoDecoder, nullptr) >= 0) {
        while (avcodec_receive_frame(ctx->videoDecoder, st.frame) >= 0) {
            DeliverPicture(st, st.frame->key_frame != 0);
            av_frame_unref(st.frame);
        }
        avcodec_flush_buffers(ctx->videoDecoder);
        st.waitKey = true;
    }
    ctx->decoderDrained.store(1, std::memory_order_release);
}

// The decoder loop of every source; P2P sources idle while paused (their reader
// does too) and name themselves in the log.
void RunDecoder(StreamContext *ctx, bool p2p)
{
    DecoderState st(ctx);
    if (!st.pkt || !st.frame || !st.audioFrame) {
        EngineLog(p2p ? "P2P YUV show null buff, set bRun 0 and break:%s" : "YUV show null buff, set bRun 0 and break:%s",
                  ctx->name);
        ctx->bRun = 0;
    }
    // Until the session first enables decoding, queued packets wait: the key frame
    // the open's size probe queued is then the first picture delivered.
    bool everEnabled = false;
    while (ctx->bRun.load()) {
        // Noted before the state is looked at: a change from here on ends the wait below.
        const uint64_t seen = StreamEventCount(ctx);
        if (p2p && ctx->paused.load()) {
            WaitStreamEvent(ctx, seen, kIdleWaitMs);
            continue;
        }
        // The later engine stops decoding while paused, except to find a step's
        // picture once its seek is done.
        if (ctx->later && ctx->paused.load() && !(ctx->stepTarget.load() != 0 && ctx->seekTarget.load() == 0)) {
            WaitStreamEvent(ctx, seen, 50);
            continue;
        }
        if (!everEnabled) {
            if (!ctx->decodeEnabled.load()) {
                WaitStreamEvent(ctx, seen, kIdleWaitMs);
                continue;
            }
            everEnabled = true;
        }
        int generation = ctx->seekGeneration.load(std::memory_order_acquire);
        if (generation != st.seekGeneration) {
            // Pictures still inside the decoder are from before the seek.
            st.seekGeneration = generation;
            avcodec_flush_buffers(ctx->videoDecoder);
            if (ctx->audioDecoder)
                avcodec_flush_buffers(ctx->audioDecoder);
            st.waitKey = true;
        }
        QueuedPacket *node = PopDecodePacket(ctx);
        if (!node) {
            if (ctx->readerFinished.load(std::memory_order_acquire) && !ctx->decoderDrained.load())
                DrainVideo(st);
            else
                WaitStreamEvent(ctx, seen, kIdleWaitMs);
            continue;
        }
        if (ctx->seekTarget.load() > 0 && !ctx->readerFinished.load(std::memory_order_acquire)) {
            // A seek is asked for and the reader has not done it yet: what is queued
            // is from before it and is not shown.
            FreePacketNode(node);
            continue;
        }
        bool enabled = ctx->decodeEnabled.load();
        bool isVideo = node->stream_index == ctx->videoIndex;
        if (isVideo && enabled && ctx->smoothMode.load() != 0 && ctx->pacingWait)
            ctx->pacingWait(ctx);
        if (ctx->dataIndex >= 0 && node->stream_index == ctx->dataIndex) {
            if (enabled)
                CallSessionDataBuffer(ctx, node->data);
            FreePacketNode(node);
            continue;
        }
        if (isVideo) {
            int64_t ts = node->dts != AV_NOPTS_VALUE ? node->dts : node->pts;
            ctx->currentVideoTs = int(uint32_t(ts));
            if (node->flags & AV_PKT_FLAG_KEY)
                st.corrupt = false;
        }
        if (!enabled || node->size <= 0) {
            st.waitKey = true;
        } else if (node->stream_index == ctx->audioIndex) {
            if (ctx->stepTarget.load() == 0)
                DecodeAudio(st, node);
        } else if (isVideo) {
            DecodeVideo(st, node);
        }
        FreePacketNode(node);
    }
    if (p2p) {
        EngineLog("%p DecodeForP2P end~~~", static_cast<void *>(ctx));
    } else if (ctx->later) {
        ContextLog(ctx, "ThreadAVPktDecode end  , url:%s... ", ctx->name);
        ContextLog(ctx, "ThreadAVPktDecode end , url:%s, bRun:%d... ", ctx->name, ctx->bRun.load());
    } else {
        EngineLog("Play:%s ThreadDecode Finish", ctx->name);
    }
}

} // namespace

void *ThreadDecode(void *arg)
{
    RunDecoder(static_cast<StreamContext *>(arg), false);
    return nullptr;
}

void *DecodeForP2P(void *arg)
{
    RunDecoder(static_cast<StreamContext *>(arg), true);
    return nullptr;
}

} // namespace camlink
