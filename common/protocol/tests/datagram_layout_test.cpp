// Every datagram's size and field offsets, checked by writing distinct values
// through the encoders and reading them back at the offsets the protocol fixes.
#include <gtest/gtest.h>

#include <string.h>

#include "ClientProtocol.h"

namespace {

// Reads at a raw offset, passing the datagram's real size along with it, so the checks depend on
// the encoded bytes and not on a decoder for each message.
int IntAt(const Datagram &d, int o) { return GetInt(d.data(), (int)d.size(), o); }
std::string TextAt(const Datagram &d, int o, int size) { return GetText(d.data(), (int)d.size(), o, size); }

// One row of the size table. The name goes into the failure message, which is the only way to tell
// which row failed, since one loop runs them all.
struct SizeCase {
    const char *name;
    Datagram d;
    int code;
    int size;
};

// The sizes are sums of fixed fields: 4 bytes for the code, 4 for an int and, in most messages,
// 256 for a text. Login is 4 + 256 + 256 = 516. A change to any field width shows up here as a
// wrong total.
TEST(DatagramLayout, EveryDatagramHasItsCodeAndExactSize)
{
    // Two points are passed, yet a tour datagram is 592 bytes: 16 of header and 48 entries of 12.
    // Arrays travel at full capacity, so the size does not depend on the count.
    TourPoint pts[2] = {{1, 2, 3}, {4, 5, 6}};
    PlaybackEntry pe[2] = {{7, 8}, {9, 10}};
    VideoEncoderRecord enc = {};
    NasMapPayload nas = {};
    // Likewise 128 presets of 260 bytes after a 20-byte header make 33300, and 8 tours of 136
    // bytes after a 12-byte header make 1100.
    PresetEntry presets[3] = {};
    TourEntry tours[2] = {};
    // With the terminator the compiler adds, the array holds six units: three characters and three
    // zeros. That is the 6 passed to EncodeLogicalDrives below.
    char16_t drives[] = u"C:\\\0\0";
    // Code 93 stands in two rows, for the request that sets the port and for the answer to it.
    // Both are 12 bytes, so neither code nor size tells them apart.
    const SizeCase cases[] = {
        {"login", EncodeLogin("u", "p"), 1, 516},
        {"logout", EncodeLogout("u"), 2, 260},
        {"user changed", EncodeCodeOnly(3), 3, 4},
        {"ipc control", EncodeIpcControl(1, 2, 3, "x"), 50, 272},
        {"get ipc info", EncodeIntRequest(51, 1), 51, 8},
        {"video encoder", EncodeVideoEncoder(1, enc), 52, 560},
        {"ipc network", EncodeIpcNetwork(1, "a", "m", "g"), 53, 200},
        {"ptz list", EncodePtzList(1, 104, 0), 54, 272},
        {"tour points request", EncodeTourPointsRequest(1, 2), 55, 12},
        {"modify tour", EncodePresetTour(56, 1, 2, 2, pts), 56, 592},
        {"add tour", EncodePresetTour(57, 1, 2, 2, pts), 57, 592},
        {"open playback", EncodeOpenPlayback("t", 1, 2), 70, 268},
        {"sync playback", EncodeSyncPlayback(2, pe, "t"), 71, 296},
        {"delete record", EncodeIntRequest(73, 5), 73, 8},
        {"playback ctrl", EncodePlaybackCtrl(1, 2, 3), 74, 16},
        {"nas map", EncodeNasMap(nas), 82, 1044},
        {"set server port", EncodeSetServerPort(9000), 93, 12},
        {"set autologin", EncodeSetAutoLogin(1, "u", "p"), 95, 520},
        {"server info", EncodeServerInfo("n", "i", "p"), 99, 772},
        {"port changed", EncodeServerPortChanged(0, 1), 93, 12},
        {"login success", EncodeCodeOnly(SRV_LOGIN_SUCCESS), 100, 4},
        {"network done", EncodeResult(106, 0), 106, 8},
        {"record state", EncodeRecordState(2, 3), 112, 12},
        {"playback opened", EncodePlaybackOpened(1, 2), 120, 12},
        {"sync opened", EncodeSyncPlaybackOpened(2, pe), 121, 40},
        {"playback time", EncodePlaybackTime(1, 2, "t", 3), 122, 272},
        {"playback stop", EncodeResult(SRV_PLAYBACK_STOP, 2), 124, 8},
        {"scan done", EncodePartitionScanDone("MTotalDir"), 130, 260},
        {"preset list", EncodePresetList(0, 3, 3, 2, presets), 170, 33300},
        {"tour list", EncodeTourList(0, tours, 2), 171, 1100},
        {"tour points", EncodeTourPoints(0, pts, 2), 172, 588},
        {"autologin info", EncodeAutoLoginInfo(1, "u", "p"), 174, 520},
        {"logical drives", EncodeLogicalDrives(drives, 6), 175, 516},
    };
    // EXPECT rather than ASSERT lets the loop go on after a mismatch, so one run reports every row
    // that is off.
    for (const SizeCase &c : cases) {
        EXPECT_EQ((int)c.d.size(), c.size) << c.name;
        EXPECT_EQ(IntAt(c.d, 0), c.code) << c.name;
    }
}

// Neighbouring fields get different values, so two swapped fields or an offset that slipped by one
// int fail the test. Equal values would hide such a mistake.
TEST(DatagramLayout, RequestFieldOffsets)
{
    Datagram d = EncodeLogin("alice", "secret");
    EXPECT_EQ(TextAt(d, 4, 256), "alice");
    EXPECT_EQ(TextAt(d, 260, 256), "secret");

    d = EncodeIpcControl(11, 22, 33, "param");
    EXPECT_EQ(IntAt(d, 4), 11);
    EXPECT_EQ(IntAt(d, 8), 22);
    EXPECT_EQ(IntAt(d, 12), 33);
    EXPECT_EQ(TextAt(d, 16, 256), "param");

    VideoEncoderRecord e = {};
    e.nUnused = 1; e.nStream = 2; e.nCodec = 3; strcpy(e.szResolution, "1920*1080");
    e.nFrameRate = 4; e.nBitRate = 5; e.nOverlayOn = 6; strcpy(e.szOverlayText, "ov");
    e.nOverlayPos = 7; e.nDateOn = 8; e.nDateFormat = 9; e.nDatePos = 10;
    d = EncodeVideoEncoder(99, e);
    EXPECT_EQ(IntAt(d, 4), 99);
    // The record starts after the code and the int at 4. The offsets below are relative to it, so
    // the overlay text at r + 280 lies at byte 288 of the datagram.
    const int r = 8;
    EXPECT_EQ(IntAt(d, r + 0), 1);
    EXPECT_EQ(IntAt(d, r + 4), 2);
    EXPECT_EQ(IntAt(d, r + 8), 3);
    EXPECT_EQ(TextAt(d, r + 12, 256), "1920*1080");
    EXPECT_EQ(IntAt(d, r + 268), 4);
    EXPECT_EQ(IntAt(d, r + 272), 5);
    EXPECT_EQ(IntAt(d, r + 276), 6);
    EXPECT_EQ(TextAt(d, r + 280, 256), "ov");
    EXPECT_EQ(IntAt(d, r + 536), 7);
    EXPECT_EQ(IntAt(d, r + 540), 8);
    EXPECT_EQ(IntAt(d, r + 544), 9);
    EXPECT_EQ(IntAt(d, r + 548), 10);

    // These texts are 64 bytes wide, not 256: they start at 8, 72 and 136, and the last ends at
    // 200, the size of the whole datagram.
    d = EncodeIpcNetwork(3, "10.0.0.2", "255.255.255.0", "10.0.0.1");
    EXPECT_EQ(TextAt(d, 8, 64), "10.0.0.2");
    EXPECT_EQ(TextAt(d, 72, 64), "255.255.255.0");
    EXPECT_EQ(TextAt(d, 136, 64), "10.0.0.1");

    d = EncodePtzList(3, 104, 7);
    EXPECT_EQ(IntAt(d, 4), 3);
    EXPECT_EQ(IntAt(d, 8), 104);
    EXPECT_EQ(IntAt(d, 12), 7);

    TourPoint pts[1] = {{5, 6, 7}};
    // The count is the fourth argument but the first field after the code, so the 1 is expected at
    // offset 4 and the 3 and 4 follow it.
    d = EncodePresetTour(56, 3, 4, 1, pts);
    EXPECT_EQ(IntAt(d, 4), 1);
    EXPECT_EQ(IntAt(d, 8), 3);
    EXPECT_EQ(IntAt(d, 12), 4);
    EXPECT_EQ(IntAt(d, 16), 5);
    EXPECT_EQ(IntAt(d, 20), 6);
    EXPECT_EQ(IntAt(d, 24), 7);
    EXPECT_EQ(IntAt(d, 28), -1);   // unused entries -1
    // The last int of the 48th entry: 16 + 47 * 12 + 8 = 588, which ends at 592. Checking it shows
    // that the -1 filling runs to the very end.
    EXPECT_EQ(IntAt(d, 16 + 47 * 12 + 8), -1);

    d = EncodeOpenPlayback("2026-01-02 03:04:05", 8, 9);
    EXPECT_EQ(TextAt(d, 4, 256), "2026-01-02 03:04:05");
    EXPECT_EQ(IntAt(d, 260), 8);
    EXPECT_EQ(IntAt(d, 264), 9);

    // All four pairs are filled. They take 8 bytes each from offset 8, so the fourth starts at 8 +
    // 3 * 8 = 32 and the text follows at 40.
    PlaybackEntry pe[4] = {{1, 2}, {3, 4}, {5, 6}, {7, 8}};
    d = EncodeSyncPlayback(4, pe, "t0");
    EXPECT_EQ(IntAt(d, 4), 4);
    EXPECT_EQ(IntAt(d, 8), 1);
    EXPECT_EQ(IntAt(d, 12), 2);
    EXPECT_EQ(IntAt(d, 32), 7);
    EXPECT_EQ(IntAt(d, 36), 8);
    EXPECT_EQ(TextAt(d, 40, 256), "t0");

    d = EncodePlaybackCtrl(1, 2, 3);
    EXPECT_EQ(IntAt(d, 4), 1);
    EXPECT_EQ(IntAt(d, 8), 2);
    EXPECT_EQ(IntAt(d, 12), 3);

    NasMapPayload n = {};
    n.nOperation = 3; n.nNasID = 4; strcpy(n.szUnit, "Z:"); n.nMapped = 1;
    strcpy(n.szMapPath, "\\\\nas\\share"); strcpy(n.szMapUserName, "u"); strcpy(n.szMapPassword, "pw");
    n.bFlag = 1;
    d = EncodeNasMap(n);
    EXPECT_EQ(IntAt(d, 4), 3);
    EXPECT_EQ(IntAt(d, 8), 4);
    EXPECT_EQ(TextAt(d, 12, 256), "Z:");
    EXPECT_EQ(IntAt(d, 268), 1);
    EXPECT_EQ(TextAt(d, 272, 256), "\\\\nas\\share");
    EXPECT_EQ(TextAt(d, 528, 256), "u");
    EXPECT_EQ(TextAt(d, 784, 256), "pw");
    // The flag is a single byte, so it is compared directly. IntAt would also take in the three
    // bytes after it, which bring the datagram to 1044.
    EXPECT_EQ(d[1040], 1);

    d = EncodeSetServerPort(9001);
    // The port is the second int after the code, at 8 and not at 4, the same place it has in the
    // answer checked in the next test.
    EXPECT_EQ(IntAt(d, 8), 9001);

    d = EncodeSetAutoLogin(1, "winuser", "winpw");
    EXPECT_EQ(IntAt(d, 4), 1);
    EXPECT_EQ(TextAt(d, 8, 256), "winuser");
    EXPECT_EQ(TextAt(d, 264, 256), "winpw");
}

TEST(DatagramLayout, AnswerFieldOffsets)
{
    Datagram d = EncodeServerInfo("name", "10.77.0.1", "33606");
    EXPECT_EQ(TextAt(d, 4, 256), "name");
    EXPECT_EQ(TextAt(d, 260, 256), "10.77.0.1");
    EXPECT_EQ(TextAt(d, 516, 256), "33606");

    // The negative result checks that the field is read back as a signed int.
    d = EncodeServerPortChanged(-1, 9000);
    EXPECT_EQ(IntAt(d, 4), -1);
    EXPECT_EQ(IntAt(d, 8), 9000);

    d = EncodeRecordState(4, 17);
    EXPECT_EQ(IntAt(d, 4), 4);
    EXPECT_EQ(IntAt(d, 8), 17);

    d = EncodePlaybackOpened(3, 5);
    EXPECT_EQ(IntAt(d, 4), 3);
    EXPECT_EQ(IntAt(d, 8), 5);

    PlaybackEntry pe[2] = {{1, 2}, {3, 4}};
    // Two of the four pairs are filled. Offset 20 is the second int of the second pair (8 + 8 +
    // 4), and 24 is where the first unused pair begins.
    d = EncodeSyncPlaybackOpened(2, pe);
    EXPECT_EQ(IntAt(d, 4), 2);
    EXPECT_EQ(IntAt(d, 8), 1);
    EXPECT_EQ(IntAt(d, 20), 4);
    EXPECT_EQ(IntAt(d, 24), 0);    // unused entries zero

    d = EncodePlaybackTime(1, 2, "12:00", 3);
    EXPECT_EQ(IntAt(d, 4), 1);
    EXPECT_EQ(IntAt(d, 8), 2);
    EXPECT_EQ(TextAt(d, 12, 256), "12:00");
    EXPECT_EQ(IntAt(d, 268), 3);

    d = EncodePartitionScanDone("MTotalDir");
    EXPECT_EQ(TextAt(d, 4, 256), "MTotalDir");

    TourEntry t[1] = {};
    // An entry takes 136 bytes: 128 for the name, the token at 128 and the two flag bytes at 132
    // and 133. The second entry's token is therefore at 12 + 136 + 128 = 276.
    strcpy(t[0].szName, "tour");
    t[0].nToken = 9;
    t[0].flags[0] = 1;
    t[0].flags[1] = 2;
    d = EncodeTourList(0, t, 1);
    EXPECT_EQ(IntAt(d, 8), 1);
    EXPECT_EQ(TextAt(d, 12, 128), "tour");
    EXPECT_EQ(IntAt(d, 12 + 128), 9);
    EXPECT_EQ(d[12 + 132], 1);
    EXPECT_EQ(d[12 + 133], 2);
    EXPECT_EQ(IntAt(d, 12 + 136 + 128), -1);   // unused: token -1

    TourPoint p[1] = {{1, 2, 3}};
    // The one point fills offsets 12 to 23, so 24 is the first int of an unused entry.
    d = EncodeTourPoints(0, p, 1);
    EXPECT_EQ(IntAt(d, 8), 1);
    EXPECT_EQ(IntAt(d, 12), 1);
    EXPECT_EQ(IntAt(d, 20), 3);
    EXPECT_EQ(IntAt(d, 24), -1);

    d = EncodeAutoLoginInfo(1, "u", "p");
    EXPECT_EQ(IntAt(d, 4), 1);
    EXPECT_EQ(TextAt(d, 8, 256), "u");
    EXPECT_EQ(TextAt(d, 264, 256), "p");

    // Nine units: each drive ends with a zero, and one more zero closes the list. Unit i lies at
    // byte 4 + 2 * i, low byte first, so 'D' at index 4 is expected at byte 12, and the last two
    // zeros at 18 and 20.
    const char16_t list[] = {u'C', u':', u'\\', 0, u'D', u':', u'\\', 0, 0};
    d = EncodeLogicalDrives(list, 9);
    EXPECT_EQ(d[4], 'C');
    EXPECT_EQ(d[5], 0);
    EXPECT_EQ(d[4 + 2 * 4], 'D');
    EXPECT_EQ(d[4 + 2 * 7], 0);
    EXPECT_EQ(d[4 + 2 * 8], 0);
}

// A field of 256 bytes keeps 255 characters and a field of 64 keeps 63, because the last byte must
// stay zero. A longer text is cut, and the datagram does not grow.
TEST(DatagramLayout, TextsHoldAtMostSizeLessOne)
{
    std::string longName(400, 'x');
    Datagram d = EncodeLogin(longName.c_str(), "p");
    EXPECT_EQ(TextAt(d, 4, 256), std::string(255, 'x'));
    // Looks at the byte itself, so the terminator is shown to be in the datagram whatever the text
    // reader does at the end of a field.
    EXPECT_EQ(d[4 + 255], 0);
    d = EncodeIpcNetwork(1, longName.c_str(), "", "");
    EXPECT_EQ(TextAt(d, 8, 64).size(), 63u);
    EXPECT_EQ(d[8 + 63], 0);
}

// A datagram holds up to 128 presets, so 255 become 128 + 127. The header carries the count in
// this part at 8, the total at 12 and the part mark at 16: 0 for the first part, 2 for the last.
TEST(DatagramLayout, PresetListSplits)
{
    std::vector<PresetEntry> e(255);
    for (int i = 0; i < 255; i++) {
        e[i].nToken = i;
        snprintf(e[i].szName, sizeof e[i].szName, "p%d", i);
    }
    auto parts = SplitPresetList(0, e.data(), 255);
    // ASSERT, because the lines below index into parts and must not run when there are fewer.
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(IntAt(parts[0], 8), 128);
    EXPECT_EQ(IntAt(parts[0], 12), 255);
    EXPECT_EQ(IntAt(parts[0], 16), 0);
    EXPECT_EQ(IntAt(parts[1], 8), 127);
    EXPECT_EQ(IntAt(parts[1], 16), 2);
    // Entries start at 20 with the token, and the name follows at 24. Tokens equal the index here,
    // so 128 shows that no preset was lost or repeated at the split.
    EXPECT_EQ(IntAt(parts[1], 20), 128);            // the 129th token
    EXPECT_EQ(TextAt(parts[1], 24, 256), "p128");

    // An empty list still gives one full-size datagram, with the result at 4, both counts zero and
    // the part mark 2. A null array is accepted when the count is zero.
    parts = SplitPresetList(-1, nullptr, 0);
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(parts[0].size(), 33300u);
    EXPECT_EQ(IntAt(parts[0], 4), -1);
    EXPECT_EQ(IntAt(parts[0], 8), 0);
    EXPECT_EQ(IntAt(parts[0], 12), 0);
    EXPECT_EQ(IntAt(parts[0], 16), 2);

    parts = SplitPresetList(0, e.data(), 128);
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(IntAt(parts[0], 16), 0);   // exactly 128: one datagram, part 0
}

} // namespace
