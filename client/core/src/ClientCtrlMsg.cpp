/*
 * Turns answers from a server into control messages and queues them for the client. A table gives,
 * for each answer code, the record size to keep and the message type it becomes; NewClientCtrlMsg
 * builds a message with its own copy of the record. The queue limits how many messages wait, can
 * remove those of one server, and frees messages through ReleaseCtrlMsg. A message and its record
 * are separate allocations, so they must be freed together with FreeClientCtrlMsg.
 */
#include "ClientCtrlMsg.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>

#include "ClientProtocol.h"
#include "cv_common.h"

namespace clientcore {

namespace {

// The link's table: the record bytes kept and the type each answer becomes.
const std::vector<ServerAnswerInfo> kAnswers = {
    {SRV_SERVER_PORT_CHANGED, SIZE_SERVER_PORT_CHANGED, MSG_CTRL_SERVER_PORT_CHANGED},
    {SRV_SERVER_INFO, SIZE_SERVER_INFO, MSG_CTRL_SERVER_INFO},
    {SRV_LOGIN_SUCCESS, 0, MSG_CTRL_LOGIN_SUCCESS},
    {SRV_LOGIN_FAIL, 0, MSG_CTRL_LOGIN_FAIL},
    {SRV_IPC_CHANGED, 0, MSG_CTRL_IPC_CHANGED},
    {SRV_SET_IPC_NETWORK_DONE, SIZE_RESULT, MSG_CTRL_SET_IPC_NETWORK_DONE},
    {SRV_SET_VIDEO_ENCODER_DONE, SIZE_RESULT, MSG_CTRL_SET_VIDEO_ENCODER_DONE},
    {SRV_IPC_ALARM_START, SIZE_RESULT, MSG_CTRL_IPC_ALARM_START},
    {SRV_IPC_ALARM_STOP, SIZE_RESULT, MSG_CTRL_IPC_ALARM_STOP},
    {SRV_IPC_RECORD_STATE, SIZE_RECORD_STATE, MSG_CTRL_IPC_RECORD_STATE},
    {SRV_PLAYBACK_OPENED, SIZE_PLAYBACK_OPENED, MSG_CTRL_PLAYBACK_OPENED},
    {SRV_SYNC_PLAYBACK_OPENED, SIZE_SYNC_PLAYBACK_OPENED, MSG_CTRL_SYNC_PLAYBACK_OPENED},
    {SRV_SYNC_PLAYBACK_TIME, SIZE_SYNC_PLAYBACK_TIME, MSG_CTRL_SYNC_PLAYBACK_TIME},
    {SRV_PLAYBACK_STOP, SIZE_RESULT, MSG_CTRL_PLAYBACK_STOP},
    {SRV_PARTITION_SCAN_DONE, SIZE_PARTITION_SCAN_DONE, MSG_CTRL_PARTITION_SCAN_DONE},
    {SRV_DEVICE_SEARCH_FINISH, 0, MSG_CTRL_DEVICE_SEARCH_FINISH},
    {SRV_ADD_NAS_DONE, SIZE_RESULT, MSG_CTRL_ADD_NAS_DONE},
    {SRV_MODIFY_NAS_DONE, SIZE_RESULT, MSG_CTRL_MODIFY_NAS_DONE},
    {SRV_DELETE_NAS_DONE, SIZE_RESULT, MSG_CTRL_DELETE_NAS_DONE},
    {SRV_MAPPED_NAS_DONE, SIZE_RESULT, MSG_CTRL_MAPPED_NAS_DONE},
    {SRV_UNMAPPED_NAS_DONE, SIZE_RESULT, MSG_CTRL_UNMAPPED_NAS_DONE},
    {SRV_SET_AUTOLOGIN_DONE, SIZE_RESULT, MSG_CTRL_SET_AUTOLOGIN_DONE},
    {SRV_PRESET_LIST, SIZE_PRESET_LIST, MSG_CTRL_PRESET_LIST},
    {SRV_TOUR_LIST, SIZE_TOUR_LIST, MSG_CTRL_TOUR_LIST},
    {SRV_TOUR_POINTS, SIZE_TOUR_POINTS, MSG_CTRL_TOUR_POINTS},
    {SRV_SET_TOUR_DONE, SIZE_RESULT, MSG_CTRL_SET_TOUR_DONE},
    {SRV_AUTOLOGIN_INFO, SIZE_AUTOLOGIN_INFO, MSG_CTRL_AUTOLOGIN_INFO},
    {SRV_LOGICAL_DRIVES, SIZE_LOGICAL_DRIVES, MSG_CTRL_LOGICAL_DRIVES},
};

struct ServerKey {
    const char *ip;
    int port;            // -1: any port
};

// Match test handed to RemoveCtrlMsgIf, which is why both arguments are untyped. Addresses are
// compared as exact text, and a negative port in the key matches every port.
bool SameServer(void *msg, void *context)
{
    const ClientCtrlMsg *m = (const ClientCtrlMsg *)msg;
    const ServerKey *key = (const ServerKey *)context;
    return strcmp(m->szIP, key->ip) == 0 && (key->port < 0 || m->nPort == key->port);
}

} // namespace

// Returns NULL if either allocation fails, with nothing left allocated. The caller's data is
// copied, so its buffer can be reused at once. A null ip is stored as an empty text.
ClientCtrlMsg *NewClientCtrlMsg(int type, const char *ip, int port, int serverId, const uint8_t *data, int len,
                                int recordSize)
{
    ClientCtrlMsg *msg = (ClientCtrlMsg *)cv_malloc(sizeof(ClientCtrlMsg));
    if (!msg)
        return NULL;
    msg->nType = type;
    snprintf(msg->szIP, sizeof msg->szIP, "%s", ip ? ip : "");
    msg->nPort = port;
    msg->nServerID = serverId;
    if (recordSize > 0) {
        msg->pData = (uint8_t *)cv_malloc((size_t)recordSize);
        if (!msg->pData) {
            cv_free(msg);
            return NULL;
        }
        if (data && len > 0)
            memcpy(msg->pData, data, (size_t)std::min(len, recordSize));
        msg->nLen = recordSize;
    }
    return msg;
}

void FreeClientCtrlMsg(ClientCtrlMsg *msg)
{
    if (!msg)
        return;
    cv_free(msg->pData);
    cv_free(msg);
}

// Returns a pointer into the constant table, so the caller must not free it; a code that is not
// listed gives NULL.
const ServerAnswerInfo *FindServerAnswer(int code)
{
    for (const ServerAnswerInfo &a : kAnswers)
        if (a.code == code)
            return &a;
    return NULL;
}

const std::vector<ServerAnswerInfo> &AllServerAnswers()
{
    return kAnswers;
}

CClientCtrlMsgQueue::CClientCtrlMsgQueue(int limit) : m_nLimit(limit) {}

CClientCtrlMsgQueue::~CClientCtrlMsgQueue()
{
    // The override is gone by the time the base destructor runs.
    ClearCtrlMsg();
}

int CClientCtrlMsgQueue::PushClientMsg(ClientCtrlMsg *msg)
{
    if (!msg)
        return -1;
    if (PushCtrlMsgLimited(msg, m_nLimit) != 0) {
        // Counts messages the queue did not take; a null message is refused earlier and not
        // counted.
        m_nDropped++;
        return -1;
    }
    return 0;
}

int CClientCtrlMsgQueue::RemoveCtrlMsgByIP(const char *ip)
{
    if (!ip)
        return 0;
    // Port -1 makes SameServer ignore the port, so messages from every port of this address are
    // removed.
    ServerKey key = {ip, -1};
    return RemoveCtrlMsgIf(SameServer, &key);
}

int CClientCtrlMsgQueue::RemoveCtrlMsgByServer(const char *ip, int port)
{
    if (!ip)
        return 0;
    ServerKey key = {ip, port};
    return RemoveCtrlMsgIf(SameServer, &key);
}

// The cast is unchecked, so only messages made by NewClientCtrlMsg belong in this queue.
void CClientCtrlMsgQueue::ReleaseCtrlMsg(void *msg)
{
    FreeClientCtrlMsg((ClientCtrlMsg *)msg);
}

} // namespace clientcore
