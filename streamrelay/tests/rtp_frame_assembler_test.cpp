// The units the TCP readers' sender writes at once: frames grouped by marker
// and timestamp, key frames told apart per payload format, the interleave
// headers right for any channel.
#include <gtest/gtest.h>

#include <vector>

#include "RtpFrameAssembler.h"

using streamrelay::RtpFrameAssembler;
using streamrelay::RtpPayloadKind;

namespace {

std::vector<uint8_t> Rtp(std::vector<uint8_t> payload, uint32_t timestamp = 1000, bool marker = false,
                         uint16_t seq = 1)
{
    std::vector<uint8_t> p = {0x80, uint8_t(96 | (marker ? 0x80 : 0)), uint8_t(seq >> 8), uint8_t(seq),
                              uint8_t(timestamp >> 24), uint8_t(timestamp >> 16), uint8_t(timestamp >> 8),
                              uint8_t(timestamp), 1, 2, 3, 4};
    p.insert(p.end(), payload.begin(), payload.end());
    return p;
}

struct KeyCase {
    const char *what;
    RtpPayloadKind kind;
    std::vector<uint8_t> packet;
    bool key;
};

TEST(RtpFrameAssembler, TellsKeyPacketsPerPayloadFormat)
{
    std::vector<uint8_t> withPadding = Rtp({0x65, 0xaa, 0, 0, 2});
    withPadding[0] |= 0x20;   // two padding bytes, the last says 2
    std::vector<uint8_t> withExtension = {0x90, 96, 0, 1, 0, 0, 0, 1, 1, 2, 3, 4, 0xbe, 0xde, 0, 1, 9, 9, 9, 9, 0x65};
    const KeyCase cases[] = {
        {"H.264 IDR slice", RtpPayloadKind::H264, Rtp({0x65, 0x88}), true},
        {"H.264 SPS", RtpPayloadKind::H264, Rtp({0x67, 0x64}), true},
        {"H.264 P slice", RtpPayloadKind::H264, Rtp({0x41, 0x9a}), false},
        {"H.264 FU-A start of an IDR", RtpPayloadKind::H264, Rtp({0x7c, 0x85, 0x88}), true},
        {"H.264 FU-A middle of an IDR", RtpPayloadKind::H264, Rtp({0x7c, 0x05, 0x88}), false},
        {"H.264 FU-A start of a P slice", RtpPayloadKind::H264, Rtp({0x7c, 0x81, 0x9a}), false},
        {"H.264 STAP-A with SPS", RtpPayloadKind::H264, Rtp({0x78, 0, 2, 0x67, 0x64, 0, 1, 0x68}), true},
        {"H.264 STAP-A of SEI only", RtpPayloadKind::H264, Rtp({0x78, 0, 2, 0x06, 0x05}), false},
        {"H.264 STAP-A with a bad size", RtpPayloadKind::H264, Rtp({0x78, 0, 9, 0x67}), false},
        {"H.264 IDR behind padding", RtpPayloadKind::H264, withPadding, true},
        {"H.264 IDR behind a header extension", RtpPayloadKind::H264, withExtension, true},
        {"H.265 IDR_W_RADL", RtpPayloadKind::H265, Rtp({0x26, 0x01, 0xaf}), true},
        {"H.265 VPS", RtpPayloadKind::H265, Rtp({0x40, 0x01, 0x0c}), true},
        {"H.265 trailing picture", RtpPayloadKind::H265, Rtp({0x02, 0x01, 0xd0}), false},
        {"H.265 FU start of a CRA", RtpPayloadKind::H265, Rtp({0x62, 0x01, 0x95, 0xaf}), true},
        {"H.265 FU middle of a CRA", RtpPayloadKind::H265, Rtp({0x62, 0x01, 0x15, 0xaf}), false},
        {"H.265 AP with SPS", RtpPayloadKind::H265, Rtp({0x60, 0x01, 0, 2, 0x42, 0x01}), true},
        {"MPEG-4 I-VOP", RtpPayloadKind::Mpeg4, Rtp({0, 0, 1, 0xb6, 0x10, 0x20}), true},
        {"MPEG-4 P-VOP", RtpPayloadKind::Mpeg4, Rtp({0, 0, 1, 0xb6, 0x50, 0x20}), false},
        {"MPEG-4 configuration", RtpPayloadKind::Mpeg4, Rtp({0, 0, 1, 0xb0, 0x01, 0, 0, 1, 0xb5}), true},
        {"JPEG", RtpPayloadKind::Jpeg, Rtp({0, 0, 0, 0}), true},
        {"not RTP", RtpPayloadKind::H264, {0x40, 96, 0, 1, 0, 0, 0, 1, 1, 2, 3, 4, 0x65}, false},
        {"shorter than a header", RtpPayloadKind::H264, {0x80, 96, 0, 1}, false},
    };
    for (const KeyCase &c : cases)
        EXPECT_EQ(c.key, RtpFrameAssembler::IsKeyPacket(c.kind, c.packet.data(), c.packet.size())) << c.what;
}

TEST(RtpFrameAssembler, GroupsAFrameUpToItsMarkerOrTimestampChange)
{
    RtpFrameAssembler video(RtpPayloadKind::H264);
    std::vector<uint8_t> sps = Rtp({0x67, 0x64}, 1000), fuStart = Rtp({0x7c, 0x85, 1, 2, 3}, 1000),
                         fuEnd = Rtp({0x7c, 0x45, 4}, 1000, true);
    EXPECT_TRUE(video.Add(sps.data(), sps.size()).empty());
    EXPECT_TRUE(video.Add(fuStart.data(), fuStart.size()).empty());
    auto done = video.Add(fuEnd.data(), fuEnd.size());
    ASSERT_EQ(1u, done.size());
    EXPECT_TRUE(done[0]->key);
    ASSERT_EQ(3u, done[0]->packets());
    EXPECT_EQ(12 + sps.size() + fuStart.size() + fuEnd.size(), done[0]->bytes.size());
    // '$', channel, 16-bit length, then the packet as it came.
    const std::vector<uint8_t> &b = done[0]->bytes;
    size_t second = done[0]->headers[1];
    EXPECT_EQ(4 + sps.size(), second);
    EXPECT_EQ('$', b[second]);
    EXPECT_EQ(fuStart.size(), size_t((b[second + 2] << 8) | b[second + 3]));
    EXPECT_TRUE(std::equal(fuStart.begin(), fuStart.end(), b.begin() + long(second) + 4));

    // A frame whose marker was lost ends when the next frame's timestamp comes.
    std::vector<uint8_t> p1 = Rtp({0x41, 1}, 4600), p2 = Rtp({0x41, 2}, 8200, true);
    EXPECT_TRUE(video.Add(p1.data(), p1.size()).empty());
    done = video.Add(p2.data(), p2.size());
    ASSERT_EQ(2u, done.size());
    EXPECT_FALSE(done[0]->key);
    EXPECT_EQ(1u, done[0]->packets());
    EXPECT_EQ(1u, done[1]->packets());

    // Audio goes out packet by packet, marker or not.
    RtpFrameAssembler audio(RtpPayloadKind::Audio);
    std::vector<uint8_t> a1 = Rtp({1, 2, 3}, 160), a2 = Rtp({4, 5, 6}, 160);
    EXPECT_EQ(1u, audio.Add(a1.data(), a1.size()).size());
    EXPECT_EQ(1u, audio.Add(a2.data(), a2.size()).size());
}

TEST(RtpFrameAssembler, NamesTheReadersChannelInEveryHeader)
{
    RtpFrameAssembler video(RtpPayloadKind::H264);
    std::vector<uint8_t> a = Rtp({0x65, 1}, 1000), b = Rtp({0x65, 2}, 1000, true);
    video.Add(a.data(), a.size());
    auto done = video.Add(b.data(), b.size());
    ASSERT_EQ(1u, done.size());
    auto onFour = done[0]->ForChannel(4);
    for (size_t at : done[0]->headers) {
        EXPECT_EQ(4, (*onFour)[at + 1]);
        EXPECT_EQ(0, done[0]->bytes[at + 1]) << "the unit itself is left as it was";
    }
}

} // namespace
