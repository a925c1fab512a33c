// The operation and alarm log: coded rows of the table qmlog, and their
// retention by the settings MAlarmLogSaveDay and MEventLogSaveDay.
#ifndef CQMLOGMODULE_H
#define CQMLOGMODULE_H

#include <string>

enum LogType {
    LOG_TYPE_OPERATION = 0,
    LOG_TYPE_ALARM = 1,
};

// MFun: the operation. The server writes the codes marked (server).
enum LogFunction {
    LOG_FUN_LOGIN = 0,            // (server) client login
    LOG_FUN_LOGOUT = 1,           // (server) client logout
    LOG_FUN_WATCHDOG_LOGIN = 2,
    LOG_FUN_DISCONNECT = 3,       // (server) client gone
    LOG_FUN_RECONNECT = 4,
    LOG_FUN_MOTION = 5,           // (server) alarm log
    LOG_FUN_FRONT_END_ALARM = 6,  // (server) alarm log
    LOG_FUN_LOCK = 7,
    LOG_FUN_UNLOCK = 8,
    LOG_FUN_ADD = 9,              // (server)
    LOG_FUN_DELETE = 10,          // (server)
    LOG_FUN_MODIFY = 11,          // (server)
    LOG_FUN_PTZ = 12,             // (server)
    LOG_FUN_MODIFY_IPC_INFO = 13, // (server)
    LOG_FUN_MODIFY_IPC_NETWORK = 14, // (server)
    LOG_FUN_ADD_MAP = 15,
    LOG_FUN_DELETE_MAP = 16,
    LOG_FUN_SERVER_PORT = 17,     // (server)
};

// MObject: what the operation concerns.
enum LogObject {
    LOG_OBJ_NONE = -1,
    LOG_OBJ_USER = 0,
    LOG_OBJ_CAMERA = 1,
    LOG_OBJ_SERVER = 2,
    LOG_OBJ_GROUP = 3,
    LOG_OBJ_MAP = 4,
    LOG_OBJ_CAMERA_ICON = 5,
    LOG_OBJ_PASSWORD = 6,
    LOG_OBJ_SCHEDULE = 7,
    LOG_OBJ_MOTION_ALARM = 8,
};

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
