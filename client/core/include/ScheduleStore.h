// A server's recording schedules in its database: the reads of the schedule
// list and editor, and the writes of a save, a delete and an enable change,
// each one transaction (the schedule tables are InnoDB). A write that fails
// leaves every row as it was and names the step that failed; the caller sends
// commands 11 and 12 only after it returned true. UI thread; a transaction
// lasts for the statements of one call, never across a dialog.
#ifndef CLIENTCORE_SCHEDULESTORE_H
#define CLIENTCORE_SCHEDULESTORE_H

#include <string>
#include <vector>

#include "DBRecords.h"
#include "ScheduleRules.h"

namespace clientcore {

class CMySQLConfig;

// A pending change of a schedule's camera set, in the order the user made it.
struct ScheIpcInfo {
    int ipcId;
    int remove;    // 1 takes the camera out of the schedule, 0 puts it in
};

// Everything the editor read of one schedule (days in seconds, index MWeek).
struct ScheduleLoaded {
    ScheduleInfo row;
    EventInfo event;
    ActionInfo action;
    std::vector<DaySlices> week;
    std::vector<IpcDevInfo> available;   // enabled cameras outside the schedule
    std::vector<IpcDevInfo> members;     // cameras of the schedule, enabled or not
};

// Every qmschedule row in the order the database gives; false when the read failed.
bool ReadAllSchedules(CMySQLConfig &db, std::vector<ScheduleInfo> *rows);

// Reads a schedule for the editor (id 0: a new one, only the cameras). False
// when any read failed (not when a row is missing, which reads as zero), with
// what names the read: an editor must not save over what it could not read.
bool ReadScheduleForEdit(CMySQLConfig &db, int scheduleId, ScheduleLoaded *out, std::string *what);

// What a save writes. row.MScheduleID 0 inserts a new schedule whole, its id
// the insert's own key; alarm writes a new event and action (an existing
// schedule's old ones go), a recording schedule keeps its MEventID.
struct ScheduleSave {
    ScheduleInfo row;
    bool alarm;
    EventInfo event;
    ActionInfo action;
    std::vector<ScheIpcInfo> cameraChanges;
    std::vector<DaySlices> week;   // seven days in seconds
};
// The schedule's id, or -1 with nothing written and what naming the step.
int SaveSchedule(CMySQLConfig &db, const ScheduleSave &save, std::string *what);

// Each schedule with its event, actions, slices and camera links.
bool DeleteSchedules(CMySQLConfig &db, const std::vector<ScheduleInfo> &rows, std::string *what);
// Each row written back whole with MEnable set to enable.
bool SetSchedulesEnable(CMySQLConfig &db, const std::vector<ScheduleInfo> &rows, int enable, std::string *what);

} // namespace clientcore

#endif
