/*
 * Decides from a slot and a given local time whether the slot applies, and translates a slot's
 * flag bits into camera settings. SlotHolds narrows by date range, weekday and then time of day,
 * and reports unreadable dates as a verdict of their own. DetectSettingsOf is independent of it
 * and does not test whether the slot holds, so the caller has to ask first. Neither keeps any
 * state.
 */
#include "ScheduleRules.h"

#include <ctype.h>
#include <stdio.h>
#include <string.h>

namespace streamrelay {

bool ScheduleDateWord(const char* field, size_t fieldSize, char out[11])
{
    out[0] = 0;
    size_t len = 0;
    // Bounded by fieldSize, so a field filled to the end without a terminator is not overrun.
    while (len < fieldSize && field[len] != 0 && field[len] != ' ')
        len++;
    if (len != 10)
        return false;
    for (size_t i = 0; i < 10; i++) {
        bool dash = i == 4 || i == 7;
        if (dash ? field[i] != '-' : !isdigit((unsigned char)field[i]))
            return false;
    }
    memcpy(out, field, 10);
    out[10] = 0;
    return true;
}

SlotVerdict SlotHolds(const _record_time_t& slot, const struct tm& local)
{
    char start[11], end[11];
    bool startOk = ScheduleDateWord(slot.szStartDate, sizeof(slot.szStartDate), start);
    bool endOk = ScheduleDateWord(slot.szEndDate, sizeof(slot.szEndDate), end);
    if (!startOk || !endOk)
        return SLOT_BAD_DATE;
    char today[32];
    snprintf(today, sizeof(today), "%04d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    // Zero-padded year-month-day text sorts in calendar order, so strcmp is enough; the start and
    // end days both count.
    if (strcmp(today, start) < 0 || strcmp(today, end) > 0)
        return SLOT_DOES_NOT_HOLD;
    // nWeekDay is indexed as in struct tm, with 0 for Sunday.
    if (local.tm_wday < 0 || local.tm_wday > 6 || slot.nWeekDay[local.tm_wday] == 0)
        return SLOT_DOES_NOT_HOLD;
    int hour = local.tm_hour, minute = local.tm_min;
    // Both ends are inclusive to the minute: 8:30 to 17:15 still holds at 17:15:59 and stops at
    // 17:16. A slot from 22 to 6 never holds, as no hour is both at least 22 and at most 6.
    if (hour < slot.nStartHour || hour > slot.nEndHour)
        return SLOT_DOES_NOT_HOLD;
    if (hour == slot.nStartHour && minute < slot.nStartMin)
        return SLOT_DOES_NOT_HOLD;
    if (hour == slot.nEndHour && minute > slot.nEndMin)
        return SLOT_DOES_NOT_HOLD;
    return SLOT_HOLDS;
}

DetectSettings DetectSettingsOf(const _record_time_t& slot)
{
    DetectSettings s{};
    int trigger = slot.nTriggerFlags;
    s.nPreSaveSec = slot.nPreSaveSec;
    // The order matters: bit 4 wins over the lower bits, and the pair 1 and 2 must be tested
    // before either alone.
    if (trigger & 4) {
        s.bAlarmInput = s.bMotion = s.bCameraMotion = 1;
        s.bSetSpaceTime = s.bSetLevelAndMap = true;
    } else if ((trigger & 3) == 3) {
        s.bAlarmInput = s.bMotion = 1;
        s.bSetSpaceTime = s.bSetLevelAndMap = true;
    } else if (trigger & 1) {
        s.bAlarmInput = 1;
        s.bSetSpaceTime = true;
    } else if (trigger & 2) {
        s.bMotion = 1;
        s.bSetSpaceTime = s.bSetLevelAndMap = true;
    } else {
        // With no trigger bit the enables stay 0 from the initialiser, and the pre-save time is
        // cleared too.
        s.nPreSaveSec = 0;
    }
    int action = slot.nActionFlags;
    int attach = slot.nAttachFlags;
    bool snap = action & 1, record = action & 2, mail = action & 4;
    // Snapshot with recording is mode 2 whatever the attach flags; these choose only in the other
    // branches. Action 5 (snapshot and mail) with attach 1 gives mode 5 and bSmtp 1.
    if (snap && record) {
        s.nMode = 2;
        s.nSnapCount = slot.nSnapCount;
        s.nRecordSec = slot.nRecordSec;
    } else if (snap) {
        s.nMode = (attach & 1) ? 5 : 1;
        s.nSnapCount = slot.nSnapCount;
        s.nRecordSec = 0;
    } else if (record) {
        s.nMode = (attach & 2) ? 4 : 0;
        s.nSnapCount = 0;
        s.nRecordSec = slot.nRecordSec;
    } else {
        // With neither snapshot nor recording, mail and its attach bits pick the mode: 3 gives 3,
        // 1 gives 7, 2 gives 6, and the rest 8. The slot's own counts are ignored for the fixed
        // ones below.
        if (mail && (attach & 3) == 3)
            s.nMode = 3;
        else if (mail && (attach & 1))
            s.nMode = 7;
        else if (mail && (attach & 2))
            s.nMode = 6;
        else
            s.nMode = 8;
        s.nSnapCount = 1;
        s.nRecordSec = 5;
    }
    s.bSmtp = mail ? 1 : 0;
    return s;
}

} // namespace streamrelay
