// Addresses and masks of the camera's network settings.
#include <gtest/gtest.h>

#include "NetText.h"

using namespace onvifcore;

// Walks tables of good and bad texts through the IPv4 check and through the conversion from mask
// to prefix length and back.
TEST(NetworkText, DottedIPv4)
{
    struct {
        const char *text;
        bool ok;
    } cases[] = {{"192.168.1.10", true}, {"0.0.0.0", true},    {"255.255.255.255", true}, {"256.1.1.1", false},
                 {"1.2.3", false},       {"1.2.3.4.5", false}, {"1.2.3.4 ", false},       {" 1.2.3.4", false},
                 {"01.2.3.4", false},    {"1..3.4", false},    {"a.b.c.d", false},        {"", false},
                 {"1.2.3.4;rm", false},  {"1234.1.1.1", false}};
    for (const auto &c : cases)
        EXPECT_EQ(c.ok, IsDottedIPv4(c.text)) << c.text;
}

TEST(NetworkText, MaskToPrefixAndBack)
{
    struct {
        const char *mask;
        bool ok;
        int prefix;
    } cases[] = {{"255.255.255.0", true, 24}, {"255.255.0.0", true, 16},  {"255.255.255.255", true, 32},
                 {"0.0.0.0", true, 0},        {"255.255.254.0", true, 23}, {"255.0.255.0", false, 0},
                 {"255.255.255.1", false, 0}, {"24", false, 0},            {"", false, 0}};
    for (const auto &c : cases) {
        int prefix = -1;
        EXPECT_EQ(c.ok, MaskToPrefix(c.mask, &prefix)) << c.mask;
        if (c.ok) {
            EXPECT_EQ(c.prefix, prefix) << c.mask;
            EXPECT_EQ(c.mask, PrefixToMask(prefix));
        }
    }
    // Prefixes run from 0 to 32, and an empty text reports anything outside.
    EXPECT_EQ("", PrefixToMask(33));
    EXPECT_EQ("", PrefixToMask(-1));
}
