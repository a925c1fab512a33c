// Starts the RTSP test camera (testcam.py) for a test and hands out its URLs.
// The camera runs as a child process with its own port; it is stopped by pid.
//
//   testcam::TestCamera cam;
//   ASSERT_TRUE(cam.Start()) << cam.error();
//   std::string url = cam.Url("h264main");       // rtsp://127.0.0.1:PORT/h264main
//   cam.Freeze();  ...  cam.Thaw();                // SIGSTOP / SIGCONT: a camera gone silent
//   cam.Stop();                                    // SIGTERM, then SIGKILL
//
// Mounts: h264main h264sub h264slices h264cbr h265 mpeg4 mjpeg aacfirst noaudio motion still corner clock timecode,
// and "/" (as h264main with 1 s key frames, for URLs without a path: Url(""))
// (see the comment at the top of testcam.py for what each carries).
#pragma once

#include <stdint.h>
#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

namespace testsupport {
class PeerProcess;
}

namespace testcam {

struct Options {
    std::string user;                    // with password: every mount asks for them
    std::string password;
    std::string auth = "digest";         // or "basic"
    double stillAfter = 3.0;             // seconds before the box of "still" stops
    std::vector<std::string> files;      // "NAME=PATH.mp4" entries served at /NAME
    int loops = 1;                       // each file served this many times over
    int port = 0;                        // 0: a free one (a restart may ask for the earlier port)
};

class TestCamera {
public:
    TestCamera();
    ~TestCamera();
    TestCamera(const TestCamera &) = delete;
    TestCamera &operator=(const TestCamera &) = delete;

    // Starts the camera and waits (up to 30 s, the first start makes a clip) for its port.
    bool Start(const Options &options = Options());
    void Stop();
    bool Running();
    bool Freeze();                       // SIGSTOP: connections stay open, nothing is sent
    bool Thaw();                         // SIGCONT
    pid_t pid() const;
    int port() const { return port_; }
    const std::string &error() const { return error_; }
    // The camera's output so far (for failure messages).
    std::string Log() const;

    // rtsp://127.0.0.1:PORT/mount, with user:password@ when given.
    std::string Url(const std::string &mount, const std::string &user = "",
                    const std::string &password = "") const;

    // The path of testcam.py (for tests that start it by hand).
    static std::string Script();

private:
    std::unique_ptr<testsupport::PeerProcess> peer_;
    int port_ = 0;
    std::string error_;
};

// One camera for a test binary's suites, started at the first call and
// stopped at exit; NULL, with the reason in *error, when it did not start.
TestCamera *SuiteCamera(std::string *error);

// The wall-clock time (ms since the epoch, modulo 2^40) that each picture of a
// recording of the "clock" mount shows, frame by frame; empty when the file does
// not decode. scratch is a folder for the decoded rows.
std::vector<int64_t> ClockPictureTimes(const std::string &path, const std::string &scratch);

// The value in the time blocks of a picture's luma (its top 16 rows of a
// "clock" or "timecode" picture, width at least 320): milliseconds or tenths
// since the epoch modulo 2^40.
int64_t ClockValueOfLuma(const uint8_t *luma, int width);

// a - b for two clock values, across the 2^40 wrap.
int64_t ClockDifference(int64_t a, int64_t b);

} // namespace testcam
