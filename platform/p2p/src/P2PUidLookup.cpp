/*
 * Asks a web service over plain HTTP for the UID that belongs to a camera's MAC, and deciphers the
 * answer. get_p2p_uid runs the steps in order: check the MAC text, read the settings, resolve the
 * host, connect, send, read, decode. The socket stays non-blocking throughout, so the helpers wait
 * in poll, where their time limits apply. Once the arguments are accepted, a failed lookup returns
 * -1 with uid empty.
 */
#include "P2PUidLookup.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "CRegistryHelper.h"
#include "cv_common.h"

namespace {

// One lookup at a time in the process.
std::mutex g_LookupLock;

// The end of the enciphered UID in the answer: space, O, K and the four
// characters backslash r backslash n, written out by the service as text.
const char kAnswerEnd[] = " OK\\r\\n";

// A steady clock, so setting the system time does not stretch or cut a deadline.
int64_t NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Hex digit pairs with ':' or '-' between them, as cameras print their MAC.
bool ValidMac(const char *mac)
{
    size_t n = strlen(mac);
    if (n == 0 || n > 31)
        return false;
    int digits = 0;
    for (size_t i = 0; i < n; i++) {
        char c = mac[i];
        if (isxdigit(static_cast<unsigned char>(c)))
            digits++;
        else if (c != ':' && c != '-')
            return false;
    }
    return digits >= 12;
}

// Connects within the limit. The socket, or -1.
int ConnectWithin(const sockaddr_in &to, int limitMs)
{
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return -1;
    // On a non-blocking socket EINPROGRESS is the normal reply; the outcome is collected below.
    if (connect(fd, reinterpret_cast<const sockaddr *>(&to), sizeof to) != 0 && errno != EINPROGRESS) {
        cv_debug_print("=====get_p2p_uid== connect failed: %s", strerror(errno));
        close(fd);
        return -1;
    }
    pollfd p{fd, POLLOUT, 0};
    int ready = poll(&p, 1, limitMs);
    int err = 0;
    socklen_t length = sizeof err;
    if (ready <= 0) {
        cv_debug_print("=====get_p2p_uid== detect connect (by select) timeout ==");
        close(fd);
        return -1;
    }
    // A failed connect also makes the socket writable, so poll alone does not prove success.
    // SO_ERROR holds the real result.
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &length) != 0 || err != 0) {
        cv_debug_print("=====get_p2p_uid== connect failed: %s", strerror(err));
        close(fd);
        return -1;
    }
    return fd;
}

// The limit covers the whole text, not each piece, because the deadline is set once before the
// loop. A full socket buffer or an interrupted call leads to a wait for the time left.
bool SendAll(int fd, const std::string &text, int limitMs)
{
    size_t sent = 0;
    const int64_t deadline = NowMs() + limitMs;
    while (sent < text.size()) {
        // Without MSG_NOSIGNAL, a peer that has closed would raise SIGPIPE, which ends the process
        // by default.
        ssize_t n = send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += size_t(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        int left = int(deadline - NowMs());
        pollfd p{fd, POLLOUT, 0};
        if (left <= 0 || poll(&p, 1, left) <= 0)
            return false;
    }
    return true;
}

// The enciphered UID between "UID=" and the end mark, or "".
std::string CipherOf(const std::string &answer)
{
    size_t start = answer.find("UID=");
    if (start == std::string::npos)
        return "";
    start += 4;
    size_t end = answer.find(kAnswerEnd, start);
    if (end == std::string::npos)
        return "";
    return answer.substr(start, end - start);
}

// Reads the answer: the first piece within the limit, then more while each
// comes within the limit, until the service closes, the end mark has come or
// P2P_UID_ANSWER_MAX bytes are kept.
std::string ReadAnswer(int fd)
{
    std::string answer;
    char piece[4095];
    while (answer.size() < size_t(P2P_UID_ANSWER_MAX)) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, P2P_UID_ANSWER_LIMIT_MS) <= 0)
            break;
        ssize_t n = recv(fd, piece, sizeof piece, 0);
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        if (n <= 0)
            break;
        // The search runs over the whole answer, not the new piece, so a mark split between two
        // reads is still found. The last piece can carry the answer past the maximum, and the
        // surplus is cut off after the loop.
        answer.append(piece, size_t(n));
        if (!CipherOf(answer).empty())
            break;
    }
    if (answer.size() > size_t(P2P_UID_ANSWER_MAX))
        answer.resize(P2P_UID_ANSWER_MAX);
    return answer;
}

} // namespace

// The environment wins over the registry. A variable that is set but empty counts as not set.
std::string P2PSetting(const char *name)
{
    const char *v = getenv(name);
    if (v && *v)
        return v;
    char buf[512] = {0};
    if (CRegistryHelper::GetStringValue(HKEY_LOCAL_MACHINE, P2P_REGISTRY_KEY, name, "", buf, sizeof buf) && buf[0])
        return buf;
    return "";
}

int get_p2p_uid(char *uid, int size, const char *mac)
{
    if (uid == nullptr || size <= 20 || mac == nullptr)
        return -1;
    uid[0] = '\0';
    // Held until return, network waits included, so a second caller may wait for a whole lookup.
    std::lock_guard<std::mutex> g(g_LookupLock);
    cv_debug_print("=====get_p2p_uid==%s=begin=", mac);
    if (!ValidMac(mac)) {
        cv_debug_print("=====get_p2p_uid== refused MAC text \"%s\"", mac);
        return -1;
    }
    const std::string host = P2PSetting("ORV_P2P_UID_HOST");
    if (host.empty()) {
        cv_debug_print("=====get_p2p_uid== no UID service host set (ORV_P2P_UID_HOST)");
        return -1;
    }
    int port = 80;
    const std::string portText = P2PSetting("ORV_P2P_UID_PORT");
    if (!portText.empty()) {
        char *end = nullptr;
        long p = strtol(portText.c_str(), &end, 10);
        // Refuses text without digits, text with something after the number, and numbers out of
        // range: "80x", "0" and "70000" all fail, "8080" passes.
        if (end == portText.c_str() || *end != '\0' || p < 1 || p > 65535) {
            cv_debug_print("=====get_p2p_uid== bad UID service port \"%s\"", portText.c_str());
            return -1;
        }
        port = int(p);
    }
    uint8_t key[P2P_UID_KEY_BYTES];
    // key is filled only on success, so this early return has no key bytes to clear. Returns added
    // further down must clear it.
    if (P2PParseUidKey(P2PSetting("ORV_P2P_UID_KEY").c_str(), key) != 0) {
        cv_debug_print("=====get_p2p_uid== no usable UID key set (ORV_P2P_UID_KEY, 64 hex digits)");
        return -1;
    }

    const std::string service = std::to_string(port);
    cv_debug_print("=====getaddrinfo of %s==%s=begin=", host.c_str(), service.c_str());
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo *res = nullptr;
    int rc = getaddrinfo(host.c_str(), service.c_str(), &hints, &res);
    if (rc != 0 || res == nullptr) {
        cv_debug_print("=P2P========Error1 in socket address: %s", gai_strerror(rc));
        memset(key, 0, sizeof key);
        return -1;
    }
    // Only the first address is tried. It is copied because freeaddrinfo releases the list, and
    // the AF_INET hint is what makes the cast to sockaddr_in right.
    sockaddr_in to = *reinterpret_cast<sockaddr_in *>(res->ai_addr);
    freeaddrinfo(res);

    int result = -1;
    int fd = ConnectWithin(to, P2P_UID_CONNECT_LIMIT_MS);
    if (fd >= 0) {
        const std::string request = std::string("GET /p2p/getuid.asp?MACID=") + mac + " HTTP/1.1\r\nHost: " + host +
                                    ":" + std::to_string(port) + "\r\n\r\n";
        if (SendAll(fd, request, P2P_UID_ANSWER_LIMIT_MS)) {
            const std::string answer = ReadAnswer(fd);
            cv_debug_print("=====get_p2p_uid====\nresult url:%s", answer.c_str());
            const std::string cipher = CipherOf(answer);
            // mac is passed exactly as it was sent to the service. Another spelling of the same
            // address, such as other letter case, would fail the tag check.
            if (!cipher.empty() && decode_uid(cipher.c_str(), mac, key, uid, size) == 0 && uid[0]) {
                cv_debug_print("=====get_p2p_uid==%s=end=", uid);
                result = 0;
            } else {
                cv_debug_print("=====get_p2p_uid== no UID for %s in the answer", mac);
            }
        }
        close(fd);
    }
    memset(key, 0, sizeof key);
    return result;
}
