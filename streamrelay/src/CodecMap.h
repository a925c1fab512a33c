// The one place where the relay's codec numbers meet the decoder library's.
#ifndef STREAMRELAY_CODEC_MAP_H
#define STREAMRELAY_CODEC_MAP_H

extern "C" {
#include <libavcodec/avcodec.h>
}

// 0 for a codec the relay has no number for.
int RelayCodecFromAV(enum AVCodecID id);
enum AVCodecID AVCodecFromRelay(int number);

#endif
