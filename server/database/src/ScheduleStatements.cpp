// Statements on the schedule and alarm tables: qmschedule, qmtimeslice,
// qmipcschedule, qmevent, qmaction, qmmotion, qmalarm and the mail account qmsmtp.
#include "CMySQLConfig.h"
#include "DBLayer.h"
#include "DBSharedStatements.h"

using namespace dblayer;

namespace {

// The last column of each table (the key is column 0).
const int kScheduleLast = 6;
const int kSliceLast = 8;
const int kLinkLast = 2;
const int kEventLast = 2;
const int kMotionLast = 6;
const int kAlarmLast = 4;
const int kSmtpLast = 9;

// qmaction columns: 0 MActionID, 1 MEventID, 2 MActionGap, 3 MImageNum,
// 4 MFileDuration, 5 MFilePreSave.
const int kActionEvent = 1;
// Reading and changing an action both start here, which keeps MActionGap (2) out of both.
// DBAddAction starts at kActionEvent and so does store it.
const int kActionImageNum = 3;
const int kActionLast = 5;

} // namespace

// ---- schedules, periods and camera links ----------------------------------------

int CMySQLConfig::DBGetIpcSchedulesByIpcID(int ipcId, IpcScheduleInfo **links, int *count)
{
    // One camera may be linked to several schedules, so the links come back as an array with its
    // count.
    return ReadArrayWhere(m_Database, kIpcScheduleTable, 0, kLinkLast, "MIPCID", ipcId, links, count);
}

// The same link table from the other side: the cameras that use one schedule.
int CMySQLConfig::DBGetIpcSchedulesByScheduleID(int scheduleId, cv_list_t *list, cv_mutex_t *mutex, int *count)
{
    return ReadListWhere(m_Database, kIpcScheduleTable, 0, kLinkLast, "MScheduleID", scheduleId, list, mutex, count);
}

int CMySQLConfig::DBGetIpcScheduleByID(int id, IpcScheduleInfo *out)
{
    return ReadSingleWhere(m_Database, kIpcScheduleTable, 0, kLinkLast, "MID", id, out);
}

int CMySQLConfig::DBAddIpcSchedule(const IpcScheduleInfo *info)
{
    return InsertRecord(m_Database, kIpcScheduleTable, info, 1, kLinkLast);
}

// The two columns beside the key are the camera and the schedule, and both are written. The record
// must hold both ids, even if only one of them changes.
int CMySQLConfig::DBModifyIpcScheduleByID(int id, const IpcScheduleInfo *info)
{
    return UpdateRecordWhere(m_Database, kIpcScheduleTable, info, 1, kLinkLast, "MID", id);
}

// This undoes the link alone; the camera and the schedule keep their rows.
int CMySQLConfig::DBDeleteIpcScheduleByID(int id)
{
    return DeleteWhere(m_Database, kIpcScheduleTable, "MID", id);
}

int CMySQLConfig::DBGetTimeSlicesByScheduleID(int scheduleId, TimeSliceInfo **slices, int *count)
{
    return ReadArrayWhere(m_Database, kTimeSliceTable, 0, kSliceLast, "MScheduleID", scheduleId, slices, count);
}

// Selects the same rows as DBGetTimeSlicesByScheduleID, but hands them over in a list with its
// mutex instead of an array.
int CMySQLConfig::DBGetTimeSliceListByScheduleID(int scheduleId, cv_list_t *list, cv_mutex_t *mutex, int *count)
{
    return ReadListWhere(m_Database, kTimeSliceTable, 0, kSliceLast, "MScheduleID", scheduleId, list, mutex, count);
}

int CMySQLConfig::DBGetTimeSliceByID(int id, TimeSliceInfo *out)
{
    return ReadSingleWhere(m_Database, kTimeSliceTable, 0, kSliceLast, "MSliceID", id, out);
}

int CMySQLConfig::DBAddTimeSlice(const TimeSliceInfo *info)
{
    return InsertRecord(m_Database, kTimeSliceTable, info, 1, kSliceLast);
}

// Every column but the key is written, MScheduleID among them. A record with another schedule's id
// moves the period to that schedule.
int CMySQLConfig::DBModifyTimeSliceByID(int id, const TimeSliceInfo *info)
{
    return UpdateRecordWhere(m_Database, kTimeSliceTable, info, 1, kSliceLast, "MSliceID", id);
}

int CMySQLConfig::DBDeleteTimeSliceByID(int id)
{
    return DeleteWhere(m_Database, kTimeSliceTable, "MSliceID", id);
}

int CMySQLConfig::DBGetScheduleByID(int scheduleId, ScheduleInfo *out)
{
    return ReadSingleWhere(m_Database, kScheduleTable, 0, kScheduleLast, "MScheduleID", scheduleId, out);
}

int CMySQLConfig::DBGetAllSchedule(cv_list_t *list, cv_mutex_t *mutex, int *count)
{
    SqlStatement s(m_Database);
    BeginSelect(s, kScheduleTable, 0, kScheduleLast);
    return ReadList(m_Database, s, kScheduleTable, list, mutex, count);
}

// The range starts at column 1, so an MScheduleID set in the record is not part of what is
// inserted.
int CMySQLConfig::DBAddSchedule(const ScheduleInfo *info)
{
    return InsertRecordWithKey(m_Database, kScheduleTable, info, 1, kScheduleLast);
}

// The whole record is written, so a caller that wants to change one value should read the row
// first and pass it back with that value altered.
int CMySQLConfig::DBModifyScheduleByID(int scheduleId, const ScheduleInfo *info)
{
    return UpdateRecordWhere(m_Database, kScheduleTable, info, 1, kScheduleLast, "MScheduleID", scheduleId);
}

// The statement names qmschedule alone. Periods and camera links that carry this MScheduleID are
// removed through their own deletes, which take the key of a period or a link, so they have to be
// looked up by schedule first.
int CMySQLConfig::DBDeleteScheduleByID(int scheduleId)
{
    return DeleteWhere(m_Database, kScheduleTable, "MScheduleID", scheduleId);
}

// ---- events and actions ---------------------------------------------------------

int CMySQLConfig::DBGetEventByID(int eventId, EventInfo *out)
{
    return ReadSingleWhere(m_Database, kEventTable, 0, kEventLast, "MEventID", eventId, out);
}

// An action is found through its MEventID, so the event's key must be known before a record can be
// passed to DBAddAction.
int CMySQLConfig::DBAddEvent(const EventInfo *info)
{
    return InsertRecordWithKey(m_Database, kEventTable, info, 1, kEventLast);
}

int CMySQLConfig::DBModifyEventByID(int eventId, const EventInfo *info)
{
    return UpdateRecordWhere(m_Database, kEventTable, info, 1, kEventLast, "MEventID", eventId);
}

// Only the event's row is named here; its action is removed by DBDeleteActionByEventID.
int CMySQLConfig::DBDeleteEventByID(int eventId)
{
    return DeleteWhere(m_Database, kEventTable, "MEventID", eventId);
}

int CMySQLConfig::DBGetActionByEventID(int eventId, ActionInfo *out)
{
    // MActionGap is not read: the caller's value stays.
    SqlStatement s(m_Database);
    // The first two columns are named by hand because a range from 0 to 5 would take in
    // MActionGap. The list becomes MActionID, MEventID, MImageNum, MFileDuration, MFilePreSave.
    s.Raw("SELECT MActionID, MEventID, ");
    AppendColumns(s, kActionTable, kActionImageNum, kActionLast);
    s.Raw(" FROM qmaction WHERE MEventID = ").Int(eventId);
    return ReadSingle(m_Database, s, kActionTable, out);
}

// The range runs from MEventID to MFilePreSave and includes MActionGap. As DBModifyActionByEventID
// leaves that column alone, the value given here is the one that stays.
int CMySQLConfig::DBAddAction(const ActionInfo *info)
{
    return InsertRecordWithKey(m_Database, kActionTable, info, kActionEvent, kActionLast);
}

int CMySQLConfig::DBModifyActionByEventID(int eventId, const ActionInfo *info)
{
    // The amounts only: MImageNum, MFileDuration and MFilePreSave.
    return UpdateRecordWhere(m_Database, kActionTable, info, kActionImageNum, kActionLast, "MEventID", eventId);
}

// The row is chosen by the event and not by MActionID, so every action of that event goes.
int CMySQLConfig::DBDeleteActionByEventID(int eventId)
{
    return DeleteWhere(m_Database, kActionTable, "MEventID", eventId);
}

// ---- motion and alarm switches --------------------------------------------------

int CMySQLConfig::DBGetMotionByIpcID(int ipcId, MotionInfo *out)
{
    return dblayer::GetMotionByIpcID(m_Database, ipcId, out);
}

// Where DBGetMotionByIpcID fills one record, this returns all rows of the camera with their count.
int CMySQLConfig::DBGetMotionsByIpcID(int ipcId, MotionInfo **motions, int *count)
{
    return ReadArrayWhere(m_Database, kMotionTable, 0, kMotionLast, "MIPCID", ipcId, motions, count);
}

int CMySQLConfig::DBAddMotion(const MotionInfo *info)
{
    return dblayer::AddMotion(m_Database, info);
}

int CMySQLConfig::DBModifyMotionByIpcID(int ipcId, const MotionInfo *info)
{
    return dblayer::ModifyMotionByIpcID(m_Database, ipcId, info);
}

int CMySQLConfig::DBDeleteMotionByIpcID(int ipcId)
{
    return DeleteWhere(m_Database, kMotionTable, "MIPCID", ipcId);
}

int CMySQLConfig::DBGetAlarmByID(int id, AlarmInfo *out)
{
    return ReadSingleWhere(m_Database, kAlarmTable, 0, kAlarmLast, "MAlarmID", id, out);
}

// The alarm is found by its camera, as in the change and the delete below; DBGetAlarmByID takes
// the row's own key instead.
int CMySQLConfig::DBGetAlarmByIpcID(int ipcId, AlarmInfo *out)
{
    return ReadSingleWhere(m_Database, kAlarmTable, 0, kAlarmLast, "MIPCID", ipcId, out);
}

// Column 1 is stored here and at no later point, because DBModifyAlarmByIpcID starts at column 2.
int CMySQLConfig::DBAddAlarm(const AlarmInfo *info)
{
    return InsertRecordWithKey(m_Database, kAlarmTable, info, 1, kAlarmLast);
}

int CMySQLConfig::DBModifyAlarmByIpcID(int ipcId, const AlarmInfo *info)
{
    // The switches only: MSMTPOn onwards.
    return UpdateRecordWhere(m_Database, kAlarmTable, info, 2, kAlarmLast, "MIPCID", ipcId);
}

int CMySQLConfig::DBDeleteAlarmByIpcID(int ipcId)
{
    return DeleteWhere(m_Database, kAlarmTable, "MIPCID", ipcId);
}

// ---- mail account ---------------------------------------------------------------

int CMySQLConfig::DBGetSmtpByID(int id, SmtpInfo *out)
{
    return ReadSingleWhere(m_Database, kSmtpTable, 0, kSmtpLast, "MSMTPID", id, out);
}

// An UPDATE creates no row, so the account with this MSMTPID must exist already. All columns after
// the key are written, and a field left empty in the record replaces the stored value.
int CMySQLConfig::DBModifySmtpByID(int id, const SmtpInfo *info)
{
    return UpdateRecordWhere(m_Database, kSmtpTable, info, 1, kSmtpLast, "MSMTPID", id);
}
