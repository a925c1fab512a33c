/*
 * Turns the texts of a ProbeMatch entry into the fields of a device record. FillRecord leads:
 * EndpointUuid strips the endpoint, ReadScopes cuts the values out of the scope list, and Copy
 * bounds each text to its field. IsVideoTransmitter and ServiceAddress are called before it,
 * because the caller filters the entry and settles its address first. No state is kept between
 * calls.
 */
#include "ProbeMatchRules.h"

#include <ctype.h>
#include <stdio.h>
#include <string.h>

#include <sstream>

namespace devfinder {

const char kOnvifNetworkNs[] = "http://www.onvif.org/ver10/network/wsdl";

namespace {

const char kScopePrefix[] = "onvif://www.onvif.org/";

void Copy(char *field, size_t size, const std::string &text)
{
    // Leaves room for the zero: in a field of 16, a text of 15 fits whole and one of 20 is cut to
    // 15.
    size_t n = text.size() < size ? text.size() : size - 1;
    memcpy(field, text.data(), n);
    field[n] = 0;
}

bool IsLinkLocal(const std::string &xaddr)
{
    // Only the start of the host is compared, so "169.254." further on in a path does not count.
    // Without "://" the host is taken to start at 0.
    size_t scheme = xaddr.find("://");
    size_t host = scheme == std::string::npos ? 0 : scheme + 3;
    return xaddr.compare(host, 8, "169.254.") == 0;
}

// "a.b.c.d" (each 0 to 255) and an optional ":port" up to the end.
bool ParseHostPort(const std::string &hostport, int parts[4], int *port)
{
    int n = 0;
    unsigned int a, b, c, d;
    if (sscanf(hostport.c_str(), "%3u.%3u.%3u.%3u%n", &a, &b, &c, &d, &n) != 4 || a > 255 || b > 255 || c > 255 ||
        d > 255)
        return false;
    parts[0] = (int)a, parts[1] = (int)b, parts[2] = (int)c, parts[3] = (int)d;
    *port = 0;
    const char *rest = hostport.c_str() + n;
    if (*rest == ':') {
        int p = 0;
        int m = 0;
        // A port that is not a plain number up to the end leaves *port at 0 but keeps the address;
        // ServiceAddress then makes it 80.
        if (sscanf(rest + 1, "%6d%n", &p, &m) == 1 && rest[1 + m] == 0)
            *port = p;
    } else if (*rest != 0) {
        return false;
    }
    return true;
}

// The text after prefix+key in the scopes up to the first of stops (or the
// end), at most max characters; found tells whether the scope is there.
std::string ScopeText(const std::string &scopes, const char *key, const char *stop, bool untilOnvif, size_t max,
                      bool *found)
{
    // The key brings its own slash, as in "name/", and the first match wins. With untilOnvif the
    // value runs to the next "onvif:", so "name/Front Door onvif:..." gives "Front Door " with the
    // blank before the next scope; stop is not read then and may be null.
    std::string tag = std::string(kScopePrefix) + key;
    size_t at = scopes.find(tag);
    if (found)
        *found = at != std::string::npos;
    if (at == std::string::npos)
        return "";
    size_t start = at + tag.size();
    size_t end = untilOnvif ? scopes.find("onvif:", start) : scopes.find_first_of(stop, start);
    std::string value = scopes.substr(start, end == std::string::npos ? std::string::npos : end - start);
    return value.substr(0, max);
}

} // namespace

std::string ScopeWord(const std::string &scopes, const char *key, size_t max)
{
    return ScopeText(scopes, key, " \t\r\n", false, max, nullptr);
}

bool IsVideoTransmitter(const std::string &types)
{
    std::istringstream in(types);
    std::string qname;
    // Whole words are compared, so other types may stand beside this one, but a longer name that
    // merely contains it does not match.
    const std::string quoted = std::string("\"") + kOnvifNetworkNs + "\":NetworkVideoTransmitter";
    while (in >> qname)
        if (qname == "dn:NetworkVideoTransmitter" || qname == quoted)
            return true;
    return false;
}

void ServiceAddress(const std::string &xaddrs, const std::string &from, std::string *address, int *port)
{
    std::istringstream in(xaddrs);
    std::string first, chosen, xaddr;
    while (in >> xaddr) {
        if (first.empty())
            first = xaddr;
        if (chosen.empty() && !IsLinkLocal(xaddr))
            chosen = xaddr;
    }
    if (chosen.empty())
        chosen = first;
    size_t scheme = chosen.find("://");
    std::string hostport = chosen.substr(scheme == std::string::npos ? 0 : scheme + 3);
    size_t slash = hostport.find('/');
    if (slash != std::string::npos)
        hostport.resize(slash);
    int parts[4] = {0, 0, 0, 0};
    int p = 0;
    // ParseHostPort may have stored the numbers before it refused the rest, so they are cleared to
    // reach the sender fallback below.
    if (!ParseHostPort(hostport, parts, &p))
        parts[0] = parts[1] = parts[2] = parts[3] = 0;
    *port = p > 0 && p <= 65535 ? p : 80;
    if (parts[0] == 0 && parts[1] == 0 && parts[2] == 0 && parts[3] == 0) {
        *address = from;
        return;
    }
    char text[32];
    snprintf(text, sizeof text, "%d.%d.%d.%d", parts[0], parts[1], parts[2], parts[3]);
    *address = text;
}

std::string EndpointUuid(const std::string &endpoint)
{
    const char prefix[] = "urn:uuid:";
    std::string uuid = endpoint;
    if (endpoint.compare(0, sizeof prefix - 1, prefix) == 0) {
        uuid = endpoint.substr(sizeof prefix - 1);
        size_t space = uuid.find_first_of(" \t\r\n");
        if (space != std::string::npos)
            uuid.resize(space);
    }
    // 63 characters and the zero fill szUUID exactly.
    return uuid.substr(0, 63);
}

bool MacFromScope(const std::string &value, std::string *mac)
{
    std::string digits;
    for (char c : value) {
        if (c == ':' || c == '-' || c == '.')
            continue;
        if (!isxdigit((unsigned char)c))
            return false;
        digits.push_back((char)toupper((unsigned char)c));
    }
    // Separators are dropped wherever they stand, so "a1b2c3d4e5f6" and "A1-B2-C3-D4-E5-F6" both
    // give "A1:B2:C3:D4:E5:F6".
    if (digits.size() != 12)
        return false;
    mac->clear();
    for (int i = 0; i < 6; i++) {
        if (i)
            mac->push_back(':');
        mac->append(digits, (size_t)i * 2, 2);
    }
    return true;
}

ScopeValues ReadScopes(const std::string &scopes)
{
    ScopeValues v;
    std::string mac = ScopeText(scopes, "macaddress/", " \t\r\n", false, 31, &v.macGiven);
    if (!MacFromScope(mac, &v.mac))
        v.mac.clear();
    // A name or model runs to the next scope, so a blank belongs to it.
    v.name = ScopeText(scopes, "name/", nullptr, true, 127, nullptr);
    v.model = ScopeText(scopes, "model/", nullptr, true, 31, nullptr);
    v.softwareVersion = ScopeText(scopes, "softwarever/", " \t\r\n", false, 15, nullptr);
    v.hardwareVersion = ScopeText(scopes, "hardwarever/", " \t\r\n", false, 15, nullptr);
    return v;
}

bool FillRecord(const ProbeMatch &match, const std::string &address, int port,
                const std::function<std::string(const std::string &)> &arp, QmDeviceList *record)
{
    // Cleared before the scope check, so a refused entry leaves nothing behind in the record.
    memset(record, 0, sizeof *record);
    if (!match.hasScopes || match.scopes.empty())
        return false;
    Copy(record->szIP, sizeof record->szIP, address);
    record->nPort = port;
    Copy(record->szUUID, sizeof record->szUUID, EndpointUuid(match.endpoint));
    ScopeValues v = ReadScopes(match.scopes);
    Copy(record->szName, sizeof record->szName, v.name);
    Copy(record->szModel, sizeof record->szModel, v.model);
    Copy(record->szSoftwareVer, sizeof record->szSoftwareVer, v.softwareVersion);
    Copy(record->szHardwareVer, sizeof record->szHardwareVer, v.hardwareVersion);
    // A valid MAC from the scopes wins; the ARP lookup runs only when that scope is missing or
    // malformed.
    std::string mac = v.mac.empty() && arp ? arp(address) : v.mac;
    Copy(record->szMac, sizeof record->szMac, mac);
    return true;
}

} // namespace devfinder
