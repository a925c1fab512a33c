// Decisions of the client without the SIP stack: which status a response
// reports and what one liveness step does.
#ifndef VOIPLINK_SIP_RULES_H
#define VOIPLINK_SIP_RULES_H

namespace voiplink {

// The status an answer to our INVITE reports: 180 ringing, other provisional
// answers proceeding, 2xx answered, 3xx to 6xx their failure classes;
// -100 for a code outside 100-699 (nothing to report).
int StatusForInviteResponse(int code);

enum class LivenessAction { None, SendOptions, EndCall };

enum {
    LIVENESS_OPTIONS_AT = 30,  // steps without an answer before the OPTIONS
    LIVENESS_END_AT = 60,      // steps without an answer before the call ends
};

// One step of the liveness counter while in a call: the action and the
// counter after it.
LivenessAction LivenessStep(int counter, int *next);

} // namespace voiplink

#endif
