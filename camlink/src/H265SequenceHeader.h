// Picture size from an H.265 sequence parameter set, read as far as the size
// fields (sub-layer profile data is not expected). Pure: no threads, no I/O.
#pragma once

namespace camlink {

struct H265SequenceInfo {
    int width;
    int height;
    int spsId;
    int chromaFormat;
};

// bytes: from the byte after the first zero of a 00 00 00 01 start code, i.e.
// "00 00 01", the two NAL header bytes, then the parameter set. Emulation
// prevention bytes are removed first. Reading past the end gives 0 bits. 0, or -1
// for a missing buffer or record.
int ParseH265SequenceHeader(const unsigned char *bytes, int length, H265SequenceInfo *info);

} // namespace camlink
