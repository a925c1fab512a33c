// The local file player: plays one recorded file (an AVI of the cameras, or
// any file FFmpeg opens) and hands each decoded frame and audio block to the
// caller's callbacks at the file's frame rate, with pause, single steps, seek,
// eight speed levels and snapshots. Its file session reads and decodes on its
// own threads; a 2 ms timer of the player's own paces the session's decoder
// thread, which waits in DoVideoBuffer for the next tick due.
//
// Threads: the caller's (every operation), the pacing timer's, and the file
// session's reader and decoder (the callbacks run on the decoder thread).
#pragma once

#include <wchar.h>

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>

#include "CallbackSlot.h"
#include "CamlinkExport.h"
#include "FileVideoSession.h"
#include "IpCamera.h"
#include "VideoDisplayer.h"
#include "cv_common.h"

class CDisplaySink;

class PacingTimer;

namespace camlink {

class CAMLINK_API CRecordPlayer : public VideoSessionOwner {
public:
    // In the process-wide form (Earlier unless the program set it).
    CRecordPlayer();
    explicit CRecordPlayer(InterfaceForm form);
    ~CRecordPlayer() override;

    // The form of players made from now on without one: the client program sets
    // Later before its first player.
    static void SetProcessForm(InterfaceForm form);
    static InterfaceForm GetProcessForm();
    InterfaceForm GetForm() const { return m_Form; }
    CRecordPlayer(const CRecordPlayer &) = delete;
    CRecordPlayer &operator=(const CRecordPlayer &) = delete;

    // outputFormat 1 = I420, 0 = bottom-up BGR24; dc, width and height are not
    // used (drawing is the caller's, through the video callback). -1 when a file
    // is playing or path does not open.
    int PlayFile(const char *path, CDisplaySink *dc, int width, int height, int outputFormat);
    // Returns at once even while the decoder waits for its next tick.
    int Stop();
    int Pause();
    int Resume();
    // Only while paused: n frames (or seconds) forward / back. -1 otherwise.
    int NextStep(int n, int inSeconds);
    int LastStep(int n, int inSeconds);
    int SeekTime(int seconds);
    // 0 and 100 normal; 1..4 slower (1/16 .. 1/2); 101..104 faster (2x .. 16x);
    // other levels change no pacing.
    int SetSpeedLevel(int level);
    int GetDuration();
    int GetCurrTime();
    bool IsPlayFinish();
    int SetVideoBufCallBack(VideoBufCallBack callback, void *user);
    int SetAudioBufCallBack(AudioBufCallBack callback, void *user);
    // Later form: the audio callback without the rate.
    int SetAudioBufCallBack(AudioSampleCallBack callback, void *user);
    // NULL removes the audio callback of either type.
    int SetAudioBufCallBack(std::nullptr_t, void *user);
    // Snapshot folder, made with its parents. 0; -1 when it cannot be made or is too long.
    int SetSaveDir(const wchar_t *dir);
    // out holds 256 characters: folder/ORV/PLAY-IMAGE-MANUAL/YYYYMMDD-HHMMSS.jpg
    // ("ORV Client" in the later form). 0 or -1.
    int GetImagePath(wchar_t *out);
    // The next delivered frame is written as a JPEG.
    int SaveImage();

    int DoVideoBuffer(CVideoSession *session, unsigned char *frame, int width, int height) override;
    int DoAudioBuffer(CVideoSession *session, unsigned short *pcm, int sampleCount, int sampleRate) override;

    // For callers and tests: 2 ms ticks between two frames now, and the level.
    int GetTicksPerFrame() const { return m_nTicksPerFrame.load(); }
    int GetSpeedLevel() const { return m_nSpeedLevel.load(); }

private:
    static void PacingTick(void *player);
    void Tick();
    // Empties the posts that piled up, then the tick count starts again.
    void Resynchronise();

    const InterfaceForm m_Form;
    // Later form: a step asked for while paused lets one picture through, the
    // first that comes after it (position serial + 1; 0 for none).
    std::atomic<unsigned> m_nStepSerial{0};
    std::mutex m_OpenLock;                // PlayFile and Stop, one at a time
    std::mutex m_Lock;                    // the controls against PlayFile and Stop (never held across a close)
    std::atomic<int> m_nOutputFormat{1};
    std::atomic<int> m_bPlaying{0};
    std::atomic<int> m_bPaused{0};
    std::atomic<int> m_nSpeedLevel{0};
    std::atomic<int> m_nFrameInterval{0};
    std::atomic<int> m_nDeliveredFrames{0};
    std::atomic<int> m_nLastSeek{0};
    // A step or seek since a picture was decoded: that picture is not shown.
    std::atomic<unsigned> m_nPositionSerial{0};
    std::mutex m_SnapLock;
    wchar_t m_wszSaveDir[256];
    wchar_t m_wszSnapshotPath[256];
    int m_bSnapshotPending = 0;
    CFileVideoSession m_FileSession;
    CVideoDisplayer m_Displayer;
    CallbackSlot<VideoBufCallBack> m_VideoCallBack;
    CallbackSlot<AudioBufCallBack> m_AudioCallBack;
    CallbackSlot<AudioSampleCallBack> m_AudioSampleCallBack;
    cv_signal_t *m_pSignal;
    cv_mutex_t *m_pSignalLock;
    std::atomic<int> m_nTicksPerFrame{20};
    std::atomic<int> m_nTickCounter{-1};
    std::unique_ptr<PacingTimer> m_pTimer;
};

} // namespace camlink
