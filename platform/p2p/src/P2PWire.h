// The datagrams of our P2P protocol: one header, the payload layout of every
// type, and one encode and one decode function. Shared by the client layer and
// the test device. Pure: no sockets, no threads.
//
// Every datagram starts with a 16-byte header:
//   0  magic "DKP1"      4 bytes
//   4  type              u8   (Type below)
//   5  version           u8   (kVersion)
//   6  payload length    u16  (bytes after the header; must match the datagram)
//   8  to                u32  the receiver's id of the session (0 before one exists)
//   12 from              u32  the sender's id of the session
// Integers are little-endian. A session has an id at each end: the client's
// session id, and the device's token. The payload of each type:
//   Locate        uid[20]                                           client -> server
//   Located       uid[20], ipv4 u32 (0 = the server's own), port u16, pad u16
//   Unknown       uid[20]
//   Hello         uid[20], client nonce[16]                         client -> device
//   Welcome       client nonce[16] (echoed), device nonce[16], mode u8, pad[3]
//   Refused       reason u32 (kRefuse...)
//   Ping, Pong    nothing                                           either way
//   Close         reason u32                                        either way
//   ChannelOpen   channel u8, pad[3], user[64] (zero-filled, at most 63)
//   Challenge     channel u8, pad[3], challenge[16]
//   ChannelAuth   channel u8, pad[3], channel nonce[16], proof[32]
//   ChannelOk     channel u8, pad[3]
//   ChannelDenied channel u8, pad[3], reason u32
//   ChannelStop   channel u8, pad[3]
//   IoCtrl        channel u8, pad[3], seq u32, type u32, length u16, pad u16, data[length <= 1024]
//   IoCtrlAck     channel u8, pad[3], seq u32, result i32 (0 accepted)
//   Media         channel u8, kind u8 (0 video, 1 audio), fragment u16, fragments u16, pad u16,
//                 frame number u32, frame size u32, codec u16, flags u8, audio channels u8,
//                 sample rate u32, timestamp u32, data
// A frame travels in kMediaChunk-byte fragments (the last one shorter); the
// fragment count, the frame size and each fragment's length must agree.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace p2pwire {

enum : int {
    kHeaderSize = 16,
    kVersion = 1,
    kUidSize = 20,
    kNonceSize = 16,
    kProofSize = 32,
    kUserField = 64,
    kMaxIoData = 1024,
    kMediaChunk = 1200,
    kMediaHead = 28,
    kMaxFrame = 2000000,
    kMaxDatagram = kHeaderSize + kMediaHead + kMediaChunk,
};

enum class Type : uint8_t {
    Locate = 1,
    Located = 2,
    Unknown = 3,
    Hello = 4,
    Welcome = 5,
    Refused = 6,
    Ping = 7,
    Pong = 8,
    Close = 9,
    ChannelOpen = 10,
    Challenge = 11,
    ChannelAuth = 12,
    ChannelOk = 13,
    ChannelDenied = 14,
    ChannelStop = 15,
    IoCtrl = 16,
    IoCtrlAck = 17,
    Media = 18,
};

enum : uint32_t {
    kRefuseUnknownUid = 1,
    kRefuseFull = 2,
    kCloseByPeer = 1,       // an ordinary close
    kCloseUnknownSession = 2,
    kDenyPassword = 1,
    kDenyBusy = 2,
};

enum class MediaKind : uint8_t { Video = 0, Audio = 1 };

// One datagram, decoded. Only the fields of its type are meaningful.
struct Message {
    Type type = Type::Ping;
    uint32_t to = 0;
    uint32_t from = 0;

    char uid[kUidSize + 1] = {0};
    uint32_t ipv4 = 0;          // host order
    uint16_t port = 0;
    uint8_t clientNonce[kNonceSize] = {0};
    uint8_t deviceNonce[kNonceSize] = {0};
    uint8_t mode = 0;
    uint32_t reason = 0;

    uint8_t channel = 0;
    char user[kUserField] = {0};
    uint8_t challenge[kNonceSize] = {0};
    uint8_t channelNonce[kNonceSize] = {0};
    uint8_t proof[kProofSize] = {0};

    uint32_t seq = 0;
    uint32_t ioType = 0;
    int32_t result = 0;

    MediaKind kind = MediaKind::Video;
    uint16_t fragment = 0;
    uint16_t fragments = 0;
    uint32_t frameNumber = 0;
    uint32_t frameSize = 0;
    uint16_t codec = 0;
    uint8_t flags = 0;
    uint8_t audioChannels = 0;
    uint32_t sampleRate = 0;
    uint32_t timestamp = 0;

    // IoCtrl and Media: the bytes carried. Decoding points into the received
    // buffer (valid while it is); encoding reads them from here.
    const uint8_t *data = nullptr;
    int dataLength = 0;
};

// The whole datagram for message; empty when a field is out of range (a UID
// that is not 20 characters, a user of 64 or more, data too long, fragment
// numbers that do not agree with the frame size).
std::vector<uint8_t> Encode(const Message &message);
// 0 with message filled, -1 for anything that is not a well-formed datagram.
int Decode(const uint8_t *bytes, size_t length, Message *message);

// 20 letters or digits.
bool ValidUid(const char *uid);
// The Close a receiver answers with to a datagram of a session it does not
// have, so the sender stops; false when none is due (a close, a locate answer,
// a datagram without a session).
bool UnknownSessionClose(const Message &received, Message *close);

// The payload size of a type without its variable data; -1 for an unknown type.
int FixedPayloadSize(Type type);
// Fragments of a frame of this size (at least 1).
int FragmentCount(uint32_t frameSize);

} // namespace p2pwire
