/*
 * Translates between the fixed codec numbers and FFmpeg's ids by searching one table from either
 * side, so a new row serves both directions.
 */
#include "CodecNumbers.h"

namespace mediacore {

namespace {

struct CodecPair {
    int number;
    AVCodecID id;
};

// Numbers and ids must stay unique, since the first match wins.
const CodecPair kCodecs[] = {
    {kCodecMjpeg, AV_CODEC_ID_MJPEG},         {kCodecMpeg4, AV_CODEC_ID_MPEG4},
    {kCodecH264, AV_CODEC_ID_H264},           {kCodecH265, AV_CODEC_ID_HEVC},
    {kCodecAac, AV_CODEC_ID_AAC},             {kCodecPcmMulaw, AV_CODEC_ID_PCM_MULAW},
    {kCodecPcmAlaw, AV_CODEC_ID_PCM_ALAW},
};

} // namespace

int CodecNumberFromAv(AVCodecID id)
{
    for (const CodecPair &pair : kCodecs)
        if (pair.id == id)
            return pair.number;
    return kCodecNone;
}

AVCodecID AvCodecFromNumber(int number)
{
    for (const CodecPair &pair : kCodecs)
        if (pair.number == number)
            return pair.id;
    return AV_CODEC_ID_NONE;
}

} // namespace mediacore
