// A video session: one open source of the stream engine (an RTSP URL, a file,
// the cameras' HTTP frame stream or a P2P camera) whose decoded pictures, PCM
// and data packets arrive through three virtual operations on the decoder thread.
#pragma once

#include <atomic>
#include <mutex>

#include "CamlinkExport.h"
#include "cv_common.h"

namespace camlink {

struct StreamContext;
class CQmP2PCamera;
class CVideoSession;

// Which interface an object serves: the camera SDK's (Earlier) or the client
// program's (Later). A camera takes it from the manager call that made it, a
// player from the process (or its constructor), a session from its owner; the
// one engine switches its behaviour on it (5 s seek steps, pause that stops
// reading, the network rate, the log file, no HTTP, P2P or data stream).
enum class InterfaceForm { Earlier = 0, Later = 1 };

// What receives a session's frames: the camera object for live sessions, the
// record player for file sessions. Called on the session's decoder thread; the
// buffers are valid only during the call. The base versions ignore the frame.
class CAMLINK_API VideoSessionOwner {
public:
    virtual ~VideoSessionOwner() = default;
    // picture: I420 or bottom-up BGR24 by the output mode of the open.
    virtual int DoVideoBuffer(CVideoSession *session, unsigned char *picture, int width, int height);
    // pcm: sampleCount signed 16-bit mono samples.
    virtual int DoAudioBuffer(CVideoSession *session, unsigned short *pcm, int sampleCount, int sampleRate);
    // packet: payload of a packet of the source's data stream.
    virtual int DoDataBuffer(CVideoSession *session, unsigned char *packet);
};

class CAMLINK_API CVideoSession {
public:
    CVideoSession();
    virtual ~CVideoSession(); // does not close: owners call VideoFree first
    CVideoSession(const CVideoSession &) = delete;
    CVideoSession &operator=(const CVideoSession &) = delete;

    // Frame slots, called on the decoder thread. The base versions do nothing.
    virtual int DoVideoBuffer(unsigned char *picture, int width, int height);
    virtual int DoAudioBuffer(unsigned short *pcm, int sampleCount, int sampleRate);
    virtual int DoDataBuffer(unsigned char *data);

    // Set by the owner before VideoInit; Earlier at construction.
    void SetForm(InterfaceForm form) { form_.store(form); }
    InterfaceForm GetForm() const { return form_.load(); }

    // Opens url (outputMode 1 = I420, else bottom-up BGR24). 0; -1 when already
    // open or when the source cannot be opened (within about 10 s).
    int VideoInit(VideoSessionOwner *owner, const char *url, int outputMode);
    // Closes; returns within about 3 s even when the camera has gone silent. 0.
    int VideoFree();
    bool IsOpen() const { return open_.load(); }
    // The owner is going: an open in progress (and any read) gives up at once,
    // and opens fail until it is cleared. Any thread.
    void SetClosing(bool on) { closing_.store(on ? 1 : 0, std::memory_order_release); }
    const std::atomic<int> *ClosingFlag() const { return &closing_; }

    int GetVideoWidth();
    int GetVideoHeight();
    int SetDecodeEnbale(int enable);
    int SetSmoothStream(int mode);
    // The 2 ms pacing tick; called from the program's pacing timer thread.
    int SendVideoCond();
    int PbPause();
    int PbResume();
    // Nominal frame rate: the video time base's denominator / numerator.
    int GetFrequency();
    // Fixed codec numbers of the open source (28 H.264, 13 MPEG-4, 8 MJPEG,
    // 0x48323635 H.265; audio 0x15002 AAC, 0x10006 mu-law, 0x10007 A-law, 0 none).
    int GetVideoCodec();
    int GetAudioCodec();
    // The context's decode switch; 0 when not open.
    int GetDecodeEnbale();
    int GetAudioSampleRate();

    // P2P cameras: set by the owner before VideoInit.
    void SetP2PCamera(CQmP2PCamera *camera) { p2pCamera_ = camera; }
    CQmP2PCamera *GetP2PCamera() const { return p2pCamera_; }
    bool IsFileSession() const { return fileSession_ != 0; }

    // Called by the decoder thread before each video packet while smoothing is on.
    void WaitPacingSignal(int ms);

protected:
    VideoSessionOwner *Owner() const { return owner_.load(std::memory_order_acquire); }
    // Hand a frame on to the owner: 0, or -1 once the owner is cleared (VideoFree
    // clears it first, so late frames of a stopping decoder go nowhere).
    int ForwardVideoBuffer(unsigned char *picture, int width, int height);
    int ForwardAudioBuffer(unsigned short *pcm, int sampleCount, int sampleRate);
    int ForwardDataBuffer(unsigned char *data);
    // Runs fn(context) under the context lock when open; -1 when closed.
    template <class F>
    int WithContext(F fn)
    {
        std::lock_guard<std::mutex> g(contextLock_);
        if (!context_ || !open_.load())
            return -1;
        return fn(context_);
    }

    int fileSession_ = 0;

private:
    std::atomic<InterfaceForm> form_{InterfaceForm::Earlier};
    StreamContext *context_ = nullptr;
    std::mutex contextLock_; // guards context_ against the pacing timer during a close
    std::atomic<int> open_{0};
    std::atomic<int> closing_{0};
    std::atomic<VideoSessionOwner *> owner_{nullptr};
    CQmP2PCamera *p2pCamera_ = nullptr;
    cv_signal_t *pacingSignal_ = nullptr;
    cv_mutex_t *pacingMutex_ = nullptr;
    int tickCounter_ = 0;
    std::atomic<int> smooth_{0};
    int bias_ = 0;
};

} // namespace camlink
