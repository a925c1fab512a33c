// The fixed codec numbers that cross every interface, record and log line of
// the media libraries, and the one mapping between them and FFmpeg's codec ids.
#pragma once

#include <cstdint> // before FFmpeg's headers: they need the integer constant macros

extern "C" {
#include <libavcodec/codec_id.h>
}

namespace mediacore {

enum CodecNumber : int {
    kCodecNone = 0,
    kCodecMjpeg = 8,
    kCodecMpeg4 = 13,
    kCodecH264 = 28,
    kCodecH265 = 0x48323635,   // the letters "H265" read as a big-endian number
    kCodecAac = 0x15002,
    kCodecPcmMulaw = 0x10006,
    kCodecPcmAlaw = 0x10007,
};

// The fixed number of an FFmpeg codec; kCodecNone for a codec outside the table.
int CodecNumberFromAv(AVCodecID id);
// The FFmpeg codec of a fixed number; AV_CODEC_ID_NONE for an unknown number.
AVCodecID AvCodecFromNumber(int number);

} // namespace mediacore
