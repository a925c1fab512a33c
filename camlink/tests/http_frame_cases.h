// Streams for the HTTP frame parser: the table test runs each through the
// receive buffer and checks the frames that come out; the fuzz run starts from
// them as its seeds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "HttpFrameWriter.h"

namespace httpcases {

// One frame the parser must deliver. Type 1 is video and 2 is audio, as the builders below set
// them up.
struct Expected {
    int frameType;
    int size;
    uint8_t first;      // first payload byte (0 for an empty payload)
};

// A stream and its outcome. The expected sizes and first bytes are written by hand, so they must
// be changed together with the Payload calls that build the stream.
struct Case {
    std::string name;
    std::vector<uint8_t> stream;
    std::vector<Expected> frames;   // in order
    int dataErrors;                 // HTTP_DATA_ERROR lines expected
    bool failed;                    // ends in HTTP_FRAME_FAILED (the frame can never complete)
};

// Each byte is 7 more than the one before, modulo 256: from 1 it runs 1, 8, 15. The magic falls by
// 0x11 a byte, so it cannot turn up in a payload by chance, only where a case puts it.
inline std::vector<uint8_t> Payload(size_t n, uint8_t first)
{
    std::vector<uint8_t> p(n);
    for (size_t i = 0; i < n; i++)
        p[i] = uint8_t(first + i * 7);
    return p;
}

// The magic of a following header: the frame before it is then complete.
inline void Terminator(std::vector<uint8_t> &s)
{
    s.insert(s.end(), {0x33, 0x22, 0x11, 0x00});
}

// Leaves the other fields at their defaults, which the cases rely on being accepted; a case then
// spoils just the field it is about.
inline httpframes::Fields Video(bool key = true)
{
    httpframes::Fields f;
    f.notKey = key ? 0 : 1;
    return f;
}

inline httpframes::Fields Audio(int type, int rate)
{
    httpframes::Fields f;
    f.frameType = 2;
    f.audioType = type;
    f.audioSampleRate = rate;
    f.width = 0;
    f.height = 0;
    return f;
}

inline std::vector<Case> Cases()
{
    using httpframes::AppendFrame;
    std::vector<Case> cases;
    {
        Case c{"two frames and the next header", {}, {{1, 500, 1}, {2, 160, 9}}, 0, false};
        AppendFrame(c.stream, Video(), Payload(500, 1));
        AppendFrame(c.stream, Audio(2, 8000), Payload(160, 9));
        Terminator(c.stream);
        cases.push_back(c);
    }
    {
        // The second frame has all its 300 bytes, but no magic follows, so it stays in the buffer.
        // That is waiting, not failure.
        Case c{"the last frame waits for the next header", {}, {{1, 300, 5}}, 0, false};
        AppendFrame(c.stream, Video(), Payload(300, 5));
        AppendFrame(c.stream, Video(false), Payload(300, 6));
        cases.push_back(c);
    }
    {
        Case c{"magic inside a payload", {}, {{1, 400, 3}, {1, 200, 4}}, 0, false};
        auto p = Payload(400, 3);
        const uint8_t magic[] = {0x33, 0x22, 0x11, 0x00};
        std::copy(magic, magic + 4, p.begin() + 10);
        // Bytes 396 to 399 of 400, so two magics stand back to back and only the size tells which
        // one starts the next frame.
        std::copy(magic, magic + 4, p.begin() + 396);   // right at the end of the payload
        AppendFrame(c.stream, Video(), p);
        AppendFrame(c.stream, Video(false), Payload(200, 4));
        Terminator(c.stream);
        cases.push_back(c);
    }
    {
        // The inner frame is well formed and must still not come out: the parser has to step over
        // the payload by its size, not search it.
        Case c{"a whole header inside a payload", {}, {{1, 600, 7}}, 0, false};
        std::vector<uint8_t> inner;
        AppendFrame(inner, Video(), Payload(20, 8));
        auto p = Payload(600, 7);
        std::copy(inner.begin(), inner.end(), p.begin() + 100);
        p[0] = 7;
        AppendFrame(c.stream, Video(), p);
        Terminator(c.stream);
        cases.push_back(c);
    }
    {
        // The first byte is expected as 0 because there is none to compare.
        Case c{"empty payloads", {}, {{2, 0, 0}, {1, 10, 2}}, 0, false};
        AppendFrame(c.stream, Audio(3, 8000), nullptr, 0);
        AppendFrame(c.stream, Video(), Payload(10, 2));
        Terminator(c.stream);
        cases.push_back(c);
    }
    {
        Case c{"bytes before the first header are passed over", {}, {{1, 50, 1}}, 0, false};
        // The 333 stray bytes hold no magic and count as no data error.
        c.stream = Payload(333, 0x40);
        AppendFrame(c.stream, Video(), Payload(50, 1));
        Terminator(c.stream);
        cases.push_back(c);
    }
    // Sizes around the upper limit, then the extremes. Adding a header length to INT32_MAX would
    // overflow 32 bits, and a negative size must not pass as a small one.
    const int32_t badSizes[] = {2000001 - 92, 2000001, 3000000, INT32_MAX, -1, INT32_MIN};
    for (int32_t bad : badSizes) {
        Case c{"size " + std::to_string(bad) + " is skipped", {}, {{1, 100, 1}, {1, 100, 2}}, 1, false};
        AppendFrame(c.stream, Video(), Payload(100, 1));
        httpframes::Fields f = Video();
        // The header then claims a size that differs from the 5000 bytes that really follow. The
        // good frames on both sides must come out, with a single error for the bad one.
        f.size = bad;
        // More than one read of stray bytes: a header was checked only once its
        // frame's end was buffered, so such a size used to take the whole buffer.
        AppendFrame(c.stream, f, std::vector<uint8_t>(5000, 0xAA));
        AppendFrame(c.stream, Video(), Payload(100, 2));
        Terminator(c.stream);
        cases.push_back(c);
    }
    {
        // Each header has one fault and a true size, so only the field check can refuse it. The
        // last shows that the audio fields are checked on a video frame as well.
        httpframes::Fields wide = Video(), zero = Video(), rate = Audio(1, 12345), videoRate = Video();
        wide.width = 100000;
        zero.height = 0;
        videoRate.audioType = 2;
        videoRate.audioSampleRate = 0;
        for (const auto &f : {wide, zero, rate, videoRate}) {
            Case c{"a bad header field is skipped", {}, {{1, 64, 3}}, 1, false};
            AppendFrame(c.stream, f, Payload(3000, 9));
            AppendFrame(c.stream, Video(), Payload(64, 3));
            Terminator(c.stream);
            cases.push_back(c);
        }
    }
    {
        Case c{"two bad headers in a row", {}, {{2, 32, 6}}, 2, false};
        httpframes::Fields f = Video();
        // With no payload, the second bad header follows the first directly. Skipping too far
        // after the first would miss it and give one error instead of two.
        f.size = -5;
        AppendFrame(c.stream, f, nullptr, 0);
        AppendFrame(c.stream, f, nullptr, 0);
        AppendFrame(c.stream, Audio(1, 16000), Payload(32, 6));
        Terminator(c.stream);
        cases.push_back(c);
    }
    {
        Case c{"a size that ends before the next header never completes", {}, {}, 0, true};
        httpframes::Fields f = Video();
        // The frame is said to end after 100 of its 150 bytes. The byte there is 1 + 100 * 7
        // modulo 256, or 0xBD, not the start of a magic, so the parser gets stuck and the good
        // frame behind it is not delivered either.
        f.size = 100;
        AppendFrame(c.stream, f, Payload(150, 1));
        AppendFrame(c.stream, Video(), Payload(10, 2));
        Terminator(c.stream);
        cases.push_back(c);
    }
    {
        Case c{"a stream that stops in mid-frame", {}, {{1, 80, 1}}, 0, false};
        AppendFrame(c.stream, Video(), Payload(80, 1));
        AppendFrame(c.stream, Video(false), Payload(4000, 2));
        // Leaves 2500 of the 4000 payload bytes. The first frame is complete, since a header
        // follows it; the second could still be completed by more data, so the case does not count
        // as failed.
        c.stream.resize(c.stream.size() - 1500);
        cases.push_back(c);
    }
    {
        Case c{"audio type -1 with any rate", {}, {{1, 40, 1}}, 0, false};
        httpframes::Fields f = Video();
        // Type -1 turns the rate check off: 777 passes here, while a rate of 0 with type 2 is
        // refused above.
        f.audioType = -1;
        f.audioSampleRate = 777;
        AppendFrame(c.stream, f, Payload(40, 1));
        Terminator(c.stream);
        cases.push_back(c);
    }
    return cases;
}

} // namespace httpcases
