/*
 * Collects RTP packets into one pending unit and hands it over when the frame ends. Add validates
 * the packet, closes the pending unit if the packet belongs to a later frame, appends the packet
 * behind a 4-byte interleave header, and closes the unit again on a marker, on audio or at the
 * size cap. The key test looks only at the first bytes of the codec payload and never decodes. An
 * assembler keeps its pending unit and timestamp between calls without a lock, so calls to Add on
 * one object must not overlap.
 */
#include "RtpFrameAssembler.h"

#include <string.h>

namespace streamrelay {

namespace {

uint16_t Be16(const uint8_t *p) { return uint16_t((p[0] << 8) | p[1]); }

// The payload of an RTP packet, or false when it is not RTP version 2.
bool Payload(const uint8_t *packet, size_t length, const uint8_t **payload, size_t *size)
{
    if (length < 12 || (packet[0] >> 6) != 2)
        return false;
    // The fixed header is 12 bytes, plus 4 for each contributing source: a count of 2 puts the
    // payload at 20.
    size_t offset = 12 + 4 * size_t(packet[0] & 0x0f);
    if ((packet[0] & 0x10) != 0) {
        if (offset + 4 > length)
            return false;
        // The extension's length field counts 32-bit words after its own 4-byte header, so a value
        // of 3 skips 16 bytes.
        offset += 4 + 4 * size_t(Be16(packet + offset + 2));
    }
    size_t end = length;
    if ((packet[0] & 0x20) != 0) {
        // The last byte tells how many padding bytes there are, itself included; checking it
        // against the length keeps the subtraction from wrapping.
        size_t pad = packet[length - 1];
        if (pad > end)
            return false;
        end -= pad;
    }
    if (offset > end)
        return false;
    *payload = packet + offset;
    *size = end - offset;
    return true;
}

// Type 5 is an IDR slice and 7 a sequence parameter set; a picture parameter set (8) alone does
// not count.
bool H264KeyType(int type) { return type == 5 || type == 7; }
// 16 to 21 are the random access pictures, 32 to 34 the video, sequence and picture parameter
// sets.
bool H265KeyType(int type) { return (type >= 16 && type <= 21) || (type >= 32 && type <= 34); }

// Aggregation packets: 16-bit size, then the unit, repeated; skip bytes before the first.
template <typename IsKey>
bool AnyAggregatedKey(const uint8_t *p, size_t size, size_t skip, IsKey isKey)
{
    size_t at = skip;
    while (at + 2 < size) {
        size_t unit = Be16(p + at);
        at += 2;
        // A zero or overrunning size ends the search; past this test isKey has at least one byte
        // to read.
        if (unit == 0 || at + unit > size)
            return false;
        if (isKey(p + at))
            return true;
        at += unit;
    }
    return false;
}

bool Mpeg4Key(const uint8_t *p, size_t size)
{
    // The bound keeps p[i + 4] readable for the VOP test. The first VOP found decides: a next byte
    // of 0x10 gives coding type 0 (key), 0x50 gives 1 (not key).
    for (size_t i = 0; i + 4 < size; ++i) {
        if (p[i] != 0 || p[i + 1] != 0 || p[i + 2] != 1)
            continue;
        uint8_t code = p[i + 3];
        if (code == 0xB0 || (code >= 0x20 && code <= 0x2F))   // sequence or object layer header
            return true;
        if (code == 0xB6)                                      // a VOP: I when its coding type is 0
            return (p[i + 4] >> 6) == 0;
    }
    return false;
}

} // namespace

std::shared_ptr<const std::vector<uint8_t>> RtpUnit::ForChannel(uint8_t channel) const
{
    // Works on a copy, so one unit can be given out on several channels.
    auto out = std::make_shared<std::vector<uint8_t>>(bytes);
    for (size_t at : headers)
        (*out)[at + 1] = channel;
    return out;
}

bool RtpFrameAssembler::IsKeyPacket(RtpPayloadKind kind, const uint8_t *packet, size_t length)
{
    const uint8_t *p = nullptr;
    size_t size = 0;
    if (!Payload(packet, length, &p, &size))
        return false;
    switch (kind) {
    case RtpPayloadKind::Jpeg:
    case RtpPayloadKind::Audio:
        return true;
    case RtpPayloadKind::Mpeg4:
        return Mpeg4Key(p, size);
    case RtpPayloadKind::H264: {
        if (size < 1)
            return false;
        int type = p[0] & 0x1f;
        if (type == 24)
            return AnyAggregatedKey(p, size, 1, [](const uint8_t *u) { return H264KeyType(u[0] & 0x1f); });
        // In a fragment the real type sits in the second byte and 0x80 marks the first piece: 0x85
        // is the start of an IDR slice, while 0x05 is a later piece and gives no starting point.
        if (type == 28)
            return size >= 2 && (p[1] & 0x80) != 0 && H264KeyType(p[1] & 0x1f);
        return H264KeyType(type);
    }
    case RtpPayloadKind::H265: {
        if (size < 2)
            return false;
        // The type is the six bits after the top one: 0x26 gives 19, a key picture.
        int type = (p[0] >> 1) & 0x3f;
        if (type == 48)
            return AnyAggregatedKey(p, size, 2, [](const uint8_t *u) { return H265KeyType((u[0] >> 1) & 0x3f); });
        if (type == 49)
            return size >= 3 && (p[2] & 0x80) != 0 && H265KeyType(p[2] & 0x3f);
        return H265KeyType(type);
    }
    }
    return false;
}

std::unique_ptr<RtpUnit> RtpFrameAssembler::Finish()
{
    // The move leaves m_pending null, which makes the next Add start a fresh unit.
    return std::move(m_pending);
}

std::vector<std::unique_ptr<RtpUnit>> RtpFrameAssembler::Add(const uint8_t *packet, size_t length)
{
    std::vector<std::unique_ptr<RtpUnit>> out;
    const uint8_t *payload = nullptr;
    size_t size = 0;
    // The interleave header has 16 bits for the length, so a longer packet could not be framed.
    if (length > 0xffff || !Payload(packet, length, &payload, &size))
        return out;
    uint32_t timestamp = (uint32_t(packet[4]) << 24) | (uint32_t(packet[5]) << 16) | (uint32_t(packet[6]) << 8) |
                         uint32_t(packet[7]);
    bool marker = (packet[1] & 0x80) != 0;
    // Must compare before m_timestamp is overwritten below. If the packet that brings the new
    // timestamp also has the marker, the call returns two units: the old frame and this one.
    if (m_pending && (m_kind == RtpPayloadKind::Audio || timestamp != m_timestamp))
        out.push_back(Finish());
    if (!m_pending)
        m_pending.reset(new RtpUnit);
    m_timestamp = timestamp;
    RtpUnit &unit = *m_pending;
    // One key packet makes the whole unit key, whichever place it has in the frame.
    unit.key = unit.key || IsKeyPacket(m_kind, packet, length);
    size_t at = unit.bytes.size();
    unit.headers.push_back(at);
    unit.bytes.resize(at + 4 + length);
    unit.bytes[at] = '$';
    unit.bytes[at + 1] = 0;
    // High byte first: a length of 1400 is written as 0x05, 0x78.
    unit.bytes[at + 2] = uint8_t(length >> 8);
    unit.bytes[at + 3] = uint8_t(length);
    memcpy(unit.bytes.data() + at + 4, packet, length);
    // Audio goes out packet by packet: its marker bit means a talk spurt, not a frame end.
    if (m_kind == RtpPayloadKind::Audio || marker || unit.bytes.size() >= kMaxUnitBytes)
        out.push_back(Finish());
    return out;
}

} // namespace streamrelay
