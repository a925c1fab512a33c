// The client's access object for one database: g_DBConfig on its own
// "orvclient", and one object per server on that server's "orvserver". One
// connection, one method per statement, rows in the records of DBRecords.h.
//
// Result shapes: writes 0 / -1; adds that report the key return it or -1;
// single-row reads 0 with the record filled (NULL columns leave their fields
// alone) or -1; list reads append cv_malloc'ed rows to the caller's cv_ list
// (freed with cv_list_free) and give -1 with the list as it was; count reads
// the number or -1; id lookups the id or -1.
//
// Every read also tells, through its last argument when given, whether it found
// rows, found none, or failed: a caller that deletes what a read did not find
// must not do so on a failure. The Part's results stay as they are.
//
// Callers pass plain UTF-8; every text is escaped once by the connection, and a
// statement longer than its bound runs nowhere (-1). Server passwords
// (MNvrPassword, the setting MLoginPassword) are sealed on write and opened on
// read, so callers hold clear text.
#ifndef CLIENTCORE_CMYSQLCONFIG_H
#define CLIENTCORE_CMYSQLCONFIG_H

#include <atomic>
#include <string>

#include "CMySqlDatabase.h"
#include "CPasswordSeal.h"
#include "DBReadStatus.h"
#include "DBRecords.h"
#include "cv_common.h"

namespace clientcore {

class CMySQLConfig {
public:
    CMySQLConfig();
    virtual ~CMySQLConfig();
    CMySQLConfig(const CMySQLConfig &) = delete;
    CMySQLConfig &operator=(const CMySQLConfig &) = delete;

    // True when connected or already open; a failed Open may be called again.
    bool Open(const char *host, const char *database, const char *portText, const char *user, const char *password);
    bool IsOpen() const { return m_bOpened.load(); }
    void Close();
    // Host and port of the last Open.
    const char *Host() const { return m_szHost; }
    int Port() const { return m_nPort; }

    // A statement built by the caller, without rows.
    bool DBExecSql(const char *sql);
    // "select LAST_INSERT_ID()": the id, 0 for NULL, -1.
    int DBGetLastInsertID(DBReadStatus *status = nullptr);

    // Where sealed passwords get their key (tests; the user's key file by default).
    void SetPasswordSeal(const CPasswordSeal &seal) { m_Seal = seal; }

    // ---- settings, shared with the server program ------------------------------
    // value holds 256 bytes. A sealed setting (MLoginPassword) is read whole and
    // opened before it is cut to the buffer; one that cannot be opened gives an
    // empty value and the status CannotOpen.
    int DBGetParam(const char *name, char *value, DBReadStatus *status = nullptr);
    int DBGetParamInt(const char *name, int *value, DBReadStatus *status = nullptr);
    int DBSetParam(const char *name, const char *value);
    int DBSetParamInt(const char *name, int value);
    int DBSetParamInt(const char *name, const int *value);

    // ---- local database: servers and channels ---------------------------------
    int DBAddNvrInfo(const NvrRow *row);                                   // new MNvrID
    int DBGetNvrIDByIP(const char *address, DBReadStatus *status = nullptr);
    int DBGetNvrIDByIPandPort(const char *address, int port, DBReadStatus *status = nullptr);
    int DBGetNvrIDByIPandSqlPort(const char *address, int sqlPort, DBReadStatus *status = nullptr);
    int DBGetNvrInfoByNvrID(int id, NvrRow *row, DBReadStatus *status = nullptr);
    int DBModifyNvrInfoByNvrID(int id, const NvrRow *row);
    int DBGetAllNvrInfo(cv_list_t *list, DBReadStatus *status = nullptr);
    int DBDeleteNvrInfoByNvrID(int id);
    int DBAddNvrChannel(const NvrChannelRow *row);
    int DBGetNvrChannelIDByIpcIDandNvrID(int ipcId, int nvrId, DBReadStatus *status = nullptr);
    int DBDeleteNvrChannelByNvrID(int nvrId);
    int DBDeleteNvrChannelByID(int id);
    int DBGetNvrChannelByID(int id, NvrChannelRow *row, DBReadStatus *status = nullptr);
    int DBModifyNvrChannelByID(int id, const NvrChannelRow *row);
    int DBGetNvrChannelsByNvrID(int nvrId, cv_list_t *list, DBReadStatus *status = nullptr);
    int DBGetAllNvrChannel(cv_list_t *list, DBReadStatus *status = nullptr);
    int DBGetActiveNvrChannelCount(DBReadStatus *status = nullptr);
    int DBGetNvrChannelViewType(int id, DBReadStatus *status = nullptr);
    int DBModifyNvrChannelViewType(int id, int value);

    // ---- local database: groups, favourites, map positions --------------------
    int DBAddGroup(const NvrGroupRow *row);                                // new MNvrGroupID
    int DBGetAllGroup(int userId, cv_list_t *list, DBReadStatus *status = nullptr);
    // Every group's server list joined with ";"; -1 when there is none, or when
    // the whole text does not fit size bytes (never a cut list).
    int DBGetAllGroupNvrIdList(char *buffer, int size, DBReadStatus *status = nullptr);
    int DBGetGroupByID(int id, NvrGroupRow *row, DBReadStatus *status = nullptr);
    int DBDeleteGroupByID(int id);
    // Sets MNvrIdList of the group named row->MNvrGroupName; for a user id of 1
    // or more only that of the user row->MUserID. name is not used by the statement.
    int DBModifyGroupNvrIdListByName(const char *name, int userId, const NvrGroupRow *row);
    // Sets MNvrIdList of the group of that MNvrGroupID (two groups may share a name).
    int DBModifyGroupNvrIdListByID(int id, const char *list);
    int DBModifyGroupNameByID(int id, const char *name);
    int DBGetGroupIDByName(const char *name, DBReadStatus *status = nullptr);
    int DBGetGroupCount(DBReadStatus *status = nullptr);
    int DBAddFavorites(const FavoritesRow *row);                           // new MFavoritesID
    int DBGetFavoritesCount(DBReadStatus *status = nullptr);
    int DBGetFavoritesIDByName(const char *name, DBReadStatus *status = nullptr);
    int DBGetAllFavorites(int userId, cv_list_t *list, DBReadStatus *status = nullptr);
    int DBGetFavoritesByID(int id, FavoritesRow *row, DBReadStatus *status = nullptr);
    int DBModifyFavoritesByID(int id, const FavoritesRow *row);
    int DBDeleteFavoritesByID(int id, int userId);
    int DBAddFavoritesItem(const FavoritesItemRow *row);                   // new MItemID
    int DBGetFavoritesItemCount(int favoritesId, DBReadStatus *status = nullptr);
    int DBGetFavoritesItemsByFavoritesID(int favoritesId, cv_list_t *list, DBReadStatus *status = nullptr);
    int DBDeleteFavoritesItemByFavoritesID(int favoritesId);
    int DBDeleteFavoritesItemByID(int id);
    int DBDeleteFavoritesItemByChannelID(int channelId);
    // One statement over the server's channels: 0, or -1 when it failed.
    int DBDeleteFavoritesItemByNvrID(int nvrId);
    int DBAddNvrMapLocation(const NvrLocationRow *row);
    int DBModifyNvrMapLocationByNvrID(int nvrId, const NvrLocationRow *row);
    int DBGetNvrMapLocationsByGroupID(cv_list_t *list, cv_mutex_t *mutex, int *count, int groupId,
                                      DBReadStatus *status = nullptr);
    int DBGetNvrMapLocationByNvrID(int nvrId, NvrLocationRow *row, DBReadStatus *status = nullptr);
    int DBDeleteMapLocationByNvrID(int nvrId);
    // A server's place on one group's map (a server may stand on several).
    int DBGetNvrMapLocationByGroupAndNvr(int groupId, int nvrId, NvrLocationRow *row, DBReadStatus *status = nullptr);
    int DBModifyNvrMapLocationByGroupAndNvr(int groupId, int nvrId, const NvrLocationRow *row);
    int DBDeleteMapLocationByGroupAndNvr(int groupId, int nvrId);

    // ---- local database: monitors, carousels, imports, users, log -------------
    int DBGetMonitorByIndex(int index, MonitorRow *row, DBReadStatus *status = nullptr);
    int DBGetMonitorByType(int type, MonitorRow *row, DBReadStatus *status = nullptr);
    int DBGetMonitorByTypeAndIndex(int type, int index, MonitorRow *row, DBReadStatus *status = nullptr);
    int DBModifyMonitorByIndex(int index, const MonitorRow *row);
    int DBModifyMonitorByID(int id, const MonitorRow *row);
    int DBAddMonitor(const MonitorRow *row);
    int DBAddMonitorViewInfo(const MonitorViewRow *row);
    int DBGetMonitorViewChannelID(int monitorIndex, int viewIndex, DBReadStatus *status = nullptr);
    int DBDeleteMonitorViewInfoByIndex(int monitorIndex);
    // The new row's MMonitorViewID, -1 when it was not inserted.
    int DBAddMonitorViewInfoWithKey(const MonitorViewRow *row);
    int DBDeleteMonitorViewInfoByID(int id);
    // The monitor's rows older than the row firstKept (a save's new rows stay).
    int DBDeleteMonitorViewInfoBefore(int monitorIndex, int firstKept);
    int DBAddCarousel(const CarouselRow *row);
    int DBGetCarouselByID(int id, CarouselRow *row, DBReadStatus *status = nullptr);
    int DBModifyCarouselByID(int id, const CarouselRow *row);
    int DBGetAllCarousel(cv_list_t *list, DBReadStatus *status = nullptr);
    int DBGetCarouselIDByName(const char *name, DBReadStatus *status = nullptr);
    int DBDeleteCarouselByID(int id);
    int DBGetImportByID(int id, ImportRow *row, DBReadStatus *status = nullptr);
    int DBGetImportByDevID(int devId, ImportRow *row, DBReadStatus *status = nullptr);
    int DBGetAllImport(int userId, cv_list_t *list, DBReadStatus *status = nullptr);
    int DBModifyImportByID(const ImportRow *row);
    int DBDeleteImportByID(int id);
    int DBDeleteRecordFileByIpcID(int devId);
    // A backup's import: its qmimport row (MImportID made by the database),
    // its record rows in the client's own qmrecordfile (MFileID likewise),
    // and the removal of every qmimport row of one MDevID. 0 or -1 (the
    // import: its new MImportID or -1).
    int DBAddImport(const ImportRow *row);
    int DBAddRecordFile(const RecordFileDBInfo *row);
    int DBDeleteImportByDevID(int devId);
    int DBGetRecordFileAtTimeEx(const char *time, int devId, RecordFileDBInfo *row, DBReadStatus *status = nullptr);
    int DBGetRecordFileFromTime(const char *time, int devId, int minutes, RecordFileDBInfo *row,
                                DBReadStatus *status = nullptr);
    int DBGetAllCmsUserFromDB(cv_list_t *list, cv_mutex_t *mutex, int *count, DBReadStatus *status = nullptr);
    int DBGetCmsUserByID(int id, ClientUserRow *row, DBReadStatus *status = nullptr);
    int DBGetCmsUserByAuthority(int authority, ClientUserRow *row, DBReadStatus *status = nullptr);
    int DBAddCmsUser(const ClientUserRow *row);
    int DBModifyCmsUserByID(int id, const ClientUserRow *row);
    int DBAddLog(const LogInfo *row);
    int DBDeleteLogByID(int id);
    // Rows whose date and time, joined with a blank, lie from one text to the
    // other (both included), of one MLogType unless type is negative.
    int DBGetLogByTime(const char *from, const char *to, int type, cv_list_t *list, cv_mutex_t *mutex, int *count,
                       DBReadStatus *status = nullptr);

    // ---- a server's database -------------------------------------------------
    int DBGetIpcByID(int id, IpcDevInfo *row, DBReadStatus *status = nullptr);
    // Every column but the key (made by the database): the new MIPCID, or -1.
    int DBAddIpc(const IpcDevInfo *row);
    int DBGetAllIpc(cv_list_t *list, cv_mutex_t *mutex = nullptr, int *count = nullptr,
                    DBReadStatus *status = nullptr);
    int DBGetIpcByIPandOnvifPort(const char *address, int onvifPort, IpcDevInfo *row, DBReadStatus *status = nullptr);
    int DBModifyIpcByID(int id, const IpcDevInfo *row);
    int DBGetIpcByName(const char *name, int *found, DBReadStatus *status = nullptr);
    int DBGetIpcIDByIPandOnvifPort(const char *address, int onvifPort, int *found, DBReadStatus *status = nullptr);
    int DBGetIpcEnable(int id, DBReadStatus *status = nullptr);
    int DBGetIpcCount(DBReadStatus *status = nullptr);
    // 1 when qmipcinfo has a row of the camera and stream type, else 0.
    int DBGetIpcInfoIDByIpcIDandStream(int id, int streamType, DBReadStatus *status = nullptr);
    int DBGetScheduleCount(DBReadStatus *status = nullptr);
    int DBGetScheduleIDByName(const char *name, DBReadStatus *status = nullptr);
    // 0 when the camera and schedule are linked, -1 when not.
    int DBHasIpcSchedule(int ipcId, int scheduleId, DBReadStatus *status = nullptr);
    int DBDeleteIpcSchedule(int ipcId, int scheduleId);
    int DBGetTimeSlicesByScheduleIDandWeek(int scheduleId, int week, cv_list_t *list, cv_mutex_t *mutex, int *count,
                                           DBReadStatus *status = nullptr);
    int DBDeleteTimeSliceByScheduleID(int scheduleId, int week);
    int DBModifyMapLocationByIpcID(int ipcId, const IpcLocationInfo *position);
    int DBGetAllIpcMapLocation(cv_list_t *list, DBReadStatus *status = nullptr);
    int DBGetMapLocationByIpcID(int ipcId, IpcLocationInfo *row, DBReadStatus *status = nullptr);
    int DBAddIpcMapLocation(const IpcLocationInfo *row);
    int DBDeleteMapLocationByIpcID(int ipcId);
    // Every row of qmmap (the server's map picture).
    int DBClearMap();
    int DBGetRecordFileOfDay(int ipcId, const char *day, int type, cv_list_t *list, DBReadStatus *status = nullptr);
    int DBGetRecordFileByDateRange(int ipcId, const char *from, const char *to, int type, cv_list_t *list,
                                   DBReadStatus *status = nullptr);
    int DBGetRecordFileAtTime(int ipcId, const char *time, int type, RecordFileDBInfo *row,
                              DBReadStatus *status = nullptr);
    // The camera's recording that starts before the time and stops after it
    // (any type): an export's first or last file.
    int DBGetRecordFileCovering(int ipcId, const char *time, RecordFileDBInfo *row, DBReadStatus *status = nullptr);
    int DBGetUserByID(int id, UserInfo *row, DBReadStatus *status = nullptr);
    int DBGetUserByName(const char *name, UserInfo *row, DBReadStatus *status = nullptr);
    // 0 when a user of this name exists, -1 when not.
    int DBHasUserByName(const char *name, DBReadStatus *status = nullptr);
    int DBAddUser(const UserInfo *row);
    int DBModifyUserByID(int id, const UserInfo *row);
    int DBDeleteUserByID(int id);
    int DBGetAllUser(cv_list_t *list, cv_mutex_t *mutex, int *count, DBReadStatus *status = nullptr);
    int DBGetUserCount(DBReadStatus *status = nullptr);
    int DBGetMotionByIpcID(int ipcId, MotionInfo *row, DBReadStatus *status = nullptr);
    int DBModifyMotionByIpcID(int ipcId, const MotionInfo *row);
    int DBAddMotion(const MotionInfo *row);
    int DBAddOnvifCheck(const OnvifCheckInfo *row);
    // The same insert giving the new MCheckID (or -1), so that a page keeps
    // to the requests it made itself.
    int DBAddOnvifCheckWithKey(const OnvifCheckInfo *row);
    int DBGetOnvifCheckByID(int id, OnvifCheckInfo *row, DBReadStatus *status = nullptr);
    int DBDeleteOnvifCheckByID(int id);
    // A new[] array of the client's rows (freed with delete[]); -1 when none.
    int DBGetOnvifCheckByClientIP(OnvifCheckInfo **rows, const char *clientIp, int *count,
                                  DBReadStatus *status = nullptr);
    // The ONVIF-check counts are -1 when the client has no such row.
    int DBGetOnvifCheckCount(const char *clientIp, DBReadStatus *status = nullptr);
    int DBGetZeroResultOnvifCheckCount(const char *clientIp, DBReadStatus *status = nullptr);
    int DBHasOnvifCheck(const char *clientIp, DBReadStatus *status = nullptr);
    int DBDeleteOnvifCheckByClientIP(const char *clientIp);
    int DBDeleteAllOnvifSearch();
    // Network storage units (qmnetstorage), which only the server writes.
    int DBGetAllNasMap(cv_list_t *list, cv_mutex_t *mutex, int *count, DBReadStatus *status = nullptr);
    int DBGetNasMapByID(int id, NasMapInfo *row, DBReadStatus *status = nullptr);
    int DBGetNasMapByUnit(const char *unit, NasMapInfo *row, DBReadStatus *status = nullptr);
    // A unit of that path other than excludeId's (-1: any).
    int DBGetNasMapByPath(const char *path, NasMapInfo *row, int excludeId, DBReadStatus *status = nullptr);

    // The connection, for the statement files and tests.
    CMySqlDatabase &Connection() { return m_Database; }

private:
    bool SealPassword(const char *column, const char *clear, std::string *sealed);
    void OpenPassword(const char *column, const char *stored, char *field, size_t size, DBReadStatus *status);
    // Opens the password of a qmnvr row a read copies (dblayer::RowFill).
    static void FillNvrPassword(const CMySqlRecordset &rs, void *record, void *context);

    char m_szHost[256];
    int m_nPort;
    std::atomic<bool> m_bOpened;
    CMySqlDatabase m_Database;
    DBConnectParams m_Params;
    CPasswordSeal m_Seal;
};

} // namespace clientcore

#endif
