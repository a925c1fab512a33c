// The server's access object for its database "orvserver": one connection,
// one method per statement, rows converted into the records of DBRecords.h,
// and a thread that re-opens the connection and checks and repairs every table.
//
// Result shapes: writes 0 / -1; adds that need the key return it or -1; single
// rows 0 with the record filled (NULL columns leave their fields alone) or -1;
// list reads append cv_malloc'ed rows to the caller's cv_ list (freed with
// cv_list_free) and give -1 for no row; array reads hand over a new[] array
// (freed with delete[]) and give -1 with nothing allocated for no row.
//
// Every text reaches SQL escaped by the connection; callers pass plain UTF-8
// and paths with single backslashes. A statement that would not fit its bound
// is refused with -1 and runs nowhere.
#ifndef CMYSQLCONFIG_H
#define CMYSQLCONFIG_H

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>

#include "CMySqlDatabase.h"
#include "DBReadStatus.h"
#include "DBRecords.h"
#include "cv_common.h"

// Where the server's database is and how it is checked: settings of the
// installation, read from the environment (DESKHUB_DB_HOST, DESKHUB_DB_PORT,
// DESKHUB_DB_PASSWORD, DESKHUB_DB_CHECK_PASS_MS). The password is never logged.
struct ServerDBSettings {
    std::string host = "127.0.0.1";
    std::string port = "23606";
    std::string user = "root";
    std::string password = "tqBavrelmox";
    std::string database = "orvserver";
    int checkPassMs = 1024;      // sleep between passes of the check thread
    int checkSlotMs = 60;        // sleep before each table of a checking pass
};
ServerDBSettings ServerDBSettingsFromEnvironment();

// Converts UTF-8 text to the system's multibyte form (UTF-8 here) into out,
// which holds outSize bytes; true only when the whole text is valid and fits.
bool Utf8ToAnsi(char *out, size_t outSize, const char *utf8);

#define DB_TABLE_SLOTS 20
#define DB_TABLE_NAME_SIZE 20

class CMySQLConfig {
public:
    CMySQLConfig();
    virtual ~CMySQLConfig();
    CMySQLConfig(const CMySQLConfig &) = delete;
    CMySQLConfig &operator=(const CMySQLConfig &) = delete;

    // Called once by the program's start; true when already open. Starts the
    // check thread on success.
    bool Open(const char *host, const char *database, const char *portText, const char *user,
              const char *password);
    // Open with the installation's settings, also taking their check pace.
    bool Open(const ServerDBSettings &settings);
    bool IsOpen() const { return m_bOpen; }
    // Called last at shut-down: ends the check thread, then closes the connection.
    void Close();

    // Pace of the check thread; set before Open.
    void SetCheckPace(int passSleepMs, int slotSleepMs);
    // Number of checking passes run so far (for watching the thread).
    int CheckPassCount() const { return m_nCheckPasses; }

    void ListTables(char names[DB_TABLE_SLOTS][DB_TABLE_NAME_SIZE]);
    // -1 NULL name or a damaged table, 0 OK, 1 no usable answer, 2 no such table.
    int CheckTable(const char *name);
    void RepairTable(const char *name);
    // Runs a statement built by the caller; no rows.
    bool DBExecSql(const char *sql);
    // Runs a query built by the caller; its rows go into rs. False when it failed.
    bool DBQuerySql(const char *sql, CMySqlRecordset *rs);

    // ---- cameras (qmipc, qmipcinfo) ------------------------------------------
    int DBGetIpcByID(int id, IpcDevInfo *out);
    int DBGetAllIpc(cv_list_t *list, cv_mutex_t *mutex, int *count);
    int DBGetAllIpcOrderBy(cv_list_t *list, cv_mutex_t *mutex, int *count, const char *column);
    int DBGetIpcCount(int *count);
    int DBAddIpc(const IpcDevInfo *info);
    int DBModifyIpc(int id, const IpcDevInfo *info);
    int DBModifyIpcConnected(int id, int value);
    int DBModifyIpcIndex(int id, int index);
    int DBModifyIpcHttpPort(int id, int port);
    int DBModifyIpcNetMask(int id, const char *mask);
    int DBModifyIpcNetwork(int id, const char *address, const char *mask);
    int DBResetAllIpcConnected();
    int DBResetAllIpcIndex();
    int DBDeleteIpcByID(int id);
    int DBAddIpcInfo(const IpcStreamInfo *info);
    int DBGetIpcInfoByIpcIDandStreamType(int id, int streamType, IpcStreamInfo *out);
    // Every stream row of a camera, MInfoID through MSharpness (array).
    int DBGetIpcInfoByIpcID(int id, IpcStreamInfo **infos, int *count);
    int DBModifyIpcInfo(int id, int streamType, const IpcStreamInfo *info);
    int DBGetIpcInfoValue(int id, const char *column, int *value);
    int DBModifyIpcInfoValue(int id, const char *column, int value);
    int DBDeleteIpcInfoByIpcID(int id);
    int DBClearIpcInfo();

    // ---- recording index (qmrecordfile) --------------------------------------
    // Fills MStopDate from MStartDate + MDuration (computed by the database).
    int DBAddRecordFile(RecordFileDBInfo *info);
    int DBAddImageFile(const RecordFileDBInfo *info);
    // As the two above, but a row of the same camera, type and path that is
    // there already is kept and nothing is added (0): safe to send again
    // after a failure whose statement may have reached the database.
    int DBAddRecordFileOnce(RecordFileDBInfo *info);
    int DBAddImageFileOnce(const RecordFileDBInfo *info);
    // One camera's video rows that start on day ("YYYY-MM-DD"). status, when
    // given, tells no row from a failed read (both -1).
    int DBGetVideoFilesOfDay(int ipcId, const char *day, cv_list_t *list, cv_mutex_t *mutex, int *count,
                             DBReadStatus *status = nullptr);
    int DBGetRecordFile(RecordFileDBInfo *out);            // the oldest row
    int DBGetAllRecordFile(cv_list_t *list, cv_mutex_t *mutex, int *count);
    // Video rows of every camera whose MStartDate lies from one time to the other.
    int DBGetRecordFileByDateRange(const char *from, const char *to, cv_list_t *list, cv_mutex_t *mutex,
                                   int *count);
    // Every row (videos and snapshots) of one camera.
    int DBGetRecordFileByIpcID(int ipcId, cv_list_t *list, cv_mutex_t *mutex, int *count);
    int DBGetRecordFileByID(int id, RecordFileDBInfo *out);
    int DBGetRecordFileCount(int *count);
    int DBGetRecordFileAtTime(const char *time, int ipcId, RecordFileDBInfo *out);
    int DBGetRecordFileInSpan(const char *time, int ipcId, int minutes, RecordFileDBInfo *out);
    int DBDeleteRecordFileByID(int id);
    // Batched walks in key order, so storage work never loads the whole table
    // nor reads one row forever: up to limit rows with MFileID above afterId
    // (every type), or the video rows among them that start at or before bound.
    // status as above.
    int DBGetRecordFilesAfterID(int afterId, int limit, cv_list_t *list, cv_mutex_t *mutex, int *count,
                                DBReadStatus *status = nullptr);
    int DBGetVideoFilesStartedBy(const char *bound, int afterId, int limit, cv_list_t *list, cv_mutex_t *mutex,
                                 int *count, DBReadStatus *status = nullptr);
    // The number of rows of exactly this stored path.
    int DBGetRecordFileCountByPath(const char *path, int *count);
    int DBDeleteImageByIpcIDandPath(int ipcId, int fileType, const char *pathPrefix);
    int DBDeleteRecordByIpcIDandDateRange(int ipcId, const char *from, const char *to, int fileType,
                                          const char *pathPrefix);

    // ---- schedules and alarm settings ----------------------------------------
    int DBGetIpcSchedulesByIpcID(int ipcId, IpcScheduleInfo **links, int *count);
    int DBGetIpcSchedulesByScheduleID(int scheduleId, cv_list_t *list, cv_mutex_t *mutex, int *count);
    int DBGetIpcScheduleByID(int id, IpcScheduleInfo *out);
    int DBModifyIpcScheduleByID(int id, const IpcScheduleInfo *info);
    int DBDeleteIpcScheduleByID(int id);
    int DBGetTimeSlicesByScheduleID(int scheduleId, TimeSliceInfo **slices, int *count);
    int DBGetTimeSliceListByScheduleID(int scheduleId, cv_list_t *list, cv_mutex_t *mutex, int *count);
    int DBGetTimeSliceByID(int id, TimeSliceInfo *out);
    int DBModifyTimeSliceByID(int id, const TimeSliceInfo *info);
    int DBDeleteTimeSliceByID(int id);
    int DBGetScheduleByID(int scheduleId, ScheduleInfo *out);
    int DBGetAllSchedule(cv_list_t *list, cv_mutex_t *mutex, int *count);
    int DBAddSchedule(const ScheduleInfo *info);             // the new MScheduleID
    int DBModifyScheduleByID(int scheduleId, const ScheduleInfo *info);
    int DBDeleteScheduleByID(int scheduleId);
    int DBAddTimeSlice(const TimeSliceInfo *info);
    int DBAddIpcSchedule(const IpcScheduleInfo *info);
    int DBGetEventByID(int eventId, EventInfo *out);
    int DBAddEvent(const EventInfo *info);                   // the new MEventID
    int DBModifyEventByID(int eventId, const EventInfo *info);
    int DBDeleteEventByID(int eventId);
    int DBGetActionByEventID(int eventId, ActionInfo *out);
    int DBAddAction(const ActionInfo *info);                 // the new MActionID
    // Sets MImageNum, MFileDuration and MFilePreSave of the event's action.
    int DBModifyActionByEventID(int eventId, const ActionInfo *info);
    int DBDeleteActionByEventID(int eventId);
    int DBGetMotionByIpcID(int ipcId, MotionInfo *out);
    int DBGetMotionsByIpcID(int ipcId, MotionInfo **motions, int *count);   // array
    int DBAddMotion(const MotionInfo *info);
    int DBModifyMotionByIpcID(int ipcId, const MotionInfo *info);
    int DBDeleteMotionByIpcID(int ipcId);
    int DBGetAlarmByID(int id, AlarmInfo *out);
    int DBGetAlarmByIpcID(int ipcId, AlarmInfo *out);
    int DBAddAlarm(const AlarmInfo *info);                   // the new MAlarmID
    // Sets MSMTPOn, MSMTPPOrF and MMotionOn of the camera's rows.
    int DBModifyAlarmByIpcID(int ipcId, const AlarmInfo *info);
    int DBDeleteAlarmByIpcID(int ipcId);
    int DBGetSmtpByID(int id, SmtpInfo *out);
    int DBModifySmtpByID(int id, const SmtpInfo *info);

    // ---- settings, users, log, mail queue ------------------------------------
    int DBGetParam(const char *name, char *value);           // value holds 256 bytes
    int DBGetParamInt(const char *name, int *value);
    int DBSetParam(const char *name, const char *value);
    int DBSetParamInt(const char *name, int value);
    int DBSetParamInt(const char *name, const int *value);
    // An insert of a new key (refused when the name has a row); LAST_INSERT_ID.
    int DBAddParam(const char *name, const char *value);
    int DBGetAllUser(cv_list_t *list, cv_mutex_t *mutex, int *count);
    int DBGetUserByID(int id, UserInfo *out);
    // Exact, byte-for-byte name match.
    int DBGetUserByName(const char *name, UserInfo *out);
    int DBModifyUserByID(int id, const UserInfo *info);
    int DBAddUser(const UserInfo *info);                     // the new MUserID
    int DBDeleteUserByID(int id);
    int DBDeleteUserByUserID(int id);                        // the same delete
    int DBAddLog(const LogInfo *info);
    // Deletes rows of the type dated before time less days.
    int DBDeleteLogBefore(int type, int days, const char *time);
    int DBDeleteLogByID(int id);
    int DBGetLogByID(int id, LogInfo *out);
    int DBModifyLogByID(int id, const LogInfo *info);
    // Rows whose joined date and time lie from one time to the other (included).
    int DBGetLogByTime(const char *from, const char *to, cv_list_t *list, cv_mutex_t *mutex, int *count);
    int DBAddMailToSend(const MailToSendInfo *info);
    // Adds nothing when the same row waits already (a write sent again).
    int DBAddMailToSendOnce(const MailToSendInfo *info);
    int DBGetAllMailToSend(cv_list_t *list);
    int DBDeleteMailToSendByID(int id);
    int DBGetMailToSendCount(int *count);
    int DBCountMailToSend();
    int DBClearMailToSend();

    // ---- network drives, ONVIF checks and search, maps -----------------------
    int DBAddNasMap(const NasMapInfo *info);                 // the new MNasID
    int DBModifyNasMapByID(int id, const NasMapInfo *info);
    int DBGetNasMapByID(int id, NasMapInfo *out);
    int DBGetNasMapByUnit(const char *unit, NasMapInfo *out);
    int DBGetNasMapByPath(const char *path, NasMapInfo *out, int excludeID);
    int DBGetAllNasMap(cv_list_t *list, cv_mutex_t *mutex, int *count);
    int DBModifyNasMapMapped(int id, int value);
    int DBDeleteNasMapByID(int id);
    // A request without MModel; the new MCheckID.
    int DBAddOnvifCheck(const OnvifCheckInfo *info);
    int DBGetPendingOnvifCheckCount(int *count);
    int DBGetAllPendingOnvifCheck(OnvifCheckInfo **checks, int *count);
    int DBModifyOnvifCheckResult(int id, int result);
    int DBModifyOnvifCheckModel(int id, const char *model);
    int DBDeleteOnvifCheckByID(int id);
    int DBDeleteAllOnvifSearch();
    int DBAddOnvifSearch(const OnvifSearchInfo *info);
    int DBGetAllOnvifSearch(cv_list_t *list, cv_mutex_t *mutex, int *count);
    int DBGetOnvifSearchByID(int id, OnvifSearchInfo *out);
    int DBModifyOnvifSearchByID(int id, const OnvifSearchInfo *info);
    int DBDeleteOnvifSearchByID(int id);
    int DBClearMap();
    int DBGetMapFileName(char *name);                        // name holds 256 bytes
    int DBModifyMapFileName(const char *name);
    int DBAddIpcMapLocation(const IpcLocationInfo *info);
    int DBGetAllIpcMapLocation(cv_list_t *list, cv_mutex_t *mutex, int *count);
    int DBGetMapLocationByID(int id, IpcLocationInfo *out);
    int DBGetMapLocationByIpcID(int ipcId, IpcLocationInfo *out);
    int DBModifyMapLocationByID(int id, const IpcLocationInfo *info);
    int DBDeleteMapLocationByIpcID(int ipcId);
    int DBDeleteMapLocationByID(int id);

    // ---- tables of the client's database "orvclient" -------------------------
    int DBAddCmsUser(const ClientUserRow *row);
    int DBModifyCmsUserByID(int id, const ClientUserRow *row);
    int DBGetCmsUserByNameAndPassword(const char *name, const char *password, ClientUserRow *out);
    int DBGetCmsUserIDByNameAndPassword(const char *name, const char *password);
    int DBGetNvrIDByIP(const char *address);
    int DBDeleteNvrInfoByNvrID(int id);
    int DBDeleteNvrChannelByID(int id);
    int DBGetCarouselIDByName(const char *name);
    int DBDeleteCarouselByID(int id);

    // The connection, for the layer's own statement helpers.
    CMySqlDatabase &Connection() { return m_Database; }

private:
    static void *CheckTableThreadEntry(void *self);
    void CheckTableThread();
    void CheckPass(char names[DB_TABLE_SLOTS][DB_TABLE_NAME_SIZE], int *countdown);
    bool SleepUnlessStopped(int ms);

    char m_szHost[256];
    std::atomic<bool> m_bOpen;
    CMySqlDatabase m_Database;
    DBConnectParams m_Params;
    std::atomic<bool> m_bRunning;
    cv_thread_t *m_pCheckThread;

    std::mutex m_WakeLock;
    std::condition_variable m_Wake;
    int m_nPassSleepMs;
    int m_nSlotSleepMs;
    std::atomic<int> m_nCheckPasses;
};

// The server's one database object.
extern CMySQLConfig g_DBConfig;

#endif
