// The client's control messages: each answer or notice of a server, turned
// by the server link into one ClientCtrlMsg for the one consumer thread, and
// the queue they wait in (g_CtrlMsgContainer).
#ifndef CLIENTCTRLMSG_H
#define CLIENTCTRLMSG_H

#include <stdint.h>

#include <atomic>
#include <vector>

#include "CCtrlMsgContainer.h"

namespace clientcore {

// The types of ClientCtrlMsg (nType); 1, 2, 8, 10 and 20 have none.
enum ClientCtrlType {
    MSG_CTRL_IPC_CHANGED = 0,
    MSG_CTRL_PLAYBACK_OPENED = 3,
    MSG_CTRL_SYNC_PLAYBACK_OPENED = 4,
    MSG_CTRL_IPC_ALARM_START = 5,
    MSG_CTRL_IPC_ALARM_STOP = 6,
    MSG_CTRL_IPC_RECORD_STATE = 7,
    MSG_CTRL_PLAYBACK_STOP = 9,
    MSG_CTRL_LOGIN_SUCCESS = 11,
    MSG_CTRL_LOGIN_FAIL = 12,
    MSG_CTRL_SYNC_PLAYBACK_TIME = 13,
    MSG_CTRL_PARTITION_SCAN_DONE = 14,
    MSG_CTRL_SERVER_DEAD = 15,           // made by the client itself
    MSG_CTRL_SERVER_INFO = 16,
    MSG_CTRL_SET_IPC_NETWORK_DONE = 17,
    MSG_CTRL_SET_VIDEO_ENCODER_DONE = 18,
    MSG_CTRL_SERVER_PORT_CHANGED = 19,
    MSG_CTRL_DEVICE_SEARCH_FINISH = 21,
    MSG_CTRL_ADD_NAS_DONE = 22,
    MSG_CTRL_MODIFY_NAS_DONE = 23,
    MSG_CTRL_DELETE_NAS_DONE = 24,
    MSG_CTRL_MAPPED_NAS_DONE = 25,
    MSG_CTRL_UNMAPPED_NAS_DONE = 26,
    MSG_CTRL_SET_AUTOLOGIN_DONE = 27,
    MSG_CTRL_AUTOLOGIN_INFO = 28,
    MSG_CTRL_LOGICAL_DRIVES = 29,
    MSG_CTRL_PRESET_LIST = 30,
    MSG_CTRL_TOUR_LIST = 31,
    MSG_CTRL_TOUR_POINTS = 32,
    MSG_CTRL_SET_TOUR_DONE = 33,
    MSG_CTRL_LAST = 33,
};

// One message, allocated zero-filled by its producer and freed by the consumer
// (FreeClientCtrlMsg).
struct ClientCtrlMsg {
    int nType;
    char szIP[32];               // dotted address of the server that sent it
    int nPort;                   // its UDP port
    uint8_t *pData;              // the record, its code word first, zero-filled to
                                 // nLen bytes (the record's size); NULL for none
    int nLen;
    int nServerID;               // MNvrID of the link entry it came from; 0 when none
};

// A message with a copy of at most recordSize bytes of data in a zeroed
// buffer of recordSize bytes (none when recordSize is 0). NULL without memory.
ClientCtrlMsg *NewClientCtrlMsg(int type, const char *ip, int port, int serverId, const uint8_t *data, int len,
                                int recordSize);
void FreeClientCtrlMsg(ClientCtrlMsg *msg);

// What the link keeps of each answer it hands on: the record's size and the
// control type it becomes.
struct ServerAnswerInfo {
    int code;
    int recordSize;              // 0: the code alone, no payload
    int ctrlType;
};
// The entry of a code, NULL for a code the client does not handle (91 among them).
const ServerAnswerInfo *FindServerAnswer(int code);
const std::vector<ServerAnswerInfo> &AllServerAnswers();

// g_CtrlMsgContainer: the queue of ClientCtrlMsg, bounded so a flood of
// datagrams cannot grow it without end.
class CClientCtrlMsgQueue : public CCtrlMsgContainer {
public:
    enum { DEFAULT_LIMIT = 1024 };
    explicit CClientCtrlMsgQueue(int limit = DEFAULT_LIMIT);
    ~CClientCtrlMsgQueue() override;

    // Called by any producer. 0 queued; -1 when the queue is full (counted)
    // or msg is NULL; the caller keeps the message then.
    int PushClientMsg(ClientCtrlMsg *msg);
    // Frees every queued message whose szIP equals ip.
    int RemoveCtrlMsgByIP(const char *ip);
    // Frees every queued message of one server: its address and port.
    int RemoveCtrlMsgByServer(const char *ip, int port);
    long Dropped() const { return m_nDropped.load(); }
    int Limit() const { return m_nLimit; }

protected:
    void ReleaseCtrlMsg(void *msg) override;

private:
    int m_nLimit;
    std::atomic<long> m_nDropped{0};
};

} // namespace clientcore

#endif
