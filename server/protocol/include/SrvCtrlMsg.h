// The server's control-message glue on top of the datagram codec: the control
// types the client module, the playback module and the dead-client check hand
// to the control thread (SrvCtrlMsg), their payload records, and the request
// table that drives both the client module's stranger filter and the decoding
// of a request into its control message.
#ifndef SRV_CTRL_MSG_H
#define SRV_CTRL_MSG_H

#include "ClientProtocol.h"

// ---- payloads of the control messages -------------------------------------------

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

// Types 7 and 8.
struct PresetTourPayload {
    int nCount;                  // 0 to 48
    int nTour;
    TourPoint points[MAX_TOUR_POINTS];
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

// ---- decoding a request ----------------------------------------------------------

// Turns a request with a control type into its control message (payload per
// the type table: texts cut to their field, point counts at most 48, camera
// counts at most 4, negative counts as 0). *out is NULL unless DECODE_OK.
// Code 93 gives type 23 with the requested port; the caller test-binds first.
int DecodeCtrlRequest(const uint8_t *data, int len, int nClientID, SrvCtrlMsg **out);

#endif
