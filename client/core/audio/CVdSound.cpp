/*
 * Runs the sound device on one I/O thread and delivers microphone blocks on a second, talk thread.
 * Each playback period is the playback ring's sound plus the listening mix, and is copied to the
 * history before it goes to the device. Each captured period is cleaned against the matching
 * stretch of that history, queued, and handed to the callback by the talk thread. The talk thread
 * lives as long as the object; the I/O thread runs only from SoundStart to SoundStop, and
 * SoundInit must come before both.
 */
#include "CVdSound.h"

#include <stdint.h>
#include <string.h>

#include <chrono>

#include "AlsaSoundDevice.h"
#include "CAudioSwitch.h"
#include "cv_common.h"

namespace {

// The first listed device whose name holds the filter; "default" for an
// empty filter; empty when none matches.
std::string Match(const std::vector<std::string> &names, const std::string &filter)
{
    if (filter.empty())
        return "default";
    for (const std::string &n : names)
        if (n.find(filter) != std::string::npos)
            return n;
    return "";
}

// Turns null into an empty string and keeps at most 255 characters.
std::string Bounded(const char *text) { return std::string(text ? text : "").substr(0, 255); }

} // namespace

CVdSound::CVdSound(const char *captureFilter, const char *playbackFilter, std::unique_ptr<CSoundDevice> device)
    : m_pDevice(device ? std::move(device) : std::unique_ptr<CSoundDevice>(new AlsaSoundDevice())),
      m_pTalkUser(reinterpret_cast<void *>(intptr_t(-1))),
      m_CaptureFilter(Bounded(captureFilter)),
      m_PlaybackFilter(Bounded(playbackFilter))
{
    m_PlaybackRing.SetZeroAfterRead(true);
    m_History.SetZeroAfterRead(true);
    std::vector<std::string> playback, capture;
    if (!m_pDevice->ListDevices(&playback, &capture)) {
        cv_debug_print("DirectSoundEnumerate Faile");
    } else {
        for (const std::string &n : playback)
            cv_debug_print("playback device: %s", n.c_str());
        // An empty filter leaves the name empty here, not "default", so the reported names are
        // only those picked by a filter.
        std::string p = m_PlaybackFilter.empty() ? "" : Match(playback, m_PlaybackFilter);
        std::string c = m_CaptureFilter.empty() ? "" : Match(capture, m_CaptureFilter);
        std::lock_guard<std::mutex> lock(m_NameMutex);
        m_PlaybackName = p;
        m_CaptureName = c;
    }
    // Started last, when the members it uses have been constructed.
    m_TalkThread = std::thread([this] { TalkThread(); });
}

CVdSound::~CVdSound()
{
    // Closing first joins the I/O thread, so nothing can be queued any more while the talk thread
    // is shut down. Blocks still waiting are dropped.
    if (m_bInitialised)
        SoundClose();
    {
        std::lock_guard<std::mutex> lock(m_QueueMutex);
        m_bTalkRun = false;
        m_QueueSignal.notify_all();
    }
    m_TalkThread.join();
    m_Queue.clear();
}

int CVdSound::SoundInit(const char *captureFilter, const char *playbackFilter, SoundTalkCallBack talk, void *user)
{
    bool expected = false;
    // The exchange lets one caller through; a second SoundInit running at the same time gets -1
    // instead of opening the devices twice.
    if (m_bInitialised || !m_bInitialising.compare_exchange_strong(expected, true))
        return -1;
    m_bCaptureCreated = false;
    m_bPlaybackCreated = false;
    std::string captureWanted = Bounded(captureFilter), playbackWanted = Bounded(playbackFilter);
    {
        std::lock_guard<std::mutex> lock(m_QueueMutex);
        m_pTalk = talk;
        m_pTalkUser = user;
    }
    std::vector<std::string> playback, capture;
    if (!m_pDevice->ListDevices(&playback, &capture))
        cv_debug_print("DirectSoundEnumerate Faile");

    std::string error;
    // An empty filter opens "default". A filter that matches nothing leaves this side closed, and
    // the other side can still work alone.
    std::string playbackName = Match(playback, playbackWanted);
    if (!playbackName.empty()) {
        if (m_pDevice->OpenPlayback(playbackName, &error) != 0) {
            cv_debug_print("DirectSoundCreate Faile: %s", error.c_str());
        } else if (m_PlaybackRing.Init(PLAYBACK_RING_BYTES) != 0 || m_History.Init(HISTORY_RING_BYTES) != 0) {
            cv_debug_print("DirectSoundCreate Faile: no memory for the rings");
        } else {
            m_bPlaybackCreated = true;
        }
    }
    std::string captureName = Match(capture, captureWanted);
    if (!captureName.empty()) {
        if (m_pDevice->OpenCapture(captureName, &error) != 0)
            cv_debug_print("DirectSoundCaptureCreate Faile!: %s", error.c_str());
        else
            m_bCaptureCreated = true;
    }
    {
        std::lock_guard<std::mutex> lock(m_NameMutex);
        m_CaptureFilter = captureWanted;
        m_PlaybackFilter = playbackWanted;
        m_PlaybackName = playbackWanted.empty() || !m_bPlaybackCreated ? "" : playbackName;
        m_CaptureName = captureWanted.empty() || !m_bCaptureCreated ? "" : captureName;
    }
    // One open side is enough. With neither, the call still returns 0, and it is SoundStart that
    // answers -1.
    if (m_bPlaybackCreated || m_bCaptureCreated)
        m_bInitialised = true;
    else
        m_pDevice->Close();
    m_bInitialising = false;
    return 0;
}

int CVdSound::SoundStart()
{
    if (!m_bInitialised || m_bStarted)
        return -1;
    // Cleared before the I/O thread exists, so sound written between SoundInit and SoundStart is
    // not played. The canceller also forgets the echo path of the previous run.
    m_PlaybackRing.Clear();
    m_History.Clear();
    m_Echo.Reset();
    if (m_pDevice->Start() != 0) {
        cv_debug_print("SoundStart: the device did not start");
        return -1;
    }
    // Set before the thread is created: IoThread tests it on entry and would otherwise end at
    // once.
    m_bStarted = true;
    // The I/O thread fills the playback buffer first: three periods of
    // silence, which also open the history the echo reference is read from.
    m_IoThread = std::thread([this] { IoThread(); });
    cv_debug_print("SoundStart..........\n");
    return 0;
}

int CVdSound::SoundStop()
{
    if (!m_bInitialised || !m_bStarted)
        return -1;
    // The order matters: the flag ends the loop, the join waits for the pass in progress, and only
    // then is the device stopped, so no transfer is running on it. This must not be called on the
    // I/O thread, which would be joining itself.
    m_bStarted = false;
    m_IoThread.join();
    m_pDevice->Stop();
    return 0;
}

int CVdSound::SoundClose()
{
    if (m_bStarted)
        SoundStop();
    if (!m_bInitialised)
        return -1;
    m_bInitialised = false;
    m_pDevice->Close();
    m_bPlaybackCreated = false;
    m_bCaptureCreated = false;
    return 0;
}

// Accepts sound whenever the object is initialised, started or not; the bytes are mixed in when
// FillPlayback next reads the ring.
int CVdSound::WritePlayback(const char *bytes, int count)
{
    if (!m_bInitialised)
        return -1;
    m_PlaybackRing.Write(bytes, count);
    return 0;
}

std::string CVdSound::PlaybackDeviceName() const
{
    std::lock_guard<std::mutex> lock(m_NameMutex);
    return m_PlaybackName;
}

std::string CVdSound::CaptureDeviceName() const
{
    std::lock_guard<std::mutex> lock(m_NameMutex);
    return m_CaptureName;
}

int CVdSound::XrunCount() const { return m_pDevice->XrunCount(); }

void CVdSound::IoThread()
{
    while (m_bStarted) {
        int ready = m_pDevice->Wait(20);
        if (ready < 0) {
            // A failed device: try again a period later rather than spin.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            continue;
        }
        // Playback goes first, so the history already holds the newest period when OnCapture
        // measures its distance from the end.
        if ((ready & CSoundDevice::PLAYBACK_READY) && m_bPlaybackCreated)
            FillPlayback();
        if ((ready & CSoundDevice::CAPTURE_READY) && m_bCaptureCreated)
            OnCapture();
    }
}

int CVdSound::FillPlayback()
{
    int16_t period[AUDIO_SEGMENT_SAMPLES];
    int16_t mix[AUDIO_SEGMENT_SAMPLES];
    // Other writers' sound (silence when they fell behind), then the
    // listening mix pulled for this very period.
    m_PlaybackRing.Read(period, AUDIO_SEGMENT_BYTES);
    if (CAudioSwitch *mixer = m_pMixer.load()) {
        mixer->MixPeriod(mix);
        MixSamples(period, mix, AUDIO_SEGMENT_SAMPLES);
    }
    // The history takes exactly what the device is given, mix included, because the echo contains
    // all of it.
    m_History.Write(period, AUDIO_SEGMENT_BYTES);
    return m_pDevice->WritePeriod(period);
}

// How far behind the newest played byte the sound is that the microphone
// hears in the period it is about to give: what the device holds on both
// sides, less the margin.
int CVdSound::ReferenceDistance()
{
    // Delays are in frames of 2 bytes: 640 frames waiting to play and 320 waiting to be read make
    // 960 frames, or 1920 bytes, before the margin comes off. The margin picks slightly newer
    // sound, so the reference runs ahead of its echo, as the filter needs. The limits keep the
    // result within what ReadBehindWriter accepts for one segment.
    int frames = m_pDevice->PlaybackDelayFrames() + m_pDevice->CaptureDelayFrames();
    int distance = frames * 2 - REFERENCE_MARGIN_BYTES;
    if (distance < AUDIO_SEGMENT_BYTES)
        distance = AUDIO_SEGMENT_BYTES;
    if (distance > HISTORY_RING_BYTES)
        distance = HISTORY_RING_BYTES;
    return distance;
}

int CVdSound::OnCapture()
{
    // Measured before the read, which takes 320 frames out of the capture delay and would make the
    // distance 640 bytes too short.
    int distance = ReferenceDistance();
    auto block = std::unique_ptr<Block>(new Block());
    if (m_pDevice->ReadPeriod(block->samples) != 0)
        return -1;   // a lost period sends nothing
    int16_t reference[AUDIO_SEGMENT_SAMPLES];
    // Without usable history the reference is silence, which leaves the canceller nothing to
    // subtract.
    if (!m_bPlaybackCreated || m_History.ReadBehindWriter(distance, reference, AUDIO_SEGMENT_BYTES) != 0)
        memset(reference, 0, sizeof reference);
    m_Echo.Process(block->samples, reference, AUDIO_SEGMENT_SAMPLES);
    block->length = AUDIO_SEGMENT_BYTES;
    // Locked only for the push, so the device read and the echo work do not hold up the talk
    // thread.
    std::lock_guard<std::mutex> lock(m_QueueMutex);
    m_Queue.push_back(std::move(block));
    m_QueueSignal.notify_one();
    return 0;
}

void CVdSound::TalkThread()
{
    std::unique_lock<std::mutex> lock(m_QueueMutex);
    while (m_bTalkRun) {
        // The predicate is checked before sleeping, so a block queued during a callback is picked
        // up without waiting for a signal.
        m_QueueSignal.wait_for(lock, std::chrono::milliseconds(50), [this] { return !m_Queue.empty() || !m_bTalkRun; });
        while (m_bTalkRun && !m_Queue.empty()) {
            std::unique_ptr<Block> block = std::move(m_Queue.front());
            m_Queue.pop_front();
            // Callback and user pointer are copied under the lock that SoundInit sets them under,
            // so they belong together.
            SoundTalkCallBack talk = m_pTalk;
            void *user = m_pTalkUser;
            // Released during the callback, so a slow one does not keep OnCapture from queueing
            // further blocks.
            lock.unlock();
            // Checked for each block: those still queued after SoundStop are taken off and
            // discarded without being delivered or counted.
            if (m_bStarted && talk && block->length > 0) {
                talk(user, block->samples, block->length);
                ++m_nTalkBlocks;
            }
            lock.lock();
        }
    }
}
