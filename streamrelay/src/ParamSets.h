// Parameter sets of an Annex-B H.264 or H.265 key frame, for cameras whose
// session description carries none.
#ifndef STREAMRELAY_PARAM_SETS_H
#define STREAMRELAY_PARAM_SETS_H

#include <stdint.h>

#include <vector>

namespace streamrelay {

// The VPS/SPS/PPS units of the frame, each with a 4-byte start code, in
// their order in the frame; empty when the frame has none.
std::vector<uint8_t> ExtractParamSets(const uint8_t* data, int size, bool bH265);

} // namespace streamrelay

#endif
