/*
 * Opens a camera's ONVIF services and sends single HTTP GETs to its own CGI. ConnectDevice has to
 * run before OpenMedia: it stores the address and credentials in the OnvifLink and fills caps,
 * whose media address OpenMedia then uses. CameraCgiGet needs no OnvifLink; it runs one curl
 * transfer whose body passes through Collect into the caller's string. QueryValue prepares a text
 * for use inside a URL's query.
 */
#include "OnvifLink.h"

#include <curl/curl.h>

#include <string.h>

#include "DebugLog.h"
#include "UrlRedact.h"

namespace camera {

LinkResult ConnectDevice(OnvifLink *link, const std::string &deviceUrl, const char *user, const char *password)
{
    link->deviceUrl = deviceUrl;
    link->user = user ? user : "";
    link->password = password ? password : "";
    link->device.reset(new CDeviceMgr(deviceUrl.c_str(), link->user.c_str(), link->password.c_str()));
    if (link->device->GetAllCapability(&link->caps) == 0)
        return LinkResult::Ok;
    // ConnectPtz goes on with link->caps after Refused too, so a failed read must leave zeroed
    // addresses here, not a partly filled answer.
    memset(&link->caps, 0, sizeof link->caps);
    return onvifcore::LastRequestAnswered() ? LinkResult::Refused : LinkResult::Silent;
}

int OpenMedia(OnvifLink *link)
{
    link->media.reset(new CMedia(link->caps.szMediaUrl, link->user.c_str(), link->password.c_str()));
    if (link->media->Init_Media() == 0)
        return 0;
    // Cameras behind an address translation name a media address that cannot
    // be reached; their device service address serves the media calls too.
    link->media->SetIP(link->deviceUrl.c_str());
    return link->media->Init_Media();
}

namespace {
size_t Collect(char *data, size_t size, size_t count, void *user)
{
    std::pair<std::string *, size_t> *sink = static_cast<std::pair<std::string *, size_t> *>(user);
    size_t n = size * count;
    // The subtraction is unsigned and would wrap once the string is full, hence the test. With a
    // limit of 100 and 90 bytes held, a chunk of 30 adds 10.
    size_t room = sink->second > sink->first->size() ? sink->second - sink->first->size() : 0;
    sink->first->append(data, n < room ? n : room);
    // curl takes any count other than the one it offered as a write error. Reporting the full
    // count lets an overlong reply be cut while the transfer still succeeds.
    return n;
}
} // namespace

int CameraCgiGet(const std::string &url, const char *user, const char *password, size_t maxBytes,
                 std::string *reply, bool *ok)
{
    *ok = false;
    reply->clear();
    CURL *curl = curl_easy_init();
    if (!curl) {
        WriteDebugLog("InternetOpen Error:%d/n", -1);
        return -1;
    }
    std::pair<std::string *, size_t> sink(reply, maxBytes);
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "qmbrowser");
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http");
    // A redirect is not followed: its 3xx status comes back as the answer and leaves ok false.
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    // An empty string, unlike an unset option, also turns off the proxies named in the
    // environment.
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, 2500L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, 2500L);
    curl_easy_setopt(curl, CURLOPT_HTTPAUTH, (long)(CURLAUTH_BASIC | CURLAUTH_DIGEST));
    curl_easy_setopt(curl, CURLOPT_USERNAME, user ? user : "");
    curl_easy_setopt(curl, CURLOPT_PASSWORD, password ? password : "");
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    CURLcode rc = curl_easy_perform(curl);
    // Stays 0 in the log line when no HTTP response arrived.
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);
    *ok = rc == CURLE_OK && status >= 200 && status < 300;
    if (!*ok)
        WriteDebugLog("overlay request %s failed: %s, HTTP %ld", RedactUrl(url).c_str(), curl_easy_strerror(rc),
                      status);
    return 1;
}

std::string QueryValue(const char *text)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    // Read as unsigned so that bytes from 0x80 up give a table index of 8 to 15, not a negative
    // one: the bytes C3 A9 become %C3%A9.
    for (const unsigned char *p = (const unsigned char *)(text ? text : ""); *p; ++p) {
        if ((*p >= 'A' && *p <= 'Z') || (*p >= 'a' && *p <= 'z') || (*p >= '0' && *p <= '9') || *p == '-' ||
            *p == '.' || *p == '_' || *p == '~') {
            out.push_back((char)*p);
        } else {
            out.push_back('%');
            out.push_back(kHex[*p >> 4]);
            out.push_back(kHex[*p & 15]);
        }
    }
    return out;
}

} // namespace camera
