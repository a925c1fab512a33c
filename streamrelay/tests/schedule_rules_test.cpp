// When a date-aware schedule slot holds, and what a holding motion slot sets.
#include <gtest/gtest.h>

#include <string.h>

#include "AppPaths.h"
#include "ScheduleRules.h"
#include "Streamrelay.h"
#include "TestSupport.h"

namespace streamrelay {

namespace {

_record_time_t Slot(const char* start, const char* end, int sh, int sm, int eh, int em)
{
    _record_time_t slot;
    memset(&slot, 0, sizeof(slot));
    for (int& day : slot.nWeekDay)
        day = 1;
    slot.nStartHour = sh;
    slot.nStartMin = sm;
    slot.nEndHour = eh;
    slot.nEndMin = em;
    snprintf(slot.szStartDate, sizeof(slot.szStartDate), "%s", start);
    snprintf(slot.szEndDate, sizeof(slot.szEndDate), "%s", end);
    return slot;
}

struct tm Local(int y, int mo, int d, int h, int mi, int wday)
{
    struct tm t;
    memset(&t, 0, sizeof(t));
    t.tm_year = y - 1900;
    t.tm_mon = mo - 1;
    t.tm_mday = d;
    t.tm_hour = h;
    t.tm_min = mi;
    t.tm_wday = wday;
    return t;
}

struct HoldCase {
    const char* name;
    const char* start;
    const char* end;
    struct tm now;
    SlotVerdict verdict;
};

TEST(ScheduleRulesTest, SlotHoldsByDateWeekdayAndWindow)
{
    const HoldCase cases[] = {
        {"inside the year", "2024-01-01 00:00:00", "2024-12-31 23:59:59", Local(2024, 6, 5, 12, 0, 3), SLOT_HOLDS},
        {"day after the end", "2024-01-01", "2024-12-31", Local(2025, 1, 1, 12, 0, 3), SLOT_DOES_NOT_HOLD},
        {"first day", "2024-01-01", "2024-12-31", Local(2024, 1, 1, 12, 0, 1), SLOT_HOLDS},
        {"last day", "2024-01-01", "2024-12-31", Local(2024, 12, 31, 12, 0, 2), SLOT_HOLDS},
        {"window start 08:30", "2024-01-01", "2024-12-31", Local(2024, 3, 1, 8, 30, 5), SLOT_HOLDS},
        {"before the window 08:29", "2024-01-01", "2024-12-31", Local(2024, 3, 1, 8, 29, 5), SLOT_DOES_NOT_HOLD},
        {"window end 17:15", "2024-01-01", "2024-12-31", Local(2024, 3, 1, 17, 15, 5), SLOT_HOLDS},
        {"after the window 17:16", "2024-01-01", "2024-12-31", Local(2024, 3, 1, 17, 16, 5), SLOT_DOES_NOT_HOLD},
        {"empty end date", "2024-01-01", "", Local(2024, 3, 1, 12, 0, 5), SLOT_BAD_DATE},
        {"not a date", "yesterday", "2024-12-31", Local(2024, 3, 1, 12, 0, 5), SLOT_BAD_DATE},
        {"date word too long", "2024-01-0112345678901234567890", "2024-12-31", Local(2024, 3, 1, 12, 0, 5),
         SLOT_BAD_DATE},
        {"slashes", "2024/01/01", "2024-12-31", Local(2024, 3, 1, 12, 0, 5), SLOT_BAD_DATE},
    };
    for (const HoldCase& c : cases) {
        SCOPED_TRACE(c.name);
        _record_time_t slot = Slot(c.start, c.end, 8, 30, 17, 15);
        EXPECT_EQ(c.verdict, SlotHolds(slot, c.now));
    }
    _record_time_t slot = Slot("2024-01-01", "2024-12-31", 0, 0, 23, 59);
    slot.nWeekDay[3] = 0;
    EXPECT_EQ(SLOT_DOES_NOT_HOLD, SlotHolds(slot, Local(2024, 6, 5, 12, 0, 3)));
    EXPECT_EQ(SLOT_HOLDS, SlotHolds(slot, Local(2024, 6, 6, 12, 0, 4)));
}

TEST(ScheduleRulesTest, DateFieldFilledToTheBrimIsReadWithinItsBuffer)
{
    _record_time_t slot = Slot("", "2024-12-31", 0, 0, 23, 59);
    memset(slot.szStartDate, '7', sizeof(slot.szStartDate));   // no terminator at all
    EXPECT_EQ(SLOT_BAD_DATE, SlotHolds(slot, Local(2024, 6, 5, 12, 0, 3)));
    char word[11];
    EXPECT_FALSE(ScheduleDateWord(slot.szStartDate, sizeof(slot.szStartDate), word));
    EXPECT_TRUE(ScheduleDateWord("2024-02-03 10:00:00", 20, word));
    EXPECT_STREQ("2024-02-03", word);
}

struct TriggerCase {
    int trigger;
    int pre, alarm, motion, camMotion;
    bool space, levelMap;
};

TEST(ScheduleRulesTest, TriggerFlagsSetTheDetector)
{
    const TriggerCase cases[] = {
        {4, 7, 1, 1, 1, true, true}, {7, 7, 1, 1, 1, true, true},  {3, 7, 1, 1, 0, true, true},
        {1, 7, 1, 0, 0, true, false}, {2, 7, 0, 1, 0, true, true}, {0, 0, 0, 0, 0, false, false},
    };
    for (const TriggerCase& c : cases) {
        SCOPED_TRACE(c.trigger);
        _record_time_t slot = Slot("2024-01-01", "2024-12-31", 0, 0, 23, 59);
        slot.nTriggerFlags = c.trigger;
        slot.nPreSaveSec = 7;
        DetectSettings s = DetectSettingsOf(slot);
        EXPECT_EQ(c.pre, s.nPreSaveSec);
        EXPECT_EQ(c.alarm, s.bAlarmInput);
        EXPECT_EQ(c.motion, s.bMotion);
        EXPECT_EQ(c.camMotion, s.bCameraMotion);
        EXPECT_EQ(c.space, s.bSetSpaceTime);
        EXPECT_EQ(c.levelMap, s.bSetLevelAndMap);
    }
}

struct ActionCase {
    int action, attach;
    int mode, snap, record, smtp;
};

TEST(ScheduleRulesTest, ActionFlagsChooseTheTriggerMode)
{
    const ActionCase cases[] = {
        {3, 0, 2, 4, 9, 0}, {1, 0, 1, 4, 0, 0}, {1, 1, 5, 4, 0, 0}, {2, 0, 0, 0, 9, 0}, {2, 2, 4, 0, 9, 0},
        {4, 3, 3, 1, 5, 1}, {4, 1, 7, 1, 5, 1}, {4, 2, 6, 1, 5, 1}, {4, 0, 8, 1, 5, 1}, {0, 3, 8, 1, 5, 0},
        {7, 0, 2, 4, 9, 1},
    };
    for (const ActionCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "action " << c.action << " attach " << c.attach);
        _record_time_t slot = Slot("2024-01-01", "2024-12-31", 0, 0, 23, 59);
        slot.nActionFlags = c.action;
        slot.nAttachFlags = c.attach;
        slot.nSnapCount = 4;
        slot.nRecordSec = 9;
        DetectSettings s = DetectSettingsOf(slot);
        EXPECT_EQ(c.mode, s.nMode);
        EXPECT_EQ(c.snap, s.nSnapCount);
        EXPECT_EQ(c.record, s.nRecordSec);
        EXPECT_EQ(c.smtp, s.bSmtp);
    }
}

size_t Occurrences(const std::string& text, const std::string& word)
{
    size_t count = 0;
    for (size_t pos = text.find(word); pos != std::string::npos; pos = text.find(word, pos + 1))
        count++;
    return count;
}

// A slot whose date is not YYYY-MM-DD never holds, and the log says so once
// per slot, not at every check; the add calls keep their results.
TEST(ScheduleRulesTest, BadDateNeverHoldsAndIsLoggedOnce)
{
    CStreamrelay cam(7311, "main1", "sub1", 1, L"Gate", "127.0.0.1", "admin", "pw");
    _record_time_t bad = Slot("01.01.2024", "2099-12-31", 0, 0, 23, 59);
    EXPECT_EQ(0, cam.AddAutoSaveTime(&bad));
    EXPECT_EQ(0, cam.AddMotionSaveTime(&bad));
    for (int i = 0; i < 5; i++) {
        EXPECT_FALSE(cam.m_TimeManager.CheckAutoSaveTime());
        EXPECT_FALSE(cam.m_TimeManager.CheckMotionSaveTime());
    }
    std::string log = testsupport::ReadFile(GetProgramDirectory() + "/ORV_new.log");
    EXPECT_EQ(2u, Occurrences(log, "Camera(id:7311) schedule slot with dates \"01.01.2024\""))
        << "one line per slot";
}

} // namespace

} // namespace streamrelay
