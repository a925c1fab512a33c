// The rows of the operation and alarm log qmlog, which both programs write
// into their own database: the codes of MLogType, MFun and MObject, and the row
// of one entry stamped with the local time.
#ifndef QMLOGROW_H
#define QMLOGROW_H

#include "DBRecords.h"

enum LogType {
    LOG_TYPE_OPERATION = 0,
    LOG_TYPE_ALARM = 1,
};

// MFun: the operation. The server writes the codes marked (server), the
// client the others and most of these too.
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

// A row of the type, operation and object with the detail and user name (NULL:
// empty), each cut to its field at a whole character, and MLogDate "%4d-%02d-%02d"
// and MLogTime "%02d:%02d:%02d" of the local time now. The key is 0.
void FillLogRow(LogInfo *row, int type, int function, int object, const char *detail, const char *user);

#endif
