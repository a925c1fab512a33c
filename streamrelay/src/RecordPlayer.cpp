/*
 * Plays one recorded file at a time: m_FileSession reads it, the pacing code here spaces its
 * pictures, and m_Transmit can offer it to clients. OnPaceTick counts ticks and signals
 * m_hPaceSignal after every m_nTicksPerFrame of them, which releases WaitSignalForFilePlay. The
 * pace mutex guards the tick count, where -1 means that the timing is starting afresh; opening,
 * closing, transmitting and fetching packets take the player mutex. PlayFile has to succeed before
 * the other playback controls accept a call.
 */
#include "RecordPlayer.h"

#include <string.h>
#include <time.h>

#include "MediaSubsession.h"
#include "RelayLog.h"

namespace streamrelay {

// Serves the transmit session, whose owner pointer is the player. The cursor only marks a
// consumer's first request here: the read itself takes no position, so the file session decides
// which packet comes out.
int PlayerGetDataCallback(void *pOwner, int /*nStreamType*/, _av_data *pData, int nMediaKind, uint32_t *pCursor)
{
    auto *player = static_cast<CRecordPlayer *>(pOwner);
    if (player == nullptr || pData == nullptr || pCursor == nullptr)
        return -1;
    if (*pCursor == RELAY_CURSOR_UNSET) {
        // OnPaceTick ignores ticks until this flag is set, so counted pacing begins with the first
        // request.
        player->m_bStarted = 1;
        *pCursor = 0;
    }
    return player->GetAVDataFromListEx(nMediaKind, pData) == 0 ? 0 : -1;
}

// The defaults fit a 25 fps file: 40 ms a picture and 20 ticks, which makes a tick 2 ms and the
// timer period of 500 ticks one second.
CRecordPlayer::CRecordPlayer(int nPlayerID, int nKind, int nClientID, int nViewID, const char *szText1,
                             const char *szText2, int nSlot)
    : m_bPlaying(0),
      m_bPaused(0),
      m_nSpeedLevel(0),
      m_nFrameInterval(40),
      m_nPictureCount(0),
      m_nSeekSeconds(0),
      m_bSnapshotPending(0),
      m_pVideoUser(nullptr),
      m_VideoCallBack(nullptr),
      m_pAudioUser(nullptr),
      m_AudioCallBack(nullptr),
      m_hPaceSignal(cv_signal_create()),
      m_hPaceMutex(cv_mutex_create()),
      m_nTicksPerFrame(20),
      m_nTickCount(-1),
      m_nPlayerID(nPlayerID),
      m_nKind(nKind),
      m_nClientID(nClientID),
      m_nViewID(nViewID),
      m_nSlot(nSlot),
      m_bStarted(0),
      m_hPlayerMutex(cv_mutex_create()),
      m_CheckFinishCallBack(nullptr),
      m_PlayTimerCallBack(nullptr),
      m_pCheckFinishUser(nullptr),
      m_pPlayTimerUser(nullptr),
      m_nTimerTickCount(0),
      m_nTimerPeriod(500),
      m_nStoredVideoCodec(-1),
      m_nStoredAudioCodec(-1),
      m_nStoredExtraDataLen(0),
      m_bClosing(0)
{
    wcscpy(m_wszSaveDir, L"C:");
    m_wszSnapshotPath[0] = L'\0';
    cv_strncpy(m_szText1, szText1 ? szText1 : "", sizeof(m_szText1));
    cv_strncpy(m_szText2, szText2 ? szText2 : "", sizeof(m_szText2));
    memset(m_StoredExtraData, 0, sizeof(m_StoredExtraData));
}

CRecordPlayer::~CRecordPlayer()
{
    // Stop comes first because the reader may still be waiting on the pace signal and mutex
    // destroyed below.
    Stop();
    cv_signal_destroy(m_hPaceSignal);
    cv_mutex_destroy(m_hPaceMutex);
    cv_mutex_destroy(m_hPlayerMutex);
}

void CRecordPlayer::SetFileTiming()
{
    int rate = m_FileSession.GetFrequency();
    // A rate of 25 gives 40 ms and 20 ticks; 30 gives 33 ms and 17 ticks. A file without a usable
    // rate is played as 25 fps.
    m_nFrameInterval = rate > 0 ? 1000 / rate : 40;
    // Rates from 91 up come out at 10 ms or less and also fall back to 40.
    if (m_nFrameInterval <= 10)
        m_nFrameInterval = 40;
    m_nTicksPerFrame = (m_nFrameInterval + 1) / 2;
    // The pacing thread counts under the pace lock.
    cv_mutex_lock(m_hPaceMutex);
    // At -1 the ticks stop counting until the reader has drained the signals left from the old
    // timing.
    m_nTickCount = -1;
    cv_mutex_unlock(m_hPaceMutex);
    m_nPictureCount = 0;
    m_nSeekSeconds = 0;
}

// Releases the reader from its pacing wait before the session joins it, so
// the close never waits out a pacing time-out while holding the player lock.
void CRecordPlayer::CloseFile()
{
    // Set before the signal, so a reader that wakes or arrives now returns instead of waiting
    // again.
    m_bClosing = 1;
    cv_mutex_lock(m_hPaceMutex);
    // Sent under the pace mutex, so it cannot fall between the reader's look at m_bClosing and the
    // start of its wait.
    cv_signal_send(m_hPaceSignal);
    m_nTickCount = -1;
    cv_mutex_unlock(m_hPaceMutex);
    m_FileSession.VideoFree();
    // Cleared only after the session is freed; the next file's reader would otherwise run unpaced.
    m_bClosing = 0;
}

int CRecordPlayer::PlayFile(const char *szPath)
{
    if (szPath == nullptr)
        return -1;
    PlayerLock();
    if (m_bPlaying) {
        PlayerUnlock();
        return -1;
    }
    if (m_FileSession.VideoInit(this, szPath) != 0) {
        cv_debug_print("\nOpen File ");
        cv_debug_print("%s", szPath);
        cv_debug_print("Fail\n");
        PlayerUnlock();
        return -1;
    }
    m_FileSession.SetDecodeEnbale(1);
    // The timing needs the file's rate, so it can be set only after VideoInit has succeeded.
    SetFileTiming();
    m_nTimerPeriod = 500;
    m_nTimerTickCount = 0;
    // Until this is set WaitSignalForFilePlay returns at once and does not hold the reader back.
    m_bPlaying = 1;
    PlayerUnlock();
    return 0;
}

// Swaps the file while leaving m_Transmit in place, so a transmission carries on with the new
// file. It needs a file already playing. If the new one cannot be opened, the player is left
// stopped and only PlayFile starts it again.
int CRecordPlayer::PlayNextFile(const char *szPath)
{
    if (szPath == nullptr)
        return -1;
    PlayerLock();
    if (!m_bPlaying) {
        PlayerUnlock();
        return -1;
    }
    CloseFile();
    m_bPlaying = 0;
    m_bPaused = 0;
    if (m_FileSession.VideoInit(this, szPath) != 0) {
        cv_debug_print("\nOpen File ");
        cv_debug_print("%s", szPath);
        cv_debug_print("Fail\n");
        PlayerUnlock();
        return -1;
    }
    m_FileSession.SetDecodeEnbale(1);
    SetFileTiming();
    m_bPlaying = 1;
    PlayerUnlock();
    return 0;
}

int CRecordPlayer::StopPlayFile()
{
    PlayerLock();
    if (!m_bPlaying) {
        PlayerUnlock();
        return -1;
    }
    // Signal first, as PlayNextFile and Stop do: the reader leaves its wait at once.
    CloseFile();
    m_Transmit.Free();
    m_bPlaying = 0;
    PlayerUnlock();
    return 0;
}

// Unlike StopPlayFile, this ends the transmission even when no file is playing; the -1 then only
// says that there was no file to close.
int CRecordPlayer::Stop()
{
    PlayerLock();
    m_Transmit.Free();
    if (!m_bPlaying) {
        PlayerUnlock();
        return -1;
    }
    CloseFile();
    m_bPlaying = 0;
    PlayerUnlock();
    return 0;
}

int CRecordPlayer::TransmitFile()
{
    PlayerLock();
    if (!m_bPlaying || !m_FileSession.IsInit()) {
        PlayerUnlock();
        return -1;
    }
    int video = m_FileSession.GetVideoCodec();
    int audio = m_FileSession.GetAudioCodec();
    if (mediasubsession::SourceKindForVideoCodec(video) < 0) {
        RelayLog("player %d: video codec %d cannot be transmitted\n", m_nPlayerID, video);
        PlayerUnlock();
        return -1;
    }
    // Extradata is optional: MJPEG has none, and cameras that send their
    // parameter sets with each key frame leave it empty in their recordings.
    // H.264 or H.265 with no parameter sets at all would fail its first
    // client seconds later: refused here.
    if (m_FileSession.HasParameterSets() != 1) {
        RelayLog("player %d: the file has no parameter sets in its header nor in its first key frame\n",
                 m_nPlayerID);
        PlayerUnlock();
        return -1;
    }
    unsigned char extra[TRANSMIT_MAX_EXTRADATA];
    int length = 0;
    if (m_FileSession.GetExtraData(extra, &length, sizeof(extra)) != 0)
        length = 0;
    // The checks above come before this point, so a refused call leaves an earlier transmission
    // running.
    m_Transmit.Free();
    if (m_Transmit.Init(this, TRANSMIT_STREAM_FILE, video, audio > 0 ? audio : 0, extra, length) != 0) {
        PlayerUnlock();
        return -1;
    }
    int rate = 0, channels = 0, configLen = 0;
    unsigned char config[TRANSMIT_MAX_AUDIO_CONFIG];
    if (audio > 0 && m_FileSession.GetAudioParameters(&rate, &channels, config, &configLen) == 0)
        m_Transmit.SetAudioParameters(rate, channels, config, configLen);
    m_Transmit.SetGetDataCallBack(PlayerGetDataCallback);
    PlayerUnlock();
    return 0;
}

// Drops the running transmission first, so it is gone even when TransmitFile then refuses the
// file.
int CRecordPlayer::ReTransmitFile()
{
    m_Transmit.Free();
    return TransmitFile();
}

// Remembers the codecs and extradata of the current file for CompareStreamInfo. Call it before
// PlayNextFile and compare afterwards to learn whether the new file has the same stream layout.
int CRecordPlayer::SetStreamInfomation()
{
    PlayerLock();
    if (!m_bPlaying) {
        PlayerUnlock();
        return -1;
    }
    m_nStoredVideoCodec = m_FileSession.GetVideoCodec();
    m_nStoredAudioCodec = m_FileSession.GetAudioCodec();
    int length = 0;
    if (m_FileSession.GetExtraData(m_StoredExtraData, &length, sizeof(m_StoredExtraData)) != 0)
        length = 0;
    m_nStoredExtraDataLen = length;
    PlayerUnlock();
    return 0;
}

// Returns 0 for a match and -1 for a difference, but also 0 when nothing is playing.
int CRecordPlayer::CompareStreamInfo()
{
    PlayerLock();
    if (!m_bPlaying) {
        PlayerUnlock();
        return 0;
    }
    unsigned char extra[TRANSMIT_MAX_EXTRADATA];
    int length = 0;
    if (m_FileSession.GetExtraData(extra, &length, sizeof(extra)) != 0)
        length = 0;
    // The lengths are compared before memcmp runs, so it only looks at bytes that both buffers
    // hold.
    int same = m_FileSession.GetVideoCodec() == m_nStoredVideoCodec &&
               m_FileSession.GetAudioCodec() == m_nStoredAudioCodec && length == m_nStoredExtraDataLen &&
               memcmp(extra, m_StoredExtraData, size_t(length)) == 0;
    PlayerUnlock();
    return same ? 0 : -1;
}

// The flag stops the pace ticks and the play timer, while the session is paused separately.
int CRecordPlayer::Pause()
{
    if (!m_bPlaying)
        return -1;
    m_bPaused = 1;
    return m_FileSession.Pause();
}

int CRecordPlayer::Resume()
{
    if (!m_bPlaying)
        return -1;
    m_bPaused = 0;
    return m_FileSession.Resume();
}

// Stepping leaves the player paused; Resume is needed to play on.
int CRecordPlayer::NextStep()
{
    if (!m_bPlaying)
        return -1;
    m_bPaused = 1;
    return m_FileSession.NextStep();
}

int CRecordPlayer::SeekTime(int nSeconds)
{
    if (!m_bPlaying)
        return -1;
    m_nSeekSeconds = nSeconds;
    return m_FileSession.SeekTime(nSeconds);
}

// Sets how many ticks a picture lasts. With t = 40, level 100 gives 20 ticks (normal speed), level
// 4 gives 40 (half), level 1 gives 320 (a sixteenth) and level 101 gives 10 (double). Level 104
// works out at 1 and is raised to the floor of 2.
int CRecordPlayer::SetSpeedLevel(int nLevel)
{
    if (!m_bPlaying)
        return -1;
    const int t = m_nFrameInterval;
    auto atLeast2 = [](int v) { return v > 2 ? v : 2; };
    int ticks = -1, period = -1;
    switch (nLevel) {
    case 0: ticks = atLeast2((t - 1) / 2); period = 500; break;
    case 100: ticks = atLeast2((t + 1) / 2); period = 500; break;
    case 1: ticks = atLeast2(8 * t); period = 8000; break;
    case 2: ticks = atLeast2(4 * t); period = 4000; break;
    case 3: ticks = atLeast2(2 * t); period = 2000; break;
    case 4: ticks = atLeast2(t); period = 1000; break;
    case 101: ticks = atLeast2(t / 4); period = 250; break;
    case 102: ticks = atLeast2(t / 8); period = 125; break;
    case 103: ticks = atLeast2(t / 16); period = 62; break;
    case 104: ticks = atLeast2(t / 32); period = 31; break;
    // An unknown level keeps the present spacing, yet is still stored and passed to the session.
    default: break;
    }
    cv_mutex_lock(m_hPaceMutex);
    if (ticks > 0) {
        m_nTicksPerFrame = ticks;
        // The period scales with the spacing, so the timer callback keeps step with the file: 500
        // / 20 and 8000 / 320 both make 25 pictures.
        m_nTimerPeriod = period;
    }
    m_nSpeedLevel = nLevel;
    m_nTickCount = -1;
    m_nTimerTickCount = 0;
    // The ticks stop counting at -1: a reader inside a slow level's wait would
    // sit out the rest of its second. Released, it drains and takes up the new
    // spacing at once.
    cv_signal_send(m_hPaceSignal);
    cv_mutex_unlock(m_hPaceMutex);
    m_FileSession.SetSpeedLevel(nLevel);
    return 0;
}

// Negative answers are states, not levels: -1 means no file is playing, -2 means paused.
int CRecordPlayer::GetSpeedLevel()
{
    if (!m_bPlaying)
        return -1;
    if (m_bPaused)
        return -2;
    return m_nSpeedLevel;
}

int CRecordPlayer::GetDuration()
{
    return m_bPlaying ? m_FileSession.GetTotalDuration() : -1;
}

int CRecordPlayer::GetCurrTime()
{
    return m_bPlaying ? m_FileSession.GetCurrTime() : -1;
}

bool CRecordPlayer::IsPlayFinish()
{
    return m_bPlaying ? m_FileSession.IsPlayFinish() != 0 : false;
}

// Holding the player mutex keeps PlayNextFile or Stop from closing the file during the read.
int CRecordPlayer::GetAVDataFromListEx(int nMediaKind, _av_data *pData)
{
    PlayerLock();
    int r = m_bPlaying ? m_FileSession.GetAVDataFromListEx(nMediaKind, pData) : -1;
    PlayerUnlock();
    return r;
}

// Blocks the reader until the next picture is due. The result is 0 in each case, so the caller
// cannot tell a signal from a time-out or a close.
int CRecordPlayer::WaitSignalForFilePlay()
{
    if (!m_bPlaying || m_bClosing)
        return 0;
    cv_mutex_lock(m_hPaceMutex);
    if (m_nTickCount == -1) {
        // Signals sent before this point belong to the previous timing.
        while (!m_bClosing && cv_signal_wait(m_hPaceSignal, m_hPaceMutex, 10) == 0) {
        }
        // From here OnPaceTick counts again, starting a full picture interval.
        m_nTickCount = 0;
    } else if (!m_bClosing) {
        // The time-out bounds the wait when no ticks arrive, for instance while paused or before
        // the first request.
        cv_signal_wait(m_hPaceSignal, m_hPaceMutex, 1000);
    }
    cv_mutex_unlock(m_hPaceMutex);
    return 0;
}

// Advances the pacing by one tick; CRecordPlayerManager::SendSignal calls it once per pass. At 20
// ticks per picture, every twentieth call releases the reader.
void CRecordPlayer::OnPaceTick()
{
    if (!m_bPlaying || m_bPaused || !m_bStarted)
        return;
    cv_mutex_lock(m_hPaceMutex);
    if (m_nTickCount != -1) {
        m_nTickCount++;
        if (m_nTickCount >= m_nTicksPerFrame) {
            m_nTickCount = 0;
            cv_signal_send(m_hPaceSignal);
        }
    }
    cv_mutex_unlock(m_hPaceMutex);
}

// The callback is invoked with the player, not with pUser, which it can read from
// m_pCheckFinishUser. It runs on each SendSignal pass, even while paused.
int CRecordPlayer::SetCheckFinishCallBack(PlayerEventCallBack callback, void *pUser)
{
    m_CheckFinishCallBack = callback;
    m_pCheckFinishUser = pUser;
    return 0;
}

// Runs once per m_nTimerPeriod passes of SendSignal and not while paused.
int CRecordPlayer::SetPlayTimerCallBack(PlayerEventCallBack callback, void *pUser)
{
    m_PlayTimerCallBack = callback;
    m_pPlayTimerUser = pUser;
    return 0;
}

int CRecordPlayer::PlayerLock() { return cv_mutex_lock(m_hPlayerMutex); }
int CRecordPlayer::PlayerUnlock() { return cv_mutex_unlock(m_hPlayerMutex); }

int CRecordPlayer::SetVideoBufCallBack(PlayerVideoBufCallBack callback, void *pUser)
{
    m_VideoCallBack = callback;
    m_pVideoUser = pUser;
    return 0;
}

int CRecordPlayer::SetAudioBufCallBack(PlayerAudioBufCallBack callback, void *pUser)
{
    m_AudioCallBack = callback;
    m_pAudioUser = pUser;
    return 0;
}

// A null or overlong directory is refused and the old one kept. Trailing separators are cut
// because GetImagePath adds its own: "D:\rec\" becomes "D:\rec".
int CRecordPlayer::SetSaveDir(const wchar_t *wszDir)
{
    if (wszDir == nullptr || wcslen(wszDir) >= 256)
        return -1;
    wcscpy(m_wszSaveDir, wszDir);
    size_t n = wcslen(m_wszSaveDir);
    while (n > 0 && (m_wszSaveDir[n - 1] == L'\\' || m_wszSaveDir[n - 1] == L'/'))
        m_wszSaveDir[--n] = L'\0';
    return 0;
}

int CRecordPlayer::GetImagePath(wchar_t *wszPath, int nSize)
{
    if (wszPath == nullptr || nSize <= 0)
        return -1;
    time_t now = time(nullptr);
    struct tm t;
    localtime_r(&now, &t);
    // tm_year counts from 1900 and tm_mon from 0, hence the additions. swprintf answers a negative
    // number when the path does not fit, which turns into -1.
    int n = swprintf(wszPath, size_t(nSize), L"%ls\\%ls\\PLAY-IMAGE-MANUAL\\%04d%02d%02d-%02d%02d%02d.jpg",
                     m_wszSaveDir, L"ORV Server", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min,
                     t.tm_sec);
    return n < 0 ? -1 : 0;
}

// Only fixes the path and raises the flag; no picture is written here. The name resolves to one
// second, so two requests within the same second get the same path.
int CRecordPlayer::SaveImage()
{
    if (GetImagePath(m_wszSnapshotPath, 256) != 0)
        return -1;
    m_bSnapshotPending = 1;
    return 0;
}

int CRecordPlayer::DoVideoBuffer(CVideoSession *, unsigned char *, int, int) { return 0; }
int CRecordPlayer::DoAudioBuffer(CVideoSession *, unsigned short *, int) { return 0; }

} // namespace streamrelay
