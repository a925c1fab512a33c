#include "P2PTestDevice.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <sstream>

#include "TestSupport.h"

namespace p2ptest {

using namespace std::chrono_literals;

namespace {

std::string RandomKey()
{
    std::random_device rd;
    static const char digits[] = "0123456789abcdef";
    std::string key;
    for (int i = 0; i < 64; i++)
        key += digits[rd() % 16];
    return key;
}

std::string Spec(const DeviceSpec &d)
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
        std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
        send(fd, request.data(), request.size(), MSG_NOSIGNAL);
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
    if (answer.compare(0, 12, "HTTP/1.1 200") != 0 || body == std::string::npos)
        return "";
    return answer.substr(body + 4);
}

P2PTestDevice::P2PTestDevice() = default;

P2PTestDevice::~P2PTestDevice()
{
    Stop();
}

std::string P2PTestDevice::Program()
{
    return P2PDEVICE_PROGRAM;
}

bool P2PTestDevice::Start(const std::vector<DeviceSpec> &devices, const std::string &uidKey)
{
    Stop();
    key_ = uidKey.empty() ? RandomKey() : uidKey;
    dir_ = std::make_unique<testsupport::TempDir>("p2pdev");
    child_ = std::make_unique<testsupport::ChildProcess>();
    std::vector<std::string> argv = {Program(), "--uid-key", key_};
    for (const auto &d : devices)
        argv.insert(argv.end(), {"--device", Spec(d)});
    const std::string out = *dir_ / "stdout", err = *dir_ / "stderr";
    // The device is built with the sanitizers too; its exit must not be slowed
    // or failed by the leak check of a killed process.
    if (!child_->Start(argv, {{"ASAN_OPTIONS", "detect_leaks=0"}}, out, err)) {
        error_ = "cannot start " + Program();
        return false;
    }
    bool ready = testsupport::WaitFor(
        [&] {
            std::istringstream in(testsupport::ReadFile(out));
            std::string word;
            bool done = false;
            while (in >> word) {
                if (word == "UDP")
                    in >> udpPort_;
                else if (word == "HTTP")
                    in >> httpPort_;
                else if (word == "READY")
                    done = true;
            }
            return done || !child_->Running();
        },
        20s);
    if (!ready || udpPort_ <= 0 || httpPort_ <= 0) {
        error_ = "the P2P test device did not start: " + Log();
        Stop();
        return false;
    }
    return true;
}

void P2PTestDevice::Stop()
{
    if (child_ && child_->pid() > 0) {
        kill(child_->pid(), SIGCONT);
        child_->Stop(SIGTERM, 5s);
    }
    child_.reset();
    udpPort_ = httpPort_ = 0;
}

bool P2PTestDevice::Kill()
{
    if (!child_ || child_->pid() <= 0)
        return false;
    child_->Stop(SIGKILL, 5s);
    return true;
}

bool P2PTestDevice::Freeze()
{
    return child_ && child_->pid() > 0 && kill(child_->pid(), SIGSTOP) == 0;
}

bool P2PTestDevice::Thaw()
{
    return child_ && child_->pid() > 0 && kill(child_->pid(), SIGCONT) == 0;
}

pid_t P2PTestDevice::pid() const
{
    return child_ ? child_->pid() : -1;
}

std::string P2PTestDevice::Log() const
{
    if (!dir_)
        return "";
    return testsupport::ReadFile(*dir_ / "stdout") + testsupport::ReadFile(*dir_ / "stderr");
}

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
    if (type)
        path += "&type=" + std::to_string(type);
    return Get(path) == "OK\n";
}

DeviceStats P2PTestDevice::Stats(const std::string &uid) const
{
    DeviceStats s;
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
            std::istringstream list(v);
            std::string t;
            while (std::getline(list, t, ','))
                s.ioctrls.push_back(unsigned(strtoul(t.c_str(), nullptr, 10)));
        }
    }
    return s;
}

} // namespace p2ptest
