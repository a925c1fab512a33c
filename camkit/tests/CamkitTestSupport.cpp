/*
 * Stands in for the library's pauses and clock, reduces camera request lines to the text the tests
 * compare, and gives each test a fake camera with a login. The pause hooks work on state shared by
 * the whole process, so two RecordedPauses alive together would write to one list and one clock.
 * Start has to come first in a test: it brings up the camera, the library and the login in that
 * order, then empties the log. From there the log is narrowed step by step, from Authorised to
 * Sent to SentSettings.
 */
#include "CamkitTestSupport.h"

#include <time.h>

#include <atomic>
#include <mutex>

#include "CgiTransport.h"
#include "SdkPause.h"

namespace camkittest {

const char kTiModel[] = "IPC-2600";
const char kAmbaModel[] = "IPC-3600A";
const char kHisiModel[] = "IPC-4600B";

namespace {

std::mutex g_pauseLock;
std::vector<int> g_pauses;
std::atomic<int64_t> g_virtualMs{0};
std::atomic<int> g_speed{1};

int64_t RealMs()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (int64_t)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

void RecordPause(int ms)
{
    std::lock_guard<std::mutex> lock(g_pauseLock);
    g_pauses.push_back(ms);
    g_virtualMs += ms;
}

int64_t VirtualClock()
{
    // At speed 10, two readings 50 real milliseconds apart with a recorded 200 ms pause between
    // them differ by 50 * 10 + 200 = 700.
    return RealMs() * g_speed.load() + g_virtualMs.load();
}

} // namespace

RecordedPauses::RecordedPauses(int speed)
{
    g_speed = speed;
    Clear();
    camkit::SetPauseHooks(RecordPause, VirtualClock);
}

RecordedPauses::~RecordedPauses()
{
    camkit::SetPauseHooks(nullptr, nullptr);
}

std::vector<int> RecordedPauses::Taken() const
{
    std::lock_guard<std::mutex> lock(g_pauseLock);
    return g_pauses;
}

void RecordedPauses::Clear()
{
    std::lock_guard<std::mutex> lock(g_pauseLock);
    g_pauses.clear();
}

std::string VbText(const std::string &requestLine)
{
    size_t space = requestLine.find(' ');
    size_t end = requestLine.rfind(" HTTP/1.1");
    // "GET HTTP/1.1" finds the same blank twice, at 3; without the last check the length below
    // would be 3 - 3 - 1 and wrap round.
    if (space == std::string::npos || end == std::string::npos || end <= space)
        return "";
    std::string target = requestLine.substr(space + 1, end - space - 1);
    const std::string withLanguage = "/vb.htm?language=ie", plain = "/vb.htm?";
    std::string text;
    // The longer prefix is tried first because the plain one matches it too and would leave
    // "language=ie" in the text.
    if (target.compare(0, withLanguage.size(), withLanguage) == 0)
        text = target.substr(withLanguage.size());
    else if (target.compare(0, plain.size(), plain) == 0)
        text = target.substr(plain.size());
    else
        return "";
    // Searched from the right since the login comes last; an earlier "&user=" in the text itself
    // stays.
    size_t credentials = text.rfind("&user=");
    return credentials == std::string::npos ? text : text.substr(0, credentials);
}

std::string AdminText(const std::string &requestLine)
{
    const std::string prefix = "GET /cgi-bin/admin/admin.cgi?";
    size_t end = requestLine.rfind(" HTTP/1.1");
    if (requestLine.compare(0, prefix.size(), prefix) != 0 || end == std::string::npos)
        return "";
    return requestLine.substr(prefix.size(), end - prefix.size());
}

void CameraTest::TearDown()
{
    Qm_Sdk_Destroy();
    // A test may have shortened these limits, and they are not tied to a login.
    camkit::SetCgiTimeouts(5000, 10000);
}

::testing::AssertionResult CameraTest::Start(const fakecgi::Options &options)
{
    if (!camera_.Start(options))
        return ::testing::AssertionFailure() << camera_.error();
    if (Qm_Sdk_Init() != 0)
        return ::testing::AssertionFailure() << "Qm_Sdk_Init failed";
    handle_ = Qm_Ipc_Login("cam", "127.0.0.1", camera_.port(), options.user.c_str(), options.password.c_str(), 0);
    if (handle_ < 1000)
        return ::testing::AssertionFailure() << "login failed, code " << Qm_Sdk_GetLastError();
    camera_.ClearLog();
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult CameraTest::Start(const std::string &model, const std::vector<std::string> &set)
{
    fakecgi::Options options;
    options.model = model;
    options.set = set;
    return Start(options);
}

std::vector<fakecgi::Request> CameraTest::Authorised() const
{
    std::vector<fakecgi::Request> out;
    for (const fakecgi::Request &r : camera_.Requests()) {
        for (const std::string &h : r.headers) {
            if (h.compare(0, 14, "Authorization:") == 0) {
                out.push_back(r);
                break;
            }
        }
    }
    return out;
}

std::vector<std::string> CameraTest::Sent() const
{
    std::vector<std::string> texts;
    for (const fakecgi::Request &r : Authorised()) {
        std::string admin = AdminText(r.line);
        // A request of neither kind still adds an empty text, so the count stays that of
        // Authorised().
        texts.push_back(admin.empty() ? VbText(r.line) : "admin:" + admin);
    }
    return texts;
}

std::vector<std::string> CameraTest::SentSettings() const
{
    std::vector<std::string> texts;
    for (const std::string &t : Sent()) {
        if (t != "&paratest=productmodel")
            texts.push_back(t);
    }
    return texts;
}

} // namespace camkittest
