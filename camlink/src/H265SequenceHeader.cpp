#include "H265SequenceHeader.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace camlink {

namespace {

class BitReader {
public:
    explicit BitReader(const std::vector<uint8_t> &data) : data_(data) {}

    int Bit()
    {
        if (pos_ >= data_.size() * 8)
            return -1;
        int b = (data_[pos_ / 8] >> (7 - pos_ % 8)) & 1;
        pos_++;
        return b;
    }
    uint32_t Bits(int n)
    {
        uint32_t v = 0;
        for (int i = 0; i < n; i++) {
            int b = Bit();
            v = (v << 1) | uint32_t(b < 0 ? 0 : b);
        }
        return v;
    }
    void Skip(int n)
    {
        pos_ += size_t(n);
    }
    uint32_t Golomb()
    {
        int zeros = 0;
        for (;;) {
            int b = Bit();
            if (b != 0) // a one, or the end, ends the run of zeros
                break;
            if (++zeros > 31)
                return 0;
        }
        return (uint32_t(1) << zeros) - 1 + Bits(zeros);
    }

private:
    const std::vector<uint8_t> &data_;
    size_t pos_ = 0;
};

} // namespace

int ParseH265SequenceHeader(const unsigned char *bytes, int length, H265SequenceInfo *info)
{
    if (!bytes || !info || length < 0)
        return -1;
    memset(info, 0, sizeof *info);
    std::vector<uint8_t> rbsp;
    rbsp.reserve(size_t(length));
    int zeros = 0;
    for (int i = 0; i < length; i++) {
        if (zeros >= 2 && bytes[i] == 3) {
            zeros = 0;
            continue;
        }
        rbsp.push_back(bytes[i]);
        zeros = bytes[i] == 0 ? zeros + 1 : 0;
    }
    BitReader r(rbsp);
    r.Skip(32); // start code tail and the first NAL header byte
    r.Skip(8);  // second NAL header byte
    r.Skip(8);  // parameter-set id, sub-layer count, nesting flag
    r.Skip(8);  // profile space, tier, profile
    r.Skip(80); // compatibility and constraint flags
    r.Skip(8);  // level
    info->spsId = int(r.Golomb());
    info->chromaFormat = int(r.Golomb());
    info->width = int(r.Golomb());
    info->height = int(r.Golomb());
    return 0;
}

} // namespace camlink
