// Writes frames of the cameras' HTTP frame stream (88-byte header, then the
// payload) as a camera sends them: for the test camera, the parser's tables and
// its fuzz seeds. Header only, no dependencies.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

namespace httpframes {

struct Fields {
    int32_t ver = 1;
    int32_t frameType = 1;           // 1 video, else audio
    int32_t size = -2;               // -2: the payload's length; anything else is written as given
    int32_t videoCodec = 0;          // 3 H.265
    int32_t notKey = 0;
    int32_t width = 640;
    int32_t height = 360;
    int32_t audioType = -1;
    int32_t audioSampleRate = 0;
    int64_t timestamp = 0;
};

inline void PutI32(std::vector<uint8_t> &out, size_t at, int32_t v)
{
    for (int i = 0; i < 4; i++)
        out[at + size_t(i)] = uint8_t(uint32_t(v) >> (8 * i));
}

// Appends one header and payload to out.
inline void AppendFrame(std::vector<uint8_t> &out, const Fields &f, const uint8_t *payload, size_t length)
{
    size_t at = out.size();
    out.resize(at + 88, 0);
    out[at] = 0x33;
    out[at + 1] = 0x22;
    out[at + 2] = 0x11;
    out[at + 3] = 0x00;
    PutI32(out, at + 4, f.ver);
    PutI32(out, at + 48, f.frameType);
    PutI32(out, at + 52, f.size == -2 ? int32_t(length) : f.size);
    PutI32(out, at + 56, f.videoCodec);
    PutI32(out, at + 60, f.notKey);
    PutI32(out, at + 64, f.width);
    PutI32(out, at + 68, f.height);
    PutI32(out, at + 72, f.audioType);
    PutI32(out, at + 76, f.audioSampleRate);
    PutI32(out, at + 80, int32_t(uint64_t(f.timestamp)));
    PutI32(out, at + 84, int32_t(uint64_t(f.timestamp) >> 32));
    if (length)
        out.insert(out.end(), payload, payload + length);
}

inline void AppendFrame(std::vector<uint8_t> &out, const Fields &f, const std::vector<uint8_t> &payload)
{
    AppendFrame(out, f, payload.data(), payload.size());
}

} // namespace httpframes
