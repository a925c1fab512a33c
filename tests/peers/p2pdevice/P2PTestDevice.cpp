/*
 * Runs the device program with one option per camera and learns two ports from its output. The UDP
 * port, together with the HTTP port and the key, is handed to the code under test through
 * environment variables; the HTTP port also serves the test itself for control commands and
 * counters. Those calls share one small HTTP client that returns an empty string on failure, so
 * Start has to succeed before they mean anything.
 */
#include "P2PTestDevice.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <sstream>

#include "PeerHttp.h"

namespace p2ptest {

using namespace std::chrono_literals;

namespace {

// 64 hex digits of four bits each, a key of 256 bits.
std::string RandomKey()
{
    std::random_device rd;
    static const char digits[] = "0123456789abcdef";
    std::string key;
    for (int i = 0; i < 64; i++)
        key += digits[rd() % 16];
    return key;
}

// Builds the comma-separated value of one --device option. Audio, refuse and stall are added only
// when set, so a plain camera's text ends with its fps.
std::string SetupText(const CameraSetup &d)
{
    std::string s = "mac=" + d.mac + ",uid=" + d.uid + ",user=" + d.user + ",password=" + d.password +
                    ",video=" + peerclips::VideoKindName(d.video) + ":" + d.videoPath + ",fps=" + std::to_string(d.fps);
    if (d.audio != peerclips::AudioKind::None)
        s += std::string(",audio=") + peerclips::AudioKindName(d.audio) + ":" + d.audioPath;
    if (d.refuse)
        s += ",refuse=" + std::to_string(d.refuse);
    if (d.stall)
        s += ",stall=1";
    return s;
}

} // namespace

// Reads until the server closes the connection or stays silent for 3 seconds; the length header is
// not looked at. The limit applies to each wait, not to the whole answer, so a server that keeps
// the connection open costs the caller those 3 seconds.
std::string HttpGetBody(int port, const std::string &path)
{
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return "";
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string answer;
    if (connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0) {
        peerclips::SendAll(fd, "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        char buf[4096];
        for (;;) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 3000) <= 0)
                break;
            ssize_t n = recv(fd, buf, sizeof buf, 0);
            if (n <= 0)
                break;
            answer.append(buf, size_t(n));
        }
    }
    close(fd);
    size_t body = answer.find("\r\n\r\n");
    // The 12 characters compared are exactly "HTTP/1.1 200", so any other status gives an empty
    // result, just like a failed connection.
    if (answer.compare(0, 12, "HTTP/1.1 200") != 0 || body == std::string::npos)
        return "";
    return answer.substr(body + 4);
}

P2PTestDevice::P2PTestDevice() = default;

P2PTestDevice::~P2PTestDevice() = default;

std::string P2PTestDevice::Program()
{
    return P2PDEVICE_PROGRAM;
}

bool P2PTestDevice::Start(const std::vector<CameraSetup> &devices, const std::string &uidKey)
{
    // Kept because UseAsServer has to pass on the same key the program was started with.
    key_ = uidKey.empty() ? RandomKey() : uidKey;
    std::vector<std::string> argv = {Program(), "--uid-key", key_};
    for (const auto &d : devices)
        argv.insert(argv.end(), {"--device", SetupText(d)});
    if (!process_.Start(argv, "READY", 20s)) {
        // The earlier process was already stopped by this attempt, so its ports must not stay in
        // use.
        udpPort_ = httpPort_ = 0;
        return false;
    }
    udpPort_ = process_.Number("UDP");
    httpPort_ = process_.Number("HTTP");
    return udpPort_ > 0 && httpPort_ > 0;
}

void P2PTestDevice::Stop()
{
    process_.Stop();
    udpPort_ = httpPort_ = 0;
}

// Sets variables of the whole test process, replacing values already there. Call it after Start,
// and again after a restart, since the ports and a random key change.
void P2PTestDevice::UseAsServer() const
{
    setenv("ORV_P2P_SERVER", ("127.0.0.1:" + std::to_string(udpPort_)).c_str(), 1);
    setenv("ORV_P2P_UID_HOST", "127.0.0.1", 1);
    setenv("ORV_P2P_UID_PORT", std::to_string(httpPort_).c_str(), 1);
    setenv("ORV_P2P_UID_KEY", key_.c_str(), 1);
}

std::string P2PTestDevice::Get(const std::string &path) const
{
    return HttpGetBody(httpPort_, path);
}

bool P2PTestDevice::Control(const std::string &uid, const std::string &what, unsigned type) const
{
    std::string path = "/ctl?uid=" + uid + "&do=" + what;
    // Type 0 stands for no type and is left out of the request.
    if (type)
        path += "&type=" + std::to_string(type);
    // The whole body must match, newline included; a request that failed gives "" and therefore
    // false.
    return Get(path) == "OK\n";
}

DeviceStats P2PTestDevice::Stats(const std::string &uid) const
{
    DeviceStats s;
    // The answer is a list of key=value items split at white space, in any order; unknown keys are
    // ignored. A failed request yields no items and leaves s as constructed.
    std::istringstream in(Get("/stats?uid=" + uid));
    std::string item;
    while (in >> item) {
        size_t eq = item.find('=');
        if (eq == std::string::npos)
            continue;
        std::string k = item.substr(0, eq), v = item.substr(eq + 1);
        if (k == "connects")
            s.connects = atoi(v.c_str());
        else if (k == "sessions")
            s.sessions = atoi(v.c_str());
        else if (k == "channels")
            s.channels = atoi(v.c_str());
        else if (k == "starts")
            s.starts = atoi(v.c_str());
        else if (k == "authfail")
            s.authFailures = atoi(v.c_str());
        else if (k == "video")
            s.video = atol(v.c_str());
        else if (k == "audio")
            s.audio = atol(v.c_str());
        else if (k == "ioctrl") {
            // The value is itself a comma-separated list: "ioctrl=5,9" adds 5 and then 9, and an
            // empty value adds nothing.
            std::istringstream list(v);
            std::string t;
            while (std::getline(list, t, ','))
                s.ioctrls.push_back(unsigned(strtoul(t.c_str(), nullptr, 10)));
        }
    }
    return s;
}

} // namespace p2ptest
