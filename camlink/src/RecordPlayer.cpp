/*
 * Plays a recorded file at an even pace: a 2 ms timer counts ticks and, when a frame's share has
 * passed, signals the file session's decoder thread, which waits in DoVideoBuffer before handing
 * the picture on. A tick counter of -1 asks that thread to drop old signals and count afresh;
 * opening, seeking, stepping and speed changes set it. The position serial, raised by seeks and
 * steps, lets a picture from the old position be recognised and dropped. Calls that change
 * playback run under m_Lock, and PlayFile and Stop take m_OpenLock before it.
 */
#include "RecordPlayer.h"

#include <errno.h>

#include <cstring>

#include "CameraClock.h"
#include "CamPaths.h"
#include "DebugLog.h"
#include "EngineDebugLog.h"
#include "JpegWriter.h"
#include "PacingTimer.h"
#include "PlayerPacing.h"
#include "WideText.h"

namespace camlink {

namespace {

constexpr int kPacingPeriodUs = 2000;
constexpr int kFrameWaitMs = 1000;
constexpr int kDrainWaitMs = 10;
constexpr int kPauseWaitMs = 50;

// dst must hold 256 characters; longer text is cut to 255.
void CopyWide(wchar_t *dst, const std::wstring &src)
{
    wcsncpy(dst, src.c_str(), 255);
    dst[255] = 0;
}

// Read when a player is built without an explicit form; changing it later leaves existing players
// as they are.
std::atomic<InterfaceForm> g_ProcessForm{InterfaceForm::Earlier};

} // namespace

// The player's log line: the library's debug line, or the log file in the later form.
#define PLAYER_LOG(...)                                                                                         \
    do {                                                                                                        \
        if (m_Form == InterfaceForm::Later)                                                                     \
            WriteDebugLog(__VA_ARGS__);                                                                         \
        else                                                                                                    \
            CAMLINK_LOG(__VA_ARGS__);                                                                           \
    } while (0)

void CRecordPlayer::SetProcessForm(InterfaceForm form)
{
    g_ProcessForm.store(form);
}

InterfaceForm CRecordPlayer::GetProcessForm()
{
    return g_ProcessForm.load();
}

CRecordPlayer::CRecordPlayer() : CRecordPlayer(g_ProcessForm.load()) {}

CRecordPlayer::CRecordPlayer(InterfaceForm form)
    : m_Form(form), m_pSignal(cv_signal_create()), m_pSignalLock(cv_mutex_create()), m_pTimer(new PacingTimer)
{
    m_FileSession.SetForm(form);
    // Not an absolute path, so GetImagePath fails until SetSaveDir has accepted a folder.
    wcscpy(m_wszSaveDir, L"C:");
    m_wszSnapshotPath[0] = 0;
    m_pTimer->Start(kPacingPeriodUs, PacingTick, this);
}

CRecordPlayer::~CRecordPlayer()
{
    // The order matters: the decoder thread waits on the signal and the timer sends it, so both
    // must have ended before it is destroyed.
    Stop();
    m_pTimer->Stop();
    cv_signal_destroy(m_pSignal);
    cv_mutex_destroy(m_pSignalLock);
}

void CRecordPlayer::PacingTick(void *player)
{
    static_cast<CRecordPlayer *>(player)->Tick();
}

// Every 2 ms on the timer's thread.
void CRecordPlayer::Tick()
{
    if (!m_bPlaying.load() || m_bPaused.load())
        return;
    int count = m_nTickCounter.load();
    // Negative means a resynchronisation is due; no tick is counted or signalled until the decoder
    // thread has set the counter to 0.
    if (count < 0)
        return;
    // For 25 fps the interval is 40 ms and level 0 gives (40 + 1) / 2 = 20 ticks: the counter
    // climbs to 19 and the 20th tick signals, 40 ms after the start.
    if (count + 1 < m_nTicksPerFrame.load()) {
        // A resynchronisation (-1) set meanwhile wins over this increment.
        m_nTickCounter.compare_exchange_strong(count, count + 1);
        return;
    }
    if (m_nTickCounter.compare_exchange_strong(count, 0))
        cv_signal_send(m_pSignal);
}

int CRecordPlayer::PlayFile(const char *path, CDisplaySink *, int, int, int outputFormat)
{
    std::lock_guard<std::mutex> open(m_OpenLock);
    std::lock_guard<std::mutex> g(m_Lock);
    if (m_bPlaying.load())
        return -1;
    m_bPaused = 0;
    if (!path || m_FileSession.VideoInit(this, path, outputFormat) != 0)
        return -1;
    m_nOutputFormat = outputFormat;
    m_FileSession.SetDecodeEnbale(1);
    // A file that reports no rate keeps the interval of the file played before it.
    int interval = PlayerFrameInterval(m_FileSession.GetFrequency(), m_nFrameInterval.load());
    m_nFrameInterval = interval;
    m_nTicksPerFrame = PlayerTicksPerFrame(0, interval);
    m_nSpeedLevel = 0;
    m_nTickCounter = -1;
    m_nDeliveredFrames = 0;
    m_nLastSeek = 0;
    // Raised last: until then Tick does nothing and DoVideoBuffer turns frames away, so neither
    // works with half-set pacing.
    m_bPlaying = 1;
    return 0;
}

int CRecordPlayer::Stop()
{
    // Held through VideoFree so that PlayFile cannot reopen the session while it closes. A
    // callback on the decoder thread must therefore not call Stop or PlayFile: it would wait for
    // this lock while the close waits for its thread.
    std::lock_guard<std::mutex> open(m_OpenLock);
    {
        std::lock_guard<std::mutex> g(m_Lock);
        if (!m_bPlaying.load())
            return -1;
        m_bPlaying = 0;
        m_nTickCounter = -1;
    }
    // A decoder thread waiting for its tick wakes and finds the player stopped;
    // the close joins it with no control lock held (a callback may call in).
    cv_signal_send(m_pSignal);
    m_FileSession.VideoFree();
    return 0;
}

int CRecordPlayer::Pause()
{
    std::lock_guard<std::mutex> g(m_Lock);
    if (!m_bPlaying.load())
        return -1;
    m_bPaused = 1;
    m_FileSession.Pause();
    return 0;
}

int CRecordPlayer::Resume()
{
    std::lock_guard<std::mutex> g(m_Lock);
    if (!m_bPlaying.load())
        return -1;
    m_bPaused = 0;
    m_FileSession.Resume();
    return 0;
}

int CRecordPlayer::NextStep(int n, int inSeconds)
{
    std::lock_guard<std::mutex> g(m_Lock);
    if (!m_bPlaying.load() || !m_bPaused.load())
        return -1;
    const unsigned serial = ++m_nPositionSerial;
    // The mark is serial + 1 so that 0 can mean no step pending. After the first step the serial
    // is 1 and the mark 2; DoVideoBuffer looks for 2 and swaps it for 0, letting one picture
    // through. It is set before the session steps so that the new picture finds it.
    if (m_Form == InterfaceForm::Later)
        m_nStepSerial = serial + 1;
    m_FileSession.NextStep(n, inSeconds);
    // The picture the decoder waits with is from before the step: it goes, and
    // the step's picture passes without waiting out a tick.
    m_nTickCounter = -1;
    cv_signal_send(m_pSignal);
    return 0;
}

int CRecordPlayer::LastStep(int n, int inSeconds)
{
    std::lock_guard<std::mutex> g(m_Lock);
    if (!m_bPlaying.load() || !m_bPaused.load())
        return -1;
    const unsigned serial = ++m_nPositionSerial;
    // Marked before the session call for the same reason as in NextStep.
    if (m_Form == InterfaceForm::Later)
        m_nStepSerial = serial + 1;
    m_FileSession.LastStep(n, inSeconds);
    m_nTickCounter = -1;
    cv_signal_send(m_pSignal);
    return 0;
}

int CRecordPlayer::SeekTime(int seconds)
{
    std::lock_guard<std::mutex> g(m_Lock);
    if (!m_bPlaying.load())
        return -1;
    // No step mark is set here, so a paused player of the later form holds the picture after a
    // seek until Resume or a step.
    m_nPositionSerial++;
    m_FileSession.SeekTime(seconds);
    m_nLastSeek = seconds;
    m_nTickCounter = -1;
    cv_signal_send(m_pSignal);
    return 0;
}

int CRecordPlayer::SetSpeedLevel(int level)
{
    std::lock_guard<std::mutex> g(m_Lock);
    if (!m_bPlaying.load())
        return -1;
    // With a 40 ms interval, level 4 gives 40 ticks (80 ms, half speed) and level 102 gives 5
    // ticks (10 ms, four times). A level that yields -1 keeps the current ticks but is still
    // passed to the session.
    int ticks = PlayerTicksPerFrame(level, m_nFrameInterval.load());
    if (ticks > 0)
        m_nTicksPerFrame = ticks;
    m_nSpeedLevel = level;
    m_FileSession.SetSpeedLevel(level);
    m_nTickCounter = -1;
    return 0;
}

int CRecordPlayer::GetDuration()
{
    return m_bPlaying.load() ? m_FileSession.GetTotalDuration() : -1;
}

int CRecordPlayer::GetCurrTime()
{
    return m_bPlaying.load() ? m_FileSession.GetCurrTime() : -1;
}

bool CRecordPlayer::IsPlayFinish()
{
    return m_bPlaying.load() && m_FileSession.IsPlayFinish();
}

int CRecordPlayer::SetVideoBufCallBack(VideoBufCallBack callback, void *user)
{
    m_VideoCallBack.Set(callback, user);
    return 0;
}

int CRecordPlayer::SetAudioBufCallBack(AudioBufCallBack callback, void *user)
{
    m_AudioCallBack.Set(callback, user);
    return 0;
}

// A plain nullptr would fit both callback types equally well; this overload settles the call and
// clears both.
int CRecordPlayer::SetAudioBufCallBack(std::nullptr_t, void *)
{
    m_AudioCallBack.Set(nullptr, nullptr);
    m_AudioSampleCallBack.Set(nullptr, nullptr);
    return 0;
}

int CRecordPlayer::SetAudioBufCallBack(AudioSampleCallBack callback, void *user)
{
    m_AudioSampleCallBack.Set(callback, user);
    return 0;
}

int CRecordPlayer::SetSaveDir(const wchar_t *dir)
{
    if (!dir || dir[0] != L'/')
        return -1;
    std::wstring folder = dir;
    while (folder.size() > 1 && folder.back() == L'/')
        folder.pop_back();
    if (folder.size() > kCamPathMax)
        return -1;
    CreateDirectoryPath(folder.c_str());
    // Whether the folder can be found decides the outcome, so one that already existed passes as
    // well.
    if (!FindFirstMatchingFile(folder.c_str())) {
        PLAYER_LOG("Play SetSaveDir:%s break ... (%s)", WideToUtf8(folder).c_str(), strerror(errno));
        return -1;
    }
    std::lock_guard<std::mutex> g(m_SnapLock);
    CopyWide(m_wszSaveDir, folder);
    return 0;
}

// out must hold 256 characters. It is emptied first, so it is an empty string after a failure.
int CRecordPlayer::GetImagePath(wchar_t *out)
{
    out[0] = 0;
    std::wstring dir;
    {
        std::lock_guard<std::mutex> g(m_SnapLock);
        dir = m_wszSaveDir;
    }
    if (dir.empty() || dir[0] != L'/')
        return -1;
    const wchar_t *product = m_Form == InterfaceForm::Later ? CAMLINK_CLIENT_PRODUCT_FOLDER : CAMLINK_PRODUCT_FOLDER;
    std::wstring folder = dir + L"/" + product + L"/PLAY-IMAGE-MANUAL";
    struct tm t;
    CameraLocalTime(CameraNow(), &t);
    wchar_t name[64];
    swprintf(name, 64, L"/%04d%02d%02d-%02d%02d%02d.jpg", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour,
             t.tm_min, t.tm_sec);
    std::wstring path = folder + name;
    if (path.size() > kCamPathMax)
        return -1;
    CreateDirectoryPath(folder.c_str());
    CopyWide(out, path);
    return 0;
}

// Only leaves a request: DoVideoBuffer writes the file from the next picture it lets through. A
// second call before that replaces the first path.
int CRecordPlayer::SaveImage()
{
    wchar_t path[256];
    if (GetImagePath(path) != 0)
        return -1;
    std::lock_guard<std::mutex> g(m_SnapLock);
    wcscpy(m_wszSnapshotPath, path);
    m_bSnapshotPending = 1;
    return 0;
}

void CRecordPlayer::Resynchronise()
{
    cv_mutex_lock(m_pSignalLock);
    // Uses up signals left from the old pace until 10 ms pass without one. Tick sends none while
    // the counter is negative, so the loop runs dry.
    while (cv_signal_wait(m_pSignal, m_pSignalLock, kDrainWaitMs) == 0) {
    }
    cv_mutex_unlock(m_pSignalLock);
    int stale = -1;
    // Restarts the count only from -1, leaving any other value alone.
    m_nTickCounter.compare_exchange_strong(stale, 0);
}

// On the file session's decoder thread: one frame passes per tick period.
int CRecordPlayer::DoVideoBuffer(CVideoSession *, unsigned char *frame, int w, int h)
{
    if (!m_bPlaying.load())
        return -1;
    m_nDeliveredFrames++;
    // Taken before the waits, so a seek or step made during them shows up as a changed serial.
    const unsigned serial = m_nPositionSerial.load();
    if (m_nTickCounter.load() < 0) {
        Resynchronise();
    } else {
        cv_mutex_lock(m_pSignalLock);
        // The result is not looked at: after a second without a signal the picture goes on to the
        // checks below.
        cv_signal_wait(m_pSignal, m_pSignalLock, kFrameWaitMs);
        cv_mutex_unlock(m_pSignalLock);
    }
    if (m_Form == InterfaceForm::Later) {
        // The later player shows nothing while paused but the first picture
        // after a step; a picture held here goes on at Resume.
        while (m_bPlaying.load() && m_bPaused.load() && serial == m_nPositionSerial.load()) {
            unsigned step = serial + 1;
            if (m_nStepSerial.compare_exchange_strong(step, 0))
                break;
            cv_mutex_lock(m_pSignalLock);
            cv_signal_wait(m_pSignal, m_pSignalLock, kPauseWaitMs);
            cv_mutex_unlock(m_pSignalLock);
        }
    }
    // A picture overtaken by a stop, seek or step is dropped with 0, the same result as for one
    // delivered.
    if (!m_bPlaying.load() || serial != m_nPositionSerial.load())
        return 0;
    wchar_t path[256];
    bool pending;
    {
        std::lock_guard<std::mutex> g(m_SnapLock);
        // The request is taken and cleared under the lock, then the file is written without it, so
        // SaveImage does not wait for the JPEG.
        pending = m_bSnapshotPending != 0;
        if (pending) {
            wcscpy(path, m_wszSnapshotPath);
            m_bSnapshotPending = 0;
            m_wszSnapshotPath[0] = 0;
        }
    }
    if (pending && path[0]) {
        // Format 1 delivers I420 pictures; any other is saved as BGR with 3 bytes a pixel.
        int written = m_nOutputFormat.load() == 1 ? SaveJpegFromI420(frame, path, w, h)
                                                  : SaveJpegFromBgr(path, frame, w, h, 3);
        if (written < 0)
            PLAYER_LOG("Play SaveJPG error : %s ", WideToUtf8(path).c_str());
    }
    // Comes after the snapshot, so changes the callback makes to the frame do not reach the file.
    m_VideoCallBack.Call(this, frame, w, h);
    return 0;
}

int CRecordPlayer::DoAudioBuffer(CVideoSession *, unsigned short *pcm, int sampleCount, int sampleRate)
{
    // The form picks the callback: the later one gets no sample rate. Audio is passed on at once,
    // without waiting for a tick.
    if (m_Form == InterfaceForm::Later)
        m_AudioSampleCallBack.Call(this, pcm, sampleCount);
    else
        m_AudioCallBack.Call(this, pcm, sampleCount, sampleRate);
    return 0;
}

} // namespace camlink
