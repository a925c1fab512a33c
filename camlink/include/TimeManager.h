// The recording and motion schedules of one camera: two weekly lists of slots,
// and the timer step that tells the camera when the local time enters or leaves
// either of them.
//
// Threads: the camera's timer step (OnTimer, on the camera manager's thread,
// outside the camera lock), callers' threads (the list edits, Free), and the
// camera's own calls (Reset, the checks) under the camera lock. One leaf lock
// inside guards the lists, the states and the tick count: the timer step
// evaluates and copies under it, releases it, then calls the camera, so the
// order is manager list lock, camera lock, schedule lock.
#pragma once

#include <mutex>
#include <vector>

#include "CamlinkExport.h"

namespace camlink {

// One weekly slot: 44 bytes, eleven 32-bit integers.
typedef struct _record_time_t {
    int nWeekDay[7];   // by the local day of the week, 0 Sunday .. 6 Saturday; non-zero = applies
    int nStartHour;    // 0..23
    int nStartMin;     // 0..59
    int nEndHour;      // 0..23
    int nEndMin;       // 0..59, inclusive
} _record_time_t;
static_assert(sizeof(_record_time_t) == 44, "a weekly slot is 44 bytes");

// What a schedule tells its camera. Called from the schedule's timer step and
// Reset with no schedule lock held.
class CAMLINK_API ScheduleOwner {
public:
    virtual ~ScheduleOwner();
    // 1: the recording schedule begins (start a schedule recording); 0: it ends.
    virtual int NotifyAutoSave(int on);
    // 1: the motion schedule begins (detection on); 0: it ends.
    virtual int NotifyMotionSave(int on);
};

class CAMLINK_API CTimeManager {
public:
    CTimeManager();
    ~CTimeManager();
    CTimeManager(const CTimeManager &other);
    CTimeManager &operator=(const CTimeManager &other);

    // -1 when initialised already; else the lists start empty and the ticks at 0.
    int Init(ScheduleOwner *owner);
    // -1 when not initialised; else both lists are emptied.
    int Free();
    // Both states off, told to the owner (NotifyAutoSave(0), NotifyMotionSave(0));
    // restartTicks: the first evaluation comes 4 s later again.
    void Reset(bool restartTicks);
    // Later form: both states off and the ticks at 0, with nothing told to the
    // owner; 4 s later the schedule reports afresh whatever is on.
    void Reset();
    // Appends a copy of the slot (-1 when not initialised or slot is NULL).
    int AddAutoSaveTime(const _record_time_t *slot);
    int ResetAutoSaveTime();
    int AddMotionSaveTime(const _record_time_t *slot);
    int ResetMotionSaveTime();
    // The local time now lies in a slot of that list.
    bool CheckAutoSaveTime();
    bool CheckMotionSaveTime();
    // Every 50 ms: from the 80th tick on, once a second, reports each list whose
    // answer changed. -1 when not initialised or without owner, else 0.
    int OnTimer();

    bool IsInitialised() const;

private:
    mutable std::mutex m_Lock;
    ScheduleOwner *m_pOwner = nullptr;
    int m_nInit = 0;
    int m_nTick = 0;
    std::vector<_record_time_t> m_AutoSlots;
    std::vector<_record_time_t> m_MotionSlots;
    bool m_bAutoState = false;
    bool m_bMotionState = false;
};

} // namespace camlink
