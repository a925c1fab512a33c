// The context's packet queues: first in, first out, each node a copy of the
// packet with zeroed padding behind its payload, and emptied on a clear; and the
// waits of the decoder and of a file reader end on every change they wait for.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "AviRecorder.h"
#include "StreamContext.h"

namespace camlink {

namespace {

static_assert(AV_INPUT_BUFFER_PADDING_SIZE == 64, "FFmpeg 5.1 pads packets with 64 bytes");

// A context with only its queues, as the open makes them.
StreamContext *QueuesOnly()
{
    auto *ctx = new StreamContext;
    ctx->recorder = new CAviRecorder;
    return ctx;
}

AVPacket *Packet(int size, int stream, int64_t ts, bool key)
{
    AVPacket *p = av_packet_alloc();
    EXPECT_EQ(0, av_new_packet(p, size));
    for (int i = 0; i < size; i++)
        p->data[i] = uint8_t(0xA0 + i);
    memset(p->data + size, 0x55, AV_INPUT_BUFFER_PADDING_SIZE); // the copy must not take this along
    p->stream_index = stream;
    p->pts = p->dts = ts;
    p->duration = 3;
    p->pos = 1000 + ts;
    p->flags = key ? AV_PKT_FLAG_KEY : 0;
    return p;
}

void ExpectNode(const QueuedPacket *n, int size, int stream, int64_t ts, bool key)
{
    ASSERT_NE(nullptr, n);
    EXPECT_EQ(size, n->size);
    EXPECT_EQ(stream, n->stream_index);
    EXPECT_EQ(ts, n->pts);
    EXPECT_EQ(ts, n->dts);
    EXPECT_EQ(3, n->duration);
    EXPECT_EQ(1000 + ts, n->pos);
    EXPECT_EQ(key, (n->flags & AV_PKT_FLAG_KEY) != 0);
    for (int i = 0; i < size; i++)
        ASSERT_EQ(uint8_t(0xA0 + i), n->data[i]) << i;
    for (int i = 0; i < AV_INPUT_BUFFER_PADDING_SIZE; i++)
        ASSERT_EQ(0, n->data[size + i]) << "padding byte " << i;
}

TEST(PacketQueues, DecodeQueueIsFifoOfPaddedCopies)
{
    StreamContext *ctx = QueuesOnly();
    EXPECT_EQ(nullptr, PopDecodePacket(ctx));
    EXPECT_EQ(0, GetDecodeQueueCount(ctx));
    const int sizes[] = {1, 17, 4096, 0};
    for (int i = 0; i < 4; i++) {
        AVPacket *p = Packet(sizes[i], i % 2, i * 10, i == 0);
        EXPECT_EQ(0, PushDecodePacket(ctx, p));
        av_packet_free(&p); // the queue holds its own copy
    }
    EXPECT_EQ(4, GetDecodeQueueCount(ctx));
    for (int i = 0; i < 4; i++) {
        QueuedPacket *n = PopDecodePacket(ctx);
        ExpectNode(n, sizes[i], i % 2, i * 10, i == 0);
        FreePacketNode(n);
    }
    EXPECT_EQ(nullptr, PopDecodePacket(ctx));
    for (int i = 0; i < 5; i++) {
        AVPacket *p = Packet(8, 0, i, false);
        PushDecodePacket(ctx, p);
        av_packet_free(&p);
    }
    ClearDecodeQueue(ctx);
    EXPECT_EQ(0, GetDecodeQueueCount(ctx));
    EXPECT_EQ(nullptr, PopDecodePacket(ctx));
    FreePacketNode(nullptr);
    ReleaseContext(ctx);
}

TEST(PacketQueues, PreSaveListHandsOutNodesOldestFirst)
{
    StreamContext *ctx = QueuesOnly();
    EXPECT_EQ(nullptr, PopPreSavePacket(ctx));
    for (int i = 0; i < 3; i++) {
        AVPacket *p = Packet(100 + i, 1, i, i == 1);
        EXPECT_EQ(0, PushPreSavePacket(ctx, p));
        av_packet_free(&p);
    }
    for (int i = 0; i < 3; i++) {
        QueuedPacket *n = PopPreSavePacket(ctx);
        ExpectNode(n, 100 + i, 1, i, i == 1);
        FreePacketNode(n);
    }
    EXPECT_EQ(nullptr, PopPreSavePacket(ctx));
    // Packets left in the list are freed with the context.
    AVPacket *p = Packet(10, 0, 0, true);
    PushPreSavePacket(ctx, p);
    av_packet_free(&p);
    ReleaseContext(ctx);
}

// Far beyond any wake-up: a wait that ran this long has slept through one.
constexpr int kLongWaitMs = 60000;
constexpr auto kWakeBound = std::chrono::seconds(10);

void PushOne(StreamContext *ctx)
{
    AVPacket *p = Packet(8, 0, 0, true);
    PushDecodePacket(ctx, p);
    av_packet_free(&p);
}

struct WakeCase {
    const char *what;
    std::function<void(StreamContext *)> wake;
};

// The decoder notes the count, then (before or after it starts waiting) the
// change comes: the wait ends either way.
TEST(PacketQueues, DecoderWaitEndsOnEveryWake)
{
    const WakeCase cases[] = {
        {"a packet queued", PushOne},
        {"a close", [](StreamContext *c) {
             c->bRun = 0;
             WakeStreamThreads(c);
         }},
        {"the reader's end", [](StreamContext *c) {
             c->readerFinished = 1;
             WakeStreamThreads(c);
         }},
    };
    for (const WakeCase &tc : cases) {
        for (bool waitingFirst : {true, false}) {
            SCOPED_TRACE(std::string(tc.what) + (waitingFirst ? ", decoder waiting" : ", decoder about to wait"));
            StreamContext *ctx = QueuesOnly();
            const uint64_t seen = StreamEventCount(ctx);
            if (!waitingFirst)
                tc.wake(ctx);
            auto start = std::chrono::steady_clock::now();
            std::thread decoder([&] { WaitStreamEvent(ctx, seen, kLongWaitMs); });
            if (waitingFirst) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                tc.wake(ctx);
            }
            decoder.join();
            EXPECT_LT(std::chrono::steady_clock::now() - start, kWakeBound);
            ReleaseContext(ctx);
        }
    }
}

// Packets pushed one by one with no pause, each taken by a consumer that waits
// whenever the queue is empty: every one arrives, in order, none slept through.
TEST(PacketQueues, ConsumerThatWaitsWhenEmptyGetsEveryPacketInOrder)
{
    StreamContext *ctx = QueuesOnly();
    constexpr int kPackets = 2000;
    auto start = std::chrono::steady_clock::now();
    std::thread consumer([ctx] {
        for (int next = 0; next < kPackets;) {
            const uint64_t seen = StreamEventCount(ctx);
            QueuedPacket *n = PopDecodePacket(ctx);
            if (!n) {
                WaitStreamEvent(ctx, seen, kLongWaitMs);
                continue;
            }
            EXPECT_EQ(next, n->pts);
            next++;
            FreePacketNode(n);
        }
    });
    for (int i = 0; i < kPackets; i++) {
        AVPacket *p = Packet(4, 0, i, false);
        PushDecodePacket(ctx, p);
        av_packet_free(&p);
        if (i % 100 == 0)
            std::this_thread::yield();
    }
    consumer.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, kWakeBound);
    EXPECT_EQ(0, GetDecodeQueueCount(ctx));
    ReleaseContext(ctx);
}

// A file reader waiting for room in a full queue goes on when the decoder takes
// a packet, a seek is asked for or the context closes.
TEST(PacketQueues, FullQueueWaitEndsOnRoomSeekOrClose)
{
    constexpr int kLimit = 3;
    const WakeCase cases[] = {
        {"the decoder takes a packet", [](StreamContext *c) { FreePacketNode(PopDecodePacket(c)); }},
        {"a seek", [](StreamContext *c) { SeekToSeconds(c, 6); }},
        {"a close", [](StreamContext *c) {
             c->io.closing = 1;
             c->bRun = 0;
             WakeStreamThreads(c);
         }},
    };
    for (const WakeCase &tc : cases) {
        SCOPED_TRACE(tc.what);
        StreamContext *ctx = QueuesOnly();
        ctx->bRun = 1;
        ctx->duration = 10; // seeks need a file of 5 s or more
        for (int i = 0; i <= kLimit; i++)
            PushOne(ctx);
        auto start = std::chrono::steady_clock::now();
        std::thread reader([ctx] { WaitDecodeRoom(ctx, kLimit, kLongWaitMs); });
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        tc.wake(ctx);
        reader.join();
        EXPECT_LT(std::chrono::steady_clock::now() - start, kWakeBound);
        ReleaseContext(ctx);
    }
}

} // namespace

} // namespace camlink
