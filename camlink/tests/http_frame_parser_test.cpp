// The HTTP frame parser: header checks, magic search, and framing of whole
// streams fed in reads of several sizes (a header split between reads, a
// payload holding the magic, bad headers skipped, a frame that never ends).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "HttpFrameParser.h"
#include "http_frame_cases.h"

namespace {

// Plays byte streams into an HttpFrameBuffer in reads of a chosen size and checks which frames,
// log lines and final result come out. Feed is the shared driver: it alternates between taking
// frames out and copying more bytes in, while Keep gathers the parser's log lines in the same
// Collected. The stream tests compare that record with the expected one, and the remaining tests
// call the header check, the decoder and the magic search directly on small hand-built inputs.
struct Collected {
    std::vector<httpcases::Expected> frames;
    std::vector<std::string> lines;
    int last = HTTP_DATA_NO_ENOUGH;
    bool ranFull = false;
};

// The parser hands back log.user untouched as `user`, so it must point to a Collected. The text is
// copied into a string, so the caller's buffer need not outlive the call.
void Keep(void *user, const char *text)
{
    static_cast<Collected *>(user)->lines.push_back(text);
}

// Feeds the stream in reads of `chunk` bytes, as the reader does, taking every
// frame out as soon as it is complete.
Collected Feed(const std::vector<uint8_t> &stream, size_t chunk)
{
    Collected out;
    HttpParserLog log;
    log.line = Keep;
    log.user = &out;
    HttpFrameBuffer buffer(log);
    size_t fed = 0;
    for (;;) {
        HttpFrame f;
        int r = buffer.Next(&f);
        if (r == HTTP_FRAME_OK) {
            // A frame handed out must have passed the header checks, including after bad headers
            // were skipped.
            EXPECT_EQ(CheckHttpFrameHeader(f.header), HttpHeaderFault::None);
            // The first byte stands in for the whole payload in comparisons. An empty frame
            // records 0, so its payload is not read.
            out.frames.push_back({f.header.frameType, f.size, f.size > 0 ? f.payload[0] : uint8_t(0)});
            continue;
        }
        out.last = r;
        // The end is tested only after Next has had no frame to give, so frames completed by the
        // last read are still collected. A failure result does not stop the loop by itself; `last`
        // keeps the result of the final call.
        if (fed == stream.size())
            break;
        // Checked after Next has had its chance to free room. A buffer that is still full can take
        // no further bytes, so going on would never complete the frame.
        if (buffer.Full()) {
            out.ranFull = true;
            break;
        }
        size_t n = std::min({chunk, stream.size() - fed, size_t(kHttpReadSize)});
        memcpy(buffer.Space(), stream.data() + fed, n);
        buffer.Commit(int(n));
        fed += n;
    }
    return out;
}

int Count(const std::vector<std::string> &lines, const std::string &text)
{
    int n = 0;
    for (const auto &l : lines)
        n += l == text;
    return n;
}

TEST(HttpFrameParser, StreamsFramedAlikeWhateverTheReadSize)
{
    for (const auto &c : httpcases::Cases()) {
        // Reads of 1 byte split the 88-byte header at every position, while 89 ends the first read
        // one byte into the payload when a stream opens with a header.
        for (size_t chunk : {size_t(1), size_t(3), size_t(7), size_t(89), size_t(2000)}) {
            SCOPED_TRACE(c.name + ", reads of " + std::to_string(chunk));
            Collected got = Feed(c.stream, chunk);
            // Stops here on a wrong count, since the loop below indexes both lists by the same i.
            ASSERT_EQ(got.frames.size(), c.frames.size());
            for (size_t i = 0; i < c.frames.size(); i++) {
                EXPECT_EQ(got.frames[i].frameType, c.frames[i].frameType) << i;
                EXPECT_EQ(got.frames[i].size, c.frames[i].size) << i;
                EXPECT_EQ(got.frames[i].first, c.frames[i].first) << i;
            }
            EXPECT_EQ(Count(got.lines, "ret =http_read_frame= HTTP_DATA_ERRORret1 == HTTP_DATA_ERROR \n"),
                      c.dataErrors);
            EXPECT_EQ(Count(got.lines, "ret == HTTP_DATA_ERRORret == HTTP_DATA_ERROR \n"), c.dataErrors);
            EXPECT_EQ(got.last == HTTP_FRAME_FAILED, c.failed);
        }
    }
}

TEST(HttpFrameParser, LargestFrameFitsTheBufferExactly)
{
    std::vector<uint8_t> s;
    httpframes::AppendFrame(s, httpcases::Video(), std::vector<uint8_t>(size_t(kHttpMaxPayload), 0x5A));
    httpcases::Terminator(s);
    // The largest frame plus the terminator must come to precisely the buffer's size, otherwise
    // the test would not reach the limit.
    ASSERT_EQ(s.size(), size_t(kHttpBufferSize));
    Collected got = Feed(s, 2000);
    ASSERT_EQ(got.frames.size(), 1u);
    EXPECT_EQ(got.frames[0].size, kHttpMaxPayload);
    EXPECT_FALSE(got.ranFull);

    // One byte more and the reader runs out of room before the frame completes.
    s.insert(s.begin() + 88, 0x5A);
    // The size field at offset 52 has to grow with the inserted byte, so that header and payload
    // still agree and only the limit is exceeded.
    httpframes::PutI32(s, 52, kHttpMaxPayload + 1);
    got = Feed(s, 2000);
    EXPECT_TRUE(got.frames.empty());
    EXPECT_EQ(Count(got.lines, "ret == HTTP_DATA_ERRORret == HTTP_DATA_ERROR \n"), 1);
}

TEST(HttpFrameParser, HeaderChecks)
{
    // Each row changes one valid video header. The rate check depends on audioType, not frameType:
    // type 3 at 0 Hz is a fault although the frame is video, while audioType -1 lets a rate of -5
    // through. Likewise a zero width is a fault for frameType 1, but zero sides pass for frameType
    // 2.
    struct Case {
        const char *name;
        void (*change)(HttpFrameHeader &);
        HttpHeaderFault fault;
    } cases[] = {
        {"ordinary video", [](HttpFrameHeader &) {}, HttpHeaderFault::None},
        {"largest payload", [](HttpFrameHeader &h) { h.size = kHttpMaxPayload; }, HttpHeaderFault::None},
        {"one byte more", [](HttpFrameHeader &h) { h.size = kHttpMaxPayload + 1; }, HttpHeaderFault::Size},
        {"empty", [](HttpFrameHeader &h) { h.size = 0; }, HttpHeaderFault::None},
        {"negative", [](HttpFrameHeader &h) { h.size = -1; }, HttpHeaderFault::Size},
        {"widest", [](HttpFrameHeader &h) { h.width = kHttpMaxPictureSide; }, HttpHeaderFault::None},
        {"too wide", [](HttpFrameHeader &h) { h.width = kHttpMaxPictureSide + 1; }, HttpHeaderFault::Picture},
        {"too high", [](HttpFrameHeader &h) { h.height = 1 << 30; }, HttpHeaderFault::Picture},
        {"negative height", [](HttpFrameHeader &h) { h.height = -360; }, HttpHeaderFault::Picture},
        {"video without width", [](HttpFrameHeader &h) { h.width = 0; }, HttpHeaderFault::Picture},
        {"audio without size", [](HttpFrameHeader &h) { h.frameType = 2, h.width = h.height = 0; },
         HttpHeaderFault::None},
        {"audio at 8 kHz", [](HttpFrameHeader &h) { h.audioType = 2, h.audioSampleRate = 8000; },
         HttpHeaderFault::None},
        {"audio at 48 kHz", [](HttpFrameHeader &h) { h.audioType = 1, h.audioSampleRate = 48000; },
         HttpHeaderFault::None},
        {"audio at 0 Hz", [](HttpFrameHeader &h) { h.audioType = 3, h.audioSampleRate = 0; }, HttpHeaderFault::Rate},
        {"audio at 9999 Hz", [](HttpFrameHeader &h) { h.audioType = 7, h.audioSampleRate = 9999; },
         HttpHeaderFault::Rate},
        {"no audio, rate not read", [](HttpFrameHeader &h) { h.audioType = -1, h.audioSampleRate = -5; },
         HttpHeaderFault::None},
    };
    for (const auto &c : cases) {
        // Built anew for each row, so that one row's change cannot carry over into the next.
        HttpFrameHeader h;
        h.frameType = 1;
        h.size = 1000;
        h.width = 640;
        h.height = 360;
        c.change(h);
        EXPECT_EQ(CheckHttpFrameHeader(h), c.fault) << c.name;
    }
}

TEST(HttpFrameParser, HeaderFieldsAreReadInPlace)
{
    std::vector<uint8_t> s;
    httpframes::Fields f;
    f.ver = 7;
    f.frameType = 1;
    f.videoCodec = 3;
    f.notKey = 1;
    f.width = 1920;
    f.height = 1080;
    f.audioType = 1;
    f.audioSampleRate = 16000;
    // Needs 41 bits: a reader that kept only the low 32 would return 0x456789AB.
    f.timestamp = 0x123456789AB;
    httpframes::AppendFrame(s, f, httpcases::Payload(12, 0));
    HttpFrameHeader h;
    DecodeHttpFrameHeader(s.data(), &h);
    EXPECT_EQ(h.ver, 7);
    EXPECT_EQ(h.frameType, 1);
    // Never set in the fields above; AppendFrame takes it from the 12-byte payload.
    EXPECT_EQ(h.size, 12);
    EXPECT_EQ(h.videoCodec, 3);
    EXPECT_EQ(h.notKey, 1);
    EXPECT_EQ(h.width, 1920);
    EXPECT_EQ(h.height, 1080);
    EXPECT_EQ(h.audioType, 1);
    EXPECT_EQ(h.audioSampleRate, 16000);
    EXPECT_EQ(h.timestamp, 0x123456789AB);
}

TEST(HttpFrameParser, MagicSearchAndFirstHeader)
{
    const std::vector<uint8_t> magic = {0x33, 0x22, 0x11, 0x00};
    // The doubled 0x33 checks that a failed match resumes at the second byte, giving 1. The row
    // after it has a near miss in its fourth byte and then a magic cut off by the end of the data,
    // so neither may match.
    struct Case {
        std::vector<uint8_t> bytes;
        int at;   // -1 none
    } cases[] = {
        {{}, -1},
        {{0x33, 0x22, 0x11}, -1},
        {magic, 0},
        {{0x33, 0x33, 0x22, 0x11, 0x00}, 1},
        {{0x00, 0x33, 0x22, 0x11, 0x01, 0x33, 0x22, 0x11}, -1},
        {{0x01, 0x02, 0x33, 0x22, 0x11, 0x00}, 2},
    };
    for (const auto &c : cases) {
        const uint8_t *p = FindFrameMagic(c.bytes.data(), int(c.bytes.size()));
        EXPECT_EQ(p ? int(p - c.bytes.data()) : -1, c.at);
    }
    EXPECT_EQ(FindFrameMagic(nullptr, 10), nullptr);

    // The open configures from the first header that passes the checks.
    std::vector<uint8_t> s = httpcases::Payload(30, 1);
    httpframes::Fields bad = httpcases::Video();
    bad.width = 99999;
    httpframes::AppendFrame(s, bad, httpcases::Payload(40, 1));
    httpframes::Fields good = httpcases::Video();
    good.videoCodec = 3;
    good.width = 1280;
    good.height = 720;
    httpframes::AppendFrame(s, good, httpcases::Payload(40, 2));
    HttpFrameHeader h;
    ASSERT_EQ(ReadFirstFrameHeader(s.data(), int(s.size()), &h), 0);
    EXPECT_EQ(h.width, 1280);
    EXPECT_EQ(h.videoCodec, 3);
    // The good header starts at 30 + 88 + 40 = 158, so this length leaves only 50 of its 88 bytes,
    // and the complete header before it is refused for its width.
    EXPECT_EQ(ReadFirstFrameHeader(s.data(), 30 + 88 + 40 + 50, &h), -1) << "second header cut short";
    EXPECT_EQ(ReadFirstFrameHeader(s.data(), 30, &h), -1);
}

} // namespace
