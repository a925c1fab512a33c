// One camera's step of the status report: from the relay's hit counter, the
// last start stamp and the recording state to the notices for the clients.
// Pure: the time comes in as an argument.
#ifndef SERVERCAMERA_ALARM_REPORT_H
#define SERVERCAMERA_ALARM_REPORT_H

#include <stdint.h>

#include "StreamrelayNames.h"

namespace camera {

// The recording state the clients are told: the reason of the recording that
// runs, or none.
enum RecordState {
    RECORD_STATE_NONE = -1,
    RECORD_STATE_ALARM = RECORD_ALARM,
    RECORD_STATE_SCHEDULE = RECORD_SCHEDULE,
};

struct AlarmState {
    int alarmCount = 0;       // hits since the last start was sent
    int64_t lastAlarm = 0;    // time of the last start, 0 = none
    int frontEndAlarm = 0;    // the hits came from the camera's own alarm input
    int64_t saveStart = 0;    // >0 while a recording runs
    int saveType = 0;         // RecordReason bits
};

struct AlarmStep {
    bool sendStart = false;
    int logSource = 0;            // for the alarm row: 1 camera input, 0 motion
    int consumedHits = 0;         // hits taken by this start (subtracted from the counter)
    bool clearFrontEnd = false;
    bool sendStop = false;
    int64_t newLastAlarm = 0;
    bool sendRecordState = false;
    int recordState = 0;          // a RecordState
};

AlarmStep StepAlarmReport(const AlarmState &state, int64_t now);

}  // namespace camera

#endif
