// The client's decoders of the server's answers: every server encoder through
// its decoder, short datagrams as a zero-filled copy reads them, counts held
// to their arrays, and preset answers no server sends refused.
#include <gtest/gtest.h>

#include <string.h>

#include <functional>

#include "ClientProtocol.h"

namespace {

// Decodes d whole and cut to n bytes; checks the whole one with check.
struct RoundTrip {
    const char *name;
    Datagram d;
    // Hides the answer type, so that decoders with different answers fit into one table.
    std::function<bool(const Datagram &)> check;
};

// Joins a decoder and a test of its answer into one function on a datagram. The callers name
// Answer explicitly because it cannot be deduced from a lambda passed as a std::function.
template <class Answer>
std::function<bool(const Datagram &)> Check(int (*decode)(const uint8_t *, int, Answer *),
                                            std::function<bool(const Answer &)> fields)
{
    // Captures by value: the returned function outlives the parameters of this call.
    return [decode, fields](const Datagram &d) {
        // Static, so cases with the same answer type share one object. That works because the
        // decoders clear it before filling it.
        static Answer a;    // the preset list is 33 KB
        // The fields are looked at only after a successful decode.
        return decode(d.data(), (int)d.size(), &a) == DECODE_OK && fields(a);
    };
}

TEST(AnswerDecode, EveryServerEncoderThroughItsDecoder)
{
    // Three entries for four slots, so that the first unused slot can be checked too.
    PlaybackEntry pe[3] = {{1, 2}, {3, 4}, {5, 6}};
    // Fills one datagram completely, which brings its last entry under test.
    std::vector<PresetEntry> presets(128);
    for (int i = 0; i < 128; i++) {
        // Tokens start at 1, so an entry that was skipped and reads 0 is noticed.
        presets[i].nToken = i + 1;
        snprintf(presets[i].szName, sizeof presets[i].szName, "p%d", i + 1);
    }
    TourEntry tours[2] = {};
    strcpy(tours[0].szName, "first");
    tours[0].nToken = 7;
    // The two tours set different flags, so swapped flag bytes would fail.
    tours[0].flags[0] = 1;
    tours[1].nToken = 8;
    tours[1].flags[1] = 1;
    TourPoint points[2] = {{1, 2, 3}, {4, 5, 6}};
    // Nine characters: two names of three, each with its zero, and the zero that closes the list.
    const char16_t drives[] = {u'C', u':', u'\\', 0, u'D', u':', u'\\', 0, 0};

    // The expected codes are literal numbers such as 106 or 173, not the constants, so a changed
    // protocol number fails here even though encoder and decoder would still agree.
    const RoundTrip cases[] = {
        {"port changed", EncodeServerPortChanged(0, 33606), Check<ServerPortChangedAnswer>(
             DecodeServerPortChanged, [](const ServerPortChangedAnswer &a) { return a.nResult == 0 && a.nPort == 33606; })},
        {"server info", EncodeServerInfo("Hub", "10.0.0.2", "33606"), Check<ServerInfoAnswer>(
             DecodeServerInfo, [](const ServerInfoAnswer &a) {
                 return !strcmp(a.szName, "Hub") && !strcmp(a.szIP, "10.0.0.2") && !strcmp(a.szPort, "33606");
             })},
        {"network done", EncodeResult(SRV_SET_IPC_NETWORK_DONE, -1), Check<ResultAnswer>(
             DecodeResultAnswer, [](const ResultAnswer &a) { return a.nCode == 106 && a.nValue == -1; })},
        {"alarm start", EncodeResult(SRV_IPC_ALARM_START, 12), Check<ResultAnswer>(
             DecodeResultAnswer, [](const ResultAnswer &a) { return a.nCode == 110 && a.nValue == 12; })},
        {"playback stop", EncodeResult(SRV_PLAYBACK_STOP, 3), Check<ResultAnswer>(
             DecodeResultAnswer, [](const ResultAnswer &a) { return a.nCode == 124 && a.nValue == 3; })},
        {"nas unmapped", EncodeResult(SRV_UNMAPPED_NAS_DONE, 0), Check<ResultAnswer>(
             DecodeResultAnswer, [](const ResultAnswer &a) { return a.nCode == 154 && a.nValue == 0; })},
        {"tour set", EncodeResult(SRV_SET_TOUR_DONE, 0), Check<ResultAnswer>(
             DecodeResultAnswer, [](const ResultAnswer &a) { return a.nCode == 173; })},
        {"record state", EncodeRecordState(4, 9), Check<RecordStateAnswer>(
             DecodeRecordState, [](const RecordStateAnswer &a) { return a.nState == 4 && a.nIPCID == 9; })},
        {"playback opened", EncodePlaybackOpened(2, 5), Check<PlaybackOpenedAnswer>(
             DecodePlaybackOpened, [](const PlaybackOpenedAnswer &a) { return a.nSlot == 2 && a.nView == 5; })},
        {"sync opened", EncodeSyncPlaybackOpened(3, pe), Check<SyncPlaybackOpenedAnswer>(
             DecodeSyncPlaybackOpened, [](const SyncPlaybackOpenedAnswer &a) {
                 // entries[3] lies past the count and must be zero.
                 return a.nCount == 3 && a.entries[2].nFirst == 5 && a.entries[2].nView == 6 && a.entries[3].nFirst == 0;
             })},
        {"playback time", EncodePlaybackTime(1, 2, "2026-01-02 03:04:05", 3), Check<PlaybackTimeAnswer>(
             DecodePlaybackTime, [](const PlaybackTimeAnswer &a) {
                 return a.nSync == 1 && a.nView == 2 && !strcmp(a.szTime, "2026-01-02 03:04:05") && a.nSpeed == 3;
             })},
        {"scan done", EncodePartitionScanDone("MTotalDir"), Check<PartitionScanDoneAnswer>(
             DecodePartitionScanDone, [](const PartitionScanDoneAnswer &a) { return !strcmp(a.szName, "MTotalDir"); })},
        {"preset list", EncodePresetList(0, 128, 255, 0, presets.data()), Check<PresetListAnswer>(
             DecodePresetList, [](const PresetListAnswer &a) {
                 // 128 of 255 with part 0 is the first of two datagrams, which PresetSeriesFits
                 // accepts. Entry 127 is the last one in the datagram.
                 return a.nResult == 0 && a.nCount == 128 && a.nTotal == 255 && a.nPart == 0 &&
                        a.entries[127].nToken == 128 && !strcmp(a.entries[127].szName, "p128");
             })},
        {"tour list", EncodeTourList(0, tours, 2), Check<TourListAnswer>(
             DecodeTourList, [](const TourListAnswer &a) {
                 // Entry 2 was not given, so it must come back with the -1 of an empty slot.
                 return a.nCount == 2 && !strcmp(a.entries[0].szName, "first") && a.entries[0].nToken == 7 &&
                        a.entries[0].flags[0] == 1 && a.entries[1].flags[1] == 1 && a.entries[2].nToken == -1;
             })},
        {"tour points", EncodeTourPoints(0, points, 2), Check<TourPointsAnswer>(
             DecodeTourPoints, [](const TourPointsAnswer &a) {
                 return a.nCount == 2 && a.points[1].nTime == 6 && a.points[2].nPreset == -1;
             })},
        {"autologin info", EncodeAutoLoginInfo(1, "winuser", "winpw"), Check<AutoLoginInfoAnswer>(
             DecodeAutoLoginInfo, [](const AutoLoginInfoAnswer &a) {
                 return a.nEnable == 1 && !strcmp(a.szUser, "winuser") && !strcmp(a.szPassword, "winpw");
             })},
        {"logical drives", EncodeLogicalDrives(drives, 9), Check<LogicalDrivesAnswer>(
             DecodeLogicalDrives, [](const LogicalDrivesAnswer &a) {
                 // Characters 7 and 8 are the two closing zeros, which the encoder does not copy
                 // but leaves to the zero fill.
                 return a.drives[0] == u'C' && a.drives[4] == u'D' && a.drives[7] == 0 && a.drives[8] == 0;
             })},
    };
    for (const RoundTrip &c : cases)
        EXPECT_TRUE(c.check(c.d)) << c.name;
}

TEST(AnswerDecode, ShortDatagramsReadAsTheirZeroFilledRecord)
{
    // Cut inside the second word: its received low bytes count, the rest is 0.
    Datagram d = EncodeRecordState(0x01020304, 77);
    RecordStateAnswer rs;
    // Six bytes are the code and the two low bytes of the state, 04 03. Padded with zeros they
    // read as 0x0304, and the id was not received at all.
    ASSERT_EQ(DecodeRecordState(d.data(), 6, &rs), DECODE_OK);
    EXPECT_EQ(rs.nState, 0x0304);
    EXPECT_EQ(rs.nIPCID, 0);

    d = EncodeServerInfo("Hub", "10.0.0.2", "33606");
    ServerInfoAnswer si;
    // 262 is 4 for the code, 256 for the name and 2 for the address.
    ASSERT_EQ(DecodeServerInfo(d.data(), 262, &si), DECODE_OK);   // two bytes of the address
    EXPECT_STREQ(si.szName, "Hub");
    EXPECT_STREQ(si.szIP, "10");
    EXPECT_STREQ(si.szPort, "");

    std::vector<PresetEntry> presets(10);
    // Only the last entry gets a token, since it is the one that will be cut off.
    presets[9].nToken = 10;
    d = EncodePresetList(0, 10, 10, 2, presets.data());
    static PresetListAnswer pl;
    // 20 bytes hold the code and four numbers, and each entry takes 260, so the cut falls exactly
    // before entry 9. The count of 10 is still accepted, as count and total agree and the part is
    // 2.
    ASSERT_EQ(DecodePresetList(d.data(), 20 + 9 * 260, &pl), DECODE_OK);
    EXPECT_EQ(pl.nCount, 10);
    EXPECT_EQ(pl.entries[9].nToken, 0);    // past the bytes that came

    // Only the code: every field 0.
    int code = SRV_SET_TOUR_DONE;
    ResultAnswer r;
    // The int's own bytes serve as the datagram, which matches the protocol's low byte first on a
    // little-endian host.
    ASSERT_EQ(DecodeResultAnswer((const uint8_t *)&code, 4, &r), DECODE_OK);
    EXPECT_EQ(r.nValue, 0);

    // Three bytes cannot hold a code, so both decoders must report DECODE_SHORT whatever the bytes
    // are.
    uint8_t three[3] = {170, 0, 0};
    EXPECT_EQ(DecodePresetList(three, 3, &pl), DECODE_SHORT);
    EXPECT_EQ(DecodeResultAnswer(three, 3, &r), DECODE_SHORT);
}

TEST(AnswerDecode, AnotherAnswersCodeIsRefused)
{
    Datagram d = EncodeRecordState(2, 3);
    ResultAnswer r;
    // A record state also has a number right after its code, so the code alone must keep it from
    // being taken for a result.
    EXPECT_EQ(DecodeResultAnswer(d.data(), (int)d.size(), &r), DECODE_UNKNOWN);
    TourPointsAnswer tp;
    EXPECT_EQ(DecodeTourPoints(d.data(), (int)d.size(), &tp), DECODE_UNKNOWN);
    d = EncodeCodeOnly(SRV_LOGIN_SUCCESS);
    EXPECT_EQ(DecodeResultAnswer(d.data(), (int)d.size(), &r), DECODE_UNKNOWN);
}

TEST(AnswerDecode, CountsAreClampedToTheirArrays)
{
    // countOffset is counted from the start of the datagram: 4 when the count follows the code, 8
    // when a result comes between them.
    struct Case {
        int code, countOffset, given, expect;
    };
    const Case cases[] = {
        {SRV_SYNC_PLAYBACK_OPENED, 4, 7, 4}, {SRV_SYNC_PLAYBACK_OPENED, 4, -3, 0},
        {SRV_TOUR_LIST, 8, 9, 8}, {SRV_TOUR_LIST, 8, INT32_MIN, 0},
        {SRV_TOUR_POINTS, 8, 49, 48}, {SRV_TOUR_POINTS, 8, 100000, 48}, {SRV_TOUR_POINTS, 8, -1, 0},
    };
    for (const Case &c : cases) {
        // The encoders clamp counts themselves, so a wrong one cannot be sent through them. An
        // empty datagram is built first and its count overwritten afterwards.
        Datagram d = c.code == SRV_SYNC_PLAYBACK_OPENED ? EncodeSyncPlaybackOpened(0, nullptr)
                     : c.code == SRV_TOUR_LIST          ? EncodeTourList(0, nullptr, 0)
                                                        : EncodeTourPoints(0, nullptr, 0);
        memcpy(&d[c.countOffset], &c.given, 4);
        // No case expects -99, so a branch that failed to set got would show up.
        int got = -99;
        if (c.code == SRV_SYNC_PLAYBACK_OPENED) {
            SyncPlaybackOpenedAnswer a;
            ASSERT_EQ(DecodeSyncPlaybackOpened(d.data(), (int)d.size(), &a), DECODE_OK);
            got = a.nCount;
        } else if (c.code == SRV_TOUR_LIST) {
            TourListAnswer a;
            ASSERT_EQ(DecodeTourList(d.data(), (int)d.size(), &a), DECODE_OK);
            got = a.nCount;
        } else {
            TourPointsAnswer a;
            ASSERT_EQ(DecodeTourPoints(d.data(), (int)d.size(), &a), DECODE_OK);
            got = a.nCount;
        }
        EXPECT_EQ(got, c.expect) << c.code << " count " << c.given;
    }
}

TEST(AnswerDecode, PresetTotalsNoSeriesCarriesAreRefused)
{
    // given values first, then the expected return code and the nCount the answer must hold
    // afterwards.
    struct Case {
        int count, total, part;
        int rc, keptCount;
    };
    const Case cases[] = {
        {128, 255, 0, DECODE_OK, 128},       // the server's first of two
        {127, 255, 2, DECODE_OK, 127},       // and its last
        {0, 0, 2, DECODE_OK, 0},             // an error answer
        {128, 128, 0, DECODE_OK, 128},       // exactly one full datagram
        {100000, 255, 0, DECODE_OK, 128},    // the count clamped
        {-5, 0, 2, DECODE_OK, 0},            // a negative count as 0
        {10, 10, 2, DECODE_OK, 10},
        {5, -1, 2, DECODE_REFUSED, 0},       // a negative total
        {128, 100000, 0, DECODE_REFUSED, 0}, // more than the server asks for
        {10, 5, 2, DECODE_REFUSED, 0},       // fewer than this datagram carries
        {10, 255, 0, DECODE_REFUSED, 0},     // a first datagram that is not full
        {100, 255, 2, DECODE_REFUSED, 0},    // 155 left over for full datagrams
    };
    for (const Case &c : cases) {
        std::vector<PresetEntry> e(128);
        // Serves only as a datagram of the right size and code: 128 entries with a total of 0
        // would be refused as it stands. The loop then writes count, total and part raw, since the
        // encoder would clamp 100000 and -5.
        Datagram d = EncodePresetList(0, 128, 0, 0, e.data());
        // Offsets 8, 12 and 16 follow the code at 0 and the result at 4.
        memcpy(&d[8], &c.count, 4);
        memcpy(&d[12], &c.total, 4);
        memcpy(&d[16], &c.part, 4);
        // Reused by all cases, so a count left over from the case before would be caught by the
        // nCount check below.
        static PresetListAnswer a;
        EXPECT_EQ(DecodePresetList(d.data(), (int)d.size(), &a), c.rc)
            << c.count << "/" << c.total << " part " << c.part;
        // For refused cases this proves the second clearing in DecodePresetList: with 10 of 5, the
        // count of 10 was already stored when the series was refused.
        EXPECT_EQ(a.nCount, c.keptCount) << c.count << "/" << c.total;
    }
}

} // namespace
