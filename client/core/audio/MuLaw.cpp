/*
 * Encodes samples by lookup in a table that the first call builds; C++ makes concurrent first
 * callers wait until it is complete.
 */
#include "MuLaw.h"

namespace {

struct MuLawTable {
    uint8_t code[16384];   // indexed by the sample's top 14 bits, unsigned

    MuLawTable()
    {
        static const int kSegmentEnd[8] = {63, 127, 255, 511, 1023, 2047, 4095, 8191};
        for (int i = 0; i < 16384; i++) {
            int v = i < 8192 ? i : i - 16384;   // the 14-bit two's-complement value
            int m = v < 0 ? -v : v;
            // Clipping makes m 8192 after the bias, past the last segment end, so s reaches 8 and
            // c becomes 0x7F.
            if (m > 8159)
                m = 8159;
            m += 33;
            int s = 0;
            while (s < 8 && m > kSegmentEnd[s])
                s++;
            // Sample 1000 has v = 250 and m = 283, so s = 3, c = 48 + 1 = 0x31, and the stored
            // code is 0xCE.
            int c = s < 8 ? s * 16 + ((m >> (s + 1)) & 15) : 0x7F;
            code[i] = (uint8_t)(c ^ (v >= 0 ? 0xFF : 0x7F));
        }
    }
};

const MuLawTable &Table()
{
    static const MuLawTable table;
    return table;
}

} // namespace

uint8_t LinearToMuLaw(int16_t sample) { return Table().code[(uint16_t)sample >> 2]; }

void EncodeMuLaw(const int16_t *in, uint8_t *out, int count)
{
    const MuLawTable &t = Table();
    for (int i = 0; i < count; i++)
        out[i] = t.code[(uint16_t)in[i] >> 2];
}
