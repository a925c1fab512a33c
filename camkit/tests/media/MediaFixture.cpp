/*
 * Backs the media tests with a frame callback that checks what it gets, a probe for the colour
 * bars and the camera setup they share. The suite setup starts the RTSP camera before the CGI
 * camera, because the second is told the port of the first. Each test then initialises the SDK and
 * logs in through the CGI camera. A failed start is kept as text and turns the tests into skips.
 * Frames come in through the static callback, which counts them or records a fault for the test to
 * read later.
 */
#include "MediaFixture.h"

#include <string.h>

namespace camkitmedia {

const char kCameraName[] = "front_door";
const char kUser[] = "admin";
const char kPassword[] = "pw";

testcam::TestCamera *MediaTest::camera_ = nullptr;
fakecgi::FakeCgiCamera *MediaTest::cgi_ = nullptr;
std::string MediaTest::startError_;

void FrameLog::Callback(int handle, int kind, void *data, int length, int width, int height, void *user)
{
    FrameLog *log = static_cast<FrameLog *>(user);
    std::string fault;
    // The chain stops at the first fault, so a call adds at most one text. A 640x360 picture must
    // be 640 * 360 * 3 = 691200 bytes long.
    if (handle != log->expectHandle.load())
        fault = "handle " + std::to_string(handle);
    else if (!data)
        fault = "no data";
    else if (kind == 0 && (width <= 0 || height <= 0 || length != width * height * 3))
        fault = "picture " + std::to_string(width) + "x" + std::to_string(height) + " of " + std::to_string(length);
    else if (kind == 1 && (width != 0 || height != 0 || length <= 0))
        fault = "audio " + std::to_string(length) + " with size " + std::to_string(width) + "x" +
                std::to_string(height);
    else if (kind != 0 && kind != 1)
        fault = "kind " + std::to_string(kind);
    // A faulty call is recorded but not counted.
    if (!fault.empty()) {
        std::lock_guard<std::mutex> g(log->lock_);
        log->faults_.push_back(fault);
        return;
    }
    if (kind == 1) {
        log->audio_++;
        return;
    }
    if (log->keepLast.load()) {
        // Reads all of length: a shorter frame shows under the sanitizers.
        std::lock_guard<std::mutex> g(log->lock_);
        log->last_.assign((unsigned char *)data, (unsigned char *)data + length);
        log->width_ = width;
        log->height_ = height;
    }
    // Counted after the copy, so a test that sees the count rise with keepLast set finds a picture
    // in Last().
    log->pictures_++;
}

std::vector<std::string> FrameLog::Faults() const
{
    std::lock_guard<std::mutex> g(lock_);
    return faults_;
}

std::vector<unsigned char> FrameLog::Last(int *width, int *height) const
{
    std::lock_guard<std::mutex> g(lock_);
    *width = width_;
    *height = height_;
    return last_;
}

std::string BarsQuarterDown(const std::vector<unsigned char> &bgr, int width, int height)
{
    if (width <= 0 || height <= 0 || bgr.size() != (size_t)width * height * 3)
        return "no picture";
    // The pattern's seven bars (75 % white, yellow, cyan, green, magenta, red,
    // blue) fill its top two thirds; its bottom quarter holds other blocks. The
    // picture is stored bottom row first.
    static const char kBars[7][4] = {"111", "110", "011", "010", "101", "100", "001"};
    // For 360 rows this is 359 - 90 = 269 from the bottom, which is row 90 from the top.
    const int row = height - 1 - height / 4;
    std::string why;
    for (int bar = 0; bar < 7; bar++) {
        // The middle of the bar: at width 640, bar 0 is read at x = 45 and bar 6 at x = 594.
        int x = (2 * bar + 1) * width / 14;
        const unsigned char *p = &bgr[((size_t)row * width + x) * 3];
        int rgb[3] = {p[2], p[1], p[0]};
        for (int c = 0; c < 3; c++) {
            bool high = kBars[bar][c] == '1';
            // A channel from 81 to 129 fails either way; the wide limits leave room for coding
            // losses.
            if (high ? rgb[c] < 130 : rgb[c] > 80) {
                why += "bar " + std::to_string(bar) + " is " + std::to_string(rgb[0]) + "," + std::to_string(rgb[1]) +
                       "," + std::to_string(rgb[2]) + "; ";
                // One wrong channel is enough, as the text already holds all three.
                break;
            }
        }
    }
    return why;
}

void MediaTest::SetUpTestSuite()
{
    camera_ = new testcam::TestCamera;
    cgi_ = new fakecgi::FakeCgiCamera;
    testcam::Options options;
    options.user = kUser;
    options.password = kPassword;
    if (!camera_->Start(options)) {
        startError_ = "test camera: " + camera_->error();
        return;
    }
    fakecgi::Options cgi;
    cgi.user = kUser;
    cgi.password = kPassword;
    cgi.set = {"mainrtspport=" + std::to_string(camera_->port())};
    if (!cgi_->Start(cgi))
        startError_ = "fake CGI camera: " + cgi_->error();
}

void MediaTest::TearDownTestSuite()
{
    delete cgi_;
    delete camera_;
    cgi_ = nullptr;
    camera_ = nullptr;
}

void MediaTest::SetUp()
{
    if (!startError_.empty())
        GTEST_SKIP() << startError_;
    ASSERT_EQ(0, Qm_Sdk_Init());
    handle_ = Qm_Ipc_Login(kCameraName, "127.0.0.1", cgi_->port(), kUser, kPassword, 0);
    ASSERT_GE(handle_, 1000) << "code " << Qm_Sdk_GetLastError();
}

void MediaTest::TearDown()
{
    Qm_Sdk_Destroy();
}

} // namespace camkitmedia
