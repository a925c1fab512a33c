// The cameras' HTTP frame stream and the P2P camera path come in later; until
// then such a source does not open.
#include "StreamContext.h"

#include <cstdlib>

namespace camlink {

int HttpStreamOpen(StreamContext *context, const char *)
{
    EngineLog("HTTP frame stream not available: %s", context->name);
    return -1;
}

int http_read_one_frame(StreamContext *, AVPacket *)
{
    return -1;
}

void HttpStreamClose(StreamContext *context)
{
    free(context->httpBuffer);
    context->httpBuffer = nullptr;
}

StreamContext *P2PContextCreate(CVideoSession *, CQmP2PCamera *, int, PacingWaitFunc, int)
{
    EngineLog("P2P camera path not available");
    return nullptr;
}

void P2PContextStop(StreamContext *) {}

} // namespace camlink
