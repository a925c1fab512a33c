// Statements on the schedule and alarm tables: qmschedule, qmtimeslice,
// qmipcschedule, qmevent, qmaction, qmmotion, qmalarm and the mail account qmsmtp.
#include "DBLayer.h"

using namespace dblayer;

int CMySQLConfig::DBGetIpcSchedulesByIpcID(int ipcId, IpcScheduleInfo **links, int *count)
{
    SqlStatement s(m_Database);
    s.Raw("SELECT MID, MScheduleID, MIPCID FROM qmipcschedule WHERE MIPCID = ").Int(ipcId);
    return ReadArray(m_Database, s, kIpcScheduleTable, links, count);
}

int CMySQLConfig::DBGetTimeSlicesByScheduleID(int scheduleId, TimeSliceInfo **slices, int *count)
{
    SqlStatement s(m_Database);
    s.Raw("SELECT ");
    AppendColumns(s, kTimeSliceTable, 0, 8);
    s.Raw(" FROM qmtimeslice WHERE MScheduleID = ").Int(scheduleId);
    return ReadArray(m_Database, s, kTimeSliceTable, slices, count);
}

int CMySQLConfig::DBGetScheduleByID(int scheduleId, ScheduleInfo *out)
{
    SqlStatement s(m_Database);
    s.Raw("SELECT ");
    AppendColumns(s, kScheduleTable, 0, 6);
    s.Raw(" FROM qmschedule WHERE MScheduleID = ").Int(scheduleId);
    return ReadSingle(m_Database, s, kScheduleTable, out);
}

int CMySQLConfig::DBGetAllSchedule(cv_list_t *list, cv_mutex_t *mutex, int *count)
{
    SqlStatement s(m_Database);
    s.Raw("SELECT ");
    AppendColumns(s, kScheduleTable, 0, 6);
    s.Raw(" FROM qmschedule");
    return ReadList(m_Database, s, kScheduleTable, sizeof(ScheduleInfo), list, mutex, count);
}

int CMySQLConfig::DBAddSchedule(const ScheduleInfo *info)
{
    if (!info)
        return -1;
    SqlStatement s(m_Database, BoundFor<ScheduleInfo>());
    s.Raw("INSERT INTO qmschedule (");
    AppendColumns(s, kScheduleTable, 1, 6);
    s.Raw(") VALUES (");
    AppendValues(s, kScheduleTable, info, 1, 6);
    s.Raw(")");
    return RunInsertWithKey(m_Database, s);
}

int CMySQLConfig::DBModifyScheduleByID(int scheduleId, const ScheduleInfo *info)
{
    if (!info)
        return -1;
    SqlStatement s(m_Database, BoundFor<ScheduleInfo>());
    s.Raw("UPDATE qmschedule SET ");
    AppendAssignments(s, kScheduleTable, info, 1, 6);
    s.Raw(" WHERE MScheduleID = ").Int(scheduleId);
    return RunWrite(m_Database, s);
}

int CMySQLConfig::DBDeleteScheduleByID(int scheduleId)
{
    SqlStatement s(m_Database);
    s.Raw("DELETE FROM qmschedule WHERE MScheduleID = ").Int(scheduleId);
    return RunWrite(m_Database, s);
}

int CMySQLConfig::DBAddTimeSlice(const TimeSliceInfo *info)
{
    if (!info)
        return -1;
    SqlStatement s(m_Database);
    s.Raw("INSERT INTO qmtimeslice (");
    AppendColumns(s, kTimeSliceTable, 1, 8);
    s.Raw(") VALUES (");
    AppendValues(s, kTimeSliceTable, info, 1, 8);
    s.Raw(")");
    return RunWrite(m_Database, s);
}

int CMySQLConfig::DBAddIpcSchedule(const IpcScheduleInfo *info)
{
    if (!info)
        return -1;
    SqlStatement s(m_Database);
    s.Raw("INSERT INTO qmipcschedule (MScheduleID, MIPCID) VALUES (").Int(info->MScheduleID).Raw(", ");
    s.Int(info->MIPCID).Raw(")");
    return RunWrite(m_Database, s);
}

int CMySQLConfig::DBGetEventByID(int eventId, EventInfo *out)
{
    SqlStatement s(m_Database);
    s.Raw("SELECT MEventID, MTriggerValue, MActionValue FROM qmevent WHERE MEventID = ").Int(eventId);
    return ReadSingle(m_Database, s, kEventTable, out);
}

int CMySQLConfig::DBAddEvent(const EventInfo *info)
{
    if (!info)
        return -1;
    SqlStatement s(m_Database);
    s.Raw("INSERT INTO qmevent (MTriggerValue, MActionValue) VALUES (").Int(info->MTriggerValue).Raw(", ");
    s.Int(info->MActionValue).Raw(")");
    return RunInsertWithKey(m_Database, s);
}

int CMySQLConfig::DBDeleteEventByID(int eventId)
{
    SqlStatement s(m_Database);
    s.Raw("DELETE FROM qmevent WHERE MEventID = ").Int(eventId);
    return RunWrite(m_Database, s);
}

int CMySQLConfig::DBGetActionByEventID(int eventId, ActionInfo *out)
{
    // MActionGap is not read: the caller's value stays.
    SqlStatement s(m_Database);
    s.Raw("SELECT MActionID, MEventID, MImageNum, MFileDuration, MFilePreSave FROM qmaction WHERE MEventID = ");
    s.Int(eventId);
    return ReadSingle(m_Database, s, kActionTable, out);
}

int CMySQLConfig::DBAddAction(const ActionInfo *info)
{
    if (!info)
        return -1;
    SqlStatement s(m_Database);
    s.Raw("INSERT INTO qmaction (MActionGap, MEventID, MImageNum, MFileDuration, MFilePreSave) VALUES (");
    s.Int(info->MActionGap).Raw(", ").Int(info->MEventID).Raw(", ").Int(info->MImageNum).Raw(", ");
    s.Int(info->MFileDuration).Raw(", ").Int(info->MFilePreSave).Raw(")");
    return RunInsertWithKey(m_Database, s);
}

int CMySQLConfig::DBDeleteActionByEventID(int eventId)
{
    SqlStatement s(m_Database);
    s.Raw("DELETE FROM qmaction WHERE MEventID = ").Int(eventId);
    return RunWrite(m_Database, s);
}

int CMySQLConfig::DBGetMotionByIpcID(int ipcId, MotionInfo *out)
{
    SqlStatement s(m_Database);
    s.Raw("SELECT ");
    AppendColumns(s, kMotionTable, 0, 6);
    s.Raw(" FROM qmmotion WHERE MIPCID = ").Int(ipcId);
    return ReadSingle(m_Database, s, kMotionTable, out);
}

int CMySQLConfig::DBAddMotion(const MotionInfo *info)
{
    if (!info)
        return -1;
    SqlStatement s(m_Database, BoundFor<MotionInfo>());
    s.Raw("INSERT INTO qmmotion (");
    AppendColumns(s, kMotionTable, 1, 6);
    s.Raw(") VALUES (");
    AppendValues(s, kMotionTable, info, 1, 6);
    s.Raw(")");
    return RunWrite(m_Database, s);
}

int CMySQLConfig::DBModifyMotionByIpcID(int ipcId, const MotionInfo *info)
{
    if (!info)
        return -1;
    SqlStatement s(m_Database, BoundFor<MotionInfo>());
    s.Raw("UPDATE qmmotion SET ");
    AppendAssignments(s, kMotionTable, info, 2, 6);
    s.Raw(" WHERE MIPCID = ").Int(ipcId);
    return RunWrite(m_Database, s);
}

int CMySQLConfig::DBDeleteMotionByIpcID(int ipcId)
{
    SqlStatement s(m_Database);
    s.Raw("DELETE FROM qmmotion WHERE MIPCID = ").Int(ipcId);
    return RunWrite(m_Database, s);
}

int CMySQLConfig::DBDeleteAlarmByIpcID(int ipcId)
{
    SqlStatement s(m_Database);
    s.Raw("DELETE FROM qmalarm WHERE MIPCID = ").Int(ipcId);
    return RunWrite(m_Database, s);
}

int CMySQLConfig::DBGetSmtpByID(int id, SmtpInfo *out)
{
    SqlStatement s(m_Database);
    s.Raw("SELECT ");
    AppendColumns(s, kSmtpTable, 0, 9);
    s.Raw(" FROM qmsmtp WHERE MSMTPID = ").Int(id);
    return ReadSingle(m_Database, s, kSmtpTable, out);
}

int CMySQLConfig::DBModifySmtpByID(int id, const SmtpInfo *info)
{
    if (!info)
        return -1;
    SqlStatement s(m_Database, BoundFor<SmtpInfo>());
    s.Raw("UPDATE qmsmtp SET ");
    AppendAssignments(s, kSmtpTable, info, 1, 9);
    s.Raw(" WHERE MSMTPID = ").Int(id);
    return RunWrite(m_Database, s);
}
