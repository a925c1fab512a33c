// The liveness of a call: an OPTIONS inside the call after 30 quiet steps,
// the call ended after 60. The step is shortened through its setting.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <thread>

#include "SipPeer.h"

using namespace std::chrono;
using namespace siptest;

namespace {

const int kStepMs = 25;

class Liveness : public ::testing::Test {
protected:
    void SetUp() override { setenv("VOIPLINK_LIVENESS_STEP_MS", std::to_string(kStepMs).c_str(), 1); }
    void TearDown() override { unsetenv("VOIPLINK_LIVENESS_STEP_MS"); }
};

bool InCall(voiplink::CQmSipClient &client)
{
    auto b = Block(0);
    return client.SendAudioData(b.data(), 320) == 0;
}

} // namespace

TEST_F(Liveness, APeerAnsweringOptionsKeepsTheCall)
{
    RtpCapture rtp;
    Sipp peer;
    ASSERT_TRUE(peer.StartCamera("uas_options_answer.xml", 1, rtp));
    ClientUnderTest c;
    ASSERT_EQ(0, c.initResult);
    ASSERT_EQ(0, c.Call(peer));
    ASSERT_TRUE(testsupport::WaitFor([&] { return InCall(c.client); }, seconds(10))) << peer.Messages();
    // Three answered OPTIONS take over 90 steps: past the 60 that end a silent call.
    ASSERT_TRUE(testsupport::WaitFor(
        [&] { return c.log.Count(voiplink::SIP_STATUS_CALL_MESSAGE_ANSWERED) >= 3; }, seconds(20)))
        << peer.Messages();
    EXPECT_TRUE(InCall(c.client));
    EXPECT_EQ(0, c.client.CancelACall());
    EXPECT_EQ(0, peer.Wait()) << peer.Messages() << peer.Errors();
}

TEST_F(Liveness, ASilentPeerLosesTheCallAtSixtyStepsCountedFromTheAnswer)
{
    RtpCapture rtp;
    Sipp peer;
    ASSERT_TRUE(peer.StartCamera("uas_options_ignore.xml", 2, rtp));
    ClientUnderTest c;
    ASSERT_EQ(0, c.initResult);

    // A call ended by the caller past its OPTIONS (the counter near 45)...
    ASSERT_EQ(0, c.Call(peer));
    ASSERT_TRUE(testsupport::WaitFor([&] { return InCall(c.client); }, seconds(10))) << peer.Messages();
    std::this_thread::sleep_for(milliseconds(45 * kStepMs));
    ASSERT_TRUE(InCall(c.client));
    EXPECT_EQ(0, c.client.CancelACall());

    // ...leaves the next call its full 60 steps, ended with BYE.
    ASSERT_EQ(0, c.Call(peer));
    ASSERT_TRUE(testsupport::WaitFor([&] { return InCall(c.client); }, seconds(10))) << peer.Messages();
    auto answered = steady_clock::now();
    ASSERT_TRUE(testsupport::WaitFor([&] { return !InCall(c.client); }, seconds(20))) << peer.Messages();
    auto lasted = duration_cast<milliseconds>(steady_clock::now() - answered).count();
    EXPECT_GE(lasted, 55 * kStepMs);
    EXPECT_EQ(-1, c.client.CancelACall());
    EXPECT_EQ(0, peer.Wait()) << peer.Messages() << peer.Errors();
}
