// Input the client refuses, and answers it cannot use: -1 or no RTP, and
// the client stays usable.
#include <gtest/gtest.h>

#include "SipPeer.h"

using namespace std::chrono;
using namespace siptest;
using voiplink::CQmSipClient;

TEST(BadInput, EveryOperationBeforeInitIsRefused)
{
    // Built directly, because ClientUnderTest would call InitClient in its constructor.
    CQmSipClient client(9, testsupport::FreePort(), "", "", "", "", 5060);
    auto b = Block(1);
    EXPECT_EQ(-1, client.MakeACall("cam", "127.0.0.1", 5060));
    EXPECT_EQ(-1, client.CancelACall());
    EXPECT_EQ(-1, client.SendAudioData(b.data(), 320));
    EXPECT_EQ(-1, client.CheckServerLiveness());
    EXPECT_EQ(-1, client.FreeClient());
}

// One client takes all the refused calls and then has to complete a real one, so anything a
// refusal left behind would show in the second half.
TEST(BadInput, RefusedCallsLeaveTheClientUsable)
{
    ClientUnderTest c;
    ASSERT_EQ(0, c.initResult);
    // 300 characters exceed SIP_TEXT_MAX (255), for the callee as well as for the host.
    const std::string longName(300, 'a');
    struct Case {
        const char *name;
        const char *callee;
        const char *host;
        int port;
    } cases[] = {
        {"host that does not resolve", "cam", "no-such-camera.invalid", 5060},
        {"callee too long", longName.c_str(), "127.0.0.1", 5060},
        {"host too long", "cam", longName.c_str(), 5060},
        {"callee with a line break", "cam\r\nX-Evil: 1", "127.0.0.1", 5060},
        {"callee empty", "", "127.0.0.1", 5060},
        {"callee missing", nullptr, "127.0.0.1", 5060},
        {"host missing", "cam", nullptr, 5060},
        {"port 0", "cam", "127.0.0.1", 0},
        {"port too large", "cam", "127.0.0.1", 70000},
        // Resolves, but the INVITE cannot be sent there (a broadcast address).
        {"INVITE not sent", "cam", "255.255.255.255", 5060},
    };
    for (const Case &k : cases)
        EXPECT_EQ(-1, c.client.MakeACall(k.callee, k.host, k.port)) << k.name;
    EXPECT_EQ(-1, c.client.CancelACall()) << "nothing was placed";

    RtpCapture rtp;
    Sipp peer;
    ASSERT_TRUE(peer.StartCamera("uas_answer.xml", 1, rtp));
    ASSERT_EQ(0, c.Call(peer));
    auto b = Block(4);
    // Call can return before the camera has answered, and audio has nowhere to go until then, so
    // the send is repeated until it is accepted.
    EXPECT_TRUE(testsupport::WaitFor([&] { return c.client.SendAudioData(b.data(), 320) == 0; }, seconds(10)));
    EXPECT_EQ(0, c.client.CancelACall());
    EXPECT_EQ(0, peer.Wait()) << peer.Messages() << peer.Errors();
}

TEST(BadInput, AnAnswerWithoutAudioGetsItsAckButNoRtp)
{
    RtpCapture rtp;
    Sipp peer;
    ASSERT_TRUE(peer.StartCamera("uas_answer_no_audio.xml", 1, rtp));
    ClientUnderTest c;
    ASSERT_EQ(0, c.initResult);
    ASSERT_EQ(0, c.Call(peer));
    // Without this wait the check below would prove nothing: sending also fails while a call is
    // still unanswered.
    ASSERT_TRUE(c.log.WaitFor(voiplink::SIP_STATUS_CALL_ANSWERED, seconds(10))) << peer.Messages();
    auto b = Block(5);
    // Tried for 300 ms instead of once, to catch an audio session that would appear shortly after
    // the answered status.
    EXPECT_FALSE(testsupport::WaitFor([&] { return c.client.SendAudioData(b.data(), 320) == 0; },
                                      milliseconds(300)));
    RtpPacket p;
    // A packet sent during those tries would already wait in the socket's buffer, so a short limit
    // is enough.
    EXPECT_FALSE(rtp.Next(&p, milliseconds(100)));
    // The call itself stands until it is ended.
    EXPECT_EQ(0, c.client.CancelACall());
    // Exit code 0 means that sipp saw its one call pass, including the messages its scenario
    // requires.
    EXPECT_EQ(0, peer.Wait()) << peer.Messages() << peer.Errors();
}
