// P2P cameras as a source of the engine: the connection through the camera's
// CQmP2PCamera, the open that learns the codecs, the picture size and the
// codec parameters from the first frames (the layer has no demuxer), and the
// reader thread that receives whole video frames and audio blocks. MJPEG
// frames stay whole JPEG pictures, one packet per frame; AAC blocks lose their
// ADTS header on the way in, as on the HTTP frame stream.
#include "StreamContext.h"

#include <time.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "AviRecorder.h"
#include "CodecNumbers.h"
#include "LogRateLimit.h"
#include "P2PApi.h"
#include "P2PSessionTable.h"
#include "QmP2PCamera.h"
#include "StreamParameters.h"
#include "VideoSession.h"

namespace camlink {

namespace {

constexpr int kVideoTries = 80;
constexpr int kAudioTries = 20;
constexpr int kTryPauseMs = 50;
constexpr int kQueueLimit = 31;
constexpr int kAudioBlocksPerPass = 8;

void SleepMs(int ms)
{
    usleep(useconds_t(ms) * 1000);
}

std::string MacOf(const CQmP2PCamera *camera)
{
    char mac[64];
    camera->GetMac(mac);
    return mac;
}

// The results after which nothing more comes on the channel: the session ended
// (closed by the device, timed out, closed here) or the channel is gone.
bool ChannelOver(int result)
{
    return result < 0 && result != AV_ER_DATA_NOT_READY && result != P2P_ER_BUFFER_TOO_SMALL;
}

struct OpenGuard {
    CQmP2PCamera *camera;
    explicit OpenGuard(CQmP2PCamera *c) : camera(c) { camera->SetOpening(true); }
    ~OpenGuard() { camera->SetOpening(false); }
};

// Fills pkt with a received frame or block (a copy).
bool MakePacket(AVPacket *pkt, const uint8_t *data, int size, int stream, int flags, int64_t ts, int64_t duration)
{
    if (av_new_packet(pkt, size) < 0)
        return false;
    memcpy(pkt->data, data, size_t(size));
    pkt->stream_index = stream;
    pkt->flags = flags;
    pkt->pts = pkt->dts = ts;
    pkt->duration = duration;
    return true;
}

// The codec number of the first video frame, or -1 when none comes.
int LearnVideoCodec(CQmP2PCamera *camera, std::vector<char> &buffer)
{
    for (int i = 0; i < kVideoTries && !camera->IsAborted(); i++) {
        FRAMEINFO_t info;
        unsigned int index;
        int r = camera->recvVideoData(buffer.data(), &info, &index);
        if (r > 0)
            return info.codec_id;
        if (ChannelOver(r))
            return -1;
        SleepMs(kTryPauseMs);
    }
    return -1;
}

// One audio block: its length with info filled, or 0 when none comes.
int FirstAudioBlock(CQmP2PCamera *camera, std::vector<char> &buffer, FRAMEINFO_t *info)
{
    for (int i = 0; i < kAudioTries && !camera->IsAborted(); i++) {
        unsigned int index;
        // Fewer than 3 blocks waiting: their count (below 3); else a block.
        int r = camera->recvAudioData(buffer.data(), info, &index);
        if (r >= 3)
            return r;
        if (r < 0)
            return 0;
        SleepMs(kTryPauseMs);
    }
    return 0;
}

void OpenP2PAudio(StreamContext *ctx, int number, const uint8_t *block, int length, const FRAMEINFO_t &info)
{
    AVCodecParameters *par = avcodec_parameters_alloc();
    if (!par)
        return;
    int built = number == mediacore::kCodecAac
                    ? BuildAacParameters(block, length, par)
                    : BuildG711Parameters(number, info.sample_rate > 0 ? int(info.sample_rate) : 8000, par);
    if (!AdoptBuiltAudio(ctx, number, built, par))
        EngineLog("P2P %s: audio codec %d cannot be decoded, opened without audio", ctx->name, number);
}

// Receives frames until one decodes (a decoder of one thread, so the first key
// frame gives its picture at once): the size, and for H.264 and H.265 the
// parameter sets of that key frame. The key frame is queued so that it is also
// the first picture delivered. false when no picture comes.
bool ProbePicture(StreamContext *ctx, int rawCodec, std::vector<char> &buffer)
{
    AVCodecContext *probe = OpenDecoderFromParameters(ctx->videoCodec, nullptr, 1);
    AVPacket *pkt = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    bool got = false;
    bool keySeen = false;
    for (int i = 0; probe && pkt && frame && i < kVideoTries && !got && !ctx->p2pCamera->IsAborted(); i++) {
        FRAMEINFO_t info;
        unsigned int index;
        int r = ctx->p2pCamera->recvVideoData(buffer.data(), &info, &index);
        if (ChannelOver(r))
            break;
        if (r <= 0) {
            SleepMs(kTryPauseMs);
            continue;
        }
        const uint8_t *data = reinterpret_cast<const uint8_t *>(buffer.data());
        bool key = P2PIsKeyFrame(rawCodec, data, r);
        keySeen = keySeen || key;
        if (!keySeen || !MakePacket(pkt, data, r, 0, key ? AV_PKT_FLAG_KEY : 0, info.timestamp, 0))
            continue;
        if (avcodec_send_packet(probe, pkt) >= 0 && avcodec_receive_frame(probe, frame) >= 0) {
            got = true;
            ctx->width = frame->width;
            ctx->height = frame->height;
            if (key) {
                if (BuildVideoParameters(ctx->videoCodec, data, r, frame->width, frame->height, ctx->videoParams) != 0 &&
                    (ctx->videoCodec == mediacore::kCodecH264 || ctx->videoCodec == mediacore::kCodecH265))
                    EngineLog("P2P %s: no parameter sets in the first key frame", ctx->name);
                PushDecodePacket(ctx, pkt);
            }
        }
        av_packet_unref(pkt);
    }
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&probe);
    return got;
}

} // namespace

int EstablishP2PConnection(CQmP2PCamera *camera)
{
    camera->P2PCamLock();
    EngineLog("CreateP2PConnection begin!!");
    char uid[64];
    int r = camera->getDeviceUID();
    camera->GetUID(uid);
    if (r != 0 || !uid[0]) {
        EngineLog("Get UID Error!!");
        camera->P2PCamUnLock();
        return -1;
    }
    if (camera->establishConnection() < 0) {
        EngineLog("Establish P2P Connection Error !!!");
        camera->P2PCamUnLock();
        return -1;
    }
    EngineLog("Establish P2P Connection OK ");
    EngineLog("CreateP2PConnection succ!!");
    camera->P2PCamUnLock();
    return 0;
}

StreamContext *P2PContextCreate(CVideoSession *owner, CQmP2PCamera *camera, int outputMode, PacingWaitFunc pacingWait,
                                int smoothMode)
{
    if (!camera)
        return nullptr;
    OpenGuard opening(camera);
    if (camera->IsAborted() || EstablishP2PConnection(camera) < 0)
        return nullptr;
    auto *ctx = new (std::nothrow) StreamContext;
    if (!ctx)
        return nullptr;
    ctx->recorder = new (std::nothrow) CAviRecorder;
    ctx->videoParams = avcodec_parameters_alloc();
    if (!ctx->recorder || !ctx->videoParams) {
        ReleaseContext(ctx);
        return nullptr;
    }
    const std::string mac = MacOf(camera);
    snprintf(ctx->name, sizeof ctx->name, "p2p:%s", mac.c_str());
    ctx->p2pCamera = camera;
    ctx->duration = 0;
    ctx->timeBaseDen = 9000;
    ctx->timeBaseNum = 1;
    ctx->videoIndex = 0;
    ctx->videoTimeBase = AVRational{1, 1000};   // the device's milliseconds
    ctx->audioIndex = -1;
    std::vector<char> video(kP2PVideoBufferSize), audio(kP2PAudioBufferSize);

    P2PTableEntry entry;
    P2PTableGet(mac, &entry);
    int rawVideo = entry.videoCodec;
    if (rawVideo < 0) {
        EngineLog("CheckVideoType not found");
        rawVideo = LearnVideoCodec(camera, video);
        if (rawVideo < 0) {
            EngineLog("P2P %s: no video frame came, not opened", ctx->name);
            ReleaseContext(ctx);
            return nullptr;
        }
        P2PTableGet(mac, &entry);
        entry.videoCodec = rawVideo;
        P2PTablePut(mac, entry);
    }
    ctx->videoCodec = P2PVideoCodecNumber(rawVideo);
    ctx->videoParams->codec_type = AVMEDIA_TYPE_VIDEO;
    ctx->videoParams->codec_id = mediacore::AvCodecFromNumber(ctx->videoCodec);
    ctx->videoDecoder = OpenDecoderFromParameters(ctx->videoCodec, nullptr, 0);
    if (!ctx->videoDecoder) {
        EngineLog("P2P %s: cannot open the video decoder", ctx->name);
        ReleaseContext(ctx);
        return nullptr;
    }

    // Audio: the codec the table knows, else the first block's; a block is taken
    // in either case for the rate and, with AAC, the configuration.
    FRAMEINFO_t info{};
    int length = entry.audioCodec == 0 ? 0 : FirstAudioBlock(camera, audio, &info);
    int rawAudio = entry.audioCodec >= 0 ? entry.audioCodec : (length > 0 ? info.codec_id : 0);
    if (entry.audioCodec < 0) {
        P2PTableGet(mac, &entry);
        entry.audioCodec = rawAudio;
        P2PTablePut(mac, entry);
    }
    const int audioNumber = P2PAudioCodecNumber(rawAudio);
    if (audioNumber != mediacore::kCodecNone && length > 0)
        OpenP2PAudio(ctx, audioNumber, reinterpret_cast<const uint8_t *>(audio.data()), length, info);

    if (!ProbePicture(ctx, rawVideo, video)) {
        EngineLog("P2P %s: no picture decoded, not opened", ctx->name);
        ReleaseContext(ctx);
        return nullptr;
    }
    ctx->videoParams->width = ctx->width;
    ctx->videoParams->height = ctx->height;
    P2PTableGet(mac, &entry);
    entry.width = ctx->width;
    entry.height = ctx->height;
    P2PTablePut(mac, entry);
    ctx->decodeEnabled = 1;
    if (StartContextThreads(ctx, owner, ctx->name, outputMode, pacingWait, smoothMode) < 0) {
        ctx->bRun = 0;
        if (ctx->readerThread)
            cv_thread_join(ctx->readerThread);
        ReleaseContext(ctx);
        return nullptr;
    }
    return ctx;
}

void *ThreadP2PRun(void *arg)
{
    auto *ctx = static_cast<StreamContext *>(arg);
    CQmP2PCamera *camera = ctx->p2pCamera;
    std::vector<char> video(kP2PVideoBufferSize), audio(kP2PAudioBufferSize);
    AVPacket *pkt = av_packet_alloc();
    AVPacket *apkt = av_packet_alloc();
    const int rawVideo = [&] {
        P2PTableEntry e;
        P2PTableGet(MacOf(camera), &e);
        return e.videoCodec;
    }();
    // The key frame the open queued counts as the first one.
    bool keyQueued = GetDecodeQueueCount(ctx) > 0;
    bool waitKey = false;
    int64_t measureStart = EngineNowMs();
    int measured = 0;
    mediacore::LogRateLimit dropLog(10000);

    while (pkt && apkt && ctx->bRun.load()) {
        if (ctx->paused.load()) {
            SleepMs(50);
            continue;
        }
        if (GetDecodeQueueCount(ctx) >= kQueueLimit) {
            ClearDecodeQueue(ctx);
            waitKey = true;
        }
        FRAMEINFO_t info;
        unsigned int index;
        int r = camera->recvVideoData(video.data(), &info, &index);
        if (ChannelOver(r)) {
            EngineLog("P2P %s: the session ended (%d)", ctx->name, r);
            ctx->bRun = 0;
            break;
        }
        bool haveVideo = false;
        if (r > 0) {
            const uint8_t *data = reinterpret_cast<const uint8_t *>(video.data());
            int flags = P2PIsKeyFrame(rawVideo, data, r) ? AV_PKT_FLAG_KEY : 0;
            haveVideo = MakePacket(pkt, data, r, 0, flags, info.timestamp, 0);
        }
        if (haveVideo) {
            ctx->lastReadTime = time(nullptr);
            ctx->recorder->OnPacket(pkt);
            bool key = pkt->flags & AV_PKT_FLAG_KEY;
            if (waitKey && key)
                waitKey = false;
            if (!ctx->decodeEnabled.load())
                keyQueued = false;
            if (waitKey) {
                if (dropLog.Allow())
                    cv_debug_print("free p2p video packet not iframe ***");
            } else {
                if (ctx->decodeEnabled.load()) {
                    if (!keyQueued && key)
                        keyQueued = true;
                    if (keyQueued)
                        PushDecodePacket(ctx, pkt);
                }
                if (ctx->smoothMode.load() != 0 && ++measured >= 20) {
                    int64_t now = EngineNowMs();
                    ctx->frameInterval = int((now - measureStart + 20) / 40);
                    measureStart = now;
                    measured = 0;
                }
            }
            av_packet_unref(pkt);
        }
        // Audio comes at its own rate: take what is waiting beyond the layer's
        // three-block margin, a few blocks a pass.
        for (int n = 0; n < kAudioBlocksPerPass && ctx->audioIndex >= 0; n++) {
            FRAMEINFO_t ainfo{};
            int a = camera->recvAudioData(audio.data(), &ainfo, &index);
            if (a < 3)
                break;
            const uint8_t *data = reinterpret_cast<const uint8_t *>(audio.data());
            int size = a;
            AdtsHeader adts;
            if (ctx->audioIsAdts && ParseAdtsHeader(data, size, &adts) == 0 && adts.headerLength < size) {
                data += adts.headerLength;
                size -= adts.headerLength;
            }
            // G.711: one sample a byte; AAC: the recorder counts its frames.
            int64_t duration = ctx->audioIsAdts ? 0 : size;
            if (!MakePacket(apkt, data, size, 1, 0, ainfo.timestamp, duration))
                break;
            ctx->recorder->OnPacket(apkt);
            if (waitKey) {
                if (dropLog.Allow())
                    cv_debug_print("free p2p audio packet ***");
            } else if (ctx->decodeEnabled.load() && keyQueued) {
                PushDecodePacket(ctx, apkt);
            }
            av_packet_unref(apkt);
        }
    }
    av_packet_free(&pkt);
    av_packet_free(&apkt);
    EngineLog("Play:%s ThreadP2PRun Finish", ctx->name);
    ctx->readerFinished.store(1, std::memory_order_release);
    WakeStreamThreads(ctx);
    return nullptr;
}

void StopP2PCamera(CQmP2PCamera *camera)
{
    if (!camera)
        return;
    camera->P2PCamLock();
    camera->stopP2pConnection();
    camera->P2PCamUnLock();
}

void P2PContextStop(StreamContext *ctx)
{
    StopP2PCamera(ctx->p2pCamera);
}

} // namespace camlink
