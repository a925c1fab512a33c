// Loading the timed and alarm slots of the cameras from the schedule tables.
#include <string.h>

#include <chrono>
#include <thread>

#include "CIPCControlModule.h"
#include "CMySQLConfig.h"
#include "CameraModuleInternal.h"
#include "DebugLog.h"
#include "ScheduleSlots.h"
#include "Streamrelay.h"
#include "StreamrelayNames.h"

using namespace camera;

// Puts one fixed prefix before the log lines of a schedule reload. The format must be a string
// literal, since it is joined to the prefix at compile time; the ## drops the comma when no
// arguments follow.
#define SCHEDULE_LOG(format, ...) WriteDebugLog("===Checking Recording Schedule === " format, ##__VA_ARGS__)

// Rebuilds the timed slots of one camera: its links name schedules, a usable schedule gives time
// slices, and a slice in range becomes one slot. A bad schedule or slice is skipped while the rest
// still load, so 0 does not promise that a slot was added; -1 means the links could not be read or
// there are none. It takes no lock itself.
int CIPCControlModule::LoadTimedSlots(CStreamrelay *relay)
{
    int id = relay->m_nIpcID;
    std::string name = CameraName(relay);
    // The reset comes before the tables are read, so a camera whose last link is gone does not
    // keep its former slots.
    relay->ResetAutoSaveTime();
    IpcScheduleInfo *links = nullptr;
    int linkCount = 0;
    if (g_DBConfig.DBGetIpcSchedulesByIpcID(id, &links, &linkCount) != 0 || linkCount <= 0) {
        SCHEDULE_LOG("(id:%d  name:%s) schedule amount=0", id, name.c_str());
        delete[] links;
        return -1;
    }
    for (int i = 0; i < linkCount; ++i) {
        ScheduleInfo schedule{};
        int sid = links[i].MScheduleID;
        // 1 in MAlarmOrRcd marks a timed schedule, 0 an alarm one for LoadAlarmSlots. Both loaders
        // walk the same links and leave the other's kind alone.
        if (g_DBConfig.DBGetScheduleByID(sid, &schedule) != 0 || schedule.MAlarmOrRcd != 1) {
            SCHEDULE_LOG("(id:%d  name:%s) failed, not timing schedule ID=%d ... ", id, name.c_str(), sid);
            continue;
        }
        if (!schedule.MEnable)
            continue;
        SCHEDULE_LOG("(id:%d  name:%s) schedule ID=%d enable ... ", id, name.c_str(), sid);
        TimeSliceInfo *slices = nullptr;
        int sliceCount = 0;
        if (g_DBConfig.DBGetTimeSlicesByScheduleID(sid, &slices, &sliceCount) != 0) {
            SCHEDULE_LOG("(id:%d  name:%s) failed, schedule ID=%d no timeslice ... ", id, name.c_str(), sid);
            delete[] slices;
            continue;
        }
        if (sliceCount <= 0) {
            SCHEDULE_LOG("(id:%d  name:%s) failed, schedule ID=%d timeslice amount=0 ... ", id, name.c_str(), sid);
            delete[] slices;
            continue;
        }
        for (int k = 0; k < sliceCount; ++k) {
            _record_time_t slot;
            // slot is not initialised, so it may be read only once FillTimedSlot has returned 0.
            if (FillTimedSlot(schedule, slices[k], &slot) != 0) {
                SCHEDULE_LOG("(id:%d  name:%s) schedule ID=%d slice %d has values out of range, skipped", id,
                             name.c_str(), sid, slices[k].MSliceID);
                continue;
            }
            SCHEDULE_LOG("(id:%d  name:%s) schedule ID=%d before camera->AddAutoSaveTime ... ", id, name.c_str(), sid);
            relay->AddAutoSaveTime(&slot);
            SCHEDULE_LOG("(id:%d  name:%s) schedule ID=%d, Wd=%d, Sh=%d, Sm=%d, Eh=%d, Em=%d, Sd=%s, Ed=%s... ", id,
                         name.c_str(), sid, slices[k].MWeek, slot.nStartHour, slot.nStartMin, slot.nEndHour,
                         slot.nEndMin, slot.szStartDate, slot.szEndDate);
        }
        delete[] slices;
    }
    delete[] links;
    return 0;
}

int CIPCControlModule::ResetScheduleForCamera(CStreamrelay *pCamera)
{
    if (!pCamera)
        return -1;
    std::string name = CameraName(pCamera);
    SCHEDULE_LOG("ResetScheduleForCamera(id:%d  name:%s) start ... ", pCamera->m_nIpcID, name.c_str());
    int rc = LoadTimedSlots(pCamera);
    SCHEDULE_LOG("ResetScheduleForCamera(id:%d  name:%s) finish ... ", pCamera->m_nIpcID, name.c_str());
    return rc;
}

void CIPCControlModule::RequestReload(Camera &cam, int bits)
{
    // The bits are set before the lock is tried. A holder already past its own RunPendingReloads
    // misses them, and the later tries here cover that gap. Repeated requests for one kind merge
    // into a single reload.
    cam.pendingReload.fetch_or(bits);
    // The timer holds a camera only for a tick; a camera being opened (up to
    // the open's limit) reloads when it is done, so the control thread never
    // waits for a dead camera.
    for (int tries = 0; tries < 4; ++tries) {
        if (cam.work.try_lock()) {
            // try_lock has taken the mutex already; adopt_lock hands it to the guard without
            // locking twice.
            std::unique_lock<std::mutex> work(cam.work, std::adopt_lock);
            ReleaseWork(cam, work);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    SCHEDULE_LOG("(id:%d) busy: its schedules are reloaded once it is free", cam.id);
}

// The caller must hold cam.work, as the slots of the relay are replaced here.
void CIPCControlModule::RunPendingReloads(Camera &cam)
{
    // Taking and clearing the bits is one atomic step: a request that arrives during the reload
    // sets its bit anew and waits for the next release. The bits of a removed camera, or of one
    // without a relay, are dropped.
    int bits = cam.pendingReload.exchange(0);
    if (bits == 0 || cam.removed || !cam.relay)
        return;
    if (bits & RELOAD_TIMED) {
        SCHEDULE_LOG("(id:%d  name:%s), has cameras ... ", cam.id, CameraName(cam.relay).c_str());
        LoadTimedSlots(cam.relay);
    }
    if (bits & RELOAD_ALARM)
        LoadAlarmSlots(cam.relay);
}

// Whoever holds a camera's work lock should let go of it through here: a plain unlock would leave
// requests made in the meantime waiting. The reloads run first because they need the lock.
void CIPCControlModule::ReleaseWork(Camera &cam, std::unique_lock<std::mutex> &work)
{
    RunPendingReloads(cam);
    work.unlock();
}

int CIPCControlModule::AddScheduleToCamera()
{
    // The flag covers only the handing out of requests. A busy camera may still have its reload
    // pending when it falls back to 0.
    m_bReloadBusy = 1;
    SCHEDULE_LOG("AddScheduleToCamera start ... ");
    for (CameraRef &cam : SnapshotCameras())
        RequestReload(*cam, RELOAD_TIMED);
    m_bReloadBusy = 0;
    return 0;
}

int CIPCControlModule::LoadAlarmSlots(CStreamrelay *relay)
{
    int id = relay->m_nIpcID;
    relay->ResetMotionSaveTime();
    SmtpInfo smtp{};
    // Without a readable SMTP row the slots get attachment type 0; the load goes on.
    int attachment = g_DBConfig.DBGetSmtpByID(1, &smtp) == 0 ? smtp.MAttachmentType : 0;
    IpcScheduleInfo *links = nullptr;
    int linkCount = 0;
    if (g_DBConfig.DBGetIpcSchedulesByIpcID(id, &links, &linkCount) != 0 || linkCount <= 0) {
        delete[] links;
        return -1;
    }
    bool hasAlarm = false;
    for (int i = 0; i < linkCount; ++i) {
        ScheduleInfo schedule{};
        if (g_DBConfig.DBGetScheduleByID(links[i].MScheduleID, &schedule) != 0 || schedule.MAlarmOrRcd != 0 ||
            !schedule.MEnable)
            continue;
        EventInfo event{};
        if (g_DBConfig.DBGetEventByID(schedule.MEventID, &event) != 0) {
            cv_debug_print("========schedule=have=no=event==============\n");
            continue;
        }
        // Set once an enabled alarm schedule has its event, before any slice is read, so decoding
        // is switched on below even if no slice gives a slot.
        hasAlarm = true;
        ActionInfo action{};
        bool haveAction = g_DBConfig.DBGetActionByEventID(event.MEventID, &action) == 0;
        MotionInfo motion{};
        // The motion row is queried only for triggers that need it. A missing action or motion row
        // does not stop the slot: FillAlarmSlot gets a null pointer in its place.
        bool haveMotion = TriggerNeedsMotionRow(event.MTriggerValue) && g_DBConfig.DBGetMotionByIpcID(id, &motion) == 0;
        TimeSliceInfo *slices = nullptr;
        int sliceCount = 0;
        if (g_DBConfig.DBGetTimeSlicesByScheduleID(schedule.MScheduleID, &slices, &sliceCount) == 0) {
            for (int k = 0; k < sliceCount; ++k) {
                _record_time_t slot;
                if (FillAlarmSlot(schedule, slices[k], event, haveAction ? &action : nullptr,
                                  haveMotion ? &motion : nullptr, attachment, &slot) != 0) {
                    WriteDebugLog("ResetMotionForCamera(id:%d) schedule ID=%d slice %d out of range, skipped", id,
                                  schedule.MScheduleID, slices[k].MSliceID);
                    continue;
                }
                relay->AddMotionSaveTime(&slot);
            }
        }
        delete[] slices;
    }
    delete[] links;
    if (hasAlarm)
        relay->SetDecodeEnable(1, 1);
    return 0;
}

int CIPCControlModule::ResetMotionForCamera(CStreamrelay *pCamera)
{
    return pCamera ? LoadAlarmSlots(pCamera) : -1;
}

int CIPCControlModule::AddMotionScheduleToCamera()
{
    m_bReloadBusy = 1;
    for (CameraRef &cam : SnapshotCameras())
        RequestReload(*cam, RELOAD_ALARM);
    m_bReloadBusy = 0;
    return 0;
}
