// Fan-out of one 1080p camera at about 4 Mbit/s to 1, 10, 50 and 200 TCP readers,
// through our RTSP server as deskhub runs it and through a plain GStreamer
// relay of the same camera, in one run: both servers run side by side and each
// reader count is measured on ours, then on the peer. Per server: CPU seconds
// per delivered Gbit, % of one core, RSS, the frames each reader lost, and the
// ratios ours/peer.
//   rtsp_fanout_bench [--window S] [--readers 1,10,50,200]
// Needs the build's rtsp_relay_serve next to it, ffprobe and Debian's python3
// with gst-rtsp-server.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gst/rtsp/gstrtsp.h>

#include "TestSupport.h"

using testsupport::ChildProcess;
using testsupport::TempDir;

namespace {

// The login goes both to our server's command line and to its readers; the peer and the camera are
// read with an empty user.
const char *const kUser = "bench";
const char *const kPassword = "bench-pw";

// Polls a child's output file every 100 ms, at most seconds * 10 times, for the port number the
// child prints after "PORT ". Returns -1 on a time-out, and the callers take any value of 0 or
// less as a failed start.
int WaitPort(const std::string &file, int seconds)
{
    for (int i = 0; i < seconds * 10; ++i) {
        std::string text = testsupport::ReadFile(file);
        size_t p = text.find("PORT ");
        if (p != std::string::npos)
            return atoi(text.c_str() + p + 5);
        usleep(100000);
    }
    return -1;
}

// User plus system time that the process has used since it started, so a window's cost is the
// difference of two calls. Returns -1 when the stat text has no closing bracket, as when the
// process is gone.
double CpuSeconds(pid_t pid)
{
    std::string stat = testsupport::ReadFile("/proc/" + std::to_string(pid) + "/stat");
    // The program name stands in brackets and may itself hold spaces or brackets, so fields are
    // counted from the last ')'. The text after it begins with field 3, which is why the loop
    // starts at 3.
    size_t p = stat.rfind(')');
    if (p == std::string::npos)
        return -1;
    std::istringstream in(stat.substr(p + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && in >> field; ++i) {
        if (i == 14)
            utime = strtoull(field.c_str(), nullptr, 10);
        if (i == 15)
            stime = strtoull(field.c_str(), nullptr, 10);
    }
    // The kernel counts in clock ticks: at 100 ticks per second, 1500 ticks make 15 s.
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

// The key is passed with its colon; atol skips the blanks after it, so "VmRSS:   1234 kB" gives
// 1234. Returns -1 when the key is not found.
long StatusKb(pid_t pid, const char *key)
{
    std::string status = testsupport::ReadFile("/proc/" + std::to_string(pid) + "/status");
    size_t p = status.find(key);
    return p == std::string::npos ? -1 : atol(status.c_str() + p + strlen(key) + 1);
}

// atof stops at the first blank, so this is the first figure of the line, the one-minute average.
double LoadAverage()
{
    return atof(testsupport::ReadFile("/proc/loadavg").c_str());
}

// One reader: an RTSP client on a thread of its own that plays the URL over
// TCP (digest when asked) and counts what arrives: bytes and frames (RTP
// timestamps).
// Cheaper than a player process per reader, so 200 of them leave the
// machine to the servers; the counts are exact.
class Reader {
public:
    Reader(int port, const std::string &path, const std::string &user, const std::string &password)
        : m_port(port), m_path(path), m_user(user), m_password(password)
    {
        // The thread keeps a pointer to this object, so a Reader must stay at its address until
        // the destructor has joined it.
        m_thread = std::thread([this] { Run(); });
    }
    ~Reader()
    {
        // The flag alone cannot wake a thread that blocks in recv. The shutdown makes recv return,
        // Run then leaves its loop, and the join can finish.
        m_stop = true;
        int fd = m_fd.load();
        if (fd >= 0)
            shutdown(fd, SHUT_RDWR);
        m_thread.join();
    }
    // True from the accepted PLAY until the stream ends; a reader that failed in the handshake
    // never counts as playing.
    bool Playing() const { return m_playing && !m_ended; }
    // Counts whole RTP packets, their headers included, but not the 4 bytes of interleaved framing
    // before each one.
    uint64_t Bytes() const { return m_bytes; }
    uint64_t Frames() const { return m_frames; }

private:
    struct Reply {
        int status = 0;
        std::string head;
    };

    // Looks only behind line ends, so the status line is never matched. Names compare without
    // regard to case, and a missing header gives an empty string.
    static std::string Header(const std::string &head, const std::string &name)
    {
        size_t p = 0;
        while ((p = head.find("\r\n", p)) != std::string::npos) {
            p += 2;
            // The colon check keeps a name from matching a longer header that merely begins with
            // it.
            if (strncasecmp(head.c_str() + p, name.c_str(), name.size()) == 0 && head[p + name.size()] == ':') {
                size_t v = p + name.size() + 1;
                while (v < head.size() && head[v] == ' ')
                    ++v;
                return head.substr(v, head.find("\r\n", v) - v);
            }
        }
        return "";
    }

    // Takes the value out of key="value": for the key realm, the text realm="cam", nonce="x" gives
    // cam. Empty when the key is absent.
    static std::string Quoted(const std::string &text, const std::string &key)
    {
        size_t p = text.find(key + "=\"");
        if (p == std::string::npos)
            return "";
        p += key.size() + 2;
        return text.substr(p, text.find('"', p) - p);
    }

    // Sends one request and waits for its full reply. True means that a reply came, whatever its
    // status, so callers check the status too; false means that the connection failed.
    bool Request(const std::string &method, const std::string &uri, const std::string &extra, Reply *reply)
    {
        for (int attempt = 0; attempt < 2; ++attempt) {
            std::string req = method + " " + uri + " RTSP/1.0\r\nCSeq: " + std::to_string(m_cseq++) + "\r\n" + extra;
            // The nonce from the first challenge is kept, so after a 401 to DESCRIBE the SETUP and
            // PLAY carry their credentials at the first attempt. The response covers method and
            // URI and must be computed anew for each request.
            if (!m_nonce.empty()) {
                gchar *response = gst_rtsp_generate_digest_auth_response(
                    "MD5", method.c_str(), m_realm.c_str(), m_user.c_str(), m_password.c_str(), uri.c_str(),
                    m_nonce.c_str());
                req += "Authorization: Digest username=\"" + m_user + "\", realm=\"" + m_realm + "\", nonce=\"" +
                       m_nonce + "\", uri=\"" + uri + "\", response=\"" + (response ? response : "") + "\"\r\n";
                g_free(response);
            }
            req += "\r\n";
            // Without MSG_NOSIGNAL, writing to a connection the server has closed would raise
            // SIGPIPE and end the whole benchmark.
            if (send(m_fd, req.data(), req.size(), MSG_NOSIGNAL) != ssize_t(req.size()))
                return false;
            std::string data;
            char buf[4096];
            size_t end;
            while ((end = data.find("\r\n\r\n")) == std::string::npos) {
                ssize_t n = recv(m_fd, buf, sizeof buf, 0);
                if (n <= 0)
                    return false;
                data.append(buf, size_t(n));
            }
            reply->head = data.substr(0, end + 2);
            // "RTSP/1.0 " is nine characters long, so the status number starts at offset 9.
            reply->status = atoi(reply->head.c_str() + 9);
            // Without a Content-Length, atoi gets an empty string and the body length is 0. The
            // body of DESCRIBE must be read here, or its bytes would be taken for the start of the
            // next reply.
            size_t body = size_t(atoi(Header(reply->head, "Content-Length").c_str()));
            while (data.size() < end + 4 + body) {
                ssize_t n = recv(m_fd, buf, sizeof buf, 0);
                if (n <= 0)
                    return false;
                data.append(buf, size_t(n));
            }
            std::string challenge = Header(reply->head, "WWW-Authenticate");
            // Only the first 401 is answered. A second one means that the credentials were
            // refused, and it goes back to the caller as the reply.
            if (reply->status == 401 && attempt == 0 && !challenge.empty()) {
                m_realm = Quoted(challenge, "realm");
                m_nonce = Quoted(challenge, "nonce");
                continue;
            }
            return true;
        }
        return true;
    }

    void Run()
    {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        // Published before connect, so that the destructor can also break off a handshake in
        // progress.
        m_fd = fd;
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_port = htons(uint16_t(m_port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        std::string uri = "rtsp://127.0.0.1:" + std::to_string(m_port) + m_path;
        Reply r;
        if (connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 ||
            !Request("DESCRIBE", uri, "Accept: application/sdp\r\n", &r) || r.status != 200 ||
            !Request("SETUP", uri + "/stream=0", "Transport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n", &r) ||
            r.status != 200) {
            m_ended = true;
            return;
        }
        // The Session header may carry a parameter after the id: "1234;timeout=60" must go back to
        // the server as "1234".
        std::string session = Header(r.head, "Session");
        session = "Session: " + session.substr(0, session.find(';')) + "\r\n";
        if (!Request("PLAY", uri, session, &r) || r.status != 200) {
            m_ended = true;
            return;
        }
        m_playing = true;
        // Holds received bytes not yet parsed, since a recv may end in the middle of a packet or
        // deliver several at once.
        std::vector<uint8_t> data;
        std::vector<uint8_t> buf(65536);
        bool haveTs = false;
        uint32_t lastTs = 0;
        while (!m_stop) {
            ssize_t n = recv(fd, buf.data(), buf.size(), 0);
            if (n <= 0)
                break;
            data.insert(data.end(), buf.begin(), buf.begin() + n);
            size_t at = 0;
            while (at + 4 <= data.size()) {
                if (data[at] != '$') {
                    // An RTSP message between the packets (not asked for here): skip its head.
                    auto it = std::search(data.begin() + long(at), data.end(), "\r\n\r\n", "\r\n\r\n" + 4);
                    // The head is not complete yet; keep the bytes and wait for the next recv.
                    if (it == data.end())
                        break;
                    at = size_t(it - data.begin()) + 4;
                    continue;
                }
                // The length follows the '$' and the channel byte, high byte first: 0x05 0x78 is
                // 1400.
                size_t len = (size_t(data[at + 2]) << 8) | data[at + 3];
                if (at + 4 + len > data.size())
                    break;
                const uint8_t *p = data.data() + at + 4;
                // SETUP asked for RTP on channel 0 and RTCP on channel 1, so only channel 0
                // counts. An RTP header takes at least 12 bytes, with the timestamp in bytes 4 to
                // 7.
                if (data[at + 1] == 0 && len >= 12) {
                    m_bytes += len;
                    uint32_t ts = (uint32_t(p[4]) << 24) | (uint32_t(p[5]) << 16) | (uint32_t(p[6]) << 8) | p[7];
                    // The packets of one frame share a timestamp, so a new value marks a new
                    // frame. haveTs is needed because a first timestamp of 0 would otherwise equal
                    // the initial lastTs.
                    if (!haveTs || ts != lastTs) {
                        haveTs = true;
                        lastTs = ts;
                        m_frames++;
                    }
                }
                at += 4 + len;
            }
            // Drops what was parsed; a partial packet moves to the front and is completed by the
            // next recv.
            data.erase(data.begin(), data.begin() + long(at));
        }
        m_ended = true;
        // Cleared before the close, because the system may give the same number to another socket,
        // which the destructor must not shut down.
        m_fd = -1;
        close(fd);
    }

    int m_port;
    std::string m_path, m_user, m_password, m_realm, m_nonce;
    int m_cseq = 1;
    // These atomics are what the measuring thread reads or sets while Run is working; the realm,
    // nonce and CSeq are used by Run's thread alone.
    std::atomic<int> m_fd{-1};
    std::atomic<bool> m_stop{false}, m_playing{false}, m_ended{false};
    std::atomic<uint64_t> m_bytes{0}, m_frames{0};
    std::thread m_thread;
};

// The result of one window on one server at one reader count. Rates are differences over the
// window, while alive, rssKb and load are taken at its end.
struct Sample {
    int readers = 0;
    int alive = 0;
    double cpu = 0;        // seconds in the window
    long rssKb = 0;
    double gbit = 0;       // RTP delivered in the window
    uint64_t lostMax = 0;  // frames a reader got fewer than the camera sent in the window, worst reader
    double lostMean = 0;
    int starved = 0;       // readers that lost more than a tenth of them
    double load = 0;       // load average at the end of the window
    uint64_t sent = 0;     // frames the camera sent in the window
};

// The camera itself is read by one more reader over the same window: what a
// server's reader got fewer is what the server lost.
Sample Measure(pid_t server, int port, const std::string &user, const std::string &password, int n, int window,
               int cameraPort)
{
    // Held by pointer, because a growing vector would move the readers while their threads use
    // them.
    std::vector<std::unique_ptr<Reader>> readers;
    for (int i = 0; i < n; ++i)
        readers.emplace_back(new Reader(port, "/main1", user, password));
    Reader camera(cameraPort, "/cam", "", "");
    // Gives the readers time to connect and start playing, so that the handshakes stay out of the
    // window.
    sleep(5);
    std::vector<uint64_t> bytes0, frames0;
    for (auto &r : readers) {
        bytes0.push_back(r->Bytes());
        frames0.push_back(r->Frames());
    }
    // The camera's count is taken after the readers' here and before theirs at the end. Its window
    // thus lies inside theirs, and the time spent reading the counters does not show up as loss.
    uint64_t camera0 = camera.Frames();
    double c0 = CpuSeconds(server);
    sleep(unsigned(window));
    double c1 = CpuSeconds(server);
    Sample s;
    uint64_t sent = camera.Frames() - camera0;
    s.sent = sent;
    s.readers = n;
    s.load = LoadAverage();
    s.cpu = c1 - c0;
    s.rssKb = StatusKb(server, "VmRSS:");
    double lostSum = 0;
    for (size_t i = 0; i < readers.size(); ++i) {
        Reader &r = *readers[i];
        s.alive += r.Playing() ? 1 : 0;
        s.gbit += double(r.Bytes() - bytes0[i]) * 8 / 1e9;
        uint64_t got = r.Frames() - frames0[i];
        // The counts are unsigned: a reader that got more than the camera's own reader would wrap
        // to a huge loss without this check.
        uint64_t lost = got < sent ? sent - got : 0;
        s.lostMax = std::max(s.lostMax, lost);
        lostSum += double(lost);
        // At 25 frames/s a 15 s window has 375 frames: 37 lost is still within a tenth, 38 is
        // starved.
        if (lost * 10 > sent)
            s.starved++;
    }
    s.lostMean = n > 0 ? lostSum / n : 0;
    // Disconnects the readers only after the memory was read with them attached; the pause below
    // lets the server settle before the next measurement.
    readers.clear();
    fprintf(stderr, "  %d readers: %d alive, %.2f CPU s, %.2f Gbit, %ld kB, lost max %llu, load %.1f\n", n, s.alive,
            s.cpu, s.gbit, s.rssKb, (unsigned long long)s.lostMax, s.load);
    sleep(2);
    return s;
}

} // namespace

int main(int argc, char **argv)
{
    int window = 15;
    std::vector<int> counts = {1, 10, 50, 200};
    // Options come in pairs of name and value; an unknown name is skipped with its value, and a
    // last name without a value is ignored.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (strcmp(argv[i], "--window") == 0)
            window = atoi(argv[i + 1]);
        else if (strcmp(argv[i], "--readers") == 0) {
            counts.clear();
            std::istringstream in(argv[i + 1]);
            std::string n;
            while (std::getline(in, n, ','))
                counts.push_back(atoi(n.c_str()));
        }
    }
    std::string self(argv[0]);
    // Keeps the trailing slash. Without a slash in argv[0], rfind gives npos, npos + 1 is 0, and
    // the directory is empty.
    std::string dir = self.substr(0, self.rfind('/') + 1);
    TempDir tmp("rtspbench");

    ChildProcess camera;
    camera.Start({"/usr/bin/python3", std::string(BENCH_SOURCE_DIR) + "/camera1080.py"}, {}, tmp / "cam.out",
                 tmp / "cam.err");
    int camPort = WaitPort(tmp / "cam.out", 20);
    if (camPort <= 0) {
        fprintf(stderr, "camera did not start: %s\n", testsupport::ReadFile(tmp / "cam.err").c_str());
        return 1;
    }
    std::string camUrl = "rtsp://127.0.0.1:" + std::to_string(camPort) + "/cam";
    // The camera's real bit rate, from 8 s of its packets.
    std::string sizes;
    testsupport::RunCommand({"ffprobe", "-v", "error", "-rtsp_transport", "tcp", "-read_intervals", "%+8",
                             "-select_streams", "v", "-show_entries", "packet=size", "-of", "csv=p=0", camUrl},
                            &sizes, std::chrono::seconds(40));
    double bytes = 0;
    std::istringstream in(sizes);
    std::string line;
    while (std::getline(in, line))
        bytes += atof(line.c_str());
    // Bits over the 8 s that ffprobe was told to read: 2,000,000 bytes make 2 Mbit/s. The divisor
    // must follow the "%+8" above.
    double bitrate = bytes * 8 / 8.0;
    fprintf(stderr, "camera: %s, %.2f Mbit/s\n", camUrl.c_str(), bitrate / 1e6);

    ChildProcess ours;
    ours.Start({dir + "rtsp_relay_serve", camUrl, std::to_string(testsupport::FreePort()), kUser, kPassword}, {},
               tmp / "ours.out", tmp / "ours.err");
    int oursPort = WaitPort(tmp / "ours.out", 20);
    if (oursPort <= 0) {
        fprintf(stderr, "our server did not start: %s\n", testsupport::ReadFile(tmp / "ours.err").c_str());
        return 1;
    }
    ChildProcess peer;
    peer.Start({"/usr/bin/python3", std::string(BENCH_SOURCE_DIR) + "/peer_relay.py", "--camera", camUrl, "--port",
                std::to_string(testsupport::FreePort())},
               {}, tmp / "peer.out", tmp / "peer.err");
    int peerPort = WaitPort(tmp / "peer.out", 20);
    if (peerPort <= 0) {
        fprintf(stderr, "peer did not start: %s\n", testsupport::ReadFile(tmp / "peer.err").c_str());
        return 1;
    }
    double load0 = LoadAverage();
    std::vector<Sample> a, b;
    // Both lists get one entry per count, so a[i] and b[i] belong to the same number of readers.
    for (int n : counts) {
        fprintf(stderr, "ours:\n");
        a.push_back(Measure(ours.pid(), oursPort, kUser, kPassword, n, window, camPort));
        fprintf(stderr, "peer:\n");
        b.push_back(Measure(peer.pid(), peerPort, "", "", n, window, camPort));
        // With no frames sent, every loss would come out as 0 and the row would look perfect, so
        // the run ends here.
        if (a.back().sent == 0 || b.back().sent == 0) {
            fprintf(stderr, "the camera sent nothing in a window: %s\n", testsupport::ReadFile(tmp / "cam.err").c_str());
            return 1;
        }
    }
    // The peak covers the process's whole life, not one reader count. It must be read before Stop,
    // since the /proc entry goes away with the process.
    long oursPeak = StatusKb(ours.pid(), "VmHWM:");
    long peerPeak = StatusKb(peer.pid(), "VmHWM:");
    ours.Stop();
    peer.Stop();
    camera.Stop();

    printf("camera %.2f Mbit/s 25 frames/s, window %d s, %ld cores, load average %.1f at the start\n",
           bitrate / 1e6, window, sysconf(_SC_NPROCESSORS_ONLN), load0);
    printf("%7s | %20s | %20s | %20s | %15s | %13s | %4s\n", "readers", "CPU s per Gbit", "% of one core",
           "RSS MB", "lost max/mean", "alive/starved", "load");
    printf("%7s | %6s %6s %6s | %6s %6s %6s | %6s %6s %6s | %7s %7s | %6s %6s |\n", "", "ours", "peer", "ratio",
           "ours", "peer", "ratio", "ours", "peer", "ratio", "ours", "peer", "ours", "peer");
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        // A server that delivered nothing shows 0 here, which means no result and not a low cost.
        double ca = a[i].gbit > 0 ? a[i].cpu / a[i].gbit : 0, cb = b[i].gbit > 0 ? b[i].cpu / b[i].gbit : 0;
        // CPU time is summed over all threads and can pass 100: 30 CPU s in a 15 s window is 200
        // %.
        double pa = 100 * a[i].cpu / window, pb = 100 * b[i].cpu / window;
        double ma = a[i].rssKb / 1024.0, mb = b[i].rssKb / 1024.0;
        char lostA[32], lostB[32], aliveA[32], aliveB[32];
        snprintf(lostA, sizeof lostA, "%llu/%.1f", (unsigned long long)a[i].lostMax, a[i].lostMean);
        snprintf(lostB, sizeof lostB, "%llu/%.1f", (unsigned long long)b[i].lostMax, b[i].lostMean);
        snprintf(aliveA, sizeof aliveA, "%d/%d", a[i].alive, a[i].starved);
        snprintf(aliveB, sizeof aliveB, "%d/%d", b[i].alive, b[i].starved);
        // The load column shows the peer's window, the later of the two.
        printf("%7d | %6.3f %6.3f %6.2f | %6.1f %6.1f %6.2f | %6.1f %6.1f %6.2f | %7s %7s | %6s %6s | %.1f\n",
               a[i].readers, ca, cb, cb > 0 ? ca / cb : 0, pa, pb, pb > 0 ? pa / pb : 0, ma, mb, mb > 0 ? ma / mb : 0,
               lostA, lostB, aliveA, aliveB, b[i].load);
    }
    printf("peak RSS: ours %.1f MB, peer %.1f MB, ratio %.2f\n", oursPeak / 1024.0, peerPeak / 1024.0,
           peerPeak > 0 ? double(oursPeak) / double(peerPeak) : 0);
    // The memory goal: at most the peer's plus 1 MB per reader.
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        printf("memory at %d readers: ours %.1f MB, allowed %.1f MB (peer + 1 MB per reader): %s\n", a[i].readers,
               a[i].rssKb / 1024.0, b[i].rssKb / 1024.0 + a[i].readers, a[i].rssKb <= b[i].rssKb + 1024L * a[i].readers ? "met" : "NOT met");
    return 0;
}
