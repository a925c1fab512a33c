// The request table and the decoding of a request into its control message.
// Field by field, through the codec's bounded readers.
#include "SrvCtrlMsg.h"

#include <string.h>

#include "cv_common.h"

namespace {

// Turns a received datagram into a heap-allocated control message, driven by one table that gives
// each request code its name, smallest accepted size and control type. DecodeCtrlRequest looks the
// code up, refuses what is unknown, not a control request or too short, then allocates the message
// and copies the fields into its payload. The size check comes before any field read, because the
// small readers below cannot see the datagram's real length. A new request with fields needs a row
// here and a case in both switches of DecodeCtrlRequest.
const std::vector<RequestInfo> kRequests = {
    {CLT_USER_LOGIN, "CLT_USER_LOGIN", SIZE_USER_LOGIN, SRV_CTRL_NONE},
    {CLT_USER_LOGOUT, "CLT_USER_LOGOUT", SIZE_USER_LOGOUT, SRV_CTRL_CLIENT_GONE},
    {CLT_USER_CHANGED, "CLT_USER_CHANGED", SIZE_CODE_ONLY, SRV_CTRL_USERS_CHANGED},
    {CLT_IPC_CHANGED, "CLT_IPC_CHANGED", SIZE_CODE_ONLY, SRV_CTRL_CAMERAS_CHANGED},
    {CLT_SCHEDULE_CHANGED, "CLT_SCHEDULE_CHANGED", SIZE_CODE_ONLY, SRV_CTRL_SCHEDULES_CHANGED},
    {CLT_ALARM_CHANGED, "CLT_ALARM_CHANGED", SIZE_CODE_ONLY, SRV_CTRL_ALARM_SETTINGS_CHANGED},
    {CLT_SMTP_TEST, "CLT_SMTP_TEST", SIZE_CODE_ONLY, SRV_CTRL_SMTP_TEST},
    {CLT_IPC_CONTROL, "CLT_IPC_CONTROL", SIZE_IPC_CONTROL, SRV_CTRL_CAMERA_CONTROL},
    {CLT_GET_IPC_INFO, "CLT_GET_IPC_INFO", SIZE_GET_IPC_INFO, SRV_CTRL_CAMERA_INFO},
    {CLT_SET_VIDEO_ENCODER, "CLT_SET_VIDEO_ENCODER", SIZE_SET_VIDEO_ENCODER, SRV_CTRL_SET_VIDEO_ENCODER},
    {CLT_SET_IPC_NETWORK, "CLT_SET_IPC_NETWORK", SIZE_SET_IPC_NETWORK, SRV_CTRL_SET_CAMERA_NETWORK},
    {CLT_GET_PTZ_LIST, "CLT_GET_PTZ_LIST", SIZE_GET_PTZ_LIST, SRV_CTRL_PTZ_LIST},
    {CLT_GET_TOUR_POINTS, "CLT_GET_TOUR_POINTS", SIZE_GET_TOUR_POINTS, SRV_CTRL_TOUR_POINTS},
    {CLT_MODIFY_PRESET_TOUR, "CLT_MODIFY_PRESET_TOUR", SIZE_PRESET_TOUR, SRV_CTRL_MODIFY_PRESET_TOUR},
    {CLT_ADD_PRESET_TOUR, "CLT_ADD_PRESET_TOUR", SIZE_PRESET_TOUR, SRV_CTRL_ADD_PRESET_TOUR},
    {CLT_OPEN_PLAYBACK, "CLT_OPEN_PLAYBACK", SIZE_OPEN_PLAYBACK, SRV_CTRL_OPEN_PLAYBACK},
    {CLT_OPEN_SYNC_PLAYBACK, "CLT_OPEN_SYNC_PLAYBACK", SIZE_OPEN_SYNC_PLAYBACK, SRV_CTRL_OPEN_SYNC_PLAYBACK},
    {CLT_DELETE_RECORD_FILE, "CLT_DELETE_RECORD_FILE", SIZE_DELETE_RECORD_FILE, SRV_CTRL_DELETE_RECORD_FILE},
    {CLT_PLAYBACK_CTRL, "CLT_PLAYBACK_CTRL", SIZE_PLAYBACK_CTRL, SRV_CTRL_PLAYBACK_CONTROL},
    {CLT_DEVICE_SEARCH, "CLT_DEVICE_SEARCH", SIZE_CODE_ONLY, SRV_CTRL_DEVICE_SEARCH},
    {CLT_PARTITION_SCAN, "CLT_PARTITION_SCAN", SIZE_CODE_ONLY, SRV_CTRL_PARTITION_SCAN},
    {CLT_NAS_MAP, "CLT_NAS_MAP", SIZE_NAS_MAP, SRV_CTRL_NAS_OPERATION},
    {CLT_CODE_90, "(code 90)", SIZE_CODE_ONLY, SRV_CTRL_CODE_90},
    {CLT_LIVENESS, "CLT_LIVENESS", SIZE_CODE_ONLY, SRV_CTRL_NONE},
    {CLT_SAVE_DIR_CHANGED, "CLT_SAVE_DIR_CHANGED", SIZE_CODE_ONLY, SRV_CTRL_SAVE_DIR_CHANGED},
    {CLT_SET_SERVER_PORT, "CLT_SET_SERVER_PORT", SIZE_SET_SERVER_PORT, SRV_CTRL_SET_SERVER_PORT},
    {CLT_DDNS_CHANGED, "CLT_DDNS_CHANGED", SIZE_CODE_ONLY, SRV_CTRL_DDNS_CHANGED},
    {CLT_SET_AUTOLOGIN, "CLT_SET_AUTOLOGIN", SIZE_SET_AUTOLOGIN, SRV_CTRL_SET_AUTOLOGIN},
    {CLT_GET_AUTOLOGIN, "CLT_GET_AUTOLOGIN", SIZE_CODE_ONLY, SRV_CTRL_GET_AUTOLOGIN},
    {CLT_GET_LOGICAL_DRIVES, "CLT_GET_LOGICAL_DRIVES", SIZE_CODE_ONLY, SRV_CTRL_LOGICAL_DRIVES},
};

} // namespace

// Allocates the message and, for a positive payloadSize, a separate payload block that the caller
// still has to fill. The caller owns the result and releases both blocks with FreeSrvCtrlMsg.
SrvCtrlMsg *NewSrvCtrlMsg(int nCommand, int nClientID, int nIPCID, int payloadSize)
{
    SrvCtrlMsg *msg = (SrvCtrlMsg *)cv_malloc(sizeof(SrvCtrlMsg));
    if (!msg)
        return NULL;
    msg->nCommand = nCommand;
    msg->nClientID = nClientID;
    msg->nIPCID = nIPCID;
    if (payloadSize > 0) {
        msg->pData = cv_malloc((size_t)payloadSize);
        // The half-built message is released here, so a caller sees either a complete message or
        // NULL and has nothing to clean up.
        if (!msg->pData) {
            cv_free(msg);
            return NULL;
        }
    }
    return msg;
}

// Accepts NULL, so a caller may pass on the result of a refused decode unchecked. Payloads are
// flat blocks without pointers of their own, so two frees are enough.
void FreeSrvCtrlMsg(SrvCtrlMsg *msg)
{
    if (!msg)
        return;
    // The payload goes first, since its address is stored in the message.
    cv_free(msg->pData);
    cv_free(msg);
}

// Linear search by code. The pointer refers to the table's own row, so it must not be freed; NULL
// means the code is no request.
const RequestInfo *FindRequest(int code)
{
    for (const RequestInfo &r : kRequests)
        if (r.code == code)
            return &r;
    return NULL;
}

const std::vector<RequestInfo> &AllRequests()
{
    return kRequests;
}

namespace {

// Fields of a request whose size DecodeCtrlRequest has checked: each read stays
// within its own field.
int Int(const uint8_t *record, int offset)
{
    return GetInt(record, offset + 4, offset);
}

// Treats the field as a buffer of its own, so text without a zero byte cannot run into the next
// field. out needs room for size bytes: a full 64-byte field yields 63 characters and the
// terminator.
void ReadText(const uint8_t *field, int size, char *out)
{
    GetTextField(field, size, 0, size, out);
}

void DecodePresetTour(const uint8_t *data, PresetTourPayload *p)
{
    // Bounds the count for whoever walks points later: 49 becomes 48 and -1 becomes 0.
    p->nCount = ClampCount(Int(data, off::PT_COUNT), MAX_TOUR_POINTS);
    p->nTour = Int(data, off::PT_TOUR);
    // Every slot is copied whatever nCount says; the fixed request size guarantees that all of
    // them are present.
    for (int i = 0; i < MAX_TOUR_POINTS; i++) {
        const uint8_t *e = data + off::PT_POINTS + i * off::PT_POINT_SIZE;
        p->points[i].nPreset = Int(e, 0);
        p->points[i].nSpeed = Int(e, 4);
        p->points[i].nTime = Int(e, 8);
    }
}

// Offsets here count from the start of the encoder record, so the caller passes data +
// off::ENC_RECORD, not the datagram.
void DecodeEncoder(const uint8_t *r, VideoEncoderRecord *e)
{
    e->nUnused = Int(r, off::REC_UNUSED);
    e->nStream = Int(r, off::REC_STREAM);
    e->nCodec = Int(r, off::REC_CODEC);
    ReadText(r + off::REC_RESOLUTION, 256, e->szResolution);
    e->nFrameRate = Int(r, off::REC_FRAME_RATE);
    e->nBitRate = Int(r, off::REC_BIT_RATE);
    e->nOverlayOn = Int(r, off::REC_OVERLAY_ON);
    ReadText(r + off::REC_OVERLAY_TEXT, 256, e->szOverlayText);
    e->nOverlayPos = Int(r, off::REC_OVERLAY_POS);
    e->nDateOn = Int(r, off::REC_DATE_ON);
    e->nDateFormat = Int(r, off::REC_DATE_FORMAT);
    e->nDatePos = Int(r, off::REC_DATE_POS);
}

} // namespace

// On DECODE_OK the caller owns *out and frees it with FreeSrvCtrlMsg; on every other result *out
// is NULL.
int DecodeCtrlRequest(const uint8_t *data, int len, int nClientID, SrvCtrlMsg **out)
{
    *out = NULL;
    int code = DatagramCode(data, len);
    const RequestInfo *info = FindRequest(code);
    if (!info)
        return DECODE_UNKNOWN;
    // Tested before the length, so a login or liveness datagram gives DECODE_NOT_CTRL even when it
    // is cut short.
    if (info->ctrlType == SRV_CTRL_NONE)
        return DECODE_NOT_CTRL;
    // Every Int and ReadText below relies on this check. Longer datagrams pass, and their extra
    // bytes are ignored.
    if (len < info->size)
        return DECODE_SHORT;

    // Stays 0 for requests that carry no camera ID or, like CLT_OPEN_PLAYBACK, keep it in the
    // payload.
    int ipcId = 0;
    int payload = 0;
    // Each size must match the type that the second switch casts pData to for the same code; a
    // case present only there would write to a payload that was never allocated.
    switch (code) {
    case CLT_IPC_CONTROL: ipcId = Int(data, off::CTRL_IPCID); payload = sizeof(IpcControlPayload); break;
    case CLT_GET_IPC_INFO: ipcId = Int(data, off::CAMERA_ID); break;
    case CLT_SET_VIDEO_ENCODER: ipcId = Int(data, off::ENC_IPCID); payload = sizeof(VideoEncoderRecord); break;
    case CLT_SET_IPC_NETWORK: ipcId = Int(data, off::NET_IPCID); payload = sizeof(IpcNetworkPayload); break;
    case CLT_GET_PTZ_LIST: ipcId = Int(data, off::PTZ_IPCID); payload = sizeof(PtzListPayload); break;
    case CLT_GET_TOUR_POINTS: ipcId = Int(data, off::TP_IPCID); payload = sizeof(int); break;
    case CLT_MODIFY_PRESET_TOUR:
    case CLT_ADD_PRESET_TOUR: ipcId = Int(data, off::PT_IPCID); payload = sizeof(PresetTourPayload); break;
    case CLT_OPEN_PLAYBACK: payload = sizeof(OpenPlaybackPayload); break;
    case CLT_OPEN_SYNC_PLAYBACK: payload = sizeof(SyncPlaybackPayload); break;
    case CLT_DELETE_RECORD_FILE: payload = sizeof(int); break;
    case CLT_PLAYBACK_CTRL: payload = sizeof(PlaybackCtrlPayload); break;
    case CLT_NAS_MAP: payload = sizeof(NasMapPayload); break;
    case CLT_SET_SERVER_PORT: payload = sizeof(int); break;
    case CLT_SET_AUTOLOGIN: payload = sizeof(AutoLoginPayload); break;
    // Requests of a bare code end here, and so does CLT_USER_LOGOUT: the bytes after its code are
    // not decoded, and the client is known by nClientID.
    default: break;
    }

    // The message carries the control type, not the request code: CLT_GET_TOUR_POINTS, code 55,
    // becomes nCommand 6.
    SrvCtrlMsg *msg = NewSrvCtrlMsg(info->ctrlType, nClientID, ipcId, payload);
    if (!msg)
        return DECODE_NO_MEMORY;

    switch (code) {
    case CLT_IPC_CONTROL: {
        IpcControlPayload *p = (IpcControlPayload *)msg->pData;
        p->nAction = Int(data, off::CTRL_ACTION);
        p->nValue = Int(data, off::CTRL_VALUE);
        ReadText(data + off::CTRL_PARAM, 256, p->szParam);
        break;
    }
    case CLT_SET_VIDEO_ENCODER:
        DecodeEncoder(data + off::ENC_RECORD, (VideoEncoderRecord *)msg->pData);
        break;
    case CLT_SET_IPC_NETWORK: {
        IpcNetworkPayload *p = (IpcNetworkPayload *)msg->pData;
        ReadText(data + off::NET_ADDRESS, 64, p->szAddress);
        ReadText(data + off::NET_MASK, 64, p->szMask);
        ReadText(data + off::NET_GATEWAY, 64, p->szGateway);
        break;
    }
    case CLT_GET_PTZ_LIST: {
        PtzListPayload *p = (PtzListPayload *)msg->pData;
        p->nKind = Int(data, off::PTZ_KIND);
        p->nExtra = Int(data, off::PTZ_EXTRA);
        break;
    }
    case CLT_GET_TOUR_POINTS: *(int *)msg->pData = Int(data, off::TP_TOUR); break;
    case CLT_MODIFY_PRESET_TOUR:
    case CLT_ADD_PRESET_TOUR: DecodePresetTour(data, (PresetTourPayload *)msg->pData); break;
    case CLT_OPEN_PLAYBACK: {
        OpenPlaybackPayload *p = (OpenPlaybackPayload *)msg->pData;
        p->nIPCID = Int(data, off::OP_IPCID);
        p->nView = Int(data, off::OP_VIEW);
        ReadText(data + off::OP_TIME, 256, p->szStartTime);
        break;
    }
    case CLT_OPEN_SYNC_PLAYBACK: {
        SyncPlaybackPayload *p = (SyncPlaybackPayload *)msg->pData;
        // Clamped like the tour count: 5 becomes 4 and -7 becomes 0, while the loop still fills
        // every entry.
        p->nCount = ClampCount(Int(data, off::SP_COUNT), MAX_SYNC_CAMERAS);
        for (int i = 0; i < MAX_SYNC_CAMERAS; i++) {
            p->entries[i].nFirst = Int(data, off::SP_ENTRIES + i * off::SP_ENTRY_SIZE);
            p->entries[i].nView = Int(data, off::SP_ENTRIES + i * off::SP_ENTRY_SIZE + 4);
        }
        ReadText(data + off::SP_TIME, 256, p->szStartTime);
        break;
    }
    // The ID travels as the payload, a bare int, and nIPCID stays 0.
    case CLT_DELETE_RECORD_FILE: *(int *)msg->pData = Int(data, off::CAMERA_ID); break;
    case CLT_PLAYBACK_CTRL: {
        PlaybackCtrlPayload *p = (PlaybackCtrlPayload *)msg->pData;
        p->nSync = Int(data, off::PC_SYNC);
        p->nView = Int(data, off::PC_VIEW);
        p->nAction = Int(data, off::PC_ACTION);
        break;
    }
    // The only case that is handed the datagram's real length.
    case CLT_NAS_MAP: DecodeNasMap(data, len, (NasMapPayload *)msg->pData); break;
    case CLT_SET_SERVER_PORT: *(int *)msg->pData = Int(data, off::SP_PORT); break;
    case CLT_SET_AUTOLOGIN: {
        AutoLoginPayload *p = (AutoLoginPayload *)msg->pData;
        p->nEnable = Int(data, off::AL_ENABLE);
        ReadText(data + off::AL_USER, 256, p->szUser);
        ReadText(data + off::AL_PASSWORD, 256, p->szPassword);
        break;
    }
    default: break;
    }
    *out = msg;
    return DECODE_OK;
}

