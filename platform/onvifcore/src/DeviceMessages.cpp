/*
 * Translates between the device service's SOAP messages and plain records. Parsers pick values out
 * of an answer by XPath and return false when what they need is missing; builders append elements
 * below the request's operation. Nothing here keeps state or touches the network, so the caller
 * sends a request and hands its answer to the matching parser. The capability and device
 * information parsers clear their record first, whereas the network parsers write their output
 * only on success.
 */
#include "DeviceMessages.h"

#include <string.h>

#include <initializer_list>

#include "NetText.h"

namespace onvifcore {

// Uses only the UTC fields, so the camera's time zone setting does not matter.
bool ParseSystemDateAndTime(const SoapAnswer &answer, time_t *utc)
{
    xmlNodePtr when = answer.Find("tds:SystemDateAndTime/tt:UTCDateTime");
    if (!when)
        return false;
    int year, month, day, hour, minute, second;
    if (!answer.Int("tt:Date/tt:Year", &year, when) || !answer.Int("tt:Date/tt:Month", &month, when) ||
        !answer.Int("tt:Date/tt:Day", &day, when) || !answer.Int("tt:Time/tt:Hour", &hour, when) ||
        !answer.Int("tt:Time/tt:Minute", &minute, when) || !answer.Int("tt:Time/tt:Second", &second, when))
        return false;
    // timegm would silently normalise odd values, turning month 13 into January of the next year,
    // so they are rejected first. Second 60 is allowed for a leap second.
    if (year < 1970 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 ||
        minute < 0 || minute > 59 || second < 0 || second > 60)
        return false;
    // struct tm counts years from 1900 and months from 0, so March 2024 is stored as 124 and 2.
    // timegm reads the fields as UTC, where mktime would apply our local zone.
    struct tm t;
    memset(&t, 0, sizeof t);
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    *utc = timegm(&t);
    // -1 is timegm's error value. It cannot be a real time here, since years before 1970 were
    // refused above.
    return *utc != (time_t)-1;
}

namespace {
// A text field of a record and where its value stands below ctx.
struct TextField {
    char *field;
    size_t size;
    const char *xpath;
};

// Copies each located text into its fixed-size field. The sizes come from sizeof at the call,
// where the arrays are still visible as arrays.
void CopyFields(const SoapAnswer &answer, xmlNodePtr ctx, std::initializer_list<TextField> fields)
{
    for (const TextField &f : fields)
        CopyText(f.field, (int)f.size, answer.Text(f.xpath, ctx));
}
} // namespace

// Succeeds once a media or device address is present. PTZ, imaging and events are optional, and
// their fields stay empty if the camera lacks them.
bool ParseCapabilities(const SoapAnswer &answer, Qm_Namespace *out)
{
    memset(out, 0, sizeof *out);
    xmlNodePtr caps = answer.Find("tds:Capabilities");
    if (!caps)
        return false;
    CopyFields(answer, caps,
               {{out->szMediaUrl, sizeof out->szMediaUrl, "tt:Media/tt:XAddr"},
                {out->szImagingUrl, sizeof out->szImagingUrl, "tt:Imaging/tt:XAddr"},
                {out->szPtzUrl, sizeof out->szPtzUrl, "tt:PTZ/tt:XAddr"},
                {out->szDeviceUrl, sizeof out->szDeviceUrl, "tt:Device/tt:XAddr"},
                {out->szEventsUrl, sizeof out->szEventsUrl, "tt:Events/tt:XAddr"}});
    return out->szMediaUrl[0] != 0 || out->szDeviceUrl[0] != 0;
}

bool ParseDeviceInformation(const SoapAnswer &answer, Qm_DeviceInfo *out)
{
    memset(out, 0, sizeof *out);
    // Paths start at the response element, so self:: checks that this is the expected answer.
    // After that, missing fields do not make the parser fail.
    xmlNodePtr info = answer.Find("self::tds:GetDeviceInformationResponse");
    if (!info)
        return false;
    CopyFields(answer, info,
               {{out->szModel, sizeof out->szModel, "tds:Model"},
                {out->szManufacturer, sizeof out->szManufacturer, "tds:Manufacturer"},
                {out->szFirmwareVersion, sizeof out->szFirmwareVersion, "tds:FirmwareVersion"},
                {out->szSerialNumber, sizeof out->szSerialNumber, "tds:SerialNumber"},
                {out->szHardwareId, sizeof out->szHardwareId, "tds:HardwareId"}});
    return true;
}

// Goes through the interfaces in the camera's order and takes the first usable address. A DHCP
// address on the first interface therefore wins over a fixed one on the second.
bool ParseNetworkInterfaces(const SoapAnswer &answer, InterfaceAddress *out)
{
    for (xmlNodePtr iface : answer.FindAll("tds:NetworkInterfaces")) {
        // A missing Enabled element counts as enabled; only an explicit "false" skips the
        // interface.
        if (answer.Text("tt:Enabled", iface) == "false")
            continue;
        xmlNodePtr ipv4 = answer.Find("tt:IPv4", iface);
        if (!ipv4 || answer.Text("tt:Enabled", ipv4) == "false")
            continue;
        // The order sets the preference within an interface: fixed addresses are tried before DHCP
        // ones.
        const char *sources[] = {"tt:Config/tt:Manual", "tt:Config/tt:FromDHCP"};
        for (const char *source : sources) {
            for (xmlNodePtr entry : answer.FindAll(source, ipv4)) {
                std::string address = answer.Text("tt:Address", entry);
                int prefix = 0;
                // An entry with a malformed address or a prefix outside 0..32 is passed over, and
                // the search goes on.
                if (!IsDottedIPv4(address) || !answer.Int("tt:PrefixLength", &prefix, entry) || prefix < 0 ||
                    prefix > 32)
                    continue;
                out->token = SoapAnswer::Attr(iface, "token");
                out->address = address;
                out->prefix = prefix;
                return true;
            }
        }
    }
    return false;
}

namespace {
// The first match of xpath that is a dotted IPv4 address.
bool FirstAddress(const SoapAnswer &answer, const char *xpath, std::string *address)
{
    // Entries that are not dotted IPv4, such as empty ones, are skipped rather than ending the
    // search.
    for (xmlNodePtr node : answer.FindAll(xpath)) {
        std::string text = SoapAnswer::NodeText(node);
        if (IsDottedIPv4(text)) {
            *address = text;
            return true;
        }
    }
    return false;
}
} // namespace

bool ParseDefaultGateway(const SoapAnswer &answer, std::string *gateway)
{
    return FirstAddress(answer, "tds:NetworkGateway/tt:IPv4Address", gateway);
}

bool ParseDns(const SoapAnswer &answer, std::string *dns)
{
    // An XPath union yields one node set, so naming the manual servers first gives them no
    // priority.
    return FirstAddress(answer,
                        "tds:DNSInformation/tt:DNSManual/tt:IPv4Address | tds:DNSInformation/tt:DNSFromDHCP/tt:IPv4Address",
                        dns);
}

// An entry without a port in 1..65535 is skipped, and a later HTTP entry can still match. HTTPS
// does not match, as the name is compared whole.
bool ParseHttpPort(const SoapAnswer &answer, int *port)
{
    for (xmlNodePtr protocol : answer.FindAll("tds:NetworkProtocols")) {
        if (answer.Text("tt:Name", protocol) != "HTTP" || answer.Text("tt:Enabled", protocol) == "false")
            continue;
        int value = 0;
        if (answer.Int("tt:Port", &value, protocol) && value > 0 && value <= 65535) {
            *port = value;
            return true;
        }
    }
    return false;
}

void BuildGetCapabilities(SoapRequest &request)
{
    // "All" makes one answer carry every service address that ParseCapabilities reads.
    request.Add(request.Operation(), "tds", "Category", "All");
}

// Sets a fixed address. DHCP is switched off in the same request so that a lease does not compete
// with it. The elements are added in the schema's order, and prefix is a bit count, 24 for
// example, sent as given.
void BuildSetNetworkInterfaces(SoapRequest &request, const std::string &token, const std::string &address, int prefix)
{
    xmlNodePtr op = request.Operation();
    request.Add(op, "tds", "InterfaceToken", token);
    xmlNodePtr iface = request.Add(op, "tds", "NetworkInterface");
    request.AddBool(iface, "tt", "Enabled", true);
    xmlNodePtr ipv4 = request.Add(iface, "tt", "IPv4");
    request.AddBool(ipv4, "tt", "Enabled", true);
    xmlNodePtr manual = request.Add(ipv4, "tt", "Manual");
    request.Add(manual, "tt", "Address", address);
    request.AddInt(manual, "tt", "PrefixLength", prefix);
    request.AddBool(ipv4, "tt", "DHCP", false);
}

void BuildSetDefaultGateway(SoapRequest &request, const std::string &gateway)
{
    request.Add(request.Operation(), "tds", "IPv4Address", gateway);
}

} // namespace onvifcore
