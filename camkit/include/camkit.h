/* camkit: the camera SDK for the maker's own cameras.
 *
 * Plain C functions over the cameras' HTTP CGI (vb.htm and admin.cgi). A caller
 * starts the library with Qm_Sdk_Init, logs in to a camera with Qm_Ipc_Login and
 * passes the handle it got to every other call. Calls return 0 or -1, a value or
 * -1, or 1 or 0 (the yes/no tests), and a failure may leave a code for
 * Qm_Sdk_GetLastError (CAMKIT_ERR_*). A successful call never clears the code.
 *
 * Every call blocks its caller for the whole exchange with the camera; each
 * request first checks that the camera's HTTP port takes a TCP connection
 * (at most 2 s, else CAMKIT_ERR_CONNECT). A request whose text would be longer
 * than CAMKIT_MAX_REQUEST characters is refused with -1 before anything is sent.
 *
 * Records keep their field order and natural alignment; text fields are
 * NUL-terminated UTF-8, and a reader copies at most their size less one
 * character. A reader leaves every field whose key the camera did not answer as
 * the caller set it.
 */
#ifndef CAMKIT_H
#define CAMKIT_H

#include <stdint.h>

#if defined(CAMKIT_BUILD)
#define CAMKIT_API __attribute__((visibility("default")))
#else
#define CAMKIT_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- last-error codes ---------------------------------------------------- */

#define CAMKIT_ERR_NOT_INITED 1     /* called before Qm_Sdk_Init or after Qm_Sdk_Destroy */
#define CAMKIT_ERR_SEARCH_BUSY 2    /* Qm_Sdk_SearchIpc while a search runs */
#define CAMKIT_ERR_UNAUTHORIZED 3   /* the camera answered with its 401 page or status */
#define CAMKIT_ERR_NO_LOGIN 4       /* the handle names no login */
#define CAMKIT_ERR_CONNECT 5        /* the camera's HTTP port took no connection within 2 s */
#define CAMKIT_ERR_LIVE_STATE 9     /* live play is not in the state the call needs, or the login has no camera yet */
#define CAMKIT_ERR_NO_PLAYER 10     /* the login plays no file */
#define CAMKIT_ERR_IMAGE 11         /* a firmware or kernel image does not fit the camera */
#define CAMKIT_ERR_NOT_FOUND 12     /* the camera answered with its 404 page or status */

/* Longest request text (the part after the CGI's "?", credentials included). */
#define CAMKIT_MAX_REQUEST 8192

/* ---- library and logins -------------------------------------------------- */

/* Starts the library: an empty login table and the live watchdog. 0, or -1. A
 * second call without Qm_Sdk_Destroy changes nothing and returns 0. */
CAMKIT_API int Qm_Sdk_Init(void);
/* Ends every login and stops the library's threads; nothing before Qm_Sdk_Init. */
CAMKIT_API void Qm_Sdk_Destroy(void);
/* The code of the most recent failure that left one (0 when none did). */
CAMKIT_API int Qm_Sdk_GetLastError(void);

/* ---- LAN search ---------------------------------------------------------- */

/* One camera found (292 bytes), valid during the callback only. */
typedef struct SearchDeviceInfo {
    char ip[64];                /* dotted address */
    int32_t port;               /* its device service port, 80 when it gives none */
    char mac[64];               /* "AA:BB:CC:DD:EE:FF" by ARP, empty when unknown */
    char name[128];             /* its ONVIF name scope */
    char model[32];             /* its ONVIF hardware scope */
} SearchDeviceInfo;

/* Called on the search thread for each camera of the maker's ("RE-Z" models);
 * the result is not used. */
typedef int (*SearchIpcCallBack)(const SearchDeviceInfo *info, void *user);

/* Starts a WS-Discovery search on a thread of the library's and returns at
 * once: Probes from every local IPv4 address, then answers until three receives
 * of 2 s came to nothing or 72 devices were counted. Every ONVIF video
 * transmitter counts; only the maker's models reach callback. -1 with
 * CAMKIT_ERR_SEARCH_BUSY while a search runs. Qm_Sdk_Destroy waits for a
 * running search. */
CAMKIT_API int Qm_Sdk_SearchIpc(SearchIpcCallBack callback, void *user);

/* Logs in to the camera at ip:port (its HTTP port) with one request. Returns a
 * handle of 1000 or more, or -1. A second login to the same ip text and port
 * returns the same handle with the new name, user and password; a failed login
 * frees that camera's earlier login too. reserved is not used. */
CAMKIT_API int Qm_Ipc_Login(const char *name, const char *ip, int port, const char *user, const char *password,
                            int reserved);
CAMKIT_API int Qm_Ipc_Logout(int handle);

/* ---- video streams ------------------------------------------------------- */

/* One encoder stream of the camera (48 bytes). The caller sets streamIndex (0
 * main, 1 sub, 2 third; any other value counts as main) and may set the rest; a
 * reader fills only the fields the camera answered. */
typedef struct VideoStreamConfig {
    uint8_t reserved0;
    uint8_t streamIndex;
    uint8_t enableSubStream;
    uint8_t enableThirdStream;
    uint8_t codec;              /* 0..3; 3 is H.265 */
    int32_t resolutionCode;     /* older firmware only */
    int32_t frameRate;          /* frames per second (the camera keeps this less one) */
    int32_t bitRate;
    uint8_t rateControl;        /* 1 = the camera's rate control 1, else 0 */
    int32_t profile;
    int32_t iFrameInterval;
    int32_t rtspPort;
    int32_t width;
    int32_t height;
    int32_t reserved1;
} VideoStreamConfig;

/* Newer firmware: resolutions through admin.cgi, the rest through vb.htm. The
 * writer clamps what the camera cannot take, and waits between the writes of an
 * Amba or Hisi camera (2 s after a resolution, 3 s or 5 s after a stream). */
CAMKIT_API int Qm_Ipc_GetVideoConfig(int handle, VideoStreamConfig *records, int count);
CAMKIT_API int Qm_Ipc_SetVideoConfig(int handle, const VideoStreamConfig *records, int count);
/* Older firmware with resolution codes; records 0 and 1 only, 1.5 s after each write. */
CAMKIT_API int Qm_Ipc_GetVideoConfig_ForOldVer(int handle, VideoStreamConfig *records, int count);
CAMKIT_API int Qm_Ipc_SetVideoConfig_ForOldVer(int handle, const VideoStreamConfig *records, int count);

/* ---- network, services, system ------------------------------------------- */

typedef struct NetworkConfig {
    uint8_t dhcp;
    char ip[32];
    char mask[32];
    char gateway[32];
    char dns[32];
    int32_t port;               /* HTTP port */
    char mac[24];
} NetworkConfig;

typedef struct WifiConfig {
    char ssid[64];
    uint8_t mode;
    uint8_t encrypt;            /* 1 WEP, 2..4 the WPA kinds */
    uint8_t wepAuthType;
    uint8_t wepKeyLength;
    uint8_t wepKeyFormat;
    uint8_t wepKeyIndex;        /* 0..3: which of wepKey is sent */
    char wepKey[4][32];
    uint8_t wpaPairwise;
    char wpaKey[64];
    uint8_t wpsEnable;
    char wpsPinCode[32];
    int32_t wpsConnType;
    char wpsRouteSsid[64];
    char wpsRoutePin[32];
    uint8_t dhcp;
    char ip[32];
    char mask[32];
    char gateway[32];
    char dns[32];
} WifiConfig;

typedef struct DdnsConfig {
    uint8_t enable;
    char provider[64];
    char user[32];
    char password[32];
    char hash[128];
    char host[128];
    char url[128];
    uint8_t planetEnable;
    uint8_t planetEasyMode;
    char mac[32];
} DdnsConfig;

typedef struct SmtpConfig {
    char user[32];
    char sender[256];
    char password[64];
    char server[32];
    int32_t port;
    char recipient[256];
    int32_t security;           /* Amba/Hisi: bit 1 SSL, bit 0 TLS; TI: the camera's smtpauth */
} SmtpConfig;

typedef struct FtpConfig {
    char server[64];
    int32_t port;
    char user[192];
    char password[32];
    char path[192];
} FtpConfig;

typedef struct UpnpPortMapping {
    uint8_t enable;
    char name[64];
    uint8_t type;
    int32_t upnpHttpPort;
    int32_t httpPort;
    uint8_t httpStatus;
    int32_t upnpRtspPort;
    int32_t rtspPort;
    uint8_t rtspStatus;
} UpnpPortMapping;

typedef struct PortConfig {
    int32_t httpPort;
    int32_t onvifPort;
    int32_t mainRtspPort;
    int32_t subRtspPort;
} PortConfig;

typedef struct DateTimeConfig {
    int8_t mode;                /* 1 network time; 0 and 2 set date and time; others zone and daylight only */
    char date[16];              /* three parts joined by "/" */
    char time[16];
    uint8_t daylight;
    char ntpServer[64];
    int32_t zoneIndex;          /* 0..117, a row of the time-zone table */
} DateTimeConfig;

typedef struct CameraSystemInfo {
    char title[32];
    char productModel[16];
    char oemModel[16];
    char softVersion[16];
    char deviceVersion[16];
} CameraSystemInfo;

typedef struct CameraUser {
    char name[32];
    char password[16];
    uint8_t authority;
} CameraUser;

#pragma pack(push, 1)
typedef struct CameraUserEntry {
    char name[48];              /* read up to 31 characters */
    uint8_t authority;
} CameraUserEntry;

typedef struct CameraUserList {
    CameraUserEntry users[10];
} CameraUserList;
#pragma pack(pop)

CAMKIT_API int Qm_Ipc_GetNetwork(int handle, NetworkConfig *config);
/* A static address other than the login's, or any DHCP change, ends the login
 * (the caller logs in again at the new address) and returns 0. */
CAMKIT_API int Qm_Ipc_SetNetwork(int handle, const NetworkConfig *config);
CAMKIT_API int Qm_Ipc_SearchWifiList(int handle, void *list);
CAMKIT_API int Qm_Ipc_GetWifiInfo(int handle, WifiConfig *config);
CAMKIT_API int Qm_Ipc_SetWifiInfo(int handle, const WifiConfig *config);
CAMKIT_API int Qm_Ipc_GetDDNS(int handle, DdnsConfig *config);
/* Rewrites config->provider to the name the camera takes before sending. */
CAMKIT_API int Qm_Ipc_SetDDNS(int handle, DdnsConfig *config);
CAMKIT_API int Qm_Ipc_GetSMTP(int handle, SmtpConfig *config);
CAMKIT_API int Qm_Ipc_SetSMTP(int handle, const SmtpConfig *config);
/* 0 when the camera confirmed its test mail, 1 when it answered otherwise, -1. */
CAMKIT_API int Qm_Ipc_TestSMTP(int handle);
CAMKIT_API int Qm_Ipc_GetFTP(int handle, FtpConfig *config);
CAMKIT_API int Qm_Ipc_SetFTP(int handle, const FtpConfig *config);
/* The camera's UPnP value; 0 also on every failure. */
CAMKIT_API int Qm_Ipc_IsUpnpEnable(int handle);
CAMKIT_API int Qm_Ipc_SetUpnpEnable(int handle, int on);
CAMKIT_API int Qm_Ipc_GetUpnpPortMapping(int handle, UpnpPortMapping *mapping);
CAMKIT_API int Qm_Ipc_SetUpnpPortMapping(int handle, const UpnpPortMapping *mapping);
CAMKIT_API int Qm_Ipc_GetPortInfo(int handle, PortConfig *ports);
CAMKIT_API int Qm_Ipc_SetPortInfo(int handle, const PortConfig *ports);
CAMKIT_API int Qm_Ipc_GetSystemDate(int handle, DateTimeConfig *config);
CAMKIT_API int Qm_Ipc_SetSystemDate(int handle, const DateTimeConfig *config);
CAMKIT_API int Qm_Ipc_SetDeviceName(int handle, const char *title);
CAMKIT_API int Qm_Ipc_GetSystemInfo(int handle, CameraSystemInfo *info);
CAMKIT_API int Qm_Ipc_RebootSystem(int handle);
CAMKIT_API int Qm_Ipc_RestoreSystem(int handle);
/* The authority of the camera user of that name, or -1. */
CAMKIT_API int Qm_Ipc_GetUserType(int handle, const char *name);
CAMKIT_API int Qm_Ipc_AddUser(int handle, const CameraUser *user);
CAMKIT_API int Qm_Ipc_DeleteUser(int handle, const char *name);
CAMKIT_API int Qm_Ipc_ModifyPassword(int handle, const char *name, const char *newPassword);
CAMKIT_API int Qm_Ipc_GetAllUser(int handle, CameraUserList *list);
CAMKIT_API int Qm_IpcClient_GetMaxConnectionLimit(int handle, int *limit);
CAMKIT_API int Qm_IpcClient_SetMaxConnectionLimit(int handle, int limit);
CAMKIT_API int Qm_IpcClient_GetCurrentConnectionNum(int handle, int *count);

/* ---- picture, audio, PTZ ------------------------------------------------- */

typedef struct OsdBlock {
    int32_t present;            /* Amba/Hisi writer: the block is sent when non-zero */
    uint8_t textEnable;
    uint8_t dateEnable;
    char text[96];
    uint8_t textPosition;
    uint8_t datePosition;
    uint8_t dateFormat;
} OsdBlock;

/* Main, sub and third stream; TI cameras and the _ForOldVer pair use the first. */
typedef struct OsdConfig {
    OsdBlock streams[3];
} OsdConfig;

typedef struct AudioConfig {
    uint8_t enable;
    uint8_t mode;
    int32_t inVolume;
    int32_t alarmLevel;
    int32_t outVolume;
    uint8_t speex;
    int32_t encoding;
    int32_t sampleRate;
    int32_t reserved;
    int32_t fullForm;           /* the writer sends every key when non-zero */
    int32_t agc;
} AudioConfig;

typedef struct ImagingConfig {
    uint8_t blc;
    uint8_t backlight;
    int32_t mainsFrequency;     /* 50 or 60 */
    uint8_t colorKiller;
    int32_t modeStartHour;
    int32_t modeStartMinute;
    int32_t reserved0;
    int32_t modeStopHour;
    int32_t modeStopMinute;
    int32_t reserved1;
    uint8_t localDisplay;
    uint8_t mirror;
    uint8_t noiseFilter;
    uint8_t temporalNoiseFilter;
    uint8_t wdrEnable;
    uint8_t wdrLevel;
    uint8_t lightType;
    uint8_t exposeLevel;
    uint8_t exposeTime;
} ImagingConfig;

/* 0..100 each; the camera keeps 0..255. */
typedef struct ImagingLevels {
    int32_t brightness;
    int32_t contrast;
    int32_t saturation;
    int32_t sharpness;
    int32_t noiseLevel;
} ImagingLevels;

typedef struct PtzConfig {
    uint8_t protocol;
    int32_t baudRate;           /* 2400, 4800, 9600 or 19200 */
} PtzConfig;

CAMKIT_API int Qm_Ipc_GetOSD(int handle, OsdConfig *config);
CAMKIT_API int Qm_Ipc_SetOSD(int handle, const OsdConfig *config);
CAMKIT_API int Qm_Ipc_GetOSD_ForOldVer(int handle, OsdConfig *config);
CAMKIT_API int Qm_Ipc_SetOSD_ForOldVer(int handle, const OsdConfig *config);
CAMKIT_API int Qm_Ipc_GetAudioConfig(int handle, AudioConfig *config);
CAMKIT_API int Qm_Ipc_SetAudioConfig(int handle, const AudioConfig *config);
CAMKIT_API int Qm_Ipc_GetImagingConfig(int handle, ImagingConfig *config);
/* On a TI camera config->mirror is first capped at 3. */
CAMKIT_API int Qm_Ipc_SetImagingConfig(int handle, ImagingConfig *config);
CAMKIT_API int Qm_Ipc_GetImagingSettings(int handle, ImagingLevels *levels);
CAMKIT_API int Qm_Ipc_SetImagingSettings(int handle, const ImagingLevels *levels);
CAMKIT_API int Qm_Ipc_GetPTZ(int handle, PtzConfig *config);
CAMKIT_API int Qm_Ipc_SetPTZ(int handle, const PtzConfig *config);
CAMKIT_API int Qm_Ipc_GetPTZZoom(int handle, int *zoom);
CAMKIT_API int Qm_Ipc_SetPTZZoom(int handle, int zoom);
/* command: 0 up, 1 down, 2 left, 3 right, 4 up-left, 5 up-right, 6 down-left,
 * 7 down-right, 8 auto, 9 stop, 10 zoom in, 11 zoom out, 12 focus in, 13 focus
 * out, 14 iris in, 15 iris out, 16 light off, 17 light on, 18 brush off, 19
 * brush on, 20 auto focus, 21 set preset, 22 go to preset, 23 clear preset; any
 * other stops. speed -1 sends no speed. */
CAMKIT_API int Qm_Ipc_PTZControl(int handle, int command, int preset, const char *presetName, int speed);
/* The camera's interface bits (0x01 SD, 0x02 audio, 0x04 alarm, 0x08 BNC, 0x10 PTZ), or -1. */
CAMKIT_API int Qm_Ipc_GetAllChipInterface(int handle);
CAMKIT_API int Qm_Ipc_HasSDInterface(int handle);
CAMKIT_API int Qm_Ipc_HasAudioInterface(int handle);
CAMKIT_API int Qm_Ipc_HasAlarmInterface(int handle);
CAMKIT_API int Qm_Ipc_HasBNCInterface(int handle);
CAMKIT_API int Qm_Ipc_HasPTZInterface(int handle);
/* 1 or 0; -1 when not initialised or the handle names no login. */
CAMKIT_API int QM_Ipc_HasHighFrameInterface(int handle);
CAMKIT_API int Qm_Ipc_IsMini(int handle);
CAMKIT_API int Qm_Ipc_IsCube(int handle);

/* ---- events, schedules, storage ------------------------------------------ */

typedef struct ScheduleTime {
    int32_t hour;
    int32_t minute;
    int32_t second;             /* neither read nor written */
} ScheduleTime;

/* One weekday (100 bytes): four periods. Read back, weekday is the camera's
 * digit with Sunday (0) as 7; written, the day's position in its array. */
typedef struct DaySchedule {
    uint8_t enable;
    uint8_t weekday;
    ScheduleTime start[4];
    ScheduleTime end[4];
} DaySchedule;

/* kind: 0 recording to SD, 1 NAS recording, 2 and 5 motion, 3 audio alarm,
 * 4 digital input, 6 PIR, 7 snapshots (704 bytes). */
typedef struct WeekSchedule {
    uint8_t kind;
    DaySchedule days[7];
} WeekSchedule;

typedef struct MotionConfig {
    uint8_t enable;
    uint8_t sensitivity;
    int32_t reserved;
    DaySchedule days[7];
    char map[300];              /* the camera's motion map text */
} MotionConfig;

/* One alarm kind's settings and actions. TI cameras keep one set; Amba and Hisi
 * cameras one per alarmKind (0 motion, 1 network lost, 2 audio, 3 digital input,
 * 4 tamper, 5 PIR, 6 IP conflict). motion and schedule may be NULL. */
typedef struct AlarmConfig {
    uint8_t alarmEnable;
    MotionConfig *motion;
    uint8_t netLost;
    uint8_t audioAlarm;
    uint8_t diEnable;
    uint8_t duration;
    uint8_t pirEnable;
    uint8_t tamperEnable;
    uint8_t ipConflict;
    uint8_t diState;
    uint8_t diCurrent;
    WeekSchedule *schedule;
    uint8_t ftpEnable;
    uint8_t smtpEnable;
    uint8_t localStorage;
    uint8_t doEnable;
    uint8_t audioPlay;
    uint8_t audioFile;
    uint8_t sipPhone;
    uint8_t notifyEnable;
    uint8_t nasStorage;
    uint8_t nasFileFormat;
    uint8_t ftpFileFormat;
    uint8_t attachmentFormat;
    uint8_t sdFileFormat;
    uint8_t doState;
    uint8_t doCurrent;
    uint8_t buzzer;
    char notifyUser[32];
    char notifyPassword[32];
    char notifyUrl[1024];
    uint8_t alarmDuration;
    uint8_t aviDuration;
    uint8_t preRecordTime;
    uint8_t smtpAttach;
    int32_t snapInterval;
    uint8_t snapUnit;
    uint8_t jpegStream;
    uint8_t alarmKind;
} AlarmConfig;

typedef struct PrivacyMaskArea {
    uint8_t enable;
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
    uint8_t type;
} PrivacyMaskArea;

typedef struct PrivacyMaskSet {
    uint8_t enable;
    PrivacyMaskArea areas[4];
} PrivacyMaskSet;

typedef struct RecordConfig {
    int32_t storageType;        /* 0 NAS, 1 SD */
    int32_t sdFileMaxSize;
    int32_t sdFrameType;
    int32_t nasFileMaxSize;
    int32_t nasFrameType;
} RecordConfig;

typedef struct SdCardInfo {
    uint8_t inserted;
    int32_t totalSize;
    int32_t freeSize;
} SdCardInfo;

CAMKIT_API int Qm_Ipc_GetMotionConifg(int handle, MotionConfig *config);
CAMKIT_API int Qm_Ipc_SetMotionConifg(int handle, const MotionConfig *config);
CAMKIT_API int Qm_Ipc_GetAlarmConfig(int handle, AlarmConfig *config);
CAMKIT_API int Qm_Ipc_SetAlarmConfig(int handle, const AlarmConfig *config);
/* Accepted and not stored: the camera's alarms are not reported through it. */
CAMKIT_API int Qm_Ipc_SetAlarmCallBack(int handle, void *callback, void *user);
CAMKIT_API int Qm_Ipc_GetSchedule(int handle, WeekSchedule *schedule);
CAMKIT_API int Qm_Ipc_SetSchedule(int handle, const WeekSchedule *schedule);
CAMKIT_API int Qm_Ipc_GetPrivacyMask(int handle, PrivacyMaskSet *masks);
CAMKIT_API int Qm_Ipc_SetPrivacyMask(int handle, const PrivacyMaskSet *masks);
/* index 0..3: masks 1 to 4 */
CAMKIT_API int Qm_Ipc_GetPrivacyMaskConfig(int handle, int index, PrivacyMaskArea *area);
CAMKIT_API int Qm_Ipc_SetPrivacyMaskConfig(int handle, int index, const PrivacyMaskArea *area);
CAMKIT_API int Qm_Ipc_GetRecordConfig(int handle, RecordConfig *config);
CAMKIT_API int Qm_Ipc_SetRecordConfig(int handle, const RecordConfig *config);
CAMKIT_API int Qm_Ipc_GetSdCardInfo(int handle, SdCardInfo *info);
CAMKIT_API int Qm_Ipc_MountSdCard(int handle);
CAMKIT_API int Qm_Ipc_UnMountSdCard(int handle);
CAMKIT_API int Qm_Ipc_FormatSdCard(int handle);
/* The camera's own playback of its SD recordings; time texts are the camera's. */
CAMKIT_API int Qm_Ipc_GetPlaybackPageCnt(int handle, const char *startTime, const char *endTime);
CAMKIT_API int Qm_Ipc_GetPlaybackFilename(int handle, int page, const char *startTime, const char *endTime, char *out,
                                          int outSize);
CAMKIT_API int Qm_Ipc_GetPlaybackFileInfo(int handle, const char *time, char *out, int outSize);
CAMKIT_API int Qm_Ipc_GetPlaybackTime(int handle, char *out, int outSize);
CAMKIT_API int Qm_Ipc_StopPlayback(int handle);
CAMKIT_API int Qm_Ipc_PausePlayback(int handle);
CAMKIT_API int Qm_Ipc_ResumePlayback(int handle);
CAMKIT_API int Qm_Ipc_ChangePlaybackSpeed(int handle, int speed);

/* ---- uploads and downloads ----------------------------------------------- */

/* Uploads send the file (1 byte to 100 MiB) as one multipart part; each socket
 * step may take 60 s and the camera's answer 180 s. A download writes a
 * temporary file beside path and renames it over path only when the whole body
 * came; on any failure the earlier file at path stays as it was. */
CAMKIT_API int Qm_Ipc_UploadOemConfigFile(int handle, const char *path);
CAMKIT_API int Qm_Ipc_UploadConfigFile(int handle, const char *path);
CAMKIT_API int Qm_Ipc_UploadFileToSdCard(int handle, const char *path);
/* The image's name must hold "KImage_" and fit the camera (else CAMKIT_ERR_IMAGE). */
CAMKIT_API int Qm_Ipc_UpdateKernal(int handle, const char *path);
/* The image's name must hold "QMFImage_" and fit the camera (else CAMKIT_ERR_IMAGE). */
CAMKIT_API int Qm_Ipc_UpdateFirmware(int handle, const char *path, int restoreDefaults);
CAMKIT_API int Qm_Ipc_EraseOemConfig(int handle);
CAMKIT_API int Qm_Ipc_DownloadLog(int handle, const char *path);
CAMKIT_API int Qm_Ipc_DownloadCfg(int handle, const char *path);
/* byPath != 0: the camera's file at name; else the SD card's file of that name. */
CAMKIT_API int Qm_Ipc_DownloadCustom(int handle, const char *path, int byPath, const char *name);

/* ---- live video, local recording and playback ---------------------------- */

/* Where a picture is drawn: a display sink of the program's own (the C++ class
 * of common/include/DisplaySink.h), or NULL. */
#ifdef __cplusplus
class CDisplaySink;
#else
typedef struct CDisplaySink CDisplaySink;
#endif

typedef struct LiveOptions {
    uint8_t rtspOverTcp;        /* 1: RTSP over TCP */
    uint8_t noDecode;           /* 1: the sub stream decodes when the camera has one */
    CDisplaySink *window;       /* draws the live picture, or NULL */
} LiveOptions;

/* kind 0: data is a decoded picture of width x height, BGR24 stored bottom row
 * first, and length is width * height * 3; kind 1: data is 16-bit PCM audio of
 * length samples, width and height 0. Called on the media library's decoder
 * threads, valid during the call only; it holds up decoding while it runs and
 * must not call the live or playback functions of its own handle. */
typedef void (*LiveDataCallBack)(int handle, int kind, void *data, int length, int width, int height, void *user);

/* Local time. */
typedef struct FindTime {
    int32_t year;
    int32_t month;
    int32_t day;
    int32_t hour;
    int32_t minute;
    int32_t second;
} FindTime;

/* One recording found by Qm_IpcClient_FindFiles (164 bytes on 32-bit builds). */
typedef struct RecordFileEntry {
    char path[128];
    int32_t year;
    int32_t month;
    int32_t day;
    int32_t hour;
    int32_t minute;
    int32_t second;
    int32_t length;             /* seconds */
    int32_t type;               /* 1 manual, 2 motion, 4 schedule */
    struct RecordFileEntry *next;
} RecordFileEntry;

typedef struct MotionSettings {
    uint8_t level;
    int32_t spaceTime;
    char map[768];              /* one '0' or '1' per cell */
    uint8_t saveType;           /* 0 nothing, 1 record, 2 snapshots, 3 both */
    int32_t snapshotCount;      /* at most 5 are taken */
    int32_t recordSeconds;      /* at most 1800 */
} MotionSettings;

typedef struct MotionPeriod {
    uint8_t weekday;            /* 0 Sunday .. 6 Saturday; above 6 counts as 6 */
    int32_t startHour;
    int32_t startMinute;
    int32_t endHour;
    int32_t endMinute;
} MotionPeriod;

/* Turns live play on: the library's watchdog opens the camera's stream within
 * about 500 ms (and reopens it every 500 ms while it is down) as
 * "rtsp://user:password@ip:port" with the camera's main RTSP port, and hands
 * every picture and audio block to callback (may be NULL) with user. */
CAMKIT_API int Qm_IpcClient_LivePlay(int handle, const LiveOptions *options, LiveDataCallBack callback, void *user);
/* 1; also 1, with CAMKIT_ERR_LIVE_STATE, when live play was off. Once it has
 * returned the callback is called no more. 0 on failure. */
CAMKIT_API int Qm_IpcClient_StopLivePlay(int handle);
/* Only while live play is off (else -1 with CAMKIT_ERR_LIVE_STATE). */
CAMKIT_API int Qm_IpcClient_SetLiveDataCallBack(int handle, LiveDataCallBack callback, void *user);
/* "rtsp://ip:port/main" (stream 0) or "rtsp://ip:port/sub", at most outSize - 1 characters. */
CAMKIT_API int Qm_IpcClient_GetRtspUrl(int handle, uint8_t stream, char *out, int outSize);
/* Recordings and snapshots go below dir/ORV/<name>+<handle> (dir a '/' folder);
 * needs the camera live play made. */
CAMKIT_API int Qm_IpcClient_SetSaveDir(int handle, const char *dir);
/* Starts a manual recording ("<name>+<handle>_<start>_1_<length>.avi" once
 * stopped); dir, when not empty, becomes the save folder first. */
CAMKIT_API int Qm_IpcClient_SaveLiveData(int handle, const char *dir);
/* 1, or 0 when the login has no camera. */
CAMKIT_API int Qm_IpcClient_StopSaveLiveData(int handle);
/* One JPEG snapshot of the next picture, while live play is on; out gets the
 * path it is written to. */
CAMKIT_API int Qm_IpcClient_CaptureImage(int handle, char *out, int outSize, const char *dir);
/* Checks the handle only: the playback callback is given to Qm_IpcClient_PlayBack. */
CAMKIT_API int Qm_IpcClient_SetPlayDataCallBack(int handle, LiveDataCallBack callback, void *user);
/* Plays a local file (a recording of the library's, or any file the media
 * library opens), replacing the login's earlier playback; pictures reach
 * callback as with live play (BGR24 bottom-up, length width * height * 3). -1
 * when the file does not open. */
CAMKIT_API int Qm_IpcClient_PlayBack(int handle, const char *path, CDisplaySink *window, LiveDataCallBack callback,
                                     void *user);
/* These and the playback controls below fail with CAMKIT_ERR_NO_PLAYER when the
 * login plays no file (1 / 0 results: 0). */
CAMKIT_API int Qm_IpcClient_StopPlayBack(int handle);
CAMKIT_API int Qm_IpcClient_PlayBackPause(int handle);
CAMKIT_API int Qm_IpcClient_PlayBackResume(int handle);
/* type 1: faster, value 0..4 is normal, 2x, 4x, 8x, 16x; type 2: slower, value
 * 0..4 is normal, 1/2, 1/4, 1/8, 1/16; a value outside 0..4 changes nothing; any
 * other type is normal speed. 0. */
CAMKIT_API int Qm_IpcClient_PlayBackControl(int handle, int type, int value);
/* Seconds from the file's start. */
CAMKIT_API int Qm_IpcClient_GetCurrentTime(int handle);
CAMKIT_API int Qm_IpcClient_GetFileDuration(int handle);
CAMKIT_API int Qm_IpcClient_SeekPlayTime(int handle, int seconds);
/* 1 when the file has played to its end, 0 while it plays, -1. */
CAMKIT_API int Qm_IpcClient_IsPlayFinished(int handle);
/* The finished recordings of the login's camera name below dir/ORV (every
 * handle's folder of that name) that started between start and end (both
 * included), of recordType (0 every type; 3 counts as 4). The first goes into
 * head, the rest into entries chained from it that Qm_IpcClient_DestroyFindFiles
 * frees, by start time. 0, also when none was found (head untouched); -1 when
 * the camera has no folder below dir. */
CAMKIT_API int Qm_IpcClient_FindFiles(int handle, const char *dir, int recordType, const FindTime *start,
                                      const FindTime *end, RecordFileEntry *head);
/* Frees every entry chained after head (not head itself). 0. */
CAMKIT_API int Qm_IpcClient_DestroyFindFiles(RecordFileEntry *head);
/* The local motion detector of the login's camera (made by the first live
 * play; before it -1 with CAMKIT_ERR_LIVE_STATE). cells: 768 values of 0 or 1. */
CAMKIT_API int Qm_IpcClient_DrawGrid(int handle, int reserved, const uint8_t *cells);
CAMKIT_API int Qm_IpcClient_SetMotionSettings(int handle, const MotionSettings *settings);
CAMKIT_API int Qm_IpcClient_AddMotionSchedule(int handle, const MotionPeriod *period);
CAMKIT_API int Qm_IpcClient_AddAutoSaveSchedule(int handle, const MotionPeriod *period);

#ifdef __cplusplus
}
#endif

#endif
