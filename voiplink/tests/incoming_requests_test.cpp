// What the client answers when someone else speaks first: a call to it is
// refused 486, a request outside a call or inside ours is answered 200.
#include <gtest/gtest.h>

#include "SipPeer.h"

using namespace std::chrono;
using namespace siptest;
using namespace voiplink;

namespace {

// Reads the port from the client instead of assuming the configured one, since InitClient may have
// moved on to a later free port. Call it only after initResult is checked.
std::string Target(const ClientUnderTest &c) { return "127.0.0.1:" + std::to_string(c.client.GetLocalSipPort()); }

} // namespace

TEST(IncomingRequests, AnInviteIsRefusedBusyAndChangesNothing)
{
    ClientUnderTest c;
    ASSERT_EQ(0, c.initResult);
    Sipp caller;
    ASSERT_TRUE(caller.Start("uac_invite.xml", 1, {}, Target(c), {"-s", "intercom"}));
    EXPECT_EQ(0, caller.Wait()) << caller.Messages() << caller.Errors();
    EXPECT_EQ(1, c.log.Count(SIP_STATUS_CALL_INVITE));
    // The refused INVITE must leave no call behind: with nothing to cancel this gives -1, and the
    // audio block below is turned away for the same reason.
    EXPECT_EQ(-1, c.client.CancelACall());
    auto b = Block(1);
    EXPECT_EQ(-1, c.client.SendAudioData(b.data(), 320));
}

TEST(IncomingRequests, OptionsAndMessageOutsideACallGet200)
{
    ClientUnderTest c;
    ASSERT_EQ(0, c.initResult);
    Sipp peer;
    ASSERT_TRUE(peer.Start("uac_out_of_dialog.xml", 1, {}, Target(c), {"-s", "intercom"}));
    EXPECT_EQ(0, peer.Wait()) << peer.Messages() << peer.Errors();
    EXPECT_EQ(2, c.log.Count(SIP_STATUS_MESSAGE_NEW));
}

TEST(IncomingRequests, InfoAndOptionsInsideTheCallGet200AndAReinvite486)
{
    RtpCapture rtp;
    Sipp peer;
    ASSERT_TRUE(peer.StartCamera("uas_in_dialog.xml", 1, rtp));
    ClientUnderTest c;
    ASSERT_EQ(0, c.initResult);
    ASSERT_EQ(0, c.Call(peer));
    // Waiting for the re-INVITE also covers the INFO and the OPTIONS: their count is checked next
    // without a wait, so the scenario has to send both first.
    ASSERT_TRUE(testsupport::WaitFor([&] { return c.log.Count(SIP_STATUS_CALL_REINVITE) == 1; }, seconds(10)))
        << peer.Messages();
    EXPECT_EQ(2, c.log.Count(SIP_STATUS_CALL_MESSAGE_NEW));
    // The refused re-INVITE leaves the call as it was.
    auto b = Block(2);
    // A result of 0 shows only that the client still counts itself in the call; the capture then
    // proves that a packet really arrived.
    EXPECT_EQ(0, c.client.SendAudioData(b.data(), 320));
    RtpPacket p;
    EXPECT_TRUE(rtp.Next(&p, seconds(2)));
    EXPECT_EQ(0, c.client.CancelACall());
    EXPECT_EQ(0, peer.Wait()) << peer.Messages() << peer.Errors();
}
