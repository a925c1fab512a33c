/*
 * Reads and writes schedules together with their event, action, camera links and time slices,
 * which live in separate tables joined by the schedule id and the event id. The functions that
 * change data open a transaction scope on the configuration's connection and commit at the end, so
 * a failed step leaves none of the changes behind. SaveSchedule hands the statements to
 * WriteSchedule, which takes its slices through RescaleSlices and SliceRow. Failures are reported
 * by naming the step in *what, which may be null.
 */
#include "ScheduleStore.h"

#include <string.h>

#include "CMySQLConfig.h"
#include "CMySqlDatabase.h"
#include "DBLayer.h"
#include "RowList.h"

using namespace dblayer;

namespace clientcore {

namespace {

// The last column of each table (the key is column 0).
const int kScheduleLast = 6;
// These are the last column indexes given to the read and write calls. Reads start at column 0,
// inserts and updates at column 1, which leaves the key out.
const int kSliceLast = 8;
const int kLinkLast = 2;
const int kEventLast = 2;
const int kActionLast = 5;

bool Fail(std::string *what, const char *step)
{
    // The result is false in either case, so a bool function can return it directly; the int
    // functions add a comma and -1.
    if (what)
        *what = step;
    return false;
}

bool ReadFailed(DBReadStatus status)
{
    // NoRow isn't a failure here. Callers that need a row have to test for DBReadStatus::Rows
    // themselves.
    return status == DBReadStatus::Failed || status == DBReadStatus::CannotOpen;
}

// The statements of one save; false names the step.
int WriteSchedule(CMySQLConfig &cfg, const ScheduleSave &save, std::string *what)
{
    CMySqlDatabase &db = cfg.Connection();
    // A copy, because the new event id and schedule id are filled in on the way and the later
    // statements use them.
    ScheduleInfo row = save.row;
    // Event and action are replaced, not updated. The event goes first because its new key is
    // needed in the action row and in the schedule row below. Without save.alarm the stored event
    // and action stay, and so does the event id in the row.
    if (save.alarm) {
        if (row.MScheduleID > 0) {
            if (DeleteWhere(db, kEventTable, "MEventID", row.MEventID) != 0)
                return Fail(what, "the old event (qmevent)"), -1;
            if (DeleteWhere(db, kActionTable, "MEventID", row.MEventID) != 0)
                return Fail(what, "the old actions (qmaction)"), -1;
        }
        EventInfo event = save.event;
        int eventId = InsertRecordWithKey(db, kEventTable, &event, 1, kEventLast);
        if (eventId <= 0)
            return Fail(what, "the event (qmevent)"), -1;
        ActionInfo action = save.action;
        action.MEventID = eventId;
        // Overwrites whatever gap the given action carried.
        action.MActionGap = 2;
        if (InsertRecordWithKey(db, kActionTable, &action, 1, kActionLast) <= 0)
            return Fail(what, "the action (qmaction)"), -1;
        row.MEventID = eventId;
    }
    if (row.MScheduleID <= 0) {
        int id = InsertRecordWithKey(db, kScheduleTable, &row, 1, kScheduleLast);
        if (id <= 0)
            return Fail(what, "the schedule (qmschedule)"), -1;
        row.MScheduleID = id;
    } else if (UpdateRecordWhere(db, kScheduleTable, &row, 1, kScheduleLast, "MScheduleID", row.MScheduleID) != 0) {
        return Fail(what, "the schedule (qmschedule)"), -1;
    }
    // These are changes and not the full camera list: cameras that aren't named keep their links.
    // An added camera is inserted without a look for an existing link.
    for (const ScheIpcInfo &change : save.cameraChanges) {
        if (change.remove) {
            if (cfg.DBDeleteIpcSchedule(change.ipcId, row.MScheduleID) != 0)
                return Fail(what, "a camera link (qmipcschedule)"), -1;
            continue;
        }
        IpcScheduleInfo link = {0, row.MScheduleID, change.ipcId};
        if (InsertRecord(db, kIpcScheduleTable, &link, 1, kLinkLast) != 0)
            return Fail(what, "a camera link (qmipcschedule)"), -1;
    }
    // A day is cleared and then written anew, so an empty day ends up without slices. Days beyond
    // the size of save.week aren't touched, which means a full week needs 7 entries even if some
    // are empty.
    for (int week = 0; week < 7 && week < (int)save.week.size(); ++week) {
        if (cfg.DBDeleteTimeSliceByScheduleID(row.MScheduleID, week) != 0)
            return Fail(what, "the time slices (qmtimeslice)"), -1;
        // Storing needs seconds, whatever scale the slices were painted in. With 86400 seconds a
        // day, 180 to 360 of 720 becomes 21600 to 43200, stored as 06:00:00 to 12:00:00.
        for (const DataSliceInfo &slice : RescaleSlices(save.week[week], SECONDS_PER_DAY)) {
            TimeSliceInfo sliceRow = SliceRow(row.MScheduleID, week, slice);
            if (InsertRecord(db, kTimeSliceTable, &sliceRow, 1, kSliceLast) != 0)
                return Fail(what, "the time slices (qmtimeslice)"), -1;
        }
    }
    return row.MScheduleID;
}

} // namespace

bool ReadAllSchedules(CMySQLConfig &db, std::vector<ScheduleInfo> *rows)
{
    rows->clear();
    RowList list;
    // The status starts as Failed, so a read that returns without setting it counts as failed and
    // not as an empty table. On failure *rows is left empty.
    DBReadStatus status = DBReadStatus::Failed;
    SqlStatement s(db.Connection());
    BeginSelect(s, kScheduleTable, 0, kScheduleLast);
    ReadList(db.Connection(), s, kScheduleTable, list.list, nullptr, nullptr, &status);
    if (ReadFailed(status))
        return false;
    *rows = list.Rows<ScheduleInfo>();
    return true;
}

bool ReadScheduleForEdit(CMySQLConfig &db, int scheduleId, ScheduleLoaded *out, std::string *what)
{
    CMySqlDatabase &c = db.Connection();
    memset(&out->row, 0, sizeof out->row);
    memset(&out->event, 0, sizeof out->event);
    memset(&out->action, 0, sizeof out->action);
    out->week.assign(7, DaySlices());
    out->available.clear();
    out->members.clear();
    DBReadStatus status = DBReadStatus::Failed;
    std::vector<int> linked;
    // An id of 0 or less means a new schedule: the row, event and action stay zeroed, the seven
    // days stay empty and only the cameras are read.
    if (scheduleId > 0) {
        ReadSingleWhere(c, kScheduleTable, 0, kScheduleLast, "MScheduleID", scheduleId, &out->row, &status);
        // The schedule itself must exist, while a missing event or action below is accepted and
        // left zeroed. On false, *out may be partly filled.
        if (status != DBReadStatus::Rows)
            return Fail(what, "the schedule (qmschedule)");
        // Set back before the next read; otherwise the Rows of the previous one could pass for its
        // result.
        status = DBReadStatus::Failed;
        ReadSingleWhere(c, kEventTable, 0, kEventLast, "MEventID", out->row.MEventID, &out->event, &status);
        if (ReadFailed(status))
            return Fail(what, "its event (qmevent)");
        if (status == DBReadStatus::NoRow)
            memset(&out->event, 0, sizeof out->event);
        status = DBReadStatus::Failed;
        ReadSingleWhere(c, kActionTable, 0, kActionLast, "MEventID", out->row.MEventID, &out->action, &status);
        if (ReadFailed(status))
            return Fail(what, "its action (qmaction)");
        if (status == DBReadStatus::NoRow)
            memset(&out->action, 0, sizeof out->action);
        for (int week = 0; week < 7; ++week) {
            RowList list;
            status = DBReadStatus::Failed;
            db.DBGetTimeSlicesByScheduleIDandWeek(scheduleId, week, list.list, nullptr, nullptr, &status);
            if (ReadFailed(status))
                return Fail(what, "its time slices (qmtimeslice)");
            // Kept in seconds as stored: painting scales them, saving writes them back as read.
            for (const TimeSliceInfo &r : list.Rows<TimeSliceInfo>())
                out->week[week].push_back({SliceStartSeconds(r), SliceStopSeconds(r), SECONDS_PER_DAY});
        }
        RowList links;
        status = DBReadStatus::Failed;
        ReadListWhere(c, kIpcScheduleTable, 0, kLinkLast, "MScheduleID", scheduleId, links.list, nullptr, nullptr,
                      &status);
        if (ReadFailed(status))
            return Fail(what, "its cameras (qmipcschedule)");
        for (const IpcScheduleInfo &l : links.Rows<IpcScheduleInfo>())
            linked.push_back(l.MIPCID);
    }
    RowList cameras;
    status = DBReadStatus::Failed;
    db.DBGetAllIpc(cameras.list, nullptr, nullptr, &status);
    if (ReadFailed(status))
        return Fail(what, "the cameras (qmipc)");
    for (const IpcDevInfo &camera : cameras.Rows<IpcDevInfo>()) {
        bool member = false;
        for (int id : linked)
            member = member || id == camera.MIPCID;
        // A linked camera is listed as a member even when it is disabled, so that opening the
        // schedule doesn't hide it. Only enabled ones are offered as available. A link whose
        // camera is no longer in the table appears in neither list.
        if (member)
            out->members.push_back(camera);
        else if (camera.MEnable == 1)
            out->available.push_back(camera);
    }
    return true;
}

int SaveSchedule(CMySQLConfig &cfg, const ScheduleSave &save, std::string *what)
{
    CMySqlDatabase::TransactionScope scope(cfg.Connection());
    if (!scope.Ok())
        return Fail(what, "the start of the transaction"), -1;
    // The result is the schedule's id, new or existing, and counts only after the commit below has
    // succeeded.
    int id = WriteSchedule(cfg, save, what);
    if (id <= 0)
        return -1;   // the scope rolls back
    if (!scope.Commit())
        return Fail(what, "the commit"), -1;
    return id;
}

bool DeleteSchedules(CMySQLConfig &cfg, const std::vector<ScheduleInfo> &rows, std::string *what)
{
    CMySqlDatabase &db = cfg.Connection();
    CMySqlDatabase::TransactionScope scope(db);
    if (!scope.Ok())
        return Fail(what, "the start of the transaction");
    // The schedules go together or not at all: a failure at the third also undoes the first two.
    // The ids come from the given rows, so MEventID must be the stored one for the right event and
    // action to go.
    for (const ScheduleInfo &row : rows) {
        if (DeleteWhere(db, kScheduleTable, "MScheduleID", row.MScheduleID) != 0)
            return Fail(what, "the schedule (qmschedule)");
        if (DeleteWhere(db, kActionTable, "MEventID", row.MEventID) != 0)
            return Fail(what, "its actions (qmaction)");
        if (DeleteWhere(db, kEventTable, "MEventID", row.MEventID) != 0)
            return Fail(what, "its event (qmevent)");
        // Here -1 is passed where a save passes one weekday from 0 to 6, and in the link delete
        // below where it passes one camera id.
        if (cfg.DBDeleteTimeSliceByScheduleID(row.MScheduleID, -1) != 0)
            return Fail(what, "its time slices (qmtimeslice)");
        if (cfg.DBDeleteIpcSchedule(-1, row.MScheduleID) != 0)
            return Fail(what, "its cameras (qmipcschedule)");
    }
    if (!scope.Commit())
        return Fail(what, "the commit");
    return true;
}

bool SetSchedulesEnable(CMySQLConfig &cfg, const std::vector<ScheduleInfo> &rows, int enable, std::string *what)
{
    CMySqlDatabase &db = cfg.Connection();
    CMySqlDatabase::TransactionScope scope(db);
    if (!scope.Ok())
        return Fail(what, "the start of the transaction");
    // The loop works on copies, so the caller's rows keep their old MEnable. The update writes
    // columns 1 to 6 and not just the flag, so rows read long ago would put their old values back
    // over newer ones.
    for (ScheduleInfo row : rows) {
        row.MEnable = enable;
        if (UpdateRecordWhere(db, kScheduleTable, &row, 1, kScheduleLast, "MScheduleID", row.MScheduleID) != 0)
            return Fail(what, "the schedule (qmschedule)");
    }
    if (!scope.Commit())
        return Fail(what, "the commit");
    return true;
}

} // namespace clientcore
