// The server-side record player: plays one recorded file after another out
// through the RTSP server. Its file session reads the file at the pace of the
// server's 2 ms timer (CRecordPlayerManager::SendSignal); the RTSP server's
// frame sources pop the session's queues through the player's get-data
// callback. The server's playback module reads and writes several members
// directly, so the members are part of the interface, in this order.
#ifndef STREAMRELAY_RECORD_PLAYER_H
#define STREAMRELAY_RECORD_PLAYER_H

#include <stdint.h>
#include <wchar.h>

#include <atomic>

#include "StreamrelayExport.h"
#include "TransmitSession.h"
#include "VideoDisplayer.h"
#include "VideoSession.h"
#include "cv_common.h"

namespace streamrelay {

class CRecordPlayer;

typedef int (*PlayerVideoBufCallBack)(CRecordPlayer* pPlayer, void* pUser, unsigned char* pBuffer, int nWidth,
                                      int nHeight);
typedef int (*PlayerAudioBufCallBack)(CRecordPlayer* pPlayer, void* pUser, unsigned short* pSamples, int nCount);
// Check-finish and play-timer callbacks: called with the player only.
typedef int (*PlayerEventCallBack)(CRecordPlayer* pPlayer);

// The get-data callback installed in the player's m_Transmit: a cursor of
// RELAY_CURSOR_UNSET starts the pacing (and becomes 0), then the head of the
// file session's queue of that media kind is popped.
STREAMRELAY_API int PlayerGetDataCallback(void* pOwner, int nStreamType, _av_data* pData, int nMediaKind, uint32_t* pCursor);

class STREAMRELAY_API CRecordPlayer : public CFilePlayOwner {
public:
    CRecordPlayer(int nPlayerID, int nKind, int nClientID, int nViewID, const char* szText1, const char* szText2,
                  int nSlot);
    virtual ~CRecordPlayer();
    CRecordPlayer(const CRecordPlayer&) = delete;
    CRecordPlayer& operator=(const CRecordPlayer&) = delete;

    // -1 when a file is open or the file does not open.
    int PlayFile(const char* szPath);
    // Switches to the next file in the same player; -1 unless a file is open,
    // or when the new file does not open (the player then has no file).
    int PlayNextFile(const char* szPath);
    int StopPlayFile();
    int Stop();

    // Fills m_Transmit from the open file for the RTSP server. -1 without a
    // file or for a codec the server cannot carry.
    int TransmitFile();
    int ReTransmitFile();
    int SetStreamInfomation();
    // 0 when the open file's stream equals the stored one (and without a file).
    int CompareStreamInfo();

    int Pause();
    int Resume();
    int NextStep();
    int SeekTime(int nSeconds);
    int SetSpeedLevel(int nLevel);
    // -1 without a file, -2 while paused.
    int GetSpeedLevel();
    int GetDuration();
    int GetCurrTime();
    bool IsPlayFinish();

    // Called from the RTSP server's frame sources, under the player lock.
    int GetAVDataFromListEx(int nMediaKind, _av_data* pData);
    // Called from the file reader after each video packet: waits for the pacing.
    int WaitSignalForFilePlay() override;
    // One 2 ms tick of the server's timer (from CRecordPlayerManager::SendSignal).
    void OnPaceTick();

    int SetCheckFinishCallBack(PlayerEventCallBack callback, void* pUser);
    int SetPlayTimerCallBack(PlayerEventCallBack callback, void* pUser);
    int PlayerLock();
    int PlayerUnlock();
    int SetVideoBufCallBack(PlayerVideoBufCallBack callback, void* pUser);
    int SetAudioBufCallBack(PlayerAudioBufCallBack callback, void* pUser);

    // Snapshots act on decoded pictures, which file sessions never produce
    // here: they are kept for the interface and have no effect.
    int SetSaveDir(const wchar_t* wszDir);
    int GetImagePath(wchar_t* wszPath, int nSize);
    int SaveImage();
    int DoVideoBuffer(CVideoSession* pSession, unsigned char* pBuffer, int nWidth, int nHeight) override;
    int DoAudioBuffer(CVideoSession* pSession, unsigned short* pSamples, int nCount) override;

    // The pacing thread reads these while the control thread sets them.
    std::atomic<int> m_bPlaying;
    std::atomic<int> m_bPaused;
    int m_nSpeedLevel;
    int m_nFrameInterval;
    int m_nPictureCount;
    int m_nSeekSeconds;
    wchar_t m_wszSaveDir[256];
    wchar_t m_wszSnapshotPath[256];
    int m_bSnapshotPending;
    CFileVideoSession m_FileSession;
    CVideoDisplayer m_VideoDisplayer;
    void* m_pVideoUser;
    PlayerVideoBufCallBack m_VideoCallBack;
    void* m_pAudioUser;
    PlayerAudioBufCallBack m_AudioCallBack;
    cv_signal_t* m_hPaceSignal;
    cv_mutex_t* m_hPaceMutex;
    std::atomic<int> m_nTicksPerFrame;
    int m_nTickCount;
    int m_nPlayerID;
    int m_nKind;
    int m_nClientID;
    int m_nViewID;
    char m_szText1[256];
    char m_szText2[256];
    int m_nSlot;
    CTransmitSession m_Transmit;
    std::atomic<int> m_bStarted;
    cv_mutex_t* m_hPlayerMutex;
    PlayerEventCallBack m_CheckFinishCallBack;
    PlayerEventCallBack m_PlayTimerCallBack;
    void* m_pCheckFinishUser;
    void* m_pPlayTimerUser;
    std::atomic<int> m_nTimerTickCount;
    std::atomic<int> m_nTimerPeriod;
    int m_nStoredVideoCodec;
    int m_nStoredAudioCodec;
    unsigned char m_StoredExtraData[TRANSMIT_MAX_EXTRADATA];
    int m_nStoredExtraDataLen;

private:
    void SetFileTiming();
    void CloseFile();
    // Set while a file is being closed: the reader's pacing wait returns at once.
    std::atomic<int> m_bClosing;
};

} // namespace streamrelay

#endif
