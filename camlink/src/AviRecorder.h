// AVI recorder of one live source: writes the compressed packets the reader
// thread hands it into an AVI file through FFmpeg's muxer (no re-encoding),
// keeps the last seconds of packets while no file is open (pre-recording),
// and patches the measured frame rate into the header when the file closes.
//
// Threads: Start/Stop/SetPreSaveSeconds run on callers' threads (the camera's
// timer, API callers); OnPacket runs on the reader thread only. Start and Stop
// of every recorder in the process are serialised by one process-wide mutex,
// taken before the recorder's own lock.
#pragma once

extern "C" {
#include <libavcodec/bsf.h>
#include <libavformat/avformat.h>
}

#include "AviRate.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

namespace camlink {

// What the recorder needs to know about the open source. Filled by the engine
// for each start; the pointers need only live for the duration of Start.
struct AviRecorderSource {
    int videoIndex = -1;                            // input stream index of the video
    const AVCodecParameters *videoParams = nullptr; // codec id and extradata are taken from it
    AVRational videoTimeBase = {1, 90000};          // time base of the video packets' timestamps as read
    int width = 0;                                  // current picture size
    int height = 0;
    int audioIndex = -1;                            // -1 = no audio is recorded
    const AVCodecParameters *audioParams = nullptr; // codec id, extradata, sample rate, channels, frame size
    AVRational audioTimeBase = {1, 8000};           // time base of the audio packets' durations as read
    int audioSampleRate = 8000;                     // used when audioParams has no sample rate
    int dataIndex = -1;                             // packets of this stream are never written
    const char *logTag = "Rtsp";                    // "Rtsp" or "P2p" in the pre-record log lines
};

class CAviRecorder {
public:
    CAviRecorder();
    ~CAviRecorder(); // stops a running file
    CAviRecorder(const CAviRecorder &) = delete;
    CAviRecorder &operator=(const CAviRecorder &) = delete;

    // Opens path (a '/' path, UTF-8) and writes the AVI header. 0, or -1 when a file
    // is already open, no format fits the name, a stream cannot be added or the
    // file cannot be created or written. The recorder stays usable on failure.
    int Start(const AviRecorderSource &source, const char *path);

    // Writes the trailer, closes the file and patches the measured rate at offset
    // 132. 0; -1 when no file is open, or when the file was already closed by a
    // failed write since the start, or when the trailer or close fails.
    int Stop();

    // Pre-recording length in seconds; 0 switches it off and drops the kept packets.
    void SetPreSaveSeconds(int seconds);
    int GetPreSaveSeconds() const { return preSaveSeconds_.load(std::memory_order_relaxed); }

    // Called by the reader thread for every packet it reads, before the packet is
    // queued for decoding. Keeps it for pre-recording or writes it to the open file.
    // The packet is not taken over (a reference is kept where needed).
    void OnPacket(const AVPacket *packet);

    bool IsRecording() const { return recording_.load(std::memory_order_acquire); }

    // (now - start tick) / 1000 + 1 seconds, the length of the current or last file
    // including its pre-recorded part (up to the failed write, for a file that a
    // failed write closed); 0 before the first start.
    int GetSaveAviDurationSec() const;

    // The pre-record list (oldest first). Push appends a reference to the packet;
    // Pop hands the oldest out (caller frees it with av_packet_free) or NULL.
    void PushPreSavePacket(const AVPacket *packet);
    AVPacket *PopPreSavePacket();
    int GetPreSaveCount() const;

    // Frames written to the current or last file and the rate (fps x 100) patched
    // into the last closed file; for logs and tests.
    int64_t GetFramesWritten() const { return framesWritten_.load(std::memory_order_relaxed); }
    int GetLastVideoFreq() const { return lastVideoFreq_.load(std::memory_order_relaxed); }

    // Millisecond tick of the monotonic clock used for the start tick and the window.
    static int64_t NowMs();

private:
    // The output streams of a start, video first. NULL when the muxer cannot carry
    // the input's codec or FFmpeg cannot add the stream.
    AVStream *AddRecorderStream(AVFormatContext *oc, const AviRecorderSource &source);
    AVStream *AddRecorderAudioStream(AVFormatContext *oc, const AviRecorderSource &source);
    bool WritePacketLocked(const AVPacket *packet, bool fromPreSave);
    bool WriteScratchLocked();
    void FlushPreSaveLocked();
    void CloseOutputLocked(bool writeTrailer, bool *ok);
    void ClearPreSave();

    std::mutex lock_;          // recorder lock: the reader per packet, Stop
    mutable std::mutex preSaveLock_;
    std::deque<AVPacket *> preSave_;
    std::atomic<int> preSaveSeconds_{0};
    int64_t windowStart_ = 0;  // reader thread only (under preSaveLock_)
    int preFrameCount_ = 0;

    std::atomic<bool> recording_{false};
    bool writeFailed_ = false; // a write failed and closed the file; Stop reports it
    bool flushPending_ = false;
    std::atomic<int64_t> framesWritten_{0};
    std::atomic<int64_t> startTick_{0};
    std::atomic<int64_t> failTick_{0};  // when a failed write closed the file; 0 = none
    std::atomic<int> lastVideoFreq_{0};
    int64_t audioTimestamp_ = 0;    // in the input audio time base
    int64_t lastAudioOut_ = AV_NOPTS_VALUE;
    int audioChannels_ = 1;
    bool audioIsG711_ = false;
    mediacore::VideoSpan videoSpan_;           // time covered by the written frames
    bool videoStarted_ = false;     // the first key frame has been written
    std::string path_;

    AVFormatContext *output_ = nullptr;
    AVStream *videoOut_ = nullptr;
    AVStream *audioOut_ = nullptr;
    int videoIndex_ = -1;
    bool videoIsMjpeg_ = false;
    int audioIndex_ = -1;
    int dataIndex_ = -1;
    AVRational videoTimeBase_ = {1, 90000};
    AVRational audioTimeBase_ = {1, 8000};
    int audioFrameSize_ = 0;
    int audioRate_ = 8000;
    std::string logTag_ = "Rtsp";
    AVPacket *scratch_ = nullptr;   // reused for each written packet
    AVBSFContext *annexB_ = nullptr; // length-prefixed H.264/H.265 (files) to start codes
};

} // namespace camlink
