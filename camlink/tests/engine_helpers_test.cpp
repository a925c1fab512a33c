// The engine's pure pieces: RTSP transport words, the debug line and the
// displayer's drawing rectangle.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "EngineDebugLog.h"
#include "RtspUrlOptions.h"
#include "VideoDisplayer.h"

namespace camlink {

namespace {

// Each row gives a URL, what must be left of it and the transport expected. A recognised word goes
// together with its separator, whether it stands first or last in the query: "?tcp&channel=1" and
// "?channel=1&tcp" both leave "?channel=1". Other parameters stay, and without such a word the URL
// is unchanged and the transport empty.
TEST(RtspUrlOptions, TransportWordsBecomeTheOption)
{
    struct Case {
        const char *url, *out, *transport;
    } cases[] = {
        {"rtsp://h/x?tcp", "rtsp://h/x", "tcp"},
        {"rtsp://h/x?udp", "rtsp://h/x", "udp"},
        {"rtsp://h/x?multicast", "rtsp://h/x", "udp_multicast"},
        {"rtsp://h/x?channel=1&tcp", "rtsp://h/x?channel=1", "tcp"},
        {"rtsp://h/x?tcp&channel=1", "rtsp://h/x?channel=1", "tcp"},
        {"rtsp://h/x?channel=1", "rtsp://h/x?channel=1", ""},
        {"rtsp://h/x", "rtsp://h/x", ""},
        {"/files/a?tcp.avi", "/files/a?tcp.avi", ""},
    };
    for (const auto &c : cases) {
        auto r = camlink::SplitRtspUrlOptions(c.url);
        EXPECT_EQ(r.url, c.out) << c.url;
        EXPECT_EQ(r.transport, c.transport) << c.url;
    }
}

TEST(EngineDebugLog, LineCarriesPlaceTimeAndMessage)
{
    char line[1024];
    int n = EngineDebugFormat(line, sizeof line, "IpCamera.cpp", 42, "OpenMainStreamVideo", "open cam 3");
    EXPECT_EQ(n, int(strlen(line)));
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(std::string(line).rfind("IpCamera.cpp 42 OpenMainStreamVideo ", 0), 0u) << line;
    EXPECT_NE(std::string(line).find("[debug]=====open cam 3=====\n"), std::string::npos) << line;
    // "%d-%02d-%02d %02d:%02d:%02d:%03d" between function and message.
    int y, mo, d, h, mi, s, ms;
    const char *t = line + strlen("IpCamera.cpp 42 OpenMainStreamVideo ");
    // The count covers the seven numbers only; sscanf does not report whether the literal
    // "[debug]" after the last one matched.
    EXPECT_EQ(sscanf(t, "%d-%d-%d %d:%d:%d:%d[debug]", &y, &mo, &d, &h, &mi, &s, &ms), 7) << t;
    // An over-long message is cut at 1023 characters, never overflowing.
    std::string big(3000, 'x');
    n = EngineDebugFormat(line, sizeof line, "f", 1, "g", big.c_str());
    // The result is the length stored, not the 3000 or more characters the whole message needs:
    // 1024 bytes less the terminator.
    EXPECT_EQ(n, 1023);
    EXPECT_EQ(strlen(line), 1023u);
}

// Stands in for a real display: it keeps the arguments of each Begin and Draw, counts End, and
// lets a test refuse the display through accept.
class RecordingSink : public CDisplaySink {
public:
    bool Begin(int w, int h) override
    {
        begins.push_back({w, h});
        return accept;
    }
    void Draw(const unsigned char *bits, int sw, int sh, int x, int y, int w, int h) override
    {
        draws.push_back({sw, sh, x, y, w, h});
        // Reads one byte of the picture, so bits must point to at least one.
        first = bits[0];
    }
    void End() override { ends++; }
    bool accept = true;
    std::vector<std::vector<int>> begins, draws;
    int ends = 0;
    unsigned char first = 0;
};

TEST(VideoDisplayer, DrawsIntoTheDestinationLessTheBorder)
{
    CVideoDisplayer displayer;
    // Three bytes a pixel, matching the 24 bits in the header; a row is 96 bytes, a multiple of
    // four, so it needs no padding.
    std::vector<unsigned char> frame(32 * 16 * 3, 7);
    EXPECT_EQ(displayer.DisplayVideoBuffer(frame.data(), 32, 16), -1) << "not started";
    EXPECT_EQ(displayer.Stop(), -1);
    RecordingSink sink;
    EXPECT_EQ(displayer.Start(&sink, 400, 300, 32, 16), 0);
    const DisplayBitmapHeader *h = displayer.Header();
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->size, 40u);
    EXPECT_EQ(h->width, 32);
    EXPECT_EQ(h->height, 16);
    EXPECT_EQ(h->planes, 1);
    EXPECT_EQ(h->bitCount, 24);
    EXPECT_EQ(h->compression, 0u);
    // With a size of 0 by 0 the picture is drawn at the 32 by 16 given to Start.
    EXPECT_EQ(displayer.DisplayVideoBuffer(frame.data(), 0, 0), 0);
    ASSERT_EQ(sink.draws.size(), 1u);
    // The 400 by 300 destination loses 4 in width and 3 in height, giving 396 by 297 at the
    // origin.
    EXPECT_EQ(sink.draws[0], (std::vector<int>{32, 16, 0, 0, 396, 297}));
    EXPECT_EQ(sink.first, 7);
    // A second start stops the first display.
    EXPECT_EQ(displayer.Start(&sink, 200, 100, 32, 16), 0);
    EXPECT_EQ(sink.ends, 1);
    EXPECT_EQ(displayer.Stop(), 0);
    EXPECT_EQ(sink.ends, 2);
    EXPECT_EQ(displayer.DisplayVideoBuffer(frame.data(), 32, 16), -1);
}

TEST(VideoDisplayer, StartsEvenWhenTheSinkCannotDraw)
{
    CVideoDisplayer displayer;
    RecordingSink sink;
    sink.accept = false;
    std::vector<unsigned char> frame(8 * 8 * 3);
    EXPECT_EQ(displayer.Start(&sink, 100, 100, 8, 8), 0);
    EXPECT_TRUE(displayer.IsStarted());
    EXPECT_EQ(displayer.DisplayVideoBuffer(frame.data(), 8, 8), 0);
    EXPECT_TRUE(sink.draws.empty());
    EXPECT_EQ(displayer.Stop(), 0);
    // End is paired with a Begin that succeeded, so a refused sink gets neither Draw nor End.
    EXPECT_EQ(sink.ends, 0);
    // Without any sink (headless server) it starts and draws nothing.
    EXPECT_EQ(displayer.Start(nullptr, 100, 100, 8, 8), 0);
    EXPECT_EQ(displayer.DisplayVideoBuffer(frame.data(), 8, 8), 0);
}

} // namespace

} // namespace camlink
