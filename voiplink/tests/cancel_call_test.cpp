// Ending a call that has not been answered: CANCEL while it rings, and the
// answer that crosses the CANCEL.
#include <gtest/gtest.h>

#include "SipPeer.h"

using namespace std::chrono;
using namespace siptest;

TEST(CancelCall, WhileRingingSendsCancelAndAcksThe487)
{
    Sipp peer;
    ASSERT_TRUE(peer.Start("uas_ring_cancel.xml", 1));
    ClientUnderTest c;
    ASSERT_EQ(0, c.initResult);
    ASSERT_EQ(0, c.Call(peer));
    ASSERT_TRUE(c.log.WaitFor(voiplink::SIP_STATUS_CALL_RINGING, seconds(10))) << peer.Messages();
    EXPECT_EQ(0, c.client.CancelACall());
    EXPECT_EQ(0, peer.Wait()) << peer.Messages() << peer.Errors();
    EXPECT_EQ(0, c.log.Count(voiplink::SIP_STATUS_CALL_ANSWERED));
    EXPECT_EQ(-1, c.client.CancelACall());
    // 100 and 183 report proceeding, 180 ringing; the 487 reports nothing
    // once the call was let go.
    EXPECT_EQ((std::vector<int>{voiplink::SIP_STATUS_CALL_PROCEEDING, voiplink::SIP_STATUS_CALL_PROCEEDING,
                                voiplink::SIP_STATUS_CALL_RINGING}),
              c.log.Seen());
}

TEST(CancelCall, AnAnswerCrossingTheCancelIsAckedAndEnded)
{
    RtpCapture rtp;
    Sipp peer;
    ASSERT_TRUE(peer.StartCamera("uas_ring_late_answer.xml", 1, rtp));
    ClientUnderTest c;
    ASSERT_EQ(0, c.initResult);
    ASSERT_EQ(0, c.Call(peer));
    ASSERT_TRUE(c.log.WaitFor(voiplink::SIP_STATUS_CALL_RINGING, seconds(10))) << peer.Messages();
    EXPECT_EQ(0, c.client.CancelACall());
    EXPECT_EQ(0, peer.Wait()) << peer.Messages() << peer.Errors();
    // The late answer sets up no call: nothing may be sent to the camera.
    auto b = Block(3);
    EXPECT_EQ(-1, c.client.SendAudioData(b.data(), 320));
    RtpPacket p;
    EXPECT_FALSE(rtp.Next(&p, milliseconds(200)));
}

// The talk button's cancel-then-call: the second call replaces the first
// only after the first was ended, so the camera never holds two calls.
TEST(CancelCall, ANewCallEndsTheOneStillRinging)
{
    Sipp ringing;
    ASSERT_TRUE(ringing.Start("uas_ring_cancel.xml", 1));
    RtpCapture rtp;
    Sipp answering;
    ASSERT_TRUE(answering.StartCamera("uas_answer.xml", 1, rtp));
    ClientUnderTest c;
    ASSERT_EQ(0, c.initResult);
    ASSERT_EQ(0, c.Call(ringing));
    ASSERT_TRUE(c.log.WaitFor(voiplink::SIP_STATUS_CALL_RINGING, seconds(10)));
    ASSERT_EQ(0, c.Call(answering));
    EXPECT_EQ(0, ringing.Wait()) << ringing.Messages() << ringing.Errors();
    ASSERT_TRUE(c.log.WaitFor(voiplink::SIP_STATUS_CALL_ANSWERED, seconds(10)));
    EXPECT_EQ(0, c.client.CancelACall());
    EXPECT_EQ(0, answering.Wait()) << answering.Messages() << answering.Errors();
}
