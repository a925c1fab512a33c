/*
 * Splits a key frame at its start codes and gathers the units that carry parameter sets, each
 * rewritten behind a uniform 4-byte code. NextStartCode finds the boundaries, and ExtractParamSets
 * reads the type from the first byte of each unit.
 */
#include "ParamSets.h"

namespace streamrelay {

// Start of the next start code at or after pos (3- or 4-byte), or size.
static int NextStartCode(const uint8_t* data, int size, int pos, int* pCodeLen)
{
    for (int i = pos; i + 3 <= size; i++) {
        if (data[i] == 0 && data[i + 1] == 0) {
            if (data[i + 2] == 1) {
                *pCodeLen = 3;
                // A zero before the 3-byte pattern belongs to a 4-byte code: 00 00 00 01 at offset
                // 10 matches at 11 and returns 10.
                return (i > pos && data[i - 1] == 0) ? i - 1 : i;
            }
        }
    }
    *pCodeLen = 0;
    return size;
}

std::vector<uint8_t> ExtractParamSets(const uint8_t* data, int size, bool bH265)
{
    std::vector<uint8_t> out;
    if (data == nullptr || size < 4)
        return out;
    int codeLen = 0;
    int start = NextStartCode(data, size, 0, &codeLen);
    while (start < size) {
        int unit = start + (data[start + 2] == 1 ? 3 : 4);
        int next = NextStartCode(data, size, unit, &codeLen);
        if (unit < next) {
            // H.264: 0x67 & 0x1F is 7, an SPS. H.265: 0x40 >> 1 is 32, a VPS.
            int type = bH265 ? (data[unit] >> 1) & 0x3F : data[unit] & 0x1F;
            bool param = bH265 ? (type == 32 || type == 33 || type == 34) : (type == 7 || type == 8);
            if (param) {
                static const uint8_t code[4] = {0, 0, 0, 1};
                out.insert(out.end(), code, code + 4);
                int end = next;
                while (end > unit && data[end - 1] == 0)   // trailing zeros belong to the next code
                    end--;
                out.insert(out.end(), data + unit, data + end);
            }
        }
        start = next;
    }
    return out;
}

} // namespace streamrelay
