/*
 * Talks to a camera's web interface over HTTP to read its model and to read or set its relay
 * output. The camera functions build a URL from CameraBase and pass it to CameraHttpGet, which
 * blocks until the reply is in the caller's buffer or the request has failed. They then search
 * that buffer as plain text, which works because it is terminated whenever the request succeeds.
 */
#include "CameraHttp.h"

#include <stdio.h>
#include <string.h>

#include <string>

#include <curl/curl.h>

#include "ClientDebugPrint.h"
#include "DBRecords.h"
#include "StreamUrls.h"
#include "UrlEncode.h"

namespace clientcore {

namespace {

const long kCameraHttpTimeoutMs = 2500;

struct Reply {
    char *buffer;
    size_t room;   // bytes the buffer takes before its terminator
    size_t used;
};

// libcurl may call this several times for one reply, so each piece goes after the last. The full
// byte count is returned even when less was kept, because libcurl takes a smaller number as a
// write error and ends the transfer.
size_t KeepReply(char *data, size_t size, size_t count, void *user)
{
    Reply *reply = static_cast<Reply *>(user);
    size_t bytes = size * count;
    size_t take = std::min(bytes, reply->room - reply->used);
    memcpy(reply->buffer + reply->used, data, take);
    reply->used += take;
    // The rest of a longer reply is read and dropped.
    return bytes;
}

// The URL for log lines: scheme, host and path, without a query (it carries
// the camera's user and password for the CGI).
std::string LogForm(const std::string &url)
{
    return url.substr(0, url.find('?'));
}

std::string CameraBase(const IpcDevInfo &camera)
{
    char base[320];
    snprintf(base, sizeof base, "http://%s:%d", camera.MIPCIP, camera.MHttpPort);
    return base;
}

} // namespace

// Returns 0 only for a completed transfer with status 200. Redirects are not followed by default,
// so a 302 counts as a failure. One byte of size is kept for the terminator, so a buffer of 256
// holds at most 255 bytes of the reply.
int CameraHttpGet(const std::string &url, const std::string &user, const std::string &password, char *buffer, int size)
{
    if (!buffer || size < 1 || url.empty())
        return -1;
    memset(buffer, 0, (size_t)size);
    CURL *curl = curl_easy_init();
    if (!curl)
        return -1;
    Reply reply = {buffer, (size_t)size - 1, 0};
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    // Keeps libcurl from using signals for its timeouts, which matters in a program with several
    // threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, kCameraHttpTimeoutMs);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, kCameraHttpTimeoutMs);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "deskview");
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    if (!user.empty()) {
        curl_easy_setopt(curl, CURLOPT_USERNAME, user.c_str());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, password.c_str());
        // With both methods allowed, libcurl picks one from what the camera offers. The cast is
        // needed because the variadic call expects a long.
        curl_easy_setopt(curl, CURLOPT_HTTPAUTH, (long)(CURLAUTH_BASIC | CURLAUTH_DIGEST));
    }
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, KeepReply);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply);
    CURLcode code = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);
    buffer[reply.used] = 0;
    if (code != CURLE_OK || status != 200) {
        ClientDebugPrint(1, "camera request %s: %s (status %ld)", LogForm(url).c_str(),
                         code != CURLE_OK ? curl_easy_strerror(code) : "refused", status);
        return -1;
    }
    return 0;
}

std::string QueryCameraModel(const IpcDevInfo &camera)
{
    // The query's own user and pwd as the camera SDK writes them: the user a
    // query value, the password byte by byte.
    std::string url = CameraBase(camera) + "/vb.htm?paratest=productmodel&user=" + ::PercentEncode(camera.MUserName) +
                      "&pwd=" + PercentEncodeEveryByte(camera.MPassword);
    char reply[1024];
    if (CameraHttpGet(url, camera.MUserName, camera.MPassword, reply, sizeof reply) == 0) {
        const char *line = strstr(reply, "productmodel=");
        if (line) {
            // The text found ends in '=', so strchr cannot return null here. For
            // "productmodel=AB-1\r\n" the value is "AB-1"; a reply without the key falls through
            // to the stored model.
            const char *value = strchr(line, '=') + 1;
            size_t length = strcspn(value, "\r\n");
            return std::string(value, std::min(length, (size_t)255));
        }
    }
    return camera.MModel;
}

bool IsOwnMakerModel(const std::string &model)
{
    // Searching backwards from position 0 can match only at the start, so this is a case-sensitive
    // prefix test: "RE-Z5" passes and "XRE-Z5" does not.
    return model.rfind("RE-Z", 0) == 0;
}

// Returns the idle-state digit as the camera reports it, or -1 when the request fails or no 0 or 1
// is found.
int QueryRelayState(const IpcDevInfo &camera)
{
    std::string url = CameraBase(camera) + "/cgi-bin/operator/operator.cgi?action=get.event.io";
    char reply[1024];
    if (CameraHttpGet(url, camera.MUserName, camera.MPassword, reply, sizeof reply) != 0)
        return -1;
    const char *key = strstr(reply, "io_relayoutput_properties_idlestate[0]");
    if (!key)
        return -1;
    const char *value = strchr(key, '=');
    if (!value)
        return -1;
    value++;
    std::string text(value, strcspn(value, ";\r\n"));
    // The value may be quoted or bare: both ='1'; and =1; give the digit '1'. A quote with nothing
    // after it gives 0, which ends in the -1 below.
    size_t quote = text.find('\'');
    char digit = quote != std::string::npos ? (quote + 1 < text.size() ? text[quote + 1] : 0)
                                            : (text.empty() ? 0 : text[0]);
    if (digit == '0')
        return 0;
    if (digit == '1')
        return 1;
    return -1;
}

// The value sent is the idle state, the reverse of on: any nonzero on sends 0, and 0 sends 1. Only
// the request's success is reported, not the reply text.
int SetRelayState(const IpcDevInfo &camera, int on)
{
    std::string url = CameraBase(camera) +
                      "/cgi-bin/operator/operator.cgi?action=set.event.io&io_relayoutput_properties_idlestate_0=" +
                      std::to_string(on ? 0 : 1);
    char reply[256];
    return CameraHttpGet(url, camera.MUserName, camera.MPassword, reply, sizeof reply);
}

} // namespace clientcore
