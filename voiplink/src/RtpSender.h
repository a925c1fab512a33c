// Our face of the RTP library: its headers cannot share a translation unit
// with the SIP stack's, so the SIP side sees only these functions.
#ifndef VOIPLINK_RTP_SENDER_H
#define VOIPLINK_RTP_SENDER_H

#include <stdint.h>

namespace voiplink {

struct RtpSender;

// The RTP library runs while at least one holder has started it (the manager,
// each initialised client). The first start initialises it, the last stop
// ends it.
void RtpLibraryStart();
void RtpLibraryStop();
// The library's global sending statistics, for the developer's output.
void RtpLibraryPrintStats();

// A send-only PCMU session bound to an even local UDP port of its own choice
// (RTCP on the next). NULL when no port could be bound.
RtpSender *RtpSenderCreate();
int RtpSenderLocalPort(const RtpSender *sender);
// Where packets go; RTCP goes to port + 1. 0, or -1 when the address is refused.
int RtpSenderSetRemote(RtpSender *sender, const char *host, int port);
void RtpSenderSetSsrc(RtpSender *sender, uint32_t ssrc);
// One packet, payload type 0, with the given timestamp. 0 or -1.
int RtpSenderSend(RtpSender *sender, const uint8_t *data, int length, uint32_t timestamp);
void RtpSenderDestroy(RtpSender *sender);

} // namespace voiplink

#endif
