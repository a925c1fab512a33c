/*
 * Assembles SIP addresses and the SDP offer from checked parts, and reads the user-agent setting.
 * The builders check their parts before they assign, so after -1 the caller's string still has its
 * old value.
 */
#include "SipTexts.h"

#include <stdio.h>
#include <stdlib.h>

namespace voiplink {

// A user part or host may not carry what would end or split a header line.
static bool Clean(const std::string &s, size_t max)
{
    if (s.empty() || s.size() > max)
        return false;
    // The unsigned type matters: where char is signed, UTF-8 bytes from 0x80 up would be negative,
    // compare below the space and be refused.
    for (unsigned char c : s)
        if (c <= ' ' || c == 0x7F || c == '<' || c == '>' || c == '"')
            return false;
    return true;
}

static bool PortOk(int port) { return port > 0 && port <= 65535; }

int BuildSipUri(const std::string &user, const std::string &host, int port, std::string *out)
{
    if (!out || !Clean(user, SIP_TEXT_MAX) || !Clean(host, SIP_TEXT_MAX) || !PortOk(port))
        return -1;
    *out = "sip:" + user + "@" + host + ":" + std::to_string(port);
    return 0;
}

int BuildServerUri(const std::string &host, int port, std::string *out)
{
    if (!out || !Clean(host, SIP_TEXT_MAX) || !PortOk(port))
        return -1;
    *out = "sip:" + host + ":" + std::to_string(port);
    return 0;
}

int BuildIdentityUri(const std::string &user, const std::string &host, std::string *out)
{
    if (!out || !Clean(user, SIP_TEXT_MAX) || !Clean(host, SIP_TEXT_MAX))
        return -1;
    *out = "sip:" + user + "@" + host;
    return 0;
}

int BuildOfferSdp(const std::string &origin, const std::string &localIp, int rtpPort, std::string *out)
{
    if (!out || !Clean(origin, SIP_TEXT_MAX) || !Clean(localIp, SIP_TEXT_MAX) || !PortOk(rtpPort))
        return -1;
    char text[SIP_SDP_MAX + 1];
    int n = snprintf(text, sizeof text,
                     "v=0\r\no=%s 0 0 IN IP4 %s\r\ns=conversation\r\nc=IN IP4 %s\r\nt=0 0\r\n"
                     "m=audio %d RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\na=sendonly\r\n",
                     origin.c_str(), localIp.c_str(), localIp.c_str(), rtpPort);
    // snprintf returns the length the full text needs, so an offer over 4095 characters is refused
    // here instead of going out cut.
    if (n < 0 || n > SIP_SDP_MAX)
        return -1;
    out->assign(text, (size_t)n);
    return 0;
}

std::string UserAgentText()
{
    const char *v = getenv("VOIPLINK_USER_AGENT");
    std::string s = v ? v : "";
    if (s.empty() || s.size() > 63)
        return "Quillmark";
    // Stricter than Clean at the upper end: bytes from 0x7F up are refused too, which leaves only
    // ASCII.
    for (unsigned char c : s)
        if (c <= ' ' || c >= 0x7F)
            return "Quillmark";
    return s;
}

} // namespace voiplink
