/*
 * Plays the far side of a SIP call and records what the client does. Sipp runs a scenario in a
 * child process, RtpCapture takes the audio on a loopback socket, and ClientUnderTest wires a
 * client to a StatusLog. A capture has to exist before its camera, whose scenario is given the
 * capture's port, and the camera has to be started before the call, since its port is 0 until
 * then. StatusLog guards its list with a mutex, so statuses may arrive on one thread while a test
 * reads them on another.
 */
#include "SipPeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

using namespace std::chrono;

// The library's own tests read its numbered traces: debug output on before the
// first line is written. Other suites that borrow the peers keep their output.
#ifdef VOIPLINK_TEST_TRACES
static const int g_DebugOn = setenv("ORV_DEBUG", "1", 0);
#endif

namespace siptest {

bool WaitUdpPortTaken(int port, milliseconds limit)
{
    return testsupport::WaitFor(
        [port] {
            int fd = socket(AF_INET, SOCK_DGRAM, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            a.sin_port = htons((uint16_t)port);
            // A failed bind means that the port is held. A bind that succeeds is undone at once by
            // the close, so the peer can still take the port.
            bool taken = bind(fd, (sockaddr *)&a, sizeof a) != 0;
            close(fd);
            return taken;
        },
        limit);
}

Sipp::Sipp() : dir_("sipp") {}

Sipp::~Sipp()
{
    if (proc_.Running())
        proc_.Stop(SIGKILL, seconds(5));
}

bool Sipp::Start(const std::string &scenario, int calls, const std::map<std::string, std::string> &vars,
                 const std::string &remote, const std::vector<std::string> &extra)
{
    // Chosen once per object: a second Start runs on the same port.
    if (port_ == 0)
        port_ = testsupport::FreePort();
    std::vector<std::string> argv = {"sipp"};
    if (!remote.empty())
        argv.push_back(remote);
    // sipp ends by itself after the given number of calls (-m), or with an error after 40 seconds,
    // so Wait normally finds an exit code.
    std::vector<std::string> rest = {"-sf", std::string(VOIPLINK_SCENARIOS) + "/" + scenario,
                                     "-i", "127.0.0.1", "-p", std::to_string(port_),
                                     "-mp", std::to_string(testsupport::FreePort()),
                                     "-m", std::to_string(calls), "-nostdin",
                                     "-timeout", "40s", "-timeout_error",
                                     "-trace_msg", "-message_file", dir_ / "messages.log",
                                     "-trace_err", "-error_file", dir_ / "errors.log"};
    argv.insert(argv.end(), rest.begin(), rest.end());
    for (auto &kv : vars) {
        argv.push_back("-set");
        argv.push_back(kv.first);
        argv.push_back(kv.second);
    }
    argv.insert(argv.end(), extra.begin(), extra.end());
    if (!proc_.Start(argv, {}, dir_ / "stdout.log", dir_ / "stderr.log"))
        return false;
    // A UAC starts the call itself, so nobody has to wait for its port. A server scenario counts
    // as ready only when its port is taken; an INVITE sent earlier would find no listener.
    if (!remote.empty())
        return true;
    return WaitUdpPortTaken(port_, seconds(10));
}

bool Sipp::StartCamera(const std::string &scenario, int calls, const RtpCapture &rtp)
{
    return Start(scenario, calls, {{"rtpport", std::to_string(rtp.port())}});
}

int Sipp::Wait(milliseconds limit)
{
    int st = proc_.Wait(limit);
    if (st == -1) {
        proc_.Stop(SIGKILL, seconds(5));
        return -1;
    }
    // Death by a signal becomes 128 plus its number, as in a shell: SIGKILL gives 137, which
    // cannot pass for success.
    return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
}

std::string Sipp::Messages() const { return testsupport::ReadFile(dir_ / "messages.log"); }

std::string Sipp::Errors() const
{
    return testsupport::ReadFile(dir_ / "errors.log") + testsupport::ReadFile(dir_ / "stderr.log");
}

RtpCapture::RtpCapture()
{
    // Another process may take the port between FreePort and bind, hence up to 50 tries. If all
    // fail, fd_ stays -1 and port_ 0.
    for (int i = 0; i < 50 && fd_ < 0; i++) {
        int p = testsupport::FreePort();
        int fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons((uint16_t)p);
        if (bind(fd, (sockaddr *)&a, sizeof a) == 0) {
            fd_ = fd;
            port_ = p;
        } else {
            close(fd);
        }
    }
}

RtpCapture::~RtpCapture()
{
    if (fd_ >= 0)
        close(fd_);
}

bool RtpCapture::Next(RtpPacket *out, milliseconds limit)
{
    // The deadline is fixed once, so skipped datagrams do not prolong the wait.
    auto end = steady_clock::now() + limit;
    for (;;) {
        int left = (int)duration_cast<milliseconds>(end - steady_clock::now()).count();
        if (left < 0)
            return false;
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, left) <= 0)
            return false;
        uint8_t buf[2048];
        ssize_t n = recv(fd_, buf, sizeof buf, 0);
        // The fixed RTP header has 12 bytes; anything shorter, or a failed recv, is passed over.
        if (n < 12)
            continue;
        out->version = buf[0] >> 6;
        out->payloadType = buf[1] & 0x7F;
        out->sequence = (uint16_t)(buf[2] << 8 | buf[3]);
        out->timestamp = (uint32_t)buf[4] << 24 | (uint32_t)buf[5] << 16 | (uint32_t)buf[6] << 8 | buf[7];
        out->ssrc = (uint32_t)buf[8] << 24 | (uint32_t)buf[9] << 16 | (uint32_t)buf[10] << 8 | buf[11];
        // The low four bits count CSRC entries of 4 bytes: a first byte of 0x80 gives a header of
        // 12, 0x82 one of 20. The min below keeps a packet shorter than its claimed header from
        // yielding a range that starts past its end.
        size_t header = 12 + 4 * (buf[0] & 0x0F);
        out->payload.assign(buf + std::min((size_t)n, header), buf + n);
        return true;
    }
}

std::vector<RtpPacket> RtpCapture::Drain(milliseconds quiet)
{
    std::vector<RtpPacket> out;
    RtpPacket p;
    // The quiet time starts anew with each packet, so a steady stream keeps this loop going.
    while (Next(&p, quiet))
        out.push_back(p);
    return out;
}

int StatusLog::Callback(void *user, int status)
{
    StatusLog *log = static_cast<StatusLog *>(user);
    std::lock_guard<std::mutex> lock(log->mutex_);
    log->seen_.push_back(status);
    return 0;
}

std::vector<int> StatusLog::Seen()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return seen_;
}

int StatusLog::Count(int status)
{
    std::lock_guard<std::mutex> lock(mutex_);
    return (int)std::count(seen_.begin(), seen_.end(), status);
}

bool StatusLog::WaitFor(int status, milliseconds limit)
{
    // Looks at the whole history, so a status that arrived before this call counts too.
    return testsupport::WaitFor([&] { return Count(status) > 0; }, limit);
}

static int NextClientId()
{
    static std::atomic<int> id{1000};
    return ++id;
}

ClientUnderTest::ClientUnderTest(int registerFlag, const std::string &server, int serverPort,
                                 const std::string &user, const std::string &password)
    : client(NextClientId(), testsupport::FreePort(), user.c_str(), password.c_str(), user.c_str(), server.c_str(),
             serverPort)
{
    // Set before InitClient so that statuses reported during initialisation reach the log as well.
    client.SetSipStatusCallBack(StatusLog::Callback, &log);
    initResult = client.InitClient(registerFlag);
}

// log is declared after client and therefore destroyed first; FreeClient has to run in this body,
// while log still exists.
ClientUnderTest::~ClientUnderTest() { client.FreeClient(); }

std::vector<char> Block(char fill) { return std::vector<char>(320, fill); }

} // namespace siptest
