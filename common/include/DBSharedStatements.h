// The statements that both programs run, written once: each program's access
// object calls these with its connection. Result shapes as in DBLayer.h; texts
// are plain UTF-8, escaped by the connection.
#ifndef DBSHAREDSTATEMENTS_H
#define DBSHAREDSTATEMENTS_H

#include <string>

#include "CMySqlDatabase.h"
#include "DBReadStatus.h"
#include "DBRecords.h"
#include "cv_common.h"

namespace dblayer {

// ---- qmparam (both databases) -----------------------------------------------
// value holds 256 bytes and keeps what the caller put there when there is no row.
int GetParam(CMySqlDatabase &db, const char *name, char *value, DBReadStatus *status = nullptr);
// The whole MValue of the row (no 255-character cut); -1 when there is none.
int GetParamText(CMySqlDatabase &db, const char *name, std::string *value, DBReadStatus *status = nullptr);
// The integer keeps the caller's default when there is no row.
int GetParamInt(CMySqlDatabase &db, const char *name, int *value, DBReadStatus *status = nullptr);
int SetParam(CMySqlDatabase &db, const char *name, const char *value);
int SetParamInt(CMySqlDatabase &db, const char *name, int value);

// ---- a server's cameras, users, motion settings --------------------------------
int GetIpcByID(CMySqlDatabase &db, int id, IpcDevInfo *out, DBReadStatus *status = nullptr);
int GetAllIpc(CMySqlDatabase &db, cv_list_t *list, cv_mutex_t *mutex, int *count, DBReadStatus *status = nullptr);
int GetIpcCount(CMySqlDatabase &db, int *count, DBReadStatus *status = nullptr);
int GetUserByID(CMySqlDatabase &db, int id, UserInfo *out, DBReadStatus *status = nullptr);
// Exact, byte-for-byte name match.
int GetUserByName(CMySqlDatabase &db, const char *name, UserInfo *out, DBReadStatus *status = nullptr);
int AddUser(CMySqlDatabase &db, const UserInfo *info);                   // the new MUserID
int ModifyUserByID(CMySqlDatabase &db, int id, const UserInfo *info);
int DeleteUserByID(CMySqlDatabase &db, int id);
int GetMotionByIpcID(CMySqlDatabase &db, int ipcId, MotionInfo *out, DBReadStatus *status = nullptr);
int ModifyMotionByIpcID(CMySqlDatabase &db, int ipcId, const MotionInfo *info);
int AddMotion(CMySqlDatabase &db, const MotionInfo *info);
int DeleteAllOnvifSearch(CMySqlDatabase &db);

// ---- qmlog (both databases) ------------------------------------------------------
int AddLog(CMySqlDatabase &db, const LogInfo *info);
int DeleteLogByID(CMySqlDatabase &db, int id);
// Rows whose joined date and time lie from one text to the other (both
// included); of one MLogType unless type is negative.
int GetLogByTime(CMySqlDatabase &db, const char *from, const char *to, int type, cv_list_t *list, cv_mutex_t *mutex,
                 int *count, DBReadStatus *status = nullptr);

// ---- tables of the client's database ------------------------------------------
int AddCmsUser(CMySqlDatabase &db, const ClientUserRow *row);
int DeleteNvrInfoByNvrID(CMySqlDatabase &db, int id);
int DeleteNvrChannelByID(CMySqlDatabase &db, int id);
int GetCarouselIDByName(CMySqlDatabase &db, const char *name, DBReadStatus *status = nullptr);
int DeleteCarouselByID(CMySqlDatabase &db, int id);

} // namespace dblayer

#endif
