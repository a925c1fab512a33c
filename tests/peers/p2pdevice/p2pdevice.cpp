// p2pdevice: the P2P test device. One process plays the P2P server that tells
// where a UID is, one or more P2P cameras on one UDP port, and the UID web
// service with a small control page on one TCP port.
//
//   p2pdevice [--address A] [--udp-port N] [--http-port N] --uid-key HEX64
//             --device mac=M,uid=U,user=N,password=P,video=KIND:PATH[,audio=KIND:PATH]
//                      [,fps=25][,refuse=TYPE][,stall=1]  ...
//
// KIND: h264 h265 mpeg4 mjpeg / mulaw alaw aac (elementary files, see PeerClips.h).
// Once it serves it prints "UDP <port>", "HTTP <port>" and "READY" (ports 0 =
// chosen by the system). SIGTERM ends it; SIGSTOP makes every camera silent.
//
// HTTP on the TCP port:
//   GET /p2p/getuid.asp?MACID=M   the UID service: "UID=<enciphered UID> OK\r\n"
//                                 (the last four characters written as text)
//   GET /lastlookup               the bytes of the last UID request, as received
//   GET /stats?uid=U              "connects=.. sessions=.. channels=.. starts=.. authfail=..
//                                 ioctrl=255,511,.. video=.. audio=.." (frames sent)
//   GET /ctl?uid=U&do=WHAT        drop (close every session, telling the client),
//                                 silent / talk (send nothing at all / again),
//                                 stall / unstall (leave channel starts unanswered),
//                                 refuse&type=T / accept (refuse IO control T / none)
//
// IO controls: 511 starts the video from its first frame (again when repeated),
// 768 the audio, 767 stops both, 769 stops the audio; every type is answered
// (accepted, or refused when it is the refused type).
#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "P2PApi.h"
#include "P2PCrypto.h"
#include "P2PUidLookup.h"
#include "P2PWire.h"
#include "PeerClips.h"
#include "PeerHttp.h"

namespace {

using namespace p2pwire;
using peerclips::AudioKind;
using peerclips::QueryValue;
using peerclips::VideoKind;

constexpr int64_t kSessionIdleMs = 15000;

std::atomic<int> g_Stop{0};
std::mutex g_Lock;   // every device, session and the last lookup

int64_t NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

struct Device {
    std::string mac, uid, user, password;
    VideoKind videoKind = VideoKind::H264;
    AudioKind audioKind = AudioKind::None;
    std::vector<peerclips::VideoFrame> frames;
    std::vector<std::vector<uint8_t>> blocks;
    int fps = 25;
    int blockMs = 0;
    int audioRate = 0;
    uint32_t refuse = 0;
    bool stall = false;
    bool silent = false;
    int connects = 0, starts = 0, authFailures = 0;
    std::vector<uint32_t> ioctrls;
    uint64_t videoSent = 0, audioSent = 0;
};

struct DevChannel {
    bool challenged = false;
    uint8_t challenge[kNonceSize] = {0};
    std::string user;
    bool open = false;
    bool videoOn = false, audioOn = false;
    int64_t videoStart = 0, audioStart = 0;
    uint64_t videoCount = 0, audioCount = 0;
    uint32_t videoNumber = 0, audioNumber = 0;
    std::map<uint32_t, int32_t> acked;
};

struct DevSession {
    uint32_t token = 0;
    Device *device = nullptr;
    sockaddr_in client{};
    uint32_t clientSid = 0;
    uint8_t clientNonce[kNonceSize] = {0};
    uint8_t deviceNonce[kNonceSize] = {0};
    int64_t lastHeard = 0, lastSent = 0;
    std::map<uint8_t, DevChannel> channels;
};

std::vector<std::unique_ptr<Device>> g_Devices;
std::map<uint32_t, DevSession> g_Sessions;
std::string g_LastLookup;
uint8_t g_UidKey[32];
int g_Udp = -1;

uint16_t VideoCodec(VideoKind k)
{
    switch (k) {
    case VideoKind::H264: return P2P_CODEC_H264;
    case VideoKind::H265: return P2P_CODEC_H265;
    case VideoKind::Mpeg4: return P2P_CODEC_MPEG4;
    case VideoKind::Mjpeg: return P2P_CODEC_MJPEG;
    }
    return 0;
}

uint16_t AudioCodec(AudioKind k)
{
    switch (k) {
    case AudioKind::Mulaw: return P2P_CODEC_G711U;
    case AudioKind::Alaw: return P2P_CODEC_G711A;
    case AudioKind::Aac: return P2P_CODEC_AAC;
    case AudioKind::None: return 0;
    }
    return 0;
}

Device *DeviceByUid(const std::string &uid)
{
    for (auto &d : g_Devices) {
        if (d->uid == uid)
            return d.get();
    }
    return nullptr;
}

Device *DeviceByMac(const std::string &mac)
{
    for (auto &d : g_Devices) {
        if (strcasecmp(d->mac.c_str(), mac.c_str()) == 0)
            return d.get();
    }
    return nullptr;
}

void SendTo(const sockaddr_in &to, const Message &m)
{
    std::vector<uint8_t> bytes = Encode(m);
    if (!bytes.empty())
        sendto(g_Udp, bytes.data(), bytes.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr *>(&to), sizeof to);
}

Message ToClient(const DevSession &s, Type type)
{
    Message m;
    m.type = type;
    m.to = s.clientSid;
    m.from = s.token;
    return m;
}

void SendSession(DevSession &s, const Message &m)
{
    if (s.device->silent)
        return;
    SendTo(s.client, m);
    s.lastSent = NowMs();
}

void SendFrame(DevSession &s, uint8_t channel, MediaKind kind, uint32_t number, const std::vector<uint8_t> &data,
               bool key, uint32_t timestamp)
{
    Device &d = *s.device;
    Message m = ToClient(s, Type::Media);
    m.channel = channel;
    m.kind = kind;
    m.frameNumber = number;
    m.frameSize = uint32_t(data.size());
    m.fragments = uint16_t(FragmentCount(m.frameSize));
    m.timestamp = timestamp;
    if (kind == MediaKind::Video) {
        m.codec = VideoCodec(d.videoKind);
        m.flags = key ? P2P_FRAME_KEY : 0;
    } else {
        m.codec = AudioCodec(d.audioKind);
        m.audioChannels = 1;
        m.sampleRate = uint32_t(d.audioRate);
    }
    for (int i = 0; i < m.fragments; i++) {
        m.fragment = uint16_t(i);
        m.data = data.data() + size_t(i) * kMediaChunk;
        m.dataLength = int(std::min<size_t>(kMediaChunk, data.size() - size_t(i) * kMediaChunk));
        SendSession(s, m);
    }
}

void ApplyIoCtrl(DevChannel &c, uint32_t type)
{
    int64_t now = NowMs();
    switch (type) {
    case 511:
        c.videoOn = true;
        c.videoStart = now;
        c.videoCount = 0;
        break;
    case 768:
        c.audioOn = true;
        c.audioStart = now;
        c.audioCount = 0;
        break;
    case 767:
        c.videoOn = c.audioOn = false;
        break;
    case 769:
        c.audioOn = false;
        break;
    default:
        break;
    }
}

void HandleSessionMessage(DevSession &s, const Message &m)
{
    Device &d = *s.device;
    s.lastHeard = NowMs();
    switch (m.type) {
    case Type::Ping:
        SendSession(s, ToClient(s, Type::Pong));
        break;
    case Type::ChannelOpen: {
        if (d.stall || d.silent)
            break;
        DevChannel &c = s.channels[m.channel];
        if (c.open) {
            Message ok = ToClient(s, Type::ChannelOk);
            ok.channel = m.channel;
            SendSession(s, ok);
            break;
        }
        if (!c.challenged) {
            RandomBytes(c.challenge, kNonceSize);
            c.challenged = true;
        }
        c.user = m.user;
        Message ch = ToClient(s, Type::Challenge);
        ch.channel = m.channel;
        memcpy(ch.challenge, c.challenge, kNonceSize);
        SendSession(s, ch);
        break;
    }
    case Type::ChannelAuth: {
        if (d.stall)
            break;
        auto it = s.channels.find(m.channel);
        if (it == s.channels.end() || !it->second.challenged)
            break;
        DevChannel &c = it->second;
        if (!c.open) {
            uint8_t expected[kProofSize];
            ProofInput in{d.uid.c_str(), s.clientNonce, s.deviceNonce, c.challenge, m.channelNonce, m.channel,
                          c.user.c_str()};
            ChannelProof(in, d.password.c_str(), expected);
            if (c.user != d.user || !ProofsEqual(expected, m.proof)) {
                d.authFailures++;
                Message no = ToClient(s, Type::ChannelDenied);
                no.channel = m.channel;
                no.reason = kDenyPassword;
                s.channels.erase(it);
                SendSession(s, no);
                break;
            }
            c.open = true;
            d.starts++;
        }
        Message ok = ToClient(s, Type::ChannelOk);
        ok.channel = m.channel;
        SendSession(s, ok);
        break;
    }
    case Type::ChannelStop:
        s.channels.erase(m.channel);
        break;
    case Type::IoCtrl: {
        auto it = s.channels.find(m.channel);
        if (it == s.channels.end() || !it->second.open)
            break;
        DevChannel &c = it->second;
        auto done = c.acked.find(m.seq);
        int32_t result;
        if (done != c.acked.end()) {
            result = done->second;   // a repeat: answer again, act once
        } else {
            d.ioctrls.push_back(m.ioType);
            result = (d.refuse != 0 && m.ioType == d.refuse) ? -1 : 0;
            if (result == 0)
                ApplyIoCtrl(c, m.ioType);
            c.acked[m.seq] = result;
        }
        Message ack = ToClient(s, Type::IoCtrlAck);
        ack.channel = m.channel;
        ack.seq = m.seq;
        ack.result = result;
        SendSession(s, ack);
        break;
    }
    default:
        break;
    }
}

void HandleDatagram(const Message &m, const sockaddr_in &from)
{
    switch (m.type) {
    case Type::Locate: {
        Device *d = DeviceByUid(m.uid);
        if (d && d->silent)
            return;
        Message r;
        r.type = d ? Type::Located : Type::Unknown;
        r.to = m.from;
        memcpy(r.uid, m.uid, sizeof r.uid);
        SendTo(from, r);   // ipv4 and port 0: the device is here
        return;
    }
    case Type::Hello: {
        Device *d = DeviceByUid(m.uid);
        if (d && d->silent)
            return;
        if (d == nullptr) {
            Message r;
            r.type = Type::Refused;
            r.to = m.from;
            r.reason = kRefuseUnknownUid;
            SendTo(from, r);
            return;
        }
        DevSession *s = nullptr;
        for (auto &e : g_Sessions) {
            DevSession &x = e.second;
            if (x.device == d && x.clientSid == m.from && x.client.sin_addr.s_addr == from.sin_addr.s_addr &&
                x.client.sin_port == from.sin_port && memcmp(x.clientNonce, m.clientNonce, kNonceSize) == 0)
                s = &x;   // a repeated hello: welcome again
        }
        if (s == nullptr) {
            uint32_t token = 0;
            while (token == 0 || g_Sessions.count(token))
                RandomBytes(reinterpret_cast<uint8_t *>(&token), sizeof token);
            s = &g_Sessions[token];
            s->token = token;
            s->device = d;
            s->client = from;
            s->clientSid = m.from;
            memcpy(s->clientNonce, m.clientNonce, kNonceSize);
            RandomBytes(s->deviceNonce, kNonceSize);
            s->lastHeard = NowMs();
            d->connects++;
        }
        Message w = ToClient(*s, Type::Welcome);
        memcpy(w.clientNonce, s->clientNonce, kNonceSize);
        memcpy(w.deviceNonce, s->deviceNonce, kNonceSize);
        w.mode = P2P_MODE_DIRECT;
        SendSession(*s, w);
        return;
    }
    default:
        break;
    }
    auto it = g_Sessions.find(m.to);
    if (it == g_Sessions.end() || it->second.clientSid != m.from ||
        it->second.client.sin_addr.s_addr != from.sin_addr.s_addr || it->second.client.sin_port != from.sin_port) {
        Message c;
        if (UnknownSessionClose(m, &c))
            SendTo(from, c);
        return;
    }
    if (m.type == Type::Close) {
        g_Sessions.erase(it);
        return;
    }
    HandleSessionMessage(it->second, m);
}

void Pace(int64_t now)
{
    for (auto it = g_Sessions.begin(); it != g_Sessions.end();) {
        DevSession &s = it->second;
        if (now - s.lastHeard > kSessionIdleMs) {
            it = g_Sessions.erase(it);
            continue;
        }
        Device &d = *s.device;
        if (!d.silent) {
            for (auto &e : s.channels) {
                DevChannel &c = e.second;
                if (!c.open)
                    continue;
                if (c.videoOn && !d.frames.empty()) {
                    if (now - (c.videoStart + int64_t(c.videoCount) * 1000 / d.fps) > 1000) {
                        c.videoStart = now - int64_t(c.videoCount) * 1000 / d.fps;   // woke from a stop: no burst
                    }
                    while (now >= c.videoStart + int64_t(c.videoCount) * 1000 / d.fps) {
                        const auto &f = d.frames[c.videoCount % d.frames.size()];
                        SendFrame(s, e.first, MediaKind::Video, ++c.videoNumber, f.data, f.key,
                                  uint32_t(c.videoCount * 1000 / uint64_t(d.fps)));
                        c.videoCount++;
                        d.videoSent++;
                    }
                }
                if (c.audioOn && !d.blocks.empty() && d.blockMs > 0) {
                    if (now - (c.audioStart + int64_t(c.audioCount) * d.blockMs) > 1000)
                        c.audioStart = now - int64_t(c.audioCount) * d.blockMs;
                    while (now >= c.audioStart + int64_t(c.audioCount) * d.blockMs) {
                        const auto &b = d.blocks[c.audioCount % d.blocks.size()];
                        SendFrame(s, e.first, MediaKind::Audio, ++c.audioNumber, b, false,
                                  uint32_t(c.audioCount * uint64_t(d.blockMs)));
                        c.audioCount++;
                        d.audioSent++;
                    }
                }
            }
            if (now - s.lastSent >= P2P_KEEPALIVE_MS)
                SendSession(s, ToClient(s, Type::Ping));
        }
        ++it;
    }
}

// ---- HTTP ---------------------------------------------------------------------

std::string Stats(Device &d)
{
    int sessions = 0, channels = 0;
    for (auto &e : g_Sessions) {
        if (e.second.device != &d)
            continue;
        sessions++;
        for (auto &c : e.second.channels)
            channels += c.second.open ? 1 : 0;
    }
    std::string io;
    for (uint32_t t : d.ioctrls)
        io += (io.empty() ? "" : ",") + std::to_string(t);
    return "connects=" + std::to_string(d.connects) + " sessions=" + std::to_string(sessions) +
           " channels=" + std::to_string(channels) + " starts=" + std::to_string(d.starts) +
           " authfail=" + std::to_string(d.authFailures) + " ioctrl=" + io + " video=" + std::to_string(d.videoSent) +
           " audio=" + std::to_string(d.audioSent) + "\n";
}

std::string Control(Device &d, const std::string &what, const std::string &type)
{
    if (what == "drop") {
        for (auto it = g_Sessions.begin(); it != g_Sessions.end();) {
            if (it->second.device == &d) {
                Message c = ToClient(it->second, Type::Close);
                c.reason = kCloseByPeer;
                SendSession(it->second, c);
                it = g_Sessions.erase(it);
            } else {
                ++it;
            }
        }
    } else if (what == "silent") {
        d.silent = true;
    } else if (what == "talk") {
        d.silent = false;
    } else if (what == "stall") {
        d.stall = true;
    } else if (what == "unstall") {
        d.stall = false;
    } else if (what == "refuse") {
        d.refuse = uint32_t(strtoul(type.c_str(), nullptr, 10));
    } else if (what == "accept") {
        d.refuse = 0;
    } else {
        return "";
    }
    return "OK\n";
}

void Answer(int fd, int status, const std::string &body)
{
    peerclips::SendAll(fd, "HTTP/1.1 " + std::to_string(status) + (status == 200 ? " OK" : " Not Found") +
                               "\r\nContent-Type: text/plain\r\nConnection: close\r\nContent-Length: " +
                               std::to_string(body.size()) + "\r\n\r\n" + body);
}

void ServeHttp(int fd)
{
    std::string request;
    const std::string target = peerclips::ReadGetTarget(fd, 3000, &request);
    if (target.empty())
        return;
    std::string path = target.substr(0, target.find('?'));
    std::lock_guard<std::mutex> g(g_Lock);
    if (path == "/p2p/getuid.asp") {
        g_LastLookup = request;
        std::string mac = QueryValue(target, "MACID");
        Device *d = DeviceByMac(mac);
        if (d == nullptr || d->silent) {
            Answer(fd, 200, "ERROR unknown MAC\r\n");
            return;
        }
        Answer(fd, 200, "UID=" + EncodeUid(d->uid.c_str(), mac.c_str(), g_UidKey) + " OK\\r\\n");
        return;
    }
    if (path == "/lastlookup") {
        Answer(fd, 200, g_LastLookup);
        return;
    }
    Device *d = DeviceByUid(QueryValue(target, "uid"));
    if (d && path == "/stats") {
        Answer(fd, 200, Stats(*d));
        return;
    }
    if (d && path == "/ctl") {
        std::string r = Control(*d, QueryValue(target, "do"), QueryValue(target, "type"));
        if (!r.empty()) {
            Answer(fd, 200, r);
            return;
        }
    }
    Answer(fd, 404, "no such page\n");
}

void HttpLoop(int listener)
{
    while (!g_Stop.load()) {
        pollfd p{listener, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0)
            continue;
        int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        ServeHttp(fd);
        close(fd);
    }
}

// ---- set-up -------------------------------------------------------------------

bool ParseDevice(const std::string &option, Device *d, std::string *error)
{
    std::istringstream in(option);
    std::string item, videoPath, audioPath;
    while (std::getline(in, item, ',')) {
        size_t eq = item.find('=');
        if (eq == std::string::npos) {
            *error = "bad item " + item;
            return false;
        }
        std::string key = item.substr(0, eq), value = item.substr(eq + 1);
        if (key == "mac") {
            d->mac = value;
        } else if (key == "uid") {
            d->uid = value;
        } else if (key == "user") {
            d->user = value;
        } else if (key == "password") {
            d->password = value;
        } else if (key == "fps") {
            d->fps = atoi(value.c_str());
        } else if (key == "refuse") {
            d->refuse = uint32_t(strtoul(value.c_str(), nullptr, 10));
        } else if (key == "stall") {
            d->stall = value == "1";
        } else if (key == "video" || key == "audio") {
            size_t colon = value.find(':');
            std::string kind = value.substr(0, colon), path = colon == std::string::npos ? "" : value.substr(colon + 1);
            bool ok = key == "video" ? peerclips::ParseVideoKind(kind, &d->videoKind)
                                     : peerclips::ParseAudioKind(kind, &d->audioKind);
            if (!ok) {
                *error = "unknown kind " + kind;
                return false;
            }
            (key == "video" ? videoPath : audioPath) = path;
        } else {
            *error = "unknown item " + key;
            return false;
        }
    }
    if (d->uid.size() != 20 || d->mac.empty() || videoPath.empty() || d->fps <= 0) {
        *error = "a device needs mac, a 20-character uid, video and fps > 0";
        return false;
    }
    std::vector<uint8_t> bytes;
    if (!peerclips::ReadWholeFile(videoPath, &bytes) ||
        (d->frames = peerclips::SplitVideo(d->videoKind, bytes)).empty()) {
        *error = "no frames in " + videoPath;
        return false;
    }
    if (d->audioKind != AudioKind::None) {
        if (!peerclips::ReadWholeFile(audioPath, &bytes) ||
            (d->blocks = peerclips::SplitAudio(d->audioKind, bytes)).empty()) {
            *error = "no audio in " + audioPath;
            return false;
        }
        d->blockMs = peerclips::AudioBlockMs(d->audioKind, d->blocks[0]);
        d->audioRate = d->audioKind == AudioKind::Aac
                           ? peerclips::AdtsSampleRate(d->blocks[0].data(), d->blocks[0].size())
                           : 8000;
    }
    return true;
}

int Bound(int type, const char *address, int port, int *fd)
{
    *fd = socket(AF_INET, type | SOCK_CLOEXEC, 0);
    if (*fd < 0)
        return -1;
    int one = 1;
    setsockopt(*fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (type == SOCK_DGRAM) {
        int size = 4 * 1024 * 1024;
        setsockopt(*fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
        setsockopt(*fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    }
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    if (inet_pton(AF_INET, address, &a.sin_addr) != 1 || bind(*fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0)
        return -1;
    if (type == SOCK_STREAM && listen(*fd, 16) != 0)
        return -1;
    socklen_t length = sizeof a;
    getsockname(*fd, reinterpret_cast<sockaddr *>(&a), &length);
    return ntohs(a.sin_port);
}

void OnSignal(int)
{
    g_Stop = 1;
}

} // namespace

int main(int argc, char **argv)
{
    std::string address = "127.0.0.1";
    int udpPort = 0, httpPort = 0;
    bool haveKey = false;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        const char *value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (value == nullptr) {
            fprintf(stderr, "p2pdevice: %s needs a value\n", a.c_str());
            return 2;
        }
        i++;
        if (a == "--address") {
            address = value;
        } else if (a == "--udp-port") {
            udpPort = atoi(value);
        } else if (a == "--http-port") {
            httpPort = atoi(value);
        } else if (a == "--uid-key") {
            haveKey = P2PParseUidKey(value, g_UidKey) == 0;
        } else if (a == "--device") {
            auto d = std::make_unique<Device>();
            std::string error;
            if (!ParseDevice(value, d.get(), &error)) {
                fprintf(stderr, "p2pdevice: %s\n", error.c_str());
                return 2;
            }
            g_Devices.push_back(std::move(d));
        } else {
            fprintf(stderr, "p2pdevice: unknown option %s\n", a.c_str());
            return 2;
        }
    }
    if (!haveKey || g_Devices.empty()) {
        fprintf(stderr, "p2pdevice: needs --uid-key (64 hex digits) and at least one --device\n");
        return 2;
    }
    signal(SIGTERM, OnSignal);
    signal(SIGINT, OnSignal);
    signal(SIGPIPE, SIG_IGN);
    int listener = -1;
    int udp = Bound(SOCK_DGRAM, address.c_str(), udpPort, &g_Udp);
    int http = Bound(SOCK_STREAM, address.c_str(), httpPort, &listener);
    if (udp <= 0 || http <= 0) {
        fprintf(stderr, "p2pdevice: cannot bind: %s\n", strerror(errno));
        return 1;
    }
    printf("UDP %d\nHTTP %d\nREADY\n", udp, http);
    fflush(stdout);

    std::thread web(HttpLoop, listener);
    std::vector<uint8_t> buf(65536);
    while (!g_Stop.load()) {
        pollfd p{g_Udp, POLLIN, 0};
        poll(&p, 1, 5);
        for (int i = 0; i < 256; i++) {
            sockaddr_in from{};
            socklen_t length = sizeof from;
            ssize_t n = recvfrom(g_Udp, buf.data(), buf.size(), MSG_DONTWAIT, reinterpret_cast<sockaddr *>(&from),
                                 &length);
            if (n < 0)
                break;
            Message m;
            if (Decode(buf.data(), size_t(n), &m) != 0)
                continue;
            std::lock_guard<std::mutex> g(g_Lock);
            HandleDatagram(m, from);
        }
        std::lock_guard<std::mutex> g(g_Lock);
        Pace(NowMs());
    }
    web.join();
    close(listener);
    close(g_Udp);
    return 0;
}
