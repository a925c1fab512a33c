// Codec parameters built from the streams of sources without a demuxer, and
// the codec numbers and key-frame rule of their own fields.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "CodecNumbers.h"
#include "StreamParameters.h"

namespace {

using namespace mediacore;
using Bytes = std::vector<uint8_t>;

// NAL units behind start codes of four (long) or three bytes.
Bytes Units(std::initializer_list<std::pair<bool, Bytes>> units)
{
    Bytes out;
    // Each pair becomes a start code followed by its payload: {true, {0x65}} gives 00 00 00 01 65
    // and {false, {0x65}} gives 00 00 01 65. Payloads are copied as they are, without emulation
    // prevention, so a payload must not contain 00 00 01 itself.
    for (const auto &u : units) {
        if (u.first)
            out.push_back(0);
        out.insert(out.end(), {0, 0, 1});
        out.insert(out.end(), u.second.begin(), u.second.end());
    }
    return out;
}

// Owns one parameter record for a scope, so an ASSERT that returns early still frees it along with
// its extradata. Keep instances as plain locals: two copies would share one pointer and free it
// twice.
struct Params {
    Params() : p(avcodec_parameters_alloc()) {}
    ~Params() { avcodec_parameters_free(&p); }
    AVCodecParameters *p;
};

TEST(StreamParameters, CodecNumbersOfTheSourcesFields)
{
    // Unlisted field values do not all fall back the same way: HTTP audio 9 becomes mu-law and P2P
    // video 12 becomes H.264, while P2P audio 147 gives kCodecNone.
    struct Case {
        int (*map)(int);
        int field;
        int number;
    } cases[] = {
        {HttpVideoCodecNumber, 3, kCodecH265},   {HttpVideoCodecNumber, 0, kCodecH264},
        {HttpVideoCodecNumber, 1, kCodecH264},   {HttpAudioCodecNumber, -1, kCodecNone},
        {HttpAudioCodecNumber, 1, kCodecAac},    {HttpAudioCodecNumber, 2, kCodecPcmMulaw},
        {HttpAudioCodecNumber, 3, kCodecPcmAlaw}, {HttpAudioCodecNumber, 9, kCodecPcmMulaw},
        {P2PVideoCodecNumber, 76, kCodecMpeg4},  {P2PVideoCodecNumber, 78, kCodecH264},
        {P2PVideoCodecNumber, 79, kCodecMjpeg},  {P2PVideoCodecNumber, 80, kCodecH265},
        {P2PVideoCodecNumber, 12, kCodecH264},   {P2PAudioCodecNumber, 144, kCodecPcmMulaw},
        {P2PAudioCodecNumber, 145, kCodecPcmAlaw}, {P2PAudioCodecNumber, 146, kCodecAac},
        {P2PAudioCodecNumber, 147, kCodecNone},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.map(c.field), c.number) << c.field;
}

TEST(StreamParameters, KeyFramesOfP2PFrames)
{
    // The H.264 unit type is the low five bits of the first byte: 0x67 gives 7 (SPS), 0x65 gives 5
    // (IDR) and 0x41 gives 1 (a non-IDR slice).
    const Bytes sps = {0x67, 0x42}, pps = {0x68, 0xCE}, idr = {0x65, 0x88}, slice = {0x41, 0x9A}, sei = {0x06, 0x05},
                aud = {0x09, 0xF0};
    // H.265 keeps the type in (byte >> 1) & 0x3F: 0x40 gives 32 (VPS). In the rows below 0x26,
    // 0x28 and 0x2A give 19, 20 and 21, which count as key frames, and 0x02 gives 1, which does
    // not.
    const Bytes vps5 = {0x40, 0x01}, sps5 = {0x42, 0x01}, pps5 = {0x44, 0x01}, aud5 = {0x46, 0x01};
    // The first slice decides: parameter sets, delimiters and SEI before it are passed over, and a
    // frame without a slice is not a key frame. The codec column holds the P2P field number, not a
    // kCodec value. The MPEG-4 row carries a predicted picture (the top bits of 0x50 are 01) and
    // still counts as key.
    struct Case {
        const char *name;
        int codec;
        Bytes frame;
        bool key;
    } cases[] = {
        {"SPS, PPS, IDR", 78, Units({{true, sps}, {true, pps}, {true, idr}}), true},
        {"slice of type 1", 78, Units({{true, slice}}), false},
        {"delimiter, SEI, IDR behind three-byte codes", 78, Units({{true, aud}, {false, sei}, {false, idr}}), true},
        {"delimiter then slice", 78, Units({{true, aud}, {false, slice}}), false},
        {"type 1 before a later IDR decides", 78, Units({{true, slice}, {true, idr}}), false},
        {"no slice at all", 78, Units({{true, sps}, {true, pps}}), false},
        {"no start code", 78, Bytes{0x65, 0x88, 0x00}, false},
        {"H.265 IDR_W_RADL", 80, Units({{true, vps5}, {true, sps5}, {true, pps5}, {true, {0x26, 0x01}}}), true},
        {"H.265 IDR_N_LP after a delimiter", 80, Units({{true, aud5}, {true, vps5}, {false, {0x28, 0x01}}}), true},
        {"H.265 CRA", 80, Units({{true, {0x2A, 0x01}}}), true},
        {"H.265 trailing picture", 80, Units({{true, aud5}, {false, {0x02, 0x01}}}), false},
        {"MPEG-4 is always a key frame", 76, Bytes{0, 0, 1, 0xB6, 0x50}, true},
        {"MJPEG is always a key frame", 79, Bytes{0xFF, 0xD8}, true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(P2PIsKeyFrame(c.codec, c.frame.data(), int(c.frame.size())), c.key) << c.name;
}

TEST(StreamParameters, AdtsHeaders)
{
    // The first row traced: 0x60 is 01 1000 0 0, so profile 1 and rate index 8 (16000 Hz); the top
    // two bits of 0x40 give one channel. The frame length is (0x40 & 3) << 11 | 0x2E << 3 | 0x7F
    // >> 5, which is 0 + 368 + 3 = 371 and includes the header.
    struct Case {
        const char *name;
        Bytes bytes;
        // A second byte of 0xF0 instead of 0xF1 announces a CRC, which lengthens the header from 7
        // to 9 bytes. Refused rows hold zeros here that are not compared.
        int result, rate, channels, headerLength, frameLength;
    } cases[] = {
        {"LC 16 kHz mono", {0xFF, 0xF1, 0x60, 0x40, 0x2E, 0x7F, 0xFC}, 0, 16000, 1, 7, 371},
        {"LC 48 kHz stereo", {0xFF, 0xF1, 0x4C, 0x80, 0x20, 0x1F, 0xFC}, 0, 48000, 2, 7, 256},
        {"with CRC", {0xFF, 0xF0, 0x6C, 0x40, 0x2E, 0x7F, 0xFC, 0, 0}, 0, 8000, 1, 9, 371},
        {"no sync word", {0xFF, 0xE1, 0x60, 0x40, 0x2E, 0x7F, 0xFC}, -1, 0, 0, 0, 0},
        {"layer not 0", {0xFF, 0xF3, 0x60, 0x40, 0x2E, 0x7F, 0xFC}, -1, 0, 0, 0, 0},
        {"rate index 13", {0xFF, 0xF1, 0x74, 0x40, 0x2E, 0x7F, 0xFC}, -1, 0, 0, 0, 0},
        {"channels in a PCE", {0xFF, 0xF1, 0x60, 0x00, 0x2E, 0x7F, 0xFC}, -1, 0, 0, 0, 0},
        {"length shorter than the header", {0xFF, 0xF1, 0x60, 0x40, 0x00, 0x1F, 0xFC}, -1, 0, 0, 0, 0},
        {"cut short", {0xFF, 0xF1, 0x60, 0x40}, -1, 0, 0, 0, 0},
    };
    for (const auto &c : cases) {
        AdtsHeader h{};
        ASSERT_EQ(ParseAdtsHeader(c.bytes.data(), int(c.bytes.size()), &h), c.result) << c.name;
        if (c.result != 0)
            continue;
        EXPECT_EQ(h.sampleRate, c.rate) << c.name;
        EXPECT_EQ(h.channelConfig, c.channels) << c.name;
        EXPECT_EQ(h.headerLength, c.headerLength) << c.name;
        EXPECT_EQ(h.frameLength, c.frameLength) << c.name;
        // The object type is the profile plus one, and the accepted rows all have profile bits 01,
        // so it needs no column of its own.
        EXPECT_EQ(h.objectType, 2) << c.name;
    }
}

TEST(StreamParameters, AudioBuilders)
{
    // This one record is reused down to the end of the test: a good build, a refused one, then a
    // G.711 build over it. The later checks depend on that order.
    Params aac;
    const Bytes adts = {0xFF, 0xF1, 0x60, 0x40, 0x2E, 0x7F, 0xFC};
    ASSERT_EQ(BuildAacParameters(adts.data(), int(adts.size()), aac.p), 0);
    EXPECT_EQ(aac.p->codec_id, AV_CODEC_ID_AAC);
    EXPECT_EQ(aac.p->sample_rate, 16000);
    EXPECT_EQ(aac.p->ch_layout.nb_channels, 1);
    ASSERT_EQ(aac.p->extradata_size, 2);
    // object type 2, rate index 8, one channel: 00010 1000 0001 000
    EXPECT_EQ(aac.p->extradata[0], 0x14);
    EXPECT_EQ(aac.p->extradata[1], 0x08);
    // Three bytes cannot hold the seven-byte ADTS header.
    EXPECT_EQ(BuildAacParameters(adts.data(), 3, aac.p), -1);
    EXPECT_EQ(aac.p->sample_rate, 16000) << "a refused build leaves the record";

    // The two refused rows cover a zero rate and a codec that is not G.711.
    struct Case {
        int codec, rate, result;
        AVCodecID id;
    } cases[] = {
        {kCodecPcmMulaw, 8000, 0, AV_CODEC_ID_PCM_MULAW},
        {kCodecPcmAlaw, 16000, 0, AV_CODEC_ID_PCM_ALAW},
        {kCodecPcmAlaw, 0, -1, AV_CODEC_ID_NONE},
        {kCodecAac, 8000, -1, AV_CODEC_ID_NONE},
    };
    for (const auto &c : cases) {
        Params g;
        ASSERT_EQ(BuildG711Parameters(c.codec, c.rate, g.p), c.result) << c.codec;
        if (c.result != 0)
            continue;
        EXPECT_EQ(g.p->codec_id, c.id);
        EXPECT_EQ(g.p->sample_rate, c.rate);
        EXPECT_EQ(g.p->ch_layout.nb_channels, 1);
        // G.711 stores one byte a sample, so one channel at 8000 Hz makes 64000 bit/s and at 16000
        // Hz 128000.
        EXPECT_EQ(g.p->bit_rate, c.rate * 8);
    }
    // Rebuilding over AAC drops its configuration.
    ASSERT_EQ(BuildG711Parameters(kCodecPcmMulaw, 8000, aac.p), 0);
    EXPECT_EQ(aac.p->extradata, nullptr);
}

TEST(StreamParameters, VideoParameterSetsFromTheKeyFrame)
{
    const Bytes sps = {0x67, 0x42, 0x00, 0x1E}, pps = {0x68, 0xCE, 0x3C, 0x80}, idr = {0x65, 0x88, 0x84};
    const Bytes vps5 = {0x40, 0x01, 0x0C}, sps5 = {0x42, 0x01, 0x01}, pps5 = {0x44, 0x01, 0xC1},
                idr5 = {0x28, 0x01, 0xAF};
    // The expected extradata holds only the parameter sets, in stream order with their start
    // codes; the delimiter and the IDR slice are left out. H.264 needs SPS and PPS, H.265 needs a
    // VPS as well, and one missing set refuses the build.
    struct Case {
        const char *name;
        int codec;
        Bytes frame;
        int result;
        Bytes extradata;
    } cases[] = {
        {"H.264 SPS, PPS, IDR", kCodecH264, Units({{true, {0x09, 0xF0}}, {true, sps}, {true, pps}, {false, idr}}), 0,
         Units({{true, sps}, {true, pps}})},
        {"H.264 without PPS", kCodecH264, Units({{true, sps}, {true, idr}}), -1, {}},
        {"H.264 non-key frame", kCodecH264, Units({{true, {0x41, 0x9A}}}), -1, {}},
        {"H.265 VPS, SPS, PPS, IDR", kCodecH265, Units({{true, vps5}, {true, sps5}, {true, pps5}, {false, idr5}}), 0,
         Units({{true, vps5}, {true, sps5}, {true, pps5}})},
        {"H.265 without VPS", kCodecH265, Units({{true, sps5}, {true, pps5}, {true, idr5}}), -1, {}},
        {"MPEG-4 is not built here", kCodecMpeg4, Units({{true, sps}, {true, pps}}), -1, {}},
    };
    for (const auto &c : cases) {
        Params v;
        ASSERT_EQ(BuildVideoParameters(c.codec, c.frame.data(), int(c.frame.size()), 640, 360, v.p), c.result)
            << c.name;
        if (c.result != 0) {
            // A newly allocated record has no extradata, so null here shows that the refused build
            // attached nothing.
            EXPECT_EQ(v.p->extradata, nullptr) << c.name;
            continue;
        }
        EXPECT_EQ(v.p->codec_id, AvCodecFromNumber(c.codec)) << c.name;
        EXPECT_EQ(v.p->width, 640);
        EXPECT_EQ(v.p->height, 360);
        EXPECT_EQ(Bytes(v.p->extradata, v.p->extradata + v.p->extradata_size), c.extradata) << c.name;
        // A second build replaces the first one's extradata (no leak).
        ASSERT_EQ(BuildVideoParameters(c.codec, c.frame.data(), int(c.frame.size()), 320, 180, v.p), 0);
        EXPECT_EQ(v.p->width, 320);
    }
    // Both parameter sets are present, yet width 0 is refused: the picture size comes from the
    // arguments, not from the SPS.
    Params v;
    const Bytes frame = Units({{true, sps}, {true, pps}});
    EXPECT_EQ(BuildVideoParameters(kCodecH264, frame.data(), int(frame.size()), 0, 360, v.p), -1) << "no size";
}

} // namespace
