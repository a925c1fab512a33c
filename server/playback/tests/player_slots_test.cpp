/*
 * Checks how player slots are handed out and when two stream descriptions count as the same. The
 * slot tests keep the list of slot and client pairs themselves and pass it to PickPlayerSlot on
 * each call. The stream test derives variants from one base and compares them in both orders.
 */
#include <vector>

#include <gtest/gtest.h>

#include "PlayerSlots.h"
#include "StreamInfo.h"

namespace {

// Only the asking client's own slots count towards its share: client 7 holding 4 of 4 is refused,
// while client 8 gets slot 4 from the same list.
TEST(PlayerSlots, LowestFreeSlotWithinTheClientsShare)
{
    const struct {
        const char *what;
        std::vector<SlotUse> inUse;
        int client;
        int slots;
        int perClient;
        int expected;
    } cases[] = {
        {"empty", {}, 1, 1000, 16, 0},
        {"gap is reused", {{0, 1}, {2, 2}}, 3, 1000, 16, 1},
        {"after a run", {{1, 1}, {0, 2}, {2, 3}}, 4, 1000, 16, 3},
        {"range full", {{0, 1}, {1, 2}}, 3, 2, 16, SLOT_NONE_FREE},
        {"client at its share", {{0, 7}, {1, 7}, {2, 7}, {3, 7}}, 7, 400, 4, SLOT_CLIENT_LIMIT},
        {"other client unaffected", {{0, 7}, {1, 7}, {2, 7}, {3, 7}}, 8, 400, 4, 4},
        {"stray slot outside the range ignored", {{5000, 1}, {-1, 2}}, 3, 10, 4, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.expected, PickPlayerSlot(c.inUse, c.client, c.slots, c.perClient)) << c.what;
}

TEST(PlayerSlots, NoClientTakesEverySlot)
{
    // One greedy client fills its share; the rest of the range stays free.
    std::vector<SlotUse> inUse;
    // Each granted slot must join the list, or the next call would return it again and the loop
    // would not end.
    for (;;) {
        int slot = PickPlayerSlot(inUse, 1, PLAYBACK_SINGLE_SLOTS, PLAYBACK_SINGLE_PER_CLIENT);
        if (slot < 0) {
            EXPECT_EQ(SLOT_CLIENT_LIMIT, slot);
            break;
        }
        inUse.push_back({slot, 1});
    }
    EXPECT_EQ(size_t(PLAYBACK_SINGLE_PER_CLIENT), inUse.size());
    // Client 1 holds slots 0 to share - 1, so the lowest free number equals the share.
    EXPECT_EQ(PLAYBACK_SINGLE_PER_CLIENT, PickPlayerSlot(inUse, 2, PLAYBACK_SINGLE_SLOTS, PLAYBACK_SINGLE_PER_CLIENT));
}

TEST(StreamInfo, SameStreamInformation)
{
    PlaybackStreamInfo h264{28, 0, {0, 0, 0, 1, 0x67, 0x42, 0, 0, 0, 1, 0x68}};
    PlaybackStreamInfo later = h264;
    // The length stays the same and zero bytes come first, so a length check or a text compare
    // would miss this.
    later.extraData[5] = 0x64;                        // differs after the first byte
    PlaybackStreamInfo shorter = h264;
    shorter.extraData.pop_back();
    PlaybackStreamInfo withAudio = h264;
    withAudio.nAudioCodec = 0x10007;
    // Audio codecs 0 and -1 both count as no audio.
    PlaybackStreamInfo noAudioNegative = h264;
    noAudioNegative.nAudioCodec = -1;
    PlaybackStreamInfo hevc = h264;
    hevc.nVideoCodec = 0x48323635;
    PlaybackStreamInfo mjpeg{8, 0, {}};

    const struct {
        const char *what;
        const PlaybackStreamInfo &a;
        const PlaybackStreamInfo &b;
        bool same;
    } cases[] = {
        {"identical", h264, h264, true},
        {"extradata byte", h264, later, false},
        {"extradata length", h264, shorter, false},
        {"audio added", h264, withAudio, false},
        {"no audio either way", h264, noAudioNegative, true},
        {"video codec", h264, hevc, false},
        {"no extradata both", mjpeg, mjpeg, true},
        {"none vs some", mjpeg, h264, false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.same, SameStreamInfo(c.a, c.b)) << c.what;
        EXPECT_EQ(c.same, SameStreamInfo(c.b, c.a)) << c.what;
    }
}

} // namespace
