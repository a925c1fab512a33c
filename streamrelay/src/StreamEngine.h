// The relay's stream engine: one StreamContext per open session. A live
// context reads a camera once and feeds the packet store, the key-frame
// decoder, the pre-record buffer and the recorder; a file context reads a
// recorded file into two plain queues at the pace of its player.
#ifndef STREAMRELAY_STREAM_ENGINE_H
#define STREAMRELAY_STREAM_ENGINE_H

#include <stdint.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "AviRate.h"
#include "InputDeadline.h"
#include "MediaClock.h"
#include "PacketStore.h"
#include "QueuedPacket.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace streamrelay {

class CVideoSession;

void FreePacketQueue(std::deque<QueuedPacket*>& queue);

// Time limits of blocking calls into the demuxer; a close interrupts them.
enum {
    ENGINE_OPEN_TIMEOUT_MS = 10000,
    ENGINE_READ_TIMEOUT_MS = 5000,
};

struct AviRecorderState {
    std::atomic<int> bSaveAvi{0};
    char szPath[512] = {0};
    AVFormatContext* pOutput = nullptr;
    AVStream* pVideoOut = nullptr;
    AVStream* pAudioOut = nullptr;
    int64_t nVideoFrames = 0;
    std::atomic<int64_t> nSaveTickCount{0};   // monotonic ms of the file's first packet
    int64_t nAudioSum = 0;                    // in the input audio stream's time base
    int64_t nFirstVideoPts = AV_NOPTS_VALUE;
    int64_t nLastVideoPts = AV_NOPTS_VALUE;
    // The time the written video frames cover, by their own timestamps and by
    // their arrival (for streams without timestamps); steps over 2 s are no
    // recorded time (a camera that froze, a buffer from long ago).
    mediacore::VideoSpan mediaSpan;
    mediacore::VideoSpan arrivalSpan;
    AVRational mediaTimeBase{1, 90000};       // the input video stream's
    int64_t nLastWrittenMs = 0;               // arrival of the last packet written
    int64_t nLastAudioPts = AV_NOPTS_VALUE;
    std::mutex mutex;                         // the context's recorder lock

    // Set when a write failed: the file was closed there and bSaveAvi cleared;
    // the next stop reports it (-1) and the next start clears it.
    std::atomic<int> bWriteFailed{0};

    // A file roll: the open file keeps every packet up to the next video key
    // frame; from that key frame on packets wait here for the next file, so
    // no frame is lost or written twice across the roll. Under mutex.
    bool bSplitArmed = false;
    std::atomic<int> bHolding{0};
    int64_t nHoldStartMs = 0;
    std::deque<QueuedPacket*> hold;

    ~AviRecorderState() { FreePacketQueue(hold); }
};

struct StreamContext {
    CVideoSession* pSession = nullptr;
    AVFormatContext* pFormat = nullptr;
    AVCodecContext* pVideoDec = nullptr;
    enum AVCodecID nVideoCodec = AV_CODEC_ID_NONE;
    enum AVCodecID nAudioCodec = AV_CODEC_ID_NONE;
    int nVideoStream = -1;
    int nAudioStream = -1;
    std::atomic<int> nWidth{0};
    std::atomic<int> nHeight{0};

    std::thread hThreadPlay;
    std::thread hThreadAVPktDecode;
    std::atomic<int> bRun{0};
    std::atomic<int> bReaderFinished{0};
    // Deadlines of the blocking demuxer calls; its closing flag, set first by
    // a close, makes the call in progress give up.
    mediacore::IoDeadline io;

    // Live: the relay rings, key frames for the decoder, the pre-record buffer.
    RelayPacketStore store;
    std::mutex iframeMutex;
    std::deque<QueuedPacket*> iframeList;
    std::mutex preSaveMutex;
    std::deque<QueuedPacket*> preSaveList;
    int64_t nPreSaveStartMs = 0;              // reader thread only
    std::atomic<int> nPreSaveSec{0};

    // File: plain queues 0 (video) and 1 (audio).
    std::mutex fileQueueMutex[2];
    std::deque<QueuedPacket*> fileQueue[2];

    AviRecorderState recorder;
    std::atomic<int> bDecode{0};
    char szName[256] = {0};                   // URL without credentials, for log lines

    int64_t nDuration = 0;                    // seconds
    int64_t nTimeBaseNum = 1;
    int64_t nTimeBaseDen = 24;

    // Video extradata: the demuxer's, or the parameter sets of the first key frame.
    std::mutex extraMutex;
    std::vector<uint8_t> extraData;
    std::atomic<int> bNeedParamSets{0};

    int nAudioSampleRate = 0;
    int nAudioChannels = 0;
    std::vector<uint8_t> audioConfig;

    // File sessions.
    int bFile = 0;
    // The video can be served: it needs no parameter sets, or the header or
    // the first key frame holds them.
    bool bHasParamSets = true;
    std::atomic<int64_t> nSeekTarget{0};
    std::atomic<int> bPause{0};
    std::atomic<int> bStep{0};
    std::atomic<int> nSpeedLevel{0};
    std::atomic<int64_t> nLastVideoTs{0};
};

inline int64_t EngineNowMs()
{
    return mediacore::MonotonicMs();
}
void InitFFmpegOnce();

// Opens a camera URL; NULL on failure (logged).
StreamContext* FFMpegContextCreate(CVideoSession* pSession, const char* pUrl);
int FFMpegContextDestroy(StreamContext* pContext);
// Interrupts and joins the context's threads; the context stays usable for
// the recorder and the store until it is destroyed. Called again by destroy.
void StopContextThreads(StreamContext* pContext);
// Opens a recorded file; NULL on failure.
StreamContext* FFMpegFileContextCreate(CVideoSession* pSession, const char* pPath);
int FFMpegFileContextDestroy(StreamContext* pContext);

int FFMpegStartSaveAvi(StreamContext* pContext, const char* pPath);
// Empties the pre-record buffer (pre-recording switched off).
void ClearPreSave(StreamContext* pContext);
// bKeepHeld: a roll, whose next file starts with the held key frame. -1 when
// nothing was recording, or when the file did not close cleanly: a write
// failed (the file was closed there), or its trailer or close failed.
int FFMpegStopSaveAvi(StreamContext* pContext, bool bKeepHeld = false);
// Seconds of the open file: from its first written packet to now, plus one;
// for a file closed by a failed write, to its last written packet. 0 when no
// file is open or waiting to be reported.
int FFMpegSaveAviDurationSec(StreamContext* pContext);
// Asks the recorder to end the open file at the next video key frame; the
// camera rolls once FFMpegSplitReady says that key frame has come. -1 when
// not recording.
int FFMpegArmSplit(StreamContext* pContext);
int FFMpegSplitReady(StreamContext* pContext);
// How long held packets wait for the next file before the roll is given up.
enum { RECORDER_HOLD_LIMIT_MS = 5000, RECORDER_HOLD_LIMIT_PACKETS = 2000 };

// File session seek: the target in stream time units, 0 when ignored.
int64_t FileSeekTarget(int64_t durationSec, int64_t tbNum, int64_t tbDen, int seconds);

} // namespace streamrelay

#endif
