// libFuzzer target over what the RTSP server reads from outside on its
// request path: the published name and session id out of a request, the
// method check, and the frame sources' parsing of packets and extradata.
// The first byte picks the piece; the rest is its input.
#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "FrameSourceParse.h"
#include "RtspAuth.h"
#include "TransmitSession.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t which = data[0];
    const uint8_t *in = data + 1;
    const size_t n = size - 1;
    switch (which % 6) {
    case 0:
    case 1: {
        int codec = which % 6 == 0 ? RELAY_CODEC_H264 : RELAY_CODEC_H265;
        std::vector<uint8_t> out;
        framesource::ExtradataToAnnexB(codec, in, n, &out);
        framesource::CountParameterSets(codec, out.data(), out.size());
        framesource::StartsWithParameterSet(codec, in, n);
        for (const framesource::NalUnit &u : framesource::SplitAnnexB(in, n))
            if (u.offset > n || u.size > n - u.offset)
                __builtin_trap();
        break;
    }
    case 2:
        framesource::InspectJpeg(in, n);
        break;
    case 3: {
        int rate = 0, channels = 0, header = 0;
        if (framesource::ParseAdts(in, n, &rate, &channels, &header))
            framesource::MakeAacConfig(rate, channels);
        break;
    }
    case 4: {
        std::string text(reinterpret_cast<const char *>(in), n);
        std::string name = RtspNameFromPath(text.c_str());
        if (name.size() > 255)
            __builtin_trap();
        RtspSessionIdFromHeader(text.c_str());
        break;
    }
    default: {
        std::string text(reinterpret_cast<const char *>(in), n);
        RtspMethodNeedsAuth(gst_rtsp_find_method(text.c_str()));
        break;
    }
    }
    return 0;
}
