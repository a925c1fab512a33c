/*
 * Compares codecs and extradata after mapping negative audio codecs to 0, so -1 and 0 match.
 */
#include "StreamInfo.h"

bool SameStreamInfo(const PlaybackStreamInfo &a, const PlaybackStreamInfo &b)
{
    int audioA = a.nAudioCodec > 0 ? a.nAudioCodec : 0;
    int audioB = b.nAudioCodec > 0 ? b.nAudioCodec : 0;
    return a.nVideoCodec == b.nVideoCodec && audioA == audioB && a.extraData == b.extraData;
}
