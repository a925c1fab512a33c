// The frame every export runs in: handles, the last-error codes, and logins
// freed by a failed login or an address change.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <sstream>
#include <thread>

#include "CamkitTestSupport.h"
#include "SdkState.h"
#include "TestSupport.h"

using namespace std::chrono_literals;
using namespace camkittest;

namespace {

// A listening socket on a free loopback port.
int ListenOnLoopback(int backlog, int flags, int *port)
{
    int fd = socket(AF_INET, SOCK_STREAM | flags, 0);
    struct sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, (struct sockaddr *)&addr, sizeof addr);
    listen(fd, backlog);
    socklen_t len = sizeof addr;
    getsockname(fd, (struct sockaddr *)&addr, &len);
    *port = ntohs(addr.sin_port);
    return fd;
}

// A loopback listener with backlog 0 whose queue is full: a further connect
// gets no answer, so the reachability test waits out its 2 s.
class FullListener {
public:
    FullListener()
    {
        listener_ = ListenOnLoopback(0, 0, &port_);
        struct sockaddr_in addr = {};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons((uint16_t)port_);
        for (int i = 0; i < 4; i++) {
            int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            connect(fd, (struct sockaddr *)&addr, sizeof addr);
            fillers_.push_back(fd);
        }
        usleep(100 * 1000);
    }
    ~FullListener()
    {
        for (int fd : fillers_)
            close(fd);
        close(listener_);
    }
    int port() const { return port_; }

private:
    int listener_ = -1;
    int port_ = 0;
    std::vector<int> fillers_;
};

// Loopback ports that answer every HTTP request with an empty 200 page, served
// by one thread (a login needs one request).
class AnsweringPorts {
public:
    explicit AnsweringPorts(int count)
    {
        for (int i = 0; i < count; i++) {
            int port = 0;
            listeners_.push_back(ListenOnLoopback(16, SOCK_NONBLOCK, &port));
            ports_.push_back(port);
        }
        thread_ = std::thread([this] { Serve(); });
    }
    ~AnsweringPorts()
    {
        run_ = false;
        thread_.join();
        for (int fd : listeners_)
            close(fd);
    }
    int port(int i) const { return ports_[i]; }

private:
    void Serve()
    {
        std::map<int, std::string> open;   // accepted connection -> what it sent so far
        while (run_) {
            std::vector<struct pollfd> fds;
            for (int fd : listeners_)
                fds.push_back({fd, POLLIN, 0});
            for (auto &c : open)
                fds.push_back({c.first, POLLIN, 0});
            if (poll(fds.data(), fds.size(), 50) <= 0)
                continue;
            for (const struct pollfd &p : fds) {
                if (!(p.revents & (POLLIN | POLLHUP | POLLERR)))
                    continue;
                if (std::find(listeners_.begin(), listeners_.end(), p.fd) != listeners_.end()) {
                    int c = accept4(p.fd, nullptr, nullptr, SOCK_NONBLOCK);
                    if (c >= 0)
                        open[c];
                    continue;
                }
                char buf[4096];
                ssize_t n = recv(p.fd, buf, sizeof buf, 0);
                std::string &got = open[p.fd];
                if (n > 0)
                    got.append(buf, (size_t)n);
                if (n > 0 && got.find("\r\n\r\n") != std::string::npos) {
                    static const char answer[] = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
                    ssize_t w = send(p.fd, answer, sizeof answer - 1, MSG_NOSIGNAL);
                    (void)w;
                }
                if (n <= 0 || got.find("\r\n\r\n") != std::string::npos) {
                    close(p.fd);
                    open.erase(p.fd);
                }
            }
        }
        for (auto &c : open)
            close(c.first);
    }

    std::vector<int> listeners_;
    std::vector<int> ports_;
    std::atomic<bool> run_{true};
    std::thread thread_;
};

class LoginTableTest : public CameraTest {};

} // namespace

TEST(LoginSequence, HandlesCountFromOneThousandAndAreNeverGivenOutTwice)
{
    fakecgi::FakeCgiCamera a, b, refusing;
    ASSERT_TRUE(a.Start()) << a.error();
    ASSERT_TRUE(b.Start()) << b.error();
    ASSERT_TRUE(refusing.Start()) << refusing.error();
    refusing.SetMode("401\n");
    std::string out;
    ASSERT_EQ(0, testsupport::RunCommand({CAMKIT_LOGIN_SEQUENCE, std::to_string(a.port()), std::to_string(b.port()),
                                          std::to_string(refusing.port()), "admin", "pw"},
                                         &out, 60s))
        << out;
    // (step, result, last-error code): a failed call's code stays through
    // later successes; a failed login uses up its number and frees the
    // camera's earlier login.
    EXPECT_EQ("before-init -1 1\n"
              "login-a 1000 1\n"
              "login-b 1001 1\n"
              "login-a-again 1000 1\n"
              "logout-a 0 1\n"
              "login-a-after-logout 1002 1\n"
              "login-refused -1 3\n"
              "login-after-refused -1 3\n"
              "login-b-again 1004 3\n"
              "logout-old-handle -1 4\n"
              "login-after-restart 1005 4\n",
              out);
}

struct CodeCase {
    const char *name;
    const char *mode;           // the camera's answer to the read
    int result;
    int code;                   // the last-error code after the call (0: none stored)
};

TEST_F(LoginTableTest, ErrorPagesAndStatusesGiveTheirCodes)
{
    const CodeCase cases[] = {
        {"401 page with status 401", "401", -1, 3},
        {"401 page with status 200", "401-200", -1, 3},
        {"404 page with status 404", "404", -1, 12},
        {"404 page with status 200", "404-200", -1, 12},
        {"status 500", "500", -1, 0},
        {"closed in mid-answer", "cut", -1, 0},
        {"answer in three pieces", "slow", 0, 0},
    };
    ASSERT_TRUE(Start());
    for (const CodeCase &c : cases) {
        SCOPED_TRACE(c.name);
        camkit::SetLastError(0);
        camera_.SetMode(std::string(c.mode) + " paratest=httpport\n");
        PortConfig ports = {-7, -7, -7, -7};
        EXPECT_EQ(c.result, Qm_Ipc_GetPortInfo(handle_, &ports));
        EXPECT_EQ(c.code, Qm_Sdk_GetLastError());
        if (c.result == 0) {
            // Every piece of the answer was read, not only the first.
            EXPECT_EQ(camera_.port(), ports.httpPort);
            EXPECT_EQ(554, ports.mainRtspPort);
        } else {
            EXPECT_EQ(-7, ports.httpPort) << "a failed read leaves the record";
        }
    }
}

TEST_F(LoginTableTest, CallsBeforeInitOrWithoutALoginFail)
{
    PortConfig ports = {};
    EXPECT_EQ(-1, Qm_Ipc_GetPortInfo(1000, &ports));
    EXPECT_EQ(1, Qm_Sdk_GetLastError());
    Qm_Sdk_Destroy();   // before Qm_Sdk_Init: nothing to do
    ASSERT_TRUE(Start());
    for (int handle : {0, 999, -1, handle_ + 1}) {
        SCOPED_TRACE(handle);
        camkit::SetLastError(0);
        EXPECT_EQ(-1, Qm_Ipc_GetPortInfo(handle, &ports));
        EXPECT_EQ(4, Qm_Sdk_GetLastError());
    }
    // The yes/no tests fail with 0, and still leave the code.
    camkit::SetLastError(0);
    EXPECT_EQ(0, Qm_Ipc_HasSDInterface(4711));
    EXPECT_EQ(4, Qm_Sdk_GetLastError());
    EXPECT_EQ(-1, QM_Ipc_HasHighFrameInterface(4711));
    // A missing record fails without a code.
    camkit::SetLastError(0);
    EXPECT_EQ(-1, Qm_Ipc_GetPortInfo(handle_, nullptr));
    EXPECT_EQ(0, Qm_Sdk_GetLastError());
    EXPECT_EQ(-1, Qm_Ipc_Login(nullptr, "127.0.0.1", camera_.port(), "admin", "pw", 0));
    EXPECT_EQ(0, Qm_Sdk_GetLastError());
}

TEST_F(LoginTableTest, UnreachableCameraGivesCodeFiveAfterTheTwoSecondTest)
{
    ASSERT_TRUE(Start());
    FullListener full;
    camera_.ClearLog();
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(-1, Qm_Ipc_Login("gone", "127.0.0.1", full.port(), "admin", "pw", 0));
    auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(5, Qm_Sdk_GetLastError());
    EXPECT_GE(waited, 1800ms);
    EXPECT_LT(waited, 10s);
    // A closed port is refused at once, with the same code.
    camkit::SetLastError(0);
    int closed = testsupport::FreePort();
    EXPECT_EQ(-1, Qm_Ipc_Login("off", "127.0.0.1", closed, "admin", "pw", 0));
    EXPECT_EQ(5, Qm_Sdk_GetLastError());
    EXPECT_TRUE(camera_.RequestLines().empty());
    // The real camera's login is untouched.
    PortConfig ports = {};
    EXPECT_EQ(0, Qm_Ipc_GetPortInfo(handle_, &ports));
}

TEST_F(LoginTableTest, AFailedReloginFreesTheWholeSlot)
{
    ASSERT_TRUE(Start());
    int old = handle_;
    camera_.SetMode("401\n");
    EXPECT_EQ(-1, Qm_Ipc_Login("cam", "127.0.0.1", camera_.port(), "admin", "pw", 0));
    EXPECT_EQ(3, Qm_Sdk_GetLastError());
    camera_.SetMode("");
    camkit::SetLastError(0);
    PortConfig ports = {};
    EXPECT_EQ(-1, Qm_Ipc_GetPortInfo(old, &ports));
    EXPECT_EQ(4, Qm_Sdk_GetLastError());
    int again = Qm_Ipc_Login("cam", "127.0.0.1", camera_.port(), "admin", "pw", 0);
    EXPECT_GT(again, old);
    EXPECT_EQ(0, Qm_Ipc_GetPortInfo(again, &ports));
}

TEST_F(LoginTableTest, AddressChangeEndsTheLoginAndTheNextLoginGetsANewHandle)
{
    ASSERT_TRUE(Start());
    NetworkConfig net = {};
    ASSERT_EQ(0, Qm_Ipc_GetNetwork(handle_, &net));
    // The same static address keeps the login.
    EXPECT_EQ(0, Qm_Ipc_SetNetwork(handle_, &net));
    PortConfig ports = {};
    EXPECT_EQ(0, Qm_Ipc_GetPortInfo(handle_, &ports));
    // DHCP ends it, whatever the camera answered.
    camera_.SetMode("500 dhcpenable=1\n");
    net.dhcp = 1;
    EXPECT_EQ(0, Qm_Ipc_SetNetwork(handle_, &net));
    camera_.SetMode("");
    camkit::SetLastError(0);
    EXPECT_EQ(-1, Qm_Ipc_GetPortInfo(handle_, &ports));
    EXPECT_EQ(4, Qm_Sdk_GetLastError());
    // The slot went whole: a login to the same address is a new login, never
    // the cleared slot's handle 0.
    int again = Qm_Ipc_Login("cam", "127.0.0.1", camera_.port(), "admin", "pw", 0);
    EXPECT_GT(again, handle_);
    // A static address of another camera ends it too; a failed write with a
    // static address keeps it.
    camera_.SetMode("500 dhcpenable=0\n");
    net.dhcp = 0;
    snprintf(net.ip, sizeof net.ip, "127.0.0.9");
    EXPECT_EQ(-1, Qm_Ipc_SetNetwork(again, &net));
    EXPECT_EQ(0, Qm_Ipc_GetPortInfo(again, &ports));
    camera_.SetMode("");
    EXPECT_EQ(0, Qm_Ipc_SetNetwork(again, &net));
    EXPECT_EQ(-1, Qm_Ipc_GetPortInfo(again, &ports));
    EXPECT_EQ("127.0.0.9", camera_.Value("netip"));
}

TEST(LoginTableFull, TheFiveHundredAndFirstCameraIsRefusedWithoutACode)
{
    AnsweringPorts ports(camkit::kSlotCount + 1);
    ASSERT_EQ(0, Qm_Sdk_Init());
    int first = Qm_Ipc_Login("cam", "127.0.0.1", ports.port(0), "u", "p", 0);
    ASSERT_GE(first, 1000);
    for (int i = 1; i < camkit::kSlotCount; i++)
        ASSERT_EQ(first + i, Qm_Ipc_Login("cam", "127.0.0.1", ports.port(i), "u", "p", 0)) << i;
    camkit::SetLastError(0);
    EXPECT_EQ(-1, Qm_Ipc_Login("cam", "127.0.0.1", ports.port(camkit::kSlotCount), "u", "p", 0));
    EXPECT_EQ(0, Qm_Sdk_GetLastError());
    // A camera already in the table still logs in again.
    EXPECT_EQ(first + 7, Qm_Ipc_Login("again", "127.0.0.1", ports.port(7), "u", "p", 0));
    Qm_Sdk_Destroy();
}

TEST_F(LoginTableTest, LoginsLogoutsAndCallsOnManyThreadsKeepTheTableWhole)
{
    ASSERT_TRUE(Start());
    fakecgi::FakeCgiCamera other;
    ASSERT_TRUE(other.Start()) << other.error();
    std::atomic<int> current{handle_};
    std::atomic<bool> stop{false};
    std::atomic<int> oddResults{0};
    // Logs the camera out and in again; the handle changes each time.
    std::thread relogin([&] {
        for (int i = 0; i < 15; i++) {
            Qm_Ipc_Logout(current.load());
            int h = Qm_Ipc_Login("cam", "127.0.0.1", camera_.port(), "admin", "pw", 0);
            if (h < 1000)
                oddResults++;
            current = h;
        }
        stop = true;
    });
    // Reads through whatever handle is current: a read either works or finds no login.
    std::thread reader([&] {
        while (!stop) {
            PortConfig ports = {};
            if (Qm_Ipc_GetPortInfo(current.load(), &ports) == 0 && ports.httpPort != camera_.port())
                oddResults++;
        }
    });
    // Another camera whose login an address change ends again and again.
    std::thread moving([&] {
        while (!stop) {
            int h = Qm_Ipc_Login("other", "127.0.0.1", other.port(), "admin", "pw", 0);
            NetworkConfig net = {};
            net.dhcp = 1;
            if (h < 1000 || Qm_Ipc_SetNetwork(h, &net) != 0)
                oddResults++;
        }
    });
    relogin.join();
    reader.join();
    moving.join();
    EXPECT_EQ(0, oddResults.load());
    PortConfig ports = {};
    EXPECT_EQ(0, Qm_Ipc_GetPortInfo(current.load(), &ports));
}
