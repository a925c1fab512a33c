// The operation and alarm log: coded rows of the table qmlog, and their
// retention by the settings MAlarmLogSaveDay and MEventLogSaveDay.
#ifndef CQMLOGMODULE_H
#define CQMLOGMODULE_H

#include <string>

#include "QmLogRow.h"

// Retention index 0 to 5 -> days kept (0 for ever); -1 for an index out of range.
int LogRetentionDays(int index);

// "%s(IP: %s )" with the acting client's user name and address.
std::string LogUserText(const char *user, const char *address);

// Called from the control thread, the client module, the camera module and the
// timer thread; keeps no state and relies on g_DBConfig to serialise.
class CQMLogModule {
public:
    virtual ~CQMLogModule() {}

    // 0 when the row went in; -1 when detail is NULL or the insert failed.
    // A NULL user writes an empty MUsername.
    int WriteLog(int type, int function, int object, const char *detail, const char *user);
    // kind 0 motion (function 5), 1 alarm from the camera (function 6).
    int WriteAlarmLog(const char *cameraName, int kind);
    int WriteLoginLog(const char *user, const char *address);
    int WriteLogoutLog(const char *user, const char *address);

    // Deletes rows of the type older than the index's days. 0 when a delete ran,
    // -1 for index 0, an index above 5 or another type.
    int DeleteOldLog(int type, int index);
    // The retention pass of the timer thread: both settings, missing counts as 0.
    int DeleteOldLogs();
};

extern CQMLogModule g_LogModule;

#endif
