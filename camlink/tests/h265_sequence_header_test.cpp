// The H.265 sequence-header reader: sizes from parameter sets written bit by bit
// (with emulation prevention where the bits make 00 00 0x), and from x265's own.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "H265SequenceHeader.h"
#include "TestSupport.h"

namespace camlink {

namespace {

class BitWriter {
public:
    void Bits(uint64_t v, int n)
    {
        for (int i = n - 1; i >= 0; i--)
            bits.push_back((v >> i) & 1);
    }
    void Golomb(uint32_t v)
    {
        uint32_t x = v + 1;
        int len = 0;
        while ((x >> len) > 1)
            len++;
        Bits(0, len);
        Bits(x, len + 1);
    }
    std::vector<uint8_t> Bytes() const
    {
        std::vector<uint8_t> out((bits.size() + 7) / 8, 0);
        for (size_t i = 0; i < bits.size(); i++)
            out[i / 8] |= uint8_t(bits[i] << (7 - i % 8));
        return out;
    }
    std::vector<int> bits;
};

// "00 00 01", the SPS NAL header, the fields up to the size, then emulation prevention.
std::vector<uint8_t> Sps(int width, int height, uint32_t compat)
{
    BitWriter p;
    p.Bits(0x01, 8);       // second NAL header byte
    p.Bits(0x01, 8);       // vps id 0, one sub-layer, nesting 1
    p.Bits(0x01, 8);       // profile space 0, tier 0, Main
    p.Bits(compat, 32);    // compatibility flags
    p.Bits(0, 48);         // constraint flags
    p.Bits(93, 8);         // level 3.1
    p.Golomb(0);           // sps id
    p.Golomb(1);           // 4:2:0
    p.Golomb(uint32_t(width));
    p.Golomb(uint32_t(height));
    p.Bits(1, 1);
    auto raw = p.Bytes();
    std::vector<uint8_t> out = {0x00, 0x00, 0x01, 0x42};
    int zeros = 0;
    for (uint8_t b : raw) {
        if (zeros >= 2 && b <= 3) {
            out.push_back(3);
            zeros = 0;
        }
        out.push_back(b);
        zeros = b == 0 ? zeros + 1 : 0;
    }
    return out;
}

TEST(H265SequenceHeader, SizesFromWrittenParameterSets)
{
    struct Case {
        int w, h;
        uint32_t compat;
    } cases[] = {
        {1920, 1080, 0x60000000}, {352, 288, 0x60000000}, {3840, 2160, 0}, // all-zero flags need prevention bytes
        {1, 1, 0},                {2592, 1944, 0x40000000},
    };
    for (const auto &c : cases) {
        auto bytes = Sps(c.w, c.h, c.compat);
        H265SequenceInfo info;
        ASSERT_EQ(ParseH265SequenceHeader(bytes.data(), int(bytes.size()), &info), 0);
        EXPECT_EQ(info.width, c.w) << c.w << "x" << c.h;
        EXPECT_EQ(info.height, c.h) << c.w << "x" << c.h;
        EXPECT_EQ(info.chromaFormat, 1);
    }
}

TEST(H265SequenceHeader, ShortAndMissingInput)
{
    H265SequenceInfo info;
    EXPECT_EQ(ParseH265SequenceHeader(nullptr, 10, &info), -1);
    unsigned char b[4] = {0, 0, 1, 0x42};
    EXPECT_EQ(ParseH265SequenceHeader(b, 4, nullptr), -1);
    // Cut before the size: reading past the end gives zeros.
    auto bytes = Sps(1920, 1080, 0x60000000);
    EXPECT_EQ(ParseH265SequenceHeader(bytes.data(), 10, &info), 0);
    EXPECT_EQ(info.width, 0);
    EXPECT_EQ(info.height, 0);
    EXPECT_EQ(ParseH265SequenceHeader(b, 0, &info), 0);
}

TEST(H265SequenceHeader, SizeOfAnX265Stream)
{
    testsupport::TempDir dir("h265sps");
    std::string out;
    ASSERT_EQ(testsupport::RunCommand({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=352x288",
                                       "-frames:v", "1", "-c:v", "libx265", "-x265-params", "log-level=error", "-f",
                                       "hevc", dir / "one.h265"},
                                      &out),
              0)
        << out;
    std::string s = testsupport::ReadFile(dir / "one.h265");
    const auto *d = reinterpret_cast<const unsigned char *>(s.data());
    // The engine's scan: a position whose next three bytes are 00 00 01 and a type-33 header.
    int sps = -1;
    for (size_t i = 0; i + 4 < s.size(); i++) {
        if (d[i + 1] == 0 && d[i + 2] == 0 && d[i + 3] == 1 && (d[i + 4] & 0x7E) == 0x42) {
            sps = int(i);
            break;
        }
    }
    ASSERT_GE(sps, 0);
    H265SequenceInfo info;
    ASSERT_EQ(ParseH265SequenceHeader(d + sps + 1, int(s.size()) - sps - 1, &info), 0);
    EXPECT_EQ(info.width, 352);
    EXPECT_EQ(info.height, 288);
}

} // namespace

} // namespace camlink
