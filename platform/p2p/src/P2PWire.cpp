/*
 * Translates between Message and the datagram bytes of the protocol, numbers going low byte first.
 * A datagram is a header of magic, type, version, payload length and the to and from ids, then
 * fields fixed by the type, then data for IoCtrl and Media. FixedPayloadSize is the shared table
 * of field sizes, so a changed layout must be changed there, in Encode and in Decode together.
 * Both directions apply the same UID and media checks, and no state is kept between calls.
 */
#include "P2PWire.h"

#include <cctype>
#include <cstring>

namespace p2pwire {

namespace {

const uint8_t kMagic[4] = {'D', 'K', 'P', '1'};

// Appends to a vector it does not own, which must outlive it. U16 and U32 build on U8, so 0x1234
// goes out as 34 12 whatever the byte order of the machine.
class Writer {
public:
    explicit Writer(std::vector<uint8_t> *out) : out_(out) {}
    void U8(uint8_t v) { out_->push_back(v); }
    void U16(uint16_t v)
    {
        U8(uint8_t(v));
        U8(uint8_t(v >> 8));
    }
    void U32(uint32_t v)
    {
        U16(uint16_t(v));
        U16(uint16_t(v >> 16));
    }
    void Bytes(const void *p, size_t n)
    {
        const uint8_t *b = static_cast<const uint8_t *>(p);
        out_->insert(out_->end(), b, b + n);
    }
    void Zeros(size_t n) { out_->insert(out_->end(), n, 0); }
    // Text zero-filled to width bytes.
    void Text(const char *s, size_t width)
    {
        // Text that fills the whole width gets no closing zero, so Encode refuses such a user name
        // beforehand.
        size_t n = strnlen(s, width);
        Bytes(s, n);
        Zeros(width - n);
    }

private:
    std::vector<uint8_t> *out_;
};

// Reads past the end give zeros and raise no error, so short input looks like real zero fields.
// Decode must therefore compare the lengths before it reads the payload.
class Reader {
public:
    Reader(const uint8_t *p, size_t n) : p_(p), n_(n) {}
    uint8_t U8() { return pos_ < n_ ? p_[pos_++] : 0; }
    uint16_t U16()
    {
        // The low byte is read in a statement of its own because C++ does not fix which side of |
        // is evaluated first.
        uint16_t lo = U8();
        return uint16_t(lo | (U8() << 8));
    }
    uint32_t U32()
    {
        uint32_t lo = U16();
        return lo | (uint32_t(U16()) << 16);
    }
    void Bytes(void *dst, size_t n)
    {
        for (size_t i = 0; i < n; i++)
            static_cast<uint8_t *>(dst)[i] = U8();
    }
    void Skip(size_t n) { pos_ += n; }
    // A zero-filled text field of width bytes into dst (width + 1 bytes).
    void Text(char *dst, size_t width)
    {
        Bytes(dst, width);
        dst[width] = '\0';
    }
    // Points into the caller's buffer; nothing is copied.
    const uint8_t *Here() const { return p_ + pos_; }
    size_t Left() const { return pos_ < n_ ? n_ - pos_ : 0; }

private:
    const uint8_t *p_;
    size_t n_;
    size_t pos_ = 0;
};

bool CarriesUid(Type type)
{
    return type == Type::Locate || type == Type::Located || type == Type::Unknown || type == Type::Hello;
}

// The length fragment `fragment` of a frame of frameSize bytes carries.
int FragmentLength(uint32_t frameSize, int fragment)
{
    // Were kMediaChunk 1000, a frame of 2500 bytes would give 1000, 1000 and 500 for fragments 0,
    // 1 and 2. A fragment past the end would give zero or less, so MediaFieldsAgree checks the
    // index first.
    int64_t start = int64_t(fragment) * kMediaChunk;
    int64_t left = int64_t(frameSize) - start;
    return int(left < kMediaChunk ? left : kMediaChunk);
}

// The count and the data length follow from frameSize, so a sender cannot choose them freely. As
// empty frames are refused, each accepted fragment has at least one byte, and Encode's null check
// on data then covers Media too.
bool MediaFieldsAgree(const Message &m, int dataLength)
{
    if (m.kind != MediaKind::Video && m.kind != MediaKind::Audio)
        return false;
    if (m.frameSize == 0 || m.frameSize > uint32_t(kMaxFrame))
        return false;
    if (m.fragments != FragmentCount(m.frameSize) || m.fragment >= m.fragments)
        return false;
    return dataLength == FragmentLength(m.frameSize, m.fragment);
}

} // namespace

bool ValidUid(const char *uid)
{
    if (uid == nullptr || strlen(uid) != size_t(kUidSize))
        return false;
    // A decoded UID field with a zero byte inside has already failed the length test above. The
    // cast is needed because isalnum is undefined for negative char values other than EOF.
    for (int i = 0; i < kUidSize; i++) {
        if (!isalnum(static_cast<unsigned char>(uid[i])))
            return false;
    }
    return true;
}

// Builds the reply to a message for a session the receiver does not know. A Close is never
// answered, or two ends could send closes back and forth without end. When false is returned,
// close is untouched.
bool UnknownSessionClose(const Message &received, Message *close)
{
    if (received.type == Type::Close || received.type == Type::Located || received.type == Type::Unknown ||
        received.to == 0 || received.from == 0)
        return false;
    *close = Message();
    close->type = Type::Close;
    // The ids swap places: a message to 7 from 9 is answered with one to 9 from 7. close must be a
    // different object from received, as it was reset before these reads.
    close->to = received.from;
    close->from = received.to;
    close->reason = kCloseUnknownSession;
    return true;
}

int FragmentCount(uint32_t frameSize)
{
    if (frameSize == 0)
        return 1;
    // Rounds up: with a chunk of 1000, 2500 bytes give 3499 / 1000 = 3. The 64-bit sum keeps sizes
    // near the 32-bit limit from wrapping.
    return int((uint64_t(frameSize) + kMediaChunk - 1) / kMediaChunk);
}

// Sizes include the pad bytes. IoCtrl is channel and pad 4, seq 4, type 4, data length 2 and pad
// 2, which makes 16. Type can hold any byte received, and values not listed end at -1, which
// Encode and Decode take as refusal.
int FixedPayloadSize(Type type)
{
    switch (type) {
    case Type::Locate: return kUidSize;
    case Type::Located: return kUidSize + 8;
    case Type::Unknown: return kUidSize;
    case Type::Hello: return kUidSize + kNonceSize;
    case Type::Welcome: return 2 * kNonceSize + 4;
    case Type::Refused: return 4;
    case Type::Ping: return 0;
    case Type::Pong: return 0;
    case Type::Close: return 4;
    case Type::ChannelOpen: return 4 + kUserField;
    case Type::Challenge: return 4 + kNonceSize;
    case Type::ChannelAuth: return 4 + kNonceSize + kProofSize;
    case Type::ChannelOk: return 4;
    case Type::ChannelDenied: return 8;
    case Type::ChannelStop: return 4;
    case Type::IoCtrl: return 16;
    case Type::IoCtrlAck: return 12;
    case Type::Media: return kMediaHead;
    }
    return -1;
}

// The checks come before the first write, so the result is either a whole datagram or an empty
// vector. A dataLength set on a type that carries no data is ignored.
std::vector<uint8_t> Encode(const Message &m)
{
    std::vector<uint8_t> out;
    const int fixed = FixedPayloadSize(m.type);
    if (fixed < 0)
        return out;
    bool carriesData = m.type == Type::IoCtrl || m.type == Type::Media;
    int dataLength = carriesData ? m.dataLength : 0;
    if (dataLength < 0 || (dataLength > 0 && m.data == nullptr))
        return out;
    if (m.type == Type::IoCtrl && dataLength > kMaxIoData)
        return out;
    if (m.type == Type::Media && !MediaFieldsAgree(m, dataLength))
        return out;
    if (CarriesUid(m.type) && !ValidUid(m.uid))
        return out;
    if (m.type == Type::ChannelOpen && strnlen(m.user, kUserField) >= size_t(kUserField))
        return out;

    out.reserve(size_t(kHeaderSize + fixed + dataLength));
    Writer w(&out);
    w.Bytes(kMagic, 4);
    w.U8(uint8_t(m.type));
    w.U8(kVersion);
    // Counts the payload without the header; Decode compares it with the size of the datagram.
    w.U16(uint16_t(fixed + dataLength));
    w.U32(m.to);
    w.U32(m.from);
    switch (m.type) {
    case Type::Locate:
    case Type::Unknown:
        w.Bytes(m.uid, kUidSize);
        break;
    case Type::Located:
        w.Bytes(m.uid, kUidSize);
        w.U32(m.ipv4);
        w.U16(m.port);
        w.Zeros(2);
        break;
    case Type::Hello:
        w.Bytes(m.uid, kUidSize);
        w.Bytes(m.clientNonce, kNonceSize);
        break;
    case Type::Welcome:
        w.Bytes(m.clientNonce, kNonceSize);
        w.Bytes(m.deviceNonce, kNonceSize);
        w.U8(m.mode);
        w.Zeros(3);
        break;
    case Type::Refused:
    case Type::Close:
        w.U32(m.reason);
        break;
    case Type::Ping:
    case Type::Pong:
        break;
    case Type::ChannelOpen:
        w.U8(m.channel);
        w.Zeros(3);
        w.Text(m.user, kUserField);
        break;
    case Type::Challenge:
        w.U8(m.channel);
        w.Zeros(3);
        w.Bytes(m.challenge, kNonceSize);
        break;
    case Type::ChannelAuth:
        w.U8(m.channel);
        w.Zeros(3);
        w.Bytes(m.channelNonce, kNonceSize);
        w.Bytes(m.proof, kProofSize);
        break;
    case Type::ChannelOk:
    case Type::ChannelStop:
        w.U8(m.channel);
        w.Zeros(3);
        break;
    case Type::ChannelDenied:
        w.U8(m.channel);
        w.Zeros(3);
        w.U32(m.reason);
        break;
    case Type::IoCtrl:
        w.U8(m.channel);
        w.Zeros(3);
        w.U32(m.seq);
        w.U32(m.ioType);
        // IoCtrl states its data length a second time inside the payload, and Decode insists that
        // it matches the bytes left over.
        w.U16(uint16_t(dataLength));
        w.Zeros(2);
        break;
    case Type::IoCtrlAck:
        w.U8(m.channel);
        w.Zeros(3);
        w.U32(m.seq);
        w.U32(uint32_t(m.result));
        break;
    case Type::Media:
        w.U8(m.channel);
        w.U8(uint8_t(m.kind));
        w.U16(m.fragment);
        w.U16(m.fragments);
        w.Zeros(2);
        w.U32(m.frameNumber);
        w.U32(m.frameSize);
        w.U16(m.codec);
        w.U8(m.flags);
        w.U8(m.audioChannels);
        w.U32(m.sampleRate);
        w.U32(m.timestamp);
        break;
    }
    if (dataLength > 0)
        w.Bytes(m.data, size_t(dataLength));
    return out;
}

// Returns 0 or -1. Data is not copied: m->data points into bytes, so that buffer must outlive the
// use of m. A failure after the reset can leave m partly filled, so its fields count only after 0.
int Decode(const uint8_t *bytes, size_t length, Message *m)
{
    if (bytes == nullptr || m == nullptr || length < size_t(kHeaderSize) || length > size_t(kMaxDatagram))
        return -1;
    // bytes[5] is the version, after four magic bytes and the type. The length test above has to
    // come first for these reads to stay inside the buffer.
    if (memcmp(bytes, kMagic, 4) != 0 || bytes[5] != kVersion)
        return -1;
    *m = Message();
    Reader r(bytes, length);
    r.Skip(4);
    m->type = Type(r.U8());
    r.Skip(1);
    size_t payload = r.U16();
    m->to = r.U32();
    m->from = r.U32();
    const int fixed = FixedPayloadSize(m->type);
    // The stated payload must equal what arrived, and must hold the fixed fields. Past this point
    // the field reads cannot run off the end.
    if (fixed < 0 || payload != length - kHeaderSize || payload < size_t(fixed))
        return -1;
    bool carriesData = m->type == Type::IoCtrl || m->type == Type::Media;
    // Types without data must match their size exactly, so extra bytes at the end are refused.
    if (!carriesData && payload != size_t(fixed))
        return -1;
    switch (m->type) {
    case Type::Locate:
    case Type::Unknown:
        r.Text(m->uid, kUidSize);
        break;
    case Type::Located:
        r.Text(m->uid, kUidSize);
        m->ipv4 = r.U32();
        m->port = r.U16();
        r.Skip(2);
        break;
    case Type::Hello:
        r.Text(m->uid, kUidSize);
        r.Bytes(m->clientNonce, kNonceSize);
        break;
    case Type::Welcome:
        r.Bytes(m->clientNonce, kNonceSize);
        r.Bytes(m->deviceNonce, kNonceSize);
        m->mode = r.U8();
        r.Skip(3);
        break;
    case Type::Refused:
    case Type::Close:
        m->reason = r.U32();
        break;
    case Type::Ping:
    case Type::Pong:
        break;
    case Type::ChannelOpen: {
        m->channel = r.U8();
        r.Skip(3);
        // One byte longer than the field because Text adds its own zero; only the kUserField bytes
        // of the field are copied on.
        char user[kUserField + 1];
        r.Text(user, kUserField);
        if (user[kUserField - 1] != '\0')   // no room for the end of the text
            return -1;
        memcpy(m->user, user, kUserField);
        break;
    }
    case Type::Challenge:
        m->channel = r.U8();
        r.Skip(3);
        r.Bytes(m->challenge, kNonceSize);
        break;
    case Type::ChannelAuth:
        m->channel = r.U8();
        r.Skip(3);
        r.Bytes(m->channelNonce, kNonceSize);
        r.Bytes(m->proof, kProofSize);
        break;
    case Type::ChannelOk:
    case Type::ChannelStop:
        m->channel = r.U8();
        r.Skip(3);
        break;
    case Type::ChannelDenied:
        m->channel = r.U8();
        r.Skip(3);
        m->reason = r.U32();
        break;
    case Type::IoCtrl: {
        m->channel = r.U8();
        r.Skip(3);
        m->seq = r.U32();
        m->ioType = r.U32();
        int n = r.U16();
        r.Skip(2);
        if (n > kMaxIoData || size_t(n) != r.Left())
            return -1;
        m->data = r.Here();
        m->dataLength = n;
        break;
    }
    case Type::IoCtrlAck:
        m->channel = r.U8();
        r.Skip(3);
        m->seq = r.U32();
        m->result = int32_t(r.U32());
        break;
    case Type::Media:
        m->channel = r.U8();
        m->kind = MediaKind(r.U8());
        m->fragment = r.U16();
        m->fragments = r.U16();
        r.Skip(2);
        m->frameNumber = r.U32();
        m->frameSize = r.U32();
        m->codec = r.U16();
        m->flags = r.U8();
        m->audioChannels = r.U8();
        m->sampleRate = r.U32();
        m->timestamp = r.U32();
        m->data = r.Here();
        // Media has no length field of its own: the data is whatever follows the head, and
        // MediaFieldsAgree compares it with the length that frameSize and fragment call for.
        m->dataLength = int(r.Left());
        if (!MediaFieldsAgree(*m, m->dataLength))
            return -1;
        break;
    default:
        return -1;
    }
    if (CarriesUid(m->type) && !ValidUid(m->uid))
        return -1;
    return 0;
}

} // namespace p2pwire
