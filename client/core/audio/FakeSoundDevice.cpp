/*
 * Simulates a duplex sound card in memory, with a condition variable joining the test's thread to
 * the device user's. Written periods wait in m_Queued until Tick appends them to m_Speaker; fed
 * samples leave m_Fed in Tick as periods in m_Recorded, which ReadPeriod hands out. A side counts
 * as open while its name is not empty. Start empties both period queues but keeps m_Fed and
 * m_Speaker, so sound fed before a start is still heard after it.
 */
#include "FakeSoundDevice.h"

#include <algorithm>
#include <math.h>

FakeSoundDevice::FakeSoundDevice(std::vector<std::string> playback, std::vector<std::string> capture)
    : m_Playback(std::move(playback)), m_Capture(std::move(capture))
{
}

void FakeSoundDevice::FeedCapture(const std::vector<int16_t> &samples)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Fed.insert(m_Fed.end(), samples.begin(), samples.end());
}

void FakeSoundDevice::SetEcho(int delayFrames, double gain)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_nEchoDelay = delayFrames;
    m_dEchoGain = gain;
}

void FakeSoundDevice::Tick(int periods)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    // Before Start no device time passes, and fed samples stay in m_Fed.
    if (!m_bStarted)
        return;
    for (int p = 0; p < periods; p++) {
        size_t at = m_Speaker.size();
        if (!m_PlaybackName.empty() && !m_Queued.empty()) {
            m_Speaker.insert(m_Speaker.end(), m_Queued.front().begin(), m_Queued.front().end());
            m_Queued.pop_front();
        } else {
            // Silence is appended even with the playback side closed, so m_Speaker grows by 320
            // frames a period and its index stays equal to device time.
            m_Speaker.insert(m_Speaker.end(), PERIOD_FRAMES, 0);
        }
        if (m_CaptureName.empty())
            continue;
        std::vector<int16_t> mic(PERIOD_FRAMES, 0);
        for (int i = 0; i < PERIOD_FRAMES; i++) {
            double v = 0;
            if (!m_Fed.empty()) {
                v = m_Fed.front();
                m_Fed.pop_front();
            }
            // The speaker's period is appended before this lookup, so a delay of 0 can read the
            // current one. With a delay of 400, frame 100 of the second period gives 320 + 100 -
            // 400 = 20; in the first period src is negative and no echo is added.
            long src = (long)(at + (size_t)i) - m_nEchoDelay;
            if (m_nEchoDelay >= 0 && src >= 0)
                v += m_dEchoGain * m_Speaker[(size_t)src];
            // Clamped before the cast: 30000 fed plus an echo of 10000 is recorded as 32767, not
            // wrapped to a negative value.
            mic[(size_t)i] = (int16_t)std::max(-32767.0, std::min(32767.0, lround(v) * 1.0));
        }
        m_Recorded.push_back(std::move(mic));
    }
    m_Changed.notify_all();
}

bool FakeSoundDevice::WaitDrained(std::chrono::milliseconds limit)
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    return m_Changed.wait_for(lock, limit, [this] {
        return m_Recorded.empty() && (m_PlaybackName.empty() || (int)m_Queued.size() >= PERIODS);
    });
}

std::vector<int16_t> FakeSoundDevice::TakePlayed()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    // m_Speaker is kept whole and only m_nTaken advances, because Tick looks up echoes by index
    // from the very start.
    std::vector<int16_t> out(m_Speaker.begin() + (long)m_nTaken, m_Speaker.end());
    m_nTaken = m_Speaker.size();
    return out;
}

std::string FakeSoundDevice::PlaybackName() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_PlaybackName;
}

std::string FakeSoundDevice::CaptureName() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_CaptureName;
}

bool FakeSoundDevice::Started() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_bStarted;
}

bool FakeSoundDevice::ListDevices(std::vector<std::string> *playback, std::vector<std::string> *capture)
{
    if (m_bListFails)
        return false;
    *playback = m_Playback;
    *capture = m_Capture;
    return true;
}

// A listed name becomes the opened side's name.
static int OpenListed(const std::vector<std::string> &names, const std::string &name, std::string *opened,
                      std::string *error)
{
    // The whole name must match. On failure *opened is left alone, so a side opened earlier keeps
    // its name.
    if (std::find(names.begin(), names.end(), name) == names.end()) {
        *error = name + ": no such device";
        return -1;
    }
    *opened = name;
    return 0;
}

int FakeSoundDevice::OpenPlayback(const std::string &name, std::string *error)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return OpenListed(m_Playback, name, &m_PlaybackName, error);
}

int FakeSoundDevice::OpenCapture(const std::string &name, std::string *error)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return OpenListed(m_Capture, name, &m_CaptureName, error);
}

bool FakeSoundDevice::HasPlayback() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return !m_PlaybackName.empty();
}

bool FakeSoundDevice::HasCapture() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return !m_CaptureName.empty();
}

void FakeSoundDevice::Close()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_PlaybackName.clear();
    m_CaptureName.clear();
    m_bStarted = false;
}

int FakeSoundDevice::Start()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_bStarted = true;
    // Periods left over from an earlier run would otherwise be played or read in this one and
    // count in the reported delays.
    m_Queued.clear();
    m_Recorded.clear();
    m_Changed.notify_all();
    return 0;
}

void FakeSoundDevice::Stop()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_bStarted = false;
}

// Takes no lock itself: the caller must hold m_Mutex, which is not recursive.
int FakeSoundDevice::ReadyLocked() const
{
    if (!m_bStarted)
        return 0;
    int ready = 0;
    if (!m_Recorded.empty())
        ready |= CAPTURE_READY;
    if (!m_PlaybackName.empty() && (int)m_Queued.size() < PERIODS)
        ready |= PLAYBACK_READY;
    return ready;
}

int FakeSoundDevice::Wait(int ms)
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    // The predicate is checked before sleeping and after each wake-up, so a change made before the
    // call is not missed. While stopped it stays 0 and the wait runs to its limit.
    m_Changed.wait_for(lock, std::chrono::milliseconds(ms), [this] { return ReadyLocked() != 0; });
    return ReadyLocked();
}

int FakeSoundDevice::ReadPeriod(int16_t *samples)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    // Returns at once instead of waiting for a Tick; the caller's buffer must hold 320 samples.
    if (m_Recorded.empty())
        return -1;
    std::copy(m_Recorded.front().begin(), m_Recorded.front().end(), samples);
    m_Recorded.pop_front();
    m_Changed.notify_all();
    return 0;
}

int FakeSoundDevice::WritePeriod(const int16_t *samples)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    // With three periods waiting the new one is refused, and those already queued keep their
    // order.
    if ((int)m_Queued.size() >= PERIODS)
        return -1;
    m_Queued.emplace_back(samples, samples + PERIOD_FRAMES);
    m_Changed.notify_all();
    return 0;
}

int FakeSoundDevice::PlaybackDelayFrames()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    // Two waiting periods give 640 frames, or 80 ms.
    return (int)m_Queued.size() * PERIOD_FRAMES;
}

int FakeSoundDevice::CaptureDelayFrames()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return (int)m_Recorded.size() * PERIOD_FRAMES;
}
