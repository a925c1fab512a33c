// The client side of our P2P protocol behind the IOTC_/av calls.
//
// One UDP socket and one network thread per process. The thread decodes every
// datagram, routes it to its session by the id it is addressed to, assembles
// media fragments into frames on the channel's queues, answers keepalives,
// sends its own and times out silent sessions. The callers' threads send their
// requests themselves and wait on the one condition variable for the thread to
// record the answer, sending again every kResendMs.
//
// Lock: g_Layer.lock guards every map and every session and channel field; it
// is held only around those fields and the (non-blocking) sends, never while a
// caller waits (the condition variable releases it).
#include <arpa/inet.h>
#include <errno.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "P2PApi.h"
#include "P2PCrypto.h"
#include "P2PInternal.h"
#include "P2PUidLookup.h"
#include "P2PWire.h"
#include "cv_common.h"

namespace {

using namespace p2pwire;

// Requests are repeated at this pace until answered, because UDP may lose either direction. A
// connect bounded at 5000 ms therefore gets about 20 tries in all, shared between locate and
// hello.
constexpr int kResendMs = 250;
// Upper bound of one sleep, for the network thread's poll and for waiting callers alike. It has to
// stay well below kResendMs and P2P_KEEPALIVE_MS, or resends, keepalives and the stop flag would
// be noticed late.
constexpr int kWaitSliceMs = 50;
constexpr int kDefaultStartSeconds = 20;
// Video is bounded by count and by bytes, whichever is reached first. With frames of 100000 bytes
// the 16 MiB limit holds 167 of them, so the count of 240 only matters for smaller frames.
constexpr size_t kVideoQueueFrames = 240;
constexpr size_t kVideoQueueBytes = 16 * 1024 * 1024;
constexpr size_t kAudioQueueBlocks = 256;
// A large receive buffer lets the kernel hold a burst of media fragments while the network thread
// is busy or waiting for the lock.
constexpr int kSocketBuffer = 4 * 1024 * 1024;

// Steady clock, so a change of the system time neither expires deadlines nor makes a session look
// silent.
int64_t NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// a after b in a 32-bit counter that may wrap.
bool After(uint32_t a, uint32_t b)
{
    // The unsigned difference read as signed gives the direction across a wrap: a = 2, b =
    // 0xFFFFFFFF gives 3, so a is after b. Equal numbers give 0 and count as not after. It holds
    // while the two are less than 2^31 apart.
    return int32_t(a - b) > 0;
}

bool SameAddress(const sockaddr_in &a, const sockaddr_in &b)
{
    return a.sin_addr.s_addr == b.sin_addr.s_addr && a.sin_port == b.sin_port;
}

std::string AddressText(const sockaddr_in &a)
{
    char ip[INET_ADDRSTRLEN] = "?";
    inet_ntop(AF_INET, &a.sin_addr, ip, sizeof ip);
    return std::string(ip) + ":" + std::to_string(ntohs(a.sin_port));
}

// A completed video frame or audio block, moved from its Assembly into a channel queue and from
// there out to the caller in Receive.
struct Frame {
    FRAMEINFO_t info;
    uint32_t index;
    std::vector<uint8_t> data;
};

// The frame being put together from its fragments, per kind.
struct Assembly {
    bool active = false;
    uint32_t number = 0;
    // Fragments still to come. It counts down only for fragments not yet marked in have, so a
    // duplicate datagram cannot complete a frame early.
    int missing = 0;
    std::vector<uint8_t> have;
    std::vector<uint8_t> data;
    FRAMEINFO_t info{};
    // Tells whether lastCompleted means anything yet; without it a first frame numbered 0 would be
    // taken for one already handed on.
    bool completedAny = false;
    uint32_t lastCompleted = 0;
};

// Connecting leads to Alive, Refused or Unknown, set by the network thread. Only an Alive session
// can become ClosedByRemote or TimedOut, while Closed is set by this side's close or shut-down.
enum class SessionState { Connecting, Alive, Refused, Unknown, ClosedByRemote, TimedOut, Closed };

// One connection to a device. The map and every waiting call hold it by shared_ptr, so a waiter
// can still read the final state after the session has been erased from the map.
struct Session {
    int id = 0;
    char uid[kUidSize + 1] = {0};
    sockaddr_in server{};
    sockaddr_in device{};
    // Set once the server's answer has filled device. It switches the connect from locate to
    // hello, and further locate answers are then ignored.
    bool located = false;
    // The device's own id for the session, learnt from its welcome. It goes into the "to" field of
    // what we send and must match the "from" field of what we accept.
    uint32_t deviceToken = 0;
    uint8_t clientNonce[kNonceSize] = {0};
    uint8_t deviceNonce[kNonceSize] = {0};
    uint8_t mode = 0;
    SessionState state = SessionState::Connecting;
    uint32_t refuseReason = 0;
    int64_t lastHeard = 0;
    int64_t lastSent = 0;
    // Ids of this session's entries in Layer::channels. The two must be changed together, as
    // ForgetChannelLocked does.
    std::vector<int> channels;
};

// Opening until the device's challenge arrives, Challenged while our proof is being sent, then
// Open or Denied. Media and IO control answers are taken only in Open.
enum class ChannelState { Opening, Challenged, Open, Denied };

struct Channel {
    int id = 0;
    std::shared_ptr<Session> session;
    uint8_t number = 0;
    ChannelState state = ChannelState::Opening;
    uint32_t denyReason = 0;
    uint8_t challenge[kNonceSize] = {0};
    // Goes up with each different challenge, so avClientStart2 can tell when its proof is out of
    // date. It starts at 0, as does the serial there, and the first challenge makes it 1.
    int challengeSerial = 0;
    std::deque<Frame> video;
    // Sum of the data sizes in video. Every push and pop of that queue has to adjust it, or the
    // byte limit drifts.
    size_t videoBytes = 0;
    std::deque<Frame> audio;
    // Index 0 is video and 1 is audio. They are kept apart so that interleaved fragments of one
    // kind do not displace the unfinished frame of the other.
    Assembly assembly[2];
    uint32_t nextSeq = 1;
    // IO control answers by sequence number, put here by the network thread and taken out by the
    // avSendIOCtrl call that waits for that number.
    std::map<uint32_t, int32_t> acks;
    uint32_t framesLost = 0;
};

struct Layer {
    std::mutex lock;
    std::condition_variable changed;
    int fd = -1;
    uint16_t port = 0;
    bool running = false;
    // Atomic because NetworkLoop reads it without holding the lock.
    std::atomic<bool> stop{false};
    std::thread thread;
    int maxChannels = -1;   // -1 until avInitialize
    // Ids begin at 1, leaving 0 free to mean "no session" in a datagram, and shut-down does not
    // reset the counter.
    int nextSession = 1;
    int nextChannel = 1;
    std::map<int, std::shared_ptr<Session>> sessions;
    std::map<int, std::shared_ptr<Channel>> channels;
    std::mutex lifecycle;   // serialises initialise and shut-down; taken before lock
};

// Never destroyed: a caller's thread may still be inside a call at exit.
Layer &L()
{
    static Layer *layer = new Layer;
    return *layer;
}

// Callers hold the layer lock, hence the non-blocking send. The result of sendto is ignored: a
// datagram that does not go out is treated like one lost on the way, which the resend loops make
// up for.
void Send(const sockaddr_in &to, const Message &m)
{
    Layer &l = L();
    if (l.fd < 0)
        return;
    std::vector<uint8_t> bytes = Encode(m);
    if (bytes.empty())
        return;
    sendto(l.fd, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL, reinterpret_cast<const sockaddr *>(&to),
           sizeof to);
}

// A message of the session to its device, addressed by both ids.
Message ToDevice(const Session &s, Type type)
{
    Message m;
    m.type = type;
    m.to = s.deviceToken;
    m.from = uint32_t(s.id);
    return m;
}

// Session traffic goes through here rather than straight to Send so that lastSent moves on;
// TickLocked then pings only a session that has sent nothing for a second.
void SendToDevice(Session &s, const Message &m)
{
    Send(s.device, m);
    s.lastSent = NowMs();
}

// Turns a state into the result a caller gets. P2P_OK means still alive, so callers that need an
// error test for Alive first.
int SessionEnd(const Session &s)
{
    switch (s.state) {
    case SessionState::ClosedByRemote: return AV_ER_SESSION_CLOSE_BY_REMOTE;
    case SessionState::TimedOut: return AV_ER_REMOTE_TIMEOUT_DISCONNECT;
    case SessionState::Alive: return P2P_OK;
    default: return P2P_ER_SESSION_CLOSED;
    }
}

// Takes the channel out of both the map and its session's list. Calling it for a channel already
// removed does nothing, which avClientStart2 relies on when the session was closed under it. The
// caller must own a shared_ptr, since the map's reference goes away here.
void ForgetChannelLocked(Channel &ch)
{
    Layer &l = L();
    l.channels.erase(ch.id);
    auto &list = ch.session->channels;
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (*it == ch.id) {
            list.erase(it);
            break;
        }
    }
}

// Marks the end but leaves the session and its channels in the maps, so queued frames can still be
// received and later calls learn the reason. They go when the caller closes the session, which
// until then occupies a slot. Only the first end is recorded.
void EndSessionLocked(Session &s, SessionState state)
{
    if (s.state != SessionState::Alive)
        return;
    s.state = state;
    cv_debug_print("P2P session %d with %s (%s) %s", s.id, s.uid, AddressText(s.device).c_str(),
                   state == SessionState::TimedOut ? "timed out: the device is silent" : "closed by the device");
    L().changed.notify_all();
}

// Finds a channel by the number used on the wire, which is unique only within its session, unlike
// the process-wide channel id.
std::shared_ptr<Channel> ChannelByNumber(const Session &s, uint8_t number)
{
    Layer &l = L();
    for (int id : s.channels) {
        auto it = l.channels.find(id);
        if (it != l.channels.end() && it->second->number == number)
            return it->second;
    }
    return nullptr;
}

// Puts one fragment in its place and queues the frame once none is missing. Only one frame per
// kind is in progress: if a fragment of frame 8 arrives while 7 is incomplete, 7 is given up and
// counted as lost, and later fragments of 7 are ignored.
void TakeMedia(Channel &ch, const Message &m)
{
    int kind = m.kind == MediaKind::Audio ? 1 : 0;
    Assembly &a = ch.assembly[kind];
    if (a.completedAny && !After(m.frameNumber, a.lastCompleted))
        return;   // a late fragment of a frame already handed on
    if (!a.active || After(m.frameNumber, a.number)) {
        if (a.active)
            ch.framesLost++;
        a.active = true;
        a.number = m.frameNumber;
        a.missing = m.fragments;
        // Both buffers are sized from the first fragment seen, whichever it is, so fragments may
        // arrive in any order within a frame.
        a.have.assign(m.fragments, 0);
        a.data.assign(m.frameSize, 0);
        a.info = FRAMEINFO_t{m.codec, m.flags, m.audioChannels, m.sampleRate, m.timestamp};
    } else if (m.frameNumber != a.number) {
        return;   // older than the one in progress
    }
    // The sizes must agree with those the buffers were made for; a fragment that announces others
    // could otherwise index or write beyond them.
    if (a.data.size() != m.frameSize || a.have.size() != m.fragments)
        return;
    if (a.have[m.fragment])
        return;
    // Each fragment's offset follows from its number alone: fragment 3 starts at 3 * kMediaChunk.
    memcpy(a.data.data() + size_t(m.fragment) * kMediaChunk, m.data, size_t(m.dataLength));
    a.have[m.fragment] = 1;
    // With three fragments the count goes 3, 2, 1, 0, and only the last arrival passes this point.
    if (--a.missing > 0)
        return;
    Frame f{a.info, a.number, std::move(a.data)};
    a.active = false;
    a.completedAny = true;
    a.lastCompleted = a.number;
    a.data.clear();
    if (kind == 0) {
        ch.videoBytes += f.data.size();
        ch.video.push_back(std::move(f));
        // The oldest frames make room for the newest when the caller reads too slowly. Emptying
        // the queue brings videoBytes to 0, so the loop ends before front() could be called on an
        // empty queue.
        while (ch.video.size() > kVideoQueueFrames || ch.videoBytes > kVideoQueueBytes) {
            ch.videoBytes -= ch.video.front().data.size();
            ch.video.pop_front();
            ch.framesLost++;
        }
    } else {
        ch.audio.push_back(std::move(f));
        while (ch.audio.size() > kAudioQueueBlocks) {
            ch.audio.pop_front();
            ch.framesLost++;
        }
    }
}

// Handles a datagram already matched to a live session by id, address and token. Session messages
// are dealt with first; the rest need a channel and are dropped when it no longer exists.
void HandleAliveLocked(Session &s, const Message &m)
{
    Layer &l = L();
    // Any accepted datagram proves the device is there, media as much as a pong, so a Pong needs
    // no handling beyond this line.
    s.lastHeard = NowMs();
    switch (m.type) {
    case Type::Ping:
        SendToDevice(s, ToDevice(s, Type::Pong));
        return;
    case Type::Close:
        EndSessionLocked(s, SessionState::ClosedByRemote);
        return;
    case Type::Challenge:
    case Type::ChannelOk:
    case Type::ChannelDenied:
    case Type::IoCtrlAck:
    case Type::Media:
        break;
    default:
        return;
    }
    std::shared_ptr<Channel> ch = ChannelByNumber(s, m.channel);
    if (!ch)
        return;
    switch (m.type) {
    case Type::Challenge:
        if (ch->state == ChannelState::Opening || ch->state == ChannelState::Challenged) {
            // A repeated copy of the same challenge leaves the serial alone, so the proof is not
            // computed again. The state is tested first so that the first challenge counts
            // whatever its bytes are.
            if (ch->state == ChannelState::Opening || memcmp(ch->challenge, m.challenge, kNonceSize) != 0) {
                memcpy(ch->challenge, m.challenge, kNonceSize);
                ch->challengeSerial++;
            }
            ch->state = ChannelState::Challenged;
            l.changed.notify_all();
        }
        break;
    case Type::ChannelOk:
        // An approval counts only after a challenge, so a channel cannot open before the login
        // exchange has begun.
        if (ch->state == ChannelState::Challenged) {
            ch->state = ChannelState::Open;
            l.changed.notify_all();
        }
        break;
    case Type::ChannelDenied:
        // Once open, a channel is no longer affected by a denial, for instance a late or
        // duplicated one.
        if (ch->state != ChannelState::Open) {
            ch->state = ChannelState::Denied;
            ch->denyReason = m.reason;
            l.changed.notify_all();
        }
        break;
    case Type::IoCtrlAck:
        // Only numbers already handed out are recorded. After the first request nextSeq is 2, so
        // an answer to 1 is kept and one to 2 is dropped.
        if (ch->state == ChannelState::Open && m.seq < ch->nextSeq) {
            ch->acks[m.seq] = m.result;
            l.changed.notify_all();
        }
        break;
    case Type::Media:
        if (ch->state == ChannelState::Open)
            TakeMedia(*ch, m);
        break;
    default:
        break;
    }
}

// Routes a datagram by the session id in its "to" field. A connecting session accepts just the
// answers that fit its present step; a live one passes on what comes from its device.
void HandleLocked(const Message &m, const sockaddr_in &from)
{
    Layer &l = L();
    if (m.to == 0)
        return;
    auto it = l.sessions.find(int(m.to));
    if (it == l.sessions.end()) {
        // A device still sending for a session we no longer have.
        Message c;
        if (UnknownSessionClose(m, &c))
            Send(from, c);
        return;
    }
    Session &s = *it->second;
    if (s.state == SessionState::Connecting) {
        switch (m.type) {
        case Type::Located:
        case Type::Unknown:
            // Accepted once, from the server that was asked and for the UID that was asked about.
            // Answers to repeated locates are dropped here.
            if (s.located || !SameAddress(from, s.server) || strcmp(m.uid, s.uid) != 0)
                return;
            if (m.type == Type::Unknown) {
                s.state = SessionState::Unknown;
            } else {
                s.device.sin_family = AF_INET;
                // A zero address or port means "same as the server". With address 0 and port 6000
                // the device is sought on the server's host at port 6000.
                s.device.sin_addr.s_addr = m.ipv4 ? htonl(m.ipv4) : s.server.sin_addr.s_addr;
                s.device.sin_port = m.port ? htons(m.port) : s.server.sin_port;
                s.located = true;
            }
            l.changed.notify_all();
            return;
        case Type::Welcome:
            // The welcome must echo this session's nonce, which ties it to this connect and not to
            // an earlier one that used the same address.
            if (!s.located || !SameAddress(from, s.device) || m.from == 0 ||
                memcmp(m.clientNonce, s.clientNonce, kNonceSize) != 0)
                return;
            s.deviceToken = m.from;
            memcpy(s.deviceNonce, m.deviceNonce, kNonceSize);
            s.mode = m.mode;
            s.state = SessionState::Alive;
            // The silence limit starts now; with lastHeard left at 0 the next tick would time the
            // new session out.
            s.lastHeard = NowMs();
            l.changed.notify_all();
            return;
        case Type::Refused:
            if (!s.located || !SameAddress(from, s.device))
                return;
            s.state = SessionState::Refused;
            s.refuseReason = m.reason;
            l.changed.notify_all();
            return;
        default:
            return;
        }
    }
    // Strays are dropped before lastHeard is touched, so they cannot keep a silent session alive.
    if (s.state != SessionState::Alive || !SameAddress(from, s.device) || m.from != s.deviceToken)
        return;
    HandleAliveLocked(s, m);
}

// Keepalives and silence, once per pass of the network thread.
void TickLocked(int64_t now)
{
    Layer &l = L();
    for (auto &entry : l.sessions) {
        Session &s = *entry.second;
        if (s.state != SessionState::Alive)
            continue;
        // Silence is tested first, so a session that has just expired gets no further ping. With a
        // tick about every 50 ms, the 4000 ms limit is noticed well inside 5 s.
        if (now - s.lastHeard > P2P_SILENCE_LIMIT_MS)
            EndSessionLocked(s, SessionState::TimedOut);
        else if (now - s.lastSent >= P2P_KEEPALIVE_MS)
            SendToDevice(s, ToDevice(s, Type::Ping));
    }
}

void NetworkLoop()
{
    Layer &l = L();
    std::vector<uint8_t> buf(65536);
    int64_t lastTick = 0;
    while (!l.stop.load()) {
        // The time-out bounds the sleep when no traffic comes, so the stop flag and the tick are
        // still looked at.
        pollfd p{l.fd, POLLIN, 0};
        poll(&p, 1, kWaitSliceMs);
        // Drains what is waiting, but at most 512 datagrams per pass, so that steady media traffic
        // cannot hold off keepalives and the stop flag.
        for (int i = 0; i < 512; i++) {
            sockaddr_in from{};
            socklen_t fromLength = sizeof from;
            // MSG_TRUNC makes recvfrom return the datagram's real length, which is how the check
            // below recognises one that was cut to fit the buffer.
            ssize_t n = recvfrom(l.fd, buf.data(), buf.size(), MSG_DONTWAIT | MSG_TRUNC,
                                 reinterpret_cast<sockaddr *>(&from), &fromLength);
            if (n < 0)
                break;
            if (size_t(n) > buf.size() || from.sin_family != AF_INET)
                continue;
            Message m;
            if (Decode(buf.data(), size_t(n), &m) != 0)
                continue;
            // Decoding is done without the lock, which is then taken for one datagram at a time so
            // that callers can get in between.
            std::lock_guard<std::mutex> g(l.lock);
            HandleLocked(m, from);
        }
        int64_t now = NowMs();
        // Under traffic poll returns at once, so the clock decides when a tick is due, not the
        // number of passes.
        if (now - lastTick >= kWaitSliceMs) {
            lastTick = now;
            std::lock_guard<std::mutex> g(l.lock);
            TickLocked(now);
        }
    }
}

// The P2P server of the setting, resolved; false when unset or unresolvable.
bool ServerAddress(sockaddr_in *out)
{
    std::string value = P2PSetting("ORV_P2P_SERVER");
    // Splits at the last colon: "host:7000" gives "host" and "7000". A value that starts with the
    // colon has no host and is refused.
    size_t colon = value.rfind(':');
    if (value.empty() || colon == std::string::npos || colon == 0) {
        cv_debug_print("P2P: no P2P server set (ORV_P2P_SERVER host:port)");
        return false;
    }
    std::string host = value.substr(0, colon), port = value.substr(colon + 1);
    char *end = nullptr;
    long p = strtol(port.c_str(), &end, 10);
    // The whole text after the colon must be a number from 1 to 65535; "7000x" or an empty port
    // fails.
    if (end == port.c_str() || *end != '\0' || p < 1 || p > 65535) {
        cv_debug_print("P2P: bad P2P server port in \"%s\"", value.c_str());
        return false;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo *res = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &res) != 0 || res == nullptr) {
        cv_debug_print("P2P: P2P server %s does not resolve", host.c_str());
        return false;
    }
    *out = *reinterpret_cast<sockaddr_in *>(res->ai_addr);
    out->sin_port = htons(uint16_t(p));
    freeaddrinfo(res);
    return true;
}

// Waits one slice for the network thread (or a closing caller).
void WaitSlice(std::unique_lock<std::mutex> &g, int64_t deadline)
{
    int64_t left = deadline - NowMs();
    if (left <= 0)
        return;
    L().changed.wait_for(g, std::chrono::milliseconds(left < kWaitSliceMs ? left : kWaitSliceMs));
}

} // namespace

uint16_t P2PLocalPort()
{
    std::lock_guard<std::mutex> g(L().lock);
    return L().running ? L().port : 0;
}

int P2PSessionCount()
{
    std::lock_guard<std::mutex> g(L().lock);
    return int(L().sessions.size());
}

int P2PChannelCount()
{
    std::lock_guard<std::mutex> g(L().lock);
    return int(L().channels.size());
}

// The lifecycle lock is held throughout, so two callers cannot both make a socket and a thread,
// and a shut-down cannot run halfway through.
int IOTC_Initialize2(uint16_t udpPort)
{
    Layer &l = L();
    std::lock_guard<std::mutex> life(l.lifecycle);
    {
        std::lock_guard<std::mutex> g(l.lock);
        if (l.running)
            return P2P_OK;
    }
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        cv_debug_print("P2P: cannot make the UDP socket: %s", strerror(errno));
        return P2P_ER_SOCKET;
    }
    int size = kSocketBuffer;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    a.sin_port = htons(udpPort);
    if (bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
        // Kept now because the second bind may overwrite errno before the message is printed.
        int err = errno;
        a.sin_port = 0;
        if (udpPort == 0 || bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
            cv_debug_print("P2P: cannot bind a UDP port: %s", strerror(errno));
            close(fd);
            return P2P_ER_SOCKET;
        }
        cv_debug_print("P2P: UDP port %u not available (%s), took a free one", unsigned(udpPort), strerror(err));
    }
    // Reads back the port actually bound, which the kernel chose if 0 was asked for.
    socklen_t length = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr *>(&a), &length);
    {
        std::lock_guard<std::mutex> g(l.lock);
        l.fd = fd;
        l.port = ntohs(a.sin_port);
        l.running = true;
        l.stop = false;
    }
    l.thread = std::thread(NetworkLoop);
    cv_debug_print("P2P: layer up on UDP port %u", unsigned(l.port));
    return P2P_OK;
}

// Order matters: tell the devices, mark every session Closed, clear the maps and wake the waiters,
// then stop the thread, then close the socket. Waiters keep their own references to the sessions
// and find the Closed state there.
void IOTC_DeInitialize(void)
{
    Layer &l = L();
    std::lock_guard<std::mutex> life(l.lifecycle);
    {
        std::lock_guard<std::mutex> g(l.lock);
        if (!l.running)
            return;
        for (auto &entry : l.sessions) {
            Session &s = *entry.second;
            if (s.state == SessionState::Alive) {
                Message c = ToDevice(s, Type::Close);
                c.reason = kCloseByPeer;
                SendToDevice(s, c);
            }
            s.state = SessionState::Closed;
        }
        l.sessions.clear();
        l.channels.clear();
        l.maxChannels = -1;
        l.stop = true;
        l.changed.notify_all();
    }
    // Joined without the layer lock, since the thread may need it to finish its pass and would
    // otherwise never end. The socket is closed only afterwards, so the thread never polls a
    // closed descriptor.
    l.thread.join();
    std::lock_guard<std::mutex> g(l.lock);
    close(l.fd);
    l.fd = -1;
    l.port = 0;
    l.running = false;
}

// Runs two request loops in one: locate to the server until it answers, then hello to the device
// until it is welcomed or refused, both under a single deadline. The network thread changes the
// state; this thread sends and waits.
int IOTC_Connect_ByUID(const char *uid)
{
    if (!ValidUid(uid))
        return P2P_ER_INVALID_ARG;
    Layer &l = L();
    {
        std::lock_guard<std::mutex> g(l.lock);
        if (!l.running)
            return P2P_ER_NOT_INITIALIZED;
    }
    sockaddr_in server{};
    if (!ServerAddress(&server))
        return P2P_ER_NO_SERVER;

    // Resolving the server's name can block, so it is done without the lock. The layer may have
    // been shut down meanwhile, hence the second check.
    std::unique_lock<std::mutex> g(l.lock);
    if (!l.running)
        return P2P_ER_NOT_INITIALIZED;
    if (l.sessions.size() >= size_t(P2P_MAX_SESSIONS))
        return P2P_ER_NO_FREE_SLOT;
    auto s = std::make_shared<Session>();
    s->id = l.nextSession++;
    memcpy(s->uid, uid, kUidSize);
    s->server = server;
    if (RandomBytes(s->clientNonce, kNonceSize) != 0)
        return P2P_ER_SOCKET;
    // Entered in the map before the first send, because an answer is routed by this id. It also
    // takes a slot from here on, and a failed connect gives it back at the end.
    l.sessions[s->id] = s;

    const int64_t deadline = NowMs() + P2P_CONNECT_LIMIT_MS;
    int64_t nextSend = 0;
    bool helloDue = false;
    int result = P2P_ER_TIMEOUT;
    for (;;) {
        if (s->state == SessionState::Alive) {
            cv_debug_print("P2P session %d with %s at %s", s->id, s->uid, AddressText(s->device).c_str());
            return s->id;
        }
        if (s->state == SessionState::Refused) {
            result = s->refuseReason == kRefuseFull ? P2P_ER_DEVICE_BUSY : P2P_ER_UNKNOWN_DEVICE;
            break;
        }
        if (s->state == SessionState::Unknown) {
            result = P2P_ER_UNKNOWN_DEVICE;
            break;
        }
        if (s->state == SessionState::Closed) {
            result = P2P_ER_SESSION_CLOSED;
            break;
        }
        int64_t now = NowMs();
        if (now >= deadline)
            break;
        if (s->located && !helloDue) {
            // Happens once, on the first pass after the device was located.
            helloDue = true;   // the hello goes at once, not at the next resend
            nextSend = 0;
        }
        if (now >= nextSend) {
            Message m;
            m.from = uint32_t(s->id);
            memcpy(m.uid, s->uid, kUidSize);
            if (!s->located) {
                m.type = Type::Locate;
                Send(s->server, m);
            } else {
                m.type = Type::Hello;
                memcpy(m.clientNonce, s->clientNonce, kNonceSize);
                Send(s->device, m);
            }
            nextSend = now + kResendMs;
        }
        WaitSlice(g, deadline);
    }
    cv_debug_print("P2P connect to %s through %s failed (%d)", s->uid, AddressText(s->server).c_str(), result);
    // After a shut-down the map is already empty and this erase does nothing.
    l.sessions.erase(s->id);
    return result;
}

int IOTC_Session_Check(int sessionId, P2PSessionInfo *info)
{
    Layer &l = L();
    std::lock_guard<std::mutex> g(l.lock);
    auto it = l.sessions.find(sessionId);
    // An id still connecting has not been returned to anyone, so it is treated as unknown.
    if (it == l.sessions.end() || it->second->state == SessionState::Connecting)
        return P2P_ER_INVALID_SID;
    const Session &s = *it->second;
    if (s.state != SessionState::Alive)
        return SessionEnd(s);
    if (info) {
        memset(info, 0, sizeof *info);
        info->mode = s.mode;
        memcpy(info->uid, s.uid, sizeof info->uid);
        inet_ntop(AF_INET, &s.device.sin_addr, info->remote_ip, sizeof info->remote_ip);
        info->remote_port = ntohs(s.device.sin_port);
        info->local_port = l.port;
    }
    return P2P_OK;
}

int IOTC_Session_Close(int sessionId)
{
    Layer &l = L();
    std::lock_guard<std::mutex> g(l.lock);
    auto it = l.sessions.find(sessionId);
    if (it == l.sessions.end() || it->second->state == SessionState::Connecting)
        return P2P_ER_INVALID_SID;
    std::shared_ptr<Session> s = it->second;
    if (s->state == SessionState::Alive) {
        Message c = ToDevice(*s, Type::Close);
        c.reason = kCloseByPeer;
        SendToDevice(*s, c);
        SendToDevice(*s, c);   // not answered: a second copy against a loss
    }
    // Erased directly, not through ForgetChannelLocked, which would change the list this loop
    // walks.
    for (int id : s->channels)
        l.channels.erase(id);
    s->channels.clear();
    s->state = SessionState::Closed;
    l.sessions.erase(it);
    // Calls waiting on this session wake, find it Closed through their own reference and return.
    l.changed.notify_all();
    return P2P_OK;
}

int avInitialize(int maxChannels)
{
    Layer &l = L();
    std::lock_guard<std::mutex> g(l.lock);
    if (!l.running)
        return P2P_ER_NOT_INITIALIZED;
    if (maxChannels < 1)
        return P2P_ER_INVALID_ARG;
    // A lower limit closes nothing already open; it is only compared when a channel is started.
    l.maxChannels = maxChannels;
    return maxChannels;
}

void avDeInitialize(void)
{
    Layer &l = L();
    std::lock_guard<std::mutex> g(l.lock);
    for (auto &entry : l.channels) {
        Channel &ch = *entry.second;
        Session &s = *ch.session;
        if (s.state == SessionState::Alive) {
            Message m = ToDevice(s, Type::ChannelStop);
            m.channel = ch.number;
            SendToDevice(s, m);
        }
        // The session outlives its channels here, so its list is emptied too and the same channel
        // numbers can be opened again.
        s.channels.clear();
    }
    l.channels.clear();
    l.maxChannels = -1;
    l.changed.notify_all();
}

// Sends the open request until a challenge comes, then the proof until the device accepts or
// denies. The login runs on the caller's thread, with the network thread only recording the
// device's messages in the channel.
int avClientStart2(int sessionId, const char *user, const char *password, uint32_t timeoutSeconds,
                   uint8_t channelNumber)
{
    if (user == nullptr || password == nullptr || strlen(user) >= size_t(kUserField))
        return P2P_ER_INVALID_ARG;
    Layer &l = L();
    std::unique_lock<std::mutex> g(l.lock);
    if (!l.running || l.maxChannels < 0)
        return P2P_ER_NOT_INITIALIZED;
    auto it = l.sessions.find(sessionId);
    if (it == l.sessions.end() || it->second->state == SessionState::Connecting)
        return P2P_ER_INVALID_SID;
    std::shared_ptr<Session> s = it->second;
    if (s->state != SessionState::Alive)
        return SessionEnd(*s);
    // This also catches a channel that another thread is still opening.
    if (ChannelByNumber(*s, channelNumber))
        return P2P_ER_CHANNEL_IN_USE;
    if (l.channels.size() >= size_t(l.maxChannels))
        return P2P_ER_NO_FREE_SLOT;
    auto ch = std::make_shared<Channel>();
    ch->id = l.nextChannel++;
    ch->session = s;
    ch->number = channelNumber;
    // Registered before the first request so that the challenge finds its channel. Every way out
    // except success must remove it again.
    l.channels[ch->id] = ch;
    s->channels.push_back(ch->id);

    uint8_t channelNonce[kNonceSize];
    if (RandomBytes(channelNonce, sizeof channelNonce) != 0) {
        ForgetChannelLocked(*ch);
        return P2P_ER_SOCKET;
    }
    uint8_t proof[kProofSize];
    int proofSerial = 0;
    // Widened to 64 bits before multiplying: 5000000 s is 5000000000 ms, which 32 bits cannot
    // hold. A time-out of 0 becomes 20000 ms.
    const int64_t deadline = NowMs() + int64_t(timeoutSeconds ? timeoutSeconds : kDefaultStartSeconds) * 1000;
    int64_t nextSend = 0;
    for (;;) {
        // Tested before the map lookup, because closing a session also erases its channels and the
        // session's own result tells the caller more.
        if (s->state != SessionState::Alive) {
            ForgetChannelLocked(*ch);
            return SessionEnd(*s);
        }
        if (l.channels.find(ch->id) == l.channels.end())
            return P2P_ER_SESSION_CLOSED;   // avDeInitialize meanwhile
        if (ch->state == ChannelState::Open) {
            cv_debug_print("P2P session %d: channel %d open as AV channel %d", s->id, channelNumber, ch->id);
            return ch->id;
        }
        if (ch->state == ChannelState::Denied) {
            ForgetChannelLocked(*ch);
            cv_debug_print("P2P session %d: the device refused the login on channel %d", s->id, channelNumber);
            return ch->denyReason == kDenyBusy ? P2P_ER_NO_FREE_SLOT : P2P_ER_WRONG_PASSWORD;
        }
        int64_t now = NowMs();
        if (now >= deadline) {
            // The device may have begun to open the channel, so it is told that nobody waits for
            // it any more.
            Message stop = ToDevice(*s, Type::ChannelStop);
            stop.channel = channelNumber;
            SendToDevice(*s, stop);
            ForgetChannelLocked(*ch);
            cv_debug_print("P2P session %d: channel %d start timed out", s->id, channelNumber);
            return P2P_ER_TIMEOUT;
        }
        // The proof covers the device's challenge, so it is computed once per challenge and sent
        // at once. Resends reuse the same bytes.
        if (ch->state == ChannelState::Challenged && proofSerial != ch->challengeSerial) {
            ProofInput in{s->uid, s->clientNonce, s->deviceNonce, ch->challenge, channelNonce, channelNumber, user};
            ChannelProof(in, password, proof);
            proofSerial = ch->challengeSerial;
            nextSend = 0;
        }
        if (now >= nextSend) {
            if (ch->state == ChannelState::Opening) {
                Message m = ToDevice(*s, Type::ChannelOpen);
                m.channel = channelNumber;
                strncpy(m.user, user, sizeof m.user - 1);
                SendToDevice(*s, m);
            } else {
                // Open and Denied have returned above, so the state is Challenged here and the
                // proof has been computed.
                Message m = ToDevice(*s, Type::ChannelAuth);
                m.channel = channelNumber;
                memcpy(m.channelNonce, channelNonce, kNonceSize);
                memcpy(m.proof, proof, kProofSize);
                SendToDevice(*s, m);
            }
            nextSend = now + kResendMs;
        }
        WaitSlice(g, deadline);
    }
}

void avClientStop(int channelId)
{
    Layer &l = L();
    std::lock_guard<std::mutex> g(l.lock);
    auto it = l.channels.find(channelId);
    if (it == l.channels.end())
        return;
    // Keeps the channel alive while ForgetChannelLocked drops the map's reference.
    std::shared_ptr<Channel> ch = it->second;
    Session &s = *ch->session;
    if (s.state == SessionState::Alive) {
        Message m = ToDevice(s, Type::ChannelStop);
        m.channel = ch->number;
        SendToDevice(s, m);
        SendToDevice(s, m);
    }
    ForgetChannelLocked(*ch);
    l.changed.notify_all();
}

// Several threads may have requests under way on one channel; the sequence number brings each
// answer to its own call.
int avSendIOCtrl(int channelId, uint32_t type, const char *data, int size)
{
    if (size < 0 || size > P2P_MAX_IOCTRL_DATA || (size > 0 && data == nullptr))
        return P2P_ER_INVALID_ARG;
    Layer &l = L();
    std::unique_lock<std::mutex> g(l.lock);
    auto it = l.channels.find(channelId);
    if (it == l.channels.end() || it->second->state != ChannelState::Open)
        return P2P_ER_INVALID_CHANNEL;
    std::shared_ptr<Channel> ch = it->second;
    std::shared_ptr<Session> s = ch->session;
    if (s->state != SessionState::Alive)
        return SessionEnd(*s);
    Message m = ToDevice(*s, Type::IoCtrl);
    m.channel = ch->number;
    m.seq = ch->nextSeq++;
    m.ioType = type;
    // Points at the caller's buffer without copying, which works because the message is used only
    // until this call returns.
    m.data = reinterpret_cast<const uint8_t *>(data);
    m.dataLength = size;
    const int64_t deadline = NowMs() + P2P_IOCTRL_LIMIT_MS;
    int64_t nextSend = 0;
    for (;;) {
        if (s->state != SessionState::Alive)
            return SessionEnd(*s);
        // The channel may be stopped by another thread during the wait. The local reference keeps
        // the object valid, so only the map tells whether it is still open.
        if (l.channels.find(channelId) == l.channels.end())
            return P2P_ER_INVALID_CHANNEL;
        auto ack = ch->acks.find(m.seq);
        if (ack != ch->acks.end()) {
            int32_t result = ack->second;
            ch->acks.erase(ack);
            if (result != 0)
                cv_debug_print("P2P session %d: the device refused IO control %u", s->id, type);
            return result == 0 ? P2P_OK : P2P_ER_IOCTRL_REFUSED;
        }
        int64_t now = NowMs();
        if (now >= deadline)
            return P2P_ER_TIMEOUT;
        if (now >= nextSend) {
            // Every resend carries the same sequence number, so an answer to any copy completes
            // the request.
            SendToDevice(*s, m);
            nextSend = now + kResendMs;
        }
        WaitSlice(g, deadline);
    }
}

namespace {

// Shared by video and audio. Nothing is written to buffer, info or frameIndex unless a frame is
// returned.
int Receive(int channelId, bool video, char *buffer, int bufferSize, FRAMEINFO_t *info, uint32_t *frameIndex)
{
    if (buffer == nullptr || bufferSize < 0)
        return P2P_ER_INVALID_ARG;
    Layer &l = L();
    std::lock_guard<std::mutex> g(l.lock);
    auto it = l.channels.find(channelId);
    if (it == l.channels.end())
        return P2P_ER_INVALID_CHANNEL;
    Channel &ch = *it->second;
    std::deque<Frame> &queue = video ? ch.video : ch.audio;
    // The session's end is reported only from an empty queue, so frames that arrived before it are
    // still delivered.
    if (queue.empty()) {
        const Session &s = *ch.session;
        return s.state == SessionState::Alive ? AV_ER_DATA_NOT_READY : SessionEnd(s);
    }
    // Taken off the queue before its size is checked. A frame of 50000 bytes offered a 40000-byte
    // buffer is gone after the error, and the next call gets the following frame instead of
    // failing on this one again.
    Frame f = std::move(queue.front());
    queue.pop_front();
    if (video)
        ch.videoBytes -= f.data.size();
    if (f.data.size() > size_t(bufferSize))
        return P2P_ER_BUFFER_TOO_SMALL;
    memcpy(buffer, f.data.data(), f.data.size());
    if (info)
        *info = f.info;
    if (frameIndex)
        *frameIndex = f.index;
    return int(f.data.size());
}

} // namespace

int avRecvFrameData2(int channelId, char *buffer, int bufferSize, FRAMEINFO_t *info, uint32_t *frameIndex)
{
    return Receive(channelId, true, buffer, bufferSize, info, frameIndex);
}

int avRecvAudioData(int channelId, char *buffer, int bufferSize, FRAMEINFO_t *info, uint32_t *frameIndex)
{
    return Receive(channelId, false, buffer, bufferSize, info, frameIndex);
}

int avCheckAudioBuf(int channelId)
{
    Layer &l = L();
    std::lock_guard<std::mutex> g(l.lock);
    auto it = l.channels.find(channelId);
    if (it == l.channels.end())
        return P2P_ER_INVALID_CHANNEL;
    const Channel &ch = *it->second;
    // Waiting blocks come before the session's end, in line with Receive, so a caller that polls
    // this count still fetches the last audio.
    if (!ch.audio.empty())
        return int(ch.audio.size());
    return ch.session->state == SessionState::Alive ? 0 : SessionEnd(*ch.session);
}
