// A direct call to a camera (sipp as the answering side): the offer, the
// answer, the RTP that follows and the BYE.
#include <gtest/gtest.h>

#include <stdlib.h>

#include "SipPeer.h"

using namespace std::chrono;
using namespace siptest;
using voiplink::CQmSipClient;

namespace {

// The first block goes out once the answer has set the call up (status 6
// comes first); the rest follow. Returns what the capture read.
std::vector<RtpPacket> SendAndCapture(CQmSipClient &client, RtpCapture &rtp, int count)
{
    auto first = Block(0x10);
    EXPECT_TRUE(testsupport::WaitFor([&] { return client.SendAudioData(first.data(), 320) == 0; }, seconds(2)));
    for (int i = 1; i < count; i++) {
        auto b = Block((char)(0x10 + i));
        // An empty block sends nothing and leaves the timestamp.
        EXPECT_EQ(-1, client.SendAudioData(b.data(), 0));
        EXPECT_EQ(0, client.SendAudioData(b.data(), (int)b.size()));
    }
    return rtp.Drain(milliseconds(500));
}

} // namespace

TEST(DirectCall, OfferAnswerRtpAndBye)
{
    RtpCapture rtp;
    ASSERT_GT(rtp.port(), 0);
    Sipp peer;
    ASSERT_TRUE(peer.StartCamera("uas_answer.xml", 2, rtp));
    setenv("SSRC", "305419896", 1);   // 0x12345678
    ClientUnderTest c;
    ASSERT_EQ(0, c.initResult);

    for (int call = 0; call < 2; call++) {
        SCOPED_TRACE("call " + std::to_string(call));
        ASSERT_EQ(0, c.Call(peer));
        ASSERT_TRUE(testsupport::WaitFor(
            [&] { return c.log.Count(voiplink::SIP_STATUS_CALL_ANSWERED) == call + 1; }, seconds(10)))
            << peer.Messages();
        std::vector<char> b = Block(1);
        auto packets = SendAndCapture(c.client, rtp, 5);
        ASSERT_EQ(5u, packets.size());
        for (size_t i = 0; i < packets.size(); i++) {
            EXPECT_EQ(2, packets[i].version);
            EXPECT_EQ(0, packets[i].payloadType);
            EXPECT_EQ(320u, packets[i].payload.size());
            EXPECT_EQ(320u * i, packets[i].timestamp);
            EXPECT_EQ(0x12345678u, packets[i].ssrc);
            EXPECT_EQ((uint8_t)(0x10 + i), packets[i].payload[0]);
        }
        EXPECT_EQ(0, c.client.CancelACall());
        EXPECT_EQ(-1, c.client.SendAudioData(b.data(), (int)b.size()));
        EXPECT_EQ(-1, c.client.CancelACall());
        EXPECT_EQ(call + 1, c.log.Count(voiplink::SIP_STATUS_CALL_ANSWERED));
    }
    EXPECT_EQ(0, peer.Wait()) << peer.Messages() << peer.Errors();
    unsetenv("SSRC");
}
