// One reader per table: the columns of each table in order, each tied to its
// record field. Selects, inserts and updates name columns from these lists, and
// rows are read back through them by column name.
#include <stddef.h>

#include "DBLayer.h"

namespace dblayer {

// The spelling of the member becomes the column name, so renaming a record member also renames the
// column in the SQL. INT_FIELD(EventInfo, MEventID) gives {"MEventID", FIELD_INT,
// offsetof(EventInfo, MEventID), sizeof(int)}. The size is that of int and not of the member, so
// the member itself has to be an int. Because offsetof supplies the position, a list need not
// follow the member order of its struct.
#define INT_FIELD(R, f) {#f, FIELD_INT, offsetof(R, f), sizeof(int)}
// Here the size is taken from the member, which must be a char array held inside the record:
// char[64] gives 64, terminator included, while a char pointer would give only the size of the
// pointer. The null R pointer is not followed, because sizeof does not evaluate its operand.
// Enlarging an array in its record changes the size here with no edit to the list.
#define TEXT_FIELD(R, f) {#f, FIELD_TEXT, offsetof(R, f), sizeof(((R *)0)->f)}
// The column count is worked out at compile time: the three entries of kEventFields give 3, and an
// added entry is counted by itself. This works on a real array but not on a pointer to its
// entries, so each list is defined above its table. R must be the type named in the entries of
// that list, since the offsets and sizeof(R) have to describe the same record.
#define TABLE(name, R, fields) {name, fields, (int)(sizeof(fields) / sizeof(fields[0])), sizeof(R)}

// The widest list, with 24 columns. Adding a column takes three matching edits: a member in
// IpcDevInfo, an entry here and a column of that name in qmipc.
static const FieldDef kIpcFields[] = {
    INT_FIELD(IpcDevInfo, MIPCID),        TEXT_FIELD(IpcDevInfo, MIPCName),
    INT_FIELD(IpcDevInfo, MIPCType),      TEXT_FIELD(IpcDevInfo, MRTSPURL1),
    TEXT_FIELD(IpcDevInfo, MRTSPURL2),    TEXT_FIELD(IpcDevInfo, MIPCIP),
    INT_FIELD(IpcDevInfo, MHttpPort),     TEXT_FIELD(IpcDevInfo, MOnvifIP),
    INT_FIELD(IpcDevInfo, MOnvifPort),    TEXT_FIELD(IpcDevInfo, MUserName),
    TEXT_FIELD(IpcDevInfo, MPassword),    INT_FIELD(IpcDevInfo, MAlarmOn),
    INT_FIELD(IpcDevInfo, MAlarmFromIPC), INT_FIELD(IpcDevInfo, MRecordOn),
    TEXT_FIELD(IpcDevInfo, MRecordPath),  INT_FIELD(IpcDevInfo, MIndex),
    INT_FIELD(IpcDevInfo, MEnable),       INT_FIELD(IpcDevInfo, MStreamType),
    INT_FIELD(IpcDevInfo, MProtocol),     TEXT_FIELD(IpcDevInfo, MCompany),
    TEXT_FIELD(IpcDevInfo, MModel),       TEXT_FIELD(IpcDevInfo, MNetMask),
    TEXT_FIELD(IpcDevInfo, MRemarks),     INT_FIELD(IpcDevInfo, MIsConnected),
};
// A const at namespace scope is private to its source file by default, so other files can name
// this table and the ones below only through an extern declaration seen before the definition.
const TableDef kIpcTable = TABLE("qmipc", IpcDevInfo, kIpcFields);

// MIPCID and MStreamType are also columns of qmipc, so a join of the two tables has to qualify
// both names. MResolution, MFrameRate and MBitrate are text here, so they need parsing before any
// arithmetic.
static const FieldDef kIpcStreamFields[] = {
    INT_FIELD(IpcStreamInfo, MInfoID),         INT_FIELD(IpcStreamInfo, MIPCID),
    INT_FIELD(IpcStreamInfo, MStreamType),     TEXT_FIELD(IpcStreamInfo, MToken),
    TEXT_FIELD(IpcStreamInfo, MCodec),         TEXT_FIELD(IpcStreamInfo, MResolution),
    TEXT_FIELD(IpcStreamInfo, MFrameRate),     TEXT_FIELD(IpcStreamInfo, MBitrate),
    INT_FIELD(IpcStreamInfo, MBrightness),     INT_FIELD(IpcStreamInfo, MContrast),
    INT_FIELD(IpcStreamInfo, MColorSaturation), INT_FIELD(IpcStreamInfo, MSharpness),
    INT_FIELD(IpcStreamInfo, MOSDTitleEnable), TEXT_FIELD(IpcStreamInfo, MOSDTitleText),
    INT_FIELD(IpcStreamInfo, MOSDTitlePos),    INT_FIELD(IpcStreamInfo, MOSDTimeEnable),
    INT_FIELD(IpcStreamInfo, MOSDTimeType),    INT_FIELD(IpcStreamInfo, MOSDTimePos),
};
const TableDef kIpcStreamTable = TABLE("qmipcinfo", IpcStreamInfo, kIpcStreamFields);

// MRangeStart and MRangeStop are text, unlike the int hours, minutes and seconds of
// kTimeSliceFields, so bounds from the two lists cannot be compared until one side is converted.
static const FieldDef kScheduleFields[] = {
    INT_FIELD(ScheduleInfo, MScheduleID),  TEXT_FIELD(ScheduleInfo, MScheduleName),
    TEXT_FIELD(ScheduleInfo, MRangeStart), TEXT_FIELD(ScheduleInfo, MRangeStop),
    INT_FIELD(ScheduleInfo, MEnable),      INT_FIELD(ScheduleInfo, MAlarmOrRcd),
    INT_FIELD(ScheduleInfo, MEventID),
};
const TableDef kScheduleTable = TABLE("qmschedule", ScheduleInfo, kScheduleFields);

// Each end of a slice is spread over three int columns, so a comparison has to go hour, minute,
// second, or use one number: 8:30:00 is 8 * 3600 + 30 * 60 = 30600 seconds.
static const FieldDef kTimeSliceFields[] = {
    INT_FIELD(TimeSliceInfo, MSliceID),     INT_FIELD(TimeSliceInfo, MScheduleID),
    INT_FIELD(TimeSliceInfo, MWeek),        INT_FIELD(TimeSliceInfo, MStartHour),
    INT_FIELD(TimeSliceInfo, MStartMinute), INT_FIELD(TimeSliceInfo, MStartSecond),
    INT_FIELD(TimeSliceInfo, MStopHour),    INT_FIELD(TimeSliceInfo, MStopMinute),
    INT_FIELD(TimeSliceInfo, MStopSecond),
};
const TableDef kTimeSliceTable = TABLE("qmtimeslice", TimeSliceInfo, kTimeSliceFields);

// Apart from its own id, a row only pairs an MScheduleID with an MIPCID, which leaves room for one
// schedule on several devices and several schedules on one device.
static const FieldDef kIpcScheduleFields[] = {
    INT_FIELD(IpcScheduleInfo, MID),
    INT_FIELD(IpcScheduleInfo, MScheduleID),
    INT_FIELD(IpcScheduleInfo, MIPCID),
};
const TableDef kIpcScheduleTable = TABLE("qmipcschedule", IpcScheduleInfo, kIpcScheduleFields);

// MEventID is also a column in kScheduleFields and kActionFields, so a change to its name or type
// concerns three records.
static const FieldDef kEventFields[] = {
    INT_FIELD(EventInfo, MEventID),
    INT_FIELD(EventInfo, MTriggerValue),
    INT_FIELD(EventInfo, MActionValue),
};
const TableDef kEventTable = TABLE("qmevent", EventInfo, kEventFields);

static const FieldDef kActionFields[] = {
    INT_FIELD(ActionInfo, MActionID), INT_FIELD(ActionInfo, MEventID),
    INT_FIELD(ActionInfo, MActionGap), INT_FIELD(ActionInfo, MImageNum),
    INT_FIELD(ActionInfo, MFileDuration), INT_FIELD(ActionInfo, MFilePreSave),
};
const TableDef kActionTable = TABLE("qmaction", ActionInfo, kActionFields);

// MImageNum and MFileDuration also appear in kActionFields, but they belong to another record and
// table, so changing one leaves the other as it is.
static const FieldDef kMotionFields[] = {
    INT_FIELD(MotionInfo, MMotionID), INT_FIELD(MotionInfo, MIPCID),
    TEXT_FIELD(MotionInfo, MBlock),   INT_FIELD(MotionInfo, MMotionGap),
    INT_FIELD(MotionInfo, MLevel),    INT_FIELD(MotionInfo, MImageNum),
    INT_FIELD(MotionInfo, MFileDuration),
};
const TableDef kMotionTable = TABLE("qmmotion", MotionInfo, kMotionFields);

static const FieldDef kAlarmFields[] = {
    INT_FIELD(AlarmInfo, MAlarmID),  INT_FIELD(AlarmInfo, MIPCID),
    INT_FIELD(AlarmInfo, MSMTPOn),   INT_FIELD(AlarmInfo, MSMTPPOrF),
    INT_FIELD(AlarmInfo, MMotionOn),
};
const TableDef kAlarmTable = TABLE("qmalarm", AlarmInfo, kAlarmFields);

// MRecieverAddr is spelled this way in the record and therefore in the column name; respelling it
// means changing SmtpInfo, this entry and the database column together.
static const FieldDef kSmtpFields[] = {
    INT_FIELD(SmtpInfo, MSMTPID),        TEXT_FIELD(SmtpInfo, MSenderAddr),
    TEXT_FIELD(SmtpInfo, MSenderPwd),    TEXT_FIELD(SmtpInfo, MSMTPServer),
    INT_FIELD(SmtpInfo, MSMTPPort),      TEXT_FIELD(SmtpInfo, MMailTheme),
    TEXT_FIELD(SmtpInfo, MMailBodyInfo), TEXT_FIELD(SmtpInfo, MRecieverAddr),
    INT_FIELD(SmtpInfo, MEncryType),     INT_FIELD(SmtpInfo, MAttachmentType),
};
const TableDef kSmtpTable = TABLE("qmsmtp", SmtpInfo, kSmtpFields);

// MFileType and MType are two separate int columns, so code that fills the record has to set both.
static const FieldDef kRecordFileFields[] = {
    INT_FIELD(RecordFileDBInfo, MFileID),    INT_FIELD(RecordFileDBInfo, MFileType),
    TEXT_FIELD(RecordFileDBInfo, MFileName), TEXT_FIELD(RecordFileDBInfo, MFilePath),
    INT_FIELD(RecordFileDBInfo, MDuration),  TEXT_FIELD(RecordFileDBInfo, MStartDate),
    TEXT_FIELD(RecordFileDBInfo, MStopDate), INT_FIELD(RecordFileDBInfo, MIPCID),
    INT_FIELD(RecordFileDBInfo, MType),
};
const TableDef kRecordFileTable = TABLE("qmrecordfile", RecordFileDBInfo, kRecordFileFields);

// Date and time are two text columns, so sorting entries by time needs MLogDate first and MLogTime
// second.
static const FieldDef kLogFields[] = {
    INT_FIELD(LogInfo, MLogID),      INT_FIELD(LogInfo, MLogType),
    INT_FIELD(LogInfo, MFun),        INT_FIELD(LogInfo, MObject),
    TEXT_FIELD(LogInfo, MDetail),    TEXT_FIELD(LogInfo, MUsername),
    TEXT_FIELD(LogInfo, MLogDate),   TEXT_FIELD(LogInfo, MLogTime),
};
const TableDef kLogTable = TABLE("qmlog", LogInfo, kLogFields);

static const FieldDef kMailToSendFields[] = {
    INT_FIELD(MailToSendInfo, MMailID),
    TEXT_FIELD(MailToSendInfo, MAttachmentPath),
    INT_FIELD(MailToSendInfo, MDelete),
};
const TableDef kMailToSendTable = TABLE("qmmailtosend", MailToSendInfo, kMailToSendFields);

// Record and table names are independent: renaming the NasMapInfo struct leaves qmnetstorage
// alone, whereas renaming one of its members changes a column.
static const FieldDef kNasMapFields[] = {
    INT_FIELD(NasMapInfo, MNasID),          TEXT_FIELD(NasMapInfo, MUnit),
    INT_FIELD(NasMapInfo, MMapped),         TEXT_FIELD(NasMapInfo, MMapPath),
    TEXT_FIELD(NasMapInfo, MMapUserName),   TEXT_FIELD(NasMapInfo, MMapPassword),
};
const TableDef kNasMapTable = TABLE("qmnetstorage", NasMapInfo, kNasMapFields);

// The login column is MUsername here but MUserName in kIpcFields. Each follows its own record, so
// SQL text cannot be carried from one table to the other unchanged.
static const FieldDef kOnvifCheckFields[] = {
    INT_FIELD(OnvifCheckInfo, MCheckID),      TEXT_FIELD(OnvifCheckInfo, MClientIP),
    TEXT_FIELD(OnvifCheckInfo, MOnvifIP),     INT_FIELD(OnvifCheckInfo, MOnvifPort),
    TEXT_FIELD(OnvifCheckInfo, MUsername),    TEXT_FIELD(OnvifCheckInfo, MPassword),
    TEXT_FIELD(OnvifCheckInfo, MModel),       INT_FIELD(OnvifCheckInfo, MCheckStatus),
    INT_FIELD(OnvifCheckInfo, MCheckResult),
};
const TableDef kOnvifCheckTable = TABLE("qmonvifcheck", OnvifCheckInfo, kOnvifCheckFields);

static const FieldDef kOnvifSearchFields[] = {
    INT_FIELD(OnvifSearchInfo, MOnvifID),   TEXT_FIELD(OnvifSearchInfo, MOnvifIP),
    INT_FIELD(OnvifSearchInfo, MOnvifPort), TEXT_FIELD(OnvifSearchInfo, MModel),
    TEXT_FIELD(OnvifSearchInfo, MMac),
};
const TableDef kOnvifSearchTable = TABLE("qmonvifsearch", OnvifSearchInfo, kOnvifSearchFields);

// MIPCIDList keeps a whole list in one text column, so the size of its array in UserInfo limits
// how many ids fit.
static const FieldDef kUserFields[] = {
    INT_FIELD(UserInfo, MUserID),    TEXT_FIELD(UserInfo, MUsername),
    TEXT_FIELD(UserInfo, MPassword), INT_FIELD(UserInfo, MAuthority),
    TEXT_FIELD(UserInfo, MIPCIDList),
};
const TableDef kUserTable = TABLE("qmuser", UserInfo, kUserFields);

static const FieldDef kIpcLocationFields[] = {
    INT_FIELD(IpcLocationInfo, MLocationID), INT_FIELD(IpcLocationInfo, MIPCID),
    INT_FIELD(IpcLocationInfo, MLStartX),    INT_FIELD(IpcLocationInfo, MLStartY),
};
const TableDef kIpcLocationTable = TABLE("qmmaplocation", IpcLocationInfo, kIpcLocationFields);

static const FieldDef kClientUserFields[] = {
    INT_FIELD(ClientUserRow, MUserID),         TEXT_FIELD(ClientUserRow, MCmsName),
    TEXT_FIELD(ClientUserRow, MCmsPassword),   INT_FIELD(ClientUserRow, MAuthority),
    INT_FIELD(ClientUserRow, MViewNum),        TEXT_FIELD(ClientUserRow, MLastLoginTime),
    TEXT_FIELD(ClientUserRow, MLastQuitTime),  TEXT_FIELD(ClientUserRow, MLoginTime),
    TEXT_FIELD(ClientUserRow, MNvrIDList),
};
// Same table name as kUserTable, but only MUserID and MAuthority are in both lists. The two
// definitions are not interchangeable: choose the one whose columns the connected database has.
const TableDef kClientUserTable = TABLE("qmuser", ClientUserRow, kClientUserFields);

static const FieldDef kNvrFields[] = {
    INT_FIELD(NvrRow, MNvrID),        TEXT_FIELD(NvrRow, MNvrIP),       TEXT_FIELD(NvrRow, MNvrName),
    INT_FIELD(NvrRow, MNvrPort),      INT_FIELD(NvrRow, MSqlPort),      INT_FIELD(NvrRow, MRtspPort),
    TEXT_FIELD(NvrRow, MNvrUser),     TEXT_FIELD(NvrRow, MNvrPassword), INT_FIELD(NvrRow, MAuthority),
    INT_FIELD(NvrRow, MStatus),       INT_FIELD(NvrRow, MDevType),
};
const TableDef kNvrTable = TABLE("qmnvr", NvrRow, kNvrFields);

static const FieldDef kNvrChannelFields[] = {
    INT_FIELD(NvrChannelRow, MNvrChannelID), INT_FIELD(NvrChannelRow, MViewIndex),
    INT_FIELD(NvrChannelRow, MNvrIpcID),     TEXT_FIELD(NvrChannelRow, MNvrIpcIp),
    TEXT_FIELD(NvrChannelRow, MNvrIpcName),  INT_FIELD(NvrChannelRow, MNvrID),
    INT_FIELD(NvrChannelRow, MAlarmType),    INT_FIELD(NvrChannelRow, MStatus),
    INT_FIELD(NvrChannelRow, MStreamMode),   INT_FIELD(NvrChannelRow, MAudio),
};
const TableDef kNvrChannelTable = TABLE("qmnvrchannel", NvrChannelRow, kNvrChannelFields);

// The list column is MNvrIdList here and MNvrIDList in kClientUserFields; each spelling has to
// match its own record.
static const FieldDef kNvrGroupFields[] = {
    INT_FIELD(NvrGroupRow, MNvrGroupID), TEXT_FIELD(NvrGroupRow, MNvrGroupName),
    TEXT_FIELD(NvrGroupRow, MNvrIdList), INT_FIELD(NvrGroupRow, MUserID),
};
const TableDef kNvrGroupTable = TABLE("qmgroup", NvrGroupRow, kNvrGroupFields);

static const FieldDef kFavoritesFields[] = {
    INT_FIELD(FavoritesRow, MFavoritesID), TEXT_FIELD(FavoritesRow, MFavoritesName),
    INT_FIELD(FavoritesRow, MViewNum),     INT_FIELD(FavoritesRow, MUserID),
};
const TableDef kFavoritesTable = TABLE("qmfavorites", FavoritesRow, kFavoritesFields);

// MFavoritesID is also the id column of qmfavorites, so several items can point to one favourites
// row, told apart by MItemID.
static const FieldDef kFavoritesItemFields[] = {
    INT_FIELD(FavoritesItemRow, MItemID),      INT_FIELD(FavoritesItemRow, MChannelID),
    INT_FIELD(FavoritesItemRow, MFavoritesID), INT_FIELD(FavoritesItemRow, MViewIndex),
};
const TableDef kFavoritesItemTable = TABLE("qmfavoritesitem", FavoritesItemRow, kFavoritesItemFields);

static const FieldDef kNvrLocationFields[] = {
    INT_FIELD(NvrLocationRow, MLocationID), INT_FIELD(NvrLocationRow, MGroupID),
    INT_FIELD(NvrLocationRow, MNVRID),      INT_FIELD(NvrLocationRow, MLStartX),
    INT_FIELD(NvrLocationRow, MLStartY),
};
// Shares the table name with kIpcLocationTable. MLocationID, MLStartX and MLStartY are in both,
// but this one has MGroupID and MNVRID where the other has MIPCID, so the choice again depends on
// the database in use.
const TableDef kNvrLocationTable = TABLE("qmmaplocation", NvrLocationRow, kNvrLocationFields);

static const FieldDef kMonitorFields[] = {
    INT_FIELD(MonitorRow, MMonitorID),   INT_FIELD(MonitorRow, MMonitorIndex),
    TEXT_FIELD(MonitorRow, MMonitorName), INT_FIELD(MonitorRow, MMonitorType),
    INT_FIELD(MonitorRow, MMonitorViewNum), INT_FIELD(MonitorRow, MAlarmViewNum),
};
const TableDef kMonitorTable = TABLE("qmmonitor", MonitorRow, kMonitorFields);

// MMonitorIndex is the column shared with kMonitorFields; MMonitorID is not stored here, so the
// two tables meet on the index and not on the row id.
static const FieldDef kMonitorViewFields[] = {
    INT_FIELD(MonitorViewRow, MMonitorViewID),    INT_FIELD(MonitorViewRow, MMonitorIndex),
    INT_FIELD(MonitorViewRow, MMonitorViewIndex), INT_FIELD(MonitorViewRow, MNvrChannelID),
};
const TableDef kMonitorViewTable = TABLE("qmmonitorviewinfo", MonitorViewRow, kMonitorViewFields);

static const FieldDef kCarouselFields[] = {
    INT_FIELD(CarouselRow, MCarouselID),    TEXT_FIELD(CarouselRow, MCarouselName),
    TEXT_FIELD(CarouselRow, MNvrIpcIDList), INT_FIELD(CarouselRow, MInterval),
    INT_FIELD(CarouselRow, MIsDefault),
};
const TableDef kCarouselTable = TABLE("qmcarousel", CarouselRow, kCarouselFields);

static const FieldDef kImportFields[] = {
    INT_FIELD(ImportRow, MImportID), TEXT_FIELD(ImportRow, MStartTime), TEXT_FIELD(ImportRow, MEndTime),
    TEXT_FIELD(ImportRow, MDevName), INT_FIELD(ImportRow, MDevID),      INT_FIELD(ImportRow, MUserID),
    TEXT_FIELD(ImportRow, MImpPath),
};
const TableDef kImportTable = TABLE("qmimport", ImportRow, kImportFields);

} // namespace dblayer
