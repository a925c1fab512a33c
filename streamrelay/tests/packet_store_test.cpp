// The relay's packet store as consumers see it: where a new consumer starts,
// consumers at different speeds, a consumer lapped by the writer, and serial
// numbers across the ring's and the counter's wrap.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <atomic>
#include <thread>
#include <vector>

#include "PacketStore.h"

namespace streamrelay {

namespace {

// The store is told these two indexes through SetStreams, and a read gives out only packets whose
// stream matches the kind asked for.
const int kVideoStream = 0;
const int kAudioStream = 1;

// Builds a packet with a fixed 8-byte payload; flags 1 makes it a key frame. The pointer is handed
// straight to a Store call and the tests do not free it.
QueuedPacket* Packet(int stream, int flags = 0)
{
    unsigned char payload[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    return NewQueuedPacket(payload, sizeof(payload), stream, flags, 0, 0, 1, 0);
}

struct Store {
    RelayPacketStore store;
    Store() { store.SetStreams(kVideoStream, kAudioStream); }
    // The key frame pattern follows the total written, not the count of this call: with keyEvery
    // 5, packets 0 and 5 are key frames even if two calls wrote them. Zero means no key frames and
    // also keeps the modulo from dividing by zero.
    void WriteVideo(int n, int keyEvery = 0)
    {
        for (int i = 0; i < n; i++)
            store.StoreVideo(Packet(kVideoStream, keyEvery && written % keyEvery == 0 ? 1 : 0)), written++;
    }
    int written = 0;
};

// Reads what a consumer may read now through the callback's rules: check,
// then read, then advance. Returns the serials delivered.
std::vector<uint32_t> Drain(RelayPacketStore& store, int kind, uint32_t* cursor, int limit = 1000)
{
    std::vector<uint32_t> got;
    // The limit is tested first, so a full result leaves the cursor as it is. The check also wraps
    // a cursor that the increment below has pushed past the ring's end.
    while ((int)got.size() < limit && store.CheckSerialIfTooQuick(kind, cursor) > 0) {
        _av_data data{};
        // A positive check does not promise a packet, because the slot may be empty or hold
        // another stream; without the break the loop would retry the same slot forever.
        if (store.GetAVDataFromList(kind, &data, cursor) != 0)
            break;
        got.push_back((uint32_t)data.nSerial);
        // The caller owns the delivered bytes and has to free them after each successful read.
        free(data.pData);
        (*cursor)++;
    }
    return got;
}

struct StartCase {
    const char* name;
    int stored;
    uint32_t cursor;
    int firstSerial;   // -1: nothing until the next store
};

// The start slot works out as half the index of the newest slot, rounded down: 7 gives 3, 9 gives
// 4, 4 gives 2 and 0 gives 0. After 25 packets slots 0 to 4 hold serials 20 to 24, so slot 2
// delivers 22.
TEST(PacketStoreTest, NewConsumerStartsHalfARingBehind)
{
    const StartCase cases[] = {
        {"newest slot 7", 8, 3, 3},
        {"newest slot 0", 1, 0, -1},
        {"full ring, newest slot 9", 10, 4, 4},
        {"wrapped, newest slot 4", 25, 2, 22},
    };
    for (const StartCase& c : cases) {
        SCOPED_TRACE(c.name);
        Store s;
        s.WriteVideo(c.stored);
        uint32_t cursor = RELAY_CURSOR_UNSET;
        ASSERT_EQ(0, s.store.SetSerialAtFirst(RELAY_MEDIA_VIDEO, &cursor));
        EXPECT_EQ(c.cursor, cursor);
        std::vector<uint32_t> got = Drain(s.store, RELAY_MEDIA_VIDEO, &cursor, 1);
        // With a single packet the cursor stands on the newest slot, which is not readable yet;
        // the next store makes serial 0 available.
        if (c.firstSerial < 0) {
            EXPECT_TRUE(got.empty());
            s.WriteVideo(1);
            got = Drain(s.store, RELAY_MEDIA_VIDEO, &cursor, 1);
            ASSERT_EQ(1u, got.size());
            EXPECT_EQ(0u, got[0]);
        } else {
            ASSERT_EQ(1u, got.size());
            EXPECT_EQ((uint32_t)c.firstSerial, got[0]);
        }
    }
    uint32_t cursor = RELAY_CURSOR_UNSET;
    RelayPacketStore store;
    EXPECT_EQ(-1, store.SetSerialAtFirst(RELAY_MEDIA_VIDEO_KEY_SEARCH, &cursor));
}

struct SpeedCase {
    const char* name;
    int total;        // packets written
    int readEvery;    // the consumer reads all it may every this many writes
    bool lapped;      // whether the serials must show a gap
};

// The 11-packet row shows how a lap appears. The first reads end at serial 9 with the cursor going
// to slot 0, where 10 is the newest and stays unread. Eleven writes later that slot holds 20, so
// the serials step from 9 to 20. With 9 writes between reads nothing unread is overwritten.
TEST(PacketStoreTest, ConsumersAtDifferentSpeedsSeeGapsOnlyWhenLapped)
{
    const SpeedCase cases[] = {
        {"every packet", 60, 1, false},
        {"every 5 packets", 60, 5, false},
        {"every 9 packets", 90, 9, false},
        {"every 11 packets: lapped", 110, 11, true},
        {"every 25 packets: lapped twice", 100, 25, true},
    };
    for (const SpeedCase& c : cases) {
        SCOPED_TRACE(c.name);
        Store s;
        s.WriteVideo(8);
        uint32_t cursor = RELAY_CURSOR_UNSET;
        s.store.SetSerialAtFirst(RELAY_MEDIA_VIDEO, &cursor);
        std::vector<uint32_t> got = Drain(s.store, RELAY_MEDIA_VIDEO, &cursor);
        for (int i = 8; i < c.total; i++) {
            s.WriteVideo(1);
            if ((i + 1) % c.readEvery == 0) {
                std::vector<uint32_t> more = Drain(s.store, RELAY_MEDIA_VIDEO, &cursor);
                got.insert(got.end(), more.begin(), more.end());
            }
        }
        std::vector<uint32_t> more = Drain(s.store, RELAY_MEDIA_VIDEO, &cursor);
        got.insert(got.end(), more.begin(), more.end());
        ASSERT_FALSE(got.empty());
        bool gap = false;
        for (size_t i = 1; i < got.size(); i++) {
            uint32_t step = got[i] - got[i - 1];
            ASSERT_GE(step, 1u) << "serials must increase";
            // A slot is reused every 10 packets, so the next slot can only hold the next serial or
            // one that is whole laps later: for 9 to 20 the step is 11, and 11 - 1 is one lap.
            EXPECT_EQ(0u, (step - 1) % RELAY_VIDEO_RING_SIZE) << "a gap is whole laps only";
            gap = gap || step > 1;
        }
        EXPECT_EQ(c.lapped, gap);
        // One packet behind the writer at the end: the newest is not read.
        EXPECT_EQ((uint32_t)(c.total - 2), got.back());
    }
}

TEST(PacketStoreTest, TwoConsumersDoNotAffectEachOther)
{
    Store s;
    s.WriteVideo(8);
    uint32_t a = RELAY_CURSOR_UNSET, b = RELAY_CURSOR_UNSET;
    s.store.SetSerialAtFirst(RELAY_MEDIA_VIDEO, &a);
    s.store.SetSerialAtFirst(RELAY_MEDIA_VIDEO, &b);
    std::vector<uint32_t> gotA = Drain(s.store, RELAY_MEDIA_VIDEO, &a);
    EXPECT_EQ((std::vector<uint32_t>{3, 4, 5, 6}), gotA);
    std::vector<uint32_t> gotB = Drain(s.store, RELAY_MEDIA_VIDEO, &b, 2);
    EXPECT_EQ((std::vector<uint32_t>{3, 4}), gotB);
    // Reading removes nothing: the ring still holds all 8 packets after both consumers, whose only
    // state is their own cursor.
    EXPECT_EQ(8, s.store.Video().Count());
}

struct WrapCase {
    const char* name;
    int kind;
    uint32_t cursor;
    uint32_t wrapped;
};

// The cursor is taken modulo the ring size, not just reset: 13 becomes 3 in the video ring of 10.
// The stores here are empty, so the wrap happens even when there is nothing to read.
TEST(PacketStoreTest, CursorWrapsAtTheRingEnd)
{
    const WrapCase cases[] = {
        {"video 10", RELAY_MEDIA_VIDEO, 10, 0},
        {"video 9 stays", RELAY_MEDIA_VIDEO, 9, 9},
        {"video 13", RELAY_MEDIA_VIDEO, 13, 3},
        {"audio 30", RELAY_MEDIA_AUDIO, 30, 0},
        {"audio 29 stays", RELAY_MEDIA_AUDIO, 29, 29},
    };
    for (const WrapCase& c : cases) {
        SCOPED_TRACE(c.name);
        Store s;
        uint32_t cursor = c.cursor;
        s.store.CheckSerialIfTooQuick(c.kind, &cursor);
        EXPECT_EQ(c.wrapped, cursor);
    }
    Store s;
    uint32_t cursor = 5;
    EXPECT_EQ(0, s.store.CheckSerialIfTooQuick(RELAY_MEDIA_VIDEO_KEY_SEARCH, &cursor));
}

// Slots must follow the number of packets stored and not the serial. Serial 0 is the seventeenth
// packet here and belongs in slot 6; placing it by serial modulo 10 would put it in slot 0 and
// break the steps of one.
TEST(PacketStoreTest, SerialsAcrossTheRingAndCounterWrap)
{
    Store s;
    s.store.Video().StartSerialAt(0xFFFFFFF0u);
    s.WriteVideo(8);
    uint32_t cursor = RELAY_CURSOR_UNSET;
    s.store.SetSerialAtFirst(RELAY_MEDIA_VIDEO, &cursor);
    std::vector<uint32_t> got;
    for (int i = 0; i < 40; i++) {
        s.WriteVideo(1);
        std::vector<uint32_t> more = Drain(s.store, RELAY_MEDIA_VIDEO, &cursor);
        got.insert(got.end(), more.begin(), more.end());
    }
    ASSERT_GT(got.size(), 30u);
    // Eight packets end in slot 7, so the consumer starts at slot 3, three serials after the
    // first.
    EXPECT_EQ(0xFFFFFFF3u, got.front());
    for (size_t i = 1; i < got.size(); i++)
        EXPECT_EQ(1u, got[i] - got[i - 1]) << "at " << i;
    // 48 packets were written and the newest is not read, so the last one delivered is 46 after
    // the start, which wraps to 30.
    EXPECT_EQ((uint32_t)(0xFFFFFFF0u + 46), got.back());   // wrapped past zero
}

TEST(PacketStoreTest, EmptySlotAndForeignStreamGiveNothing)
{
    Store s;
    s.WriteVideo(3);
    // A cursor beyond the entries of a ring that is still filling.
    uint32_t cursor = 6;
    // The check only compares the cursor with the newest slot, here 2, so it reports 1 for slot 6
    // although nothing was ever stored there. The read is what finds the slot empty.
    EXPECT_EQ(1, s.store.CheckSerialIfTooQuick(RELAY_MEDIA_VIDEO, &cursor));
    _av_data data{};
    EXPECT_EQ(-1, s.store.GetAVDataFromList(RELAY_MEDIA_VIDEO, &data, &cursor));
    EXPECT_EQ(6u, cursor);

    // An audio packet in the video ring is skipped by kind 0; a video packet
    // in the audio ring by kind 1; the cursor stays.
    Store mixed;
    // Each ring gets a second packet so that slot 0 is not the newest; the failed reads below then
    // come from the stream mismatch alone.
    mixed.store.StoreVideo(Packet(kAudioStream));
    mixed.store.StoreVideo(Packet(kVideoStream));
    mixed.store.StoreOther(Packet(kVideoStream));
    mixed.store.StoreOther(Packet(kAudioStream));
    cursor = 0;
    EXPECT_EQ(-1, mixed.store.GetAVDataFromList(RELAY_MEDIA_VIDEO, &data, &cursor));
    EXPECT_EQ(0u, cursor);
    EXPECT_EQ(-1, mixed.store.GetAVDataFromList(RELAY_MEDIA_AUDIO, &data, &cursor));
    EXPECT_EQ(0u, cursor);
    // The newest slot is never read: the consumer stays one packet behind.
    cursor = 1;
    EXPECT_EQ(0, mixed.store.CheckSerialIfTooQuick(RELAY_MEDIA_AUDIO, &cursor));
    EXPECT_EQ(-1, mixed.store.GetAVDataFromList(RELAY_MEDIA_AUDIO, &data, &cursor));
}

TEST(PacketStoreTest, KeyFrameSearchSkipsToAKeyFrame)
{
    Store s;
    s.WriteVideo(9, 5);   // key frames at serials 0 and 5
    uint32_t cursor = 1;
    _av_data data{};
    // A search that finds a key frame returns 1, where a plain read returns 0, and leaves the
    // cursor on that frame, not after it.
    EXPECT_EQ(1, s.store.GetAVDataFromList(RELAY_MEDIA_VIDEO_KEY_SEARCH, &data, &cursor));
    EXPECT_EQ(5u, cursor);
    EXPECT_EQ(5, data.nSerial);
    EXPECT_EQ(1, data.bKeyFrame);
    free(data.pData);
    cursor = 6;
    EXPECT_EQ(-1, s.store.GetAVDataFromList(RELAY_MEDIA_VIDEO_KEY_SEARCH, &data, &cursor));
    // The search passed slots 6 and 7 and stopped at 8, the newest, so a later call can go on from
    // there.
    EXPECT_EQ(8u, cursor);
}

TEST(PacketStoreTest, DeliveredRecordCarriesThePacket)
{
    Store s;
    unsigned char payload[5] = {9, 8, 7, 6, 5};
    s.store.StoreVideo(NewQueuedPacket(payload, 5, kVideoStream, 1, 0, 0, 1, 0));
    // A second packet is needed because the newest one cannot be read.
    s.WriteVideo(1);
    uint32_t cursor = 0;
    _av_data data{};
    ASSERT_EQ(0, s.store.GetAVDataFromList(RELAY_MEDIA_VIDEO, &data, &cursor));
    EXPECT_EQ(0, data.nSerial);
    EXPECT_EQ(5, data.nLength);
    EXPECT_EQ(1, data.bKeyFrame);
    EXPECT_EQ(kVideoStream, data.nStreamIndex);
    ASSERT_NE(nullptr, data.pData);
    EXPECT_EQ(0, memcmp(payload, data.pData, 5));
    free(data.pData);
}

} // namespace

namespace {

// A writer and three consumers at different paces on real threads: serials
// only go forward, and every gap is a whole number of laps.
TEST(PacketStoreTest, ConcurrentConsumersNeverGoBackwards)
{
    RelayPacketStore store;
    store.SetStreams(kVideoStream, kAudioStream);
    std::atomic<bool> done{false};
    std::atomic<int> failures{0};
    auto consumer = [&](int pauseUs) {
        uint32_t cursor = RELAY_CURSOR_UNSET;
        // The writer starts after the consumers, so this spins until the first packet is stored;
        // testing done as well lets the thread end in any case.
        while (!done.load() && store.SetSerialAtFirst(RELAY_MEDIA_VIDEO, &cursor) != 0) {
        }
        bool have = false;
        uint32_t last = 0;
        while (!done.load()) {
            if (store.CheckSerialIfTooQuick(RELAY_MEDIA_VIDEO, &cursor) > 0) {
                _av_data data{};
                if (store.GetAVDataFromList(RELAY_MEDIA_VIDEO, &data, &cursor) == 0) {
                    uint32_t serial = (uint32_t)data.nSerial;
                    free(data.pData);
                    // The subtraction is unsigned. A repeated serial gives 0 and fails the first
                    // test; a step back by one lap gives 4294967286, and one less than that is no
                    // multiple of 10, so it fails the second.
                    if (have && (serial - last < 1 || (serial - last - 1) % RELAY_VIDEO_RING_SIZE != 0))
                        failures++;
                    have = true;
                    last = serial;
                    // The cursor moves only after a successful read, so a failed one tries the
                    // same slot again.
                    cursor++;
                }
            }
            if (pauseUs)
                std::this_thread::sleep_for(std::chrono::microseconds(pauseUs));
        }
    };
    std::thread a(consumer, 0), b(consumer, 50), c(consumer, 400);
    for (int i = 0; i < 20000; i++) {
        store.StoreVideo(Packet(kVideoStream));
        // Each burst of 16 packets is longer than the ring of 10, so consumers do get lapped.
        if (i % 16 == 0)
            std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    // Has to come before the joins, as the consumers leave their loops only on this flag.
    done = true;
    a.join();
    b.join();
    c.join();
    EXPECT_EQ(0, failures.load());
}

} // namespace

} // namespace streamrelay

