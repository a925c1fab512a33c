// What the RTSP frame sources read out of packets: parameter sets from every
// form of extradata, JPEG frames RTP/JPEG can or cannot carry, ADTS headers
// and the AAC configuration the audio is declared with.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FrameSourceParse.h"
#include "TestSupport.h"
#include "TransmitSession.h"

namespace streamrelay {

using namespace framesource;
using Bytes = std::vector<uint8_t>;

namespace {

// The low five bits of the first byte give the H.264 unit type: 0x67 is 7, a sequence parameter
// set, and 0x68 is 8, a picture parameter set.
const Bytes kSps = {0x67, 0x4d, 0x40, 0x1e, 0x95, 0xa0};
const Bytes kPps = {0x68, 0xee, 0x3c, 0x80};

Bytes AnnexB(std::initializer_list<Bytes> units)
{
    Bytes out;
    for (const Bytes &u : units) {
        out.insert(out.end(), {0, 0, 0, 1});
        out.insert(out.end(), u.begin(), u.end());
    }
    return out;
}

// Builds the MP4-style record: version 1, the three profile and level bytes repeated from kSps,
// 0xff for four-byte unit lengths, 0xe1 for one SPS, then each set behind a 16-bit length. In all
// 8 + 6 + 3 + 4 = 21 bytes.
Bytes AvcC()
{
    Bytes b = {1, 0x4d, 0x40, 0x1e, 0xff, 0xe1, 0, uint8_t(kSps.size())};
    b.insert(b.end(), kSps.begin(), kSps.end());
    b.insert(b.end(), {1, 0, uint8_t(kPps.size())});
    b.insert(b.end(), kPps.begin(), kPps.end());
    return b;
}

struct ExtradataCase {
    const char *what;
    int codec;
    Bytes input;
    bool ok;
    // Compared on failure as well, so a rejected input must leave the output empty.
    Bytes expect;
    int parameterSets;
};

TEST(FrameSourceParse, ExtradataBecomesAnnexBParameterSets)
{
    const Bytes vps = {0x40, 0x01, 0x0c}, sps = {0x42, 0x01, 0x01}, pps = {0x44, 0x01, 0xc1};
    // An hvcC record has 22 fixed bytes, then the number of arrays, here 3.
    Bytes hvcc(22, 0);
    hvcc[0] = 1;
    hvcc.push_back(3);
    for (const Bytes *u : {&vps, &sps, &pps}) {
        // Each array holds the unit type with the completeness bit, a 16-bit count of 1 and a
        // 16-bit length. The H.265 type sits above the lowest bit: 0x40 >> 1 is 32 (VPS), and the
        // other two give 33 and 34.
        hvcc.insert(hvcc.end(), {uint8_t(0x80 | ((*u)[0] >> 1)), 0, 1, 0, uint8_t(u->size())});
        hvcc.insert(hvcc.end(), u->begin(), u->end());
    }
    Bytes shortCodes = {0, 0, 1, 0x67, 0x4d, 0x40, 0x1e, 0x95, 0xa0, 0, 0, 1, 0x68, 0xee, 0x3c, 0x80};
    Bytes truncated = AvcC();
    // The PPS still declares 4 bytes but only 2 remain. The whole SPS before it must not come out
    // either.
    truncated.resize(truncated.size() - 2);
    const ExtradataCase cases[] = {
        {"annex b copied", RELAY_CODEC_H264, AnnexB({kSps, kPps}), true, AnnexB({kSps, kPps}), 2},
        {"three-byte start codes", RELAY_CODEC_H264, shortCodes, true, AnnexB({kSps, kPps}), 2},
        {"avcC converted", RELAY_CODEC_H264, AvcC(), true, AnnexB({kSps, kPps}), 2},
        {"avcC cut short", RELAY_CODEC_H264, truncated, false, {}, 0},
        {"hvcC converted", RELAY_CODEC_H265, hvcc, true, AnnexB({vps, sps, pps}), 3},
        {"not a record", RELAY_CODEC_H264, {5, 6, 7}, false, {}, 0},
        {"mpeg-4 configuration as it is", RELAY_CODEC_MPEG4, {0, 0, 1, 0xb0, 1}, true, {0, 0, 1, 0xb0, 1}, 1},
        {"none", RELAY_CODEC_MJPEG, {}, true, {}, 0},
    };
    for (const ExtradataCase &c : cases) {
        SCOPED_TRACE(c.what);
        Bytes out;
        EXPECT_EQ(c.ok, ExtradataToAnnexB(c.codec, c.input.data(), c.input.size(), &out));
        EXPECT_EQ(c.expect, out);
        // Counted on the converted output, not the input, so this also checks that the two
        // functions agree on the format.
        EXPECT_EQ(c.parameterSets, CountParameterSets(c.codec, out.data(), out.size()));
    }
}

TEST(FrameSourceParse, KeyFramesWithOrWithoutTheirParameterSets)
{
    const Bytes idr = {0x65, 0x88, 0x84}, aud = {0x09, 0xf0}, sei = {0x06, 0x05, 0x01};
    // The three units take 25 bytes; 20 covers the SPS and PPS (18 bytes) and ends inside the
    // IDR's start code.
    EXPECT_TRUE(StartsWithParameterSet(RELAY_CODEC_H264, AnnexB({kSps, kPps, idr}).data(), 20));
    // An access unit delimiter and SEI ahead of the SPS must not hide it.
    EXPECT_TRUE(StartsWithParameterSet(RELAY_CODEC_H264, AnnexB({aud, sei, kSps, kPps, idr}).data(),
                                       AnnexB({aud, sei, kSps, kPps, idr}).size()));
    Bytes bare = AnnexB({idr});
    EXPECT_FALSE(StartsWithParameterSet(RELAY_CODEC_H264, bare.data(), bare.size()));
    Bytes h265 = AnnexB({{0x40, 0x01}, {0x26, 0x01, 0xaf}});
    EXPECT_TRUE(StartsWithParameterSet(RELAY_CODEC_H265, h265.data(), h265.size()));
    std::vector<NalUnit> units = SplitAnnexB(bare.data(), bare.size());
    ASSERT_EQ(1u, units.size());
    // The offset points past the four-byte start code, and the size leaves that code out.
    EXPECT_EQ(4u, units[0].offset);
    EXPECT_EQ(idr.size(), units[0].size);
}

// Returns empty bytes when ffmpeg fails. "default" keeps the standard Huffman tables, while
// "optimal" computes tables for the picture.
Bytes EncodeJpeg(const std::string &size, const std::string &huffman)
{
    std::string out;
    testsupport::TempDir dir("jpeg");
    std::string path = dir / "f.jpg";
    int rc = testsupport::RunCommand({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                      "testsrc=size=" + size, "-frames:v", "1", "-pix_fmt", "yuvj420p", "-huffman",
                                      huffman, path},
                                     &out);
    std::string data = rc == 0 ? testsupport::ReadFile(path) : std::string();
    return Bytes(data.begin(), data.end());
}

TEST(FrameSourceParse, JpegThatRtpJpegCarriesAsItIs)
{
    // RTP/JPEG does not send Huffman tables, so a picture with its own cannot be decoded at the
    // far end. It also carries the width in one byte as units of 8 pixels, at most 255 * 8 = 2040,
    // so 2048 does not fit.
    struct {
        const char *size, *huffman;
        int width, height;
        bool standard, fit;
    } cases[] = {
        {"320x240", "default", 320, 240, true, true},
        {"320x240", "optimal", 320, 240, false, false},
        {"2048x64", "default", 2048, 64, true, false},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(std::string(c.size) + " " + c.huffman);
        Bytes jpeg = EncodeJpeg(c.size, c.huffman);
        ASSERT_FALSE(jpeg.empty());
        JpegInfo info = InspectJpeg(jpeg.data(), jpeg.size());
        EXPECT_TRUE(info.isJpeg);
        EXPECT_EQ(c.width, info.width);
        EXPECT_EQ(c.height, info.height);
        EXPECT_EQ(c.standard, info.standardHuffman);
        EXPECT_EQ(c.fit, info.rtpFit);
    }
    const Bytes notJpeg = {0x00, 0x01, 0x02, 0x03};
    EXPECT_FALSE(InspectJpeg(notJpeg.data(), notJpeg.size()).isJpeg);
    Bytes cut = EncodeJpeg("320x240", "default");
    cut.resize(30);
    EXPECT_FALSE(InspectJpeg(cut.data(), cut.size()).rtpFit);
}

TEST(FrameSourceParse, AdtsHeadersAndAacConfiguration)
{
    // ADTS, AAC LC, 16 kHz (index 8), mono, no CRC.
    const Bytes adts = {0xff, 0xf1, 0x60, 0x40, 0x10, 0x1f, 0xfc};
    int rate = 0, channels = 0, header = 0;
    // The header declares a 128-byte frame but only its 7 bytes are passed, so parsing must not
    // require the whole frame.
    ASSERT_TRUE(ParseAdts(adts.data(), adts.size(), &rate, &channels, &header));
    EXPECT_EQ(16000, rate);
    EXPECT_EQ(1, channels);
    EXPECT_EQ(7, header);
    const Bytes raw = {0x21, 0x10, 0x05};
    EXPECT_FALSE(ParseAdts(raw.data(), raw.size(), &rate, &channels, &header));

    // The configuration packs 5 bits of object type (2 for AAC LC), 4 of rate index and 4 of
    // channels. For 8000 Hz, index 11, mono: 00010 1011 0001 000 is 0x15 0x88.
    EXPECT_EQ((Bytes{0x15, 0x88}), MakeAacConfig(8000, 1));
    EXPECT_EQ((Bytes{0x14, 0x08}), MakeAacConfig(16000, 1));
    EXPECT_EQ((Bytes{0x12, 0x10}), MakeAacConfig(44100, 2));
    // 12345 Hz has no entry in the rate index table, and the result is empty rather than a nearby
    // rate.
    EXPECT_TRUE(MakeAacConfig(12345, 1).empty());
}

} // namespace

} // namespace streamrelay
