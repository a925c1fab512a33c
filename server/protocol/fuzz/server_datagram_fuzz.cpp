// libFuzzer target: the request table's decoder, and the client module's processing
// of one datagram from a logged-in client (an administrator or a viewer). The
// module is not started: nothing is sent and no database is reached, but every
// decision up to the control message is made.
#include <stdint.h>
#include <string.h>

#include "CClientMutualModule.h"
#include "SrvCtrlMsg.h"
#include "SrvCtrlQueue.h"
#include "cv_common.h"

namespace {

CClientMutualModule *Module()
{
    static CClientMutualModule *module = new CClientMutualModule();
    return module;
}

void EnsureClient(const char *ip, int port, int authority, int id)
{
    CltInfo c;
    memset(&c, 0, sizeof c);
    strcpy(c.szIP, ip);
    c.nPort = port;
    c.nClientID = id;
    strcpy(c.szUser, "fuzz");
    c.nAuthority = authority;
    Module()->AddClient(&c);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > MAX_DATAGRAM)
        return 0;
    // A heap copy of exactly the received length, as the receive thread makes.
    uint8_t *copy = (uint8_t *)cv_malloc(size ? size : 1);
    if (size)
        memcpy(copy, data, size);
    int len = (int)size;

    SrvCtrlMsg *msg = NULL;
    DecodeCtrlRequest(copy, len, 1, &msg);
    FreeSrvCtrlMsg(msg);
    // The codec's own decoders have their fuzz target in common/protocol.

    // The login reads the database; its decoding is the codec's.
    if (DatagramCode(copy, len) != CLT_USER_LOGIN) {
        EnsureClient("10.9.0.1", 8002, 0, 1);
        EnsureClient("10.9.0.1", 8003, AUTHORITY_VIEWER, 2);
        SocketMsg sm;
        memset(&sm, 0, sizeof sm);
        strcpy(sm.szIP, "10.9.0.1");
        sm.nPort = (size & 1) ? 8003 : 8002;
        sm.pData = copy;
        sm.nLen = len;
        Module()->ProcessSocketMsg(&sm);
        while (SrvCtrlMsg *q = (SrvCtrlMsg *)g_CtrlMsgContainer.PopCtrlMsg())
            FreeSrvCtrlMsg(q);
    }
    cv_free(copy);
    return 0;
}
