// The datagrams of our P2P protocol: sizes of every type, fields through an
// encode and decode, and the malformed datagrams the decoder refuses.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "P2PWire.h"

namespace {

using namespace p2pwire;

// Supplies the addressing fields, which the tests then extend per type. The UID is exactly 20
// characters, so the uid array needs room for 21 with the terminator that strcpy writes.
Message Base(Type type)
{
    Message m;
    m.type = type;
    m.to = 0x01020304;
    m.from = 0xA0B0C0D0;
    strcpy(m.uid, "ABCDEFGHJKLMNPRSTUV1");
    return m;
}

TEST(P2PWire, EveryTypeHasItsSize)
{
    struct Case {
        Type type;
        int payload;
    } cases[] = {
        {Type::Locate, 20},      {Type::Located, 28},     {Type::Unknown, 20},     {Type::Hello, 36},
        {Type::Welcome, 36},     {Type::Refused, 4},      {Type::Ping, 0},         {Type::Pong, 0},
        {Type::Close, 4},        {Type::ChannelOpen, 68}, {Type::Challenge, 20},   {Type::ChannelAuth, 52},
        {Type::ChannelOk, 4},    {Type::ChannelDenied, 8}, {Type::ChannelStop, 4}, {Type::IoCtrl, 16},
        {Type::IoCtrlAck, 12},   {Type::Media, 28},
    };
    for (const auto &c : cases) {
        // The table holds only the fixed part of each payload. Data that follows it, as in Media
        // and IoCtrl, is added by the sender and counted separately below.
        EXPECT_EQ(FixedPayloadSize(c.type), c.payload) << int(c.type);
        Message m = Base(c.type);
        uint8_t one = 7;
        // Media cannot be encoded with an empty frame, so it gets the smallest valid one: one byte
        // in one fragment, 28 + 1 bytes after the header.
        if (c.type == Type::Media) {
            m.frameSize = 1;
            m.fragments = 1;
            m.data = &one;
            m.dataLength = 1;
        }
        auto bytes = Encode(m);
        size_t data = c.type == Type::Media ? 1 : 0;
        ASSERT_EQ(bytes.size(), size_t(kHeaderSize + c.payload) + data) << int(c.type);
        Message back;
        ASSERT_EQ(Decode(bytes.data(), bytes.size(), &back), 0) << int(c.type);
        EXPECT_EQ(back.type, c.type);
        EXPECT_EQ(back.to, m.to);
        EXPECT_EQ(back.from, m.from);
    }
    // A value outside the enumeration yields -1, which keeps it apart from types such as Ping
    // whose payload really is 0.
    EXPECT_EQ(FixedPayloadSize(Type(99)), -1);
}

TEST(P2PWire, FieldsSurviveTheRoundTrip)
{
    Message m = Base(Type::Located);
    m.ipv4 = 0x7F000001;
    // A port above 32767 would come back negative or changed if it passed through a signed 16-bit
    // value.
    m.port = 40001;
    Message back;
    auto bytes = Encode(m);
    ASSERT_EQ(Decode(bytes.data(), bytes.size(), &back), 0);
    EXPECT_STREQ(back.uid, m.uid);
    EXPECT_EQ(back.ipv4, m.ipv4);
    EXPECT_EQ(back.port, m.port);

    m = Base(Type::ChannelAuth);
    m.channel = 3;
    // The nonce counts up from 1 and the proof down from 0xF0, so swapped, shifted or truncated
    // fields fail the comparisons.
    for (int i = 0; i < kNonceSize; i++)
        m.channelNonce[i] = uint8_t(i + 1);
    for (int i = 0; i < kProofSize; i++)
        m.proof[i] = uint8_t(0xF0 - i);
    bytes = Encode(m);
    ASSERT_EQ(Decode(bytes.data(), bytes.size(), &back), 0);
    EXPECT_EQ(back.channel, 3);
    EXPECT_EQ(memcmp(back.channelNonce, m.channelNonce, kNonceSize), 0);
    EXPECT_EQ(memcmp(back.proof, m.proof, kProofSize), 0);

    m = Base(Type::ChannelOpen);
    strcpy(m.user, "admin");
    bytes = Encode(m);
    ASSERT_EQ(Decode(bytes.data(), bytes.size(), &back), 0);
    EXPECT_STREQ(back.user, "admin");

    const char io[] = "\x01\x00\x00\x00\x00\x00\x00\x00";
    m = Base(Type::IoCtrl);
    m.seq = 77;
    m.ioType = 768;
    m.data = reinterpret_cast<const uint8_t *>(io);
    // The length is given outright because the bytes contain zeros: strlen would stop after the
    // first byte, and sizeof would add the literal's terminator.
    m.dataLength = 8;
    bytes = Encode(m);
    ASSERT_EQ(Decode(bytes.data(), bytes.size(), &back), 0);
    EXPECT_EQ(back.seq, 77u);
    EXPECT_EQ(back.ioType, 768u);
    ASSERT_EQ(back.dataLength, 8);
    EXPECT_EQ(memcmp(back.data, io, 8), 0);

    m = Base(Type::IoCtrlAck);
    // A negative result shows that the sign survives the trip.
    m.result = -1;
    bytes = Encode(m);
    ASSERT_EQ(Decode(bytes.data(), bytes.size(), &back), 0);
    EXPECT_EQ(back.result, -1);

    // With chunks of 1200 bytes, 2500 bytes split into 1200, 1200 and 100. Fragment 2 is therefore
    // the short last one, starting at offset 2400 with 100 bytes.
    std::vector<uint8_t> frame(2500, 0x42);
    m = Base(Type::Media);
    m.kind = MediaKind::Audio;
    m.frameNumber = 9;
    m.frameSize = uint32_t(frame.size());
    m.fragments = 3;
    m.fragment = 2;
    m.codec = 146;
    m.audioChannels = 1;
    m.sampleRate = 16000;
    m.timestamp = 123456;
    m.data = frame.data() + 2 * kMediaChunk;
    m.dataLength = 100;
    bytes = Encode(m);
    ASSERT_EQ(Decode(bytes.data(), bytes.size(), &back), 0);
    EXPECT_EQ(back.kind, MediaKind::Audio);
    EXPECT_EQ(back.frameNumber, 9u);
    EXPECT_EQ(back.fragment, 2);
    EXPECT_EQ(back.codec, 146);
    EXPECT_EQ(back.sampleRate, 16000u);
    EXPECT_EQ(back.timestamp, 123456u);
    EXPECT_EQ(back.dataLength, 100);
}

TEST(P2PWire, MalformedDatagramsAreRefused)
{
    std::vector<uint8_t> frame(3000, 1);
    Message media = Base(Type::Media);
    media.frameSize = 3000;
    media.fragments = 3;
    media.fragment = 0;
    media.data = frame.data();
    media.dataLength = kMediaChunk;
    // The valid starting point: fragment 0 of 3, a full chunk out of a 3000-byte frame (1200 +
    // 1200 + 600). The cases below each break one rule of it or of another valid datagram.
    const std::vector<uint8_t> good = Encode(media);
    ASSERT_FALSE(good.empty());
    const std::vector<uint8_t> ping = Encode(Base(Type::Ping));

    struct Case {
        const char *name;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    // The vector is taken by value, so each case edits its own copy and the originals stay valid.
    auto changed = [](std::vector<uint8_t> b, size_t at, uint8_t v) {
        b[at] = v;
        return b;
    };
    cases.push_back({"short of a header", std::vector<uint8_t>(ping.begin(), ping.begin() + 15)});
    cases.push_back({"other magic", changed(ping, 0, 'X')});
    cases.push_back({"other version", changed(ping, 5, 2)});
    cases.push_back({"unknown type", changed(ping, 4, 99)});
    // Bytes 6 and 7 hold the payload length, low byte first. A ping has no payload, so a 1 here
    // promises a byte that never arrives.
    cases.push_back({"length says more", changed(ping, 6, 1)});
    std::vector<uint8_t> longer = ping;
    longer.push_back(0);
    cases.push_back({"bytes beyond the length", longer});
    std::vector<uint8_t> cut = good;
    cut.pop_back();
    // The length is rewritten to match the cut datagram, so that only the fragment's share is
    // wrong. The payload is now 28 + 1199 = 1227 bytes, stored as 0xCB and 0x04.
    cut[6] = uint8_t(cut.size() - kHeaderSize);
    cut[7] = uint8_t((cut.size() - kHeaderSize) >> 8);
    cases.push_back({"fragment shorter than its share", cut});
    // Fragments are numbered from 0, so with a count of 3 the highest valid number is 2.
    cases.push_back({"fragment past the count", changed(good, kHeaderSize + 2, 3)});
    // A 3000-byte frame takes exactly 3 fragments; a count of 4 contradicts the size.
    cases.push_back({"count that does not fit the size", changed(good, kHeaderSize + 4, 4)});
    cases.push_back({"unknown media kind", changed(good, kHeaderSize + 1, 2)});
    Message hello = Base(Type::Hello);
    auto h = Encode(hello);
    cases.push_back({"UID with a space", changed(h, kHeaderSize + 5, ' ')});
    Message open = Base(Type::ChannelOpen);
    auto o = Encode(open);
    // Fills the whole field, leaving no zero byte to end the string.
    for (int i = 0; i < kUserField; i++)
        o[size_t(kHeaderSize + 4 + i)] = 'a';
    cases.push_back({"user without its end", o});
    Message io = Base(Type::IoCtrl);
    const uint8_t data[4] = {1, 2, 3, 4};
    io.data = data;
    io.dataLength = 4;
    auto i4 = Encode(io);
    // The stated length becomes 5 while 4 data bytes follow; the header's own length stays
    // correct.
    cases.push_back({"IO control length beyond the data", changed(i4, kHeaderSize + 12, 5)});
    for (const auto &c : cases) {
        Message m;
        EXPECT_EQ(Decode(c.bytes.data(), c.bytes.size(), &m), -1) << c.name;
    }

    // And what the encoder will not write.
    Message bad = Base(Type::Hello);
    strcpy(bad.uid, "SHORT");
    EXPECT_TRUE(Encode(bad).empty());
    bad = Base(Type::IoCtrl);
    std::vector<uint8_t> big(kMaxIoData + 1);
    bad.data = big.data();
    bad.dataLength = int(big.size());
    EXPECT_TRUE(Encode(bad).empty());
    bad = media;
    bad.frameSize = kMaxFrame + 1;
    // The count is recomputed for the larger size, so the refusal does not come from a mismatch
    // between the two.
    bad.fragments = uint16_t(FragmentCount(bad.frameSize));
    EXPECT_TRUE(Encode(bad).empty());
    bad = media;
    bad.frameSize = 0;
    EXPECT_TRUE(Encode(bad).empty());
}

TEST(P2PWire, FragmentCounts)
{
    struct Case {
        uint32_t size;
        // The count rounds up: 1200 bytes fill one chunk, 1201 need a second, and 2000000 / 1200 =
        // 1666.7 gives 1667.
        int count;
    } cases[] = {{1, 1}, {1200, 1}, {1201, 2}, {2400, 2}, {2000000, 1667}};
    for (const auto &c : cases)
        EXPECT_EQ(FragmentCount(c.size), c.count) << c.size;
}

} // namespace
