// Decoding received requests: what a hostile or careless sender can put in a
// datagram never makes the decoder read past it or past a field.
#include <gtest/gtest.h>

#include <string.h>

#include "SrvCtrlMsg.h"

namespace {

// Feeds DecodeCtrlRequest and DecodeLogin datagrams that are short, oversized, unknown or filled
// with extreme values, and checks the result code and the decoded fields. Most datagrams come from
// the matching Encode functions and are then damaged at fixed byte offsets, so these tests also
// depend on the wire layout. MsgHolder frees the decoded message when its scope ends, including
// when a failed ASSERT leaves the test early; a refused request leaves it holding null, which
// FreeSrvCtrlMsg accepts.
struct MsgHolder {
    SrvCtrlMsg *msg = nullptr;
    ~MsgHolder() { FreeSrvCtrlMsg(msg); }
};

TEST(RequestDecode, ShortRequestsAreRefusedForEveryCode)
{
    for (const RequestInfo &r : AllRequests()) {
        // Two kinds of row cannot give DECODE_SHORT: those without a control type are refused
        // before the length is looked at, and a 4-byte request cut by one byte loses its code and
        // counts as unknown.
        if (r.ctrlType < 0 || r.size <= 4)
            continue;
        // Exactly one byte short, in a buffer of exactly that length, so a read
        // past the end is caught by the address sanitizer.
        std::vector<uint8_t> d((size_t)r.size - 1, 0xAB);
        // The code is written low byte first; one byte is enough because the table's codes all lie
        // below 256.
        d[0] = (uint8_t)r.code; d[1] = d[2] = d[3] = 0;
        MsgHolder h;
        EXPECT_EQ(DecodeCtrlRequest(d.data(), (int)d.size(), 1, &h.msg), DECODE_SHORT) << r.name;
        EXPECT_EQ(h.msg, nullptr);
    }
    // Three bytes cannot hold a code, so the result is unknown, not short, although 1 is the login
    // code.
    uint8_t three[3] = {1, 0, 0};
    MsgHolder h;
    EXPECT_EQ(DecodeCtrlRequest(three, 3, 1, &h.msg), DECODE_UNKNOWN);
    LoginRequest login;
    Datagram l = EncodeLogin("a", "b");
    // A login takes 516 bytes: the code and two texts of 256. 515 is one short.
    EXPECT_EQ(DecodeLogin(l.data(), 515, &login), DECODE_SHORT);
}

// Walks the table itself, so a new row is covered without a change here.
TEST(RequestDecode, EveryRequestOfExactSizeBecomesItsType)
{
    for (const RequestInfo &r : AllRequests()) {
        std::vector<uint8_t> d((size_t)r.size, 0);
        d[0] = (uint8_t)r.code;
        MsgHolder h;
        int rc = DecodeCtrlRequest(d.data(), (int)d.size(), 7, &h.msg);
        if (r.ctrlType < 0) {
            EXPECT_EQ(rc, DECODE_NOT_CTRL) << r.name;
            continue;
        }
        // Must be an ASSERT: the lines below dereference the message, which is null after a
        // failure.
        ASSERT_EQ(rc, DECODE_OK) << r.name;
        EXPECT_EQ(h.msg->nCommand, r.ctrlType) << r.name;
        EXPECT_EQ(h.msg->nClientID, 7) << r.name;
    }
}

TEST(RequestDecode, UnknownCodesAreRefused)
{
    // Includes gaps between valid codes, such as 72, and negative and very large values that a
    // careless table index would trip over.
    for (int code : {0, 72, 98, 5, -3, 0x7fffffff}) {
        std::vector<uint8_t> d(64, 0);
        memcpy(d.data(), &code, 4);
        MsgHolder h;
        EXPECT_EQ(DecodeCtrlRequest(d.data(), (int)d.size(), 1, &h.msg), DECODE_UNKNOWN) << code;
    }
}

TEST(RequestDecode, UnterminatedTextsStopAtTheirField)
{
    Datagram d = EncodeIpcNetwork(5, "", "", "");
    // The texts start at byte 8, after the code and the camera ID, and 3 * 64 bytes reach exactly
    // to the end of the 200-byte request.
    memset(&d[8], 'A', 64 * 3);     // no zero byte in any of the three fields
    MsgHolder h;
    ASSERT_EQ(DecodeCtrlRequest(d.data(), (int)d.size(), 1, &h.msg), DECODE_OK);
    IpcNetworkPayload *p = (IpcNetworkPayload *)h.msg->pData;
    EXPECT_EQ(h.msg->nIPCID, 5);
    // 63 characters and the terminator fill the 64-byte field; a larger number would mean that the
    // address had run on into the mask.
    EXPECT_EQ(strlen(p->szAddress), 63u);
    EXPECT_EQ(strlen(p->szMask), 63u);
    EXPECT_EQ(strlen(p->szGateway), 63u);

    Datagram l = EncodeLogin("", "");
    memset(&l[4], 'B', 512);
    LoginRequest login;
    ASSERT_EQ(DecodeLogin(l.data(), (int)l.size(), &login), DECODE_OK);
    EXPECT_EQ(strlen(login.szUser), 255u);
    EXPECT_EQ(strlen(login.szPassword), 255u);
}

TEST(RequestDecode, CountsAreBoundedByTheirArrays)
{
    struct Case { int given, expect; };
    // Both sides of the limit of 48, then negative counts, which must become 0 and not a huge
    // unsigned number.
    const Case tours[] = {{0, 0}, {48, 48}, {49, 48}, {100000, 48}, {-1, 0}, {INT32_MIN, 0}};
    for (const Case &c : tours) {
        Datagram d = EncodePresetTour(CLT_MODIFY_PRESET_TOUR, 3, 2, 0, nullptr);
        // Overwrites the count at bytes 4 to 7 after encoding, so the decoder meets the raw value
        // whatever the encoder would have written.
        memcpy(&d[4], &c.given, 4);
        MsgHolder h;
        ASSERT_EQ(DecodeCtrlRequest(d.data(), (int)d.size(), 1, &h.msg), DECODE_OK);
        EXPECT_EQ(((PresetTourPayload *)h.msg->pData)->nCount, c.expect) << c.given;
        EXPECT_EQ(h.msg->nIPCID, 3);
    }
    const Case cams[] = {{4, 4}, {5, 4}, {-7, 0}};
    for (const Case &c : cams) {
        Datagram d = EncodeSyncPlayback(0, nullptr, "t");
        memcpy(&d[4], &c.given, 4);
        MsgHolder h;
        ASSERT_EQ(DecodeCtrlRequest(d.data(), (int)d.size(), 1, &h.msg), DECODE_OK);
        EXPECT_EQ(((SyncPlaybackPayload *)h.msg->pData)->nCount, c.expect) << c.given;
    }
}

TEST(RequestDecode, LongerRequestsAreReadAsTheirSize)
{
    Datagram d = EncodeTourPointsRequest(4, 9);
    // Grows a 12-byte request to 40; the 0xFF bytes must not reach the decoded values.
    d.resize(40, 0xFF);
    MsgHolder h;
    ASSERT_EQ(DecodeCtrlRequest(d.data(), (int)d.size(), 1, &h.msg), DECODE_OK);
    EXPECT_EQ(h.msg->nCommand, 6);
    EXPECT_EQ(h.msg->nIPCID, 4);
    EXPECT_EQ(*(int *)h.msg->pData, 9);

    Datagram a = EncodeSetAutoLogin(1, "user", "pw");
    // From 520 bytes to 600: the added letters follow the password field and must not be appended
    // to the password.
    a.resize(600, 'Z');
    MsgHolder h2;
    ASSERT_EQ(DecodeCtrlRequest(a.data(), (int)a.size(), 1, &h2.msg), DECODE_OK);
    AutoLoginPayload *p = (AutoLoginPayload *)h2.msg->pData;
    EXPECT_EQ(p->nEnable, 1);
    EXPECT_STREQ(p->szUser, "user");
    EXPECT_STREQ(p->szPassword, "pw");
}

TEST(RequestDecode, PayloadsCarryTheRequestFields)
{
    MsgHolder a;
    Datagram d = EncodeIpcControl(12, 3, 4, "go");
    ASSERT_EQ(DecodeCtrlRequest(d.data(), (int)d.size(), 2, &a.msg), DECODE_OK);
    IpcControlPayload *c = (IpcControlPayload *)a.msg->pData;
    EXPECT_EQ(a.msg->nIPCID, 12);
    EXPECT_EQ(c->nAction, 3);
    EXPECT_EQ(c->nValue, 4);
    EXPECT_STREQ(c->szParam, "go");

    // Each decode gets its own holder, because the decoder sets the pointer to null first and
    // would lose a message still held there.
    MsgHolder b;
    d = EncodeOpenPlayback("2026-01-01 00:00:00", 6, 2);
    ASSERT_EQ(DecodeCtrlRequest(d.data(), (int)d.size(), 2, &b.msg), DECODE_OK);
    OpenPlaybackPayload *o = (OpenPlaybackPayload *)b.msg->pData;
    // The camera ID of a playback request is found only in the payload, so the message's own field
    // stays 0.
    EXPECT_EQ(b.msg->nIPCID, 0);
    EXPECT_EQ(o->nIPCID, 6);
    EXPECT_EQ(o->nView, 2);
    EXPECT_STREQ(o->szStartTime, "2026-01-01 00:00:00");

    MsgHolder c2;
    d = EncodeIntRequest(CLT_DELETE_RECORD_FILE, 77);
    ASSERT_EQ(DecodeCtrlRequest(d.data(), (int)d.size(), 2, &c2.msg), DECODE_OK);
    // 16 is the control type; the request code is 73.
    EXPECT_EQ(c2.msg->nCommand, 16);
    EXPECT_EQ(*(int *)c2.msg->pData, 77);

    MsgHolder e;
    d = EncodePlaybackCtrl(1, 5, 9);
    ASSERT_EQ(DecodeCtrlRequest(d.data(), (int)d.size(), 2, &e.msg), DECODE_OK);
    PlaybackCtrlPayload *pc = (PlaybackCtrlPayload *)e.msg->pData;
    EXPECT_EQ(pc->nSync, 1);
    EXPECT_EQ(pc->nView, 5);
    EXPECT_EQ(pc->nAction, 9);

    MsgHolder f;
    NasMapPayload n = {};
    n.nOperation = 2; n.nNasID = 8; strcpy(n.szUnit, "Z:"); n.bFlag = 1;
    d = EncodeNasMap(n);
    ASSERT_EQ(DecodeCtrlRequest(d.data(), (int)d.size(), 2, &f.msg), DECODE_OK);
    NasMapPayload *np = (NasMapPayload *)f.msg->pData;
    EXPECT_EQ(np->nOperation, 2);
    EXPECT_EQ(np->nNasID, 8);
    EXPECT_STREQ(np->szUnit, "Z:");
    EXPECT_EQ(np->bFlag, 1);
}

} // namespace
