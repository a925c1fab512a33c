// The texts a call is made of: addresses and the SDP offer. Each is built
// whole or not at all: a text that would not fit its bound is refused (-1),
// never cut.
#ifndef VOIPLINK_SIP_TEXTS_H
#define VOIPLINK_SIP_TEXTS_H

#include <string>

namespace voiplink {

enum {
    SIP_TEXT_MAX = 255,      // a user part, a host, a name
    SIP_URI_MAX = 511,       // an address built from them
    SIP_SDP_MAX = 4095,
};

// "sip:%s@%s:%d"; -1 when a part is empty or too long, or the port is not 1-65535.
int BuildSipUri(const std::string &user, const std::string &host, int port, std::string *out);
// "sip:%s:%d" (the registrar's address).
int BuildServerUri(const std::string &host, int port, std::string *out);
// "sip:%s@%s" (the registered identity).
int BuildIdentityUri(const std::string &user, const std::string &host, std::string *out);
// The offer: one PCMU audio stream, send-only, at rtpPort of localIp, with
// origin as the origin's user name.
int BuildOfferSdp(const std::string &origin, const std::string &localIp, int rtpPort, std::string *out);

// The text of the user-agent setting (VOIPLINK_USER_AGENT), "Quillmark" when
// unset or when it is not one word of at most 63 printable characters (it
// also becomes the SDP origin's user name).
std::string UserAgentText();

} // namespace voiplink

#endif
