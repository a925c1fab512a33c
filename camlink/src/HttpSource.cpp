// The cameras' HTTP frame stream as a source of the engine: a plain HTTP
// connection read through FFmpeg's I/O layer in pieces of at most 2000 bytes
// into one HttpFrameBuffer per context, framed by the parser, and handed to the
// reader thread as ordinary packets (stream 0 video, stream 1 audio). The
// source has no demuxer, so the open builds the codec parameters from the
// first frames: the video's parameter sets from the first key frame, AAC's
// configuration from the first ADTS header, G.711 at the rate the header states.
// AAC blocks lose their ADTS header on the way in: decoder and recorder both
// take raw frames with that configuration.
#include "StreamContext.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "CodecNumbers.h"
#include "HttpFrameParser.h"
#include "StreamParameters.h"

namespace camlink {

namespace {

constexpr const char *kSocketTimeoutUs = "8000000";

void ParserLine(void *, const char *text)
{
    cv_debug_print("%s", text);
}

// Reads what has come, at most kHttpReadSize bytes, onto the end of the buffer.
// The bytes read, or <= 0 (end of stream, error, deadline, buffer full).
int ReadMore(StreamContext *ctx)
{
    HttpFrameBuffer *b = ctx->httpFrames;
    if (b->Full())
        return -1;
    int n = avio_read_partial(ctx->httpIo, b->Space(), kHttpReadSize);
    if (n > kHttpReadSize)
        return -1;
    if (n > 0)
        b->Commit(n);
    return n;
}

// What the open needs from the first complete frames, which stay in the buffer
// for the reader.
struct FirstFrames {
    bool haveKey = false;
    HttpFrameHeader keyHeader;
    std::vector<uint8_t> keyFrame;
    bool haveAudio = false;
    std::vector<uint8_t> audioBlock;
};

void ScanFrames(const HttpFrameBuffer &b, HttpParseState *state, FirstFrames *f)
{
    for (;;) {
        int r = http_read_frame(b.Data(), b.Held(), state, nullptr);
        if (r == HTTP_DATA_ERROR)
            continue;
        if (r != HTTP_FRAME_OK)
            return;
        const HttpFrameHeader &h = state->header;
        const uint8_t *payload = b.Data() + state->start + kHttpFrameHeaderSize;
        if (h.frameType == 1 && h.notKey == 0 && !f->haveKey) {
            f->haveKey = true;
            f->keyHeader = h;
            f->keyFrame.assign(payload, payload + h.size);
        } else if (h.frameType != 1 && h.size > 0 && !f->haveAudio) {
            f->haveAudio = true;
            f->audioBlock.assign(payload, payload + h.size);
        }
        int next = state->start + kHttpFrameHeaderSize + h.size;
        *state = HttpParseState();
        state->offset = next;
    }
}

bool OpenHttpAudio(StreamContext *ctx, const HttpFrameHeader &header, const FirstFrames &first)
{
    const int number = HttpAudioCodecNumber(header.audioType);
    if (number == mediacore::kCodecNone)
        return false;
    AVCodecParameters *par = avcodec_parameters_alloc();
    if (!par)
        return false;
    int built = -1;
    if (number == mediacore::kCodecAac) {
        if (first.haveAudio)
            built = BuildAacParameters(first.audioBlock.data(), int(first.audioBlock.size()), par);
        if (built != 0)
            EngineLog("HTTP stream %s: no ADTS header in the first audio block, opened without audio", ctx->name);
    } else {
        built = BuildG711Parameters(number, header.audioSampleRate, par);
    }
    return AdoptBuiltAudio(ctx, number, built, par);
}

} // namespace

int HttpStreamOpen(StreamContext *ctx, const char *url)
{
    ctx->httpMode = 1;
    HttpParserLog log;
    log.line = ParserLine;
    ctx->httpFrames = new (std::nothrow) HttpFrameBuffer(log);
    if (!ctx->httpFrames)
        return -1;
    const AVIOInterruptCB interrupt = {mediacore::InterruptOnDeadline, &ctx->io};
    AVDictionary *opts = nullptr;
    av_dict_set(&opts, "timeout", kSocketTimeoutUs, 0);
    ctx->io.Arm(kEngineOpenLimitMs);
    int ret = avio_open2(&ctx->httpIo, url, AVIO_FLAG_READ, &interrupt, &opts);
    av_dict_free(&opts);
    if (ret < 0) {
        char err[128];
        av_strerror(ret, err, sizeof err);
        EngineLog("FFMpegContextCreate  fail avio_open error: %s: %s", ctx->name, err);
        return -1;
    }
    HttpFrameBuffer &b = *ctx->httpFrames;
    // The first header must come within the first kHttpReadSize bytes.
    HttpFrameHeader header;
    bool found = false;
    while (!found && b.Held() < kHttpReadSize) {
        if (ReadMore(ctx) <= 0) {
            EngineLog("avio_read failed: %s", ctx->name);
            return -1;
        }
        found = ReadFirstFrameHeader(b.Data(), std::min(b.Held(), kHttpReadSize), &header) == 0;
    }
    if (!found) {
        EngineLog("FFMpegContextCreate  no frame header in the first %d bytes: %s", kHttpReadSize, ctx->name);
        return -1;
    }
    EngineLog("header.ver:%d, width:%d, height:%d, size:%d ", header.ver, header.width, header.height, header.size);

    // Read on (the bytes stay for the reader) until the first key frame, and with
    // AAC the first audio block, are whole.
    const bool wantAudio = HttpAudioCodecNumber(header.audioType) == mediacore::kCodecAac;
    FirstFrames first;
    HttpParseState scan;
    for (;;) {
        ScanFrames(b, &scan, &first);
        if (first.haveKey && (!wantAudio || first.haveAudio))
            break;
        if (ReadMore(ctx) <= 0)
            break;
    }
    if (!first.haveKey) {
        EngineLog("FFMpegContextCreate  no key frame in the HTTP stream: %s", ctx->name);
        return -1;
    }
    const HttpFrameHeader &key = first.keyHeader;
    ctx->videoCodec = HttpVideoCodecNumber(key.videoCodec);
    ctx->width = key.width;
    ctx->height = key.height;
    ctx->videoIndex = 0;
    ctx->videoTimeBase = AVRational{1, 1000};
    ctx->duration = 0;
    ctx->videoParams = avcodec_parameters_alloc();
    if (!ctx->videoParams)
        return -1;
    if (BuildVideoParameters(ctx->videoCodec, first.keyFrame.data(), int(first.keyFrame.size()), key.width,
                             key.height, ctx->videoParams) != 0) {
        // The decoder finds the parameter sets in the stream; a recording then has none in its header.
        EngineLog("HTTP stream %s: no parameter sets in the first key frame", ctx->name);
        ctx->videoParams->codec_type = AVMEDIA_TYPE_VIDEO;
        ctx->videoParams->codec_id = mediacore::AvCodecFromNumber(ctx->videoCodec);
        ctx->videoParams->width = key.width;
        ctx->videoParams->height = key.height;
    }
    ctx->videoDecoder = OpenDecoderFromParameters(ctx->videoCodec, ctx->videoParams, 0);
    if (!ctx->videoDecoder) {
        EngineLog("FFMpegContextCreate  cannot open the video decoder: %s", ctx->name);
        return -1;
    }
    if (!OpenHttpAudio(ctx, header, first)) {
        ctx->audioIndex = -1;
        ctx->audioCodec = 0;
    }
    ctx->io.Disarm();
    return 0;
}

int http_read_one_frame(StreamContext *ctx, AVPacket *pkt)
{
    HttpFrameBuffer *b = ctx->httpFrames;
    if (!b)
        return -1;
    for (;;) {
        HttpFrame f;
        if (b->Next(&f) == HTTP_FRAME_OK) {
            if (f.size <= 0)
                continue;
            const bool video = f.header.frameType == 1;
            const uint8_t *data = f.payload;
            int size = f.size;
            AdtsHeader adts;
            if (!video && ctx->audioIsAdts && ParseAdtsHeader(data, size, &adts) == 0 && adts.headerLength < size) {
                data += adts.headerLength;
                size -= adts.headerLength;
            }
            if (av_new_packet(pkt, size) < 0)
                return -1;
            memcpy(pkt->data, data, size_t(size));
            pkt->stream_index = video ? 0 : 1;
            pkt->flags = (!video || f.header.notKey == 0) ? AV_PKT_FLAG_KEY : 0;
            pkt->pts = pkt->dts = f.header.timestamp;
            return size;
        }
        if (b->Full()) {
            EngineLog("http_read_one_frame: no frame ends within %d bytes: %s", kHttpBufferSize, ctx->name);
            return -1;
        }
        // Each read has the reader's limit: a peer silent that long ends the stream.
        ctx->io.Arm(kEngineReadLimitMs);
        if (ReadMore(ctx) <= 0)
            return -1;
    }
}

void HttpStreamClose(StreamContext *ctx)
{
    if (ctx->httpIo)
        avio_closep(&ctx->httpIo);
    delete ctx->httpFrames;
    ctx->httpFrames = nullptr;
}

} // namespace camlink
