// Which ProbeMatch entries count and what each becomes.
#include <gtest/gtest.h>

#include "ProbeMatchRules.h"
#include "ProbeMessage.h"

using namespace devfinder;

TEST(ProbeMatchRules, OnlyNetworkVideoTransmittersCount)
{
    struct {
        const char *types;
        bool kept;
    } cases[] = {
        {"dn:NetworkVideoTransmitter", true},
        {"tds:Device dn:NetworkVideoTransmitter", true},
        {"\"http://www.onvif.org/ver10/network/wsdl\":NetworkVideoTransmitter", true},
        {"\"http://schemas.example.org/print\":PrintBasic", false},
        {"x:NetworkVideoTransmitter", false},      // a prefix of no known namespace
        {"dn:NetworkVideoDisplay", false},
        {"", false},
    };
    // EXPECT lets the remaining rows run after a mismatch, and the streamed input tells which row
    // it was.
    for (const auto &c : cases)
        EXPECT_EQ(c.kept, IsVideoTransmitter(c.types)) << c.types;
}

TEST(ProbeMatchRules, AddressAndPortFromTheServiceAddresses)
{
    // A link-local address gives way to another usable one whichever comes first, but is kept when
    // it stands alone. A missing or zero port becomes 80. A host that is not a usable dotted IPv4
    // address falls back to the sender's address with port 80.
    struct {
        const char *xaddrs;
        const char *address;
        int port;
    } cases[] = {
        {"http://10.0.0.5/onvif/device_service", "10.0.0.5", 80},
        {"http://10.0.0.5:8080/onvif/device_service", "10.0.0.5", 8080},
        {"http://10.0.0.5:0/onvif/device_service", "10.0.0.5", 80},
        {"http://169.254.1.2/onvif/device_service http://10.0.0.5:81/onvif/device_service", "10.0.0.5", 81},
        {"http://10.0.0.5/onvif/device_service http://169.254.1.2/onvif/device_service", "10.0.0.5", 80},
        {"http://169.254.1.2/onvif/device_service", "169.254.1.2", 80},
        {"http://0.0.0.0/onvif/device_service", "10.9.9.9", 80},                   // the sender's address
        {"http://camera.local/onvif/device_service", "10.9.9.9", 80},
        {"http://300.1.1.1/onvif/device_service", "10.9.9.9", 80},
        {"https://10.0.0.6:443/onvif/device_service", "10.0.0.6", 443},
        {"http://[fe80::1]/onvif/device_service", "10.9.9.9", 80},
        {"", "10.9.9.9", 80},
    };
    for (const auto &c : cases) {
        std::string address;
        // Starts at a value no row expects, so a port left unwritten shows up as a mismatch.
        int port = -1;
        ServiceAddress(c.xaddrs, "10.9.9.9", &address, &port);
        EXPECT_EQ(c.address, address) << c.xaddrs;
        EXPECT_EQ(c.port, port) << c.xaddrs;
    }
}

TEST(ProbeMatchRules, Uuid)
{
    // The urn:uuid: prefix is cut off and a blank ends the id. Text without the prefix stays
    // whole, and 100 letters come back as 63.
    EXPECT_EQ("2419d68a-2dd2-21b2-a205-ec", EndpointUuid("urn:uuid:2419d68a-2dd2-21b2-a205-ec"));
    EXPECT_EQ("abc", EndpointUuid("urn:uuid:abc def"));
    EXPECT_EQ("http://10.0.0.5/", EndpointUuid("http://10.0.0.5/"));
    EXPECT_EQ(63u, EndpointUuid("urn:uuid:" + std::string(100, 'a')).size());
}

TEST(ProbeMatchRules, MacScope)
{
    // A MAC needs exactly twelve hex digits once separators are set aside: the rejected rows have
    // 10, 14, a z among the twelve, and none.
    struct {
        const char *value;
        const char *mac;           // nullptr: not a MAC, the caller asks ARP
    } cases[] = {
        {"a1b2c3d4e5f6", "A1:B2:C3:D4:E5:F6"},
        {"A1:B2:C3:D4:E5:F6", "A1:B2:C3:D4:E5:F6"},   // separators are not taken for digits
        {"a1-b2-c3-d4-e5-f6", "A1:B2:C3:D4:E5:F6"},
        {"a1b2.c3d4.e5f6", "A1:B2:C3:D4:E5:F6"},
        {"a1b2c3d4e5", nullptr},
        {"a1b2c3d4e5f6a7", nullptr},
        {"a1b2c3d4e5fz", nullptr},
        {"", nullptr},
    };
    for (const auto &c : cases) {
        std::string mac;
        EXPECT_EQ(c.mac != nullptr, MacFromScope(c.value, &mac)) << c.value;
        // Comparing a std::string with a null pointer is undefined, so rows without a MAC check
        // the return value only.
        if (c.mac)
            EXPECT_EQ(c.mac, mac) << c.value;
    }
}

TEST(ProbeMatchRules, ScopeValues)
{
    // Values stay percent-encoded. The blank before the next scope is kept for name and model but
    // dropped for the two versions, and the MAC comes out in upper case.
    ScopeValues v = ReadScopes("onvif://www.onvif.org/type/video_encoder onvif://www.onvif.org/name/Front%20Door "
                               "onvif://www.onvif.org/model/RE-Z61A onvif://www.onvif.org/softwarever/V5.4.1 "
                               "onvif://www.onvif.org/hardwarever/HW2 onvif://www.onvif.org/macaddress/a1:b2:c3:d4:e5:f6");
    EXPECT_EQ("Front%20Door ", v.name);        // up to the next scope, blank included
    EXPECT_EQ("RE-Z61A ", v.model);
    EXPECT_EQ("V5.4.1", v.softwareVersion);
    EXPECT_EQ("HW2", v.hardwareVersion);
    EXPECT_EQ("A1:B2:C3:D4:E5:F6", v.mac);

    // A scope with nothing after its last slash gives an empty value, and a name of 200 characters
    // is cut to 127.
    ScopeValues empty = ReadScopes("onvif://www.onvif.org/softwarever/ onvif://www.onvif.org/name/" + std::string(200, 'n'));
    EXPECT_EQ("", empty.softwareVersion);
    EXPECT_EQ(127u, empty.name.size());
    EXPECT_EQ("", empty.model);
    EXPECT_FALSE(empty.macGiven);
}

TEST(ProbeMatchRules, RecordsAndTheArpFallback)
{
    std::vector<std::string> asked;
    // Notes each address it is asked for, so the test sees whether a lookup took place and not
    // just which MAC ended up in the record.
    auto arp = [&](const std::string &address) {
        asked.push_back(address);
        return std::string("00:11:22:33:44:55");
    };
    ProbeMatch m;
    m.endpoint = "urn:uuid:cam-1";
    m.hasScopes = true;
    m.scopes = "onvif://www.onvif.org/name/Cam onvif://www.onvif.org/macaddress/a1b2c3";
    QmDeviceList r;
    // ASSERT ends the test here on failure, since the checks below read the record that this call
    // fills.
    ASSERT_TRUE(FillRecord(m, "10.0.0.5", 8080, arp, &r));
    EXPECT_STREQ("10.0.0.5", r.szIP);
    EXPECT_EQ(8080, r.nPort);
    EXPECT_STREQ("cam-1", r.szUUID);
    EXPECT_STREQ("Cam ", r.szName);
    EXPECT_STREQ("00:11:22:33:44:55", r.szMac);   // too short a scope: asked by ARP
    EXPECT_EQ(std::vector<std::string>{"10.0.0.5"}, asked);
    EXPECT_STREQ("", r.szReserved);

    m.scopes = "onvif://www.onvif.org/macaddress/a1b2c3d4e5f6";
    // Forgets the first lookup, so an empty list below proves that a complete MAC scope needs no
    // ARP.
    asked.clear();
    ASSERT_TRUE(FillRecord(m, "10.0.0.5", 80, arp, &r));
    EXPECT_STREQ("A1:B2:C3:D4:E5:F6", r.szMac);
    EXPECT_TRUE(asked.empty());

    // The scopes text is still a good one here, so the refusal comes from the flag alone; the
    // second case has the flag but empty text.
    m.hasScopes = false;
    EXPECT_FALSE(FillRecord(m, "10.0.0.5", 80, arp, &r));
    m.hasScopes = true;
    m.scopes = "";
    EXPECT_FALSE(FillRecord(m, "10.0.0.5", 80, arp, &r));
}

TEST(ProbeMessage, EveryProbeHasAFreshMessageId)
{
    std::string a = NewMessageId(), b = NewMessageId();
    EXPECT_NE(a, b);
    // 5 characters of "uuid:" and 36 of the id make 41. The version digit follows at 5 + 8 + 1 + 4
    // + 1 = 19, and the length must hold before a[19] is read.
    ASSERT_EQ(41u, a.size()) << a;
    EXPECT_EQ("uuid:", a.substr(0, 5));
    EXPECT_EQ('4', a[19]);                       // version 4
    std::string probe = HandWrittenProbe(a);
    EXPECT_NE(std::string::npos, probe.find(">" + a + "</wsa:MessageID>"));
    EXPECT_NE(std::string::npos, probe.find("<Types>dn:NetworkVideoTransmitter</Types>"));
    EXPECT_NE(std::string::npos, probe.find("http://www.w3.org/2003/05/soap-envelope"));
}
