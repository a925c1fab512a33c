// Many calls in a row while a talk thread keeps sending: the session the
// talk thread uses is created and destroyed under it, and every thread the
// client started is gone after FreeClient.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "SipPeer.h"

using namespace std::chrono;
using namespace siptest;

TEST(CallCycles, TwoHundredCallsWithATalkThreadAndNoThreadLeft)
{
    const int kCalls = 200;
    RtpCapture rtp;
    Sipp peer;
    ASSERT_TRUE(peer.StartCamera("uas_answer.xml", kCalls, rtp));
    // ThreadSanitizer starts a thread of its own with the process's first
    // one: make that happen before counting.
    std::thread([] {}).join();
    int threadsBefore = testsupport::CountEntries("/proc/self/task");
    {
        ClientUnderTest c;
        ASSERT_EQ(0, c.initResult);
        std::atomic<bool> run{true};
        std::atomic<int> sent{0};
        std::thread talk([&] {
            auto b = Block(9);
            while (run) {
                if (c.client.SendAudioData(b.data(), 320) == 0)
                    ++sent;
                std::this_thread::sleep_for(milliseconds(1));
            }
        });
        int answered = 0;
        for (int i = 0; i < kCalls; i++) {
            ASSERT_EQ(0, c.Call(peer)) << "call " << i;
            if (testsupport::WaitFor([&] { return c.log.Count(voiplink::SIP_STATUS_CALL_ANSWERED) > i; },
                                     seconds(10)))
                ++answered;
            ASSERT_EQ(0, c.client.CancelACall()) << "call " << i;
        }
        run = false;
        talk.join();
        EXPECT_EQ(kCalls, answered);
        EXPECT_GT(sent.load(), 0);
        EXPECT_EQ(0, c.client.FreeClient());
    }
    EXPECT_EQ(0, peer.Wait(seconds(60))) << peer.Errors();
    EXPECT_TRUE(testsupport::WaitFor([&] { return testsupport::CountEntries("/proc/self/task") <= threadsBefore; },
                                     seconds(5)))
        << testsupport::CountEntries("/proc/self/task") << " threads, " << threadsBefore << " before";
}
