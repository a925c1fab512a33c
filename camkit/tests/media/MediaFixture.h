// What the camera SDK's media tests share: one RTSP test camera and one fake
// CGI camera whose main RTSP port is the test camera's, started once for the
// whole program; each test starts the library and logs in to the fake.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FakeCgiCamera.h"
#include "TestCamera.h"
#include "camkit.h"

namespace camkitmedia {

// What a LiveDataCallBack received.
class FrameLog {
public:
    static void Callback(int handle, int kind, void *data, int length, int width, int height, void *user);
    void *user() { return this; }

    int Pictures() const { return pictures_.load(); }
    int AudioBlocks() const { return audio_.load(); }
    // Calls whose length, size or handle broke the callback's promise, as text.
    std::vector<std::string> Faults() const;
    // A copy of the last picture (kept only with keepLast).
    std::vector<unsigned char> Last(int *width, int *height) const;

    std::atomic<bool> keepLast{false};
    std::atomic<int> expectHandle{0};

private:
    std::atomic<int> pictures_{0};
    std::atomic<int> audio_{0};
    mutable std::mutex lock_;
    std::vector<std::string> faults_;
    std::vector<unsigned char> last_;
    int width_ = 0, height_ = 0;
};

// Why a bottom-up BGR24 picture of the test camera does not show its colour
// bars a quarter of the way down ("" when it does).
std::string BarsQuarterDown(const std::vector<unsigned char> &bgr, int width, int height);

class MediaTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    static testcam::TestCamera *camera_;
    static fakecgi::FakeCgiCamera *cgi_;
    static std::string startError_;
    int handle_ = -1;
    // The callbacks' logs outlive the library's end in TearDown.
    FrameLog live_;
    FrameLog play_;
};

extern const char kCameraName[];   // holds "_", as recording names may
extern const char kUser[];
extern const char kPassword[];

} // namespace camkitmedia
