// The fixed codec numbers map to FFmpeg's codecs and back, and nothing else maps.
#include <gtest/gtest.h>

#include "CodecNumbers.h"

namespace {

TEST(CodecNumbers, FixedNumbersMapBothWays)
{
    struct Case {
        int number;
        AVCodecID id;
    } cases[] = {
        {28, AV_CODEC_ID_H264},         {13, AV_CODEC_ID_MPEG4},          {8, AV_CODEC_ID_MJPEG},
        {0x48323635, AV_CODEC_ID_HEVC}, {0x15002, AV_CODEC_ID_AAC},       {0x10006, AV_CODEC_ID_PCM_MULAW},
        {0x10007, AV_CODEC_ID_PCM_ALAW},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(mediacore::CodecNumberFromAv(c.id), c.number);
        EXPECT_EQ(mediacore::AvCodecFromNumber(c.number), c.id);
    }
    EXPECT_EQ(mediacore::CodecNumberFromAv(AV_CODEC_ID_VP8), 0);
    EXPECT_EQ(mediacore::AvCodecFromNumber(12345), AV_CODEC_ID_NONE);
}

} // namespace
