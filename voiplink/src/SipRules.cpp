/*
 * Stateless decisions: a response code becomes a status, and a liveness counter becomes an action
 * plus the counter to pass in next time.
 */
#include "SipRules.h"

#include "CQmSipClient.h"

namespace voiplink {

int StatusForInviteResponse(int code)
{
    // Tested before the 1xx range, which would otherwise report 180 as proceeding.
    if (code == 180)
        return SIP_STATUS_CALL_RINGING;
    if (code >= 100 && code < 200)
        return SIP_STATUS_CALL_PROCEEDING;
    if (code >= 200 && code < 300)
        return SIP_STATUS_CALL_ANSWERED;
    if (code >= 300 && code < 400)
        return SIP_STATUS_CALL_REDIRECTED;
    if (code >= 400 && code < 500)
        return SIP_STATUS_CALL_REQUESTFAILURE;
    if (code >= 500 && code < 600)
        return SIP_STATUS_CALL_SERVERFAILURE;
    if (code >= 600 && code < 700)
        return SIP_STATUS_CALL_GLOBALFAILURE;
    return -100;
}

LivenessAction LivenessStep(int counter, int *next)
{
    // Counting from 0, a counter of 30 asks for the OPTIONS and 60 ends the call.
    if (counter >= LIVENESS_END_AT) {
        *next = 0;
        return LivenessAction::EndCall;
    }
    *next = counter + 1;
    return counter == LIVENESS_OPTIONS_AT ? LivenessAction::SendOptions : LivenessAction::None;
}

} // namespace voiplink
