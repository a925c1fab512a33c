/*
 * Turns codec configuration and coded frames into the forms an RTSP media needs, and checks what a
 * JPEG or AAC packet holds. H.264 and H.265 data is brought to Annex B, with a start code before
 * each NAL unit, whether it arrives that way or as an avcC or hvcC record. The splitter then
 * yields offsets into the caller's buffer, from which parameter sets are counted or looked for at
 * the head of a frame. The JPEG walk and the ADTS reader test lengths before they read header
 * fields. The functions share only constant tables and keep nothing between calls.
 */
#include "FrameSourceParse.h"

#include <string.h>

#include "TransmitSession.h"

namespace streamrelay {

namespace framesource {

namespace {

const uint8_t kStartCode[4] = {0, 0, 0, 1};

// Appends one unit behind a four-byte start code, whatever framing it had in the source.
void AppendUnit(std::vector<uint8_t> *out, const uint8_t *unit, size_t size)
{
    out->insert(out->end(), kStartCode, kStartCode + 4);
    out->insert(out->end(), unit, unit + size);
}

// Looks only at offset 0, for a three- or four-byte start code; a start code further in does not
// count.
bool IsAnnexB(const uint8_t *data, size_t length)
{
    return (length >= 3 && data[0] == 0 && data[1] == 0 && data[2] == 1) ||
           (length >= 4 && data[0] == 0 && data[1] == 0 && data[2] == 0 && data[3] == 1);
}

uint16_t Be16(const uint8_t *p) { return uint16_t(p[0] << 8 | p[1]); }

// avcC: version, profile, compat, level, 0xFC|lengthSize-1, 0xE0|numSPS, {len16, sps}..., numPPS, {len16, pps}...
bool AvcCToAnnexB(const uint8_t *data, size_t length, std::vector<uint8_t> *out)
{
    // Six header bytes and the PPS count make seven, the size of a record with no sets at all.
    if (length < 7)
        return false;
    // Byte 4, which holds the NAL length size, is passed over: it describes the frames, while the
    // sets here always carry 16-bit lengths.
    size_t pos = 5;
    for (int group = 0; group < 2; ++group) {
        if (pos >= length)
            return false;
        // The SPS count shares its byte with three reserved bits, so 0xE1 means one SPS; the PPS
        // count uses the whole byte.
        int count = group == 0 ? (data[pos] & 0x1F) : data[pos];
        ++pos;
        for (int i = 0; i < count; ++i) {
            if (pos + 2 > length)
                return false;
            size_t size = Be16(data + pos);
            pos += 2;
            // A failure here can leave earlier units in the output; ExtradataToAnnexB clears them
            // before it returns.
            if (size == 0 || pos + size > length)
                return false;
            AppendUnit(out, data + pos, size);
            pos += size;
        }
    }
    // Bytes after the last PPS are ignored. A well-formed record with both counts zero still
    // fails, because nothing was appended.
    return !out->empty();
}

// hvcC: 22 bytes of configuration, numArrays, {type, numNalus16, {len16, nalu}...}...
bool HvcCToAnnexB(const uint8_t *data, size_t length, std::vector<uint8_t> *out)
{
    if (length < 23)
        return false;
    size_t pos = 22;
    int arrays = data[pos++];
    for (int a = 0; a < arrays; ++a) {
        if (pos + 3 > length)
            return false;
        // The array's type byte at pos is not looked at, so units of whatever type the record
        // lists are copied in their order.
        int count = Be16(data + pos + 1);
        pos += 3;
        for (int i = 0; i < count; ++i) {
            if (pos + 2 > length)
                return false;
            size_t size = Be16(data + pos);
            pos += 2;
            if (size == 0 || pos + size > length)
                return false;
            AppendUnit(out, data + pos, size);
            pos += size;
        }
    }
    return !out->empty();
}

// Types 7 and 8 are the H.264 SPS and PPS; 32, 33 and 34 are the H.265 VPS, SPS and PPS. Other
// codecs give false.
bool IsParameterSet(int videoCodec, const uint8_t *unit, size_t size)
{
    if (size == 0)
        return false;
    if (videoCodec == RELAY_CODEC_H264) {
        int t = H264NalType(unit[0]);
        return t == 7 || t == 8;
    }
    if (videoCodec == RELAY_CODEC_H265) {
        int t = H265NalType(unit[0]);
        return t == 32 || t == 33 || t == 34;
    }
    return false;
}

// Standard Huffman tables (bits per code length, then the values).
const uint8_t kDcLumBits[16] = {0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0};
const uint8_t kDcChromBits[16] = {0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0};
const uint8_t kDcVals[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
const uint8_t kAcLumBits[16] = {0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7d};
const uint8_t kAcLumVals[162] = {
    0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61, 0x07,
    0x22, 0x71, 0x14, 0x32, 0x81, 0x91, 0xa1, 0x08, 0x23, 0x42, 0xb1, 0xc1, 0x15, 0x52, 0xd1, 0xf0,
    0x24, 0x33, 0x62, 0x72, 0x82, 0x09, 0x0a, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x25, 0x26, 0x27, 0x28,
    0x29, 0x2a, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49,
    0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69,
    0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89,
    0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9a, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7,
    0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3, 0xc4, 0xc5,
    0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe1, 0xe2,
    0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea, 0xf1, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8,
    0xf9, 0xfa};
const uint8_t kAcChromBits[16] = {0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77};
const uint8_t kAcChromVals[162] = {
    0x00, 0x01, 0x02, 0x03, 0x11, 0x04, 0x05, 0x21, 0x31, 0x06, 0x12, 0x41, 0x51, 0x07, 0x61, 0x71,
    0x13, 0x22, 0x32, 0x81, 0x08, 0x14, 0x42, 0x91, 0xa1, 0xb1, 0xc1, 0x09, 0x23, 0x33, 0x52, 0xf0,
    0x15, 0x62, 0x72, 0xd1, 0x0a, 0x16, 0x24, 0x34, 0xe1, 0x25, 0xf1, 0x17, 0x18, 0x19, 0x1a, 0x26,
    0x27, 0x28, 0x29, 0x2a, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48,
    0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68,
    0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87,
    0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9a, 0xa2, 0xa3, 0xa4, 0xa5,
    0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3,
    0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda,
    0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8,
    0xf9, 0xfa};

bool SameTable(const uint8_t *bits, const uint8_t *vals, size_t count, const uint8_t *stdBits,
               const uint8_t *stdVals, size_t stdCount)
{
    // The count is compared first, so the last memcmp cannot run past the standard values.
    return count == stdCount && memcmp(bits, stdBits, 16) == 0 && memcmp(vals, stdVals, count) == 0;
}

// One table of a DHT segment: class/id byte, 16 counts, values. Returns the
// bytes used, 0 when malformed.
size_t CheckHuffmanTable(const uint8_t *p, size_t left, bool *standard)
{
    if (left < 17)
        return 0;
    int cls = p[0] >> 4;
    int id = p[0] & 0x0F;
    size_t count = 0;
    for (int i = 0; i < 16; ++i)
        count += p[1 + i];
    // Sixteen one-byte counts can add up to 4080, so the sum is checked against both the bytes
    // left and the 256 values a byte can take.
    if (17 + count > left || count > 256)
        return 0;
    const uint8_t *bits = p + 1;
    const uint8_t *vals = p + 17;
    bool ok = false;
    if (cls == 0 && id == 0)
        ok = SameTable(bits, vals, count, kDcLumBits, kDcVals, 12);
    else if (cls == 0 && id == 1)
        ok = SameTable(bits, vals, count, kDcChromBits, kDcVals, 12);
    else if (cls == 1 && id == 0)
        ok = SameTable(bits, vals, count, kAcLumBits, kAcLumVals, 162);
    else if (cls == 1 && id == 1)
        ok = SameTable(bits, vals, count, kAcChromBits, kAcChromVals, 162);
    // The flag is only ever cleared, so one differing table marks the whole picture even when
    // later ones match. A class or id above 1 counts as differing too.
    if (!ok)
        *standard = false;
    // The size lets the caller step to the next table of the same segment: 17 + 12 = 29 bytes for
    // a standard DC table, 17 + 162 = 179 for an AC one.
    return 17 + count;
}

} // namespace

int H264NalType(uint8_t header) { return header & 0x1F; }
int H265NalType(uint8_t header) { return (header >> 1) & 0x3F; }

// Returns the offset and size of each unit, without its start code; bytes before the first start
// code are dropped. For 00 00 00 01 67 AA 00 00 00 01 68 the codes are matched at 1 and 7, the
// zero at 6 is trimmed, and the result is {4, 2} and {10, 1}. The offsets hold only as long as the
// caller's buffer does.
std::vector<NalUnit> SplitAnnexB(const uint8_t *data, size_t length)
{
    std::vector<NalUnit> units;
    size_t i = 0;
    size_t start = SIZE_MAX;
    while (i + 3 <= length) {
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) {
            if (start != SIZE_MAX) {
                size_t end = i;
                // A four-byte start code's leading zero belongs to it, not to the unit.
                while (end > start && data[end - 1] == 0)
                    --end;
                units.push_back({start, end - start});
            }
            i += 3;
            start = i;
            continue;
        }
        ++i;
    }
    // The last unit runs to the end of the buffer with its trailing zeros kept. A start code at
    // the very end gives a unit of size 0, so callers check the size before reading a header byte.
    if (start != SIZE_MAX && start <= length)
        units.push_back({start, length - start});
    return units;
}

// Empty input is a success with empty output; false means an H.264 or H.265 record that could not
// be read, and the output is then empty as well. The output is cleared first, so data must not
// point into it.
bool ExtradataToAnnexB(int videoCodec, const uint8_t *data, size_t length, std::vector<uint8_t> *out)
{
    out->clear();
    if (data == nullptr || length == 0)
        return true;
    if (videoCodec == RELAY_CODEC_H264 || videoCodec == RELAY_CODEC_H265) {
        if (IsAnnexB(data, length)) {
            // Rewriting unit by unit gives three-byte start codes the four-byte form and drops
            // empty units.
            for (const NalUnit &u : SplitAnnexB(data, length))
                if (u.size > 0)
                    AppendUnit(out, data + u.offset, u.size);
            return true;
        }
        // Both avcC and hvcC begin with a version byte of 1.
        if (data[0] != 1)
            return false;
        bool ok = videoCodec == RELAY_CODEC_H264 ? AvcCToAnnexB(data, length, out)
                                                 : HvcCToAnnexB(data, length, out);
        if (!ok)
            out->clear();
        return ok;
    }
    // For other codecs the configuration is passed on byte for byte.
    out->assign(data, data + length);
    return true;
}

// Expects the Annex B form that ExtradataToAnnexB produces. An MPEG-4 configuration is not split
// into NAL units, so a non-empty one counts as a single set.
int CountParameterSets(int videoCodec, const uint8_t *data, size_t length)
{
    if (data == nullptr || length == 0)
        return 0;
    if (videoCodec == RELAY_CODEC_MPEG4)
        return 1;
    int n = 0;
    for (const NalUnit &u : SplitAnnexB(data, length))
        if (IsParameterSet(videoCodec, data + u.offset, u.size))
            ++n;
    return n;
}

// Tells whether a frame brings its own parameter sets ahead of its picture data. H.264 types 9, 6,
// 7 give true; 9, 5, 7 give false, because the slice of type 5 ends the search.
bool StartsWithParameterSet(int videoCodec, const uint8_t *data, size_t length)
{
    std::vector<NalUnit> units = SplitAnnexB(data, length);
    for (const NalUnit &u : units) {
        if (u.size == 0)
            continue;
        if (IsParameterSet(videoCodec, data + u.offset, u.size))
            return true;
        // Access unit delimiters and SEI may come first.
        int t = videoCodec == RELAY_CODEC_H264 ? H264NalType(data[u.offset]) : H265NalType(data[u.offset]);
        bool skippable = videoCodec == RELAY_CODEC_H264 ? (t == 9 || t == 6) : (t == 35 || t == 39);
        if (!skippable)
            return false;
    }
    return false;
}

// Walks the marker segments up to the scan data and gathers the size, the coding mode and whether
// the Huffman tables are the standard ones. Input without the FF D8 opening gets the default
// JpegInfo; a broken segment ends the walk, and the verdict rests on what was read before it.
JpegInfo InspectJpeg(const uint8_t *data, size_t length)
{
    JpegInfo info;
    if (data == nullptr || length < 4 || data[0] != 0xFF || data[1] != 0xD8)
        return info;
    info.isJpeg = true;
    bool baseline = false;
    size_t pos = 2;
    while (pos + 4 <= length) {
        // Stray bytes between segments are skipped one at a time until the next FF.
        if (data[pos] != 0xFF) {
            ++pos;
            continue;
        }
        uint8_t marker = data[pos + 1];
        // A marker may be preceded by any number of FF fill bytes; stepping by one keeps the last
        // FF as the marker's prefix.
        if (marker == 0xFF) {
            ++pos;
            continue;
        }
        // These markers stand alone without a length field, so reading one here would take the
        // following bytes for a length.
        if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
            pos += 2;
            continue;
        }
        // Entropy-coded data follows the start of scan and has no segment lengths to walk by.
        if (marker == 0xD9 || marker == 0xDA)
            break;
        // The length counts its own two bytes but not the marker. A value of 17 therefore means 15
        // body bytes, and the next marker lies 19 bytes after this one.
        size_t segment = Be16(data + pos + 2);
        if (segment < 2 || pos + 2 + segment > length)
            break;
        const uint8_t *body = data + pos + 4;
        size_t bodyLength = segment - 2;
        if (marker == 0xC0 || marker == 0xC1) {
            if (bodyLength >= 5) {
                // The body starts with the sample precision, then height before width. Only C0
                // with 8-bit samples is baseline; C1 still supplies the dimensions.
                baseline = marker == 0xC0 && body[0] == 8;
                info.height = Be16(body + 1);
                info.width = Be16(body + 3);
            }
        } else if (marker >= 0xC2 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
            // The other frame types, progressive among them, also give a size. C4, C8 and CC lie
            // in this range but are not frame headers.
            baseline = false;
            if (bodyLength >= 5) {
                info.height = Be16(body + 1);
                info.width = Be16(body + 3);
            }
        } else if (marker == 0xC4) {
            // One segment may hold several tables back to back.
            size_t off = 0;
            while (off < bodyLength) {
                size_t used = CheckHuffmanTable(body + off, bodyLength - off, &info.standardHuffman);
                if (used == 0) {
                    info.standardHuffman = false;
                    break;
                }
                off += used;
            }
        }
        pos += 2 + segment;
    }
    // RTP's JPEG payload header gives width and height as one byte each in units of 8 pixels,
    // hence the limit of 255 * 8 = 2040.
    info.rtpFit = baseline && info.standardHuffman && info.width > 0 && info.height > 0 &&
                  info.width <= 2040 && info.height <= 2040;
    return info;
}

// Reads the fixed ADTS header at the start of the packet; each output pointer may be null, and
// none is written on failure.
bool ParseAdts(const uint8_t *data, size_t length, int *sampleRate, int *channels, int *headerLength)
{
    static const int kRates[13] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                   22050, 16000, 12000, 11025, 8000, 7350};
    // The mask checks the rest of the sync word and the layer bits, which must be zero, and lets
    // the MPEG version and CRC bits take either value.
    if (data == nullptr || length < 7 || data[0] != 0xFF || (data[1] & 0xF6) != 0xF0)
        return false;
    int rateIndex = (data[2] >> 2) & 0x0F;
    int ch = ((data[2] & 1) << 2) | (data[3] >> 6);
    // Rate indexes 13 to 15 have no entry in the table, and channel configuration 0 means the
    // layout is not given in the header.
    if (rateIndex >= 13 || ch == 0)
        return false;
    if (sampleRate)
        *sampleRate = kRates[rateIndex];
    if (channels)
        *channels = ch;
    // A cleared lowest bit means a two-byte CRC follows the seven header bytes.
    if (headerLength)
        *headerLength = (data[1] & 1) ? 7 : 9;
    return true;
}

// Builds the two-byte AudioSpecificConfig. 44100 Hz with 2 channels has rate index 4, so 0x1000 |
// 0x200 | 0x10 = 0x1210, returned as 12 10. A rate missing from the table or a channel value
// outside 1 to 7 gives an empty vector.
std::vector<uint8_t> MakeAacConfig(int sampleRate, int channels)
{
    static const int kRates[13] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                   22050, 16000, 12000, 11025, 8000, 7350};
    int index = -1;
    for (int i = 0; i < 13; ++i)
        if (kRates[i] == sampleRate)
            index = i;
    if (index < 0 || channels < 1 || channels > 7)
        return {};
    // object type 2 (LC), 4 bits rate index, 4 bits channels, 3 zero bits
    uint16_t v = uint16_t(2 << 11 | index << 7 | channels << 3);
    return {uint8_t(v >> 8), uint8_t(v & 0xFF)};
}

} // namespace framesource

} // namespace streamrelay
