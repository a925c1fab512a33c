/*
 * Translates codec numbers both ways through one table, so a new codec needs a single row; an
 * unlisted value gives 0 or AV_CODEC_ID_NONE.
 */
#include "CodecMap.h"

#include "TransmitSession.h"

namespace {
struct CodecPair {
    int number;
    enum AVCodecID id;
};
// Searched from the top: of two rows with the same value, the first would win.
const CodecPair kCodecs[] = {
    {RELAY_CODEC_H264, AV_CODEC_ID_H264},       {RELAY_CODEC_H265, AV_CODEC_ID_HEVC},
    {RELAY_CODEC_MPEG4, AV_CODEC_ID_MPEG4},     {RELAY_CODEC_MJPEG, AV_CODEC_ID_MJPEG},
    {RELAY_CODEC_AAC, AV_CODEC_ID_AAC},         {RELAY_CODEC_PCM_MULAW, AV_CODEC_ID_PCM_MULAW},
    {RELAY_CODEC_PCM_ALAW, AV_CODEC_ID_PCM_ALAW},
};
}

int RelayCodecFromAV(enum AVCodecID id)
{
    for (const CodecPair& pair : kCodecs)
        if (pair.id == id)
            return pair.number;
    return 0;
}

enum AVCodecID AVCodecFromRelay(int number)
{
    for (const CodecPair& pair : kCodecs)
        if (pair.number == number)
            return pair.id;
    return AV_CODEC_ID_NONE;
}
