// When a schedule slot holds, and what a holding motion slot sets on its
// camera. No clock of its own: the caller passes the local time.
#ifndef STREAMRELAY_SCHEDULE_RULES_H
#define STREAMRELAY_SCHEDULE_RULES_H

#include <time.h>

#include "TimeManager.h"

namespace streamrelay {

// The first space-delimited word of a date field, when it is YYYY-MM-DD;
// out gets the 10 characters and a terminator. false otherwise.
bool ScheduleDateWord(const char* field, size_t fieldSize, char out[11]);

enum SlotVerdict { SLOT_HOLDS, SLOT_DOES_NOT_HOLD, SLOT_BAD_DATE };
SlotVerdict SlotHolds(const _record_time_t& slot, const struct tm& local);

// What a holding motion slot applies to its camera.
struct DetectSettings {
    int nPreSaveSec;
    int bAlarmInput, bMotion, bCameraMotion;   // SetTriggerEnable
    bool bSetSpaceTime;
    bool bSetLevelAndMap;
    int nMode, nSnapCount, nRecordSec;         // SetMotionSaveType
    int bSmtp;
};
DetectSettings DetectSettingsOf(const _record_time_t& slot);

} // namespace streamrelay

#endif
