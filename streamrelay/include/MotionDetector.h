// Motion on decoded key frames over a 32 x 24 grid, and the camera's own
// alarm state polled over HTTP every 3 s.
#ifndef STREAMRELAY_MOTION_DETECTOR_H
#define STREAMRELAY_MOTION_DETECTOR_H

#include <stdint.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

#include "StreamrelayExport.h"

namespace streamrelay {

class CStreamrelay;

class STREAMRELAY_API CMotionDetector {
public:
    CMotionDetector();
    ~CMotionDetector();
    CMotionDetector(const CMotionDetector&) = delete;
    CMotionDetector& operator=(const CMotionDetector&) = delete;

    // Called on the decoder thread when the picture size is known or changes.
    int Init(CStreamrelay* pOwner, int nWidth, int nHeight, const char* pAlarmUrl);
    int Free();
    int IsInit() const { return m_bInit.load(); }

    int SetDetectEnable(int bOn);
    int SetDetectMap(const unsigned char* pMap);
    int SetDetectLevel(int nLevel);
    int SetDetectSpaceTime(int nSeconds);
    int SetNotifySpaceTime(int nSeconds);
    int SetFrontEndEnable(int bAlarmInput, int bCameraMotionMode);
    int SetMotionEnable(int bOn);
    // 1: this camera has no alarm page; it is never polled.
    int ForceFrontEndEnable(int bFlag);
    int SendFrontEndUrl(const char* pUrl);

    // One poll of the camera's alarm page; 0, or -1.
    int GetFrontEndAlarm();
    // 0 nothing, 1 a hit to notify, 2 a hit inside the notify interval.
    // *pAlarmSource is set to 1 when the hit came from the alarm input.
    int MotionDetectRun(unsigned char* pFrame, int nWidth, int nHeight, std::atomic<int>* pAlarmSource);
    bool ALgMotionDetect(unsigned char* pFrame, int nWidth, int nHeight);

    // Number of polls made (tests and diagnostics).
    int PollCount() const { return m_nPollCount.load(); }

private:
    void PollThread();
    const char* OwnerName();

    CStreamrelay* m_pOwner;
    std::atomic<int> m_bInit;
    unsigned char* m_pPreData;
    int m_nWidth, m_nHeight;
    std::atomic<int> m_bDetectEnable;
    std::atomic<int> m_nDetectSpaceTime;
    std::atomic<int> m_nNotifySpaceTime;
    std::atomic<int> m_nLevel;
    std::atomic<int> m_nAreaPercent;
    std::atomic<int> m_nPixelThreshold;
    unsigned char m_Map[768];
    std::mutex m_MapMutex;
    int64_t m_tLastDetect;
    int64_t m_tLastNotify;
    int m_nFrameCount;

    std::thread m_PollThread;
    std::atomic<int> m_bPollRun;
    std::atomic<int> m_bFrontEndEnable;   // alarm-input switch
    std::atomic<int> m_bForceOff;
    std::atomic<int> m_bCameraMotionMode;
    std::atomic<int> m_bMotionEnable;     // picture-motion switch
    std::atomic<int> m_bAlarmInputFlag;
    std::atomic<int> m_bCameraMotionFlag;
    std::atomic<int> m_nPollCount;
    std::string m_AlarmUrl;
    std::mutex m_UrlMutex;
};

} // namespace streamrelay

#endif
