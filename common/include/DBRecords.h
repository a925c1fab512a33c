// The fixed row records of the server database "orvserver" and of the client's
// own database "orvclient": one plain structure per table, fields in column
// order, integers 32-bit signed, texts zero-terminated UTF-8 that hold at most
// one byte less than their array. Both programs carry rows only in these.
#ifndef DBRECORDS_H
#define DBRECORDS_H

// A recording path: 1024 characters of up to four bytes each, and the zero.
// Paths hold the camera's name twice, so they are kept whole, never cut.
#define DB_PATH_CHARS 1024
#define DB_PATH_SIZE (DB_PATH_CHARS * 4 + 1)

// qmipc: one camera.
struct IpcDevInfo {
    int MIPCID;
    char MIPCName[256];
    int MIPCType;          // 0 RTSP URLs only, 1 ONVIF, 2 the maker's own camera
    char MRTSPURL1[256];
    char MRTSPURL2[256];
    char MIPCIP[256];
    int MHttpPort;
    char MOnvifIP[256];
    int MOnvifPort;
    char MUserName[256];
    char MPassword[256];
    int MAlarmOn;
    int MAlarmFromIPC;
    int MRecordOn;
    char MRecordPath[256];
    int MIndex;            // number in the relay's stream names; -1 while renumbering
    int MEnable;
    int MStreamType;
    int MProtocol;         // 1: RTSP over TCP
    char MCompany[256];
    char MModel[256];
    char MNetMask[256];
    char MRemarks[256];
    int MIsConnected;
};

// qmipcinfo: one stream of a camera as the camera reports it.
struct IpcStreamInfo {
    int MInfoID;
    int MIPCID;
    int MStreamType;       // 0 main, 1 sub
    char MToken[256];
    char MCodec[256];
    char MResolution[1024];
    char MFrameRate[256];
    char MBitrate[256];
    int MBrightness;
    int MContrast;
    int MColorSaturation;
    int MSharpness;
    int MOSDTitleEnable;
    char MOSDTitleText[256];
    int MOSDTitlePos;
    int MOSDTimeEnable;
    int MOSDTimeType;
    int MOSDTimePos;
};

// qmschedule: a named schedule.
struct ScheduleInfo {
    int MScheduleID;
    char MScheduleName[256];
    char MRangeStart[256];
    char MRangeStop[256];
    int MEnable;
    int MAlarmOrRcd;       // 0 alarm (motion), 1 recording
    int MEventID;
};

// qmtimeslice: one period of a schedule.
struct TimeSliceInfo {
    int MSliceID;
    int MScheduleID;
    int MWeek;
    int MStartHour;
    int MStartMinute;
    int MStartSecond;
    int MStopHour;
    int MStopMinute;
    int MStopSecond;
};

// qmipcschedule: a camera linked to a schedule.
struct IpcScheduleInfo {
    int MID;
    int MScheduleID;
    int MIPCID;
};

// qmevent: what an alarm schedule reacts to and does.
struct EventInfo {
    int MEventID;
    int MTriggerValue;     // bits: 1 camera alarm input, 2 motion, 4 camera motion
    int MActionValue;      // bits: 1 snapshots, 2 record, 4 mail
};

// qmaction: the amounts of an event's action.
struct ActionInfo {
    int MActionID;
    int MEventID;
    int MActionGap;
    int MImageNum;
    int MFileDuration;
    int MFilePreSave;
};

// qmmotion: a camera's motion detection settings.
struct MotionInfo {
    int MMotionID;
    int MIPCID;
    char MBlock[1024];     // 32 x 24 grid, column by column, '0' for a cell that is off
    int MMotionGap;
    int MLevel;
    int MImageNum;
    int MFileDuration;
};

// qmalarm: per-camera alarm switches (written by the client only).
struct AlarmInfo {
    int MAlarmID;
    int MIPCID;
    int MSMTPOn;
    int MSMTPPOrF;
    int MMotionOn;
};

// qmsmtp: the alarm mail account (row 1).
struct SmtpInfo {
    int MSMTPID;
    char MSenderAddr[256];
    char MSenderPwd[256];
    char MSMTPServer[256];
    int MSMTPPort;
    char MMailTheme[256];
    char MMailBodyInfo[512];
    char MRecieverAddr[256];
    int MEncryType;        // 0 none, 1 TLS from the start, 2 STARTTLS
    int MAttachmentType;   // tens digit 1: pictures, units digit 1: video
};

// qmrecordfile: one video file or snapshot of the recording index.
struct RecordFileDBInfo {
    int MFileID;
    int MFileType;         // 0 snapshot, 1 video
    char MFileName[256];
    char MFilePath[DB_PATH_SIZE];   // drive form, single backslashes
    int MDuration;
    char MStartDate[256];  // 'YYYY-MM-DD HH:MM:SS'
    char MStopDate[256];
    int MIPCID;
    int MType;
};

// qmlog: one operation or alarm log entry.
struct LogInfo {
    int MLogID;
    int MLogType;          // 0 event, 1 alarm
    int MFun;
    int MObject;
    char MDetail[256];
    char MUsername[256];
    char MLogDate[256];    // 'YYYY-MM-DD'
    char MLogTime[256];    // 'HH:MM:SS'
};

// qmmailtosend: one queued alarm mail.
struct MailToSendInfo {
    int MMailID;
    char MAttachmentPath[DB_PATH_SIZE];
    int MDelete;           // 1 attach and delete, 0 attach and keep, -1 no file (a text)
};

// qmnetstorage: one network drive mapping.
struct NasMapInfo {
    int MNasID;
    char MUnit[256];
    int MMapped;
    char MMapPath[256];
    char MMapUserName[256];
    char MMapPassword[256];
};

// qmonvifcheck: a client's request to test a camera's ONVIF login.
struct OnvifCheckInfo {
    int MCheckID;
    char MClientIP[256];
    char MOnvifIP[256];
    int MOnvifPort;
    char MUsername[256];
    char MPassword[256];
    char MModel[256];
    int MCheckStatus;      // 0 waiting, 1 done
    int MCheckResult;      // 0 not tested, 1 login succeeded, -1 failed
};

// qmonvifsearch: one camera found by the last device search.
struct OnvifSearchInfo {
    int MOnvifID;
    char MOnvifIP[256];
    int MOnvifPort;
    char MModel[256];
    char MMac[256];
};

// qmuser: a user that may log in to this server.
struct UserInfo {
    int MUserID;
    char MUsername[256];
    char MPassword[256];
    int MAuthority;
    char MIPCIDList[1024]; // qmipc keys joined with ';'
};

// qmmaplocation: a camera icon on the e-map.
struct IpcLocationInfo {
    int MLocationID;
    int MIPCID;
    int MLStartX;
    int MLStartY;
};

// ---- the client's own database "orvclient" ---------------------------------
// Its qmlog rows are LogInfo, its qmrecordfile rows (imported recordings, MIPCID
// holding the imported set's MDevID) RecordFileDBInfo, its qmparam rows settings.

// qmuser of the client's own database "orvclient".
struct ClientUserRow {
    int MUserID;
    char MCmsName[256];
    char MCmsPassword[256];
    int MAuthority;
    int MViewNum;
    char MLastLoginTime[256];
    char MLastQuitTime[256];
    char MLoginTime[256];
    char MNvrIDList[256];
};

// qmnvr: one recording server the client connects to.
struct NvrRow {
    int MNvrID;
    char MNvrIP[256];          // address text or host name
    char MNvrName[256];
    int MNvrPort;              // the server's UDP port
    int MSqlPort;              // its database's TCP port
    int MRtspPort;
    char MNvrUser[256];
    char MNvrPassword[256];    // clear in the record, sealed in the column
    int MAuthority;
    int MStatus;               // 1 connected, -1 disconnected, 0 disabled
    int MDevType;
};

// qmnvrchannel: one camera of one server as the client shows it. The table's
// MViewType is read and written on its own.
struct NvrChannelRow {
    int MNvrChannelID;
    int MViewIndex;
    int MNvrIpcID;             // MIPCID in that server's qmipc
    char MNvrIpcIp[256];
    char MNvrIpcName[256];
    int MNvrID;
    int MAlarmType;
    int MStatus;               // 1 active
    int MStreamMode;
    int MAudio;
};

// qmgroup: a named set of servers of one client user.
struct NvrGroupRow {
    int MNvrGroupID;
    char MNvrGroupName[256];
    char MNvrIdList[256];      // MNvrID values joined with ';'
    int MUserID;
};

// qmfavorites: a saved layout.
struct FavoritesRow {
    int MFavoritesID;
    char MFavoritesName[256];
    int MViewNum;              // pane count
    int MUserID;
};

// qmfavoritesitem: one pane of a saved layout.
struct FavoritesItemRow {
    int MItemID;
    int MChannelID;            // an MNvrChannelID
    int MFavoritesID;
    int MViewIndex;
};

// qmmaplocation of the client: a server's icon on a group's map.
struct NvrLocationRow {
    int MLocationID;
    int MGroupID;
    int MNVRID;
    int MLStartX;
    int MLStartY;
};

// qmmonitor: the role and layout of one monitor.
struct MonitorRow {
    int MMonitorID;
    int MMonitorIndex;
    char MMonitorName[256];
    int MMonitorType;          // -1 main console, 0 not used, 1 live, 2 full screen, 3 alarm
    int MMonitorViewNum;
    int MAlarmViewNum;
};

// qmmonitorviewinfo: the channel in one pane of one extra monitor. The key is
// the table's own; inserts leave it alone.
struct MonitorViewRow {
    int MMonitorViewID;
    int MMonitorIndex;
    int MMonitorViewIndex;
    int MNvrChannelID;
};

// qmcarousel: a tour over channels.
struct CarouselRow {
    int MCarouselID;
    char MCarouselName[256];
    char MNvrIpcIDList[1024];  // channel ids of the tour
    int MInterval;
    int MIsDefault;
};

// qmimport: one set of recordings imported from a folder.
struct ImportRow {
    int MImportID;
    char MStartTime[256];
    char MEndTime[256];
    char MDevName[256];
    int MDevID;
    int MUserID;
    char MImpPath[256];
};

#endif
