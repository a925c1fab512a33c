// The byte ring between a producer and a consumer: wrapping, a reader that
// meets its writer or falls a ring behind, zero-after-read, and the bounds.
#include <gtest/gtest.h>

#include <string.h>

#include <atomic>
#include <thread>

#include "CCvSaveBuffer.h"

namespace {

struct Step {
    char op;                       // 'W' write these bytes, 'R' read and expect these bytes
    std::vector<uint8_t> bytes;
};

struct Case {
    const char *name;
    bool zeroAfterRead;
    std::vector<Step> steps;
    int read, write, lap;          // state at the end
};

std::vector<uint8_t> Count(int from, int to)
{
    std::vector<uint8_t> v;
    for (int i = from; i <= to; i++)
        v.push_back((uint8_t)i);
    return v;
}

} // namespace

TEST(SaveBuffer, ReadsAndWritesOfARingOfEight)
{
    const Case cases[] = {
        {"plain", true, {{'W', {1, 2, 3}}, {'R', {1, 2, 3}}}, 3, 3, 0},
        {"wrap", true, {{'W', Count(1, 6)}, {'R', Count(1, 6)}, {'W', Count(7, 10)}, {'R', Count(7, 10)}}, 2, 2, 0},
        {"write to the very end wraps", true, {{'W', Count(1, 8)}}, 0, 0, 1},
        // The reader would pass the writer: half a ring behind it (bytes 6, 7
        // were never written).
        {"underrun", true, {{'W', {1, 2}}, {'R', {0, 0, 1, 2}}}, 2, 2, 0},
        // The writer is more than a ring ahead: half a ring behind it.
        {"overrun", true, {{'W', Count(1, 8)}, {'W', Count(9, 12)}, {'R', Count(9, 12)}}, 4, 4, 0},
        // Read bytes are zeroed: a reader sent back reads silence...
        {"zero after read", true, {{'W', {1, 2, 3, 4}}, {'R', {1, 2, 3, 4}}, {'R', {0, 0, 0, 0}}}, 4, 4, 0},
        // ...where without it the old sound comes again.
        {"old sound repeats", false, {{'W', {1, 2, 3, 4}}, {'R', {1, 2, 3, 4}}, {'R', {1, 2, 3, 4}}}, 4, 4, 0},
        // Only the newest bytes of a write longer than the ring are kept.
        {"write longer than the ring", true, {{'W', Count(1, 12)}, {'R', Count(9, 12)}}, 4, 4, 0},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        CCvSaveBuffer ring;
        ASSERT_EQ(0, ring.Init(8));
        ring.SetZeroAfterRead(k.zeroAfterRead);
        for (const Step &s : k.steps) {
            if (s.op == 'W') {
                EXPECT_EQ(0, ring.Write(s.bytes.data(), (int)s.bytes.size()));
            } else {
                std::vector<uint8_t> got(s.bytes.size(), 0xEE);
                EXPECT_EQ(0, ring.Read(got.data(), (int)got.size()));
                EXPECT_EQ(s.bytes, got);
            }
        }
        int r, w, lap;
        ring.State(&r, &w, &lap);
        EXPECT_EQ(k.read, r);
        EXPECT_EQ(k.write, w);
        EXPECT_EQ(k.lap, lap);
    }
}

TEST(SaveBuffer, BoundsAndAMissingBuffer)
{
    CCvSaveBuffer none;
    uint8_t b[4] = {7, 7, 7, 7};
    EXPECT_EQ(0, none.Write(b, 4));
    EXPECT_EQ(0, none.Read(b, 4));
    EXPECT_EQ(7, b[0]) << "nothing read without a buffer";
    EXPECT_EQ(-1, none.Init(0));

    CCvSaveBuffer ring;
    ASSERT_EQ(0, ring.Init(8));
    uint8_t big[9];
    memset(big, 0xEE, sizeof big);
    EXPECT_EQ(-1, ring.Read(big, 9));
    EXPECT_EQ(0, big[8]) << "a read longer than the ring gives silence";

    // The history read: bytes behind the writer, the reader left alone.
    std::vector<uint8_t> data = Count(1, 12);
    ring.Write(data.data(), 12);
    uint8_t got[8];
    EXPECT_EQ(0, ring.ReadBehindWriter(8, got, 8));
    EXPECT_EQ(Count(5, 12), std::vector<uint8_t>(got, got + 8));
    EXPECT_EQ(0, ring.ReadBehindWriter(3, got, 2));
    EXPECT_EQ((std::vector<uint8_t>{10, 11}), std::vector<uint8_t>(got, got + 2));
    EXPECT_EQ(-1, ring.ReadBehindWriter(1, got, 2)) << "past the newest byte";
    EXPECT_EQ(-1, ring.ReadBehindWriter(9, got, 2)) << "older than the ring";
    int r, w, lap;
    ring.State(&r, &w, &lap);
    EXPECT_EQ(0, r);

    ring.Clear();
    ring.State(&r, &w, &lap);
    EXPECT_EQ(0, r + w + lap);
    EXPECT_EQ(0, ring.ReadBehindWriter(8, got, 8));
    EXPECT_EQ(std::vector<uint8_t>(8, 0), std::vector<uint8_t>(got, got + 8));
}

// A source silent for a while is read as silence, and when its audio comes
// back the reader restarts half a ring behind the new writer position.
TEST(SaveBuffer, ASourceThatResumesIsReadHalfARingBehind)
{
    CCvSaveBuffer ring;
    ASSERT_EQ(0, ring.Init(5120));
    ring.SetZeroAfterRead(true);
    std::vector<uint8_t> out(640);
    for (int i = 0; i < 10; i++) {
        ring.Read(out.data(), 640);
        EXPECT_EQ(std::vector<uint8_t>(640, 0), out);
    }
    std::vector<uint8_t> sound(640, 0x55);
    ring.Write(sound.data(), 640);
    ring.Read(out.data(), 640);
    int r, w, lap;
    ring.State(&r, &w, &lap);
    int readFrom = r - 640;
    EXPECT_EQ(2560, ((w - readFrom) % 5120 + 5120) % 5120) << "read " << r << " write " << w;
}

// One writer and one reader on two threads: the lock keeps every call whole
// (run under ThreadSanitizer).
TEST(SaveBuffer, AWriterAndAReaderOnTwoThreads)
{
    CCvSaveBuffer ring;
    ASSERT_EQ(0, ring.Init(5120));
    ring.SetZeroAfterRead(true);
    std::atomic<bool> run{true};
    std::thread writer([&] {
        std::vector<uint8_t> b(700, 1);
        while (run)
            ring.Write(b.data(), (int)b.size());
    });
    std::vector<uint8_t> out(640);
    for (int i = 0; i < 20000; i++) {
        ring.Read(out.data(), 640);
        for (uint8_t v : out)
            ASSERT_TRUE(v == 0 || v == 1);
    }
    run = false;
    writer.join();
}
