/*
 * Turns one camera's alarm counters and recording state into the notices to send, changing nothing
 * itself. The caller has to subtract the consumed hits and store newLastAlarm, or the same start
 * would come again.
 */
#include "AlarmReport.h"

namespace camera {

AlarmStep StepAlarmReport(const AlarmState &s, int64_t now)
{
    AlarmStep r;
    r.newLastAlarm = s.lastAlarm;
    if (s.alarmCount > 0) {
        // At most one start per 4 s; the hits keep counting meanwhile.
        if (s.lastAlarm <= 0 || now - s.lastAlarm > 3) {
            r.sendStart = true;
            r.consumedHits = s.alarmCount;
            r.newLastAlarm = now;
            r.logSource = s.frontEndAlarm == 1 ? 1 : 0;
            r.clearFrontEnd = true;
        }
    } else if (s.lastAlarm > 0 && now - s.lastAlarm > 4) {
        r.sendStop = true;
        r.newLastAlarm = 0;
    }
    if (s.saveStart > 0) {
        // Alarm wins when both bits are set.
        if (s.saveType & RECORD_ALARM) {
            r.sendRecordState = true;
            r.recordState = RECORD_STATE_ALARM;
        } else if (s.saveType & RECORD_SCHEDULE) {
            r.sendRecordState = true;
            r.recordState = RECORD_STATE_SCHEDULE;
        }
    } else {
        r.sendRecordState = true;
        r.recordState = RECORD_STATE_NONE;
    }
    return r;
}

}  // namespace camera
