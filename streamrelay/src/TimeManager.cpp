/*
 * Decides from two lists of schedule slots whether automatic and motion recording should be on
 * now, and tells the owner when an answer changes. OnTimer drives this: at intervals it evaluates
 * both lists, compares the answers with the previous ones and sends the notices. The motion check
 * also pushes detection settings to the camera at each evaluation. m_Mutex guards the slots and
 * the stored answers, and is released before any method of the owner is called. Init must come
 * first, since slots are refused until then.
 */
#include "TimeManager.h"

#include <string.h>

#include "RelayClock.h"
#include "RelayLog.h"
#include "ScheduleRules.h"
#include "Streamrelay.h"

namespace streamrelay {

CTimeManager::CTimeManager() : m_pOwner(nullptr), m_bInit(0), m_nTick(0), m_bLastAuto(0), m_bLastMotion(0) {}

CTimeManager::~CTimeManager()
{
    Free();
}

// Starts with empty slot lists, so a schedule has to be added after this call. A second Init
// without Free returns -1 and changes nothing.
int CTimeManager::Init(CStreamrelay* pOwner)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (m_bInit)
        return -1;
    m_AutoSlots.clear();
    m_MotionSlots.clear();
    m_pOwner = pOwner;
    m_nTick = 0;
    m_bInit = 1;
    return 0;
}

int CTimeManager::Free()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (!m_bInit)
        return -1;
    m_AutoSlots.clear();
    m_MotionSlots.clear();
    m_bInit = 0;
    return 0;
}

// Forgets the last answers, so a schedule that still holds is announced again at the next
// evaluation, while one that does not hold stays silent. A non-zero bFlag also restarts the tick
// count, which puts that evaluation 60 ticks away.
void CTimeManager::Reset(int bFlag)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_bLastAuto = 0;
    m_bLastMotion = 0;
    if (bFlag)
        m_nTick = 0;
}

int CTimeManager::AddAutoSaveTime(const _record_time_t* pSlot)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (!m_bInit || pSlot == nullptr)
        return -1;
    m_AutoSlots.push_back(Slot{*pSlot, false});
    return 0;
}

int CTimeManager::AddMotionSaveTime(const _record_time_t* pSlot)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (!m_bInit || pSlot == nullptr)
        return -1;
    m_MotionSlots.push_back(Slot{*pSlot, false});
    return 0;
}

int CTimeManager::ResetAutoSaveTime()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_AutoSlots.clear();
    return 0;
}

int CTimeManager::ResetMotionSaveTime()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_MotionSlots.clear();
    return 0;
}

// The caller must hold m_Mutex. Slots are tried in the order they were added and the first that
// holds wins, so where slots overlap, the order decides whose settings reach pFirst. pFirst is
// written only when the result is true.
bool CTimeManager::HoldsLocked(std::vector<Slot>& slots, const struct tm& local, _record_time_t* pFirst)
{
    for (Slot& slot : slots) {
        SlotVerdict verdict = SlotHolds(slot.time, local);
        if (verdict == SLOT_BAD_DATE) {
            // The flag limits the message to one per slot; without it every evaluation would log
            // the same bad date again.
            if (!slot.bBadDateLogged) {
                slot.bBadDateLogged = true;
                char start[24], end[24];
                snprintf(start, sizeof(start), "%.20s", slot.time.szStartDate);
                snprintf(end, sizeof(end), "%.20s", slot.time.szEndDate);
                RelayFileLog("Camera(id:%d) schedule slot with dates \"%s\" to \"%s\" is not YYYY-MM-DD: it never holds",
                             m_pOwner ? m_pOwner->m_nIpcID : -1, start, end);
            }
            continue;
        }
        if (verdict == SLOT_HOLDS) {
            if (pFirst)
                *pFirst = slot.time;
            return true;
        }
    }
    return false;
}

bool CTimeManager::CheckAutoSaveTime()
{
    struct tm local;
    RelayLocalTime(RelayNow(), &local);
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_bInit && HoldsLocked(m_AutoSlots, local, nullptr);
}

bool CTimeManager::CheckMotionSaveTime()
{
    struct tm local;
    RelayLocalTime(RelayNow(), &local);
    _record_time_t first;
    bool holds;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (!m_bInit)
            return false;
        // Copies the winning slot into first, so the settings can be applied after the lock is
        // gone even if the list changes meanwhile.
        holds = HoldsLocked(m_MotionSlots, local, &first);
    }
    if (holds)
        SetIPCDetectValue(&first);
    else
        ResetIPCDetectValue();
    return holds;
}

int CTimeManager::SetIPCDetectValue(const _record_time_t* pSlot)
{
    if (!m_bInit || m_pOwner == nullptr || pSlot == nullptr)
        return -1;
    DetectSettings s = DetectSettingsOf(*pSlot);
    CStreamrelay* camera = m_pOwner;
    camera->SetPreSave(s.nPreSaveSec);
    camera->SetTriggerEnable(s.bAlarmInput, s.bMotion, s.bCameraMotion);
    if (s.bSetSpaceTime)
        camera->SetMotionSpaceTime(pSlot->nSpaceTime);
    if (s.bSetLevelAndMap) {
        camera->SetMotionDetectLevel(pSlot->nDetectLevel);
        camera->SetMotionDetectMap(pSlot->byMotionMap);
    }
    camera->SetMotionSaveType(s.nMode, s.nSnapCount, s.nRecordSec);
    camera->SetSMTPEnable(s.bSmtp);
    return 0;
}

// Switches off only the triggers and mail. Pre-save, detection level, map and save type are not
// touched here.
int CTimeManager::ResetIPCDetectValue()
{
    if (!m_bInit || m_pOwner == nullptr)
        return -1;
    m_pOwner->SetTriggerEnable(0, 0, 0);
    m_pOwner->SetSMTPEnable(0);
    return 0;
}

void CTimeManager::OnTimer()
{
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (!m_bInit)
            return;
        m_nTick++;
        // The first evaluation comes at tick 60 and then every 20 ticks: 80, 100 and so on. Tick
        // 70 leaves a remainder of 10 and returns.
        if (m_nTick < 60 || (m_nTick - 60) % 20 != 0)
            return;
    }
    // Both checks lock m_Mutex themselves, and std::mutex must not be locked twice by one thread,
    // so the block above has to end first.
    bool autoNow = CheckAutoSaveTime();
    bool motionNow = CheckMotionSaveTime();
    bool autoChanged, motionChanged;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        // With m_bLastAuto 0 and autoNow true, the answer changed: 1 is stored and the owner is
        // notified once. The next round compares true with 1 and stays quiet.
        autoChanged = autoNow != (m_bLastAuto != 0);
        if (autoChanged)
            m_bLastAuto = autoNow ? 1 : 0;
        motionChanged = motionNow != (m_bLastMotion != 0);
        if (motionChanged)
            m_bLastMotion = motionNow ? 1 : 0;
    }
    if (autoChanged)
        m_pOwner->NotifyAutoSave(autoNow ? 1 : 0);
    if (motionChanged)
        m_pOwner->NotifyMotionSave(motionNow ? 1 : 0);
}

} // namespace streamrelay
