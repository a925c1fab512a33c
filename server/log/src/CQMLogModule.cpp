/*
 * Writes coded rows to the log table through g_DBConfig and deletes rows past their age. The
 * alarm, login and logout writers pick the codes and hand over to WriteLog(); they drop its result
 * and return 0 even when the insert failed. DeleteOldLogs() passes each positive setting to
 * DeleteOldLog(), which turns it into days and gives the database the local time as text.
 */
#include "CQMLogModule.h"

#include <stdio.h>
#include <string.h>
#include <time.h>

#include "CMySQLConfig.h"

CQMLogModule g_LogModule;

int LogRetentionDays(int index)
{
    // The settings hold an index, not days: 3 means 15 days.
    static const int kDays[] = {0, 3, 7, 15, 30, 60};
    if (index < 0 || index > 5)
        return -1;
    return kDays[index];
}

std::string LogUserText(const char *user, const char *address)
{
    char text[256];
    snprintf(text, sizeof text, "%s(IP: %s )", user ? user : "", address ? address : "");
    return text;
}

int CQMLogModule::WriteLog(int type, int function, int object, const char *detail, const char *user)
{
    if (!detail)
        return -1;
    LogInfo row;
    FillLogRow(&row, type, function, object, detail, user);
    return g_DBConfig.DBAddLog(&row) == 0 ? 0 : -1;
}

int CQMLogModule::WriteAlarmLog(const char *cameraName, int kind)
{
    WriteLog(LOG_TYPE_ALARM, kind == 0 ? LOG_FUN_MOTION : LOG_FUN_FRONT_END_ALARM, LOG_OBJ_CAMERA,
             cameraName ? cameraName : "", NULL);
    return 0;
}

int CQMLogModule::WriteLoginLog(const char *user, const char *address)
{
    WriteLog(LOG_TYPE_OPERATION, LOG_FUN_LOGIN, LOG_OBJ_NONE, "", LogUserText(user, address).c_str());
    return 0;
}

int CQMLogModule::WriteLogoutLog(const char *user, const char *address)
{
    WriteLog(LOG_TYPE_OPERATION, LOG_FUN_LOGOUT, LOG_OBJ_NONE, "", LogUserText(user, address).c_str());
    return 0;
}

int CQMLogModule::DeleteOldLog(int type, int index)
{
    int days = LogRetentionDays(index);
    if (days < 0)
        return -1;
    time_t now = time(NULL);
    struct tm t;
    localtime_r(&now, &t);
    char text[32];
    snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
             t.tm_hour, t.tm_min, t.tm_sec);
    // Index 0 keeps rows for ever; passed on, 0 days would put the bound at the present time.
    if (days == 0 || (type != LOG_TYPE_OPERATION && type != LOG_TYPE_ALARM))
        return -1;
    g_DBConfig.DBDeleteLogBefore(type, days, text);
    return 0;
}

int CQMLogModule::DeleteOldLogs()
{
    // A missing setting leaves its 0, so that type is not deleted.
    int alarm = 0, event = 0;
    g_DBConfig.DBGetParamInt("MAlarmLogSaveDay", &alarm);
    g_DBConfig.DBGetParamInt("MEventLogSaveDay", &event);
    if (alarm > 0)
        DeleteOldLog(LOG_TYPE_ALARM, alarm);
    if (event > 0)
        DeleteOldLog(LOG_TYPE_OPERATION, event);
    return 0;
}
