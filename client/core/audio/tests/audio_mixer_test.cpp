// The listening mixer: the soft limit of one sample, the 64 slots, and
// sources added, removed and mixed from three threads.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "AudioSignals.h"
#include "CAudioSwitch.h"

using namespace std::chrono;

TEST(AudioMixer, SamplesMixWithASoftLimitForEqualSigns)
{
    struct Case {
        int16_t a, b, mixed;
    } cases[] = {
        {10000, 20000, 23897},
        {-10000, -20000, -23897},
        {32767, 1, 32767},
        {32767, 32767, 32767},
        {-32768, -32768, -32767},
        {0, 12345, 12345},        // the first source into a cleared mix is copied
        {0, -12345, -12345},
        {30000, -30000, 0},       // opposite signs are added
        {30000, -10000, 20000},
        {-32768, 32767, -1},
    };
    for (const Case &k : cases)
        EXPECT_EQ(k.mixed, MixSample(k.a, k.b)) << k.a << " + " << k.b;
}

TEST(AudioMixer, SourcesAreMixedFromTheirSlots)
{
    CAudioSwitch mixer;
    EXPECT_EQ(0, mixer.FindFreeSlot());
    CAudioCamera *a = new CAudioCamera(&mixer, 0);
    CAudioCamera *b = new CAudioCamera(&mixer, 0);
    ASSERT_EQ(0, mixer.AddSource(a));
    ASSERT_EQ(1, mixer.AddSource(b));
    EXPECT_EQ(1, b->SlotIndex());
    a->SetActive(true);
    b->SetActive(true);
    std::vector<int16_t> ta(320, 10000), tb(320, 20000);
    // Each source's ring starts half a ring behind: fill it past that.
    for (int i = 0; i < 8; i++) {
        a->Write(ta.data(), 640);
        b->Write(tb.data(), 640);
    }
    int16_t out[320];
    mixer.MixPeriod(out);
    EXPECT_EQ(23897, out[0]);
    EXPECT_EQ(23897, out[319]);

    // An inactive source stays in its slot and adds nothing.
    b->SetActive(false);
    mixer.MixPeriod(out);
    EXPECT_EQ(10000, out[100]);
    EXPECT_EQ(2, mixer.FindFreeSlot());

    mixer.RemoveSource(0);
    EXPECT_EQ(0, mixer.FindFreeSlot());
    mixer.MixPeriod(out);
    EXPECT_EQ(0, out[100]);
}

TEST(AudioMixer, SixtyFourSourcesAtMost)
{
    CAudioSwitch mixer;
    for (int i = 0; i < CAudioSwitch::MAX_SOURCES; i++)
        ASSERT_EQ(i, mixer.AddSource(new CAudioCamera(&mixer, i)));
    EXPECT_EQ(-1, mixer.FindFreeSlot());
    CAudioCamera extra(&mixer, -1);
    EXPECT_EQ(-1, mixer.AddSource(&extra)) << "the caller keeps a source that found no slot";
    mixer.RemoveSource(17);
    EXPECT_EQ(17, mixer.FindFreeSlot());
}

// Sources added on one thread, removed on another and mixed on a third for
// 10 s: a source is never mixed while it is deleted (run under the
// sanitizers), and the mix stays within what its sources could give.
TEST(AudioMixer, AddRemoveAndMixFromThreeThreads)
{
    CAudioSwitch mixer;
    std::atomic<bool> run{true};
    std::atomic<long> mixes{0}, added{0}, removed{0};
    std::thread adder([&] {
        std::vector<int16_t> block(320, 1000);
        while (run) {
            CAudioCamera *s = new CAudioCamera(&mixer, -1);
            s->SetActive(true);
            s->Write(block.data(), 640);
            if (mixer.AddSource(s) < 0) {
                delete s;
                std::this_thread::sleep_for(microseconds(200));
            } else {
                ++added;
            }
        }
    });
    std::thread remover([&] {
        int slot = 0;
        while (run) {
            mixer.RemoveSource(slot);
            slot = (slot + 7) % CAudioSwitch::MAX_SOURCES;
            ++removed;
            std::this_thread::sleep_for(microseconds(50));
        }
    });
    std::thread mixing([&] {
        int16_t out[320];
        while (run) {
            mixer.MixPeriod(out);
            for (int16_t v : out)
                ASSERT_GE(v, 0);
            ++mixes;
        }
    });
    std::this_thread::sleep_for(seconds(10));
    run = false;
    adder.join();
    remover.join();
    mixing.join();
    EXPECT_GT(added.load(), 1000);
    EXPECT_GT(mixes.load(), 1000);
    EXPECT_GT(removed.load(), 1000);
}
