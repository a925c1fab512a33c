// A sound device without sound, run on device time the test advances. Each
// Tick is one period: the speaker plays the oldest written period (silence
// when none waits), and the microphone records one period, which becomes
// readable: what the test fed it, plus, when set, the echo of what the
// speaker played a given time before. The delays it reports are what an
// ALSA device reports: periods written but not played, periods recorded but
// not read.
#ifndef CLIENTAUDIO_FAKE_SOUND_DEVICE_H
#define CLIENTAUDIO_FAKE_SOUND_DEVICE_H

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

#include "SoundDevice.h"

class FakeSoundDevice : public CSoundDevice {
public:
    FakeSoundDevice(std::vector<std::string> playback = {"default", "fake:speaker"},
                    std::vector<std::string> capture = {"default", "fake:microphone"});

    // ---- test side
    void FeedCapture(const std::vector<int16_t> &samples);
    // The microphone also hears the speaker, delayFrames later, at gain.
    void SetEcho(int delayFrames, double gain);
    void Tick(int periods = 1);
    // Waits until the device's user has read every recorded period and
    // filled the playback buffer; false on time-out.
    bool WaitDrained(std::chrono::milliseconds limit);
    // What the speaker played since the last call, in order.
    std::vector<int16_t> TakePlayed();
    void SetListFails(bool fails) { m_bListFails = fails; }
    std::string PlaybackName() const;
    std::string CaptureName() const;
    bool Started() const;

    // ---- device side
    bool ListDevices(std::vector<std::string> *playback, std::vector<std::string> *capture) override;
    int OpenPlayback(const std::string &name, std::string *error) override;
    int OpenCapture(const std::string &name, std::string *error) override;
    bool HasPlayback() const override;
    bool HasCapture() const override;
    void Close() override;
    int Start() override;
    void Stop() override;
    int Wait(int ms) override;
    int ReadPeriod(int16_t *samples) override;
    int WritePeriod(const int16_t *samples) override;
    int PlaybackDelayFrames() override;
    int CaptureDelayFrames() override;
    int XrunCount() const override { return 0; }

private:
    int ReadyLocked() const;

    const std::vector<std::string> m_Playback, m_Capture;
    bool m_bListFails = false;
    mutable std::mutex m_Mutex;                // guards everything below
    std::condition_variable m_Changed;
    std::string m_PlaybackName, m_CaptureName;
    bool m_bStarted = false;
    std::deque<int16_t> m_Fed;                 // what the microphone will hear
    std::deque<std::vector<int16_t>> m_Queued; // written, not yet played
    std::deque<std::vector<int16_t>> m_Recorded; // recorded, not yet read
    std::vector<int16_t> m_Speaker;            // everything played, in device time
    size_t m_nTaken = 0;                       // of m_Speaker, handed to TakePlayed
    int m_nEchoDelay = -1;
    double m_dEchoGain = 0;
};

#endif
