/*
 * Gives the RTSP tests a server with one user, URLs that carry credentials, and two kinds of
 * client. FfmpegDecode and FfprobeCodecs run the real command-line tools and hand back exit code
 * and output. RawRtsp instead holds one TCP connection and writes requests by hand, keeping the
 * CSeq counter and the last digest challenge between calls. An authenticated request therefore
 * needs an earlier reply on the same connection that carried a challenge.
 */
#include "RtspE2E.h"

#include <stdlib.h>

#include <algorithm>
#include <string.h>
#include <strings.h>

#include "TestSupport.h"

// GLib and GStreamer keep one-time allocations (type system, registry,
// plugins) until exit; they are not ours.
// A small quarantine keeps the address sanitizer's own memory from hiding
// whether ours stays on a plateau.
extern "C" const char *__asan_default_options() { return "quarantine_size_mb=16"; }

namespace rtspe2e {

const char *const kUser = "admin";
// The space makes Url escape the password, where it becomes %20.
const char *const kPassword = "s3cret pw";

testcam::TestCamera &Camera()
{
    // Stopped (by its pid) when the test binary exits.
    static testcam::TestCamera camera;
    // The static initialiser runs Start once, on the first call; later calls return the same
    // camera.
    static bool started = camera.Start();
    (void)started;
    return camera;
}

std::unique_ptr<CLiveTransmit> StartServer()
{
    auto server = std::make_unique<CLiveTransmit>();
    // A port that was free when picked can be taken before Init binds it, so each attempt picks
    // another. If all five fail, the caller still gets an object, and IsInit tells that it is not
    // running.
    for (int attempt = 0; attempt < 5; ++attempt)
        if (server->Init(testsupport::FreePort()) == 0)
            break;
    if (server->IsInit())
        server->AddRTSPUser(kUser, kPassword);
    return server;
}

// Percent-encodes everything but letters, digits, "-", "_" and ".". A raw "@", ":" or "/" in a
// user name or password would otherwise be read as part of the URL's structure.
static std::string Escape(const std::string &s)
{
    std::string out;
    for (char c : s) {
        if (isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.')
            out += c;
        else {
            // Room for "%", two hex digits and the terminating zero. The unsigned cast keeps a
            // byte such as 0xE9 from being widened to a negative number and printed with more
            // digits.
            char buf[4];
            snprintf(buf, sizeof(buf), "%%%02X", static_cast<unsigned char>(c));
            out += buf;
        }
    }
    return out;
}

std::string Url(int port, const std::string &name, const std::string &user, const std::string &password)
{
    std::string auth = user.empty() ? "" : Escape(user) + ":" + Escape(password) + "@";
    return "rtsp://" + auth + "127.0.0.1:" + std::to_string(port) + "/" + name;
}

Run FfmpegDecode(const std::string &url, const std::string &transport, int seconds,
                 const std::vector<std::string> &extra)
{
    Run run;
    std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-hide_banner", "-v", "error", "-rtsp_transport",
                                     transport, "-timeout", "10000000", "-i", url};
    // These follow -i, so ffmpeg takes them as output options, and -t limits how much is written.
    argv.insert(argv.end(), extra.begin(), extra.end());
    argv.insert(argv.end(), {"-t", std::to_string(seconds)});
    // Without a format from the caller the decoded pictures are discarded by the null muxer; with
    // one, the result goes to standard output and so into run.output.
    if (std::find(extra.begin(), extra.end(), "-f") == extra.end())
        argv.insert(argv.end(), {"-f", "null"});
    argv.push_back("-");
    // The extra 40 s leave room for connecting and for the 10 s network timeout, which ffmpeg
    // takes in microseconds.
    run.rc = testsupport::RunCommand(argv, &run.output, std::chrono::seconds(seconds + 40));
    return run;
}

Run FfprobeCodecs(const std::string &url, const std::string &transport)
{
    Run run;
    run.rc = testsupport::RunCommand({"ffprobe", "-v", "error", "-rtsp_transport", transport, "-timeout", "10000000",
                                      "-show_entries", "stream=codec_name", "-of", "csv=p=0", url},
                                     &run.output, std::chrono::seconds(40));
    return run;
}

bool FullSize()
{
    const char *v = getenv("RTSP_E2E_FULL");
    return v != nullptr && v[0] == '1';
}

} // namespace rtspe2e

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gst/rtsp/gstrtsp.h>

namespace rtspe2e {

RawRtsp::RawRtsp(int port)
{
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // After a failed connect fd_ is -1, ok() is false and Request returns an empty reply with
    // status 0.
    if (connect(fd_, reinterpret_cast<sockaddr *>(&a), sizeof(a)) != 0) {
        close(fd_);
        fd_ = -1;
    }
}

RawRtsp::~RawRtsp()
{
    if (fd_ >= 0)
        close(fd_);
}

// Returns the first header with this name, ignoring case, or an empty string. The colon must
// follow the name directly, so "Content" does not match "Content-Length".
std::string RawRtsp::Reply::Header(const std::string &name) const
{
    size_t pos = 0;
    while (pos < headers.size()) {
        size_t end = headers.find("\r\n", pos);
        if (end == std::string::npos)
            end = headers.size();
        std::string line = headers.substr(pos, end - pos);
        if (line.size() > name.size() && strncasecmp(line.c_str(), name.c_str(), name.size()) == 0 &&
            line[name.size()] == ':') {
            size_t v = name.size() + 1;
            while (v < line.size() && line[v] == ' ')
                ++v;
            return line.substr(v);
        }
        pos = end + 2;
    }
    return "";
}

static std::string Quoted(const std::string &header, const std::string &key)
{
    size_t p = header.find(key + "=\"");
    if (p == std::string::npos)
        return "";
    // Skips the key, the equals sign and the opening quote: for key nonce, nonce="ab" gives ab.
    p += key.size() + 2;
    size_t e = header.find('"', p);
    return header.substr(p, e == std::string::npos ? std::string::npos : e - p);
}

// Sends one request and blocks until its whole reply is in. Status stays 0 if sending fails, the
// connection closes or 10 s pass without data.
RawRtsp::Reply RawRtsp::Request(const std::string &method, const std::string &uri, const std::string &extra,
                                const std::string &user, const std::string &password)
{
    Reply reply;
    if (fd_ < 0)
        return reply;
    std::string req = method + " " + uri + " RTSP/1.0\r\nCSeq: " + std::to_string(cseq_++) + "\r\n" + extra;
    // The digest covers method and uri, so both must be the same as in the request line. Without a
    // nonce the request goes out unauthenticated even if a user is given.
    if (!user.empty() && !nonce.empty()) {
        gchar *response = gst_rtsp_generate_digest_auth_response("MD5", method.c_str(), realm.c_str(), user.c_str(),
                                                                 password.c_str(), uri.c_str(), nonce.c_str());
        req += "Authorization: Digest username=\"" + user + "\", realm=\"" + realm + "\", nonce=\"" + nonce +
               "\", uri=\"" + uri + "\", response=\"" + (response ? response : "") + "\"\r\n";
        g_free(response);
    }
    req += "\r\n";
    // MSG_NOSIGNAL turns a connection closed by the server into an error return instead of a
    // SIGPIPE that would end the test binary.
    if (send(fd_, req.data(), req.size(), MSG_NOSIGNAL) != ssize_t(req.size()))
        return reply;
    std::string data;
    char buf[4096];
    for (;;) {
        // Interleaved RTP/RTCP frames ("$", channel, 16-bit length) come between replies.
        while (data.size() >= 4 && data[0] == '$') {
            // Length bytes 0x01 0x2C mean 300, so 304 bytes are removed with the header.
            size_t frame = 4 + ((size_t(uint8_t(data[2])) << 8) | uint8_t(data[3]));
            if (data.size() < frame)
                break;
            data.erase(0, frame);
        }
        // A "$" still at the front is an incomplete frame whose payload could contain a blank line
        // by chance, so no reply is looked for until the rest arrives.
        size_t headEnd = data[0] == '$' ? std::string::npos : data.find("\r\n\r\n");
        if (headEnd != std::string::npos) {
            reply.headers = data.substr(0, headEnd + 2);
            std::string lenText = reply.Header("Content-Length");
            size_t want = lenText.empty() ? 0 : size_t(atoi(lenText.c_str()));
            // The body may arrive after the headers; until all of Content-Length is there, the
            // loop reads on.
            if (data.size() >= headEnd + 4 + want) {
                reply.body = data.substr(headEnd + 4, want);
                break;
            }
        }
        pollfd p = {fd_, POLLIN, 0};
        if (poll(&p, 1, 10000) <= 0)
            return reply;
        ssize_t n = recv(fd_, buf, sizeof(buf), 0);
        if (n <= 0)
            return reply;
        data.append(buf, size_t(n));
    }
    if (reply.headers.compare(0, 9, "RTSP/1.0 ") == 0)
        reply.status = atoi(reply.headers.c_str() + 9);
    std::string challenge = reply.Header("WWW-Authenticate");
    // Kept for the next call: a test sends a request, gets the challenge, then repeats it with a
    // user. A reply without a digest challenge leaves the old values in place.
    if (challenge.compare(0, 6, "Digest") == 0) {
        realm = Quoted(challenge, "realm");
        nonce = Quoted(challenge, "nonce");
    }
    return reply;
}

} // namespace rtspe2e
