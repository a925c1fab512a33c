// The client's one sound device: plays the listening mix and, at the same
// time, captures the microphone, cancels the echo of what it played and
// hands each cleaned 40 ms block to the talk callback.
//
// Threads: the caller of init, start, stop and close (the UI or timer
// thread); WritePlayback's callers; the I/O thread (one per start: waits on
// both device sides at most 20 ms, refills playback, captures, cancels the
// echo, queues); the talk thread (from construction to destruction: calls
// the talk callback, so the network never delays the device).
#ifndef CLIENTAUDIO_CVDSOUND_H
#define CLIENTAUDIO_CVDSOUND_H

#include <stdint.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "AudioMix.h"
#include "CCvSaveBuffer.h"
#include "CEcho.h"
#include "SoundDevice.h"

class CAudioSwitch;

// Called on the talk thread with 16-bit samples and their byte count.
typedef int (*SoundTalkCallBack)(void *user, const short *samples, int bytes);

class CVdSound {
public:
    enum {
        PLAYBACK_RING_BYTES = 15360,       // 480 ms
        HISTORY_RING_BYTES = 3072000,      // 192 s of what was played
        // The echo reference is taken this much newer than the delay the
        // device reports, so it never lags the echo; the filter covers it.
        REFERENCE_MARGIN_BYTES = 640,
    };

    // Filters (NULL: empty) as in SoundInit. device: the platform's sound
    // device, ALSA when NULL.
    CVdSound(const char *captureFilter, const char *playbackFilter, std::unique_ptr<CSoundDevice> device = nullptr);
    virtual ~CVdSound();
    CVdSound(const CVdSound &) = delete;
    CVdSound &operator=(const CVdSound &) = delete;

    // Opens the first playback and the first capture device whose name holds
    // the filter ("default" for an empty one). -1 when already initialised;
    // 0 otherwise, also when no side opened (then every operation refuses).
    int SoundInit(const char *captureFilter, const char *playbackFilter, SoundTalkCallBack talk, void *user);
    int SoundStart();   // -1 unless initialised and not started
    int SoundStop();    // -1 unless started
    int SoundClose();   // -1 unless initialised
    // Other writers' sound, mixed into each played period. -1 when not initialised.
    int WritePlayback(const char *bytes, int count);
    // The listening mixer each played period pulls 640 bytes from (NULL: none).
    void SetMixer(CAudioSwitch *mixer) { m_pMixer = mixer; }

    bool IsInitialised() const { return m_bInitialised; }
    bool IsStarted() const { return m_bStarted; }
    bool HasPlayback() const { return m_bPlaybackCreated; }
    bool HasCapture() const { return m_bCaptureCreated; }
    // The devices that matched a non-empty filter.
    std::string PlaybackDeviceName() const;
    std::string CaptureDeviceName() const;
    int XrunCount() const;
    // Blocks handed to the talk callback since construction.
    long TalkBlocks() const { return m_nTalkBlocks; }

private:
    struct Block {
        int length = 0;
        int16_t samples[AUDIO_SEGMENT_SAMPLES];
    };

    void IoThread();
    void TalkThread();
    int FillPlayback();
    int OnCapture();
    int ReferenceDistance();

    std::unique_ptr<CSoundDevice> m_pDevice;
    std::atomic<bool> m_bCaptureCreated{false}, m_bPlaybackCreated{false};
    std::atomic<bool> m_bInitialised{false}, m_bStarted{false}, m_bInitialising{false};
    SoundTalkCallBack m_pTalk = nullptr;   // set while the talk thread is idle (not started)
    void *m_pTalkUser;
    std::atomic<CAudioSwitch *> m_pMixer{nullptr};

    std::thread m_IoThread;
    CCvSaveBuffer m_PlaybackRing;
    CCvSaveBuffer m_History;               // I/O thread only, once started
    CEcho m_Echo;                          // I/O thread only

    mutable std::mutex m_NameMutex;        // guards the filters and names
    std::string m_CaptureFilter, m_PlaybackFilter;
    std::string m_CaptureName, m_PlaybackName;

    std::mutex m_QueueMutex;               // guards m_Queue and m_bTalkRun
    std::condition_variable m_QueueSignal;
    std::deque<std::unique_ptr<Block>> m_Queue;
    bool m_bTalkRun = true;
    std::atomic<long> m_nTalkBlocks{0};
    std::thread m_TalkThread;
};

#endif
