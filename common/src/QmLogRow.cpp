/*
 * Fills a log row from the caller's values and stamps it with the current local time, split into a
 * date text and a time text.
 */
#include "QmLogRow.h"

#include <stdio.h>
#include <string.h>
#include <time.h>

#include "DBLayer.h"

void FillLogRow(LogInfo *row, int type, int function, int object, const char *detail, const char *user)
{
    memset(row, 0, sizeof *row);
    row->MLogType = type;
    row->MFun = function;
    row->MObject = object;
    // A null detail or user is stored as an empty text.
    dblayer::CopyText(row->MDetail, sizeof row->MDetail, detail ? detail : "");
    dblayer::CopyText(row->MUsername, sizeof row->MUsername, user ? user : "");
    time_t now = time(NULL);
    struct tm t;
    localtime_r(&now, &t);
    snprintf(row->MLogDate, sizeof row->MLogDate, "%04d-%02d-%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
    snprintf(row->MLogTime, sizeof row->MLogTime, "%02d:%02d:%02d", t.tm_hour, t.tm_min, t.tm_sec);
}
