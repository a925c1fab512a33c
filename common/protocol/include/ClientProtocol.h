// The client/server UDP protocol: every datagram with its code, its exact size
// and its field offsets, and one encode and one decode function per datagram.
// Shared by the server and the client program.
//
// Wire rules: one fixed-layout record per datagram, little-endian 32-bit
// integers, the command code in the first four bytes. A text field is
// zero-filled and holds at most its size - 1 characters; decoding reads a text
// only up to the end of its field. A received request shorter than its size is
// refused by its decoder (nothing is read past the received bytes); bytes
// beyond the size are ignored.
#ifndef CLIENT_PROTOCOL_H
#define CLIENT_PROTOCOL_H

#include <stdint.h>

#include <string>
#include <vector>

typedef std::vector<uint8_t> Datagram;

// ---- ports and discovery ---------------------------------------------------
enum {
    DISCOVERY_PORT = 2013,       // every server listens here (a setting only in tests)
    CLIENT_LOCAL_PORT = 8002,    // clients send from and receive on this port
    MAX_DATAGRAM = 4095,         // the server's bound: longer requests are receive errors
    MAX_ANSWER_DATAGRAM = 33300, // the client's: its longest answer (SRV_PRESET_LIST)
};
#define DISCOVERY_GROUP "234.5.6.7"
#define DISCOVERY_PROBE "Probe"

// ---- command codes ---------------------------------------------------------
enum ClientCommand {
    CLT_USER_LOGIN = 1,
    CLT_USER_LOGOUT = 2,
    CLT_USER_CHANGED = 3,
    CLT_IPC_CHANGED = 10,
    CLT_SCHEDULE_CHANGED = 11,
    CLT_ALARM_CHANGED = 12,
    CLT_SMTP_TEST = 13,
    CLT_IPC_CONTROL = 50,
    CLT_GET_IPC_INFO = 51,
    CLT_SET_VIDEO_ENCODER = 52,
    CLT_SET_IPC_NETWORK = 53,
    CLT_GET_PTZ_LIST = 54,
    CLT_GET_TOUR_POINTS = 55,
    CLT_MODIFY_PRESET_TOUR = 56,
    CLT_ADD_PRESET_TOUR = 57,
    CLT_OPEN_PLAYBACK = 70,
    CLT_OPEN_SYNC_PLAYBACK = 71,
    CLT_DELETE_RECORD_FILE = 73,
    CLT_PLAYBACK_CTRL = 74,
    CLT_DEVICE_SEARCH = 80,
    CLT_PARTITION_SCAN = 81,
    CLT_NAS_MAP = 82,
    CLT_CODE_90 = 90,            // has no name; becomes control type 21
    CLT_LIVENESS = 91,
    CLT_SAVE_DIR_CHANGED = 92,
    CLT_SET_SERVER_PORT = 93,
    CLT_DDNS_CHANGED = 94,
    CLT_SET_AUTOLOGIN = 95,
    CLT_GET_AUTOLOGIN = 96,
    CLT_GET_LOGICAL_DRIVES = 97,
    CLT_FIRST = 1,
    CLT_LAST = 97,
};

enum ServerCommand {
    SRV_LIVENESS = 91,
    SRV_SERVER_PORT_CHANGED = 93,
    SRV_SERVER_INFO = 99,
    SRV_LOGIN_SUCCESS = 100,
    SRV_LOGIN_FAIL = 101,
    SRV_IPC_CHANGED = 105,
    SRV_SET_IPC_NETWORK_DONE = 106,
    SRV_SET_VIDEO_ENCODER_DONE = 107,
    SRV_IPC_ALARM_START = 110,
    SRV_IPC_ALARM_STOP = 111,
    SRV_IPC_RECORD_STATE = 112,
    SRV_PLAYBACK_OPENED = 120,
    SRV_SYNC_PLAYBACK_OPENED = 121,
    SRV_SYNC_PLAYBACK_TIME = 122,
    SRV_PLAYBACK_STOP = 124,
    SRV_PARTITION_SCAN_DONE = 130,
    SRV_DEVICE_SEARCH_FINISH = 131,
    SRV_ADD_NAS_DONE = 150,
    SRV_MODIFY_NAS_DONE = 151,
    SRV_DELETE_NAS_DONE = 152,
    SRV_MAPPED_NAS_DONE = 153,
    SRV_UNMAPPED_NAS_DONE = 154,
    SRV_SET_AUTOLOGIN_DONE = 160,
    SRV_PRESET_LIST = 170,
    SRV_TOUR_LIST = 171,
    SRV_TOUR_POINTS = 172,
    SRV_SET_TOUR_DONE = 173,
    SRV_AUTOLOGIN_INFO = 174,
    SRV_LOGICAL_DRIVES = 175,
};

// ---- sizes of every datagram -----------------------------------------------
enum DatagramSize {
    SIZE_CODE_ONLY = 4,
    SIZE_USER_LOGIN = 516,
    SIZE_USER_LOGOUT = 260,
    SIZE_IPC_CONTROL = 272,
    SIZE_GET_IPC_INFO = 8,
    SIZE_SET_VIDEO_ENCODER = 560,
    SIZE_SET_IPC_NETWORK = 200,
    SIZE_GET_PTZ_LIST = 272,
    SIZE_GET_TOUR_POINTS = 12,
    SIZE_PRESET_TOUR = 592,
    SIZE_OPEN_PLAYBACK = 268,
    SIZE_OPEN_SYNC_PLAYBACK = 296,
    SIZE_DELETE_RECORD_FILE = 8,
    SIZE_PLAYBACK_CTRL = 16,
    SIZE_NAS_MAP = 1044,
    SIZE_SET_SERVER_PORT = 12,
    SIZE_SET_AUTOLOGIN = 520,

    SIZE_SERVER_INFO = 772,
    SIZE_SERVER_PORT_CHANGED = 12,
    SIZE_RESULT = 8,             // {code, int} answers: 106, 107, 110, 111, 124, 150-154, 160, 173
    SIZE_RECORD_STATE = 12,
    SIZE_PLAYBACK_OPENED = 12,
    SIZE_SYNC_PLAYBACK_OPENED = 40,
    SIZE_SYNC_PLAYBACK_TIME = 272,
    SIZE_PARTITION_SCAN_DONE = 260,
    SIZE_PRESET_LIST = 33300,
    SIZE_TOUR_LIST = 1100,
    SIZE_TOUR_POINTS = 588,
    SIZE_AUTOLOGIN_INFO = 520,
    SIZE_LOGICAL_DRIVES = 516,
};

// ---- field offsets ---------------------------------------------------------
// Every offset is from the start of the datagram.
namespace off {
enum Login { LOGIN_USER = 4, LOGIN_PASSWORD = 260 };
enum Logout { LOGOUT_USER = 4 };
enum IpcControl { CTRL_IPCID = 4, CTRL_ACTION = 8, CTRL_VALUE = 12, CTRL_PARAM = 16 };
enum CameraId { CAMERA_ID = 4 };             // 51, and the file id of 73
enum Encoder {
    ENC_IPCID = 4, ENC_RECORD = 8,
    // within the 552-byte record
    REC_UNUSED = 0, REC_STREAM = 4, REC_CODEC = 8, REC_RESOLUTION = 12, REC_FRAME_RATE = 268,
    REC_BIT_RATE = 272, REC_OVERLAY_ON = 276, REC_OVERLAY_TEXT = 280, REC_OVERLAY_POS = 536,
    REC_DATE_ON = 540, REC_DATE_FORMAT = 544, REC_DATE_POS = 548, REC_SIZE = 552
};
enum Network { NET_IPCID = 4, NET_ADDRESS = 8, NET_MASK = 72, NET_GATEWAY = 136 };
enum PtzList { PTZ_IPCID = 4, PTZ_KIND = 8, PTZ_EXTRA = 12, PTZ_RESERVED = 16 };
enum TourPoints { TP_IPCID = 4, TP_TOUR = 8 };
enum PresetTour { PT_COUNT = 4, PT_IPCID = 8, PT_TOUR = 12, PT_POINTS = 16, PT_POINT_SIZE = 12 };
enum OpenPlayback { OP_TIME = 4, OP_IPCID = 260, OP_VIEW = 264 };
enum SyncPlayback { SP_COUNT = 4, SP_ENTRIES = 8, SP_ENTRY_SIZE = 8, SP_TIME = 40 };
enum PlaybackCtrl { PC_SYNC = 4, PC_VIEW = 8, PC_ACTION = 12 };
enum NasMap {
    NAS_OPERATION = 4, NAS_ID = 8, NAS_UNIT = 12, NAS_MAPPED = 268, NAS_PATH = 272,
    NAS_USER = 528, NAS_PASSWORD = 784, NAS_FLAG = 1040
};
enum ServerPort { SP_UNUSED = 4, SP_PORT = 8 };
enum AutoLogin { AL_ENABLE = 4, AL_USER = 8, AL_PASSWORD = 264 };

enum ServerInfo { SI_NAME = 4, SI_IP = 260, SI_PORT = 516 };
enum PortChanged { PCH_RESULT = 4, PCH_PORT = 8 };
enum Result { RESULT = 4 };
enum RecordState { RS_STATE = 4, RS_IPCID = 8 };
enum PlaybackOpened { PO_SLOT = 4, PO_VIEW = 8 };
enum SyncOpened { SO_COUNT = 4, SO_ENTRIES = 8 };
enum SyncTime { ST_SYNC = 4, ST_VIEW = 8, ST_TIME = 12, ST_SPEED = 268 };
enum ScanDone { SD_NAME = 4 };
enum PresetList {
    PL_RESULT = 4, PL_COUNT = 8, PL_TOTAL = 12, PL_PART = 16, PL_ENTRIES = 20, PL_ENTRY_SIZE = 260
};
enum TourList { TL_RESULT = 4, TL_COUNT = 8, TL_ENTRIES = 12, TL_ENTRY_SIZE = 136 };
enum TourPointsAnswer { TPA_RESULT = 4, TPA_COUNT = 8, TPA_POINTS = 12 };
enum AutoLoginInfo { ALI_ENABLE = 4, ALI_USER = 8, ALI_PASSWORD = 264 };
enum Drives { DRV_LIST = 4 };
} // namespace off

enum {
    MAX_TOUR_POINTS = 48,
    MAX_SYNC_CAMERAS = 4,
    PRESETS_PER_DATAGRAM = 128,
    MAX_TOURS = 8,
    DRIVE_LIST_CHARS = 256,
    PTZ_KIND_PRESETS = 104,
    PTZ_KIND_TOURS = 112,
};

// ---- records of the requests ------------------------------------------------------

struct LoginRequest {
    char szUser[256];
    char szPassword[256];
};

struct TourPoint {
    int nPreset;
    int nSpeed;
    int nTime;
};

// The encoder record of CLT_SET_VIDEO_ENCODER.
struct VideoEncoderRecord {
    int nUnused;
    int nStream;                 // 0 main, 1 sub
    int nCodec;
    char szResolution[256];      // "%d*%d"
    int nFrameRate;
    int nBitRate;
    int nOverlayOn;
    char szOverlayText[256];
    int nOverlayPos;
    int nDateOn;
    int nDateFormat;
    int nDatePos;
};

struct PlaybackEntry {
    int nFirst;                  // camera id in a request, player slot in an answer
    int nView;
};

// The NAS request without its code.
struct NasMapPayload {
    int nOperation;              // 0 add, 1 modify, 2 delete, 3 map, 4 unmap
    int nNasID;
    char szUnit[256];
    int nMapped;
    char szMapPath[256];
    char szMapUserName[256];
    char szMapPassword[256];
    uint8_t bFlag;
};

// ---- decoding ------------------------------------------------------------------

// The first four bytes as a code; 0 when fewer than four bytes came.
int DatagramCode(const uint8_t *data, int len);

enum DecodeResult {
    DECODE_OK = 0,
    DECODE_SHORT = -1,           // fewer bytes than the request's size
    DECODE_UNKNOWN = -2,         // no request of this protocol
    DECODE_NO_MEMORY = -3,
    DECODE_NOT_CTRL = -4,        // a request the server's client module handles itself
    DECODE_REFUSED = -5,         // an answer no server sends (a preset total no series carries)
};

int DecodeLogin(const uint8_t *data, int len, LoginRequest *out);
int DecodeLogout(const uint8_t *data, int len, char szUser[256]);
int DecodeServerPort(const uint8_t *data, int len, int *port);
int DecodeNasMap(const uint8_t *data, int len, NasMapPayload *out);

// True when the discovery datagram is "Probe" in any letter case, up to the
// first zero byte.
bool IsProbe(const uint8_t *data, int len);

// ---- encoding ------------------------------------------------------------------

Datagram EncodeLogin(const char *user, const char *password);
Datagram EncodeLogout(const char *user);
Datagram EncodeCodeOnly(int code);
Datagram EncodeIpcControl(int ipcId, int action, int value, const char *param);
Datagram EncodeIntRequest(int code, int value);  // 51, 73
Datagram EncodeVideoEncoder(int ipcId, const VideoEncoderRecord &rec);
Datagram EncodeIpcNetwork(int ipcId, const char *addr, const char *mask, const char *gateway);
Datagram EncodePtzList(int ipcId, int kind, int extra);
Datagram EncodeTourPointsRequest(int ipcId, int tour);
Datagram EncodePresetTour(int code, int ipcId, int tour, int count, const TourPoint *points);
Datagram EncodeOpenPlayback(const char *startTime, int ipcId, int view);
Datagram EncodeSyncPlayback(int count, const PlaybackEntry *entries, const char *startTime);
Datagram EncodePlaybackCtrl(int sync, int view, int action);
Datagram EncodeNasMap(const NasMapPayload &req);
Datagram EncodeSetServerPort(int port);
Datagram EncodeSetAutoLogin(int enable, const char *user, const char *password);

Datagram EncodeServerInfo(const char *name, const char *ip, const char *port);
Datagram EncodeServerPortChanged(int result, int port);
Datagram EncodeResult(int code, int result);     // every {code, int} answer
Datagram EncodeRecordState(int state, int ipcId);
Datagram EncodePlaybackOpened(int slot, int view);
Datagram EncodeSyncPlaybackOpened(int count, const PlaybackEntry *entries);
Datagram EncodePlaybackTime(int sync, int view, const char *time, int speed);
Datagram EncodePartitionScanDone(const char *name);

struct PresetEntry {
    int nToken;                  // -1 unused
    char szName[256];
};
// One datagram of a preset list: count entries from entries (at most 128).
Datagram EncodePresetList(int result, int count, int total, int part, const PresetEntry *entries);
// The whole list split into datagrams: 1 when total <= 128, else total/128
// rounded up; the last carries part 2.
std::vector<Datagram> SplitPresetList(int result, const PresetEntry *entries, int total);

struct TourEntry {
    char szName[128];
    int nToken;                  // -1 unused
    uint8_t flags[2];
};
Datagram EncodeTourList(int result, const TourEntry *entries, int count);
Datagram EncodeTourPoints(int result, const TourPoint *points, int count);
Datagram EncodeAutoLoginInfo(int enable, const char *user, const char *password);
// lengthChars characters of the UTF-16 list; the first lengthChars - 2 are
// sent, the terminating pair of zeros kept (the field is zero-filled).
Datagram EncodeLogicalDrives(const char16_t *list, int lengthChars);

// ---- answers as the client reads them -----------------------------------------
// One record and one bounded decoder per answer. The record is zeroed first and
// filled field by field from the bytes that came, as a zero-filled copy of the
// datagram would give it: a field past the received bytes reads 0 (in part,
// when the datagram ends inside it), a text ends at its field, a count is
// clamped to its array (a negative one to 0). Each decoder returns DECODE_OK,
// DECODE_SHORT when fewer than four bytes came, DECODE_UNKNOWN when the code is
// another answer's; the preset list also DECODE_REFUSED.

// SRV_SERVER_PORT_CHANGED: nOldPort is the port in effect before a change (or
// the refused one); the new port is the notice's source port.
struct ServerPortChangedAnswer {
    int nResult;                 // 0 changed, -1 refused
    int nPort;
};
struct ServerInfoAnswer {        // SRV_SERVER_INFO
    char szName[256];
    char szIP[256];
    char szPort[256];
};
// Every {code, int} answer: 106, 107, 110, 111, 124, 150-154, 160, 173.
struct ResultAnswer {
    int nCode;
    int nValue;                  // a result, a camera id (110, 111) or a view index (124)
};
struct RecordStateAnswer {       // SRV_IPC_RECORD_STATE
    int nState;                  // 2, 4 or -1
    int nIPCID;
};
struct PlaybackOpenedAnswer {    // SRV_PLAYBACK_OPENED
    int nSlot;
    int nView;
};
struct SyncPlaybackOpenedAnswer {  // SRV_SYNC_PLAYBACK_OPENED
    int nCount;                  // 0 to 4
    PlaybackEntry entries[MAX_SYNC_CAMERAS];   // {player slot, view index}
};
struct PlaybackTimeAnswer {      // SRV_SYNC_PLAYBACK_TIME
    int nSync;
    int nView;
    char szTime[256];
    int nSpeed;
};
struct PartitionScanDoneAnswer { // SRV_PARTITION_SCAN_DONE
    char szName[256];
};
// SRV_PRESET_LIST: one datagram of an answer.
struct PresetListAnswer {
    int nResult;
    int nCount;                  // 0 to 128
    int nTotal;                  // the same in every datagram of one answer
    int nPart;                   // 0 first, 1 following, 2 last
    PresetEntry entries[PRESETS_PER_DATAGRAM];
};
struct TourListAnswer {          // SRV_TOUR_LIST
    int nResult;
    int nCount;                  // 0 to 8
    TourEntry entries[MAX_TOURS];
};
struct TourPointsAnswer {        // SRV_TOUR_POINTS
    int nResult;
    int nCount;                  // 0 to 48
    TourPoint points[MAX_TOUR_POINTS];
};
struct AutoLoginInfoAnswer {     // SRV_AUTOLOGIN_INFO
    int nEnable;
    char szUser[256];
    char szPassword[256];
};
struct LogicalDrivesAnswer {     // SRV_LOGICAL_DRIVES: UTF-16 drive roots, the list ends with two zeros
    char16_t drives[DRIVE_LIST_CHARS];
};

// The server asks every camera for this many presets: an answer's total is this
// or 0.
enum { PRESETS_ASKED = 255 };

int DecodeServerPortChanged(const uint8_t *data, int len, ServerPortChangedAnswer *out);
int DecodeServerInfo(const uint8_t *data, int len, ServerInfoAnswer *out);
// Any {code, int} answer; the code is the datagram's own.
int DecodeResultAnswer(const uint8_t *data, int len, ResultAnswer *out);
int DecodeRecordState(const uint8_t *data, int len, RecordStateAnswer *out);
int DecodePlaybackOpened(const uint8_t *data, int len, PlaybackOpenedAnswer *out);
int DecodeSyncPlaybackOpened(const uint8_t *data, int len, SyncPlaybackOpenedAnswer *out);
int DecodePlaybackTime(const uint8_t *data, int len, PlaybackTimeAnswer *out);
int DecodePartitionScanDone(const uint8_t *data, int len, PartitionScanDoneAnswer *out);
// Also DECODE_REFUSED for a total that no series of datagrams could carry: a
// negative total, one above PRESETS_ASKED, one below the datagram's count, a
// datagram before the last that is not full, or a last datagram that leaves a
// remainder no full datagrams before it make up.
int DecodePresetList(const uint8_t *data, int len, PresetListAnswer *out);
int DecodeTourList(const uint8_t *data, int len, TourListAnswer *out);
int DecodeTourPoints(const uint8_t *data, int len, TourPointsAnswer *out);
int DecodeAutoLoginInfo(const uint8_t *data, int len, AutoLoginInfoAnswer *out);
int DecodeLogicalDrives(const uint8_t *data, int len, LogicalDrivesAnswer *out);

// Single fields of any datagram (tests, and answers without a record).
int GetInt(const uint8_t *data, int len, int offset);        // 0 unless the whole field came
std::string GetText(const uint8_t *data, int len, int offset, int size);
// The text of a field into out (size bytes): up to its first zero, at most
// size - 1 bytes, none past len; always terminated.
void GetTextField(const uint8_t *data, int len, int offset, int size, char *out);
// count within 0 .. max.
int ClampCount(int count, int max);

#endif
