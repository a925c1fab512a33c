// The library's fixed codec numbers and their FFmpeg codec ids. These numbers
// cross every interface, record and log line; AVCodecID values stay inside the
// engine and are mapped here only.
#pragma once

extern "C" {
#include <libavcodec/codec_id.h>
}

namespace camlink {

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

// The fixed number of an FFmpeg codec; 0 for a codec outside the table.
inline int CodecNumberFromAv(AVCodecID id)
{
    switch (id) {
    case AV_CODEC_ID_MJPEG: return kCodecMjpeg;
    case AV_CODEC_ID_MPEG4: return kCodecMpeg4;
    case AV_CODEC_ID_H264: return kCodecH264;
    case AV_CODEC_ID_HEVC: return kCodecH265;
    case AV_CODEC_ID_AAC: return kCodecAac;
    case AV_CODEC_ID_PCM_MULAW: return kCodecPcmMulaw;
    case AV_CODEC_ID_PCM_ALAW: return kCodecPcmAlaw;
    default: return kCodecNone;
    }
}

// The FFmpeg codec of a fixed number; AV_CODEC_ID_NONE for an unknown number.
inline AVCodecID AvCodecFromNumber(int number)
{
    switch (number) {
    case kCodecMjpeg: return AV_CODEC_ID_MJPEG;
    case kCodecMpeg4: return AV_CODEC_ID_MPEG4;
    case kCodecH264: return AV_CODEC_ID_H264;
    case kCodecH265: return AV_CODEC_ID_HEVC;
    case kCodecAac: return AV_CODEC_ID_AAC;
    case kCodecPcmMulaw: return AV_CODEC_ID_PCM_MULAW;
    case kCodecPcmAlaw: return AV_CODEC_ID_PCM_ALAW;
    default: return AV_CODEC_ID_NONE;
    }
}

} // namespace camlink
