/*
 * Evaluates two lists of weekly slots, one for automatic and one for motion saving, against the
 * camera's local time and tells the owner when either list begins or ceases to hold. Init must
 * come first, because it empties both lists and the Add calls fail until it has run. OnTimer,
 * called as a periodic tick, does the evaluation on every twentieth tick after a quiet start. One
 * mutex guards the lists, the tick count and the last reported states, and the owner is called
 * only after it is released.
 */
#include "TimeManager.h"

#include "CameraClock.h"
#include "WeeklySlot.h"

namespace camlink {

namespace {

// The first evaluation at tick 80 (4 s after Init or a restart), then every 20 ticks.
constexpr int kQuietTicks = 60;
constexpr int kTicksPerCheck = 20;
// The count comes back to the first evaluation tick long before it could overflow.
constexpr int kWrapTicks = kTicksPerCheck * 50000000;

struct tm LocalNow()
{
    struct tm local;
    CameraLocalTime(CameraNow(), &local);
    return local;
}

} // namespace

ScheduleOwner::~ScheduleOwner() = default;

int ScheduleOwner::NotifyAutoSave(int)
{
    return 0;
}

int ScheduleOwner::NotifyMotionSave(int)
{
    return 0;
}

CTimeManager::CTimeManager() = default;

CTimeManager::~CTimeManager()
{
    Free();
}

CTimeManager::CTimeManager(const CTimeManager &other)
{
    *this = other;
}

CTimeManager &CTimeManager::operator=(const CTimeManager &other)
{
    // Self-assignment must leave here: the next line would lock the same std::mutex twice, which
    // is undefined.
    if (this == &other)
        return *this;
    // Takes both mutexes without deadlock, even when two threads assign the same pair in opposite
    // directions.
    std::scoped_lock g(m_Lock, other.m_Lock);
    m_pOwner = other.m_pOwner;
    m_nInit = other.m_nInit;
    m_nTick = other.m_nTick;
    m_AutoSlots = other.m_AutoSlots;
    m_MotionSlots = other.m_MotionSlots;
    m_bAutoState = other.m_bAutoState;
    m_bMotionState = other.m_bMotionState;
    return *this;
}

int CTimeManager::Init(ScheduleOwner *owner)
{
    std::lock_guard<std::mutex> g(m_Lock);
    // A second Init without a Free between changes nothing, so the running schedule keeps its
    // slots and owner.
    if (m_nInit)
        return -1;
    m_AutoSlots.clear();
    m_MotionSlots.clear();
    m_pOwner = owner;
    m_nTick = 0;
    m_nInit = 1;
    return 0;
}

int CTimeManager::Free()
{
    std::lock_guard<std::mutex> g(m_Lock);
    if (!m_nInit)
        return -1;
    m_AutoSlots.clear();
    m_MotionSlots.clear();
    m_nInit = 0;
    return 0;
}

bool CTimeManager::IsInitialised() const
{
    std::lock_guard<std::mutex> g(m_Lock);
    return m_nInit != 0;
}

// Reports 0 for both kinds even if neither was on. A slot that still holds is reported as a new
// start at the next evaluation: tick 80 after a restart, otherwise at most 20 ticks away once the
// count has passed 60.
void CTimeManager::Reset(bool restartTicks)
{
    ScheduleOwner *owner;
    {
        std::lock_guard<std::mutex> g(m_Lock);
        m_bAutoState = false;
        m_bMotionState = false;
        if (restartTicks)
            m_nTick = 0;
        owner = m_pOwner;
    }
    // Told with the lock released: the camera takes its own lock for this.
    if (owner) {
        owner->NotifyAutoSave(0);
        owner->NotifyMotionSave(0);
    }
}

// Same as Reset(true), except that the owner is not told.
void CTimeManager::Reset()
{
    std::lock_guard<std::mutex> g(m_Lock);
    m_bAutoState = false;
    m_bMotionState = false;
    m_nTick = 0;
}

int CTimeManager::AddAutoSaveTime(const _record_time_t *slot)
{
    std::lock_guard<std::mutex> g(m_Lock);
    if (!m_nInit || !slot)
        return -1;
    m_AutoSlots.push_back(*slot);
    return 0;
}

int CTimeManager::ResetAutoSaveTime()
{
    std::lock_guard<std::mutex> g(m_Lock);
    if (!m_nInit)
        return -1;
    m_AutoSlots.clear();
    return 0;
}

int CTimeManager::AddMotionSaveTime(const _record_time_t *slot)
{
    std::lock_guard<std::mutex> g(m_Lock);
    if (!m_nInit || !slot)
        return -1;
    m_MotionSlots.push_back(*slot);
    return 0;
}

int CTimeManager::ResetMotionSaveTime()
{
    std::lock_guard<std::mutex> g(m_Lock);
    if (!m_nInit)
        return -1;
    m_MotionSlots.clear();
    return 0;
}

bool CTimeManager::CheckAutoSaveTime()
{
    // Asks the clock afresh and leaves m_bAutoState alone, so a query here never swallows a change
    // that OnTimer has still to report.
    struct tm local = LocalNow();
    std::lock_guard<std::mutex> g(m_Lock);
    return AnySlotHolds(m_AutoSlots, local);
}

bool CTimeManager::CheckMotionSaveTime()
{
    struct tm local = LocalNow();
    std::lock_guard<std::mutex> g(m_Lock);
    return AnySlotHolds(m_MotionSlots, local);
}

int CTimeManager::OnTimer()
{
    ScheduleOwner *owner;
    int autoEdge = -1, motionEdge = -1;
    {
        std::lock_guard<std::mutex> g(m_Lock);
        if (!m_nInit || !m_pOwner)
            return -1;
        // The wrap lands on 80, itself an evaluation tick, and kWrapTicks is a multiple of 20, so
        // the rhythm continues unbroken.
        if (++m_nTick >= kWrapTicks)
            m_nTick = 4 * kTicksPerCheck;
        // Tick 60 divides by 20 but is still quiet, which makes 80 the first to pass.
        if (m_nTick <= kQuietTicks || m_nTick % kTicksPerCheck != 0)
            return 0;
        struct tm local = LocalNow();
        bool autoNow = AnySlotHolds(m_AutoSlots, local);
        bool motionNow = AnySlotHolds(m_MotionSlots, local);
        // Only a change is reported: the edge stays -1 while the state is the same, so the owner
        // gets one call per start and one per end.
        if (autoNow != m_bAutoState) {
            m_bAutoState = autoNow;
            autoEdge = autoNow ? 1 : 0;
        }
        if (motionNow != m_bMotionState) {
            m_bMotionState = motionNow;
            motionEdge = motionNow ? 1 : 0;
        }
        owner = m_pOwner;
    }
    if (autoEdge >= 0)
        owner->NotifyAutoSave(autoEdge);
    if (motionEdge >= 0)
        owner->NotifyMotionSave(motionEdge);
    return 0;
}

} // namespace camlink
