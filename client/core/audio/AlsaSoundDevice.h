// The sound device on ALSA: S16_LE, mono, 8000 Hz, periods of 320 frames,
// 3 periods. An xrun is recovered and counted.
#ifndef CLIENTAUDIO_ALSA_SOUND_DEVICE_H
#define CLIENTAUDIO_ALSA_SOUND_DEVICE_H

#include <atomic>

#include "SoundDevice.h"

// Repeats ALSA's own handle typedef, so that code including this header does not need the ALSA
// headers.
typedef struct _snd_pcm snd_pcm_t;

// Owns up to two PCM handles, opened independently; a null handle means that side is closed, and
// the transfers, delays and Start all allow for it.
class AlsaSoundDevice : public CSoundDevice {
public:
    AlsaSoundDevice() = default;
    ~AlsaSoundDevice() override;

    bool ListDevices(std::vector<std::string> *playback, std::vector<std::string> *capture) override;
    int OpenPlayback(const std::string &name, std::string *error) override;
    int OpenCapture(const std::string &name, std::string *error) override;
    bool HasPlayback() const override { return m_pPlayback != nullptr; }
    bool HasCapture() const override { return m_pCapture != nullptr; }
    void Close() override;
    int Start() override;
    void Stop() override;
    int Wait(int ms) override;
    int ReadPeriod(int16_t *samples) override;
    int WritePeriod(const int16_t *samples) override;
    int PlaybackDelayFrames() override;
    int CaptureDelayFrames() override;
    int XrunCount() const override { return m_nXruns.load(); }

private:
    // Returns a negative error when the stream could not be brought back.
    int Recover(snd_pcm_t *pcm, int err);

    snd_pcm_t *m_pPlayback = nullptr;
    snd_pcm_t *m_pCapture = nullptr;
    // Atomic because Recover raises it on the thread doing the I/O while another thread may ask
    // for the count.
    std::atomic<int> m_nXruns{0};
};

#endif
