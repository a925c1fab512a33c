// Files between the caller's disk and the camera: firmware and kernel images
// after the checks that they fit the camera, OEM, configuration and SD card
// files (multipart POSTs over a plain socket), and downloads through libcurl.
#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <vector>

#include <curl/curl.h>

#include "CgiCall.h"
#include "SdkPause.h"
#include "TextEncoding.h"
#include "camkit.h"
#include "cv_common.h"

namespace camkit {

namespace {

// 100 MiB; a file of exactly this size is still taken.
constexpr long long kMaxUploadBytes = 104857600;
// Limit for the connect and for each single wait while sending, not for a whole upload.
constexpr int kSocketStepMs = 60000;
constexpr int kAnswerWaitMs = 180000;
// Upper bound of the answer text kept in memory; ReadAnswer stops before a further block could
// pass it.
constexpr size_t kAnswerLimit = 4096;
// Used both in the Content-Type header and in the part delimiters, which must agree for the camera
// to find the part.
const char kBoundary[] = "---------------------------7dc3a91310a6e";

// Waits on the library's clock until fd is ready (or failed) for events.
bool WaitReady(int fd, short events, int limitMs)
{
    // The start stays fixed, so interrupted or empty polls do not lengthen the limit.
    int64_t start = NowMs();
    for (;;) {
        int64_t left = limitMs - (NowMs() - start);
        if (left <= 0)
            return false;
        struct pollfd p = {fd, events, 0};
        // Short slices make the loop look at NowMs at least about every 100 ms, so a replaced
        // clock that jumps ahead ends a 60 s wait almost at once.
        int r = poll(&p, 1, (int)std::min<int64_t>(left, 100));
        if (r > 0)
            return true;
        if (r < 0 && errno != EINTR)
            return false;
    }
}

// Opens a non-blocking IPv4 connection to the first address found. Returns the socket, which the
// caller closes, or -1 with nothing left open.
int ConnectTo(const std::string &host, int port)
{
    struct addrinfo hints = {}, *found = nullptr;
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0 || !found)
        return -1;
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    // A non-blocking connect normally reports EINPROGRESS; the result is collected below.
    int ok = fd >= 0 && (connect(fd, found->ai_addr, found->ai_addrlen) == 0 || errno == EINPROGRESS);
    freeaddrinfo(found);
    if (ok) {
        int error = 0;
        socklen_t len = sizeof error;
        // A socket also becomes writable when the connect failed, so SO_ERROR decides whether
        // there is a connection.
        ok = WaitReady(fd, POLLOUT, kSocketStepMs) && getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) == 0 &&
             error == 0;
    }
    if (!ok && fd >= 0) {
        close(fd);
        fd = -1;
    }
    return fd;
}

// Sends all of data, or returns false with an unknown part of it already gone. The limit starts
// anew for each wait, so a slow upload may take far longer than 60 s as long as it moves.
bool SendAll(int fd, const std::string &data)
{
    size_t sent = 0;
    while (sent < data.size()) {
        if (!WaitReady(fd, POLLOUT, kSocketStepMs))
            return false;
        // Without MSG_NOSIGNAL, a camera that closes early would raise SIGPIPE, whose default
        // action ends the whole process; this way send fails instead.
        ssize_t n = send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        if (n <= 0)
            return false;
        // send may take less than offered; the next round goes on from there.
        sent += (size_t)n;
    }
    return true;
}

// True once answer holds a whole HTTP response by its Content-Length.
bool AnswerComplete(const std::string &answer)
{
    size_t end = answer.find("\r\n\r\n");
    if (end == std::string::npos)
        return false;
    // Header names may come in any case, so a lower-case copy is searched.
    std::string head = answer.substr(0, end);
    for (char &c : head)
        c = (char)tolower((unsigned char)c);
    // The leading line feed ties the name to the start of a line, so a longer header name that
    // ends the same way is not taken.
    size_t at = head.find("\ncontent-length:");
    // Without a length the end cannot be told from the text; ReadAnswer then goes on until the
    // camera closes, a wait runs out or the limit is near.
    if (at == std::string::npos)
        return false;
    // 16 is the length of the search text, line feed and colon included. With the blank line found
    // at 80 and a length of 20, the answer is complete from 104 bytes on.
    long length = atol(head.c_str() + at + 16);
    return answer.size() >= end + 4 + (size_t)length;
}

// Returns whatever arrived, possibly nothing: a timeout, a closed connection and a socket error
// all just end the text, and the caller judges by its content.
std::string ReadAnswer(int fd)
{
    std::string answer;
    if (!WaitReady(fd, POLLIN, kAnswerWaitMs))
        return answer;
    char block[1023];
    // A block is read only if a full one still fits: with 3073 bytes held another may follow, with
    // 3074 the reading stops.
    while (answer.size() + sizeof block <= kAnswerLimit) {
        ssize_t n = recv(fd, block, sizeof block, MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            if (!WaitReady(fd, POLLIN, kAnswerWaitMs))
                break;
            continue;
        }
        if (n <= 0)
            break;
        answer.append(block, (size_t)n);
        // The camera may keep the connection open once it has answered.
        if (AnswerComplete(answer))
            break;
    }
    return answer;
}

// Reads exactly size bytes. A file that shrank after its size was taken ends in a read of 0 and
// fails; one that grew is cut at size.
bool ReadWholeFile(int fd, size_t size, std::string *out)
{
    out->resize(size);
    size_t got = 0;
    while (got < size) {
        ssize_t n = read(fd, &(*out)[got], size - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        got += (size_t)n;
    }
    return true;
}

// POSTs the file as one multipart/form-data part with Basic authorisation:
// 1 when the camera answered "200 OK" without its checksum complaint.
int UploadFileMultipart(const std::string &host, int port, const std::string &object, const char *path,
                        const std::string &user, const std::string &password)
{
    int file = open(path, O_RDONLY | O_CLOEXEC);
    struct stat st;
    // A path that cannot be opened, a directory or a device becomes size -1, so the range test
    // below turns all of them away together with empty and oversized files.
    long long size = file >= 0 && fstat(file, &st) == 0 && S_ISREG(st.st_mode) ? (long long)st.st_size : -1;
    if (size < 1 || size > kMaxUploadBytes) {
        SdkLog(1, "File:%s,Size:%lld is too big or too small.", path, size);
        if (file >= 0)
            close(file);
        return 0;
    }
    std::string content;
    bool read = ReadWholeFile(file, (size_t)size, &content);
    // Saved first because close may change errno.
    int readError = errno;
    close(file);
    if (!read) {
        SdkLog(1, "Unknow Exception occur!\r\n%d", readError);
        return 0;
    }
    const char *slash = strrchr(path, '/');
    std::string fileName = slash ? slash + 1 : path;
    // Head and tail are built before the request header, since Content-Length counts them too. The
    // delimiters are "--" and the boundary, the last one with "--" after it as well.
    std::string head = Fmt("--%s\r\nContent-Disposition: form-data; name=\"file\"; filename=\"%s\"\r\n"
                           "Content-Type: application/octet-stream\r\n\r\n",
                           kBoundary, fileName.c_str());
    // The line break at the front belongs to the delimiter, not to the file's bytes.
    std::string tail = Fmt("\r\n--%s--\r\n", kBoundary);
    std::string pair = user + ":" + password;
    // The encoded pair is allocated by Base64Encode and freed here once it is copied into the
    // request. If the allocation fails, the request goes out with empty credentials.
    char *basic = Base64Encode((int)pair.size(), (const unsigned char *)pair.data());
    std::string request = Fmt("POST %s HTTP/1.1 \r\nAuthorization: Basic %s\r\n", object.c_str(), basic ? basic : "");
    free(basic);
    request += "Accept: image/gif, image/jpeg, image/pjpeg, image/pjpeg, application/x-shockwave-flash, "
               "application/vnd.ms-excel, application/vnd.ms-powerpoint, application/msword, "
               "application/x-ms-application, application/x-ms-xbap, application/vnd.ms-xpsdocument, "
               "application/xaml+xml, */*\r\n";
    request += "Accept-Language: zh-cn\r\n";
    request += Fmt("Content-Type: multipart/form-data; boundary=%s\r\n", kBoundary);
    request += "Accept-Encoding: gzip, deflate\r\n";
    // The body is the whole multipart text: for a 1000-byte file, 1000 plus the lengths of head
    // and tail.
    request += Fmt("Content-Length: %lld\r\n\r\n", (long long)(content.size() + head.size() + tail.size()));
    request += head;
    request += content;
    request += tail;
    // The request now holds its own copy. Giving this one back spares up to 100 MiB during a long
    // send.
    content.clear();
    content.shrink_to_fit();

    int fd = ConnectTo(host, port);
    if (fd < 0)
        return 0;
    // Taken after the connect, so the logged seconds cover sending and answering only.
    int64_t start = NowMs();
    auto seconds = [&] { return (long)((NowMs() - start) / 1000); };
    cv_debug_print("=====UploadFile====time before send: %ld s=", seconds());
    if (!SendAll(fd, request)) {
        cv_debug_print("=====UploadFile==send==failed===%ld s=", seconds());
        close(fd);
        return 0;
    }
    cv_debug_print("=====UploadFile==send==succ===%ld s=", seconds());
    std::string answer = ReadAnswer(fd);
    close(fd);
    // Looked for anywhere in the text; an empty answer after a timeout fails here too.
    if (answer.find("200 OK") == std::string::npos)
        return 0;
    // The complaint counts even though the same answer says "200 OK", so this test has to come
    // before success is reported.
    if (answer.find("5 mismatch") != std::string::npos) {
        DebugText("Md5 mismatch.\n");
        return 0;
    }
    cv_debug_print("=====UploadFile==recv==succ===%ld s=", seconds());
    return 1;
}

// What the libcurl callback and HttpDownloadToFile share during a download. An fd of -1 means that
// no temporary file is open yet, and failed records an error on the local disk, apart from the
// transfer's own result.
struct DownloadSink {
    CURL *curl = nullptr;
    std::string path;              // the file to replace
    std::string temp;              // where the body goes until it is whole
    int fd = -1;
    long long written = 0;
    bool failed = false;
};

// Together with the process id it gives parallel downloads to the same path different temporary
// names.
std::atomic<unsigned> g_downloadCount{0};

// libcurl's write callback. Returning fewer bytes than it was handed makes libcurl abort the
// transfer, which is how a wrong status or a disk error stops the download.
size_t WriteDownload(char *data, size_t size, size_t count, void *user)
{
    DownloadSink *sink = (DownloadSink *)user;
    if (sink->fd < 0) {
        // Nothing is made before the camera said the file is there.
        long status = 0;
        curl_easy_getinfo(sink->curl, CURLINFO_RESPONSE_CODE, &status);
        if (status != 200)
            return 0;
        // Placed beside the target, so that the later rename stays within one directory and
        // replaces the file in one step.
        sink->temp = Fmt("%s.part-%d-%u", sink->path.c_str(), (int)getpid(), g_downloadCount.fetch_add(1));
        // O_EXCL makes the open fail if the name already exists, so no other file is overwritten.
        sink->fd = open(sink->temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (sink->fd < 0) {
            sink->failed = true;
            return 0;
        }
    }
    size_t n = size * count, done = 0;
    while (done < n) {
        ssize_t w = write(sink->fd, data + done, n - done);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0) {
            sink->failed = true;
            return 0;
        }
        done += (size_t)w;
    }
    // Counted over all calls and later compared with the announced length.
    sink->written += (long long)n;
    return n;
}

// GETs url into path: 1 when the whole body came with status 200 and replaced
// path, else 0 with path as it was.
int HttpDownloadToFile(const std::string &url, const char *path)
{
    EnsureCurl();
    DownloadSink sink;
    sink.path = path;
    CURLcode code = CURLE_OK;
    long status = 0;
    curl_off_t announced = -1;
    // The second round is for a refused or failed connect alone. No body has arrived by then, so
    // the sink is still untouched and can be used again.
    for (int attempt = 0; attempt < 2; attempt++) {
        sink.curl = curl_easy_init();
        if (!sink.curl)
            return 0;
        curl_easy_setopt(sink.curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(sink.curl, CURLOPT_USERAGENT, "quillmark");
        curl_easy_setopt(sink.curl, CURLOPT_CONNECTTIMEOUT_MS, 5000L);
        // A transfer that stalls for a minute ends; a large file may take longer.
        curl_easy_setopt(sink.curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(sink.curl, CURLOPT_LOW_SPEED_TIME, 60L);
        // Keeps libcurl from using signals for its timeouts, which would disturb a program with
        // several threads.
        curl_easy_setopt(sink.curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(sink.curl, CURLOPT_PROTOCOLS_STR, "http");
        curl_easy_setopt(sink.curl, CURLOPT_BUFFERSIZE, 10240L);
        curl_easy_setopt(sink.curl, CURLOPT_WRITEFUNCTION, WriteDownload);
        curl_easy_setopt(sink.curl, CURLOPT_WRITEDATA, &sink);
        code = curl_easy_perform(sink.curl);
        curl_easy_getinfo(sink.curl, CURLINFO_RESPONSE_CODE, &status);
        // Stays negative when the camera sends no length.
        curl_easy_getinfo(sink.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
        curl_easy_cleanup(sink.curl);
        sink.curl = nullptr;
        // A connect that runs into the 5 s limit is reported by libcurl as a timeout, a different
        // code, and so is not tried again.
        if (code != CURLE_COULDNT_CONNECT)
            break;
    }
    // With a length announced, the bytes written must equal it: 5000 announced and 4096 written is
    // not whole. Without one, libcurl's result and the status decide.
    bool whole = code == CURLE_OK && status == 200 && !sink.failed && (announced < 0 || announced == sink.written);
    if (whole && sink.fd < 0) {
        // An empty file: status 200 and no body.
        sink.temp = Fmt("%s.part-%d-%u", path, (int)getpid(), g_downloadCount.fetch_add(1));
        sink.fd = open(sink.temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        whole = sink.fd >= 0;
    }
    // close can report a write error that surfaced late, so it has to come before the rename.
    if (sink.fd >= 0 && close(sink.fd) != 0)
        whole = false;
    // The last step that can fail; until it succeeds, path still names the old file.
    if (whole && rename(sink.temp.c_str(), path) != 0)
        whole = false;
    if (!whole) {
        if (!sink.temp.empty())
            unlink(sink.temp.c_str());
        if (code != CURLE_OK && status == 200)
            SdkLog(1, "Unknow Download File Exception occur!\r\n%d", (int)code);
        else if (status != 200)
            SdkLog(1, "Download answered status %ld.", status);
        return 0;
    }
    return 1;
}

// Tries a TCP connect before the real transfer, so that a camera that is away is reported with its
// own error code before a file is read or a request is built.
bool Reachable(const CameraLogin &login)
{
    if (TestTcpConnect(login.ip.c_str(), login.port))
        return true;
    SdkLog(1, "Connect(%s:%d) Failed.", login.ip.c_str(), login.port);
    SetLastError(CAMKIT_ERR_CONNECT);
    return false;
}

// Turns the 1 or 0 of UploadFileMultipart into the 0 or -1 the exports return.
int Upload(const CameraLogin &login, const std::string &object, const char *path)
{
    if (!Reachable(login))
        return -1;
    return UploadFileMultipart(login.ip, login.port, object, path, login.user, login.password) ? 0 : -1;
}

// The query goes into the URL as it stands, so variable text in it must already be encoded by the
// caller.
int Download(const CameraLogin &login, const std::string &query, const char *path)
{
    if (!Reachable(login))
        return -1;
    std::string url = "http://" + login.ip + ":" + std::to_string(login.port) + "/dataloader.cgi?" + query;
    return HttpDownloadToFile(url, path) ? 0 : -1;
}

// An empty path counts as a missing argument.
bool PathGiven(const char *path)
{
    return path && *path;
}

// The character at offset of text, or 0 beyond its end.
char At(const char *text, size_t offset)
{
    return strlen(text) > offset ? text[offset] : 0;
}

// Compares the image's name with what the camera reports, before a byte is sent. After "KImage_"
// the first and third characters must equal those of the kernel version; the second is not
// compared. "KImage_1_2" passes for version "1.2.7", "KImage_1_3" does not. The name is checked
// first because that needs no request.
int CheckKernelImage(const CameraLogin &login, const char *path)
{
    const char *image = strstr(path, "KImage_");
    if (!image) {
        SetLastError(CAMKIT_ERR_IMAGE);
        return -1;
    }
    CgiReply r;
    if (ReadKeys(login, "&paratest=kernalversion&paratest=productmodel", 1024, &r) != 0)
        return -1;
    char kernel[64] = {0}, model[64] = {0};
    r.Text("kernalversion", kernel);
    r.Text("productmodel", model);
    // A camera of another platform is refused with a log line and no error code of its own.
    if (!IsTiModel(model)) {
        SdkLog(1, "Only upgrade kernel for amba or hisi is invalid.");
        return -1;
    }
    if (!kernel[0])
        return -1;
    const char *after = image + strlen("KImage_");
    if (At(after, 0) != kernel[0]) {
        SdkLog(1, "Platform is different.");
        SetLastError(CAMKIT_ERR_IMAGE);
        return -1;
    }
    // At gives 0 beyond the end, so without the first test a short name and a short version would
    // count as equal.
    if (At(after, 2) == 0 || At(after, 2) != At(kernel, 2)) {
        SdkLog(1, "Size is different.(%s) (%s)", image, kernel);
        SetLastError(CAMKIT_ERR_IMAGE);
        return -1;
    }
    return 0;
}

// Judges the image by the two characters after "QMFImage_". A first character of 1 or 2 needs a Ti
// camera and a matching model, 3 needs Amba and 4 needs Hisi; with another first character the
// image passes unchecked.
int CheckFirmwareImage(const CameraLogin &login, const char *path)
{
    const char *image = strstr(path, "QMFImage_");
    if (!image) {
        SetLastError(CAMKIT_ERR_IMAGE);
        return -1;
    }
    Platform platform;
    std::string model;
    if (QueryPlatform(login, &platform, &model) != 0 || model.empty())
        return -1;
    const char *after = image + strlen("QMFImage_");
    char c1 = At(after, 0), c2 = At(after, 1);
    char m5 = At(model.c_str(), 4), m6 = At(model.c_str(), 5);
    if (c1 == '1' || c1 == '2') {
        // The model's fifth character must be one above the image's first: '1' needs '2', and '2'
        // needs '3'.
        if (platform != Platform::Ti || m5 != c1 + 1) {
            SdkLog(1, "Platform is different.");
            SetLastError(CAMKIT_ERR_IMAGE);
            return -1;
        }
        static const char kSensor[] = {0, '6', '3', '4', '9', '1', '2', '5'};   // by c2 '1'..'7'
        // "QMFImage_13" needs '4' as the model's sixth character. A second character outside 1 to
        // 7 leaves the sixth unchecked.
        if (c2 >= '1' && c2 <= '7' && m6 != kSensor[c2 - '0']) {
            SdkLog(1, "CMOS is different.(%s) (%s)", image, model.c_str());
            SetLastError(CAMKIT_ERR_IMAGE);
            return -1;
        }
    } else if (c1 == '3' && platform != Platform::Amba) {
        SdkLog(1, "CMOS is different for amba.(%s) (%s)", image, model.c_str());
        return -1;
    } else if (c1 == '4' && platform != Platform::Hisi) {
        SdkLog(1, "CMOS is different for hisi.(%s) (%s)", image, model.c_str());
        return -1;
    }
    return 0;
}

} // namespace

} // namespace camkit

using namespace camkit;

extern "C" {

// BeginCall must come first, because it fills the login that QueryPlatform uses. Ti cameras take
// the file on a page of their own, the others through dataloader.cgi.
int Qm_Ipc_UploadOemConfigFile(int handle, const char *path)
{
    CameraLogin login;
    Platform platform;
    if (!BeginCall(handle, PathGiven(path), &login) || QueryPlatform(login, &platform) != 0)
        return -1;
    if (platform == Platform::Ti)
        return Upload(login, "/uploadoem.cgi", path);
    SdkLog(1, platform == Platform::Amba ? "Upload oem file for Amba camera" : "Upload oem file for Hisi camera");
    return Upload(login, "/dataloader.cgi?up=oem", path);
}

// Chooses the page by platform, as the OEM upload does, with the kind of file named in the query
// for cameras other than Ti.
int Qm_Ipc_UploadConfigFile(int handle, const char *path)
{
    CameraLogin login;
    Platform platform;
    if (!BeginCall(handle, PathGiven(path), &login) || QueryPlatform(login, &platform) != 0)
        return -1;
    if (platform == Platform::Ti) {
        SdkLog(1, "Upload cfg file for Ti camera");
        return Upload(login, "/uploadpara.cgi", path);
    }
    SdkLog(1, platform == Platform::Amba ? "Upload cfg file for Amba camera" : "Upload cfg file for Hisi camera");
    return Upload(login, "/dataloader.cgi?up=cfg", path);
}

// Uses one page whatever the platform, so no platform query is needed.
int Qm_Ipc_UploadFileToSdCard(int handle, const char *path)
{
    CameraLogin login;
    if (!BeginCall(handle, PathGiven(path), &login))
        return -1;
    return Upload(login, "/dataloader.cgi?up=sd", path);
}

// The image check must pass first, since kernel and firmware go to the same page and the request
// itself does not tell them apart.
int Qm_Ipc_UpdateKernal(int handle, const char *path)
{
    CameraLogin login;
    if (!BeginCall(handle, PathGiven(path), &login) || CheckKernelImage(login, path) != 0)
        return -1;
    return Upload(login, "/update.cgi", path);
}

int Qm_Ipc_UpdateFirmware(int handle, const char *path, int restoreDefaults)
{
    CameraLogin login;
    if (!BeginCall(handle, PathGiven(path), &login) || CheckFirmwareImage(login, path) != 0)
        return -1;
    // The camera's key has the opposite sense: restoreDefaults 0 sends keepconfig=1. It is written
    // before the image goes out, and if that fails nothing is uploaded.
    if (WriteKeys(login, Fmt("&keepconfig=%d", restoreDefaults == 0 ? 1 : 0)) != 0)
        return -1;
    return Upload(login, "/update.cgi", path);
}

// Takes no argument besides the handle, hence the fixed true. The key is sent without a value.
int Qm_Ipc_EraseOemConfig(int handle)
{
    CameraLogin login;
    if (!BeginCall(handle, true, &login))
        return -1;
    return WriteKeys(login, "&eraseoem");
}

int Qm_Ipc_DownloadLog(int handle, const char *path)
{
    CameraLogin login;
    if (!BeginCall(handle, PathGiven(path), &login))
        return -1;
    return Download(login, "dw=logdb", path);
}

int Qm_Ipc_DownloadCfg(int handle, const char *path)
{
    CameraLogin login;
    if (!BeginCall(handle, PathGiven(path), &login))
        return -1;
    return Download(login, "dw=cfg", path);
}

// With byPath set, name goes out as the path key, otherwise as the name of a file on the SD card.
// Txt is applied to name since it comes from the caller; an empty name is let through, a null one
// is not.
int Qm_Ipc_DownloadCustom(int handle, const char *path, int byPath, const char *name)
{
    CameraLogin login;
    if (!BeginCall(handle, PathGiven(path) && name != nullptr, &login))
        return -1;
    return Download(login, (byPath ? "dw=file&path=" : "dw=sd&file=") + Txt(name), path);
}

} // extern "C"
