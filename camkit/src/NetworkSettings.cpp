// A camera's network, Wi-Fi, dynamic DNS, mail, FTP, UPnP and port settings,
// its clock, name and identity, its users and connection limit, reboot and
// reset.
#include <ctype.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>

#include "CgiCall.h"
#include "Families.h"
#include "TimeZones.h"
#include "camkit.h"

namespace camkit {

namespace {

// "192.168.001.020" as "192.168.1.20"; other texts stay as they are.
void NormaliseAddress(char *text, size_t size)
{
    // The parts are gathered here first and text is rewritten in one go at the end, so a text that
    // fails half way through is left exactly as it came.
    int part[4];
    int used = 0;
    const char *p = text;
    for (int i = 0; i < 4; i++) {
        if (!isdigit((unsigned char)*p))
            return;
        int v = 0, digits = 0;
        // Nine digits at the most keep v within an int. A tenth digit is left where it is and then
        // fails the test for the dot or, in the last part, the test for the end of the text.
        while (isdigit((unsigned char)*p) && digits < 9) {
            v = v * 10 + (*p++ - '0');
            digits++;
        }
        part[i] = v;
        // The test also steps over the dot, so p stands on the first digit of the next part when
        // the loop goes round.
        if (i < 3 && *p++ != '.')
            return;
        used = i + 1;
    }
    // Something after the fourth part, such as a blank or ":80", means that this is not a plain
    // address, and the text stays unchanged.
    if (used != 4 || *p != 0)
        return;
    // Reading as decimal and printing with %d is what drops the zeros: 001 becomes 1 and 020
    // becomes 20, not the octal 16. The result is never longer than the text that was parsed, so
    // it fits the same buffer.
    snprintf(text, size, "%d.%d.%d.%d", part[0], part[1], part[2], part[3]);
}

bool ContainsNoCase(const std::string &text, const char *word)
{
    return strcasestr(text.c_str(), word) != nullptr;
}

// The two named providers: how an Amba or Hisi camera's bare domain is shown,
// and the bare domain it takes.
const char kNoIpHost[] = "www.no-ip.com";
const char kNoIpDomain[] = "no-ip.com";
const char kZoneEditHost[] = "www.zoneedit.com";
const char kZoneEditDomain[] = "zoneedit.com";

// Asks for the ten user slots, user.0 to user.9, with the Tabs piece put in before user.6.
// GetUserType and Qm_Ipc_GetAllUser share this request, and the latter reads the reply with its
// own loop of ten, so the two counts have to change together.
std::string UserListText()
{
    std::string text;
    for (int i = 0; i < 10; i++) {
        if (i == 6)
            text += Tabs(2);
        text += Fmt("&paratest=user.%d", i);
    }
    return text;
}

// The number n of the "OK user.n=" line whose whole value is name, or -1.
int FindUserNumber(const std::string &reply, const char *name)
{
    // at is the start of the current line. A last line without a newline ends at the end of the
    // reply; at then becomes size() + 1 and the loop stops.
    size_t at = 0;
    while (at < reply.size()) {
        size_t end = reply.find('\n', at);
        if (end == std::string::npos)
            end = reply.size();
        std::string line = reply.substr(at, end - at);
        // With "\r\n" line ends the '\r' would otherwise count as part of the value, and no name
        // would compare equal.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // used stays 0 unless sscanf got past both the number and the '=', because %n is stored
        // only when everything before it has matched, and it does not add to the return value. For
        // "OK user.3=admin" n is 3 and used is 10, so the comparison starts at "admin". It runs to
        // the end of the line and minds case: "admin" does not match a user called "admin2".
        int n = -1, used = 0;
        if (sscanf(line.c_str(), "OK user.%d=%n", &n, &used) == 1 && used > 0 && line.compare(used, std::string::npos, name) == 0)
            return n;
        at = end + 1;
    }
    return -1;
}

// Takes two requests: the user list turns the name into a slot number, and authority.n then gives
// that slot's level. A failed request, an unknown name and a missing value all come back as -1, so
// a caller cannot tell them apart. A value that is not a number becomes 0 through atoi.
int GetUserType(const CameraLogin &login, const char *name)
{
    CgiReply users;
    if (ReadKeys(login, UserListText(), 1024, &users) != 0)
        return -1;
    int n = FindUserNumber(users.text(), name);
    if (n < 0)
        return -1;
    CgiReply authority;
    if (SendKeys(login, Fmt("&paratest=authority.%d", n), 1024, &authority) != 0)
        return -1;
    std::string value;
    // The request named a single key, so the bare "=" is enough to look for and the numbered key
    // name need not be built again.
    if (!FindCgiValue(authority.text(), "=", '\n', false, &value))
        return -1;
    return atoi(value.c_str());
}

} // namespace

// Also used by the image settings, which take the model and the software version from info. A
// failed request returns -1 before info is touched; after that the result is 0 whether or not each
// text was found.
int GetSystemInfo(const CameraLogin &login, CameraSystemInfo *info)
{
    CgiReply r;
    if (ReadKeys(login, "&paratest=title&paratest=productmodel&paratest=oemmodel&paratest=softversion"
                        "&paratest=deviceversion",
                 1024, &r) != 0)
        return -1;
    r.Text("title", info->title);
    r.Text("productmodel", info->productModel);
    r.Text("oemmodel", info->oemModel);
    r.Text("softversion", info->softVersion);
    r.Text("deviceversion", info->deviceVersion);
    return 0;
}

} // namespace camkit

using namespace camkit;

extern "C" {

int Qm_Ipc_GetNetwork(int handle, NetworkConfig *config)
{
    CameraLogin login;
    CgiReply r;
    // The order matters: BeginCall checks the arguments and fills login, and the || keeps ReadKeys
    // from running on a login that was not filled. The other getters here are built the same way.
    if (!BeginCall(handle, config != nullptr, &login) ||
        ReadKeys(login, "&paratest=dhcpenable&paratest=netip&paratest=netmask&paratest=gateway&paratest=dnsip"
                        "&paratest=macaddress&paratest=httpport",
                 1024, &r) != 0)
        return -1;
    r.Int("dhcpenable", &config->dhcp);
    // An address is normalised only when Text reports that it read one, so a buffer the reply had
    // nothing for is not parsed.
    if (r.Text("netip", config->ip))
        NormaliseAddress(config->ip, sizeof config->ip);
    if (r.Text("netmask", config->mask))
        NormaliseAddress(config->mask, sizeof config->mask);
    if (r.Text("gateway", config->gateway))
        NormaliseAddress(config->gateway, sizeof config->gateway);
    if (r.Text("dnsip", config->dns))
        NormaliseAddress(config->dns, sizeof config->dns);
    r.Text("macaddress", config->mac);
    r.Int("httpport", &config->port);
    return 0;
}

// Writes the address settings and, in most cases, ends the login. A static write that fails gives
// -1 and keeps the login; a static write that leaves the address as it was gives 0 and keeps it.
// In the other cases the login is freed and the result is 0, even if a DHCP write reported a
// failure, so the caller must not go on using handle. The record's mac and port are not sent; the
// port is written by Qm_Ipc_SetPortInfo.
int Qm_Ipc_SetNetwork(int handle, const NetworkConfig *config)
{
    CameraLogin login;
    if (!BeginCall(handle, config != nullptr, &login))
        return -1;
    int sent = WriteKeys(login, Fmt("&dhcpenable=%d&netip=%s&netmask=%s&gateway=%s&dnsip=%s", config->dhcp,
                                    Txt(Field(config->ip)).c_str(), Txt(Field(config->mask)).c_str(),
                                    Txt(Field(config->gateway)).c_str(), Txt(Field(config->dns)).c_str()));
    if (sent != 0 && config->dhcp == 0)
        return -1;
    if (sent == 0 && config->dhcp == 0 && Field(config->ip) == login.ip)
        return 0;
    // A camera switching to DHCP may drop the answer; a new static address
    // ends this login either way. The caller logs in again at the new address.
    FreeLogin(handle);
    return 0;
}

int Qm_Ipc_SearchWifiList(int handle, void *list)
{
    (void)list;
    CameraLogin login;
    return BeginCall(handle, true, &login) ? 0 : -1;
}

// One request fetches the whole record, with Tabs pieces between the groups of keys. A key added
// here needs both its &paratest= part and a matching read below.
int Qm_Ipc_GetWifiInfo(int handle, WifiConfig *c)
{
    CameraLogin login;
    CgiReply r;
    if (!BeginCall(handle, c != nullptr, &login) ||
        ReadKeys(login,
                 "&paratest=wifissid&paratest=wifimode&paratest=wifiencrypt" + Tabs(2) +
                     "&paratest=wepauthtype&paratest=wepkeylength&paratest=wepkeyformat&paratest=wepkeyindex"
                     "&paratest=wepkey1&paratest=wepkey2&paratest=wepkey3&paratest=wepkey4" +
                     Tabs(2) + "&paratest=wpapairwise&paratest=wpakey" + Tabs(2) +
                     "&paratest=wpsenable&paratest=wpspincode&paratest=wpsconntype&paratest=wpsroutessid"
                     "&paratest=wpsroutepin" +
                     Tabs(2) + "&paratest=wifidhcp&paratest=wifinip&paratest=wifinmask&paratest=wifigway"
                               "&paratest=wifidns",
                 1024, &r) != 0)
        return -1;
    r.Text("wifissid", c->ssid);
    r.Int("wifimode", &c->mode);
    r.Int("wifiencrypt", &c->encrypt);
    r.Int("wepauthtype", &c->wepAuthType);
    r.Int("wepkeylength", &c->wepKeyLength);
    r.Int("wepkeyformat", &c->wepKeyFormat);
    r.Int("wepkeyindex", &c->wepKeyIndex);
    // The camera counts its WEP keys from 1 and the record from 0, so wepkey1 belongs in
    // wepKey[0]. Qm_Ipc_SetWifiInfo makes the same shift when it writes.
    r.Text("wepkey1", c->wepKey[0]);
    r.Text("wepkey2", c->wepKey[1]);
    r.Text("wepkey3", c->wepKey[2]);
    r.Text("wepkey4", c->wepKey[3]);
    r.Int("wpapairwise", &c->wpaPairwise);
    r.Text("wpakey", c->wpaKey);
    r.Int("wpsenable", &c->wpsEnable);
    r.Text("wpspincode", c->wpsPinCode);
    r.Int("wpsconntype", &c->wpsConnType);
    r.Text("wpsroutessid", c->wpsRouteSsid);
    r.Text("wpsroutepin", c->wpsRoutePin);
    r.Int("wifidhcp", &c->dhcp);
    r.Text("wifinip", c->ip);
    r.Text("wifinmask", c->mask);
    r.Text("wifigway", c->gateway);
    r.Text("wifidns", c->dns);
    return 0;
}

// The request is built in pieces, so that only the keys belonging to the chosen encryption, WPS
// and address modes are sent. With encrypt 0, WPS off and DHCP on, it carries just newwifissid,
// wifimode, wifiencrypt, wpsenable and wifidhcp, whatever the other fields hold.
int Qm_Ipc_SetWifiInfo(int handle, const WifiConfig *c)
{
    CameraLogin login;
    if (!BeginCall(handle, c != nullptr, &login))
        return -1;
    // The network name is written as newwifissid but read back as wifissid; the other keys sent
    // here have the same name both ways.
    std::string text = Fmt("&newwifissid=%s&wifimode=%d&wifiencrypt=%d", Txt(Field(c->ssid)).c_str(), c->mode,
                           c->encrypt);
    // Value 1 takes the WEP fields and 2 to 4 take the WPA pair. Any other value sends no key
    // material.
    if (c->encrypt == 1) {
        text += Fmt("&wepauthtype=%d&wepkeylength=%d&wepkeyformat=%d&wepkeyindex=%d", c->wepAuthType,
                    c->wepKeyLength, c->wepKeyFormat, c->wepKeyIndex);
        // Just the selected key is sent. Index 2 sends wepKey[2] as wepkey3, since the names count
        // from 1; an index above 3 has no key in the record and sends none.
        if (c->wepKeyIndex <= 3)
            text += Fmt("&wepkey%d=%s", c->wepKeyIndex + 1, Txt(Field(c->wepKey[c->wepKeyIndex])).c_str());
    } else if (c->encrypt >= 2 && c->encrypt <= 4) {
        text += Fmt("&wpapairwise=%d&wpakey=%s", c->wpaPairwise, Txt(Field(c->wpaKey)).c_str());
    }
    text += Fmt("&wpsenable=%d", c->wpsEnable);
    if (c->wpsEnable) {
        text += Fmt("&wpsconntype=%d", c->wpsConnType);
        // The router's name and PIN go out for connection type 2 alone. wpsPinCode, which
        // Qm_Ipc_GetWifiInfo reads, is not written here.
        if (c->wpsConnType == 2)
            text += Fmt("&wpsroutessid=%s&wpsroutepin=%s", Txt(Field(c->wpsRouteSsid)).c_str(),
                        Txt(Field(c->wpsRoutePin)).c_str());
    }
    text += Fmt("&wifidhcp=%d", c->dhcp);
    // The static addresses are sent only with DHCP off; otherwise they are ignored, and the caller
    // may leave them unset.
    if (c->dhcp == 0)
        text += Fmt("&wifinip=%s&wifinmask=%s&wifigway=%s&wifidns=%s", Txt(Field(c->ip)).c_str(),
                    Txt(Field(c->mask)).c_str(), Txt(Field(c->gateway)).c_str(), Txt(Field(c->dns)).c_str());
    return WriteKeys(login, text);
}

int Qm_Ipc_GetDDNS(int handle, DdnsConfig *c)
{
    CameraLogin login;
    CgiReply r;
    if (!BeginCall(handle, c != nullptr, &login) ||
        ReadKeys(login, "&paratest=productmodel&paratest=ddnsenable&paratest=ddnsusername&paratest=ddnspassword"
                        "&paratest=ddnsdomain&paratest=ddnshost&paratest=ddnshash&paratest=planeteasymode"
                        "&paratest=macaddress&paratest=ddnsurl",
                 1024, &r) != 0)
        return -1;
    // The model is fetched in the same request as the settings, which spares a separate platform
    // query before the provider can be translated.
    std::string model;
    r.Value("productmodel", &model);
    r.Int("ddnsenable", &c->enable);
    r.Text("ddnsusername", c->user);
    r.Text("ddnspassword", c->password);
    std::string provider;
    if (r.Value("ddnsdomain", &provider)) {
        if (PlatformOfModel(model) != Platform::Ti) {
            if (ContainsNoCase(provider, "no-ip"))
                provider = kNoIpHost;
            else if (ContainsNoCase(provider, "zoneedit"))
                provider = kZoneEditHost;
        }
        snprintf(c->provider, sizeof c->provider, "%s", provider.c_str());
    }
    r.Text("ddnshost", c->host);
    r.Text("ddnshash", c->hash);
    r.Text("ddnsurl", c->url);
    r.Int("planeteasymode", &c->planetEasyMode);
    r.Text("macaddress", c->mac);
    return 0;
}

int Qm_Ipc_SetDDNS(int handle, DdnsConfig *c)
{
    CameraLogin login;
    Platform platform;
    if (!BeginCall(handle, c != nullptr, &login) || QueryPlatform(login, &platform) != 0)
        return -1;
    if (platform != Platform::Ti) {
        std::string provider = Field(c->provider);
        const char *domain = nullptr;
        // The tests look for a word anywhere in the provider and ignore case, so both the shown
        // host and the bare domain are recognised. domain stays null for other providers, and
        // those are sent as the caller wrote them.
        if (ContainsNoCase(provider, "no-ip"))
            domain = kNoIpDomain;
        else if (ContainsNoCase(provider, "zoneedit"))
            domain = kZoneEditDomain;
        else if (ContainsNoCase(provider, "PlanetDDNS"))
            domain = "planet";
        else if (ContainsNoCase(provider, "custom_server"))
            domain = "custom_server";
        if (domain)
            snprintf(c->provider, sizeof c->provider, "%s", domain);
    }
    std::string text;
    // There are three forms. Switched off, only the switch is sent and the account keys are left
    // out. With planetEnable set, the account goes out under the planet keys and ddnsenable is not
    // sent. Otherwise the ordinary ddns keys are used, which also carry the hash and the URL. The
    // password goes through Pwd where the other texts go through Txt, as elsewhere in these
    // settings.
    if (c->enable == 0)
        text = "&ddnsenable=0";
    else if (c->planetEnable != 0)
        text = Fmt("&planetenable=%d&planeteasymode=%d&planetusername=%s&planetpassword=%s&planethost=%s"
                   "&ddnsdomain=%s",
                   c->planetEnable, c->planetEasyMode, Txt(Field(c->user)).c_str(), Pwd(Field(c->password)).c_str(),
                   Txt(Field(c->host)).c_str(), Txt(Field(c->provider)).c_str());
    else
        text = Fmt("&ddnsenable=%d&ddnsusername=%s&ddnspassword=%s&ddnsdomain=%s&ddnshost=%s&ddnshash=%s"
                   "&ddnsurl=%s",
                   c->enable, Txt(Field(c->user)).c_str(), Pwd(Field(c->password)).c_str(),
                   Txt(Field(c->provider)).c_str(), Txt(Field(c->host)).c_str(), Txt(Field(c->hash)).c_str(),
                   Txt(Field(c->url)).c_str());
    return WriteKeys(login, text);
}

int Qm_Ipc_GetSMTP(int handle, SmtpConfig *c)
{
    CameraLogin login;
    CgiReply r;
    if (!BeginCall(handle, c != nullptr, &login) ||
        ReadKeys(login,
                 "&paratest=smtpuser&paratest=smtppwd&paratest=smtpsender&paratest=smtpip&paratest=smtpport"
                 "&paratest=emailuser" +
                     Tabs(2) + "&paratest=smtpauth&paratest=smtpencryssl&paratest=smtpencrytls",
                 1024, &r) != 0)
        return -1;
    r.Text("smtpuser", c->user);
    r.Text("smtppwd", c->password);
    r.Text("smtpsender", c->sender);
    r.Text("smtpip", c->server);
    r.Int("smtpport", &c->port);
    r.Text("emailuser", c->recipient);
    int ssl = 0, tls = 0;
    // A reply with smtpauth holds the security value directly. Without it the value is made from
    // two flags, 2 for SSL and 1 for TLS; SSL is tested first, so a camera with both flags on is
    // reported as 2.
    if (!r.Int("smtpauth", &c->security)) {
        r.Int("smtpencryssl", &ssl);
        r.Int("smtpencrytls", &tls);
        if (ssl == 1)
            c->security = 2;
        else if (tls == 1)
            c->security = 1;
    }
    return 0;
}

int Qm_Ipc_SetSMTP(int handle, const SmtpConfig *c)
{
    CameraLogin login;
    Platform platform;
    if (!BeginCall(handle, c != nullptr, &login) || QueryPlatform(login, &platform) != 0)
        return -1;
    std::string text = Fmt("&smtpuser=%s&smtppwd=%s&smtpsender=%s&smtpip=%s&smtpport=%d&emailuser=%s",
                           Txt(Field(c->user)).c_str(), Pwd(Field(c->password)).c_str(),
                           Txt(Field(c->sender)).c_str(), Txt(Field(c->server)).c_str(), c->port,
                           Txt(Field(c->recipient)).c_str());
    // Cameras other than TI ones take the value as two flags, bit 1 for SSL and bit 0 for TLS. So
    // 2 sends ssl=1 and tls=0, 1 sends ssl=0 and tls=1, and 0 clears both, which fits the way
    // Qm_Ipc_GetSMTP puts the value together.
    if (platform == Platform::Ti)
        text += Fmt("&smtpauth=%d", c->security);
    else
        text += Fmt("&smtpencryssl=%d&smtpencrytls=%d", (c->security >> 1) & 1, c->security & 1);
    return WriteKeys(login, text);
}

// Has three results: 0 when the reply contains "OK testsmtp", 1 when a reply came without it, and
// -1 when the request itself failed. A caller that tests only for -1 would take a failed mail test
// for a good one.
int Qm_Ipc_TestSMTP(int handle)
{
    CameraLogin login;
    CgiReply r;
    if (!BeginCall(handle, true, &login) || ReadKeys(login, "&testsmtp", 1024, &r) != 0)
        return -1;
    return r.text().find("OK testsmtp") != std::string::npos ? 0 : 1;
}

int Qm_Ipc_GetFTP(int handle, FtpConfig *c)
{
    CameraLogin login;
    CgiReply r;
    if (!BeginCall(handle, c != nullptr, &login) ||
        ReadKeys(login, "&paratest=ftpip&paratest=ftpipport&paratest=ftpuser&paratest=ftppath&paratest=ftppassword",
                 1024, &r) != 0)
        return -1;
    r.Text("ftpip", c->server);
    r.Int("ftpipport", &c->port);
    r.Text("ftpuser", c->user);
    r.Text("ftppath", c->path);
    r.Text("ftppassword", c->password);
    return 0;
}

int Qm_Ipc_SetFTP(int handle, const FtpConfig *c)
{
    CameraLogin login;
    if (!BeginCall(handle, c != nullptr, &login))
        return -1;
    // The whole record goes out on every call. To change one field, a caller first fills the
    // others, for instance with Qm_Ipc_GetFTP.
    return WriteKeys(login, Fmt("&ftpip=%s&ftpipport=%d&ftpuser=%s&ftppath=%s&ftppassword=%s",
                                Txt(Field(c->server)).c_str(), c->port, Txt(Field(c->user)).c_str(),
                                Txt(Field(c->path)).c_str(), Pwd(Field(c->password)).c_str()));
}

// A failed call gives 0, not the -1 of the getters around it, so that the result can be used as a
// yes or no. "Off" and "no answer" therefore look the same to the caller.
int Qm_Ipc_IsUpnpEnable(int handle)
{
    CameraLogin login;
    CgiReply r;
    int value = 0;
    if (!BeginCall(handle, true, &login) || ReadKeys(login, "&paratest=scanupnp", 1024, &r) != 0)
        return 0;
    r.Int("scanupnp", &value);
    return value;
}

int Qm_Ipc_SetUpnpEnable(int handle, int on)
{
    CameraLogin login;
    if (!BeginCall(handle, true, &login))
        return -1;
    // Whatever nonzero value the caller uses for on, the camera is sent 1.
    return WriteKeys(login, Fmt("&scanupnp=%d", on ? 1 : 0));
}

// The camera's own httpport and mainrtspport are fetched along with the mapped ports, so one call
// gives both sides of the mapping and the status of each.
int Qm_Ipc_GetUpnpPortMapping(int handle, UpnpPortMapping *m)
{
    CameraLogin login;
    CgiReply r;
    if (!BeginCall(handle, m != nullptr, &login) ||
        ReadKeys(login, "&paratest=upnpname&paratest=upnpenable&paratest=upnptype&paratest=upnphttpport"
                        "&paratest=upnpstatushttp&paratest=upnprtspport&paratest=upnpstatusrtsp&paratest=httpport"
                        "&paratest=mainrtspport",
                 1024, &r) != 0)
        return -1;
    r.Text("upnpname", m->name);
    r.Int("upnpenable", &m->enable);
    r.Int("upnptype", &m->type);
    r.Int("upnphttpport", &m->upnpHttpPort);
    r.Int("upnpstatushttp", &m->httpStatus);
    r.Int("upnprtspport", &m->upnpRtspPort);
    r.Int("upnpstatusrtsp", &m->rtspStatus);
    r.Int("httpport", &m->httpPort);
    r.Int("mainrtspport", &m->rtspPort);
    return 0;
}

int Qm_Ipc_SetUpnpPortMapping(int handle, const UpnpPortMapping *m)
{
    CameraLogin login;
    if (!BeginCall(handle, m != nullptr, &login))
        return -1;
    // The mapping is one value with its parts in a fixed order between colons: enable 1, type 0,
    // ports 8080 and 5540 and the name cam go out as 1:0:8080:5540:cam. The status fields and the
    // camera's own ports are not part of it.
    return WriteKeys(login, Fmt("&upnpinfo=%d:%d:%d:%d:%s", m->enable, m->type, m->upnpHttpPort, m->upnpRtspPort,
                                Txt(Field(m->name)).c_str()));
}

int Qm_Ipc_GetPortInfo(int handle, PortConfig *p)
{
    CameraLogin login;
    CgiReply r;
    if (!BeginCall(handle, p != nullptr, &login) ||
        ReadKeys(login, "&paratest=httpport&paratest=onvifport&paratest=mainrtspport", 512, &r) != 0)
        return -1;
    r.Int("httpport", &p->httpPort);
    r.Int("onvifport", &p->onvifPort);
    r.Int("mainrtspport", &p->mainRtspPort);
    return 0;
}

int Qm_Ipc_SetPortInfo(int handle, const PortConfig *p)
{
    CameraLogin login;
    if (!BeginCall(handle, p != nullptr, &login))
        return -1;
    // The four ports are sent together, so each has to be filled in beforehand. That includes
    // subRtspPort, which Qm_Ipc_GetPortInfo does not read.
    return WriteKeys(login, Fmt("&httpport=%d&onvifport=%d&mainrtspport=%d&subrtspport=%d", p->httpPort,
                                p->onvifPort, p->mainRtspPort, p->subRtspPort));
}

int Qm_Ipc_GetSystemDate(int handle, DateTimeConfig *c)
{
    CameraLogin login;
    CgiReply r;
    if (!BeginCall(handle, c != nullptr, &login) ||
        ReadKeys(login, "&paratest=date&paratest=time&paratest=daylight&paratest=sntpip&paratest=timezone"
                        "&paratest=zonename",
                 1024, &r) != 0)
        return -1;
    std::string date;
    if (r.Value("date", &date)) {
        // Year, month and day in the camera's order, whatever separates them.
        std::string parts[3];
        // n is the part being filled. A separator moves on only when that part has some text, so a
        // leading or doubled separator is skipped: "2024--05-17" still gives 2024, 05 and 17.
        // Leaving the loop when n reaches 3 keeps parts[n] inside the array.
        int n = 0;
        for (char ch : date) {
            if (ch == '\\' || ch == '/' || ch == '-') {
                if (!parts[n].empty() && ++n == 3)
                    break;
            } else {
                parts[n] += ch;
            }
        }
        // Only a date of exactly three parts is rewritten with slashes. With fewer parts, or with
        // a separator after the third (n is 3 then), the camera's text is passed on as it came.
        if (n == 2 && !parts[2].empty())
            date = parts[0] + "/" + parts[1] + "/" + parts[2];
        snprintf(c->date, sizeof c->date, "%s", date.c_str());
    }
    r.Text("time", c->time);
    r.Int("daylight", &c->daylight);
    r.Text("sntpip", c->ntpServer);
    std::string zone, name;
    if (r.Value("timezone", &zone)) {
        r.Value("zonename", &name);
        if (name.size() > 23)
            name.resize(23);
        int row = FindTimeZone(zone.c_str(), name.c_str());
        // zoneIndex is a row of kTimeZones, the same number Qm_Ipc_SetSystemDate takes. A zone
        // that is not in the table leaves the caller's value in place.
        if (row >= 0)
            c->zoneIndex = row;
    }
    return 0;
}

int Qm_Ipc_SetSystemDate(int handle, const DateTimeConfig *c)
{
    CameraLogin login;
    if (!BeginCall(handle, c != nullptr, &login))
        return -1;
    std::string text;
    // An index outside the table sends no zone keys at all, so the clock can be set without naming
    // a zone.
    if (c->zoneIndex >= 0 && c->zoneIndex < kTimeZoneCount) {
        std::string row = kTimeZones[c->zoneIndex];
        // A row is the zone, a blank and the name. The split is at the first blank, so the name
        // may have blanks of its own. Each row needs that first blank: without it npos + 1 wraps
        // to 0, and the whole row would go out as both values.
        size_t blank = row.find(' ');
        text += Fmt("&timezone=%s&zonename=%s", Txt(row.substr(0, blank)).c_str(), Txt(row.substr(blank + 1)).c_str());
    }
    text += Fmt("&daylight=%d", c->daylight);
    // Mode 1 names a time server, and modes 0 and 2 send the record's date and time. Any other
    // mode changes just the zone and the daylight setting.
    if (c->mode == 1)
        text += Fmt("&sntpip=%s&timefrequency=-1", Txt(Field(c->ntpServer)).c_str());
    else if (c->mode == 0 || c->mode == 2)
        text += Fmt("&newdate=%s&newtime=%s", Txt(Field(c->date)).c_str(), Txt(Field(c->time)).c_str());
    return WriteKeys(login, text);
}

// Writes the same title key that GetSystemInfo reads, so the new name shows up in the title of the
// system info.
int Qm_Ipc_SetDeviceName(int handle, const char *title)
{
    CameraLogin login;
    if (!BeginCall(handle, title != nullptr, &login))
        return -1;
    return WriteKeys(login, Fmt("&title=%s", Txt(title).c_str()));
}

int Qm_Ipc_GetSystemInfo(int handle, CameraSystemInfo *info)
{
    CameraLogin login;
    if (!BeginCall(handle, info != nullptr, &login))
        return -1;
    return GetSystemInfo(login, info);
}

// Unlike Qm_Ipc_SetNetwork, this makes no FreeLogin call; ending the login is left to the caller.
int Qm_Ipc_RebootSystem(int handle)
{
    CameraLogin login;
    if (!BeginCall(handle, true, &login))
        return -1;
    return WriteKeys(login, "&ipcamrestartcmd", 256);
}

int Qm_Ipc_RestoreSystem(int handle)
{
    CameraLogin login;
    if (!BeginCall(handle, true, &login))
        return -1;
    return WriteKeys(login, "&paradefaultcmd", 256);
}

int Qm_Ipc_GetUserType(int handle, const char *name)
{
    CameraLogin login;
    if (!BeginCall(handle, name != nullptr, &login))
        return -1;
    return GetUserType(login, name);
}

int Qm_Ipc_AddUser(int handle, const CameraUser *user)
{
    CameraLogin login;
    CgiReply r;
    if (!BeginCall(handle, user != nullptr, &login) ||
        SendKeys(login,
                 Fmt("&adduser=%s:%s:%d:1", Txt(Field(user->name)).c_str(), Pwd(Field(user->password)).c_str(),
                     user->authority),
                 256, &r) != 0)
        return -1;
    // An answer alone is not success: the reply must contain "OK adduser". That is why the request
    // goes through SendKeys, which hands the reply back, and why an answer without those words
    // gives -1.
    return r.text().find("OK adduser") != std::string::npos ? 0 : -1;
}

int Qm_Ipc_DeleteUser(int handle, const char *name)
{
    CameraLogin login;
    CgiReply r;
    if (!BeginCall(handle, name != nullptr, &login) ||
        SendKeys(login, Fmt("&deluser=%s", Txt(name).c_str()), 256, &r) != 0)
        return -1;
    return r.text().find("OK deluser") != std::string::npos ? 0 : -1;
}

// The password is changed by deleting the user and adding the same name again, both in one
// request. The new entry needs the old authority, so that is read first; if the name is unknown or
// the read fails, the function returns before anything has been deleted.
int Qm_Ipc_ModifyPassword(int handle, const char *name, const char *newPassword)
{
    CameraLogin login;
    if (!BeginCall(handle, name != nullptr && newPassword != nullptr, &login))
        return -1;
    int authority = GetUserType(login, name);
    if (authority == -1)
        return -1;
    CgiReply r;
    if (SendKeys(login,
                 Fmt("&deluser=%s&adduser=%s:%s:%d:0", Txt(name).c_str(), Txt(name).c_str(), Pwd(newPassword).c_str(),
                     authority),
                 256, &r) != 0)
        return -1;
    // The adduser answer decides, since adding the user is the step that puts the new password in
    // place.
    return r.text().find("OK adduser") != std::string::npos ? 0 : -1;
}

int Qm_Ipc_GetAllUser(int handle, CameraUserList *list)
{
    CameraLogin login;
    CgiReply names;
    if (!BeginCall(handle, list != nullptr, &login) || ReadKeys(login, UserListText(), 1024, &names) != 0)
        return -1;
    for (int i = 0; i < 10; i++)
        names.Text(Fmt("user.%d", i), list->users[i].name, 32);
    std::string text;
    for (int i = 0; i < 10; i++) {
        if (i == 6)
            text += Tabs(2);
        text += Fmt("&paratest=authority.%d", i);
    }
    CgiReply authorities;
    // The names are already in list at this point, so after a -1 from here the record is partly
    // filled and should not be used.
    if (SendKeys(login, text, 1024, &authorities) != 0)
        return -1;
    for (int i = 0; i < 10; i++) {
        // Declared inside the loop so that each slot starts from 0 and cannot take over the
        // authority of the slot before it.
        int authority = 0;
        authorities.Int(Fmt("authority.%d", i), &authority);
        list->users[i].authority = (uint8_t)authority;
    }
    return 0;
}

int Qm_IpcClient_GetMaxConnectionLimit(int handle, int *limit)
{
    CameraLogin login;
    CgiReply r;
    if (!BeginCall(handle, limit != nullptr, &login) || ReadKeys(login, "&paratest=maxconn", 1024, &r) != 0)
        return -1;
    r.Int("maxconn", limit);
    return 0;
}

int Qm_IpcClient_SetMaxConnectionLimit(int handle, int limit)
{
    CameraLogin login;
    if (!BeginCall(handle, true, &login))
        return -1;
    return WriteKeys(login, Fmt("&maxconn=%d", limit));
}

// Reads curmaxconn, a different key from the maxconn limit that the two functions above read and
// write.
int Qm_IpcClient_GetCurrentConnectionNum(int handle, int *count)
{
    CameraLogin login;
    CgiReply r;
    if (!BeginCall(handle, count != nullptr, &login) || ReadKeys(login, "&paratest=curmaxconn", 1024, &r) != 0)
        return -1;
    r.Int("curmaxconn", count);
    return 0;
}

} // extern "C"
