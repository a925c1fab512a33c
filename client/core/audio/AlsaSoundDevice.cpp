/*
 * Drives one playback and one capture PCM through ALSA without blocking in the transfers
 * themselves. Opening a side negotiates the fixed format and hands over the handle only once that
 * has worked. Start then arms the open streams, and the caller loops on Wait, which polls both
 * together and tells which side has a whole period to move with ReadPeriod or WritePeriod. Stream
 * errors met in that loop go through Recover, which gets a stream going again after an xrun.
 */
#include "AlsaSoundDevice.h"

#include <alsa/asoundlib.h>
#include <poll.h>
#include <string.h>

#include <vector>

namespace {

int Configure(snd_pcm_t *pcm, bool playback, std::string *error)
{
    snd_pcm_hw_params_t *hw;
    snd_pcm_hw_params_alloca(&hw);
    unsigned int rate = 8000;
    snd_pcm_uframes_t period = CSoundDevice::PERIOD_FRAMES;
    snd_pcm_uframes_t buffer = CSoundDevice::PERIOD_FRAMES * CSoundDevice::PERIODS;
    int err = snd_pcm_hw_params_any(pcm, hw);
    if (err >= 0)
        err = snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED);
    if (err >= 0)
        err = snd_pcm_hw_params_set_format(pcm, hw, SND_PCM_FORMAT_S16_LE);
    if (err >= 0)
        err = snd_pcm_hw_params_set_channels(pcm, hw, 1);
    if (err >= 0)
        err = snd_pcm_hw_params_set_rate_near(pcm, hw, &rate, nullptr);
    // The call above settles for the nearest rate the device has. One that offers only 48000
    // leaves rate at 48000 and is refused here, since this class does not resample.
    if (err >= 0 && rate != 8000)
        err = -EINVAL;
    if (err >= 0)
        err = snd_pcm_hw_params_set_period_size_near(pcm, hw, &period, nullptr);
    // buffer comes back as the size the device granted, and playback's start threshold below is
    // taken from that value, not from the one asked for.
    if (err >= 0)
        err = snd_pcm_hw_params_set_buffer_size_near(pcm, hw, &buffer);
    if (err >= 0)
        err = snd_pcm_hw_params(pcm, hw);
    if (err < 0) {
        *error = std::string("hardware parameters: ") + snd_strerror(err);
        return -1;
    }
    snd_pcm_sw_params_t *sw;
    snd_pcm_sw_params_alloca(&sw);
    err = snd_pcm_sw_params_current(pcm, sw);
    // Makes poll wake for a whole period, the same amount Wait demands before it reports a side
    // ready.
    if (err >= 0)
        err = snd_pcm_sw_params_set_avail_min(pcm, sw, CSoundDevice::PERIOD_FRAMES);
    // Playback starts once the whole buffer holds sound, so the first
    // periods are not an underrun.
    if (err >= 0)
        err = snd_pcm_sw_params_set_start_threshold(pcm, sw, playback ? buffer : 1);
    if (err >= 0)
        err = snd_pcm_sw_params(pcm, sw);
    if (err < 0) {
        *error = std::string("software parameters: ") + snd_strerror(err);
        return -1;
    }
    return 0;
}

// Writes *out only on success, so after a failure the caller's handle stays null and that side
// still counts as closed.
int Open(snd_pcm_t **out, const std::string &name, snd_pcm_stream_t stream, std::string *error)
{
    snd_pcm_t *pcm = nullptr;
    // Non-blocking mode makes a transfer return -EAGAIN instead of sleeping; the sleeping is left
    // to poll in Wait.
    int err = snd_pcm_open(&pcm, name.c_str(), stream, SND_PCM_NONBLOCK);
    if (err < 0) {
        *error = name + ": " + snd_strerror(err);
        return -1;
    }
    if (Configure(pcm, stream == SND_PCM_STREAM_PLAYBACK, error) != 0) {
        *error = name + ": " + *error;
        snd_pcm_close(pcm);
        return -1;
    }
    *out = pcm;
    return 0;
}

// A closed stream, an error and a negative delay all count as 0, so callers can add delays without
// checking them.
int DelayOf(snd_pcm_t *pcm)
{
    snd_pcm_sframes_t d = 0;
    if (!pcm || snd_pcm_delay(pcm, &d) < 0 || d < 0)
        return 0;
    return (int)d;
}

} // namespace

AlsaSoundDevice::~AlsaSoundDevice() { Close(); }

bool AlsaSoundDevice::ListDevices(std::vector<std::string> *playback, std::vector<std::string> *capture)
{
    void **hints = nullptr;
    if (snd_device_name_hint(-1, "pcm", &hints) < 0 || !hints)
        return false;
    for (void **h = hints; *h; h++) {
        char *name = snd_device_name_get_hint(*h, "NAME");
        char *io = snd_device_name_get_hint(*h, "IOID");
        if (name) {
            // A missing IOID means the device works in both directions, so its name goes into both
            // lists.
            if (!io || strcmp(io, "Output") == 0)
                playback->push_back(name);
            if (!io || strcmp(io, "Input") == 0)
                capture->push_back(name);
        }
        // The hint strings are heap copies that belong to the caller; the lists hold their own
        // std::string copies by now.
        free(name);
        free(io);
    }
    snd_device_name_free_hint(hints);
    return true;
}

// With playback already open this succeeds and ignores name; changing the device takes a Close
// first.
int AlsaSoundDevice::OpenPlayback(const std::string &name, std::string *error)
{
    if (m_pPlayback)
        return 0;
    return Open(&m_pPlayback, name, SND_PCM_STREAM_PLAYBACK, error);
}

int AlsaSoundDevice::OpenCapture(const std::string &name, std::string *error)
{
    if (m_pCapture)
        return 0;
    return Open(&m_pCapture, name, SND_PCM_STREAM_CAPTURE, error);
}

void AlsaSoundDevice::Close()
{
    if (m_pPlayback)
        snd_pcm_close(m_pPlayback);
    if (m_pCapture)
        snd_pcm_close(m_pCapture);
    m_pPlayback = nullptr;
    m_pCapture = nullptr;
}

// Playback is only prepared here: it starts by itself once writes reach the start threshold.
// Capture has no such trigger before the first read, so it is started explicitly.
int AlsaSoundDevice::Start()
{
    int err = 0;
    if (m_pPlayback)
        err = snd_pcm_prepare(m_pPlayback);
    if (err >= 0 && m_pCapture) {
        err = snd_pcm_prepare(m_pCapture);
        if (err >= 0)
            err = snd_pcm_start(m_pCapture);
    }
    return err < 0 ? -1 : 0;
}

void AlsaSoundDevice::Stop()
{
    if (m_pPlayback)
        snd_pcm_drop(m_pPlayback);
    if (m_pCapture)
        snd_pcm_drop(m_pCapture);
}

// Handles only xruns (-EPIPE) and suspends (-ESTRPIPE), counting both; other errors, -EAGAIN
// included, come back unchanged. Recovery leaves the stream prepared, so capture must be started
// again, while playback restarts when its buffer refills.
int AlsaSoundDevice::Recover(snd_pcm_t *pcm, int err)
{
    if (err != -EPIPE && err != -ESTRPIPE)
        return err;
    ++m_nXruns;
    err = snd_pcm_recover(pcm, err, 1);
    if (err >= 0 && pcm == m_pCapture)
        err = snd_pcm_start(pcm);
    return err;
}

int AlsaSoundDevice::Wait(int ms)
{
    // Both streams share this array, capture first. counts remembers how many entries each one
    // took, so the second loop can find its slice.
    struct pollfd fds[16];
    int counts[2] = {0, 0};
    snd_pcm_t *pcms[2] = {m_pCapture, m_pPlayback};
    int n = 0;
    for (int i = 0; i < 2; i++) {
        if (!pcms[i])
            continue;
        int c = snd_pcm_poll_descriptors_count(pcms[i]);
        if (c <= 0 || n + c > 16)
            continue;
        counts[i] = snd_pcm_poll_descriptors(pcms[i], fds + n, (unsigned)c);
        n += counts[i];
    }
    // Nothing to poll returns at once without waiting for ms, so a looping caller has to pause by
    // itself.
    if (n == 0)
        return -1;
    int r = poll(fds, (nfds_t)n, ms);
    if (r < 0)
        return errno == EINTR ? 0 : -1;
    int ready = 0;
    int at = 0;
    for (int i = 0; i < 2; i++) {
        if (!counts[i])
            continue;
        unsigned short revents = 0;
        snd_pcm_poll_descriptors_revents(pcms[i], fds + at, (unsigned)counts[i], &revents);
        at += counts[i];
        if (!revents)
            continue;
        snd_pcm_sframes_t avail = snd_pcm_avail_update(pcms[i]);
        if (avail < 0) {
            if (Recover(pcms[i], (int)avail) < 0)
                return -1;
            // Asked again because recovery changed the fill level: an emptied playback buffer now
            // has room for periods, while capture starts over with little or nothing.
            avail = snd_pcm_avail_update(pcms[i]);
        }
        if (avail >= PERIOD_FRAMES)
            ready |= i == 0 ? CAPTURE_READY : PLAYBACK_READY;
    }
    return ready;
}

// An xrun is recovered but still returns -1, because the sound of that period is lost; the next
// call reads fresh samples.
int AlsaSoundDevice::ReadPeriod(int16_t *samples)
{
    if (!m_pCapture)
        return -1;
    snd_pcm_sframes_t n = snd_pcm_readi(m_pCapture, samples, PERIOD_FRAMES);
    if (n < 0) {
        Recover(m_pCapture, (int)n);
        return -1;
    }
    return n == PERIOD_FRAMES ? 0 : -1;
}

// Unlike a read, a failed write still has its samples, so after a successful recovery the same
// period is tried once more.
int AlsaSoundDevice::WritePeriod(const int16_t *samples)
{
    if (!m_pPlayback)
        return -1;
    snd_pcm_sframes_t n = snd_pcm_writei(m_pPlayback, samples, PERIOD_FRAMES);
    if (n < 0) {
        if (Recover(m_pPlayback, (int)n) < 0)
            return -1;
        n = snd_pcm_writei(m_pPlayback, samples, PERIOD_FRAMES);
    }
    return n == PERIOD_FRAMES ? 0 : -1;
}

int AlsaSoundDevice::PlaybackDelayFrames() { return DelayOf(m_pPlayback); }

int AlsaSoundDevice::CaptureDelayFrames() { return DelayOf(m_pCapture); }
