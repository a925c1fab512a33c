// One camera as the server keeps it: main and sub live sessions, what the
// RTSP server publishes for them, AVI recording in segments by type
// (1 on demand, 2 motion or alarm, 4 schedule), JPEG snapshots, and the
// reactions to motion and camera-alarm hits under the camera's schedules.
// The server reads and writes several members directly; their order is part
// of the interface.
#ifndef STREAMRELAY_STREAMRELAY_H
#define STREAMRELAY_STREAMRELAY_H

#include <stdint.h>
#include <time.h>
#include <wchar.h>

#include <atomic>

#include "MotionDetector.h"
#include "StreamrelayExport.h"
#include "TimeManager.h"
#include "TransmitSession.h"
#include "VideoDisplayer.h"
#include "VideoSession.h"
#include "cv_common.h"

namespace streamrelay {

class CStreamrelay;

typedef int (*VideoBufCallBack)(CStreamrelay* pCamera, void* pUser, unsigned char* pBuffer, int nWidth,
                                int nHeight);
typedef int (*AudioBufCallBack)(CStreamrelay* pCamera, void* pUser, unsigned short* pSamples, int nCount);
// Called with each finished AVI file or written JPEG: the camera and the path.
typedef int (*SaveFileCallBack)(CStreamrelay* pCamera, const wchar_t* pPath);

// Recording reasons: the bits of m_nSaveAviType, the masks of StopSaveAvi and the
// type number in a recording's file name; also the types of snapshots.
enum RecordReason {
    RECORD_MANUAL = 1,      // on demand
    RECORD_ALARM = 2,       // motion or the camera's alarm
    RECORD_SCHEDULE = 4,
    RECORD_ALL = RECORD_MANUAL | RECORD_ALARM | RECORD_SCHEDULE,
};

// The get-data callback installed in the camera's transmit sessions; owner
// is the CStreamrelay, stream type 0 main or 1 sub.
STREAMRELAY_API int CameraGetDataCallback(void* pOwner, int nStreamType, _av_data* pData, int nMediaKind, uint32_t* pCursor);

class STREAMRELAY_API CStreamrelay {
public:
    CStreamrelay();
    CStreamrelay(int nIpcID, const char* pMainName, const char* pSubName, int nIndex, const wchar_t* pName,
                 const char* pIP, const char* pUser, const char* pPassword);
    ~CStreamrelay();
    CStreamrelay(const CStreamrelay&) = delete;
    CStreamrelay& operator=(const CStreamrelay&) = delete;

    // Streams. The server polls the Finish calls and reopens.
    int OpenMainStreamVideo(const char* pUrl);
    int OpenSubStreamVideo(const char* pUrl);
    int TestStreamVideo(const char* pUrl);
    int CloseMainStreamVideo();
    int CloseSubStreamVideo();
    bool IsMainVideoOpenSuc();
    bool IsSubVideoOpenSuc();
    bool IsMainVideoFinish();
    bool IsSubVideoFinish();
    // Only one session decodes: main true decodes the main stream.
    int SetDecodeEnable(int bMain, int bEnable);
    // pDC is a CDisplaySink (DisplaySink.h), drawn with the main picture size.
    int StartDisplay(void* pDC, int nWidth, int nHeight);
    int StopDisplay();

    // Packet store; stream 0 main, any other value the sub session.
    int GetExtraData(int nStream, unsigned char* pBuffer, int* pLength);
    int GetAVDataFromList(int nStream, int nMediaKind, _av_data* pData, uint32_t* pCursor);
    int CheckSerialIfTooQuick(int nStream, int nMediaKind, uint32_t* pCursor);
    int SetSerialAtFirst(int nStream, int nMediaKind, uint32_t* pCursor);

    // Recording and snapshots. Paths use '/'; the folder is a file-system
    // folder (the server maps its drive letters before it calls).
    int SetSaveDir(const wchar_t* pFolder);
    int GetAviPath(wchar_t* pPath, int nType);     // pPath holds 512 characters
    int GetImagePath(wchar_t* pPath, int nType);   // pPath holds 256 characters
    int StartSaveAvi(int nType);
    int StopSaveAvi(int nMask);
    int ResetSaveAvi(int bFlag);
    int NotifyAutoSave(int bOn);
    int SaveImage(int nType, int nCount);
    // Called every manager tick under the camera lock with now and the local time.
    int OnSaveTimer(time_t tNow, const struct tm* pLocal);
    // Called by the camera table every 50 ms.
    int OnTimer();
    int SetPreSave(int nSeconds);

    // Schedules.
    int AddAutoSaveTime(const _record_time_t* pSlot);
    int AddMotionSaveTime(const _record_time_t* pSlot);
    int ResetAutoSaveTime();
    int ResetMotionSaveTime();

    // Detection settings.
    int SetMotionSaveType(int nMode, int nSnapCount, int nRecordSec);
    int SetMotionSpaceTime(int nSeconds);
    int SetMotionDetectLevel(int nLevel);
    int SetMotionDetectMap(const unsigned char* pMap);
    int SetTriggerEnable(int bAlarmInput, int bMotion, int bCameraMotion);
    int NotifyMotionSave(int bOn);
    int SetSMTPEnable(int bOn);
    int SetOnvifInfo(int nFlag, const char* pText, int nValue);
    int SetFrontEndUrl(int nHttpPort);

    int SetVideoBufCallBack(VideoBufCallBack callback, void* pUser);
    int SetAudioBufCallBack(AudioBufCallBack callback, void* pUser);
    int SetSaveSucCallBack(SaveFileCallBack callback, void* pUser);
    int SetSaveImageCallBack(SaveFileCallBack callback, void* pUser);

    // Called by the sessions on their decoder threads.
    int DoVideoBuffer(CVideoSession* pSession, unsigned char* pBuffer, int nWidth, int nHeight);
    int DoAudioBuffer(CVideoSession* pSession, unsigned short* pSamples, int nCount);
    int DoReverseEvent();

    int IpcLock();
    int IpcUnLock();

    // Writes a bottom-up BGR24 picture as JPEG; the picture is not changed.
    static int SaveJpegFile(const unsigned char* pPicture, const wchar_t* pPath, int nWidth, int nHeight,
                            int nBytesPerPixel);

    // ---- members read and written by the server, in this order ----
    std::atomic<int> m_bFrontEndAlarm;
    std::atomic<int> m_nWidth, m_nHeight;
    CUrlVideoSession m_MainVideoSession;
    CVideoSession* m_pSubVideoSession;
    CTimeManager m_TimeManager;
    CVideoDisplayer m_VideoDisplayer;
    CMotionDetector m_MotionDetector;
    cv_mutex_t* m_hIpcMutex;
    char m_szMainUrl[256], m_szSubUrl[256];
    int m_nIpcID;
    wchar_t m_wszName[256];
    char m_szIP[256];
    wchar_t m_wszSaveDir[256];
    std::atomic<int> m_nAlarmCount;
    std::atomic<int> m_nMotionSaveType;
    std::atomic<int64_t> m_nMotionRecordSec;
    std::atomic<int> m_nMotionSnapCount;
    int64_t m_tLastSnapshot;
    int m_bSnapshotPending;
    int m_nSnapshotsLeft;
    wchar_t m_wszSnapshotPath[256];
    int m_nSnapshotType;
    std::atomic<int> m_bAlive;
    int m_bMidnight;
    std::atomic<int> m_bSaveBlocked;
    std::atomic<int64_t> m_nSaveAviMaxDuration;
    std::atomic<int> m_nSaveAviType;
    std::atomic<int64_t> m_nSaveAviStartTime;
    wchar_t m_wszSaveFile[256];
    void* m_pVideoUser;
    VideoBufCallBack m_VideoCallBack;
    void* m_pAudioUser;
    AudioBufCallBack m_AudioCallBack;
    char m_szUser[256], m_szPassword[256];
    char m_szMainName[256], m_szSubName[256];
    int m_nIndex;
    SaveFileCallBack m_SaveSucCallBack;
    void* m_pSaveSucUser;
    int64_t m_tLastAlarm;
    int m_nOnvifFlag, m_nOnvifValue;
    char m_szOnvifText[256];
    CTransmitSession m_MainTransmit, m_SubTransmit;
    SaveFileCallBack m_SaveImageCallBack;
    void* m_pSaveImageUser;
    int m_nRetryCount;
    char m_szFrontEndUrl[256];
    std::atomic<int> m_bSMTPEnable;

private:
    void InitMembers();
    CVideoSession* SessionOf(int nStream);
    int InitTransmitFrom(CTransmitSession* pTransmit, CVideoSession* pSession, int nStreamType);
    int LogName(char* pText, int nSize);

    // Snapshot state shared by the decoder thread and the timer thread.
    cv_mutex_t* m_hSnapMutex;
    int m_nRecorderFailures;

    // A file roll waits for the stream's next key frame (under the camera
    // lock): the type of the file to open, and when the roll was asked for.
    int RollSaveAvi(int nType, int64_t tNow);
    int m_nRollType;
    int64_t m_tRollAsked;
    int m_bRolling;
};

} // namespace streamrelay

#endif
