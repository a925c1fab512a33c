// The stream engine's record of one open source and the plain functions over it.
// One context per open session: an input (RTSP URL or file through FFmpeg, the
// cameras' HTTP frame stream, a P2P camera), its decoders, a reader thread and a
// decoder thread joined by DecodeQueue, and the AVI recorder of the source.
//
// Threads: the owner's thread opens, closes and calls the setters; the reader
// thread is the only producer of DecodeQueue and the only caller of the
// recorder's OnPacket; the decoder thread is the only consumer and the only
// caller of the session's frame slots. Lock order: the process-wide recorder
// mutex (inside CAviRecorder) before the recorder's own lock; the queue lock is
// taken only around list operations and the threads' waits on the queue.
//
// Neither thread polls the queue: the decoder sleeps on queueChanged until a
// packet is queued or something else it waits for changes (the reader's end, a
// close, decoding enabled, pause or resume), and a file reader with a full queue
// sleeps on it until the decoder takes a packet, a seek is asked for or the
// context closes. Whoever changes one of those calls WakeStreamThreads after
// the change.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "InputDeadline.h"
#include "QueuedPacket.h"
#include "cv_common.h"

class HttpFrameBuffer;

namespace camlink {

class CVideoSession;
class CAviRecorder;
class CQmP2PCamera;
struct StreamContext;

typedef int (*PacingWaitFunc)(StreamContext *context);

// A source silent for this long ends its reader (the end-of-stream signal).
constexpr int64_t kEngineReadLimitMs = 5000;
// Opening a source (connect, describe, probe) gives up after this long.
constexpr int64_t kEngineOpenLimitMs = 10000;

// A packet queued between the reader and the decoder: FFmpeg's packet record and a
// private payload copy padded with AV_INPUT_BUFFER_PADDING_SIZE zero bytes.
using mediacore::FreePacketNode;
using mediacore::QueuedPacket;

struct StreamContext {
    std::atomic<CVideoSession *> owner{nullptr};
    AVFormatContext *input = nullptr;          // URL and file sources
    AVIOContext *httpIo = nullptr;             // HTTP frame stream
    AVCodecContext *videoDecoder = nullptr;
    AVCodecContext *audioDecoder = nullptr;
    int videoCodec = 0;                        // fixed codec numbers (CodecNumbers.h)
    int audioCodec = 0;
    cv_thread_t *readerThread = nullptr;
    cv_thread_t *decoderThread = nullptr;
    cv_list_t decodeQueue{};
    std::mutex decodeQueueLock;                // guards decodeQueue; queueChanged waits on it
    std::condition_variable queueChanged;
    // Counts the wake-ups (changed under decodeQueueLock): the decoder notes it
    // before it looks at the state and waits for it to move on, so a change made
    // in between is never slept through.
    std::atomic<uint64_t> queueEvents{0};
    CAviRecorder *recorder = nullptr;          // holds the pre-save list and the recorder lock

    std::atomic<int> bRun{0};
    // The deadlines of the blocking FFmpeg calls of this context; its closing
    // flag is set first by a close, and every such call then gives up.
    mediacore::IoDeadline io;
    std::atomic<int> fileMode{0};
    char name[256] = {0};                      // URL without user information, for logs
    std::atomic<int> paused{0};
    std::atomic<int> width{0};
    std::atomic<int> height{0};
    std::atomic<int> decodeEnabled{0};
    int64_t duration = 0;                      // whole seconds; negative = unknown
    int64_t timeBaseDen = 24;
    int64_t timeBaseNum = 1;
    AVRational videoTimeBase{1, 90000};        // the stream's own, for the recorder
    // Copies taken at open (built from the stream for the HTTP frame stream and
    // P2P cameras, which have no demuxer): the recorder reads them on a caller's
    // thread while the reader may have FFmpeg update the streams' own.
    AVCodecParameters *videoParams = nullptr;
    AVCodecParameters *audioParams = nullptr;
    AVRational audioTimeBase{1, 8000};
    int videoIndex = -1;
    int audioIndex = -1;
    int dataIndex = -1;
    std::atomic<int> seekTarget{0};
    // Counts seeks done by the reader; the decoder flushes its pictures from
    // before a seek when it sees the count change.
    std::atomic<int> seekGeneration{0};
    std::atomic<int> stepTarget{0};
    std::atomic<int> currentVideoTs{0};
    std::atomic<int> readerFinished{0};
    std::atomic<int> decoderDrained{0};        // after the reader ended: every picture is out
    int outputMode = 0;                        // 1 = I420, else bottom-up BGR24
    CQmP2PCamera *p2pCamera = nullptr;
    std::atomic<int> frameInterval{0};         // in 2 ms pacing ticks
    std::atomic<int> smoothMode{0};
    PacingWaitFunc pacingWait = nullptr;
    std::atomic<int> audioSampleRate{8000};
    int httpMode = 0;
    HttpFrameBuffer *httpFrames = nullptr;     // receive buffer and framing (HTTP mode)
    int audioIsAdts = 0;                       // HTTP and P2P AAC: blocks come with ADTS headers
    int64_t lastReadTime = 0;                  // seconds since the epoch of the last good read
    // The later interface's engine (set at open from the owner's form, read
    // only after): FFmpeg sources only, no data stream, the decoder without
    // options, 5 s seek steps and unbounded steps, a pause that stops reading
    // and decoding, queueing after the first key frame whatever the decode
    // switch, the network rate, and log lines into the log file.
    int later = 0;
    // Later form: kbit/s of video payload read over the last 3 s or more;
    // written by the reader, read by any thread.
    std::atomic<float> netRate{0.0f};
};

// Process-wide set-up, run once by the first session constructed.
void InitFFmpegLibrary();

StreamContext *FFMpegContextCreate(CVideoSession *owner, const char *url, int outputMode,
                                   PacingWaitFunc pacingWait, int smoothMode);
int FFMpegContextDestroy(StreamContext *context);

int PushDecodePacket(StreamContext *context, const AVPacket *packet);
QueuedPacket *PopDecodePacket(StreamContext *context);
int GetDecodeQueueCount(StreamContext *context);
void ClearDecodeQueue(StreamContext *context);
// Called on any thread after it changed what the context's threads wait for
// (the push and pop above call it themselves): counts the event and wakes them.
void WakeStreamThreads(StreamContext *context);
// The event count, read by the decoder thread before it looks at the state.
uint64_t StreamEventCount(StreamContext *context);
// Called by the decoder thread when it has nothing to do: returns once an event
// after `seen` is counted, or after ms (a safety net; every change wakes it).
void WaitStreamEvent(StreamContext *context, uint64_t seen, int ms);
// Called by a file reader whose queue holds more than limit packets: returns
// once it holds no more, a seek is asked for or the context closes, or after ms.
void WaitDecodeRoom(StreamContext *context, int limit, int ms);
// The pre-save list lives in the context's recorder. Pop hands out the oldest
// packet as a node the caller frees with FreePacketNode, or NULL.
int PushPreSavePacket(StreamContext *context, const AVPacket *packet);
QueuedPacket *PopPreSavePacket(StreamContext *context);

int SetPreSaveSeconds(StreamContext *context, int seconds);
int SeekToSeconds(StreamContext *context, int seconds);
int StepForward(StreamContext *context, int step, int stepInSeconds);
int StepBackward(StreamContext *context, int step, int stepInSeconds);

int FFMpegStartSaveAvi(StreamContext *context, const char *path);
int FFMpegStopSaveAvi(StreamContext *context);
int GetSaveAviDurationSec(StreamContext *context);

// Thread routines started by the open functions.
void *ThreadFFmpegRun(void *context);
void *ThreadDecode(void *context);
// The pacing wait stored in the context by the sessions.
int WaitVideoPacing(StreamContext *context);

// Common tail of every open: stores the owner and the settings, starts both threads.
// 0, or -1 when a thread cannot be started (the context is then left for the caller
// to release).
int StartContextThreads(StreamContext *context, CVideoSession *owner, const char *url, int outputMode,
                        PacingWaitFunc pacingWait, int smoothMode);
// Releases everything a context holds (threads must be joined already).
void ReleaseContext(StreamContext *context);

// The cameras' HTTP frame stream (HttpSource.cpp): the open inside
// FFMpegContextCreate (connection, first header, the codec parameters from the
// first frames, the decoders), the reader's read of one frame and the close.
int HttpStreamOpen(StreamContext *context, const char *url);
int http_read_one_frame(StreamContext *context, AVPacket *packet);
void HttpStreamClose(StreamContext *context);

// P2P cameras (P2PSource.cpp): the connection, the open with its own reader and
// decoder threads, and what closing a context does to the camera.
int EstablishP2PConnection(CQmP2PCamera *camera);
StreamContext *P2PContextCreate(CVideoSession *owner, CQmP2PCamera *camera, int outputMode,
                                PacingWaitFunc pacingWait, int smoothMode);
void *ThreadP2PRun(void *context);
void *DecodeForP2P(void *context);
void StopP2PCamera(CQmP2PCamera *camera);
void P2PContextStop(StreamContext *context);

// The decoder of a codec number opened on par (NULL: the codec's defaults);
// threads 0 = FFmpeg's automatic count. NULL when it cannot be opened.
AVCodecContext *OpenDecoderFromParameters(int codecNumber, const AVCodecParameters *par, int threads);

// Makes par (built from a frame stream's own description, built == 0) the
// context's audio stream 1 with its decoder. false, with par freed, when it
// was not built or its decoder cannot be opened.
bool AdoptBuiltAudio(StreamContext *ctx, int codecNumber, int built, AVCodecParameters *par);

// The context's address as the log lines show it ("context:0x%04x").
inline unsigned ContextTag(const void *context)
{
    return unsigned(uintptr_t(context));
}

// Millisecond tick of the monotonic clock.
inline int64_t EngineNowMs()
{
    return mediacore::MonotonicMs();
}

// Engine log line: to the debug output, prefixed like every line of the library.
void EngineLog(const char *format, ...) __attribute__((format(printf, 1, 2)));
// A context's log line: EngineLog's for the earlier form, the program's log
// file (and the debug output) for the later one.
void ContextLog(const StreamContext *context, const char *format, ...) __attribute__((format(printf, 2, 3)));

} // namespace camlink
