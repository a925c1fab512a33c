// The operation log: rows of qmlog in the client's own database for user
// actions and server events, shown by the log viewers.
#ifndef CQMLOG_H
#define CQMLOG_H

#include <mutex>

namespace clientcore {

class CMySQLConfig;

// MLogType
enum { QMLOG_TYPE_EVENT = 0, QMLOG_TYPE_ALARM = 1 };

// MFun: the action.
enum {
    QMLOG_FUN_LOGIN = 0,
    QMLOG_FUN_LOGOUT = 1,
    QMLOG_FUN_WATCHDOG_LOGIN = 2,
    QMLOG_FUN_DISCONNECT = 3,
    QMLOG_FUN_RECONNECT = 4,
    QMLOG_FUN_MOTION = 5,
    QMLOG_FUN_FRONT_END_ALARM = 6,
    QMLOG_FUN_LOCK = 7,
    QMLOG_FUN_UNLOCK = 8,
    QMLOG_FUN_ADD = 9,
    QMLOG_FUN_DELETE = 10,
    QMLOG_FUN_MODIFY = 11,
    QMLOG_FUN_PTZ = 12,
    QMLOG_FUN_MODIFY_IPC = 13,
    QMLOG_FUN_MODIFY_IPC_NETWORK = 14,
    QMLOG_FUN_ADD_MAP = 15,
    QMLOG_FUN_DELETE_MAP = 16,
    QMLOG_FUN_SERVER_PORT = 17,
};

// MObject: what the action concerns.
enum {
    QMLOG_OBJ_NONE = -1,
    QMLOG_OBJ_USER = 0,
    QMLOG_OBJ_CAMERA = 1,
    QMLOG_OBJ_SERVER = 2,
    QMLOG_OBJ_GROUP = 3,
    QMLOG_OBJ_MAP = 4,
    QMLOG_OBJ_CAMERA_ICON = 5,
    QMLOG_OBJ_PASSWORD = 6,
    QMLOG_OBJ_SCHEDULE = 7,
    QMLOG_OBJ_MOTION = 8,
};

class CQmLog {
public:
    // Rows go into db (the client's own database); db outlives this object.
    explicit CQmLog(CMySQLConfig &db);
    virtual ~CQmLog();

    // Called on any thread. detail and userName are UTF-8; a NULL userName
    // takes the held name. 0 written, -1 for a NULL detail or a failed insert.
    int WriteLog(int type, int action, int object, const char *detail, const char *userName = nullptr);
    // The same from wide texts; a NULL detail is an empty one.
    int WriteLogW(int type, int action, int object, const wchar_t *detail, const wchar_t *userName = nullptr);
    // Set by the login; keeps at most 63 characters; NULL keeps the held name.
    void SetUserName(const char *name);

private:
    CMySQLConfig &m_Db;
    std::mutex m_NameLock;   // guards m_szUserName
    char m_szUserName[64];
};

} // namespace clientcore

#endif
