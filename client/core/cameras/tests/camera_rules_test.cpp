// The camera list's and the RTSP page's rules: addresses and netmasks of a
// network change, the RTSP page's field checks and the row it writes.
#include <gtest/gtest.h>

#include "CameraListRules.h"
#include "RtspSourceRules.h"

using namespace clientcore;

namespace {

// Runs tables of literal texts through plain rule functions and compares each answer, so a failure
// points straight at a rule. The network tests begin with three functions that each judge a single
// text, then go on to the check that trims three texts and reports which one is bad. The RTSP
// tests follow the same path: Source makes fields that differ only in name and primary address,
// CheckRtspFields judges them, and trimmed fields become a camera row through BuildRtspRow.
TEST(CameraNetworkTexts, AddressesAndMasksAsTheServerNeedsThem)
{
    struct Case {
        const char *text;
        bool host;   // a camera's address
        int prefix;  // as a netmask, -1 refused
        bool gateway;
    };
    const Case cases[] = {
        {"192.168.1.10", true, -1, true},
        {"192.168.1.255", false, -1, true},    // no part 255
        {"0.10.10.10", false, -1, true},       // first part 0
        {"10.10.10.0", false, -1, true},       // fourth part 0
        {"1.2.3", false, -1, false},           // three parts: inet_addr would take it
        {"1.2.3.4.5", false, -1, false},
        {"01.2.3.4", false, -1, false},
        {"0x7f.0.0.1", false, -1, false},
        {"256.1.1.1", false, -1, false},
        {"", false, -1, false},
        {"255.255.255.0", false, 24, true},
        {"255.255.255.128", false, 25, true},
        {"255.0.0.0", false, 8, true},
        {"255.255.255.255", false, -1, false},   // the all-ones "no address" value
        {"0.0.0.0", false, -1, false},
        {"255.0.255.0", false, -1, true},        // not contiguous: no prefix length
        {"255.255.0.255", false, -1, true},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.host, IsValidHostAddress(c.text)) << c.text;
        EXPECT_EQ(c.prefix, NetmaskPrefix(c.text)) << c.text;
        EXPECT_EQ(c.gateway, IsValidMaskAddress(c.text)) << c.text;
    }
}

TEST(CameraNetworkTexts, CheckedInOrderAndTrimmed)
{
    struct Case {
        const char *address, *netmask, *gateway;
        NetworkCheck expected;
    };
    // The blanks in the first row include a tab, and a text of nothing but blanks counts as empty.
    // Each refused row spoils one field only, so the expected value names the field at fault.
    const Case cases[] = {
        {" 192.168.1.10 ", "255.255.255.0\t", " 192.168.1.1", NetworkCheck::Ok},
        {"192.168.1.10", "  ", "192.168.1.1", NetworkCheck::Empty},
        {"192.168.1.255", "255.255.255.0", "192.168.1.1", NetworkCheck::BadAddress},
        {"192.168.1.10", "255.0.255.0", "192.168.1.1", NetworkCheck::BadMask},
        {"192.168.1.10", "255.255.255.255", "192.168.1.1", NetworkCheck::BadMask},
        {"192.168.1.10", "255.255.255.0", "1.2.3", NetworkCheck::BadGateway},
    };
    for (const Case &c : cases) {
        // Built anew for each case because CheckNetworkTexts trims the caller's texts in place.
        // The Ok branch below depends on that: the texts it compares are the ones to send on.
        NetworkTexts t{c.address, c.netmask, c.gateway};
        EXPECT_EQ(c.expected, CheckNetworkTexts(&t)) << c.address << " " << c.netmask << " " << c.gateway;
        if (c.expected == NetworkCheck::Ok) {
            EXPECT_EQ("192.168.1.10", t.address);
            EXPECT_EQ("255.255.255.0", t.netmask);
            EXPECT_EQ("192.168.1.1", t.gateway);
        }
    }
}

TEST(CameraListCells, TypeTexts)
{
    EXPECT_STREQ("RTSP Server", CameraTypeText(0));
    EXPECT_STREQ("ONVIF Device", CameraTypeText(1));
    EXPECT_STREQ("QMSP Device", CameraTypeText(2));
    // Types 2 and 5 share one text, so a number without a name of its own still gets a readable
    // cell.
    EXPECT_STREQ("QMSP Device", CameraTypeText(5));
}

RtspFields Source(const std::string &name, const std::string &primary)
{
    RtspFields f;
    f.name = name;
    f.primary = primary;
    // A bare prefix is accepted here as "no secondary address", while the same text as the primary
    // address is refused as BadPrimary.
    f.secondary = "rtsp://";
    return f;
}

TEST(RtspSourceFields, RefusedAsThePageSaysInItsOrder)
{
    struct Case {
        const char *name;
        std::string primary;
        RtspCheck expected;
    };
    const Case cases[] = {
        {"gate", "rtsp://10.0.0.5/live", RtspCheck::Ok},
        {"gate", "rtsp://a", RtspCheck::Ok},                       // eight characters
        {"gate", "RTSP://user:p@ss@10.0.0.5:554/x", RtspCheck::Ok},
        {"gate", "rtsp://[::1]:8554/x", RtspCheck::Ok},
        {"", "rtsp://10.0.0.5/live", RtspCheck::NameEmpty},
        {"gate_1", "rtsp://10.0.0.5/live", RtspCheck::NameSigns},
        {"gate+1", "rtsp://", RtspCheck::NameSigns},
        {"back\\", "rtsp://10.0.0.5/live", RtspCheck::NameSigns},
        {"gate", "rtsp://", RtspCheck::BadPrimary},
        {"gate", "rtsp:///path", RtspCheck::BadPrimary},            // no host
        {"gate", "rtsp://user@:554/x", RtspCheck::BadPrimary},
        {"gate", "http://10.0.0.5/live", RtspCheck::BadPrimary},
        {"gate", "10.0.0.5/live", RtspCheck::BadPrimary},
        {"gate:1", "rtsp://10.0.0.5/live", RtspCheck::NameChars},
        {"gate|1", "rtsp://10.0.0.5/live", RtspCheck::NameChars},
        {"gate", "rtsp://10.0.0.5/" + std::string(240, 'p'), RtspCheck::TooLong},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.expected, CheckRtspFields(Source(c.name, c.primary))) << c.name << " " << c.primary;

    RtspFields memo = Source("gate", "rtsp://10.0.0.5/live");
    // The memo is 192 one-byte letters and 32 accented ones of two bytes each: 256 bytes in UTF-8,
    // but 224 characters. That is the same byte length as the address refused above.
    memo.memo = std::string(128, 'x') + std::string(64, 'y') + u8"\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9"
                                                                   u8"\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9"
                                                                   u8"\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9"
                                                                   u8"\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9";
    // The second argument is optional, as the loop above shows. With it, TooLong also tells which
    // field was too long, so that the page can name it.
    std::string field;
    EXPECT_EQ(RtspCheck::TooLong, CheckRtspFields(memo, &field));   // 256 characters, 288 bytes
    EXPECT_EQ("Memo", field);
}

TEST(RtspSourceFields, TheRowAnAddWrites)
{
    RtspFields f = Source("  gate ", " rtsp://10.0.0.5/live ");
    f.company = "typed company";
    f.user = " viewer ";
    f.password = " p w ";
    f.memo = " memo ";
    f.secondary = "rtsp://";
    f.enable = 0;
    f.streamType = 1;
    f.protocol = 1;
    // Trimming comes before building, as on a real add. Name, address and user lose their outer
    // blanks; password and memo keep theirs, since a blank may be part of a password.
    TrimRtspFields(&f);
    IpcDevInfo row = BuildRtspRow(f);
    EXPECT_STREQ("gate", row.MIPCName);
    EXPECT_EQ(0, row.MIPCType);
    EXPECT_STREQ("rtsp://10.0.0.5/live", row.MRTSPURL1);
    EXPECT_STREQ("", row.MRTSPURL2);              // only the prefix: stored empty
    EXPECT_STREQ("viewer", row.MUserName);
    EXPECT_STREQ(" p w ", row.MPassword);         // as typed
    EXPECT_STREQ(" memo ", row.MRemarks);
    EXPECT_STREQ("RTSP Server", row.MCompany);    // never the typed company
    EXPECT_EQ(0, row.MEnable);
    EXPECT_EQ(1, row.MStreamType);
    EXPECT_EQ(1, row.MProtocol);
    // From here on the values have no counterpart in the fields set above: an RTSP source has no
    // device address or port of its own, so the row has to hold empty texts and zeros, not
    // leftovers.
    EXPECT_STREQ("", row.MIPCIP);
    EXPECT_STREQ("", row.MOnvifIP);
    EXPECT_EQ(0, row.MHttpPort);
    EXPECT_EQ(0, row.MOnvifPort);
    EXPECT_EQ(0, row.MAlarmFromIPC);
    EXPECT_EQ(0, row.MIndex);
    // A secondary address with something after the prefix is stored as given. The row is a
    // temporary that lives until the comparison is done.
    f.secondary = "rtsp://10.0.0.5/sub";
    EXPECT_STREQ("rtsp://10.0.0.5/sub", BuildRtspRow(f).MRTSPURL2);
}

} // namespace
