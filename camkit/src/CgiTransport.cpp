/*
 * Carries a query text to a camera over HTTP and picks single values out of the text that comes
 * back. CgiRequest probes the port, builds the request target, lets libcurl fill a capped string
 * through CollectReply and maps the outcome to 0 or -1. FindCgiValue then searches that string, as
 * the port and model queries here do. The platform is judged from the model text and not cached,
 * so each QueryPlatform costs a request. The two timeouts are shared by all requests.
 */
#include "CgiTransport.h"

#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <mutex>

#include <curl/curl.h>

#include "TcpProbe.h"
#include "TextEncoding.h"
#include "camkit.h"

namespace camkit {

namespace {

std::atomic<int> g_connectMs{5000};
std::atomic<int> g_totalMs{10000};

struct ReplySink {
    std::string *text;
    size_t limit;
    bool full = false;
};

size_t CollectReply(char *data, size_t size, size_t count, void *user)
{
    ReplySink *sink = (ReplySink *)user;
    size_t n = size * count;
    // The text never grows past limit, so this cannot wrap. With a limit of 511 and 500 bytes
    // held, a chunk of 20 finds room for 11: those are kept, and returning 0 makes libcurl stop
    // with CURLE_WRITE_ERROR.
    size_t room = sink->limit - sink->text->size();
    if (n > room) {
        // The caller's buffer is full: stop the transfer, keep what fits.
        sink->text->append(data, room);
        sink->full = true;
        return 0;
    }
    sink->text->append(data, n);
    return n;
}

} // namespace

void EnsureCurl()
{
    static std::once_flag once;
    // Threads that arrive together wait here until the one start is done.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

void SetCgiTimeouts(int connectMs, int totalMs)
{
    // Read while a request is being set up, so one already running keeps its limits. The 2 s port
    // probe is not affected.
    g_connectMs = connectMs;
    g_totalMs = totalMs;
}

int TestTcpConnect(const char *ip, int port)
{
    int answers = TcpPortAnswers(ip, port, 2000);
    if (answers < 0)
        SdkLog(1, "Create TCP Socket ERROR!");
    return answers == 1;
}

int CgiRequest(const CameraLogin &login, const std::string &text, std::string *reply, int replySize, bool admin)
{
    if (!reply || replySize <= 0)
        return -1;
    // Emptied before the steps that can fail, so a reused string does not show an older reply.
    reply->clear();
    if (!TestTcpConnect(login.ip.c_str(), login.port)) {
        SdkLog(1, "Connect(%s:%d) Failed.", login.ip.c_str(), login.port);
        DebugText("========Connect Failed========\n");
        SetLastError(CAMKIT_ERR_CONNECT);
        return -1;
    }
    // The first character of text picks the form: "&sdformat=1" gives
    // "/vb.htm?language=ie&sdformat=1&user=...", while "page=alarm.0" follows the "?" directly.
    // The admin form has no credentials in its target, only the HTTP login set below.
    std::string credentials = "&user=" + EncodeQueryValue(login.user) + "&pwd=" + EncodeEveryByte(login.password) + "&";
    std::string target;
    if (admin)
        target = "/cgi-bin/admin/admin.cgi?" + text;
    else if (!text.empty() && text[0] == '&')
        target = "/vb.htm?language=ie" + text + credentials;
    else if (!text.empty())
        target = "/vb.htm?" + text + credentials;
    else
        target = "/vb.htm?language=ie" + credentials;
    if (target.size() > CAMKIT_MAX_REQUEST) {
        SdkLog(1, "Request of %zu characters to %s:%d refused (at most %d).", target.size(), login.ip.c_str(),
               login.port, CAMKIT_MAX_REQUEST);
        return -1;
    }

    EnsureCurl();
    CURL *curl = curl_easy_init();
    if (!curl) {
        SdkLog(1, "InternetOpen error code:%lu", 0ul);
        DebugText("========InternetOpen Failed========\n");
        return -1;
    }
    std::string base = "http://" + login.ip + ":" + std::to_string(login.port) + "/";
    ReplySink sink{reply, (size_t)replySize - 1};
    curl_easy_setopt(curl, CURLOPT_URL, base.c_str());
    // The target goes out exactly as built: the families' tab runs included,
    // which libcurl would refuse inside a URL.
    curl_easy_setopt(curl, CURLOPT_REQUEST_TARGET, target.c_str());
    curl_easy_setopt(curl, CURLOPT_USERNAME, login.user.c_str());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, login.password.c_str());
    // libcurl reads numeric options as long from a variadic call, hence the casts.
    curl_easy_setopt(curl, CURLOPT_HTTPAUTH, (long)(CURLAUTH_BASIC | CURLAUTH_DIGEST));
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "quillmark");
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, (long)g_connectMs.load());
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, (long)g_totalMs.load());
    // Keeps libcurl from using signals for its timeouts, which does not go with several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http");
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, CollectReply);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    CURLcode code = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);
    // A transfer that CollectReply stopped for lack of room is a success with a cut reply.
    if (code != CURLE_OK && !(code == CURLE_WRITE_ERROR && sink.full)) {
        SdkLog(1, "InternetOpenUrl error code:%lu (%s:%d: %s)", (unsigned long)code, login.ip.c_str(), login.port,
               curl_easy_strerror(code));
        DebugText("========InternetOpenUrl Failed========\n");
        return -1;
    }
    // The page text counts as well as the status, so a 401 page sent with status 200 still gets
    // its code.
    if (status == 401 || reply->find("401 Unauthorized") != std::string::npos) {
        SetLastError(CAMKIT_ERR_UNAUTHORIZED);
        return -1;
    }
    if (status == 404 || reply->find("404 Not Found") != std::string::npos) {
        SetLastError(CAMKIT_ERR_NOT_FOUND);
        return -1;
    }
    if (status != 200) {
        SdkLog(1, "Camera %s:%d answered status %ld.", login.ip.c_str(), login.port, status);
        return -1;
    }
    return 0;
}

bool FindCgiValue(const std::string &reply, const std::string &pattern, char terminator, bool atLineStart,
                  std::string *value)
{
    if (pattern.empty())
        return false;
    size_t at = 0;
    while ((at = reply.find(pattern, at)) != std::string::npos) {
        if (!atLineStart || at == 0 || reply[at - 1] == '\n')
            break;
        at++;
    }
    if (at == std::string::npos)
        return false;
    size_t from = at + pattern.size();
    size_t end = reply.find(terminator, from);
    if (end == std::string::npos)
        end = reply.size();
    // For "OK a=1\r\n" and pattern "OK a=", from is 5 and end is 7, then 6, which leaves "1". The
    // test end > from keeps an empty value from reaching back into the pattern.
    if (end > from && reply[end - 1] == '\r' && terminator == '\n')
        end--;
    if (value)
        value->assign(reply, from, end - from);
    return true;
}

int GetMainRtspPort(const CameraLogin &login)
{
    if (!IsSdkInited())
        return -1;
    std::string reply, value;
    if (CgiRequest(login, "&paratest=mainrtspport", &reply, 512) != 0 || reply.empty() ||
        !FindCgiValue(reply, "OK mainrtspport=", '\n', true, &value))
        return -1;
    return atoi(value.c_str());
}

int IsAmbaModel(const char *model)
{
    size_t n = model ? strlen(model) : 0;
    return n > 0 && model[n - 1] == 'A';
}

int IsHisiModel(const char *model)
{
    size_t n = model ? strlen(model) : 0;
    return n > 0 && model[n - 1] == 'B';
}

int IsTiModel(const char *model)
{
    // A null or empty model has no last letter and so counts as Ti.
    return !IsAmbaModel(model) && !IsHisiModel(model);
}

Platform PlatformOfModel(const std::string &model)
{
    if (IsAmbaModel(model.c_str()))
        return Platform::Amba;
    if (IsHisiModel(model.c_str()))
        return Platform::Hisi;
    return Platform::Ti;
}

int QueryPlatform(const CameraLogin &login, Platform *platform, std::string *model)
{
    std::string reply, value;
    if (CgiRequest(login, "&paratest=productmodel", &reply, 1024) != 0 || reply.empty())
        return -1;
    // Without the key value stays empty, which means Ti, and the call still returns 0. The cut to
    // 63 comes first, so the platform letter is taken from the cut text.
    FindCgiValue(reply, "OK productmodel=", '\n', true, &value);
    if (value.size() > 63)
        value.resize(63);
    if (platform)
        *platform = PlatformOfModel(value);
    if (model)
        *model = value;
    return 0;
}

} // namespace camkit
