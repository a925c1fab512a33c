// The weekly schedule: when a slot holds, and the timer step that reports the
// edges of each list to its camera (the first evaluation 4 s after Init or a
// restart, then once a second), driven with the camera clock put in place.
#include <gtest/gtest.h>

#include <time.h>

#include <atomic>
#include <string>
#include <vector>

#include "CameraClock.h"
#include "TimeManager.h"
#include "WeeklySlot.h"

namespace camlink {

namespace {

// Days index nWeekDay as tm_wday does, 0 for Sunday to 6 for Saturday. The struct starts zeroed,
// so a day not listed stays off.
_record_time_t Slot(std::initializer_list<int> days, int sh, int sm, int eh, int em)
{
    _record_time_t s = {};
    for (int d : days)
        s.nWeekDay[d] = 1;
    s.nStartHour = sh, s.nStartMin = sm, s.nEndHour = eh, s.nEndMin = em;
    return s;
}

// Fills only the weekday, hour and minute and leaves the date at zero, so the result suits slot
// checks but must not go through mktime, which would recompute the weekday.
struct tm Local(int wday, int h, int m)
{
    struct tm t = {};
    t.tm_wday = wday, t.tm_hour = h, t.tm_min = m;
    return t;
}

// The end minute counts as inside, so 23:59 leaves no gap before 0:00 of the next day.
const _record_time_t kAllWeek = Slot({0, 1, 2, 3, 4, 5, 6}, 0, 0, 23, 59);

TEST(WeeklySlot, HoldsFromStartToEndInclusive)
{
    const _record_time_t monday = Slot({1}, 22, 30, 23, 15);
    const _record_time_t minute = Slot({3}, 8, 0, 8, 0);
    // An end before the start does not wrap past midnight: 9:30 lies outside this slot, as the
    // table below expects.
    const _record_time_t backwards = Slot({2}, 10, 0, 9, 0);
    struct Case {
        const _record_time_t *slot;
        int wday, h, m;
        bool holds;
    } cases[] = {
        {&monday, 1, 22, 29, false}, {&monday, 1, 22, 30, true},  {&monday, 1, 23, 0, true},
        {&monday, 1, 23, 15, true},  {&monday, 1, 23, 16, false}, {&monday, 2, 22, 45, false},
        {&minute, 3, 8, 0, true},    {&minute, 3, 7, 59, false},  {&minute, 3, 8, 1, false},
        {&backwards, 2, 9, 30, false}, {&kAllWeek, 0, 0, 0, true}, {&kAllWeek, 6, 23, 59, true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(WeeklySlotHolds(*c.slot, Local(c.wday, c.h, c.m)), c.holds)
            << "day " << c.wday << " " << c.h << ":" << c.m;
    EXPECT_FALSE(AnySlotHolds({}, Local(1, 12, 0))) << "an empty list never holds";
    EXPECT_TRUE(AnySlotHolds({monday, minute}, Local(3, 8, 0)));
}

// Records what the schedule tells its camera.
class RecordingOwner : public ScheduleOwner {
public:
    int NotifyAutoSave(int on) override
    {
        events.push_back(on ? "auto on" : "auto off");
        return 0;
    }
    int NotifyMotionSave(int on) override
    {
        events.push_back(on ? "motion on" : "motion off");
        return 0;
    }
    std::vector<std::string> events;
};

// SetCameraClock takes a plain function, which can carry no state, so the time it reports has to
// live in a global.
std::atomic<time_t> g_Now{0};
time_t TestClock()
{
    return g_Now.load();
}

// A Wednesday at 12:00 local time.
time_t Wednesday(int hour, int minute)
{
    struct tm t = {};
    // 3 January 2024 is a Wednesday, weekday 3 in the slots. With tm_isdst at -1, mktime works out
    // daylight saving itself, so the local hour stays as given.
    t.tm_year = 2024 - 1900, t.tm_mon = 0, t.tm_mday = 3, t.tm_hour = hour, t.tm_min = minute, t.tm_isdst = -1;
    return mktime(&t);
}

class ScheduleTimer : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_Now = Wednesday(12, 0);
        SetCameraClock(TestClock);
        ASSERT_EQ(schedule.Init(&owner), 0);
    }
    void TearDown() override { SetCameraClock(nullptr); }
    // Runs n ticks; the events they reported.
    std::vector<std::string> Ticks(int n)
    {
        // Clearing first means each call returns only the events of its own ticks.
        owner.events.clear();
        for (int i = 0; i < n; i++)
            EXPECT_EQ(schedule.OnTimer(), 0);
        return owner.events;
    }
    // Declared before the schedule, which keeps a pointer to it, so that it is destroyed after it.
    RecordingOwner owner;
    CTimeManager schedule;
};

using Events = std::vector<std::string>;

// Eighty ticks in 4 s make a tick 50 ms, and 20 ticks a second. The evaluation at tick 120 finds
// nothing changed; the clock then moves to 12:02, past the slot's last minute 12:01, and the edge
// is told at tick 140, not at 139.
TEST_F(ScheduleTimer, FirstEvaluationAtTheEightiethTickThenEdgesOnly)
{
    _record_time_t noon = Slot({3}, 12, 0, 12, 1);
    ASSERT_EQ(schedule.AddAutoSaveTime(&noon), 0);
    ASSERT_EQ(schedule.AddMotionSaveTime(&kAllWeek), 0);
    EXPECT_EQ(Ticks(79), Events{}) << "quiet for 4 s";
    EXPECT_EQ(Ticks(1), (Events{"auto on", "motion on"}));
    EXPECT_EQ(Ticks(40), Events{}) << "a state that stays is not told again";
    g_Now = Wednesday(12, 2);
    EXPECT_EQ(Ticks(19), Events{}) << "evaluated once a second";
    EXPECT_EQ(Ticks(1), Events{"auto off"});
}

TEST_F(ScheduleTimer, ResetTellsBothOffAndRestartsTheTicksOnRequest)
{
    // The motion list stays empty, so only auto is switched on, yet Reset reports off for both.
    ASSERT_EQ(schedule.AddAutoSaveTime(&kAllWeek), 0);
    EXPECT_EQ(Ticks(80), Events{"auto on"});
    owner.events.clear();
    schedule.Reset(false);
    EXPECT_EQ(owner.events, (Events{"auto off", "motion off"}));
    // The tick count stays at 80, so the next evaluation comes at tick 100. Reset also forgets the
    // state told last, hence auto on is reported again.
    EXPECT_EQ(Ticks(20), Events{"auto on"}) << "after Reset(false): at the next multiple of 20 ticks";
    schedule.Reset(true);
    EXPECT_EQ(Ticks(79), Events{}) << "after Reset(true): 4 s again";
    EXPECT_EQ(Ticks(1), Events{"auto on"});
}

TEST_F(ScheduleTimer, ListEditsAndAnUninitialisedSchedule)
{
    ASSERT_EQ(schedule.AddAutoSaveTime(&kAllWeek), 0);
    EXPECT_TRUE(schedule.CheckAutoSaveTime());
    EXPECT_FALSE(schedule.CheckMotionSaveTime());
    EXPECT_EQ(schedule.ResetAutoSaveTime(), 0);
    EXPECT_FALSE(schedule.CheckAutoSaveTime());
    EXPECT_EQ(schedule.AddAutoSaveTime(nullptr), -1);
    EXPECT_EQ(schedule.Init(&owner), -1) << "initialised already";
    // After Free every call below is refused with -1, a second Free included.
    EXPECT_EQ(schedule.Free(), 0);
    EXPECT_EQ(schedule.Free(), -1);
    EXPECT_EQ(schedule.AddAutoSaveTime(&kAllWeek), -1);
    EXPECT_EQ(schedule.AddMotionSaveTime(&kAllWeek), -1);
    EXPECT_EQ(schedule.ResetAutoSaveTime(), -1);
    EXPECT_EQ(schedule.ResetMotionSaveTime(), -1);
    EXPECT_EQ(schedule.OnTimer(), -1);
    CTimeManager ownerless;
    ownerless.Init(nullptr);
    EXPECT_EQ(ownerless.OnTimer(), -1);
}

} // namespace

} // namespace camlink
