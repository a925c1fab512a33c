// What needs a network of the test's own: multicast discovery, broadcast,
// a reply whose local address goes away, name resolution that fails, and a real neighbour's hardware address. Each
// runs in a forked child inside a namespace the test makes (root only).
#include "CUdpSocket.h"
#include "NetNamespace.h"
#include "TestSupport.h"
#include "UdpRecv.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <string>

namespace {

#define SKIP_UNLESS_ROOT()                                                                       \
    do {                                                                                         \
        if (!testsupport::IsRoot())                                                              \
            GTEST_SKIP() << "needs root to make a network namespace (ip netns add)";             \
    } while (0)

// Child-side check: prints what failed and gives the exit code.
#define CHILD_CHECK(cond, code)                                                                  \
    do {                                                                                         \
        if (!(cond)) {                                                                           \
            fprintf(stderr, "child check failed: %s (line %d)\n", #cond, __LINE__);              \
            return code;                                                                         \
        }                                                                                        \
    } while (0)

// The discovery path: a socket on port 2013 that joined 234.5.6.7 receives a
// "Probe" that socat sends to the group; without the join it receives nothing.
TEST(UdpNamespace, JoinedSocketReceivesProbeSentToTheGroup)
{
    SKIP_UNLESS_ROOT();
    NetNamespace ns;
    ASSERT_TRUE(ns.ok()) << "ip netns add " << ns.name();
    ASSERT_EQ(ns.Ip({"route", "add", "224.0.0.0/4", "dev", "lo", "src", "127.0.0.1"}), 0);
    testsupport::TempDir dir("mcast");
    ASSERT_TRUE(testsupport::WriteFile(dir / "probe", "Probe"));
    const std::string probeFile = dir / "probe";

    int rc = ns.Run([&]() -> int {
        auto sendProbe = [&] {
            return testsupport::RunCommand(
                {"socat", "-u", "OPEN:" + probeFile + ",rdonly", "UDP4-DATAGRAM:234.5.6.7:2013"}, nullptr,
                std::chrono::seconds(10));
        };
        CUdpSocket s;
        CHILD_CHECK(s.Bind(2013) == 0, 2);
        char buf[64] = {0};
        char from[32] = {0};
        int port = 0;
        CHILD_CHECK(sendProbe() == 0, 3);
        CHILD_CHECK(RecvWithin(s, buf, sizeof buf, from, &port, std::chrono::milliseconds(300)) == 0, 4);

        CHILD_CHECK(s.JoinMulticastGroup("234.5.6.7") == 0, 5);
        CHILD_CHECK(sendProbe() == 0, 6);
        int n = RecvWithin(s, buf, sizeof buf, from, &port, std::chrono::milliseconds(3000));
        CHILD_CHECK(n == 5, 7);
        CHILD_CHECK(memcmp(buf, "Probe", 5) == 0, 8);
        CHILD_CHECK(strcmp(from, "127.0.0.1") == 0, 9);
        CHILD_CHECK(port > 0, 10);
        return 0;
    });
    EXPECT_EQ(rc, 0) << "child exit code (see the check it printed)";
}

// With the option set, NULL and "" both reach 255.255.255.255; the namespace's
// only route is through loopback.
TEST(UdpNamespace, EnabledBroadcastIsDelivered)
{
    SKIP_UNLESS_ROOT();
    NetNamespace ns;
    ASSERT_TRUE(ns.ok());
    ASSERT_EQ(ns.Ip({"route", "add", "default", "dev", "lo"}), 0);

    int rc = ns.Run([&]() -> int {
        CUdpSocket receiver, sender;
        CHILD_CHECK(receiver.Bind(4100) == 0, 2);
        CHILD_CHECK(sender.Bind(4101) == 0, 3);
        CHILD_CHECK(sender.SendTo("", 4100, "refused", 7) == -1, 4);
        CHILD_CHECK(sender.EnableBroadcast() == 0, 5);
        CHILD_CHECK(sender.SendTo("", 4100, "empty", 5) == 0, 6);
        CHILD_CHECK(sender.SendTo(nullptr, 4100, "null!", 5) == 0, 7);
        char buf[16] = {0};
        int port = 0;
        CHILD_CHECK(RecvWithin(receiver, buf, sizeof buf, nullptr, &port, std::chrono::seconds(2)) == 5, 8);
        CHILD_CHECK(memcmp(buf, "empty", 5) == 0 && port == 4101, 9);
        CHILD_CHECK(RecvWithin(receiver, buf, sizeof buf, nullptr, &port, std::chrono::seconds(2)) == 5, 10);
        CHILD_CHECK(memcmp(buf, "null!", 5) == 0, 11);
        return 0;
    });
    EXPECT_EQ(rc, 0);
}

// A reply keeps to the address the sender asked on only while the machine
// holds it: once the address is gone the reply still goes out, from the
// address the system picks. The sender is a plain socket on 127.0.0.1 (one on
// every address would itself send from the added address).
TEST(UdpNamespace, ReplyOutlivesTheAddressItWasAskedOn)
{
    SKIP_UNLESS_ROOT();
    NetNamespace ns;
    ASSERT_TRUE(ns.ok());
    ASSERT_EQ(ns.Ip({"addr", "add", "10.77.9.1/32", "dev", "lo"}), 0);

    int rc = ns.Run([&]() -> int {
        CUdpSocket server;
        CHILD_CHECK(server.Bind(4300) == 0, 2);
        int client = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        struct sockaddr_in at = {};
        at.sin_family = AF_INET;
        at.sin_port = htons(4301);
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        CHILD_CHECK(client >= 0 && bind(client, (struct sockaddr *)&at, sizeof at) == 0, 3);
        struct timeval wait = {2, 0};
        setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        // The source of the next datagram the client gets; empty when none came.
        auto replySource = [&] {
            char buf[16];
            struct sockaddr_in from = {};
            socklen_t len = sizeof from;
            char text[INET_ADDRSTRLEN] = {0};
            if (recvfrom(client, buf, sizeof buf, 0, (struct sockaddr *)&from, &len) > 0)
                inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
            return std::string(text);
        };

        at.sin_port = htons(4300);
        at.sin_addr.s_addr = inet_addr("10.77.9.1");
        CHILD_CHECK(sendto(client, "ask", 3, 0, (struct sockaddr *)&at, sizeof at) == 3, 4);
        char buf[16] = {0}, from[32] = {0};
        int port = 0;
        CHILD_CHECK(RecvWithin(server, buf, sizeof buf, from, &port, std::chrono::seconds(2)) == 3, 5);
        CHILD_CHECK(strcmp(from, "127.0.0.1") == 0 && port == 4301, 6);
        CHILD_CHECK(server.SendTo(from, port, "answer", 6) == 0, 7);
        CHILD_CHECK(replySource() == "10.77.9.1", 8);

        CHILD_CHECK(testsupport::RunCommand({"ip", "addr", "del", "10.77.9.1/32", "dev", "lo"}, nullptr,
                                            std::chrono::seconds(10)) == 0, 9);
        for (int i = 0; i < 2; i++) {
            CHILD_CHECK(server.SendTo(from, port, "notice", 6) == 0, 10);
            CHILD_CHECK(replySource() == "127.0.0.1", 11);
        }
        close(client);
        return 0;
    });
    EXPECT_EQ(rc, 0);
}

// A name that does not resolve gives -1. The lookup runs where only loopback
// exists, so no query leaves the machine.
TEST(UdpNamespace, UnresolvableNameGivesMinusOne)
{
    SKIP_UNLESS_ROOT();
    NetNamespace ns;
    ASSERT_TRUE(ns.ok());

    int rc = ns.Run([&]() -> int {
        CUdpSocket s;
        CHILD_CHECK(s.Bind(4200) == 0, 2);
        CHILD_CHECK(s.SendTo("no-such-host.invalid", 4200, "x", 1) == -1, 3);
        // A dotted address is taken as it stands, without a lookup.
        CHILD_CHECK(s.SendTo("127.0.0.1", 4200, "x", 1) == 0, 4);
        char buf[4];
        CHILD_CHECK(RecvWithin(s, buf, sizeof buf, nullptr, nullptr, std::chrono::seconds(2)) == 1, 5);
        return 0;
    });
    EXPECT_EQ(rc, 0);
}

// Two namespaces joined by a veth pair: the lookup from one side gives the
// other side's hardware address; an address nobody holds leaves the output.
TEST(UdpNamespace, NeighbourMacAddressIsRead)
{
    SKIP_UNLESS_ROOT();
    NetNamespace a, b;
    ASSERT_TRUE(a.ok() && b.ok());
    std::string suffix = std::to_string(getpid());  // names are checked inside each namespace
    std::string va = "cva" + suffix, vb = "cvb" + suffix;
    ASSERT_EQ(testsupport::RunCommand({"ip", "link", "add", va, "netns", a.name(), "type", "veth", "peer", "name",
                                       vb, "netns", b.name()}),
              0);
    ASSERT_EQ(a.Ip({"addr", "add", "10.77.0.1/24", "dev", va}), 0);
    ASSERT_EQ(b.Ip({"addr", "add", "10.77.0.2/24", "dev", vb}), 0);
    ASSERT_EQ(a.Ip({"link", "set", va, "up"}), 0);
    ASSERT_EQ(b.Ip({"link", "set", vb, "up"}), 0);

    std::string out;
    ASSERT_EQ(b.Ip({"-o", "link", "show", vb}, &out), 0);
    size_t at = out.find("link/ether ");
    ASSERT_NE(at, std::string::npos) << out;
    std::string expected = out.substr(at + 11, 17);

    int rc = a.Run([&]() -> int {
        char mac[256] = "untouched";
        CHILD_CHECK(GetMacAddr(mac, "10.77.0.2") == 0, 2);
        if (expected != mac) {
            fprintf(stderr, "got %s, expected %s\n", mac, expected.c_str());
            return 3;
        }
        char none[256] = "untouched";
        CHILD_CHECK(GetMacAddr(none, "10.77.0.9") == 0, 4);
        CHILD_CHECK(strcmp(none, "untouched") == 0, 5);
        return 0;
    });
    EXPECT_EQ(rc, 0);
}

} // namespace
