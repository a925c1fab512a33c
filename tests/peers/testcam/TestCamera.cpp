/*
 * Runs the camera script under Python as a child process and decodes the clock drawn into its
 * pictures. Start builds the command line and waits for the child to report its port, which Url
 * puts into addresses, so Start has to succeed first. The process object is created by Start and
 * dropped by Stop; without it the status calls fall back to false, -1 or an empty text.
 * ClockPictureTimes cuts a recording into frames for ClockValueOfLuma to read, and ClockDifference
 * compares two such values.
 */
#include "TestCamera.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include <unistd.h>

#include "TestSupport.h"

namespace testcam {

using namespace std::chrono_literals;

TestCamera::TestCamera() = default;

TestCamera::~TestCamera()
{
    Stop();
}

std::string TestCamera::Script()
{
    return TESTCAM_SCRIPT;
}

bool TestCamera::Start(const Options &options)
{
    Stop();
    peer_ = std::make_unique<testsupport::PeerProcess>("testcam");
    std::vector<std::string> argv = {"/usr/bin/python3", Script(), "--port", std::to_string(options.port)};
    // Credentials go in only as a pair: with either one empty, the camera gets no login arguments
    // and auth is ignored.
    if (!options.user.empty() && !options.password.empty()) {
        argv.insert(argv.end(), {"--user", options.user, "--password", options.password, "--auth", options.auth});
    }
    char still[32];
    snprintf(still, sizeof still, "%.3f", options.stillAfter);
    argv.insert(argv.end(), {"--still-after", still});
    for (const auto &f : options.files)
        argv.insert(argv.end(), {"--file", f});
    if (options.loops > 1)
        argv.insert(argv.end(), {"--loops", std::to_string(options.loops)});
    if (!peer_->Start(argv, {{"GST_DEBUG", "1"}})) {
        error_ = "cannot start " + Script();
        return false;
    }
    port_ = peer_->WaitForPort(30s);
    if (port_ <= 0) {
        // The message takes in the child's output, so it is built before Stop() destroys the
        // process object.
        error_ = "test camera did not report its port: " + Log();
        Stop();
        return false;
    }
    return true;
}

void TestCamera::Stop()
{
    peer_.reset();
    port_ = 0;
}

bool TestCamera::Running()
{
    return peer_ && peer_->Running();
}

bool TestCamera::Freeze()
{
    return peer_ && peer_->Freeze();
}

bool TestCamera::Thaw()
{
    return peer_ && peer_->Thaw();
}

pid_t TestCamera::pid() const
{
    return peer_ ? peer_->pid() : -1;
}

std::string TestCamera::Log() const
{
    return peer_ ? peer_->Output() : "";
}

std::string TestCamera::Url(const std::string &mount, const std::string &user, const std::string &password) const
{
    std::string auth;
    if (!user.empty())
        auth = user + ":" + password + "@";
    return "rtsp://" + auth + "127.0.0.1:" + std::to_string(port_) + "/" + mount;
}

std::vector<int64_t> ClockPictureTimes(const std::string &path, const std::string &scratch)
{
    // The layout testcam.py draws: 40 blocks of 8 pixels along the top 16 rows.
    const int width = 320, rows = 16;
    std::string raw = scratch + "/clock.gray";
    if (testsupport::RunCommand({"ffmpeg", "-nostdin", "-v", "error", "-y", "-i", path, "-vf",
                                 "crop=" + std::to_string(width) + ":" + std::to_string(rows) + ":0:0", "-f",
                                 "rawvideo", "-pix_fmt", "gray", raw},
                                nullptr, std::chrono::seconds(60)) != 0)
        return {};
    std::string data = testsupport::ReadFile(raw);
    unlink(raw.c_str());
    std::vector<int64_t> times;
    // One gray byte per pixel makes 320 * 16 = 5120 bytes a frame; a shorter remainder at the end
    // is dropped.
    const size_t frame = (size_t)width * rows;
    for (size_t at = 0; at + frame <= data.size(); at += frame)
        times.push_back(ClockValueOfLuma((const uint8_t *)data.data() + at, width));
    return times;
}

int64_t ClockValueOfLuma(const uint8_t *luma, int width)
{
    const int rows = 16, bits = 40, block = 8;
    int64_t value = 0;
    for (int b = 0; b < bits; ++b) {
        // The middle of the block, on a middle row: away from the coding's edges.
        unsigned char y = luma[(size_t)(rows / 2) * width + (size_t)b * block + block / 2];
        // The leftmost block is the highest bit: if only the last three blocks are light, dark,
        // light, the value is binary 101, or 5.
        value = (value << 1) | (y > 128 ? 1 : 0);
    }
    return value;
}

int64_t ClockDifference(int64_t a, int64_t b)
{
    const int64_t wrap = (int64_t)1 << 40;
    // Adding wrap brings a negative remainder into 0 to 2^40 - 1, and the upper half then counts
    // as negative: a = 5, b = 2^40 - 3 gives 8, while a = 2, b = 5 gives -3.
    int64_t d = ((a - b) % wrap + wrap) % wrap;
    return d >= wrap / 2 ? d - wrap : d;
}

TestCamera *SuiteCamera(std::string *error)
{
    static std::unique_ptr<TestCamera> camera;
    static std::string failure;
    // A camera that failed to start stays in place, so later calls return the same reason without
    // another try.
    if (!camera) {
        camera.reset(new TestCamera);
        if (!camera->Start())
            failure = "the test camera did not start: " + camera->error();
    }
    if (!failure.empty()) {
        *error = failure;
        return nullptr;
    }
    return camera.get();
}

} // namespace testcam
