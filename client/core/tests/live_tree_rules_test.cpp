// The live tree's rules without a window: the server icons by state and the
// address "Browsing Web" may hand to the shell.
#include <gtest/gtest.h>

#include "LiveTree.h"

using namespace clientcore;

// Checks two rules of the live tree against fixed inputs: a state number picks the server's icon,
// and an address becomes an http URL or, when refused, an empty string.
TEST(LiveTreeRules, ServerIconByState)
{
    EXPECT_EQ(LIVE_ICON_SERVER, LiveServerIcon(1));
    EXPECT_EQ(LIVE_ICON_SERVER_OFFLINE, LiveServerIcon(-1));
    EXPECT_EQ(LIVE_ICON_SERVER_OFF, LiveServerIcon(0));
}

TEST(LiveTreeRules, BrowsingWebTakesAHostOrIpv4AddressWithAnOptionalPort)
{
    // Refused rows probe the limits: 256 exceeds the 255 of an IPv4 part, port 65536 exceeds
    // 65535, and 192.168.1 is not accepted as a host name although it has only three parts.
    const struct {
        const char *ip;
        const char *url;
    } cases[] = {
        {"192.168.1.20", "http://192.168.1.20"},
        {"192.168.1.20:8080", "http://192.168.1.20:8080"},
        {"cam-gate.local", "http://cam-gate.local"},
        {"camera7", "http://camera7"},
        {"cam.example.org:81", "http://cam.example.org:81"},
        {"", ""},
        {"192.168.1", ""},
        {"192.168.1.256", ""},
        {"1.2.3.4.5", ""},
        {"10.0.0.1:0", ""},
        {"10.0.0.1:65536", ""},
        {"10.0.0.1:", ""},
        {"10.0.0.1:80:81", ""},
        {"host/../etc", ""},
        {"user@host", ""},
        {"-host", ""},
        {"host..name", ""},
        {"a b", ""},
        {"host?x=1", ""},
        {"javascript:alert(1)", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.url, LiveWebAddress(c.ip)) << "'" << c.ip << "'";
}
