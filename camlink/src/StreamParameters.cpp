/*
 * Turns what a camera's stream says about itself into FFmpeg codec parameters, for streams that no
 * demuxer describes. Small mappings translate the HTTP and P2P codec fields into the engine's
 * codec numbers. The builders then fill an AVCodecParameters from those numbers and, for AAC and
 * video, from the headers inside a first block or frame. H.264 and H.265 data is split into NAL
 * units by one shared scanner, which also serves the key frame test. The code keeps no state
 * between calls, and the builders and the ADTS parser return 0 on success and -1 on failure.
 */
#include "StreamParameters.h"

#include <cstring>
#include <vector>

extern "C" {
#include <libavcodec/defs.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mem.h>
}

#include "CodecNumbers.h"

using namespace mediacore;

namespace {

// Indexed by the four-bit ADTS rate field; the zeros mark indexes without a rate, which the parser
// rejects.
const int kAdtsRates[16] = {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050,
                            16000, 12000, 11025, 8000,  7350,  0,     0,     0};

// One NAL unit of an Annex B buffer: its header byte position and its end.
struct Nal {
    int start;   // first byte after the start code
    int end;
};

// Offsets point into the caller's buffer and end is exclusive. For 00 00 00 01 67 42 00 00 00 01
// 68 the codes are found at 1 and 7, giving units {4, 6} and {10, 11}.
std::vector<Nal> NalUnits(const uint8_t *d, int n)
{
    std::vector<Nal> units;
    int i = 0;
    auto nextCode = [&](int from) {
        for (int k = from; k + 3 <= n; k++) {
            if (d[k] == 0 && d[k + 1] == 0 && d[k + 2] == 1)
                return k;
        }
        return n;
    };
    i = nextCode(0);
    while (i < n) {
        int start = i + 3;
        int next = nextCode(start);
        int end = next;
        // The last unit has no code after it, so its trailing zeros stay.
        while (end > start && d[end - 1] == 0 && next < n)
            end--;   // the leading zero of the next four-byte code and trailing zeros
        if (start < end)
            units.push_back({start, end});
        i = next;
    }
    return units;
}

int H264Type(uint8_t header)
{
    return header & 0x1F;
}

int H265Type(uint8_t header)
{
    return (header >> 1) & 0x3F;
}

// Replaces any earlier extradata. If the allocation fails the pointer stays null and the size 0,
// which the AAC and video builders test for.
void SetExtradata(AVCodecParameters *par, const std::vector<uint8_t> &bytes)
{
    av_freep(&par->extradata);
    par->extradata_size = 0;
    if (bytes.empty())
        return;
    // FFmpeg's bit readers may read past the end, so the zeroed padding is required but not
    // counted in the size.
    par->extradata = static_cast<uint8_t *>(av_mallocz(bytes.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    if (par->extradata == nullptr)
        return;
    memcpy(par->extradata, bytes.data(), bytes.size());
    par->extradata_size = int(bytes.size());
}

} // namespace

int HttpVideoCodecNumber(int codecField)
{
    return codecField == 3 ? kCodecH265 : kCodecH264;
}

int HttpAudioCodecNumber(int audioType)
{
    switch (audioType) {
    case -1: return kCodecNone;
    case 1: return kCodecAac;
    case 3: return kCodecPcmAlaw;
    default: return kCodecPcmMulaw;
    }
}

// These ids are separate from the HTTP fields; 78 reaches H.264 through the default.
int P2PVideoCodecNumber(int codecId)
{
    switch (codecId) {
    case 76: return kCodecMpeg4;
    case 79: return kCodecMjpeg;
    case 80: return kCodecH265;
    default: return kCodecH264;
    }
}

int P2PAudioCodecNumber(int codecId)
{
    switch (codecId) {
    case 144: return kCodecPcmMulaw;
    case 145: return kCodecPcmAlaw;
    case 146: return kCodecAac;
    default: return kCodecNone;
    }
}

// The first slice decides, and parameter sets before it are passed over. Codecs other than 78 and
// 80 count every frame as key; a frame without a deciding slice is not key.
bool P2PIsKeyFrame(int codecId, const uint8_t *d, int n)
{
    if (codecId != 78 && codecId != 80)
        return true;
    if (d == nullptr)
        return false;
    for (const Nal &u : NalUnits(d, n)) {
        uint8_t h = d[u.start];
        if (codecId == 78) {
            if (H264Type(h) == 5)
                return true;
            if (H264Type(h) == 1)
                return false;
        } else {
            int type = H265Type(h);
            if (type >= 16 && type <= 21)   // IDR, CRA and BLA pictures
                return true;
            if (type <= 9)                  // other slices
                return false;
        }
    }
    return false;
}

// Fills h only on success. Bytes FF F1 50 80 give object type 2, rate index 4 (44100 Hz), two
// channels and a 7-byte header. The frame length is not compared with n.
int ParseAdtsHeader(const uint8_t *d, int n, AdtsHeader *h)
{
    if (d == nullptr || h == nullptr || n < 7)
        return -1;
    if (d[0] != 0xFF || (d[1] & 0xF0) != 0xF0 || (d[1] & 0x06) != 0)
        return -1;
    AdtsHeader a;
    a.objectType = ((d[2] >> 6) & 0x03) + 1;
    a.rateIndex = (d[2] >> 2) & 0x0F;
    a.sampleRate = kAdtsRates[a.rateIndex];
    a.channelConfig = ((d[2] & 0x01) << 2) | ((d[3] >> 6) & 0x03);
    // A clear protection bit means a two-byte CRC follows the header.
    a.headerLength = (d[1] & 0x01) ? 7 : 9;
    a.frameLength = ((d[3] & 0x03) << 11) | (d[4] << 3) | (d[5] >> 5);
    if (a.sampleRate == 0 || a.channelConfig == 0 || a.frameLength < a.headerLength)
        return -1;
    *h = a;
    return 0;
}

int BuildG711Parameters(int codecNumber, int sampleRate, AVCodecParameters *par)
{
    if (par == nullptr || sampleRate <= 0 || (codecNumber != kCodecPcmMulaw && codecNumber != kCodecPcmAlaw))
        return -1;
    par->codec_type = AVMEDIA_TYPE_AUDIO;
    par->codec_id = AvCodecFromNumber(codecNumber);
    par->sample_rate = sampleRate;
    av_channel_layout_uninit(&par->ch_layout);
    av_channel_layout_default(&par->ch_layout, 1);
    par->bits_per_coded_sample = 8;
    par->block_align = 1;
    par->bit_rate = int64_t(sampleRate) * 8;
    SetExtradata(par, {});
    return 0;
}

int BuildAacParameters(const uint8_t *block, int length, AVCodecParameters *par)
{
    AdtsHeader h;
    if (par == nullptr || ParseAdtsHeader(block, length, &h) != 0)
        return -1;
    par->codec_type = AVMEDIA_TYPE_AUDIO;
    par->codec_id = AV_CODEC_ID_AAC;
    par->sample_rate = h.sampleRate;
    av_channel_layout_uninit(&par->ch_layout);
    // Channel configuration 7 stands for eight channels; 1 to 6 equal their count.
    av_channel_layout_default(&par->ch_layout, h.channelConfig == 7 ? 8 : h.channelConfig);
    par->frame_size = 1024;
    // AudioSpecificConfig: object type (5 bits), rate index (4), channels (4), three zero bits.
    const uint16_t config = uint16_t(h.objectType << 11 | h.rateIndex << 7 | h.channelConfig << 3);
    // High byte first: type 2, rate index 4 and two channels make 0x1210, stored as 12 10.
    SetExtradata(par, {uint8_t(config >> 8), uint8_t(config)});
    return par->extradata ? 0 : -1;
}

// The frame must carry SPS and PPS, and for H.265 also VPS; until all are found par is left
// untouched.
int BuildVideoParameters(int codecNumber, const uint8_t *frame, int length, int width, int height,
                         AVCodecParameters *par)
{
    if (par == nullptr || frame == nullptr || length <= 0 || width <= 0 || height <= 0)
        return -1;
    const bool hevc = codecNumber == kCodecH265;
    if (!hevc && codecNumber != kCodecH264)
        return -1;
    std::vector<uint8_t> extra;
    bool vps = false, sps = false, pps = false;
    for (const Nal &u : NalUnits(frame, length)) {
        int type = hevc ? H265Type(frame[u.start]) : H264Type(frame[u.start]);
        bool isVps = hevc && type == 32;
        bool isSps = hevc ? type == 33 : type == 7;
        bool isPps = hevc ? type == 34 : type == 8;
        if (!isVps && !isSps && !isPps)
            continue;
        vps |= isVps;
        sps |= isSps;
        pps |= isPps;
        // Each set gets a four-byte start code, whatever length it had in the frame, so the
        // extradata is itself Annex B.
        const uint8_t code[4] = {0, 0, 0, 1};
        extra.insert(extra.end(), code, code + 4);
        extra.insert(extra.end(), frame + u.start, frame + u.end);
    }
    if (!sps || !pps || (hevc && !vps))
        return -1;
    par->codec_type = AVMEDIA_TYPE_VIDEO;
    par->codec_id = AvCodecFromNumber(codecNumber);
    par->width = width;
    par->height = height;
    SetExtradata(par, extra);
    return par->extradata ? 0 : -1;
}
