// Groups the RTP packets a payloader puts out into the units the RTSP
// server writes to a TCP reader at once: a video frame (the packets up to the
// marker bit, or up to a change of timestamp), or one audio packet. Each unit
// knows whether a reader may start with it (a key frame, its parameter sets,
// any audio packet) and is kept in the interleaved form of RFC 2326 10.12
// ('$', channel, 16-bit length, packet) so it goes out in one write. No
// thread, no socket: the server's payloader probe feeds it and the sender
// fans the units out.
#ifndef STREAMRELAY_RTP_FRAME_ASSEMBLER_H
#define STREAMRELAY_RTP_FRAME_ASSEMBLER_H

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <vector>

namespace streamrelay {

// What a payloader carries, for telling key frames.
enum class RtpPayloadKind { H264, H265, Mpeg4, Jpeg, Audio };

// One finished unit. bytes holds the interleaved packets on channel 0; ForChannel
// gives the same unit on another channel.
struct RtpUnit {
    bool key = false;
    std::vector<uint8_t> bytes;
    std::vector<size_t> headers;   // offsets of the 4-byte interleave headers in bytes
    size_t packets() const { return headers.size(); }
    // A copy of bytes with every interleave header naming channel.
    std::shared_ptr<const std::vector<uint8_t>> ForChannel(uint8_t channel) const;
};

class RtpFrameAssembler {
public:
    explicit RtpFrameAssembler(RtpPayloadKind kind) : m_kind(kind) {}

    // Adds one RTP packet; returns the units it completed (0, 1 or 2: a
    // timestamp change finishes the frame before it). Packets that are not
    // RTP or do not fit an interleaved frame are dropped.
    std::vector<std::unique_ptr<RtpUnit>> Add(const uint8_t *packet, size_t length);

    // Whether an RTP packet's payload starts or carries a key frame.
    static bool IsKeyPacket(RtpPayloadKind kind, const uint8_t *packet, size_t length);

    // A frame that never sees its marker goes out once it holds this much.
    static const size_t kMaxUnitBytes = 4 * 1024 * 1024;

private:
    std::unique_ptr<RtpUnit> Finish();

    RtpPayloadKind m_kind;
    std::unique_ptr<RtpUnit> m_pending;
    uint32_t m_timestamp = 0;
};

} // namespace streamrelay

#endif
