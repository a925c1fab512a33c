/*
 * Makes the MessageID and the envelope of the hand-written Probe. The id is put into the XML
 * unescaped, which works because NewMessageId yields nothing but "uuid:", hex digits and hyphens.
 */
#include "ProbeMessage.h"

#include <stdio.h>
#include <sys/random.h>

#include <random>

namespace devfinder {

std::string NewMessageId()
{
    unsigned char b[16];
    if (getrandom(b, sizeof b, 0) != (ssize_t)sizeof b) {
        // No kernel randomness: still unique per call within the process.
        static std::random_device device;
        for (unsigned char &x : b)
            x = (unsigned char)device();
    }
    // Replaces the high four bits and keeps the low ones random: 0xAB becomes 0x4B.
    b[6] = (unsigned char)((b[6] & 0x0F) | 0x40);   // version 4
    // Fixes the top two bits: 0xFF becomes 0xBF, so the fourth group starts with 8, 9, a or b.
    b[8] = (unsigned char)((b[8] & 0x3F) | 0x80);   // variant
    char text[64];
    snprintf(text, sizeof text, "uuid:%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", b[0], b[1],
             b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    return text;
}

std::string HandWrittenProbe(const std::string &messageId)
{
    // The dn prefix is declared on the Envelope although no element uses it: it occurs in the text
    // of Types, and a receiver needs the declaration to resolve that name.
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
           "<Envelope xmlns:dn=\"http://www.onvif.org/ver10/network/wsdl\" xmlns=\"http://www.w3.org/2003/05/soap-envelope\">"
           "<Header>"
           "<wsa:MessageID xmlns:wsa=\"http://schemas.xmlsoap.org/ws/2004/08/addressing\">" + messageId + "</wsa:MessageID>"
           "<wsa:To xmlns:wsa=\"http://schemas.xmlsoap.org/ws/2004/08/addressing\">urn:schemas-xmlsoap-org:ws:2005:04:discovery</wsa:To>"
           "<wsa:Action xmlns:wsa=\"http://schemas.xmlsoap.org/ws/2004/08/addressing\">http://schemas.xmlsoap.org/ws/2005/04/discovery/Probe</wsa:Action>"
           "</Header>"
           "<Body>"
           "<Probe xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
           "xmlns=\"http://schemas.xmlsoap.org/ws/2005/04/discovery\">"
           "<Types>dn:NetworkVideoTransmitter</Types><Scopes />"
           "</Probe>"
           "</Body>"
           "</Envelope>";
}

} // namespace devfinder
