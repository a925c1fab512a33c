// The SIP port: the configured one, else the next free of the 29 after it.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "SipPeer.h"

using namespace siptest;

namespace {

// Holds UDP ports on every address, as another program would.
class HeldPorts {
public:
    ~HeldPorts()
    {
        for (int fd : fds_)
            close(fd);
    }
    bool Hold(int port)
    {
        int fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_ANY);
        a.sin_port = htons((uint16_t)port);
        if (bind(fd, (sockaddr *)&a, sizeof a) != 0) {
            close(fd);
            return false;
        }
        fds_.push_back(fd);
        return true;
    }

private:
    std::vector<int> fds_;
};

// A base port whose 31 ports were free a moment ago, the first count of
// them now held.
int HoldRun(HeldPorts &held, int count)
{
    for (int tries = 0; tries < 50; tries++) {
        int base = testsupport::FreePort();
        if (base <= 0 || base + 31 > 65535)
            continue;
        bool free = true;
        {
            HeldPorts probe;
            for (int p = base; p <= base + 30 && free; p++)
                free = probe.Hold(p);
        }
        bool ok = free;
        for (int p = base; p < base + count && ok; p++)
            ok = held.Hold(p);
        if (ok)
            return base;
    }
    return -1;
}

} // namespace

TEST(PortWalk, TakesTheNextFreePortOrFailsAfterThirty)
{
    struct Case {
        int held;       // ports held from the configured one on
        int init;       // InitClient's result
        int offset;     // the port bound, from the configured one
    } cases[] = {
        {0, 0, 0},
        {1, 0, 1},
        {5, 0, 5},
        {29, 0, 29},
        {30, -1, 0},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE("held " + std::to_string(k.held));
        HeldPorts held;
        int base = HoldRun(held, k.held);
        ASSERT_GT(base, 0);
        voiplink::CQmSipClient client(7, base, "", "", "", "", 5060);
        testing::internal::CaptureStderr();
        int r = client.InitClient(0);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(k.init, r);
        if (k.init == 0) {
            EXPECT_EQ(base + k.offset, client.GetLocalSipPort());
            testing::internal::CaptureStderr();
            EXPECT_EQ(-1, client.InitClient(0)) << "a second InitClient is refused";
            EXPECT_NE(std::string::npos, testing::internal::GetCapturedStderr().find("1111111"));
            EXPECT_EQ(0, client.FreeClient());
        } else {
            EXPECT_NE(std::string::npos, err.find("5555555555")) << err;
            EXPECT_EQ(-1, client.FreeClient());
        }
    }
}

// A program started while the client runs must not keep its port: the SIP
// stack's sockets are not inherited.
TEST(PortWalk, ThePortIsFreeAgainAfterFreeClientWhileAChildRuns)
{
    HeldPorts none;
    int base = HoldRun(none, 0);
    ASSERT_GT(base, 0);
    testsupport::ChildProcess child;
    {
        voiplink::CQmSipClient first(7, base, "", "", "", "", 5060);
        ASSERT_EQ(0, first.InitClient(0));
        ASSERT_EQ(base, first.GetLocalSipPort());
        ASSERT_TRUE(child.Start({"sleep", "30"}));
        EXPECT_EQ(0, first.FreeClient());
    }
    voiplink::CQmSipClient second(8, base, "", "", "", "", 5060);
    ASSERT_EQ(0, second.InitClient(0));
    EXPECT_EQ(base, second.GetLocalSipPort());
    child.Stop();
}
