#include "SoapSession.h"

#include "onvifcore.h"

#include <curl/curl.h>

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <mutex>

#include "CameraHosts.h"
#include "DeviceMessages.h"
#include "WsSecurity.h"
#include "cv_common.h"

namespace onvifcore {

namespace {

thread_local bool t_LastAnswered = false;

std::atomic<long> g_DefaultConnectMs{3000};
std::atomic<long> g_DefaultTotalMs{8000};

// An answer larger than this is not a camera's.
const size_t kMaxAnswerBytes = 8u << 20;
// A clock reading younger than this is not taken again after a refusal.
const time_t kClockRecheckSeconds = 10;

void InitCurl()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

size_t WriteAnswer(char *data, size_t size, size_t count, void *user)
{
    std::string *out = static_cast<std::string *>(user);
    size_t n = size * count;
    if (out->size() + n > kMaxAnswerBytes)
        return 0;   // libcurl ends the transfer with an error
    out->append(data, n);
    return n;
}

} // namespace

bool LastRequestAnswered()
{
    return t_LastAnswered;
}

void SetSessionDefaultTimeouts(long connectMs, long totalMs)
{
    if (connectMs > 0)
        g_DefaultConnectMs = connectMs;
    if (totalMs > 0)
        g_DefaultTotalMs = totalMs;
}

SoapSession::SoapSession(const char *url, const char *user, const char *password)
    : m_pCurl(nullptr), m_Url(url ? url : ""), m_User(user ? user : ""), m_Password(password ? password : ""),
      m_ConnectMs(g_DefaultConnectMs), m_TotalMs(g_DefaultTotalMs)
{
    InitCurl();
    InitXml();
}

SoapSession::~SoapSession()
{
    if (m_pCurl)
        curl_easy_cleanup(m_pCurl);
}

void SoapSession::SetUrl(const char *url)
{
    m_Url = url ? url : "";
}

void SoapSession::SetTimeouts(long connectMs, long totalMs)
{
    if (connectMs > 0)
        m_ConnectMs = connectMs;
    if (totalMs > 0)
        m_TotalMs = totalMs;
}

namespace {
// Notes whether an answer's headers carry a Digest challenge.
size_t ReadHeader(char *data, size_t size, size_t count, void *user)
{
    size_t n = size * count;
    std::string line(data, n);
    for (char &c : line)
        c = (char)tolower((unsigned char)c);
    if (line.compare(0, 17, "www-authenticate:") == 0 && line.find("digest") != std::string::npos)
        *static_cast<bool *>(user) = true;
    return n;
}
} // namespace

int SoapSession::Post(const std::string &body, const std::string &action, long *status, std::string *response)
{
    if (!m_pCurl && !(m_pCurl = curl_easy_init()))
        return -1;
    std::string authority = UrlAuthority(m_Url);
    // HTTP Digest only once the camera asked for it: libcurl opens a Digest
    // exchange with an empty body, which a camera that checks the
    // UsernameToken would refuse.
    bool digest = !m_User.empty() && WantsHttpDigest(authority);
    t_LastAnswered = false;
    for (int attempt = 0; attempt < 2; attempt++) {
        CURL *c = m_pCurl;
        curl_easy_reset(c);
        response->clear();
        bool challenged = false;
        std::string type = "Content-Type: application/soap+xml; charset=utf-8; action=\"" + action + "\"";
        struct curl_slist *headers = curl_slist_append(nullptr, type.c_str());
        headers = curl_slist_append(headers, "Expect:");
        curl_easy_setopt(c, CURLOPT_URL, m_Url.c_str());
        // Camera addresses come from the cameras: nothing but HTTP(S), no
        // redirects, and no proxy from the environment for devices on the
        // local network.
        curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(c, CURLOPT_PROXY, "");
        curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, m_ConnectMs);
        curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, m_TotalMs);
        curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(c, CURLOPT_POST, 1L);
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.data());
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, (long)body.size());
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, WriteAnswer);
        curl_easy_setopt(c, CURLOPT_WRITEDATA, response);
        curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, ReadHeader);
        curl_easy_setopt(c, CURLOPT_HEADERDATA, &challenged);
        if (digest) {
            // Digest only: a camera asking for Basic would get the password in the clear.
            curl_easy_setopt(c, CURLOPT_HTTPAUTH, (long)CURLAUTH_DIGEST);
            curl_easy_setopt(c, CURLOPT_USERNAME, m_User.c_str());
            curl_easy_setopt(c, CURLOPT_PASSWORD, m_Password.c_str());
        }
        CURLcode rc = curl_easy_perform(c);
        *status = 0;
        curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, status);
        curl_slist_free_all(headers);
        // The handle keeps no pointer to our strings past this call.
        curl_easy_reset(c);
        if (rc != CURLE_OK) {
            cv_debug_print("onvif %s %s: %s", action.c_str(), RedactUrl(m_Url).c_str(), curl_easy_strerror(rc));
            return -1;
        }
        t_LastAnswered = true;
        if (*status != 401 || digest || !challenged || m_User.empty())
            return 0;
        SetWantsHttpDigest(authority);
        digest = true;
    }
    return 0;
}

int SoapSession::Send(SoapRequest &request, SoapAnswer *answer, bool secured)
{
    if (m_Url.empty())
        return -1;
    if (secured && !m_User.empty()) {
        ClockOffset offset = GetClockOffset(UrlAuthority(m_Url));
        if (!AddUsernameToken(request, m_User, m_Password, time(nullptr) + offset.seconds)) {
            cv_debug_print("onvif %s: no random nonce", request.Action().c_str());
            return -1;
        }
    }
    if (!request.ok()) {
        cv_debug_print("onvif %s: a value is not UTF-8 text, nothing sent", request.Action().c_str());
        return -1;
    }
    long status = 0;
    std::string response;
    if (Post(request.Serialize(), request.Action(), &status, &response) != 0)
        return -1;
    bool parsed = answer->Parse(response.data(), response.size());
    if (parsed && answer->IsFault()) {
        cv_debug_print("onvif %s %s: HTTP %ld, fault %s", request.Action().c_str(), RedactUrl(m_Url).c_str(), status,
                       answer->FaultText().c_str());
        return -1;
    }
    if (status != 200 || !parsed) {
        cv_debug_print("onvif %s %s: HTTP %ld%s", request.Action().c_str(), RedactUrl(m_Url).c_str(), status,
                       parsed ? "" : ", no SOAP answer");
        return -1;
    }
    return 0;
}

bool SoapSession::SyncClock(bool force, bool *silent)
{
    std::string authority = UrlAuthority(m_Url);
    ClockOffset before = GetClockOffset(authority);
    time_t now = time(nullptr);
    if (before.known && (!force || now - before.measuredAt < kClockRecheckSeconds))
        return false;
    // The clock is the device service's; it lives at its standard path on the
    // camera's host, and some cameras answer it on every service address.
    std::string urls[2] = {DeviceServiceUrl(m_Url), m_Url};
    time_t cameraUtc = 0;
    bool read = false;
    std::string own = m_Url;
    for (int i = 0; i < 2 && !read; i++) {
        if (urls[i].empty() || (i == 1 && urls[1] == urls[0]))
            continue;
        m_Url = urls[i];
        SoapRequest request("tds", "GetSystemDateAndTime");
        SoapAnswer answer;
        read = Send(request, &answer, false) == 0 && ParseSystemDateAndTime(answer, &cameraUtc);
        if (!read && !t_LastAnswered) {
            // The host does not answer: its other path would not either.
            if (silent)
                *silent = true;
            break;
        }
    }
    m_Url = own;
    if (!read) {
        // Without a reading the created time is ours.
        if (!before.known)
            SetClockOffset(authority, 0, now);
        return false;
    }
    long seconds = (long)(cameraUtc - time(nullptr));
    SetClockOffset(authority, seconds, time(nullptr));
    return !before.known || labs(seconds - before.seconds) > 1;
}

int SoapSession::Call(SoapRequest &request, SoapAnswer *answer)
{
    if (m_User.empty())
        return Send(request, answer, false);
    bool silent = false;
    SyncClock(false, &silent);
    // A camera that let the clock reading time out would let this request
    // time out too: one time-out per call.
    if (silent)
        return -1;
    int rc = Send(request, answer, true);
    if (rc == 0 || !answer->Content() || !answer->IsAuthFault())
        return rc;
    // Refused: the camera's clock may have moved since we read it.
    if (!SyncClock(true, nullptr))
        return rc;
    // A nonce goes out once: the retry gets a token of its own.
    xmlNodePtr header = request.Header();
    for (xmlNodePtr child = header->children; child;) {
        xmlNodePtr next = child->next;
        xmlUnlinkNode(child);
        xmlFreeNode(child);
        child = next;
    }
    return Send(request, answer, true);
}

int SoapSession::Call(SoapRequest &request)
{
    SoapAnswer answer;
    return Call(request, &answer);
}

int SoapSession::CallAnonymous(SoapRequest &request, SoapAnswer *answer)
{
    return Send(request, answer, false);
}

} // namespace onvifcore
