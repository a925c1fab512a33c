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
    MAX_DATAGRAM = 4095,         // longer datagrams are receive errors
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

// ---- records of the requests (also the payloads of their control messages) ----

struct LoginRequest {
    char szUser[256];
    char szPassword[256];
};

// Type 4.
struct IpcControlPayload {
    int nAction;
    int nValue;
    char szParam[256];
};

// Type 5.
struct PtzListPayload {
    int nKind;
    int nExtra;
};

struct TourPoint {
    int nPreset;
    int nSpeed;
    int nTime;
};

// Types 7 and 8.
struct PresetTourPayload {
    int nCount;                  // 0 to 48
    int nTour;
    TourPoint points[MAX_TOUR_POINTS];
};

// Type 11: the encoder record.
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

// Type 12.
struct IpcNetworkPayload {
    char szAddress[64];
    char szMask[64];
    char szGateway[64];
};

// Type 13.
struct OpenPlaybackPayload {
    int nIPCID;
    int nView;
    char szStartTime[256];
};

struct PlaybackEntry {
    int nFirst;                  // camera id in a request, player slot in an answer
    int nView;
};

// Type 14.
struct SyncPlaybackPayload {
    int nCount;                  // 0 to 4
    PlaybackEntry entries[MAX_SYNC_CAMERAS];
    char szStartTime[256];
};

// Type 17.
struct PlaybackCtrlPayload {
    int nSync;
    int nView;
    int nAction;
};

// Type 20: the NAS request without its code.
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

// Type 25.
struct AutoLoginPayload {
    int nEnable;
    char szUser[256];
    char szPassword[256];
};

// Type 30.
struct PlaybackTimePayload {
    int nSync;
    int nView;
    char szTime[256];
    int nSpeed;
};

// ---- the control message -----------------------------------------------------

// The control types of SrvCtrlMsg (nCommand): what the client module, the
// playback module and the dead-client check hand to the control thread.
enum SrvCtrlType {
    SRV_CTRL_NONE = -1,                 // a request the client module handles itself
    SRV_CTRL_USERS_CHANGED = 0,
    SRV_CTRL_CAMERAS_CHANGED = 1,
    SRV_CTRL_SCHEDULES_CHANGED = 2,
    SRV_CTRL_ALARM_SETTINGS_CHANGED = 3,
    SRV_CTRL_CAMERA_CONTROL = 4,        // IpcControlPayload
    SRV_CTRL_PTZ_LIST = 5,              // PtzListPayload
    SRV_CTRL_TOUR_POINTS = 6,           // int: the tour number
    SRV_CTRL_MODIFY_PRESET_TOUR = 7,    // PresetTourPayload
    SRV_CTRL_ADD_PRESET_TOUR = 8,       // PresetTourPayload
    SRV_CTRL_SMTP_TEST = 9,
    SRV_CTRL_CAMERA_INFO = 10,
    SRV_CTRL_SET_VIDEO_ENCODER = 11,    // VideoEncoderRecord
    SRV_CTRL_SET_CAMERA_NETWORK = 12,   // IpcNetworkPayload
    SRV_CTRL_OPEN_PLAYBACK = 13,        // OpenPlaybackPayload
    SRV_CTRL_OPEN_SYNC_PLAYBACK = 14,   // SyncPlaybackPayload
    SRV_CTRL_DELETE_RECORD_FILE = 16,   // int: MFileID
    SRV_CTRL_PLAYBACK_CONTROL = 17,     // PlaybackCtrlPayload
    SRV_CTRL_DEVICE_SEARCH = 18,
    SRV_CTRL_PARTITION_SCAN = 19,
    SRV_CTRL_NAS_OPERATION = 20,        // NasMapPayload
    SRV_CTRL_CODE_90 = 21,              // request code 90; ignored
    SRV_CTRL_SAVE_DIR_CHANGED = 22,
    SRV_CTRL_SET_SERVER_PORT = 23,      // int: the new port
    SRV_CTRL_DDNS_CHANGED = 24,
    SRV_CTRL_SET_AUTOLOGIN = 25,        // AutoLoginPayload
    SRV_CTRL_GET_AUTOLOGIN = 26,
    SRV_CTRL_LOGICAL_DRIVES = 27,
    SRV_CTRL_ALARM_START = 28,          // argument records of the alarm senders, never queued
    SRV_CTRL_ALARM_STOP = 29,
    SRV_CTRL_PLAYBACK_TIME = 30,        // PlaybackTimePayload
    SRV_CTRL_PLAYBACK_END = 32,         // int: the view index
    SRV_CTRL_CLIENT_GONE = 34,
};

struct SrvCtrlMsg {
    int nCommand;                // control type
    int nClientID;
    int nIPCID;
    void *pData;                 // cv_malloc'ed, owned by the message
};

// Allocates a zeroed message (cv_malloc) with a payload of payloadSize zeroed
// bytes (none when 0). NULL when memory runs out.
SrvCtrlMsg *NewSrvCtrlMsg(int nCommand, int nClientID, int nIPCID, int payloadSize);
// Frees the payload and the message; NULL ignored.
void FreeSrvCtrlMsg(SrvCtrlMsg *msg);

// ---- the request table ---------------------------------------------------------

struct RequestInfo {
    int code;
    const char *name;
    int size;
    int ctrlType;                // SrvCtrlType; SRV_CTRL_NONE: handled by the client module itself
};

// The entry of a request code, NULL for codes that are no request (72, unknown).
const RequestInfo *FindRequest(int code);
// Every request, in code order.
const std::vector<RequestInfo> &AllRequests();

// The first four bytes as a code; 0 when fewer than four bytes came.
int DatagramCode(const uint8_t *data, int len);

// ---- decoding ------------------------------------------------------------------

enum DecodeResult {
    DECODE_OK = 0,
    DECODE_SHORT = -1,           // fewer bytes than the request's size
    DECODE_UNKNOWN = -2,         // no request of this protocol
    DECODE_NO_MEMORY = -3,
    DECODE_NOT_CTRL = -4,        // a request the client module handles itself
};

int DecodeLogin(const uint8_t *data, int len, LoginRequest *out);
int DecodeLogout(const uint8_t *data, int len, char szUser[256]);
int DecodeServerPort(const uint8_t *data, int len, int *port);
int DecodeNasMap(const uint8_t *data, int len, NasMapPayload *out);

// Turns a request with a control type into its control message (payload per
// the type table: texts cut to their field, point counts at most 48, camera
// counts at most 4, negative counts as 0). *out is NULL unless DECODE_OK.
// Code 93 gives type 23 with the requested port; the caller test-binds first.
int DecodeCtrlRequest(const uint8_t *data, int len, int nClientID, SrvCtrlMsg **out);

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

// ---- reading answers (the client side and tests) ----------------------------

int GetInt(const uint8_t *data, int len, int offset);        // 0 past the end
std::string GetText(const uint8_t *data, int len, int offset, int size);

#endif
