// Network, service and system settings: encoded values, keys left out, the
// zone table, user lookups, and every other key as a round trip.
#include <string.h>

#include "CamkitTestSupport.h"

using namespace camkittest;

namespace {

// A class of its own groups these tests under their own name; the login, the fake camera and its
// request log come from CameraTest.
class NetworkSettingsTest : public CameraTest {};

// The size comes from the array itself, so it cannot be given wrongly. Longer text is cut and
// still terminated. Bytes after the terminator are left alone, so callers zero the struct first.
// The "%s" keeps a percent sign in the text from being read as a format.
template <size_t N> void Put(char (&field)[N], const char *text)
{
    snprintf(field, N, "%s", text);
}

} // namespace

TEST_F(NetworkSettingsTest, TextValuesAreEncodedAndStoredAsTheyWere)
{
    // An unescaped "&" would turn the first title into a second command, here a reset. A space
    // becomes %20 and a plus %2B, so "1+1" cannot come back as "1 1". The c with cedilla is two
    // UTF-8 bytes, and each is escaped.
    const std::pair<const char *, const char *> titles[] = {
        {"x&paradefaultcmd", "&title=x%26paradefaultcmd"},
        {"Door #2 = front?", "&title=Door%20%232%20%3D%20front%3F"},
        {"1+1", "&title=1%2B1"},
        {"Gar\xc3\xa7on", "&title=Gar%C3%A7on"},
    };
    ASSERT_TRUE(Start());
    for (const auto &t : titles) {
        SCOPED_TRACE(t.first);
        // The round before also read the system info, so the log is emptied to leave just the
        // request of this title.
        ClearLog();
        EXPECT_EQ(0, Qm_Ipc_SetDeviceName(handle_, t.first));
        EXPECT_EQ(std::vector<std::string>{t.second}, Sent());
        // Checks the value as the camera decoded it, and the read below checks the way back.
        EXPECT_EQ(t.first, camera_.Value("title"));
        CameraSystemInfo info = {};
        ASSERT_EQ(0, Qm_Ipc_GetSystemInfo(handle_, &info));
        EXPECT_STREQ(t.first, info.title);
    }
    // Passwords go byte by byte, and the credentials after a "#" still arrive.
    SmtpConfig smtp = {};
    // The user name escapes just its "#", while the password escapes letters too: "p&w" is sent as
    // %70%26%77.
    Put(smtp.user, "mail#box");
    Put(smtp.password, "p&w");
    Put(smtp.sender, "cam@example.org");
    Put(smtp.server, "10.0.0.5");
    smtp.port = 465;
    Put(smtp.recipient, "ops@example.org");
    smtp.security = 2;
    ClearLog();
    ASSERT_EQ(0, Qm_Ipc_SetSMTP(handle_, &smtp));
    EXPECT_EQ("&smtpuser=mail%23box&smtppwd=%70%26%77&smtpsender=cam%40example.org&smtpip=10.0.0.5&smtpport=465"
              "&emailuser=ops%40example.org&smtpauth=2",
              SentSettings().at(0));
    EXPECT_EQ("p&w", camera_.Value("smtppwd"));
}

TEST_F(NetworkSettingsTest, SettingsComeBackAsTheyWereWritten)
{
    // This model keeps the mail security in two keys, which the SMTP part below relies on.
    ASSERT_TRUE(Start(kAmbaModel));
    WifiConfig wifi = {};
    Put(wifi.ssid, "attic & roof");
    wifi.mode = 1;
    wifi.encrypt = 3;
    wifi.wpaPairwise = 2;
    Put(wifi.wpaKey, "k=y?");
    wifi.wpsEnable = 1;
    wifi.wpsConnType = 2;
    Put(wifi.wpsRouteSsid, "route");
    Put(wifi.wpsRoutePin, "1234");
    wifi.dhcp = 0;
    Put(wifi.ip, "10.1.0.9");
    Put(wifi.mask, "255.255.0.0");
    Put(wifi.gateway, "10.1.0.1");
    Put(wifi.dns, "10.1.0.2");
    ASSERT_EQ(0, Qm_Ipc_SetWifiInfo(handle_, &wifi));
    WifiConfig wifiBack = {};
    ASSERT_EQ(0, Qm_Ipc_GetWifiInfo(handle_, &wifiBack));
    EXPECT_STREQ(wifi.ssid, wifiBack.ssid);
    EXPECT_EQ(wifi.encrypt, wifiBack.encrypt);
    EXPECT_STREQ(wifi.wpaKey, wifiBack.wpaKey);
    EXPECT_EQ(2, wifiBack.wpsConnType);
    EXPECT_STREQ("route", wifiBack.wpsRouteSsid);
    EXPECT_STREQ("10.1.0.9", wifiBack.ip);
    EXPECT_STREQ("10.1.0.2", wifiBack.dns);

    FtpConfig ftp = {};
    Put(ftp.server, "ftp.example.org");
    ftp.port = 2121;
    Put(ftp.user, "up/loader");
    Put(ftp.password, "s3cr:t");
    Put(ftp.path, "/cams/door 1");
    ASSERT_EQ(0, Qm_Ipc_SetFTP(handle_, &ftp));
    FtpConfig ftpBack = {};
    ASSERT_EQ(0, Qm_Ipc_GetFTP(handle_, &ftpBack));
    // Compares every byte, unused tails of the text fields included, which works because both
    // structs start zeroed.
    EXPECT_EQ(0, memcmp(&ftp, &ftpBack, sizeof ftp));

    UpnpPortMapping upnp = {};
    upnp.enable = 1;
    upnp.type = 2;
    upnp.upnpHttpPort = 8080;
    upnp.upnpRtspPort = 8554;
    Put(upnp.name, "door:cam");
    ASSERT_EQ(0, Qm_Ipc_SetUpnpPortMapping(handle_, &upnp));
    UpnpPortMapping upnpBack = {};
    ASSERT_EQ(0, Qm_Ipc_GetUpnpPortMapping(handle_, &upnpBack));
    EXPECT_STREQ("door:cam", upnpBack.name);
    EXPECT_EQ(1, upnpBack.enable);
    EXPECT_EQ(2, upnpBack.type);
    EXPECT_EQ(8080, upnpBack.upnpHttpPort);
    EXPECT_EQ(8554, upnpBack.upnpRtspPort);
    // httpPort was left at 0 in the written struct; what comes back is the port the camera itself
    // listens on.
    EXPECT_EQ(camera_.port(), upnpBack.httpPort);

    // Any value but 0 means on: 7 is read back as 1.
    ASSERT_EQ(0, Qm_Ipc_SetUpnpEnable(handle_, 7));
    EXPECT_EQ(1, Qm_Ipc_IsUpnpEnable(handle_));
    ASSERT_EQ(0, Qm_IpcClient_SetMaxConnectionLimit(handle_, 6));
    // Start values that differ from the expected 6 and 1, so a call that writes nothing is
    // noticed.
    int limit = 0, current = -1;
    ASSERT_EQ(0, Qm_IpcClient_GetMaxConnectionLimit(handle_, &limit));
    ASSERT_EQ(0, Qm_IpcClient_GetCurrentConnectionNum(handle_, &current));
    EXPECT_EQ(6, limit);
    EXPECT_EQ(1, current);

    PortConfig ports = {8081, 8999, 8554, 8555};
    ClearLog();
    ASSERT_EQ(0, Qm_Ipc_SetPortInfo(handle_, &ports));
    EXPECT_EQ("8555", camera_.Value("subrtspport"));
    // The -3 marks the sub port as untouched. The camera did store 8555, as checked above, but the
    // read does not fetch it.
    PortConfig portsBack = {0, 0, 0, -3};
    ASSERT_EQ(0, Qm_Ipc_GetPortInfo(handle_, &portsBack));
    EXPECT_EQ(8081, portsBack.httpPort);
    EXPECT_EQ(8554, portsBack.mainRtspPort);
    EXPECT_EQ(-3, portsBack.subRtspPort) << "the sub port is not read";

    SmtpConfig smtp = {};
    Put(smtp.user, "u");
    Put(smtp.password, "p");
    Put(smtp.server, "mail");
    smtp.port = 587;
    // Security 1 turns the SSL key off and the TLS key on.
    smtp.security = 1;
    ClearLog();
    ASSERT_EQ(0, Qm_Ipc_SetSMTP(handle_, &smtp));
    EXPECT_NE(std::string::npos, SentSettings().at(0).find("&smtpencryssl=0&smtpencrytls=1"));
    SmtpConfig smtpBack = {};
    ASSERT_EQ(0, Qm_Ipc_GetSMTP(handle_, &smtpBack));
    EXPECT_EQ(1, smtpBack.security);
    EXPECT_EQ(587, smtpBack.port);
    // 0 means the camera confirmed the test mail, which it can do now that a server is set.
    EXPECT_EQ(0, Qm_Ipc_TestSMTP(handle_));
}

TEST_F(NetworkSettingsTest, SmtpSecurityFromTheCamerasKeys)
{
    struct Case {
        std::vector<std::string> set, unset;
        int security;
    };
    // SSL wins when both keys are on, giving 2; TLS alone gives 1. With both off the field keeps
    // the caller's 42. Where the camera has smtpauth, its value counts and the two keys do not: 3
    // in spite of SSL being on.
    const Case cases[] = {
        {{"smtpencryssl=1", "smtpencrytls=1"}, {"smtpauth"}, 2},
        {{"smtpencryssl=0", "smtpencrytls=1"}, {"smtpauth"}, 1},
        {{"smtpencryssl=0", "smtpencrytls=0"}, {"smtpauth"}, 42},
        {{"smtpauth=3", "smtpencryssl=1"}, {}, 3},
    };
    for (const Case &c : cases) {
        // Each row needs a camera with other keys, so the login of the row before is ended first.
        Qm_Sdk_Destroy();
        fakecgi::Options options;
        options.model = kAmbaModel;
        options.set = c.set;
        options.unset = c.unset;
        ASSERT_TRUE(Start(options));
        SmtpConfig smtp = {};
        smtp.security = 42;
        ASSERT_EQ(0, Qm_Ipc_GetSMTP(handle_, &smtp));
        EXPECT_EQ(c.security, smtp.security);
    }
    // Anything but the confirmation is a failed test mail.
    camera_.SetMode("");
    ASSERT_EQ(1, Qm_Ipc_TestSMTP(handle_)) << "the camera has no mail server";
}

TEST_F(NetworkSettingsTest, WifiKeysOfOtherModesAreLeftOut)
{
    struct Case {
        const char *name;
        int encrypt, keyIndex, wps, wpsConn, dhcp;
        const char *sent;
    };
    // The index counts from 0 but the key names from 1, so index 2 sends wepkey3. Index 7 is sent
    // as given, without a key. Encryption 4 sends the WPA keys in place of the WEP ones, the WPS
    // type goes along when WPS is on, and the addresses when DHCP is off.
    const Case cases[] = {
        {"WEP, third key", 1, 2, 0, 0, 1,
         "&newwifissid=net&wifimode=0&wifiencrypt=1&wepauthtype=1&wepkeylength=2&wepkeyformat=3&wepkeyindex=2"
         "&wepkey3=k3&wpsenable=0&wifidhcp=1"},
        {"WEP, no such key", 1, 7, 0, 0, 1,
         "&newwifissid=net&wifimode=0&wifiencrypt=1&wepauthtype=1&wepkeylength=2&wepkeyformat=3&wepkeyindex=7"
         "&wpsenable=0&wifidhcp=1"},
        {"open", 0, 0, 0, 0, 1, "&newwifissid=net&wifimode=0&wifiencrypt=0&wpsenable=0&wifidhcp=1"},
        {"WPA, WPS by PIN, static", 4, 0, 1, 1, 0,
         "&newwifissid=net&wifimode=0&wifiencrypt=4&wpapairwise=1&wpakey=wk&wpsenable=1&wpsconntype=1&wifidhcp=0"
         "&wifinip=10.0.0.3&wifinmask=255.0.0.0&wifigway=10.0.0.1&wifidns=10.0.0.2"},
    };
    ASSERT_TRUE(Start());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // All groups of fields are filled in every row, so a key missing from the request was left
        // out because of the mode and not because its value was empty.
        WifiConfig w = {};
        Put(w.ssid, "net");
        w.encrypt = (uint8_t)c.encrypt;
        w.wepAuthType = 1;
        w.wepKeyLength = 2;
        w.wepKeyFormat = 3;
        w.wepKeyIndex = (uint8_t)c.keyIndex;
        // The keys are named k1 to k4 after their slots, so a wrong slot shows in the request.
        for (int k = 0; k < 4; k++)
            snprintf(w.wepKey[k], sizeof w.wepKey[k], "k%d", k + 1);
        w.wpaPairwise = 1;
        Put(w.wpaKey, "wk");
        w.wpsEnable = (uint8_t)c.wps;
        w.wpsConnType = c.wpsConn;
        Put(w.wpsRouteSsid, "r");
        w.dhcp = (uint8_t)c.dhcp;
        Put(w.ip, "10.0.0.3");
        Put(w.mask, "255.0.0.0");
        Put(w.gateway, "10.0.0.1");
        Put(w.dns, "10.0.0.2");
        ClearLog();
        EXPECT_EQ(0, Qm_Ipc_SetWifiInfo(handle_, &w));
        // The whole request is compared: a surplus key or another order fails as well.
        EXPECT_EQ(std::vector<std::string>{c.sent}, Sent());
    }
}

TEST_F(NetworkSettingsTest, DateAndZoneFollowTheZoneTable)
{
    struct Case {
        int mode, zone;
        const char *sent;
    };
    // Mode 1 sends the time server, modes 0 and 2 the date and time, mode 3 neither. Zones run
    // from 0 to 117; for -1 and 118 both zone keys are left out and the rest is still sent. The
    // colon in UTC-5:30 and the slashes of the date are escaped.
    const Case cases[] = {
        {1, 94, "&timezone=UTC-5%3A30&zonename=IND&daylight=1&sntpip=pool.example.org&timefrequency=-1"},
        {0, 118, "&daylight=1&newdate=2024%2F02%2F29&newtime=23%3A59%3A00"},
        {2, 0, "&timezone=UTC11&zonename=Samoa&daylight=1&newdate=2024%2F02%2F29&newtime=23%3A59%3A00"},
        {3, 117, "&timezone=UTC-13&zonename=TON&daylight=1"},
        {1, -1, "&daylight=1&sntpip=pool.example.org&timefrequency=-1"},
    };
    ASSERT_TRUE(Start());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sent);
        DateTimeConfig d = {};
        d.mode = (int8_t)c.mode;
        d.zoneIndex = c.zone;
        d.daylight = 1;
        Put(d.date, "2024/02/29");
        Put(d.time, "23:59:00");
        Put(d.ntpServer, "pool.example.org");
        ClearLog();
        EXPECT_EQ(0, Qm_Ipc_SetSystemDate(handle_, &d));
        EXPECT_EQ(std::vector<std::string>{c.sent}, Sent());
        // Rows without a valid zone sent none, so there is no index of theirs to read back.
        if (c.zone >= 0 && c.zone < 118) {
            DateTimeConfig back = {};
            // No table index is negative, so -9 cannot pass for a zone that was read.
            back.zoneIndex = -9;
            ASSERT_EQ(0, Qm_Ipc_GetSystemDate(handle_, &back));
            EXPECT_EQ(c.zone, back.zoneIndex);
        }
    }
    // The camera's own date separators, and a zone the table lacks.
    Qm_Sdk_Destroy();
    ASSERT_TRUE(Start(kTiModel, {"date=2024-1-05", "timezone=UTC-10", "zonename=AUS"}));
    DateTimeConfig back = {};
    ASSERT_EQ(0, Qm_Ipc_GetSystemDate(handle_, &back));
    // The separators change and nothing else does: the month stays "1" without a zero, and in the
    // next date the day stays in front.
    EXPECT_STREQ("2024/1/05", back.date);
    EXPECT_EQ(108, back.zoneIndex) << "UTC-10 AUS, not UTC-10 AUS2 or UTC-10:30 AUS";
    Qm_Sdk_Destroy();
    ASSERT_TRUE(Start(kTiModel, {"date=05\\01\\2024", "timezone=UTC-4", "zonename=Mars"}));
    // The offset is in use but the name "Mars" is not in the table, so the lookup fails and the
    // caller's 55 stays.
    back.zoneIndex = 55;
    ASSERT_EQ(0, Qm_Ipc_GetSystemDate(handle_, &back));
    EXPECT_STREQ("05/01/2024", back.date);
    EXPECT_EQ(55, back.zoneIndex);
}

TEST_F(NetworkSettingsTest, AddressesReadAsNumbersLoseTheirLeadingZeros)
{
    // The parts are read as decimal: 020 becomes 20 and not the octal 16, and 010 becomes 10. A
    // host name is no number address and passes through unchanged.
    ASSERT_TRUE(Start(kTiModel, {"netip=192.168.001.020", "gateway=010.000.000.001", "dnsip=dns.example.org"}));
    NetworkConfig net = {};
    ASSERT_EQ(0, Qm_Ipc_GetNetwork(handle_, &net));
    EXPECT_STREQ("192.168.1.20", net.ip);
    EXPECT_STREQ("10.0.0.1", net.gateway);
    EXPECT_STREQ("dns.example.org", net.dns);
    EXPECT_STREQ("00:11:22:33:44:55", net.mac);
    EXPECT_EQ(camera_.port(), net.port);
}

TEST_F(NetworkSettingsTest, DdnsProvidersByName)
{
    struct Case {
        const char *model;
        uint8_t enable, planet;
        const char *provider;
        const char *sent;
        const char *readBack;
    };
    const Case cases[] = {
        {kAmbaModel, 1, 0, "No-IP (www.no-ip.com)",
         "&ddnsenable=1&ddnsusername=me&ddnspassword=%70%21&ddnsdomain=no-ip.com&ddnshost=cam.example.org"
         "&ddnshash=h&ddnsurl=u",
         "www.no-ip.com"},
        {kHisiModel, 1, 0, "www.zoneedit.com",
         "&ddnsenable=1&ddnsusername=me&ddnspassword=%70%21&ddnsdomain=zoneedit.com&ddnshost=cam.example.org"
         "&ddnshash=h&ddnsurl=u",
         "www.zoneedit.com"},
        {kHisiModel, 1, 3, "PlanetDDNS",
         "&planetenable=3&planeteasymode=1&planetusername=me&planetpassword=%70%21&planethost=cam.example.org"
         "&ddnsdomain=planet",
         "planet"},
        {kTiModel, 1, 0, "no-ip.com",
         "&ddnsenable=1&ddnsusername=me&ddnspassword=%70%21&ddnsdomain=no-ip.com&ddnshost=cam.example.org"
         "&ddnshash=h&ddnsurl=u",
         "no-ip.com"},
        {kAmbaModel, 0, 0, "custom_server", "&ddnsenable=0", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sent);
        // The model is fixed when the camera starts, so each row begins with a new camera and
        // login.
        Qm_Sdk_Destroy();
        ASSERT_TRUE(Start(c.model));
        DdnsConfig d = {};
        d.enable = c.enable;
        d.planetEnable = c.planet;
        d.planetEasyMode = 1;
        Put(d.provider, c.provider);
        Put(d.user, "me");
        Put(d.password, "p!");
        Put(d.host, "cam.example.org");
        Put(d.hash, "h");
        Put(d.url, "u");
        EXPECT_EQ(0, Qm_Ipc_SetDDNS(handle_, &d));
        EXPECT_EQ(std::vector<std::string>{c.sent}, SentSettings());
        DdnsConfig back = {};
        ASSERT_EQ(0, Qm_Ipc_GetDDNS(handle_, &back));
        EXPECT_STREQ(c.readBack, back.provider);
        // The planet row reads back 0 although enable was 1, because it sent planetenable and not
        // ddnsenable.
        EXPECT_EQ(c.enable && !c.planet ? 1 : 0, back.enable);
        // The other rows did not send the plain DDNS keys, so there is nothing to compare for
        // them.
        if (c.enable && !c.planet) {
            EXPECT_STREQ("me", back.user);
            EXPECT_STREQ("p!", back.password);
            EXPECT_STREQ("cam.example.org", back.host);
            EXPECT_STREQ("h", back.hash);
            EXPECT_STREQ("u", back.url);
            EXPECT_STREQ("00:11:22:33:44:55", back.mac);
        }
    }
}

TEST_F(NetworkSettingsTest, UsersAreFoundByTheirWholeName)
{
    // "xadmin" comes before "admin" and contains it, so a search for part of the text would stop
    // at slot 0 and answer 1 instead of 2. "guest" in slot 6 shows that empty slots in between do
    // not end the search.
    ASSERT_TRUE(Start(kTiModel, {"user.0=xadmin", "authority.0=1", "user.1=admin", "authority.1=2",
                                 "user.6=guest", "authority.6=0"}));
    EXPECT_EQ(2, Qm_Ipc_GetUserType(handle_, "admin"));
    EXPECT_EQ(0, Qm_Ipc_GetUserType(handle_, "guest"));
    // The first request fetches the names, the second the authority of the slot that matched, here
    // 1.
    EXPECT_EQ("&paratest=authority.1", Sent().at(1));
    EXPECT_NE(std::string::npos, Sent().at(0).find("&paratest=user.5\t\t&paratest=user.6"));
    ClearLog();
    // The start of a name is not enough: "adm" must not match "admin".
    EXPECT_EQ(-1, Qm_Ipc_GetUserType(handle_, "adm"));
    EXPECT_EQ(1u, Sent().size()) << "no second request for a user not in the list";
    ClearLog();
    // An unknown user is refused after the list request, and nothing is changed on the camera.
    EXPECT_EQ(-1, Qm_Ipc_ModifyPassword(handle_, "nobody", "x"));
    EXPECT_EQ(1u, Sent().size());

    CameraUser user = {};
    Put(user.name, "op:1");
    Put(user.password, "a:b&c");
    user.authority = 1;
    ClearLog();
    ASSERT_EQ(0, Qm_Ipc_AddUser(handle_, &user));
    // Colons separate the fields of this command, so those inside the name and the password must
    // be escaped: "op:1" becomes op%3A1.
    EXPECT_EQ("&adduser=op%3A1:%61%3A%62%26%63:1:1", Sent().at(0));
    EXPECT_EQ(1, Qm_Ipc_GetUserType(handle_, "op:1"));
    ASSERT_EQ(0, Qm_Ipc_ModifyPassword(handle_, "op:1", "new pw"));
    // The new user went into slot 2, the first free one after 0 and 1. Changing the password
    // leaves the authority there as it was.
    EXPECT_EQ("new pw", camera_.Value("password.2"));
    EXPECT_EQ("1", camera_.Value("authority.2"));
    CameraUserList list;
    // Filled with a value that is not zero, so the 0 expected for the empty slot 9 must have been
    // written by the call.
    memset(&list, 0x55, sizeof list);
    ASSERT_EQ(0, Qm_Ipc_GetAllUser(handle_, &list));
    EXPECT_STREQ("xadmin", list.users[0].name);
    EXPECT_STREQ("op:1", list.users[2].name);
    EXPECT_EQ(2, list.users[1].authority);
    EXPECT_EQ(0, list.users[9].authority) << "a missing authority reads 0";
    // The first delete is confirmed; the second finds no such user and must report the failure.
    ASSERT_EQ(0, Qm_Ipc_DeleteUser(handle_, "op:1"));
    EXPECT_EQ(-1, Qm_Ipc_DeleteUser(handle_, "op:1")) << "the camera did not confirm";
    EXPECT_EQ(-1, Qm_Ipc_GetUserType(handle_, "op:1"));
}

TEST_F(NetworkSettingsTest, CommandsAndTheCallsThatDoNothing)
{
    ASSERT_TRUE(Start());
    EXPECT_EQ(0, Qm_Ipc_RebootSystem(handle_));
    EXPECT_EQ("ipcamrestartcmd", camera_.Value("lastcommand"));
    // Returns 0 even for a null list and sends nothing, as the log at the end shows.
    EXPECT_EQ(0, Qm_Ipc_SearchWifiList(handle_, nullptr));
    // Gives the reset below something to undo; otherwise the title would prove nothing.
    EXPECT_EQ(0, Qm_Ipc_SetDeviceName(handle_, "kept"));
    EXPECT_EQ(0, Qm_Ipc_RestoreSystem(handle_));
    EXPECT_EQ("FakeCam", camera_.Value("title")) << "the camera's own reset";
    // Three requests for four calls, in the order they were made.
    EXPECT_EQ((std::vector<std::string>{"&ipcamrestartcmd", "&title=kept", "&paradefaultcmd"}), Sent());
}
