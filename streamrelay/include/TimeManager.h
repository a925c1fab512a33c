// Date-aware recording and motion schedules of a relayed camera.
#ifndef STREAMRELAY_TIME_MANAGER_H
#define STREAMRELAY_TIME_MANAGER_H

#include <time.h>

#include <mutex>
#include <vector>

#include "StreamrelayExport.h"

namespace streamrelay {

// One schedule slot as the server fills it from its tables.
typedef struct _record_time_t {
    int nWeekDay[7];           // nonzero: holds that weekday; 0 is Sunday
    int nStartHour, nStartMin, nEndHour, nEndMin;
    char szStartDate[256];     // "YYYY-MM-DD" as the first space-delimited word
    char szEndDate[256];
    int nTriggerFlags;         // bit 0 alarm input, bit 1 picture motion, bit 2 camera motion
    int nActionFlags;          // bit 0 snapshot, bit 1 recording, bit 2 mail
    int nAttachFlags;          // bit 0 video clip, bit 1 picture
    int nSnapCount;
    int nRecordSec;
    int nPreSaveSec;
    int nSpaceTime;
    int nDetectLevel;
    unsigned char byMotionMap[768];   // 32 x 24, column by column
} _record_time_t;

class CStreamrelay;

class STREAMRELAY_API CTimeManager {
public:
    CTimeManager();
    ~CTimeManager();
    CTimeManager(const CTimeManager&) = delete;
    CTimeManager& operator=(const CTimeManager&) = delete;

    int Init(CStreamrelay* pOwner);
    int Free();
    // Clears both last answers; a nonzero flag also restarts the tick count
    // (3 s before the first check).
    void Reset(int bFlag);
    int AddAutoSaveTime(const _record_time_t* pSlot);
    int AddMotionSaveTime(const _record_time_t* pSlot);
    int ResetAutoSaveTime();
    int ResetMotionSaveTime();
    // Whether a recording slot holds now.
    bool CheckAutoSaveTime();
    // Whether a motion slot holds now; applies the first that holds, or
    // switches detection triggers and mail off when none does.
    bool CheckMotionSaveTime();
    int SetIPCDetectValue(const _record_time_t* pSlot);
    int ResetIPCDetectValue();
    // Called by the camera's OnTimer every 50 ms, outside the camera lock.
    void OnTimer();

private:
    struct Slot {
        _record_time_t time;
        bool bBadDateLogged;
    };
    // Evaluated under m_Mutex; the camera is called only after it is released.
    bool HoldsLocked(std::vector<Slot>& slots, const struct tm& local, _record_time_t* pFirst);

    CStreamrelay* m_pOwner;
    int m_bInit;
    int m_nTick;
    std::vector<Slot> m_AutoSlots;
    std::vector<Slot> m_MotionSlots;
    unsigned char m_bLastAuto;
    unsigned char m_bLastMotion;
    std::mutex m_Mutex;   // leaf lock: nothing is called while it is held
};

} // namespace streamrelay

#endif
