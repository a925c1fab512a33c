// Inside the camera module: one relayed camera as the module keeps it, and the
// helpers its files share.
#ifndef SERVERCAMERA_MODULE_INTERNAL_H
#define SERVERCAMERA_MODULE_INTERNAL_H

#include <atomic>
#include <mutex>
#include <string>

#include "CIPCControlModule.h"
#include "DBRecords.h"
#include "StorageDecisions.h"
#include "StreamrelayNames.h"


struct CIPCControlModule::Camera {
    int id = 0;
    int index = 0;
    CStreamrelay *relay = nullptr;
    IpcDevInfo row{};              // as started, URLs with their credentials
    // Held while the camera is opened, reopened, reloaded, given a save
    // state or stopped; the timer thread only tries it.
    std::mutex work;
    // Held while the relay object is deleted; readers that do not need the
    // work lock (status report, record length) hold it around their use.
    std::mutex life;
    std::atomic<bool> removed{false};
    std::atomic<bool> mainPublished{false};
    std::atomic<bool> subPublished{false};
    int appliedGeneration = -1;    // under work
    std::string appliedUnit;       // under work
    // Schedule reloads asked for while another thread held work.
    std::atomic<int> pendingReload{0};
};

enum {
    RELOAD_TIMED = 1,   // the recording schedule (control type 2)
    RELOAD_ALARM = 2,   // the alarm settings (control type 3)
};

namespace camera {

// The name of a camera for log lines and rows (UTF-8).
std::string CameraName(CStreamrelay *relay);

// "main3"/"sub3".
std::string SessionName(const char *kind, int index);

// A local path the relay gave (wide) into its stored drive form; "" when no
// mapped folder prefixes it.
std::string LocalToStored(const wchar_t *path);
// A stored path into the local path; "" when its unit is not mapped.
std::string StoredToLocal(const std::string &stored);

// 1 when the unit ("E:") is mapped, its folder exists and (for a mount point)
// is mounted.
bool UnitReachable(const std::string &unit);

// statvfs of the unit's folder in MB; -1 when unreachable.
double MeasureFreeMB(const std::string &unit);


}  // namespace camera

#endif
