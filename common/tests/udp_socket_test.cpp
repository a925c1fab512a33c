// The protocol's UDP socket on loopback: waiting, lengths, senders, binding,
// refusals; and the neighbour lookup where no neighbour exists.
#include "CUdpSocket.h"
#include "TestSupport.h"
#include "UdpRecv.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Binds s to a port that was free a moment ago; the port, or -1.
int BindFree(CUdpSocket &s)
{
    for (int i = 0; i < 20; i++) {
        int port = testsupport::FreePort();
        if (port > 0 && s.Bind(port) == 0)
            return port;
    }
    return -1;
}

class UdpSocketPair : public ::testing::Test {
protected:
    void SetUp() override
    {
        receiverPort = BindFree(receiver);
        senderPort = BindFree(sender);
        ASSERT_GT(receiverPort, 0);
        ASSERT_GT(senderPort, 0);
    }

    CUdpSocket receiver, sender;
    int receiverPort = -1, senderPort = -1;
};

TEST_F(UdpSocketPair, RecvWithNothingPendingReturnsZeroAfterAbout50ms)
{
    char buf[64];
    auto start = Clock::now();
    EXPECT_EQ(receiver.RecvFrom(buf, sizeof buf, nullptr, nullptr), 0);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    EXPECT_GE(ms, 45);
    EXPECT_LT(ms, 500);
}

TEST_F(UdpSocketPair, DatagramArrivesWithSenderAddressAndPort)
{
    ASSERT_EQ(sender.SendTo("127.0.0.1", receiverPort, "hello", 5), 0);
    char buf[64] = {0};
    char from[32];
    memset(from, 'x', sizeof from);
    int port = -1;
    ASSERT_EQ(RecvWithin(receiver, buf, sizeof buf, from, &port), 5);
    EXPECT_EQ(std::string(buf, 5), "hello");
    EXPECT_STREQ(from, "127.0.0.1");
    EXPECT_EQ(port, senderPort);
}

TEST_F(UdpSocketPair, HostNameIsResolved)
{
    ASSERT_EQ(sender.SendTo("localhost", receiverPort, "named", 5), 0);
    char buf[64] = {0};
    char from[32] = {0};
    ASSERT_EQ(RecvWithin(receiver, buf, sizeof buf, from, nullptr), 5);
    EXPECT_EQ(std::string(buf, 5), "named");
    EXPECT_EQ(std::string(from).rfind("127.", 0), 0u) << from;
}

// A datagram longer than the buffer is an error and is dropped; one that fits
// exactly is whole. The next datagram after a dropped one is unharmed.
TEST_F(UdpSocketPair, LengthAgainstBufferSize)
{
    struct Case {
        int length;
        int bufferSize;
        int expected;
    } cases[] = {
        {1, 1, 1},
        {50, 50, 50},
        {51, 50, -1},
        {100, 50, -1},
        {4096, 4095, -1},
        {4095, 4095, 4095},
        {65000, 65000, 65000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("length " + std::to_string(c.length) + " buffer " + std::to_string(c.bufferSize));
        std::vector<char> data(c.length), buf(c.bufferSize + 16, 0);
        for (int i = 0; i < c.length; i++)
            data[i] = (char)('a' + i % 26);
        ASSERT_EQ(sender.SendTo("127.0.0.1", receiverPort, data.data(), c.length), 0);
        int n = RecvWithin(receiver, buf.data(), c.bufferSize, nullptr, nullptr);
        EXPECT_EQ(n, c.expected);
        if (n > 0)
            EXPECT_EQ(memcmp(buf.data(), data.data(), n), 0);
        // Whatever happened, that datagram is gone and the next one is whole.
        ASSERT_EQ(sender.SendTo("127.0.0.1", receiverPort, "next", 4), 0);
        char small[8] = {0};
        EXPECT_EQ(RecvWithin(receiver, small, sizeof small, nullptr, nullptr), 4);
        EXPECT_EQ(std::string(small, 4), "next");
    }
}

TEST(UdpSocket, TakenPortFailsAndTheNextPortOnTheSameObjectBinds)
{
    for (int attempt = 0; attempt < 20; attempt++) {
        int port = testsupport::FreePort();
        ASSERT_GT(port, 0);
        if (port >= 65535)
            continue;
        CUdpSocket holder, next;
        if (holder.Bind(port) != 0)
            continue;
        // The system grants no reuse of a held port: callers rely on that to
        // step on to the next one.
        EXPECT_EQ(next.Bind(port), -1);
        EXPECT_EQ(next.IsOpened(), 0);
        EXPECT_EQ(next.RecvFrom(nullptr, 0, nullptr, nullptr), -1) << "no socket after a failed bind";
        if (next.Bind(port + 1) != 0)
            continue; // someone else holds port + 1; pick again
        EXPECT_EQ(next.IsOpened(), 1);
        ASSERT_EQ(holder.SendTo("127.0.0.1", port + 1, "up", 2), 0);
        char buf[8];
        EXPECT_EQ(RecvWithin(next, buf, sizeof buf, nullptr, nullptr), 2);
        return;
    }
    FAIL() << "found no free pair of neighbouring ports";
}

// Every operation that needs a socket refuses without one: before a Bind, and
// after a Close (which keeps the opened flag).
TEST(UdpSocket, WithoutSocketOperationsReturnMinusOne)
{
    CUdpSocket never;
    CUdpSocket closed;
    ASSERT_GT(BindFree(closed), 0);
    EXPECT_EQ(closed.Close(), 0);
    EXPECT_EQ(closed.IsOpened(), 1);
    EXPECT_EQ(closed.Close(), 0);

    for (CUdpSocket *s : {&never, &closed}) {
        char buf[16];
        EXPECT_EQ(s->RecvFrom(buf, sizeof buf, nullptr, nullptr), -1);
        EXPECT_EQ(s->SendTo("127.0.0.1", 9, "x", 1), -1);
        EXPECT_EQ(s->EnableBroadcast(), -1);
        EXPECT_EQ(s->JoinMulticastGroup("234.5.6.7"), -1);
    }
    EXPECT_EQ(CUdpSocket::InitWinsock(), 0);
    EXPECT_EQ(CUdpSocket::CleanupWinsock(), 0);
}

TEST_F(UdpSocketPair, BadArgumentsAreRefused)
{
    char buf[16];
    EXPECT_EQ(sender.SendTo("127.0.0.1", 70000, "x", 1), -1);
    EXPECT_EQ(sender.SendTo("127.0.0.1", -1, "x", 1), -1);
    EXPECT_EQ(sender.SendTo("127.0.0.1", receiverPort, nullptr, 4), -1);
    EXPECT_EQ(sender.SendTo("127.0.0.1", receiverPort, "x", -1), -1);
    EXPECT_EQ(sender.JoinMulticastGroup("not-a-group"), -1);
    EXPECT_EQ(sender.JoinMulticastGroup(nullptr), -1);
    EXPECT_EQ(receiver.RecvFrom(nullptr, 16, nullptr, nullptr), -1);
    EXPECT_EQ(receiver.RecvFrom(buf, -1, nullptr, nullptr), -1);
    CUdpSocket s;
    EXPECT_EQ(s.Bind(-1), -1);
    EXPECT_EQ(s.Bind(65536), -1);
}

// The kernel refuses a broadcast send (EACCES) before anything leaves, so this
// runs outside a namespace; delivery with the option set is tested in one.
TEST_F(UdpSocketPair, BroadcastWithoutEnableBroadcastIsRefused)
{
    for (const char *addr : {(const char *)nullptr, "", "255.255.255.255"}) {
        SCOPED_TRACE(addr ? addr : "NULL");
        EXPECT_EQ(sender.SendTo(addr, receiverPort, "b", 1), -1);
    }
}

// Descriptor 0 is a socket like any other when standard input is closed.
TEST(UdpSocket, DescriptorZeroIsARealSocket)
{
    int savedStdin = dup(0);
    ASSERT_GE(savedStdin, 0);
    close(0);
    {
        CUdpSocket s, peer;
        int port = BindFree(s);
        int peerPort = BindFree(peer);
        bool gotZero = fcntl(0, F_GETFD) != -1;
        if (port > 0 && peerPort > 0) {
            EXPECT_TRUE(gotZero) << "the first socket should have taken descriptor 0";
            EXPECT_EQ(peer.SendTo("127.0.0.1", port, "zero", 4), 0);
            char buf[8] = {0};
            EXPECT_EQ(RecvWithin(s, buf, sizeof buf, nullptr, nullptr), 4);
            EXPECT_EQ(s.SendTo("127.0.0.1", peerPort, "back", 4), 0);
            EXPECT_EQ(RecvWithin(peer, buf, sizeof buf, nullptr, nullptr), 4);
            EXPECT_EQ(s.Close(), 0);
            EXPECT_EQ(fcntl(0, F_GETFD), -1) << "Close must close descriptor 0 too";
        } else {
            ADD_FAILURE() << "could not bind";
        }
    }
    ASSERT_EQ(dup2(savedStdin, 0), 0);
    close(savedStdin);
}

// A socket bound to every address answers each sender from the address that
// sender asked on (peers tell servers apart by it), following the sender's
// latest request; a send to anyone else leaves from the address the system
// picks. Loopback holds all of 127/8, so three addresses stand for three
// servers on one machine.
TEST(UdpSocket, RepliesLeaveFromTheAddressTheSenderAsked)
{
    CUdpSocket server, a, b, third;
    int serverPort = BindFree(server);
    int thirdPort = BindFree(third);
    ASSERT_GT(serverPort, 0);
    ASSERT_GT(BindFree(a), 0);
    ASSERT_GT(BindFree(b), 0);
    ASSERT_GT(thirdPort, 0);

    // Receives the request on the server; the sender's address and port.
    auto receiveAsk = [&](std::string *from, int *fromPort) {
        char buf[16], text[32] = {0};
        int n = RecvWithin(server, buf, sizeof buf, text, fromPort);
        *from = text;
        return n;
    };
    // The source address of the next datagram c receives; empty when none came.
    auto replySource = [](CUdpSocket &c) {
        char buf[16], from[32] = {0};
        return RecvWithin(c, buf, sizeof buf, from, nullptr) > 0 ? std::string(from) : std::string();
    };

    struct Case {
        CUdpSocket *client;
        const char *asked;
    } cases[] = {
        {&a, "127.0.0.1"}, {&a, "127.0.0.2"}, {&b, "127.0.0.3"}, {&b, "127.0.0.1"}, {&a, "127.0.0.2"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.client == &a ? "a" : "b") + " asked on " + c.asked);
        ASSERT_EQ(c.client->SendTo(c.asked, serverPort, "ask", 3), 0);
        std::string from;
        int fromPort = 0;
        ASSERT_EQ(receiveAsk(&from, &fromPort), 3);
        ASSERT_EQ(server.SendTo(from.c_str(), fromPort, "answer", 6), 0);
        EXPECT_EQ(replySource(*c.client), c.asked);
    }

    // Each sender keeps its own address, also for sends that answer nothing
    // (a server's own notices) and for a destination given by name.
    ASSERT_EQ(a.SendTo("127.0.0.2", serverPort, "ask", 3), 0);
    ASSERT_EQ(b.SendTo("127.0.0.3", serverPort, "ask", 3), 0);
    std::string fromA, fromB;
    int portA = 0, portB = 0;
    ASSERT_EQ(receiveAsk(&fromA, &portA), 3);
    ASSERT_EQ(receiveAsk(&fromB, &portB), 3);
    ASSERT_EQ(server.SendTo(fromB.c_str(), portB, "notice", 6), 0);
    ASSERT_EQ(server.SendTo("localhost", portA, "notice", 6), 0);
    ASSERT_EQ(server.SendTo(fromA.c_str(), portA, "notice", 6), 0);
    EXPECT_EQ(replySource(b), "127.0.0.3");
    EXPECT_EQ(replySource(a), "127.0.0.2");
    EXPECT_EQ(replySource(a), "127.0.0.2");

    // Nobody asked from this port: the system's choice, as before.
    ASSERT_EQ(server.SendTo("127.0.0.1", thirdPort, "hello", 5), 0);
    EXPECT_EQ(replySource(third), "127.0.0.1");

    // A new Bind forgets what the old socket heard.
    ASSERT_GT(BindFree(server), 0);
    ASSERT_EQ(server.SendTo(fromA.c_str(), portA, "fresh", 5), 0);
    EXPECT_EQ(replySource(a), "127.0.0.1");
}

// Addresses that can have no neighbour entry leave the output as it was; none
// of these makes anything leave the machine.
TEST(GetMacAddr, NoNeighbourEntryLeavesOutputUnchanged)
{
    for (const char *addr : {"127.0.0.1", "127.0.0.53", "0.0.0.0", "255.255.255.255", "234.5.6.7",
                             "not an address", "", "300.1.1.1"}) {
        SCOPED_TRACE(addr);
        char mac[256];
        strcpy(mac, "untouched");
        EXPECT_EQ(GetMacAddr(mac, addr), 0);
        EXPECT_STREQ(mac, "untouched");
    }
    EXPECT_EQ(GetMacAddr(nullptr, "127.0.0.1"), 0);
    char mac[256] = "untouched";
    EXPECT_EQ(GetMacAddr(mac, nullptr), 0);
    EXPECT_STREQ(mac, "untouched");
}

} // namespace
