// The library's debug output: standard error while ORV_DEBUG is on.
#ifndef VOIPLINK_SIP_DEBUG_H
#define VOIPLINK_SIP_DEBUG_H

namespace voiplink {

// "QmSip PRINT <text>" and 49 '=', the text cut to 1599 characters.
void SipDebugPrint(const char *format, ...) __attribute__((format(printf, 1, 2)));
// A trace written as it stands.
void SipTrace(const char *text);

} // namespace voiplink

#endif
